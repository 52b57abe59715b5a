// The tenancy timeline: milestones from the rent schedule, reminders, checklists, tribunal cases and
// inspections, with the next rent review and notice deadline under the property's rules.
#include "handler/tenancies/timeline.h"

#include <algorithm>

#include "handler/helpers.h"
#include "handler/tenancies/tenancy_tx.h"
#include "jurisdiction/config.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/savepoint.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/tenancies/timeline.h"
#include "tenancy/reminder_rules.h"
#include "tenancy/rent_increase.h"

namespace handler {
namespace {

// Pairs a date column with the translation key of its event. The column name is pasted into the
// SQL text by checklistEvents, so entries must stay literals of this file; request input must not
// get here.
struct DateColumn {
  std::string_view column, key;
};
// Entry order matters for ties: events are pushed in this order and the final sort is stable, so
// an agreement signed and keys handed over on one day show in that order.
constexpr DateColumn kMoveIn[] = {
    {"tenancy_agreement_signed_at", "timeline.ev_agreement_signed"},
    {"bond_received_at", "timeline.ev_bond_received"},
    {"bond_lodged_at", "timeline.ev_bond_lodged"},
    {"healthy_homes_statement_at", "timeline.ev_healthy_homes"},
    {"insulation_statement_at", "timeline.ev_insulation"},
    {"smoke_alarms_checked_at", "timeline.ev_smoke_alarms"},
    {"meter_readings_at", "timeline.ev_meter_readings"},
    {"keys_handed_at", "timeline.ev_keys_handed"},
    {"condition_report_at", "timeline.ev_condition_report"},
    {"tenant_info_pack_at", "timeline.ev_info_pack"},
};
// The array's length becomes N in checklistEvents, so a new entry needs no other change there. Its
// column must exist in end_of_tenancy: one unknown name fails the whole query and drops the
// table's other events too.
constexpr DateColumn kMoveOut[] = {
    {"notice_given_at", "timeline.ev_exit_notice"},
    {"final_inspection_at", "timeline.ev_final_inspection"},
    {"keys_returned_at", "timeline.ev_keys_returned"},
    {"utilities_transferred_at", "timeline.ev_utilities"},
    {"bond_claim_submitted_at", "timeline.ev_bond_claim"},
    {"bond_released_at", "timeline.ev_bond_released"},
    {"meter_readings_recorded_at", "timeline.ev_final_meters"},
    {"forwarding_address_got_at", "timeline.ev_forwarding"},
};

// One checklist row's date columns as events; a missing row (or table) adds nothing.
template <size_t N>
void checklistEvents(store::Querier& q, std::string_view table, const DateColumn (&cols)[N], std::string_view id,
                     std::string_view category, std::string_view icon, const http::RequestContext& ctx,
                     std::vector<html::TimelineEvent>& out) {
  // Column and table names cannot be bound as parameters, hence the concatenation; the tenancy and
  // owner are bound as $1 and $2. For kMoveIn the text begins "SELECT
  // tenancy_agreement_signed_at::text, bond_received_at::text".
  std::string sql = "SELECT ";
  for (size_t i = 0; i < N; ++i) sql += (i ? ", " : "") + std::string(cols[i].column) + "::text";
  sql += " FROM " + std::string(table) + " WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid";
  // One slot per column, declared outside the savepoint so the values outlive its lambda. A NULL
  // column, or no row at all, leaves the slot empty and so gives no event.
  std::vector<std::optional<std::string>> v(N);
  // On PostgreSQL a failed statement aborts the surrounding transaction, and every later query of
  // the page would fail with it. The savepoint confines the failure to this one table.
  try {
    // The table may be missing (or the row unreadable): its events are left out, the scope goes on.
    store::Savepoint(q, [&](store::Querier& q) {
      auto rows = q.Query(sql, {id, q.OwnerID()});
      if (!rows.Next()) return;
      // Scan takes one argument per column, so the index sequence spreads the vector into v[0] to
      // v[N-1]: ten arguments for kMoveIn, eight for kMoveOut.
      [&]<size_t... I>(std::index_sequence<I...>) { rows.Scan(v[I]...); }
      (std::make_index_sequence<N>{});
    });
    // The first ten characters are the date: "2026-01-02 09:30:00" becomes "2026-01-02". Without
    // the cut, a time part would disturb the text comparison that later sorts the events.
    for (size_t i = 0; i < N; ++i)
      if (v[i] && !v[i]->empty())
        out.push_back({v[i]->substr(0, 10), std::string(category), html::T(ctx, cols[i].key), std::string(icon)});
  } catch (const std::exception& e) {
    logging::Debug("UITenancyTimeline: checklist", {{"table", std::string(table)}, {"err", e.what()}});
  }
}

// Getting the key back is taken as "no translation": a type without a text of its own is then
// shown as stored, instead of as "inspection.type." and the type.
std::string inspectionTypeLabel(const http::RequestContext& ctx, const std::string& type) {
  std::string key = "inspection.type." + type;
  std::string text = html::T(ctx, key);
  return text == key ? type : text;
}

}  // namespace

void UITenancyTimeline(Handler& h, http::Request& req, http::Response& res) {
  std::string rawID = req.Param("id");
  // Refused before the database is asked, because a malformed id would fail the ::uuid casts below
  // and end as a 500 instead of a 404.
  if (!runtime::Valid(rawID)) return res.Error("404 page not found", 404);
  const std::string id = store::NormalizeID(rawID);
  const auto& ctx = req.ctx;
  html::TimelineData d;
  d.TenancyID = id;
  d.Today = jurisdiction::GetByCode("NZ").Now(h.clock()).DateText();
  auto& ev = d.Events;
  try {
    h.DB->WithOwnerRead(ctx.ownerID, [&](store::Querier& q) {
      // In the query below, the names sort by a prefixed key: a primary tenant Zed with a
      // co-tenant Ann gives "0Zed" and "1Ann", hence "Zed, Ann". A NULL country reads as NZ.
      std::string country, state;
      std::optional<std::string> start;
      // A tenancy that is not the owner's is answered as missing (NotFound).
      q.QueryRow(
           "SELECT t.start_date::text, t.end_date::text, p.address_line1 || ', ' || p.city, t.tenancy_type, "
           "COALESCE((SELECT string_agg(n.full_name, ', ' ORDER BY CASE WHEN n.id = t.tenant_id THEN '0' ELSE '1' END "
           "|| n.full_name) FROM tenancy_tenants tt JOIN tenants n ON n.id = tt.tenant_id AND n.owner_id = tt.owner_id "
           "WHERE tt.tenancy_id = t.id AND tt.owner_id = t.owner_id), ''), COALESCE(p.country, 'NZ'), "
           "COALESCE(p.state, '') FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = "
           "t.owner_id WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
           {id, q.OwnerID()})
          .Scan(start, d.EndDate, d.PropertyAddress, d.TenancyType, d.TenantNames, country, state);
      if (start) d.StartDate = *start;

      // Stays empty when the property has no rent row; the two calculated events are then left
      // out.
      std::optional<std::string> latestRent;
      {
        // Rent belongs to the property and the query has no date limit, so rent set before this
        // tenancy began is listed as well.
        auto rows = q.Query(
            "SELECT r.effective_date::text, r.weekly_rent_cents FROM rent_schedule r JOIN tenancies t ON "
            "t.property_id = r.property_id AND t.owner_id = r.owner_id WHERE t.id = $1::uuid AND t.owner_id = "
            "$2::uuid ORDER BY r.effective_date",
            {id, q.OwnerID()});
        while (rows.Next()) {
          std::string date;
          long long cents = 0;
          rows.Scan(date, cents);
          ev.push_back({date, "rent", html::Tf(ctx, "timeline.ev_rent_set", html::centsToNZD(cents)), "dollar"});
          // Overwritten by each row. The ascending ORDER BY makes the value left at the end the
          // latest date, so dropping that order would break the review date.
          latestRent = date;
        }
      }
      {
        auto rows = q.Query(
            "SELECT due_date::text, title, completed FROM reminders WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid "
            "ORDER BY due_date",
            {id, q.OwnerID()});
        while (rows.Next()) {
          std::string date, title;
          bool done = false;
          rows.Scan(date, title, done);
          // The title is shown as stored, without translation; completion changes the event's
          // category, not its text.
          ev.push_back({date, done ? "reminder-done" : "reminder", title, "bell"});
        }
      }
      checklistEvents(q, "tenancy_checklist", kMoveIn, id, "checklist", "check", ctx, ev);
      checklistEvents(q, "end_of_tenancy", kMoveOut, id, "end", "flag", ctx, ev);
      {
        auto rows = q.Query(
            "SELECT COALESCE(filed_at::text, ''), COALESCE(hearing_date::text, ''), COALESCE(decision_date::text, ''), "
            "case_type, status FROM tribunal_cases WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid",
            {id, q.OwnerID()});
        while (rows.Next()) {
          std::string filed, hearing, decision, type, status;
          rows.Scan(filed, hearing, decision, type, status);
          // One case gives up to three events, one per date that is set. The COALESCE in the query
          // turns NULL into the empty string tested here.
          if (!filed.empty())
            ev.push_back(
                {filed.substr(0, 10), "tribunal", html::Tf(ctx, "timeline.ev_tribunal_filed", type), "scales"});
          if (!hearing.empty())
            ev.push_back({hearing.substr(0, 10), "tribunal", html::T(ctx, "timeline.ev_tribunal_hearing"), "scales"});
          if (!decision.empty())
            ev.push_back(
                {decision.substr(0, 10), "tribunal", html::Tf(ctx, "timeline.ev_tribunal_decision", status), "scales"});
        }
      }
      {
        auto rows = q.Query(
            "SELECT inspection_date::text, inspection_type, status FROM inspections WHERE tenancy_id = $1::uuid AND "
            "owner_id = $2::uuid ORDER BY inspection_date",
            {id, q.OwnerID()});
        while (rows.Next()) {
          std::string date, type, status;
          rows.Scan(date, type, status);
          // Only the exact status "completed" selects the completed wording; every other status
          // reads as scheduled.
          const char* key = status == "completed" ? "timeline.ev_inspection_comp" : "timeline.ev_inspection_sched";
          ev.push_back({date, "inspection", html::Tf(ctx, key, inspectionTypeLabel(ctx, type)), "clipboard"});
        }
      }
      if (!d.StartDate.empty())
        ev.push_back({d.StartDate, "tenancy", html::T(ctx, "timeline.ev_tenancy_started"), "home"});
      if (d.EndDate) ev.push_back({*d.EndDate, "tenancy", html::T(ctx, "timeline.ev_tenancy_ends"), "home"});

      // The next review and the last day to give notice of it, under the property's rules.
      if (latestRent) {
        // A date that does not parse skips both calculated events and leaves the rest of the page
        // intact.
        if (auto last = rent::ParseDate(*latestRent)) {
          const auto& rules = propertyRules(country, state);
          // With a last change on 2025-03-01, a 12-month interval and 60 days' notice, effective
          // is 2026-03-01 and deadline 2025-12-31.
          const tenancy::RentNotice n = tenancy::RentNoticeDates(rules, *last);
          ev.push_back({rent::FormatDate(n.effective), "calculated",
                        html::Tf(ctx, "timeline.ev_rent_review", rules.RentIncreaseFreqMonths), "calendar"});
          ev.push_back({rent::FormatDate(n.deadline), "calculated",
                        html::Tf(ctx, "timeline.ev_notice_deadline", tenancy::RentIncreaseNoticeText(rules)),
                        "calendar"});
        }
      }
    });
  } catch (const store::NotFound&) {
    // The same answer as for a malformed id, so another owner's tenancy cannot be told from one
    // that does not exist.
    return res.Error("404 page not found", 404);
  } catch (const std::exception& e) {
    logging::Error("UITenancyTimeline: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // Comparing text orders the dates because they are written year first. Stability keeps the push
  // order within a day: a rent set on the start date stays ahead of the tenancy's start.
  std::stable_sort(ev.begin(), ev.end(), [](const auto& a, const auto& b) { return a.Date < b.Date; });
  render(res, req, [&](html::Html& b) { html::TimelinePage(b, req.ctx, d); });
}

}  // namespace handler
