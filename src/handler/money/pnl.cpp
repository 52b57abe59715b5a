// The profit and loss report: the year's totals summed in the database from kept sums (the owner's
// months of income less those of the properties it manages for landlords, the months of expenses by
// category of the properties it does not, the rates estimates), and one page of property cards
// read for those properties alone, in one read of the owner's scope.
#include "handler/money/pnl.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>

#include "handler/activity.h"
#include "handler/csv_download.h"
#include "handler/helpers.h"
#include "handler/money/accounting.h"
#include "jurisdiction/context.h"
#include "money/csv.h"
#include "money/expenses.h"
#include "money/income.h"
#include "runtime/log.h"
#include "statements/statements.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/list_pages.h"
#include "templates/money/pnl.h"

namespace handler {
namespace {

// The report's category table: its labels and the order of the total breakdown, whatever the country.
constexpr std::pair<std::string_view, std::string_view> kCategories[] = {
    {"rates", "Rates"},
    {"insurance", "Insurance"},
    {"mortgage_interest", "Mortgage Interest"},
    {"agent_fees", "Agent / Management Fees"},
    {"repairs", "Repairs & Maintenance"},
    {"advertising", "Advertising"},
    {"body_corporate", "Body Corporate"},
    {"legal", "Legal Fees"},
    {"accounting", "Accounting Fees"},
    {"travel", "Travel / Vehicle"},
    {"healthy_homes", "Healthy Homes Compliance"},
    {"water_charges", "Water Charges"},
    {"other", "Other"},
};

// Runs one step's statement; a failure carries the step's name.
template <class Fn>
void step(const char* name, Fn&& fn) {
  try {
    fn();
  } catch (const http::StreamClosed&) {
    throw;
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string(name) + ": " + e.what());
  }
}

// Each table key's label in the request's language; the table's own label where no catalogue has one.
std::map<std::string, std::string, std::less<>> categoryLabels(const http::RequestContext& ctx) {
  std::map<std::string, std::string, std::less<>> labels;
  for (const auto& [key, fallback] : kCategories) {
    const std::string tkey = "ll.expense.cat." + std::string(key);
    std::string t = html::T(ctx, tkey);
    labels.emplace(std::string(key), t == tkey ? std::string(fallback) : std::move(t));
  }
  // Bills recorded under `maintenance` (and completed jobs on the page) read as repairs.
  labels.emplace("maintenance", labels.at("repairs"));
  return labels;
}

// The last month of a tax year ("YYYY-MM"): the month before the one its next year starts in. A
// tax year is twelve whole months, so the kept twelve months to it (property_year_income) are its
// income.
std::string lastMonthOf(const TaxYearSelection& year) {
  const int y = std::stoi(year.Next.substr(0, 4)), m = std::stoi(year.Next.substr(5, 2));
  return m == 1 ? fmt::format("{:04d}-12", y - 1) : fmt::format("{:04d}-{:02d}", y, m - 1);
}

}  // namespace

