// The end-tenancy picker's page and post.
#include "handler/tenancies/end_tenancy_wizard.h"

#include <optional>
#include <string>

#include "handler/dashboard/dashboard.h"
#include "handler/helpers.h"
#include "jurisdiction/resolve.h"
#include "jurisdiction/todays.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/search_picker.h"
#include "tenancy/current.h"

namespace handler {

namespace {

// The open rows (tenancy::OpenPastTodays) each read against its own property's today, from $2.
std::string candidatesSQL(std::int64_t limit) {
  // Built once, on the first call, since nothing in it depends on the limit. The 2 passed here is
  // the number of the first today parameter, $1 being the owner. Ordering by id after the start
  // date keeps tenancies that began on the same day in a fixed order, so a LIMIT cuts the list at
  // the same row each time.
  static const std::string base =
      "SELECT t.id::text, p.address_line1 || ', ' || p.city, tn.full_name, t.start_date::text, "
      "COALESCE(t.end_date::text, ''), t.tenancy_type FROM tenancies t "
      "JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
      "JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
      "WHERE t.owner_id = $1::uuid AND " +
      tenancy::CurrentOnPropertyTodaySQL("t", "p", 2) + " ORDER BY t.start_date DESC, t.id";
  // The limit is an integer, so it is written into the text itself and the parameter numbers stay
  // as they are; 0 or below leaves the clause out and reads all rows.
  return limit > 0 ? base + " LIMIT " + std::to_string(limit) : base;
}

std::vector<html::EndTenancyCandidate> readCandidates(store::Querier& q, const jurisdiction::Todays& open,
                                                      std::int64_t limit) {
  // The order is fixed by the SQL: the owner fills $1, and the todays are appended after it to
  // fill $2 onwards.
  std::vector<store::Arg> args{q.OwnerID()};
  jurisdiction::AppendTodayArgs(args, open);
  std::vector<html::EndTenancyCandidate> out;
  auto rows = q.Query(candidatesSQL(limit), args);
  while (rows.Next()) {
    html::EndTenancyCandidate c;
    // The targets follow the order of the selected columns; an open-ended tenancy arrives with an
    // empty EndDate, through the COALESCE.
    rows.Scan(c.TenancyID, c.PropertyAddress, c.TenantName, c.StartDate, c.EndDate, c.TenancyType);
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

std::vector<html::EndTenancyCandidate> loadActiveTenanciesForEnd(Handler& h, const jurisdiction::Config& account,
                                                                 std::string_view ownerID, std::int64_t limit) {
  const auto open = tenancy::OpenPastTodays(jurisdiction::Todays::At(h.clock().Now(), account));
  std::vector<html::EndTenancyCandidate> out;
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) { out = readCandidates(q, open, limit); });
  return out;
}

// The size of the list decides the answer: one row redirects to its checklist, none sets
// NothingToEnd, up to kPickerListMax rows are listed, and more turn the page into a search.
void UIEndTenancyWizard(Handler& h, http::Request& req, http::Response& res) {
  html::EndTenancyWizardData d;
  try {
    const jurisdiction::Config& account = jurisdiction::ResolveAccount(*h.DB, req.ctx);
    const auto open = tenancy::OpenPastTodays(jurisdiction::Todays::At(h.clock().Now(), account));
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      // One row past what a list of rows offers: a longer list becomes a search, with the count.
      d.Candidates = readCandidates(q, open, html::kPickerListMax + 1);
      // Leaves only the lambda. Exactly kPickerListMax rows stay a list; the extra row requested
      // above is what shows that there are more.
      if (static_cast<long>(d.Candidates.size()) <= html::kPickerListMax) return;
      // The rows read are only the first of a longer list, so they are dropped rather than shown
      // as if complete.
      d.Candidates.clear();
      d.TenancySearch = true;
      // The tenancies current on the day after each property's today, from the owner's kept figures.
      d.Count = static_cast<long>(readPortfolioFigures(q, open).tenancies);
    });
  } catch (const std::exception& e) {
    logging::Error("UIEndTenancyWizard: load", {{"err", e.what()}});
    // The list shows only its flash parameter.
    return res.Redirect("/app/tenancies?flash=ERR:flash.tenancies_load_failed", 303);
  }
  if (d.Candidates.size() == 1)
    return res.Redirect("/app/tenancies/" + d.Candidates.front().TenancyID + "/end-of-tenancy", 303);
  // Candidates is also empty in search mode, so the flag is needed to tell too many tenancies from
  // none.
  d.NothingToEnd = d.Candidates.empty() && !d.TenancySearch;
  std::string flashErr = req.Query("flashErr");
  // Only our own message keys are shown (the parameter comes from outside).
  if (flashErr.starts_with("flash.") || flashErr == "auth.session_expired") d.FlashErr = html::T(req.ctx, flashErr);
  render(res, req, [&](html::Html& b) { html::EndTenancyWizardPage(b, req.ctx, d); });
}

void UIEndTenancyWizardPick(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.FormValue("tenancy_id");
  // Checked before the query, whose $1::uuid cast needs a well-formed id.
  if (!runtime::Valid(raw)) return res.Redirect("/end-tenancy?flashErr=flash.select_tenancy", 303);
  const std::string id = store::NormalizeID(raw);
  std::optional<std::string> end;
  // Both are filled from the tenancy's row. An end left empty means the tenancy has no end date.
  std::int64_t place = static_cast<std::int64_t>(jurisdiction::kAccountPlace);
  std::string today;
  try {
    const jurisdiction::Config& account = jurisdiction::ResolveAccount(*h.DB, req.ctx);
    bool found = false;
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      // The end date against its own property's today.
      static const std::string sql = "SELECT t.end_date::text, " + jurisdiction::PropertyPlaceSQL("p") +
                                     " FROM tenancies t LEFT JOIN properties p ON p.id = t.property_id AND "
                                     "p.owner_id = t.owner_id WHERE t.id = $1::uuid AND t.owner_id = $2::uuid";
      // The LEFT JOIN still finds a tenancy that has no matching property, while the owner
      // condition makes another owner's tenancy count as not found.
      found = q.QueryRow(sql, {id, q.OwnerID()}).TryScan(end, place);
    });
    // Must come before the end date is looked at: with no row, end is still empty and would pass
    // for an open-ended tenancy.
    if (!found) return res.Redirect("/end-tenancy?flashErr=flash.tenancy_not_found", 303);
    today = jurisdiction::Todays::At(h.clock().Now(), account).Of(place);
  } catch (const std::exception& e) {
    logging::Warn("UIEndTenancyWizardPick: lookup", {{"err", e.what()}});
    return res.Redirect("/end-tenancy?flashErr=flash.tenancy_not_found", 303);
  }
  // Both dates are compared as year-month-day text, which sorts in date order. With today
  // 2026-03-10, an end of 2026-03-09 has already ended, while 2026-03-10 or no end date goes on to
  // the checklist.
  if (end && *end < today) return res.Redirect("/app/tenancies/" + id + "?flash=flash.tenancy_already_ended", 303);
  res.Redirect("/app/tenancies/" + id + "/end-of-tenancy", 303);
}

}  // namespace handler
