// The tax summary: each property's rent received, receipts, expenses, weekly rent and vacancy of a
// tax year, in four grouped statements in one read of the owner's scope, whatever the portfolio's size.
#include "handler/money/tax_summary.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/money/accounting.h"
#include "model/property.h"
#include "money/expenses.h"
#include "money/income.h"
#include "rent/periods.h"
#include "rent/schedule.h"
#include "runtime/log.h"
#include "statements/statements.h"
#include "store/store.h"
#include "templates/list_pages.h"
#include "templates/money/tax_summary.h"
#include "tenancy/console_counts.h"
#include "tenancy/current.h"
#include "tenancy/vacancy.h"

namespace handler {
namespace {

template <class Fn>
void taxSummaryStep(const char* name, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string(name) + ": " + e.what());
  }
}

}  // namespace

void UITaxSummary(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  const jurisdiction::Config& rules = ownerJurisdiction(h, owner);
  const TaxYearSelection year = taxYearFromRequest(req, rules, h.clock());
  html::TaxSummaryData d;
  d.TaxYear = year.Year;
  d.AU = rules.Country == "AU";
  d.StartDate = year.First;
  d.EndDate = year.Last;
  const int current = rules.TaxYearForDate(rules.Now(h.clock()).Instant);
  d.YearOptions = {current - 2, current - 1, current, current + 1};

  d.Pages.Path = "/app/accounting";
  d.Pages.Keep = {{"year", std::to_string(d.TaxYear)}};
  d.ShowAll = req.Query("all") == "1";
  html::listPagesFor(d.Pages, html::listPageNumber(req.Query("page")));  // no properties: one empty page

  const auto first = rent::ParseDate(year.First), last = rent::ParseDate(year.Last);
  std::unordered_map<std::string, size_t> at;      // the rows shown, by property id
  std::vector<std::vector<tenancy::LetSpan>> let;  // the tenancies' days in the year, per row shown
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      static const std::string ownerSQL =
          "SELECT COALESCE(full_name, ''), COALESCE(company_name, ''), COALESCE(email, '') FROM owners WHERE id = $1::uuid";
      // The number of the account's own properties, the table pages through, whether it manages any
      // for landlords, and how many.
      static const std::string countSQL = "SELECT " + ownPropertyCountSQL() + ", " +
                                          statements::managesForLandlordsSQL("$1::uuid") + ", " +
                                          tenancy::contactPropertyCountSQL(1, "");
      // The account's own properties: the rent and costs of those it manages for landlords are the
      // landlords' money, held in trust and counted on their statements; the account's income from
      // them is its fees. One page of them by address (ownPropertiesPageSQL).
      const std::string& propertiesSQL = ownPropertiesPageSQL(false);
      static const std::string allPropertiesSQL = "SELECT p.id::text, COALESCE(" + model::StreetLabelSQL("p") +
                                                  ", ''), COALESCE(p.city, '') FROM properties p "
                                                  "WHERE p.owner_id = $1::uuid AND " +
                                                  statements::isOwnPropertySQL("p") +
                                                  " ORDER BY p.landlord_contact_id, p.address_line1, p.id";
      static const std::string managedSQL = "SELECT p.id::text FROM properties p WHERE p.owner_id = $1::uuid AND " +
                                            statements::isManagedForLandlordSQL("p");
      const std::vector<store::Arg> ownerOnly{q.OwnerID()};
      // The statements that need no row of another, sent together: one round trip on PostgreSQL,
      // and the later ones run while the first are read.
      const store::OwnedStatement income = money::periodIncomeStatement(q, year.First, year.Next);
      q.Prefetch({{ownerSQL, ownerOnly}, {countSQL, ownerOnly}, income.statement()});
      taxSummaryStep("load owner",
                     [&] { q.QueryRow(ownerSQL, ownerOnly).Scan(d.OwnerName, d.OwnerCompany, d.OwnerEmail); });
      taxSummaryStep("count properties", [&] {
        q.QueryRow(countSQL, ownerOnly).Scan(d.PropertyCount, d.ManagesForLandlords, d.ManagedPropertyCount);
      });
      if (d.ManagesForLandlords)
        taxSummaryStep("query fees",
                       [&] { d.FeeIncomeCents = statements::feeIncomeCents(q, q.OwnerID(), year.First, year.Next); });
      if (d.PropertyCount == 0) return;
      // The properties managed for landlords, whose figures the totals leave out.
      std::vector<std::string> managed;
      if (d.ManagesForLandlords)
        taxSummaryStep("query managed properties", [&] {
          auto rows = q.Query(managedSQL, ownerOnly);
          std::string id;
          while (rows.Next()) {
            rows.Scan(id);
            managed.push_back(std::move(id));
          }
        });
      // The table's page of properties (every one with ?all=1): the figures of its rows alone are
      // read per property; the totals are the year's, over every property.
      d.Pages.Matched = d.Pages.All = d.PropertyCount;
      html::listPagesFor(d.Pages, html::listPageNumber(req.Query("page")));
      taxSummaryStep("query properties", [&] {
        auto rows = d.ShowAll ? q.Query(allPropertiesSQL, ownerOnly)
                              : q.Query(propertiesSQL, {q.OwnerID(), std::int64_t{html::kListPageSize},
                                                        std::int64_t{html::listPageOffset(d.Pages)}});
        std::string_view line1, city;
        while (rows.Next()) {
          html::TaxPropertyRow p;
          rows.Scan(p.PropertyID, line1, city);
          p.Address.assign(line1).append(", ").append(city);
          at.emplace(p.PropertyID, d.Properties.size());
          d.Properties.push_back(std::move(p));
          let.emplace_back();
        }
      });
      std::vector<std::string> shown;
      for (const auto& p : d.Properties) shown.push_back(p.PropertyID);
      taxSummaryStep("query income", [&] {
        // The year's rent from the kept monthly totals: in total, and per property for the rows shown.
        d.TotalRentCents = money::periodIncome(q, year.First, year.Next).Cents;
        if (!managed.empty())
          money::forEachPropertyIncomeOf(q, year.First, year.Next, managed,
                                         [&](const money::PropertyIncome& m) { d.TotalRentCents -= m.Cents; });
        money::forEachPropertyIncomeOf(q, year.First, year.Next, shown, [&](const money::PropertyIncome& m) {
          if (auto it = at.find(m.PropertyID); it != at.end()) {
            d.Properties[it->second].RentReceivedCents += m.Cents;
            d.Properties[it->second].PaymentCount += m.Payments;
          }
        });
      });
      taxSummaryStep("query expenses", [&] {
        // The year's costs: in total, the owner's kept months less those of the properties managed
        // for landlords, and per property for the rows shown (their kept rows read by property).
        const money::ExpensePeriod period = expensePeriod(year);
        for (const auto& m : money::expensesByMonth(q, period)) d.TotalExpenseCents += m.Cents;
        if (!managed.empty())
          for (const auto& m : money::expensesByPropertyMonth(q, period, managed)) d.TotalExpenseCents -= m.Cents;
        for (const auto& m : money::expensesByPropertyMonth(q, period, shown))
          if (auto it = at.find(m.PropertyID); it != at.end()) d.Properties[it->second].ExpenseCents += m.Cents;
      });
      if (!shown.empty())
        taxSummaryStep("query tenancies", [&] {
          // The tenancies current on the year's first day of the rows shown, from the owner's index by
          // end date (that test alone reads no ended tenancy); vacantDays counts their days in the year.
          static const std::string sql =
              "SELECT t.property_id::text, t.start_date::text, COALESCE(t.end_date::text, '') FROM tenancies t WHERE " +
              tenancy::CurrentOwnedTenancySQL("t", 1, 2) + " AND t.property_id = ANY($3::uuid[])";
          auto rows = q.Query(sql, {q.OwnerID(), year.First, shown});
          std::string id, start, end;
          while (rows.Next()) {
            rows.Scan(id, start, end);
            auto it = at.find(id);
            auto s = rent::ParseDate(start);
            auto e = end.empty() ? last : rent::ParseDate(end);
            if (it == at.end() || !s || !e) continue;
            let[it->second].push_back({*s, *e});
          }
        });
      taxSummaryStep("query rent schedule", [&] {
        // A year of the rent in force on the year's last day: in total over the properties the
        // owner holds for itself (the owner's kept changes, less the managed ones' rent), and for
        // the rows shown from their own schedule rows.
        d.TotalExpectedCents = rent::AnnualRentInForceCents(q, year.Last, managed);
        rent::ForEachRentInForce(q, year.Last, shown, [&](const std::string& property, const rent::RentChange& in) {
          auto it = at.find(property);
          if (it == at.end()) return;
          auto& p = d.Properties[it->second];
          p.WeeklyRentCents = in.weeklyCents;
          p.RentCentsPerPeriod = in.periodCents;
          p.PaymentFrequency = in.frequency.empty() ? "weekly" : in.frequency;
          p.ExpectedAnnualCents = rent::AnnualRentOf(in);
        });
      });
    });
  } catch (const std::exception& e) {
    logging::Error("UITaxSummary: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (first && last)
    for (size_t i = 0; i < d.Properties.size(); ++i)
      d.Properties[i].VacancyDays = tenancy::vacantDays(*first, *last, std::move(let[i]));
  render(res, req, [&](html::Html& b) { html::TaxSummaryPage(b, req.ctx, d); });
}

}  // namespace handler