void UIPnLReport(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  // The owner's jurisdiction decides the year's bounds; the request's decides the options and notes.
  const TaxYearSelection year = taxYearFromRequest(req, ownerJurisdiction(h, owner), h.clock());

  const auto labels = categoryLabels(req.ctx);
  const auto label = [&](const std::string& key) {
    auto it = labels.find(key);
    return it == labels.end() ? key : it->second;
  };

  html::PnLReportData d;
  d.TaxYear = year.Year;
  d.StartDate = year.First;
  d.EndDate = year.Next;
  const jurisdiction::Config& here = jurisdiction::FromContext(req.ctx);
  const int current = here.TaxYearForDate(here.Now(h.clock()).Instant);
  d.YearOptions = {current, current - 1, current - 2};

  d.List.Path = "/app/accounting/pnl";
  d.List.Keep = {{"year", std::to_string(year.Year)}};
  std::unordered_map<std::string, size_t> at;  // property id -> position in d.Properties
  std::vector<std::int64_t> annualRates;
  std::vector<bool> ratesBooked;  // a `rates` line in the year replaces the estimate
  const auto add = [&](html::PnLPropertyRow& p, const std::string& key, std::int64_t cents, std::string lbl) {
    for (auto& e : p.Expenses)
      if (e.Key == key) {
        e.AmountCents += cents;
        p.TotalExpCents += cents;
        return;
      }
    p.Expenses.push_back({key, std::move(lbl), cents});
    p.TotalExpCents += cents;
  };
  // The account's own properties: those it manages for landlords hold the landlords' money in
  // trust, their rent and costs go to the landlords' statements.
  static const std::string own = statements::isOwnPropertySQL("p");
  // The totals are of all of those properties, summed in the database: the kept income of each
  // property's twelve months to the year's last month, the year's expense lines by category and the
  // rates estimates. The cards are one page of the properties, each read for its own properties.
  std::map<std::string, std::int64_t, std::less<>> byKey;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      const money::ExpensePeriod period = expensePeriod(year);
      step("totals query", [&] {
        // Reads of indexes: the properties counted, the rates estimates of those with rates (an
        // index of its own; the year's rates lines read once, not per property), and the twelve
        // months of the managed properties' kept income, which the owner's kept months of its
        // properties' income (money::periodIncome) hold and the report leaves out. The properties of
        // the account's own are counted as ownPropertyCountSQL counts them; an account with none
        // (every one managed for landlords) has no rates or rent of its own, not read.
        static const std::string sql =
            "SELECT " + ownPropertyCountSQL() +
            ", "
            "(CASE WHEN " +
            statements::holdsOwnPropertySQL("$1::uuid") +
            " THEN "
            "(SELECT COALESCE(SUM(p.annual_rates_cents), 0) FROM properties p WHERE p.owner_id = $1::uuid AND "
            "p.annual_rates_cents > 0 AND " +
            own +
            " AND p.id NOT IN (SELECT e.property_id FROM expenses e "
            "WHERE e.owner_id = $1::uuid AND e.category = 'rates' AND e.expense_date >= $2::date "
            "AND e.expense_date < $3::date AND e.property_id IS NOT NULL) AND p.id NOT IN (SELECT t.expense_property_id "
            "FROM transactions t WHERE t.owner_id = $1::uuid AND t.match_status = 'expense' AND t.expense_category = 'rates' "
            "AND t.txn_date >= $2::date AND t.txn_date < $3::date AND t.expense_property_id IS NOT NULL)) ELSE 0 END)::bigint, "
            "(CASE WHEN " +
            statements::holdsOwnPropertySQL("$1::uuid") +
            " THEN "
            "(SELECT COALESCE(SUM(y.income_cents), 0) FROM property_year_income y WHERE y.owner_id = $1::uuid AND "
            "y.end_month = $4 AND y.property_id IN (SELECT p.id FROM properties p WHERE p.owner_id = $1::uuid AND " +
            statements::isManagedForLandlordSQL("p") + ")) ELSE 0 END)::bigint";
        std::int64_t managedIncome = 0;
        q.QueryRow(sql, {q.OwnerID(), year.First, year.Next, lastMonthOf(year)})
            .Scan(d.List.All, d.TotalRatesCents, managedIncome);
        if (d.List.All > 0) d.TotalIncomeCents = money::periodIncome(q, year.First, year.Next).Cents - managedIncome;
        d.List.Matched = d.List.All;
        html::listPagesFor(d.List, html::listPageNumber(req.Query("page")));
        for (const auto& c : money::expensesByCategory(q, period)) {
          d.TotalExpCents += c.Cents;
          byKey[c.Category] += c.Cents;
        }
      });
      step("properties query", [&] {  // by address: the landlord contact of each, none, orders nothing
        auto rows =
            q.Query(ownPropertiesPageSQL(true), {q.OwnerID(), html::kListPageSize, html::listPageOffset(d.List)});
        while (rows.Next()) {
          html::PnLPropertyRow p;
          std::string line1, city;
          std::int64_t rates = 0;
          rows.Scan(p.PropertyID, line1, city, rates);
          p.Address = line1 + ", " + city;
          at.emplace(p.PropertyID, d.Properties.size());
          d.Properties.push_back(std::move(p));
          annualRates.push_back(rates > 0 ? rates : 0);
          ratesBooked.push_back(false);
        }
      });
      std::vector<std::string> ids;
      for (const auto& p : d.Properties) ids.push_back(p.PropertyID);
      step("income query", [&] {
        // The period's rent received per property, as every page shows it (the kept month totals).
        money::forEachPropertyIncomeOf(q, year.First, year.Next, ids, [&](const money::PropertyIncome& i) {
          if (auto it = at.find(i.PropertyID); it != at.end()) d.Properties[it->second].IncomeCents += i.Cents;
        });
      });
      step("fee income query",
           [&] { d.FeeIncomeCents = statements::feeIncomeCents(q, q.OwnerID(), year.First, year.Next); });
      step("expenses query", [&] {
        // Entered, from the bank and completed jobs alike, each line once (jobs read as repairs), summed
        // by property and category in the database.
        // A card lists the keys entered by hand, then completed jobs, then keys only the bank brings.
        std::vector<std::map<std::string, int, std::less<>>> rank(d.Properties.size());
        money::forEachExpenseSumOf(q, period, ids, [&](const money::ExpenseSum& e) {
          auto it = at.find(e.PropertyID);
          if (it == at.end()) return;
          add(d.Properties[it->second], e.Category, e.Cents, label(e.Category));
          rank[it->second].try_emplace(e.Category, e.Source == money::ExpenseSource::Entered       ? 0
                                                   : e.Source == money::ExpenseSource::Maintenance ? 1
                                                                                                   : 2);
          if (e.Category == "rates") ratesBooked[it->second] = true;
        });
        for (size_t i = 0; i < d.Properties.size(); ++i)
          std::stable_sort(d.Properties[i].Expenses.begin(), d.Properties[i].Expenses.end(),
                           [&](const auto& x, const auto& y) {
                             const int rx = rank[i][x.Key], ry = rank[i][y.Key];
                             return rx != ry ? rx < ry : (rx != 1 && x.Key < y.Key);
                           });
      });
    });
  } catch (const std::exception& e) {
    logging::Error("UIPnLReport: db error", {{"err", e.what()}});
    return res.Error("Database error", 500);
  }

  for (size_t i = 0; i < d.Properties.size(); ++i) {
    auto& p = d.Properties[i];
    // Rates paid and recorded in the year stand in for the estimate, so they are not counted twice.
    if (!ratesBooked[i]) p.CouncilRatesCents = annualRates[i];
    p.CouncilRatesNote = p.CouncilRatesCents > 0;
    p.NetCents = p.IncomeCents - p.TotalExpCents - p.CouncilRatesCents;
  }
  d.TotalIncomeCents += d.FeeIncomeCents;
  d.TotalNetCents = d.TotalIncomeCents - d.TotalExpCents - d.TotalRatesCents;
  d.TaxEstimateCents = money::IndicativeTaxCents(d.TotalNetCents);
  for (const auto& [key, fallback] : kCategories)
    if (auto it = byKey.find(key); it != byKey.end())
      d.TotalExpenses.push_back({std::string(key), labels.at(std::string(key)), it->second});
  render(res, req, [&](html::Html& b) { html::PnLReportPage(b, req.ctx, d); });
}

