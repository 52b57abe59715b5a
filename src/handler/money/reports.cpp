// The reports area and the JSON profit and loss: grouped statements in one read of the owner's
// scope, merged in memory.
#include "handler/money/reports.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/json.h"
#include "handler/money/accounting.h"
#include "jurisdiction/resolve.h"
#include "jurisdiction/todays.h"
#include "money/expenses.h"
#include "money/income.h"
#include "money/record_counts.h"
#include "rent/ledger.h"
#include "rent/periods.h"
#include "rent/schedule.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/list_pages.h"
#include "templates/money/reports.h"

namespace handler {
namespace {

template <class Fn>
void reportsStep(const char* name, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string(name) + ": " + e.what());
  }
}

// This calendar year in the owner's zone.
int currentCalendarYear(Handler& h, std::string_view ownerID) {
  return int(ownerJurisdiction(h, ownerID).Location().DateOf(h.clock().Now()).year());
}

// A period's rows per property and month: the matched income's rows by address, property and month
// (money::forEachPropertyMonthIncome), each with the costs of its month, then the months with costs
// and no income in the order their first line comes (money::forEachExpenseCost). The totals and
// r.RowCount are the period's, counted in SQL (money::periodIncome, money::expenseCostSummary);
// r.Rows holds the rows that window(r.RowCount) picks, as {offset, limit}, a limit below 0 meaning
// every row from the offset. Only a window that reaches the months with costs alone walks the
// period's cost lines.
void plRows(store::Querier& q, const money::ExpensePeriod& period, html::PLReport& r,
            const std::function<std::pair<std::int64_t, std::int64_t>(std::int64_t)>& window) {
  std::int64_t incomeRows = 0, costsOnlyRows = 0;
  reportsStep("income query", [&] {
    const money::PeriodIncome income = money::periodIncome(q, period.First, period.Next);
    r.TotalIncomeCents += income.Cents;
    incomeRows = income.Months;
  });
  reportsStep("expenses query", [&] {
    const money::ExpenseCostSummary costs = money::expenseCostSummary(q, period);
    r.TotalExpenseCents += costs.Cents;
    costsOnlyRows = costs.WithoutIncome;
  });
  r.RowCount = incomeRows + costsOnlyRows;
  const auto [offset, limit] = window(r.RowCount);
  const std::int64_t end = limit < 0 ? r.RowCount : std::min(r.RowCount, offset + limit);
  if (offset < incomeRows && offset < end) {
    reportsStep("query", [&] {
      money::forEachPropertyMonthIncome(
          q, period.First, period.Next,
          [&](const money::PropertyMonthIncome& m) {
            html::PLRow row;
            row.PropertyID = m.PropertyID;
            row.AddressLine1 = m.AddressLine1;
            row.Month = m.Month;
            row.IncomeCents = m.Cents;
            row.Payments = static_cast<int>(m.Payments);
            r.Rows.push_back(std::move(row));
          },
          limit < 0 ? -1 : std::min(end, incomeRows) - offset, offset);
    });
    // The costs of the rows' months, read for the rows' properties alone.
    std::vector<std::string> ids;
    for (const auto& row : r.Rows)
      if (ids.empty() || ids.back() != row.PropertyID) ids.push_back(row.PropertyID);
    reportsStep("expenses of the rows", [&] {
      std::unordered_map<std::string, std::int64_t> cents;
      for (const auto& m : money::expensesByPropertyMonth(q, period, ids)) cents[m.PropertyID + m.Month] += m.Cents;
      for (auto& row : r.Rows)
        if (auto it = cents.find(row.PropertyID + row.Month); it != cents.end()) row.ExpenseCents = it->second;
    });
  }
  if (end <= incomeRows) return;
  // The costs of each property and month (keyed by property id then month), in their first line's order.
  struct Costs {
    std::string PropertyID, AddressLine1, Month;
    std::int64_t Cents = 0;
    bool withIncome = false;
  };
  std::vector<Costs> costs;
  std::unordered_map<std::string, size_t> at;
  std::string key;
  reportsStep("expenses walk", [&] {
    money::forEachExpenseCost(q, period, [&](const money::ExpenseCost& e) {
      key.assign(e.PropertyID).append(e.Date.substr(0, 7));
      auto [it, fresh] = at.try_emplace(key, costs.size());
      if (fresh)
        costs.push_back(
            {std::string(e.PropertyID), std::string(e.AddressLine1), std::string(e.Date.substr(0, 7)), 0, false});
      costs[it->second].Cents += e.Cents;
    });
  });
  if (!costs.empty())
    reportsStep("income months", [&] {
      money::forEachMonthWithIncome(q, period.First, period.Next,
                                    [&](std::string_view property, std::string_view month) {
                                      key.assign(property).append(month);
                                      if (auto it = at.find(key); it != at.end()) costs[it->second].withIncome = true;
                                    });
    });
  std::vector<const Costs*> costsOnly;
  for (const auto& c : costs)
    if (!c.withIncome) costsOnly.push_back(&c);
  // Rows past the count read above (a line written between the two reads) are left for the next page.
  const std::int64_t last = std::min(end, incomeRows + static_cast<std::int64_t>(costsOnly.size()));
  for (std::int64_t i = std::max(offset, incomeRows); i < last; ++i) {
    const auto& c = *costsOnly[static_cast<size_t>(i - incomeRows)];
    html::PLRow row;
    row.PropertyID = c.PropertyID;
    row.AddressLine1 = c.AddressLine1;
    row.Month = c.Month;
    row.ExpenseCents = c.Cents;
    r.Rows.push_back(std::move(row));
  }
}

