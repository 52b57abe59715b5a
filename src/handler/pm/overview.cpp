// The overview: property counts from one statement, then the figures of the managed tenancies (those
// that may owe or end soon read in full) and the names of those listed; renewals are fixed terms
// ending within 90 calendar days of the property's local today.
#include "handler/pm/overview.h"

#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/pm/managed_tenancies.h"
#include "handler/pm/reach.h"
#include "rent/periods.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {

namespace {

// The properties in reach not archived, and of them the vacant ones: those with no tenancy running
// after the owner's today ($2). One grouped statement: the reach's properties (each half one index
// read; an archived one marked out of reach) and the running tenancies (the manager's own by the
// (owner_id, end_date) index, one search for the open ones and one for those ending after today,
// then those of the properties assigned to the manager) are put together and grouped by property,
// rather than the tenancies tested for each property; a group without a property of the reach is
// another property's tenancies, left out, and a property the reach gives twice is one group.
const std::string& overviewCountsSQL() {
  static const std::string sql =
      "SELECT COUNT(*), COUNT(*) FILTER (WHERE g.running = 0) FROM (SELECT MAX(u.reach) AS reach, MAX(u.running) AS running "
      "FROM (" +
      pmReachRowsSQL("SELECT p.id, p.owner_id, CASE WHEN p.archived_at IS NULL THEN 1 ELSE 0 END AS reach, 0 AS running", "p",
                     "", 1) +
      " UNION ALL SELECT t.property_id, t.owner_id, 0, 1 FROM tenancies t WHERE t.owner_id = $1::uuid AND t.end_date IS NULL "
      "UNION ALL SELECT t.property_id, t.owner_id, 0, 1 FROM tenancies t WHERE t.owner_id = $1::uuid AND t.end_date > $2::date "
      "UNION ALL SELECT t.property_id, t.owner_id, 0, 1 FROM pm_property_assignments reach_a JOIN tenancies t ON "
      "t.property_id = reach_a.property_id WHERE " +
      pmOpenAssignmentSQL(1) +
      " AND (t.end_date IS NULL OR t.end_date > $2::date)) u GROUP BY u.id, u.owner_id) g WHERE g.reach = 1";
  return sql;
}

}  // namespace

html::PMOverviewData loadPMOverview(Handler& h, std::string_view managerID) {
  const std::string manager = store::NormalizeID(std::string(managerID));
  const std::string today = ownerToday(h, manager);
  html::PMOverviewData d;
  // The counts; the figures over every managed tenancy, of which only those that may owe or end
  // within 90 days are read in full; the names only of the rows listed (those in arrears and those up
  // for renewal); all in one transaction.
  std::vector<ManagedTenancy> managed;
  ManagedReachCounts reach;
  std::vector<ManagedTenancy> listed;
  std::vector<bool> owes, renews;
  std::vector<long> daysToRenewal;
  h.DB->WithAdminTx(kPMRead, [&](store::Querier& q) {
    q.QueryRow(overviewCountsSQL(), {manager, today}).Scan(d.ManagedProperties, d.VacantProperties);
    managed = readManagedArrears(q, h.clock(), manager, reach, {90, true});
    for (const auto& t : managed) {
      long days = -1;
      if (t.TenancyType == "fixed" && t.EndDate) {
        auto end = rent::ParseDate(*t.EndDate);
        auto on = rent::ParseDate(t.Today);
        if (end && on) days = rent::WholeDays(*on, *end);
      }
      const bool renewal = days >= 0 && days <= 90;
      if (t.ArrearsCents <= 0 && !renewal) continue;
      listed.push_back(t);
      owes.push_back(t.ArrearsCents > 0);
      renews.push_back(renewal);
      daysToRenewal.push_back(renewal ? days : 0);
    }
    fillManagedTenantNames(q, manager, listed);
  });
  const ManagedTotals totals = managedTotals(managed);
  d.ActiveTenancies = reach.WithRent;
  d.TotalWeeklyRentCents = reach.WeeklyRentCents;
  d.TotalArrearsCents = totals.ArrearsCents;
  for (size_t i = 0; i < listed.size(); ++i) {
    const auto& t = listed[i];
    html::PMOverviewRow r{t.ID, t.PropertyAddress, t.AllTenantNames, t.EndDate.value_or(""), t.ArrearsCents, t.DaysInArrears, 0};
    if (owes[i]) d.Arrears.push_back(r);
    if (renews[i]) {
      r.DaysToRenewal = daysToRenewal[i];
      d.Renewals.push_back(r);
    }
  }
  if (reach.WithRent > 0)
    d.ArrearsRatePct = static_cast<double>(totals.InArrears) * 100.0 / static_cast<double>(reach.WithRent);
  return d;
}

void UIPMOverview(Handler& h, http::Request& req, http::Response& res) {
  html::PMOverviewData d;
  try {
    d = loadPMOverview(h, req.ctx.ownerID);
  } catch (const std::exception& e) {
    logging::Error("UIPMOverview query", {{"owner", req.ctx.ownerID}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  d.Flash = req.Query("flash");
  render(res, req, [&](html::Html& b) { html::PMOverviewPage(b, req.ctx, d); });
}

}  // namespace handler
