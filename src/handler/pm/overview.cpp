// The overview: property counts from one statement, then the figures of the managed tenancies (those
// that may owe or end soon read in full, or by their kept arrears figures) and the rows on each
// list's page with their names (those counted by a kept figure shown by it); renewals are fixed
// terms ending within 90 calendar days of the property's local today.
#include "handler/pm/overview.h"

#include <algorithm>
#include <iterator>

#include "arrears/kept_rows.h"
#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/pm/managed_tenancies.h"
#include "handler/pm/reach.h"
#include "jurisdiction/todays.h"
#include "rent/periods.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/list_pages.h"
#include "tenancy/console_counts.h"
#include "tenancy/current.h"

namespace handler {

namespace {

// The properties in reach not archived, and of them the vacant ones: those with no tenancy running
// after their own property's today ($4 on, TodayArgs; $2 the earliest of those todays, the index
// range's start; $3 kAfterAnyEndDate). Counted rather than read: the managed ones are
// the own account's in reach (tenancy::ownManagedPropertyCountSQL) less its archived ones (a few, from their
// own index), and the other properties assigned to the manager; those with a running tenancy are
// the own account's properties named by its running tenancies' kept rows (those with an open-ended
// one, tenancy::openTenancyPropertyCountSQL, and those with one ending after today and none open-ended,
// from the owner's index) less the own ones not managed (archived, or out of
// reach: a few, read from the owner's indexes and each tested on its own, not picked from every
// property of the table), and the assigned ones of other accounts with a running
// tenancy of their owner.
const std::string& overviewCountsSQL() {
  // A tenancy of the property `alias` running after that property's today.
  const auto running = [](std::string_view alias) {
    return "(w.end_date IS NULL OR (w.end_date > $2::date AND w.end_date <= $3::date AND w.end_date > " +
           jurisdiction::TodaySQL(alias, 4) + "))";
  };
  static const std::string sql =
      "SELECT m.n, m.n - (o.n - x.n + a.n) FROM (SELECT " + pmOwnReachCountSQL(1) +
      "::bigint - "
      "(SELECT COUNT(*) FROM properties ar WHERE ar.owner_id = $1::uuid AND ar.archived_at IS NOT NULL AND "
      "(ar.landlord_contact_id IS NOT NULL OR ar.is_pm_managed))::bigint + (SELECT COUNT(*) FROM pm_property_assignments "
      "reach_a JOIN properties p ON p.id = reach_a.property_id WHERE " +
      pmOpenAssignmentSQL(1) +
      " AND p.archived_at IS NULL AND NOT (p.owner_id = $1::uuid AND (p.landlord_contact_id IS NOT NULL OR "
      "COALESCE(p.is_pm_managed, false))))::bigint AS n) m, (SELECT " +
      tenancy::openTenancyPropertyCountSQL(1) +
      " + "
      "(SELECT COUNT(DISTINCT w.property_id) FROM " +
      arrears::keptRowsSQL() +
      " JOIN properties dp ON dp.id = w.property_id AND "
      "dp.owner_id = w.owner_id WHERE w.owner_id = $1::uuid AND w.end_date > $2::date AND w.end_date <= $3::date AND "
      "w.end_date > " +
      jurisdiction::TodaySQL("dp", 4) + " AND NOT EXISTS (SELECT 1 FROM " + arrears::keptRowsSQL("wo") +
      " WHERE wo.owner_id = $1::uuid AND wo.end_date IS NULL AND wo.property_id = w.property_id))::bigint AS n) o, (SELECT COUNT(*)::bigint AS n FROM (SELECT ar.id, ar.jurisdiction_place "
      "FROM properties ar WHERE ar.owner_id = $1::uuid AND ar.archived_at IS NOT NULL UNION SELECT nr.id, "
      "nr.jurisdiction_place FROM properties nr "
      "WHERE nr.owner_id = $1::uuid AND nr.landlord_contact_id IS NULL AND NOT COALESCE(nr.is_pm_managed, false) AND NOT "
      "EXISTS (SELECT 1 FROM pm_property_assignments reach_a WHERE " +
      pmOpenAssignmentSQL(1) + " AND reach_a.property_id = nr.id)) u WHERE EXISTS (SELECT 1 FROM " +
      arrears::keptRowsSQL() +
      " WHERE w.property_id = u.id AND "
      "w.owner_id = $1::uuid AND " +
      running("u") +
      ")) x, (SELECT COUNT(*)::bigint AS n FROM pm_property_assignments reach_a JOIN properties p ON p.id = "
      "reach_a.property_id WHERE " +
      pmOpenAssignmentSQL(1) + " AND p.archived_at IS NULL AND p.owner_id <> $1::uuid AND EXISTS (SELECT 1 FROM " +
      arrears::keptRowsSQL() +
      " WHERE "
      "w.property_id = p.id AND w.owner_id = p.owner_id AND " +
      running("p") + ")) a";
  return sql;
}

}  // namespace

html::PMOverviewData loadPMOverview(Handler& h, std::string_view managerID, int arrearsPage, int renewalsPage) {
  const std::string manager = store::NormalizeID(std::string(managerID));
  const jurisdiction::Todays todays = jurisdiction::Todays::At(h.clock().Now(), ownerJurisdiction(h, manager));
  html::PMOverviewData d;
  d.ArrearsList.Path = d.RenewalsList.Path = "/app/pm/overview";
  d.ArrearsList.Fragment = "#in-arrears";
  d.ArrearsList.PageParam = "arrears_page";
  d.RenewalsList.Fragment = "#renewals";
  d.RenewalsList.PageParam = "renewals_page";
  // The counts; the figures over every managed tenancy, of which only those that may owe or end
  // within 90 days are read in full, save those that may owe with a kept arrears figure (counted,
  // listed and shown by it, and read in full only when on the list's page with a figure that lacks
  // the day its days in arrears count from); the names only of the rows on each list's page; all in
  // one transaction.
  std::vector<ManagedTenancy> managed;
  ManagedReachCounts reach;
  std::vector<size_t> owing, renewing;  // indexes in managed, in its (address) order
  std::vector<long> daysToRenewal;      // by index in managed
  std::vector<ManagedTenancy> listed;
  std::vector<size_t> listedAt;  // the index in managed of each row of listed
  h.DB->WithAdminTx(kPMRead, [&](store::Querier& q) {
    std::vector<store::Arg> args{manager, todays.Earliest(), std::string(tenancy::kAfterAnyEndDate)};
    jurisdiction::AppendTodayArgs(args, todays);
    q.QueryRow(overviewCountsSQL(), args).Scan(d.ManagedProperties, d.VacantProperties);
    managed = readManagedArrears(q, h.clock(), manager, reach, {90, true, false, false, false, true});
    daysToRenewal.assign(managed.size(), 0);
    for (size_t i = 0; i < managed.size(); ++i) {
      const auto& t = managed[i];
      long days = -1;
      if (t.TenancyType == "fixed" && t.EndDate) {
        auto end = rent::ParseDate(*t.EndDate);
        auto on = rent::ParseDate(t.Today);
        if (end && on) days = rent::WholeDays(*on, *end);
      }
      if (t.ArrearsCents > 0) owing.push_back(i);
      if (days >= 0 && days <= 90) {
        renewing.push_back(i);
        daysToRenewal[i] = days;
      }
    }
    // Each list's page, and the rows on either page (a tenancy on both read once) with their names.
    const auto pageOf = [](html::ListPageView& v, const std::vector<size_t>& rows, int asked) {
      const auto [first, last] = html::listPageRange(v, rows.size(), asked);
      return std::vector<size_t>(rows.begin() + static_cast<std::ptrdiff_t>(first),
                                 rows.begin() + static_cast<std::ptrdiff_t>(last));
    };
    const std::vector<size_t> owingShown = pageOf(d.ArrearsList, owing, arrearsPage);
    const std::vector<size_t> renewingShown = pageOf(d.RenewalsList, renewing, renewalsPage);
    std::set_union(owingShown.begin(), owingShown.end(), renewingShown.begin(), renewingShown.end(),
                   std::back_inserter(listedAt));
    for (size_t i : listedAt) listed.push_back(managed[i]);
    completeManagedFigures(q, manager, listed, true);
    fillManagedTenantNames(q, manager, listed);
    const auto rowOf = [&](size_t i) {
      const auto& t =
          listed[static_cast<size_t>(std::lower_bound(listedAt.begin(), listedAt.end(), i) - listedAt.begin())];
      return html::PMOverviewRow{
          t.ID, t.PropertyAddress, t.AllTenantNames, t.EndDate.value_or(""), t.ArrearsCents, t.DaysInArrears, 0};
    };
    for (size_t i : owingShown) d.Arrears.push_back(rowOf(i));
    for (size_t i : renewingShown) {
      d.Renewals.push_back(rowOf(i));
      d.Renewals.back().DaysToRenewal = daysToRenewal[i];
    }
  });
  // Each list's page links keep the other's page.
  if (d.RenewalsList.Page > 1)
    d.ArrearsList.Keep.emplace_back(d.RenewalsList.PageParam, std::to_string(d.RenewalsList.Page));
  if (d.ArrearsList.Page > 1)
    d.RenewalsList.Keep.emplace_back(d.ArrearsList.PageParam, std::to_string(d.ArrearsList.Page));
  const ManagedTotals totals = managedTotals(managed);
  d.ActiveTenancies = reach.WithRent;
  d.TotalWeeklyRentCents = reach.WeeklyRentCents;
  d.TotalArrearsCents = totals.ArrearsCents;
  if (reach.WithRent > 0)
    d.ArrearsRatePct = static_cast<double>(totals.InArrears) * 100.0 / static_cast<double>(reach.WithRent);
  return d;
}

void UIPMOverview(Handler& h, http::Request& req, http::Response& res) {
  html::PMOverviewData d;
  try {
    d = loadPMOverview(h, req.ctx.ownerID, html::listPageNumber(req.Query("arrears_page")),
                       html::listPageNumber(req.Query("renewals_page")));
  } catch (const std::exception& e) {
    logging::Error("UIPMOverview query", {{"owner", req.ctx.ownerID}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  d.Flash = req.Query("flash");
  render(res, req, [&](html::Html& b) { html::PMOverviewPage(b, req.ctx, d); });
}

}  // namespace handler