void UIPnLReportCSV(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  const TaxYearSelection year = taxYearFromRequest(req, ownerJurisdiction(h, owner), h.clock());
  const auto labels = categoryLabels(req.ctx);
  const std::string yearText = std::to_string(year.Year);
  // Properties are told apart by their address text; the address comes from data, the categories are ours.
  // The records go to the download as they are made, in the file's order: income, expenses, completed
  // jobs, rates estimates.
  CSVDownload out(res, "tallowbrook-pnl-" + yearText + ".csv");
  out += money::csvRecord({"Property", "Category", "Amount", "Tax Year"});
  const auto line = [&](const std::string& line1, const std::string& city, std::string_view category,
                        std::int64_t cents) {
    out += money::csvRecord({money::csvField(line1 + ", " + city, money::CSVSource::Outside), money::csvField(category),
                             money::csvAmount(cents), yearText});
  };
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      std::string line1, city, key;
      std::int64_t cents = 0;
      // The account's own properties' address texts (not those managed for landlords: their money is not the
      // account's).
      std::unordered_map<std::string, std::pair<std::string, std::string>> addressOf;
      step("income query", [&] {
        // The account's own properties (those managed for landlords hold the landlords' money) with
        // their address texts; then the year's rent received per property as the page reads it (the
        // kept month totals, money::forEachPropertyIncome), summed per address text. The download
        // reads what the page reads, and its cost follows the properties, not the ledger.
        static const std::string propertiesSQL =
            "SELECT p.id::text, COALESCE(p.address_line1, ''), COALESCE(p.city, '') FROM properties p WHERE p.owner_id = "
            "$1::uuid AND " +
            statements::isOwnPropertySQL("p");
        {
          auto rows = q.Query(propertiesSQL, {q.OwnerID()});
          std::string id;
          while (rows.Next()) {
            rows.Scan(id, line1, city);
            addressOf.emplace(id, std::pair{line1, city});
          }
        }
        std::map<std::pair<std::string, std::string>, std::int64_t> byAddress;
        // An account whose properties are all managed for landlords has no rent of its own to read.
        if (!addressOf.empty())
          money::forEachPropertyIncome(q, year.First, year.Next, [&](const money::PropertyIncome& i) {
            if (auto it = addressOf.find(i.PropertyID); it != addressOf.end()) byAddress[it->second] += i.Cents;
          });
        for (const auto& [address, sum] : byAddress)
          if (sum > 0) line(address.first, address.second, "Rental Income", sum);
        if (const std::int64_t fees = statements::feeIncomeCents(q, q.OwnerID(), year.First, year.Next); fees != 0)
          out += money::csvRecord({money::csvField("Owner statements"), money::csvField("Management Fees"),
                                   money::csvAmount(fees), yearText});
      });
      std::set<std::string> ratesBooked;  // properties whose rates are recorded in the year
      step("expenses query", [&] {
        // The sums per property and category, summed again per property text and category label
        // (completed jobs on a line of their own).
        std::map<std::tuple<std::string, std::string, std::string>, std::int64_t> byCategory, jobs;
        if (addressOf.empty()) return;  // nothing of the account's own to cost
        for (const auto& c : money::expensesByPropertyCategory(q, expensePeriod(year))) {
          const auto own = addressOf.find(c.PropertyID);
          if (own == addressOf.end()) continue;  // managed for a landlord
          const auto& [ownLine1, ownCity] = own->second;
          if (c.Job) {
            jobs[{ownLine1, ownCity, ""}] += c.Cents;
            continue;
          }
          if (c.Category == "rates") ratesBooked.insert(c.PropertyID);
          auto it = labels.find(c.Category);
          byCategory[{ownLine1, ownCity, it == labels.end() ? c.Category : it->second}] += c.Cents;
        }
        for (const auto& [k, c] : byCategory) line(std::get<0>(k), std::get<1>(k), std::get<2>(k), -c);
        for (const auto& [k, c] : jobs) line(std::get<0>(k), std::get<1>(k), "Maintenance (completed jobs)", -c);
      });
      step("rates query", [&] {
        // A property with rates recorded or booked from the bank in the year has no estimate: they would count twice.
        static const std::string sql =
            "SELECT p.id::text, COALESCE(p.address_line1, ''), COALESCE(p.city, ''), p.annual_rates_cents "
            "FROM properties p WHERE p.owner_id = $1::uuid AND " +
            statements::isOwnPropertySQL("p") + " AND p.annual_rates_cents > 0 ORDER BY 2, 3, p.id";
        auto rows = q.Query(sql, {q.OwnerID()});
        std::string id;
        while (rows.Next()) {
          rows.Scan(id, line1, city, cents);
          if (!ratesBooked.count(id)) line(line1, city, "Council Rates (estimated)", -cents);
        }
      });
    });
  } catch (const http::StreamClosed&) {
    throw;  // the client took no more: the server ends the answer
  } catch (const std::exception& e) {
    logging::Error("UIPnLReportCSV: db error", {{"err", e.what()}});
    return res.Error("Database error", 500);
  }
  out.Send();
}

}  // namespace handler
