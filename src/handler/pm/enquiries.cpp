// The enquiry pipeline. Every statement names the manager; a post for an id that is not UUID text,
// unknown or another manager's answers 404 and changes nothing.
#include "handler/pm/enquiries.h"

#include "handler/helpers.h"
#include "handler/pm/viewings.h"
#include "jurisdiction/config.h"
#include "jurisdiction/resolve.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/pm/enquiries.h"

namespace handler {
namespace {

// Reads the lead's id from the path for the handlers that change a lead. On a bad id, or a request
// without an owner, it has already written the 404, so a caller that gets nothing must return
// without touching the response. The id comes back normalized, ready for the ::uuid parameter.
std::optional<std::string> leadID(http::Request& req, http::Response& res) {
  std::string id = req.Param("id");
  if (!runtime::Valid(id) || req.ctx.ownerID.empty()) {
    res.Error(kNotFound, 404);
    return std::nullopt;
  }
  return store::NormalizeID(id);
}

// "2025-03-14" -> "14 Mar 2025".
std::string dayMonYear(std::string_view d) {
  // Text too short to hold a full date is returned unchanged, which also keeps the fixed positions
  // read below inside the string.
  if (d.size() < 10) return std::string(d);
  // The month is at positions 5 and 6: "03" gives 0 * 10 + 3 = 3. A result outside 1 to 12, as
  // from "2025-13-01", returns the text as it came and keeps monthShortName to real months.
  int m = (d[5] - '0') * 10 + (d[6] - '0');
  if (m < 1 || m > 12) return std::string(d);
  std::string day(d.substr(8, 2));
  // The leading zero goes, so "2025-03-05" reads "5 Mar 2025".
  if (day[0] == '0') day.erase(0, 1);
  return day + " " + std::string(html::monthShortName(m)) + " " + std::string(d.substr(0, 4));
}

}  // namespace

// The match is exact, case included. Both the list's filter and the stage post pass through here,
// so a new stage has to be added to kPMLeadStages before either accepts it.
bool isPMLeadStage(std::string_view stage) {
  for (auto s : kPMLeadStages)
    if (s == stage) return true;
  return false;
}

void UIPMEnquiriesList(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = store::NormalizeID(req.ctx.ownerID);
  html::PMEnquiriesData d;
  d.Flash = req.Query("flash");
  // An unknown stage in the address is ignored rather than refused: ActiveStage stays empty and
  // the list shows leads of every stage.
  if (std::string stage = req.Query("stage"); isPMLeadStage(stage)) d.ActiveStage = stage;
  try {
    // This is inside the try because the lookup uses the database too; if it throws, the answer is
    // the same 500 as for the leads.
    d.Zone = jurisdiction::ResolveAccount(*h.DB, req.ctx).Location();
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      // A viewing request's property (the manager's own) gives the zone its time is shown in.
      std::string sql =
          "SELECT l.id::text, l.name, l.email, COALESCE(l.phone, ''), COALESCE(l.suburb, ''), l.rent_sought_cents, "
          "l.move_in_date::text, COALESCE(l.message, ''), l.estimated_annual_value_cents, l.created_at, l.stage, "
          "COALESCE(l.source, ''), COALESCE(l.source_slug, ''), l.preferred_viewing_at, COALESCE(p.id::text, ''), "
          "COALESCE(p.country, 'NZ'), COALESCE(p.state, '') FROM pm_directory_leads l LEFT JOIN properties p ON "
          "p.id = l.property_id AND p.owner_id = l.pm_owner_id WHERE l.pm_owner_id = $1::uuid";
      // The arguments grow together with the SQL text: $1 is the manager, and $2 exists only when
      // the stage filter is added. The stage travels as a parameter and is not pasted into the
      // statement.
      std::vector<store::Arg> args{owner};
      if (!d.ActiveStage.empty()) {
        sql += " AND l.stage = $2";
        args.emplace_back(d.ActiveStage);
      }
      // Newest first, cut at kPMLeadsShown. With 250 matching leads the oldest 50 are not listed.
      sql += " ORDER BY l.created_at DESC LIMIT " + std::to_string(kPMLeadsShown);
      auto r = q.Query(sql, args);
      while (r.Next()) {
        html::PMLeadRow l;
        std::optional<std::string> moveIn;
        std::optional<runtime::TimePoint> preferred;
        std::string country, state;
        // The targets follow the order of the SELECT list, so a column added to one must be added
        // to the other at the same place. Because of the LEFT JOIN a lead without a property of
        // this manager is still listed, with an empty property id, country "NZ" and an empty
        // state.
        r.Scan(l.ID, l.Name, l.Email, l.Phone, l.Suburb, l.RentSoughtCents, moveIn, l.Message, l.EstimatedAnnualCents,
               l.CreatedAt, l.Stage, l.Source, l.SourceSlug, preferred, l.PropertyID, country, state);
        // A lead that gave no move-in date skips this and leaves the row's field untouched.
        if (moveIn) l.MoveInDate = dayMonYear(*moveIn);
        l.PropertyID = store::NormalizeID(l.PropertyID);
        // The time is shown in the property's zone, which may differ from the account's zone in
        // d.Zone. A lead without a joined property falls back to the one for "NZ".
        if (preferred)
          l.PreferredViewing = fmtDatetime(*preferred, jurisdiction::ForProperty(country, state).Location());
        d.Leads.push_back(std::move(l));
      }
      // The chips count every lead of the manager in one grouped statement.
      auto c = q.Query("SELECT stage, COUNT(*) FROM pm_directory_leads WHERE pm_owner_id = $1::uuid GROUP BY stage",
                       {owner});
      while (c.Next()) {
        std::string stage;
        long long n = 0;
        c.Scan(stage, n);
        // These counts ignore both the stage filter and the list's limit, so they can add up to
        // more than the rows shown. A stage without leads yields no group and so no entry is set
        // for it here.
        d.StageCounts[stage] = n;
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMEnquiriesList: leads", {{"owner", owner}, {"err", e.what()}});
    // The return comes before the render, so a failure halfway through the rows never shows a
    // partial list.
    return res.Error("database error", 500);
  }
  render(res, req, [&](html::Html& out) { html::PMEnquiriesPage(out, req.ctx, d); });
}

void UIPMEnquirySetStage(Handler& h, http::Request& req, http::Response& res) {
  // The id is checked before the stage, so a bad id answers 404 even when the posted stage is
  // wrong as well.
  auto id = leadID(req, res);
  if (!id) return;
  const std::string stage = req.FormValue("stage");
  // A stage is one of the pipeline's own; anything else is refused and changes nothing.
  if (!isPMLeadStage(stage)) return res.Error(html::T(req.ctx, "flash.pm_stage_invalid"), 422);
  long long changed = 0;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // The contact time follows the stage. Back to "new" clears it; another stage sets it only if
      // it is still empty. A lead moved to "contacted" on Monday and to "viewing" on Wednesday
      // keeps Monday's time; sent back to "new" and then to "applied", it gets the time of that
      // last move.
      changed = q.Exec(
          "UPDATE pm_directory_leads SET stage = $3, contacted_at = CASE WHEN $3 = 'new' THEN NULL "
          "ELSE COALESCE(contacted_at, $4) END WHERE id = $1::uuid AND pm_owner_id = $2::uuid",
          {*id, store::NormalizeID(req.ctx.ownerID), stage, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMEnquirySetStage", {{"owner", req.ctx.ownerID}, {"id", *id}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  // The count is of rows matched by id and manager. PostgreSQL counts a row even when the new
  // stage equals the old one, so posting the same stage again is a success and not a 404.
  if (changed == 0) return res.Error(kNotFound, 404);
  // 303 makes the browser fetch the list with GET, so reloading the page does not post the change
  // again.
  res.Redirect("/app/pm/enquiries?flash=flash.pm_stage_updated", 303);
}

void UIPMEnquiryMarkContacted(Handler& h, http::Request& req, http::Response& res) {
  auto id = leadID(req, res);
  if (!id) return;
  long long changed = 0;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // This is a toggle: an empty contact time becomes now, a set one becomes NULL. Two posts in
      // a row therefore undo each other, and the earlier time is not kept. The stage is left
      // alone, so a lead can be marked contacted while still in "new".
      changed = q.Exec(
          "UPDATE pm_directory_leads SET contacted_at = CASE WHEN contacted_at IS NULL THEN $3 ELSE NULL END "
          "WHERE id = $1::uuid AND pm_owner_id = $2::uuid",
          {*id, store::NormalizeID(req.ctx.ownerID), h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMEnquiryMarkContacted", {{"owner", req.ctx.ownerID}, {"id", *id}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (changed == 0) return res.Error(kNotFound, 404);
  res.Redirect("/app/pm/enquiries", 303);
}

void UIPMEnquiryDelete(Handler& h, http::Request& req, http::Response& res) {
  auto id = leadID(req, res);
  if (!id) return;
  long long changed = 0;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // The row itself is removed, so repeating the post finds nothing and answers 404 through the
      // count below.
      changed = q.Exec("DELETE FROM pm_directory_leads WHERE id = $1::uuid AND pm_owner_id = $2::uuid",
                       {*id, store::NormalizeID(req.ctx.ownerID)});
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMEnquiryDelete", {{"owner", req.ctx.ownerID}, {"id", *id}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (changed == 0) return res.Error(kNotFound, 404);
  res.Redirect("/app/pm/enquiries", 303);
}

}  // namespace handler