// The weekly rent of a property on a day: the latest schedule row dated on or before it.
struct Schedules {
  std::unordered_map<std::string, std::vector<rent::RentChange>> byProperty;  // dates ascending
  // The property's rows, oldest first (none when it has none).
  const std::vector<rent::RentChange>& of(const std::string& property) const {
    static const std::vector<rent::RentChange> kNone;
    auto it = byProperty.find(property);
    return it == byProperty.end() ? kNone : it->second;
  }
  // The schedule row in force on a day; none when the property has none by then.
  const rent::RentChange* on(const std::string& property, rent::Date day) const {
    auto it = byProperty.find(property);
    if (it == byProperty.end()) return nullptr;
    const rent::RentChange* in = nullptr;
    for (const auto& r : it->second) {
      if (r.date > day) break;
      in = &r;
    }
    return in;
  }
};

// The schedules of the given properties (those of a page).
Schedules loadSchedules(store::Querier& q, const std::vector<std::string>& propertyIDs) {
  Schedules s;
  reportsStep("query rent schedule", [&] {
    auto rows = q.Query("SELECT property_id::text, effective_date::text, " + std::string(rent::kScheduleRentColumns) +
                            " FROM rent_schedule WHERE owner_id = $1::uuid AND property_id = ANY($2::uuid[]) "
                            "ORDER BY property_id, effective_date",
                        {q.OwnerID(), propertyIDs});
    std::string id, date;
    rent::RentChange r;
    while (rows.Next()) {
      rows.Scan(id, date, r.weeklyCents, r.periodCents, r.frequency);
      auto d = rent::ParseDate(date);
      if (!d) continue;
      r.date = *d;
      s.byProperty[id].push_back(r);
    }
  });
  return s;
}

}  // namespace

void GetPLReport(Handler& h, http::Request& req, http::Response& res) {
  int year = currentCalendarYear(h, req.ctx.ownerID);
  std::string text = req.Query("year");
  // "?year=+2024" with the plus sign left unencoded reads " 2024".
  if (!text.empty() && text.front() == ' ') text.front() = '+';
  if (!text.empty()) {
    auto y = parseYearParam(text);
    if (!y || *y < 2000 || *y > 2100) return writeJSONError(res, 400, "invalid year");
    year = *y;
  }
  html::PLReport r;
  r.Year = year;
  // The calendar year, in the owner's zone (read before the scope).
  const money::ExpensePeriod period{std::to_string(year) + "-01-01", std::to_string(year + 1) + "-01-01",
                                    ownerJurisdiction(h, req.ctx.ownerID).Location()};
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      plRows(q, period, r, [](std::int64_t) { return std::pair<std::int64_t, std::int64_t>{0, -1}; });
    });
  } catch (const std::exception&) {
    return writeJSONError(res, 500, "database error");
  }
  // Members in the record's order (writeJSON sorts keys).
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const auto& row : r.Rows)
    rows.push_back(nlohmann::ordered_json{{"property_id", row.PropertyID},
                                          {"address_line1", row.AddressLine1},
                                          {"month", row.Month},
                                          {"income_cents", row.IncomeCents},
                                          {"expense_cents", row.ExpenseCents},
                                          {"payments", row.Payments}});
  nlohmann::ordered_json body{{"year", r.Year},
                              {"rows", rows},
                              {"total_income_cents", r.TotalIncomeCents},
                              {"total_expense_cents", r.TotalExpenseCents}};
  res.status = 200;
  res.headers.Set("Content-Type", "application/json");
  std::string out;
  for (char c : body.dump()) {  // as encodeJSON: no raw <, > or & even inside strings
    if (c == '<') out += "\\u003c";
    else if (c == '>') out += "\\u003e";
    else if (c == '&') out += "\\u0026";
    else out += c;
  }
  res.body = out + "\n";
}

