// The overview: property counts from one statement, then the managed tenancies with their arrears;
// renewals are fixed terms ending within 90 calendar days of the property's local today.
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
// after the owner's today ($2). The running tenancies are grouped by property once, over the
// tenancies of the properties in reach only, and joined to the properties (rather than a test of
// the tenancies for each property).
const std::string& overviewCountsSQL() {
  static const std::string sql =
      "SELECT COUNT(*), COUNT(*) FILTER (WHERE running.property_id IS NULL) FROM properties p LEFT JOIN ("
      "SELECT t.property_id, t.owner_id FROM tenancies t WHERE (t.end_date IS NULL OR t.end_date > $2::date) AND "
      "t.property_id IN (" + pmReachIDsSQL(1) +
      ") GROUP BY t.property_id, t.owner_id) running ON running.property_id = p.id AND running.owner_id = p.owner_id "
      "WHERE p.archived_at IS NULL AND " + pmReachSQL("p", 1);
  return sql;
}

}  // namespace

html::PMOverviewData loadPMOverview(Handler& h, std::string_view managerID) {
  const std::string manager = store::NormalizeID(std::string(managerID));
  const std::string today = ownerToday(h, manager);
  html::PMOverviewData d;
  h.DB->WithAdminTx(kPMRead, [&](store::Querier& q) {
    q.QueryRow(overviewCountsSQL(), {manager, today}).Scan(d.ManagedProperties, d.VacantProperties);
  });
  const std::vector<ManagedTenancy> managed = loadManagedTenancies(h, manager);
  const ManagedTotals totals = managedTotals(managed);
  d.ActiveTenancies = totals.Tenancies;
  d.TotalWeeklyRentCents = totals.WeeklyRentCents;
  d.TotalArrearsCents = totals.ArrearsCents;
  for (const auto& t : managed) {
    html::PMOverviewRow r{t.ID, t.PropertyAddress, t.AllTenantNames, t.EndDate.value_or(""), t.ArrearsCents, t.DaysInArrears, 0};
    if (t.ArrearsCents > 0) d.Arrears.push_back(r);
    if (t.TenancyType == "fixed" && t.EndDate) {
      auto end = rent::ParseDate(*t.EndDate);
      auto on = rent::ParseDate(t.Today);
      if (end && on) {
        long days = rent::WholeDays(*on, *end);
        if (days >= 0 && days <= 90) {
          r.DaysToRenewal = days;
          d.Renewals.push_back(r);
        }
      }
    }
  }
  if (totals.Tenancies > 0)
    d.ArrearsRatePct = static_cast<double>(totals.InArrears) * 100.0 / static_cast<double>(totals.Tenancies);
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