void UIReportsPage(Handler& h, http::Request& req, http::Response& res) {
  // The owner's tax year, as the accounting pages read it (the jurisdiction is read before the scope).
  const jurisdiction::Config& rules = ownerJurisdiction(h, req.ctx.ownerID);
  const TaxYearSelection year = taxYearFromRequest(req, rules, h.clock());
  const int current = rules.TaxYearForDate(rules.Now(h.clock()).Instant);
  html::PLReport r;
  r.Year = year.Year;
  html::ListPageView view;
  view.Path = "/app/reports";
  view.Keep.emplace_back("year", std::to_string(year.Year));
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      plRows(q, expensePeriod(year), r, [&](std::int64_t rows) {
        view.Matched = view.All = rows;
        html::listPagesFor(view, html::listPageNumber(req.Query("page")));
        return std::pair<std::int64_t, std::int64_t>{html::listPageOffset(view), html::kListPageSize};
      });
    });
  } catch (const std::exception& e) {
    logging::Error("UIReportsPage: db", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  std::optional<html::PLReport> report;
  if (r.RowCount > 0) report = std::move(r);
  const bool au = rules.Country == "AU";
  render(res, req, [&](html::Html& b) {
    html::ReportsPage(b, req.ctx, {year.Year, au}, html::reportYears(current), report, view);
  });
}

void UIReportsPropertyPage(Handler& h, http::Request& req, http::Response& res) {
  // Each property's rent in force and "this year" are read on its own property's today: a property
  // in another zone than the account's may be a day behind or ahead of it (a year, at New Year).
  jurisdiction::Todays todays;
  std::vector<html::PropertyReportRow> rows;
  std::vector<std::string> rowToday;
  html::ListPageView view;
  view.Path = "/app/reports/property";
  try {
    todays = jurisdiction::Todays::At(h.clock().Now(), jurisdiction::ResolveAccount(*h.DB, req.ctx));
    const auto yearStartOf = [](const std::string& day) { return day.substr(0, 4) + "-01"; };
    // The latest year start counts for every property; an earlier one (a place still in the year
    // before) is summed apart only when some place is.
    const std::string lateYear = yearStartOf(todays.Latest()), earlyYear = yearStartOf(todays.Earliest());
    const bool twoYears = lateYear != earlyYear;
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      reportsStep("count", [&] { view.All = money::propertyCount(q); });
      view.Matched = view.All;
      html::listPagesFor(view, html::listPageNumber(req.Query("page")));
      reportsStep("query", [&] {
        // One page of properties; what each received, all time and this calendar year, from the
        // kept monthly income of the property.
        static const std::string one =
            "SELECT p.id::text, COALESCE(p.address_line1, ''), COALESCE(p.city, ''), COALESCE(p.property_type, ''), "
            "COALESCE(p.bedrooms, -1), COALESCE(p.bathrooms, -1), COALESCE(p.estimated_value_cents, 0), "
            "(SELECT COALESCE(SUM(pm.income_cents), 0)::bigint FROM property_month_income pm "
            "WHERE pm.property_id = p.id AND pm.owner_id = p.owner_id), "
            "(SELECT COALESCE(SUM(pm.income_cents), 0)::bigint FROM property_month_income pm "
            "WHERE pm.property_id = p.id AND pm.owner_id = p.owner_id AND pm.income_month >= $2), " +
            jurisdiction::PropertyPlaceSQL("p");
        static const std::string tail =
            " FROM properties p WHERE p.owner_id = $1::uuid ORDER BY p.address_line1, p.id LIMIT $3 OFFSET $4";
        static const std::string single = one + tail;
        static const std::string both =
            one +
            ", (SELECT COALESCE(SUM(pm.income_cents), 0)::bigint FROM property_month_income pm "
            "WHERE pm.property_id = p.id AND pm.owner_id = p.owner_id AND pm.income_month >= $5)" +
            tail;
        std::vector<store::Arg> args{store::Arg(q.OwnerID()), store::Arg(lateYear),
                                     store::Arg(std::int64_t{html::kListPageSize}),
                                     store::Arg(html::listPageOffset(view))};
        if (twoYears) args.emplace_back(earlyYear);
        auto rs = q.Query(twoYears ? both : single, args);
        while (rs.Next()) {
          html::PropertyReportRow r;
          std::string line1, city;
          int beds = -1, baths = -1;
          std::int64_t place = 0, sinceEarly = 0;
          if (twoYears)
            rs.Scan(r.PropertyID, line1, city, r.PropertyType, beds, baths, r.EstimatedValueCents, r.RentReceivedCents,
                    r.RentYTDCents, place, sinceEarly);
          else
            rs.Scan(r.PropertyID, line1, city, r.PropertyType, beds, baths, r.EstimatedValueCents, r.RentReceivedCents,
                    r.RentYTDCents, place);
          rowToday.push_back(todays.Of(place));
          if (twoYears && yearStartOf(rowToday.back()) == earlyYear) r.RentYTDCents = sinceEarly;
          r.Address = line1 + ", " + city;
          if (beds >= 0) r.Bedrooms = beds;
          if (baths >= 0) r.Bathrooms = baths;
          rows.push_back(std::move(r));
        }
      });
      if (rows.empty()) return;
      std::vector<std::string> ids;
      for (const auto& r : rows) ids.push_back(r.PropertyID);
      const Schedules s = loadSchedules(q, ids);
      for (size_t i = 0; i < rows.size(); ++i) {
        auto& r = rows[i];
        const auto day = rent::ParseDate(rowToday[i]);
        if (const rent::RentChange* in = day ? s.on(r.PropertyID, *day) : nullptr) {
          r.CurrentWeeklyRentCents = in->weeklyCents;
          r.CurrentRentCentsPerPeriod = in->periodCents;
          r.CurrentPaymentFrequency = in->frequency.empty() ? "weekly" : in->frequency;
          r.EstimatedAnnualRentCents = rent::AnnualRentOf(*in);
        }
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIReportsPropertyPage: db", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  for (auto& r : rows) {
    if (r.EstimatedValueCents > 0 && r.EstimatedAnnualRentCents > 0)
      r.GrossYieldPct =
          static_cast<double>(r.EstimatedAnnualRentCents) / static_cast<double>(r.EstimatedValueCents) * 100.0;
  }
  render(res, req, [&](html::Html& b) { html::PropertyReportPage(b, req.ctx, rows, view); });
}

void UIReportsTenancyPage(Handler& h, http::Request& req, http::Response& res) {
  // Each tenancy's open span ends on its own property's today: a property in another zone than
  // the account's may be a day behind or ahead of it.
  jurisdiction::Todays todays;
  std::vector<html::TenancyReportRow> rows;
  std::vector<std::string> propertyOf, spanEnds, propertyToday, trackedFrom;
  html::ListPageView view;
  view.Path = "/app/reports/tenancy";
  try {
    todays = jurisdiction::Todays::At(h.clock().Now(), jurisdiction::ResolveAccount(*h.DB, req.ctx));
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      reportsStep("count", [&] { view.All = money::tenancyCount(q); });
      view.Matched = view.All;
      html::listPagesFor(view, html::listPageNumber(req.Query("page")));
      reportsStep("query", [&] {
        // One page of tenancies, each with the place of its property's today.
        static const std::string sql =
            "SELECT tn.id::text, tn.property_id::text, COALESCE(p.address_line1, '') || ', ' || COALESCE(p.city, ''), "
            "COALESCE(tt.full_name, ''), tn.start_date::text, COALESCE(tn.end_date::text, ''), "
            "COALESCE(tn.arrears_from::text, ''), " +
            jurisdiction::PropertyPlaceSQL("p") +
            " FROM tenancies tn JOIN properties p ON p.id = tn.property_id AND p.owner_id = tn.owner_id "
            "LEFT JOIN tenants tt ON tt.id = tn.tenant_id AND tt.owner_id = tn.owner_id "
            "WHERE tn.owner_id = $1::uuid ORDER BY tn.start_date DESC, tn.id LIMIT $2 OFFSET $3";
        auto rs = q.Query(sql, {q.OwnerID(), std::int64_t{html::kListPageSize}, html::listPageOffset(view)});
        while (rs.Next()) {
          html::TenancyReportRow r;
          std::string property;
          std::int64_t place = 0;
          std::string arrearsFrom;
          rs.Scan(r.TenancyID, property, r.PropertyAddress, r.TenantName, r.StartDate, r.EndDate, arrearsFrom, place);
          propertyOf.push_back(std::move(property));
          spanEnds.push_back(r.EndDate.empty() ? todays.Of(place) : r.EndDate);
          propertyToday.push_back(todays.Of(place));
          trackedFrom.push_back(std::move(arrearsFrom));
          rows.push_back(std::move(r));
        }
      });
      if (rows.empty()) return;
      reportsStep("received", [&] {
        // Received: the kept matched income of each tenancy's days from its start (its arrears
        // start, when set, as Expected counts from it) to its span's end (the end date, else its
        // property's today), both days included, read for the page's tenancies alone in one pass
        // over their day rows (from an index that holds what is summed).
        std::vector<std::string> ids;
        for (const auto& r : rows) ids.push_back(r.TenancyID);
        static const std::string sql =
            "SELECT tn.id::text, COALESCE(SUM(di.income_cents), 0)::bigint, COALESCE(SUM(di.income_count), 0)::bigint "
            "FROM tenancies tn JOIN properties p ON p.id = tn.property_id AND p.owner_id = tn.owner_id "
            "CROSS JOIN tenancy_day_income di WHERE tn.owner_id = $1::uuid AND tn.id = ANY($2::uuid[]) "
            "AND di.tenancy_id = tn.id AND di.owner_id = tn.owner_id "
            "AND di.income_date >= COALESCE(tn.arrears_from, tn.start_date) "
            "AND di.income_date <= COALESCE(tn.end_date, " +
            jurisdiction::TodaySQL("p", 3) + ") GROUP BY tn.id";
        std::vector<store::Arg> args{store::Arg(q.OwnerID()), store::Arg(ids)};
        jurisdiction::AppendTodayArgs(args, todays);
        auto rs = q.Query(sql, args);
        std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>> received;
        std::string id;
        std::int64_t cents = 0, count = 0;
        while (rs.Next()) {
          rs.Scan(id, cents, count);
          received[store::NormalizeID(id)] = {cents, count};
        }
        for (auto& r : rows)
          if (auto it = received.find(store::NormalizeID(r.TenancyID)); it != received.end()) {
            r.RentReceivedCents = it->second.first;
            r.PaymentCount = static_cast<int>(it->second.second);
          }
      });
      const Schedules s = loadSchedules(q, propertyOf);
      for (size_t i = 0; i < rows.size(); ++i) {
        auto& r = rows[i];
        // Expected: the rent of the ledger's periods (those the tenancy page and the reconciliation
        // count), each at the rent in force when it began, by the frequency in force at the span's end.
        const auto start = rent::ParseDate(r.StartDate), today = rent::ParseDate(propertyToday[i]);
        if (!start || !today) continue;
        const auto end = rent::ParseDate(r.EndDate);
        const auto& sched = s.of(propertyOf[i]);
        const rent::Date last = end && *end < *today ? *end : *today;
        r.RentExpectedCents = rent::ExpectedRentCents(*start, end, rent::ParseDate(trackedFrom[i]),
                                                      rent::FrequencyOn(sched, last), sched, *today);
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIReportsTenancyPage: db", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  render(res, req, [&](html::Html& b) { html::TenancyReportPage(b, req.ctx, rows, view); });
}

}  // namespace handler
