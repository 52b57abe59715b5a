// The profit and loss report: five grouped statements in one read of the owner's scope, whatever
// the number of properties, transactions or expenses.
#include "handler/money/pnl.h"

#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "handler/activity.h"
#include "money/csv.h"
#include "handler/csv_download.h"
#include "handler/helpers.h"
#include "handler/money/accounting.h"
#include "jurisdiction/context.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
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
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      const std::vector<store::Arg> args{q.OwnerID(), year.First, year.Next};
      step("properties query", [&] {
        auto rows = q.Query("SELECT id::text, COALESCE(address_line1, ''), COALESCE(city, ''), "
                            "COALESCE(annual_rates_cents, 0) FROM properties WHERE owner_id = $1::uuid "
                            "ORDER BY address_line1, id",
                            {q.OwnerID()});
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
      step("income query", [&] {
        // Each match row adds its transaction's whole amount; unmatched transactions count nowhere.
        auto rows = q.Query("SELECT tn.property_id::text, SUM(t.amount_cents) FROM transaction_matches m "
                            "JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id "
                            "JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = m.owner_id "
                            "WHERE m.owner_id = $1::uuid AND t.amount_cents > 0 "
                            "AND t.txn_date >= $2::date AND t.txn_date < $3::date GROUP BY tn.property_id",
                            args);
        while (rows.Next()) {
          std::string id;
          std::int64_t cents = 0;
          rows.Scan(id, cents);
          if (auto it = at.find(id); it != at.end()) d.Properties[it->second].IncomeCents += cents;
        }
      });
      step("expenses query", [&] {
        auto rows = q.Query("SELECT property_id::text, category, SUM(amount_cents) FROM expenses "
                            "WHERE owner_id = $1::uuid AND expense_date >= $2::date AND expense_date < $3::date "
                            "GROUP BY property_id, category ORDER BY property_id, category",
                            args);
        while (rows.Next()) {
          std::string id, key;
          std::int64_t cents = 0;
          rows.Scan(id, key, cents);
          auto it = at.find(id);
          if (it == at.end()) continue;
          d.Properties[it->second].Expenses.push_back({key, label(key), cents});
          d.Properties[it->second].TotalExpCents += cents;
          if (key == "rates") ratesBooked[it->second] = true;
        }
      });
      step("maintenance query", [&] {
        auto rows = q.Query("SELECT property_id::text, SUM(actual_cost_cents) FROM maintenance_requests "
                            "WHERE owner_id = $1::uuid AND status = 'completed' AND actual_cost_cents > 0 "
                            "AND completed_at >= $2::timestamptz AND completed_at < $3::timestamptz GROUP BY property_id",
                            {q.OwnerID(), year.Range.Start, year.Range.End});
        while (rows.Next()) {
          std::string id;
          std::int64_t cents = 0;
          rows.Scan(id, cents);
          if (auto it = at.find(id); it != at.end())
            add(d.Properties[it->second], "maintenance", cents, labels.at("maintenance"));
        }
      });
      step("txn expenses query", [&] {
        auto rows = q.Query("SELECT expense_property_id::text, expense_category, SUM(ABS(amount_cents)) FROM transactions "
                            "WHERE owner_id = $1::uuid AND match_status = 'expense' AND expense_property_id IS NOT NULL "
                            "AND COALESCE(expense_category, '') <> '' AND txn_date >= $2::date AND txn_date < $3::date "
                            "GROUP BY expense_property_id, expense_category ORDER BY expense_property_id, expense_category",
                            args);
        while (rows.Next()) {
          std::string id, key;
          std::int64_t cents = 0;
          rows.Scan(id, key, cents);
          auto it = at.find(id);
          if (it == at.end()) continue;
          add(d.Properties[it->second], key, cents, label(key));
          if (key == "rates") ratesBooked[it->second] = true;
        }
      });
    });
  } catch (const std::exception& e) {
    logging::Error("UIPnLReport: db error", {{"err", e.what()}});
    return res.Error("Database error", 500);
  }

  std::map<std::string, std::int64_t, std::less<>> byKey;
  for (size_t i = 0; i < d.Properties.size(); ++i) {
    auto& p = d.Properties[i];
    // Rates paid and recorded in the year stand in for the estimate, so they are not counted twice.
    if (!ratesBooked[i]) p.CouncilRatesCents = annualRates[i];
    p.CouncilRatesNote = p.CouncilRatesCents > 0;
    p.NetCents = p.IncomeCents - p.TotalExpCents - p.CouncilRatesCents;
    d.TotalIncomeCents += p.IncomeCents;
    d.TotalExpCents += p.TotalExpCents;
    d.TotalRatesCents += p.CouncilRatesCents;
    for (const auto& e : p.Expenses) byKey[e.Key] += e.AmountCents;
  }
  d.TotalNetCents = d.TotalIncomeCents - d.TotalExpCents - d.TotalRatesCents;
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
  std::string income, expenses, maintenance, rates;
  const auto line = [&](std::string& out, const std::string& line1, const std::string& city, std::string_view category,
                        std::int64_t cents) {
    out += money::csvRecord({money::csvField(line1 + ", " + city, money::CSVSource::Outside), money::csvField(category), money::csvAmount(cents), yearText});
  };
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      const std::vector<store::Arg> args{q.OwnerID(), year.First, year.Next};
      std::string line1, city, key;
      std::int64_t cents = 0;
      step("income query", [&] {
        auto rows = q.Query("SELECT COALESCE(p.address_line1, ''), COALESCE(p.city, ''), SUM(t.amount_cents) "
                            "FROM properties p JOIN tenancies tn ON tn.property_id = p.id AND tn.owner_id = p.owner_id "
                            "JOIN transaction_matches m ON m.tenancy_id = tn.id AND m.owner_id = p.owner_id "
                            "JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = p.owner_id "
                            "WHERE p.owner_id = $1::uuid AND t.amount_cents > 0 AND t.txn_date >= $2::date "
                            "AND t.txn_date < $3::date GROUP BY COALESCE(p.address_line1, ''), COALESCE(p.city, '') "
                            "HAVING SUM(t.amount_cents) > 0 ORDER BY 1, 2",
                            args);
        while (rows.Next()) {
          rows.Scan(line1, city, cents);
          line(income, line1, city, "Rental Income", cents);
        }
      });
      step("expenses query", [&] {
        auto rows = q.Query("SELECT COALESCE(p.address_line1, ''), COALESCE(p.city, ''), e.category, SUM(e.amount_cents) "
                            "FROM expenses e JOIN properties p ON p.id = e.property_id AND p.owner_id = e.owner_id "
                            "WHERE e.owner_id = $1::uuid AND e.expense_date >= $2::date AND e.expense_date < $3::date "
                            "GROUP BY COALESCE(p.address_line1, ''), COALESCE(p.city, ''), e.category ORDER BY 1, 2, 3",
                            args);
        while (rows.Next()) {
          rows.Scan(line1, city, key, cents);
          auto it = labels.find(key);
          line(expenses, line1, city, it == labels.end() ? key : it->second, -cents);
        }
      });
      step("maintenance query", [&] {
        auto rows = q.Query("SELECT COALESCE(p.address_line1, ''), COALESCE(p.city, ''), SUM(m.actual_cost_cents) "
                            "FROM maintenance_requests m JOIN properties p ON p.id = m.property_id AND p.owner_id = m.owner_id "
                            "WHERE m.owner_id = $1::uuid AND m.status = 'completed' AND m.actual_cost_cents > 0 "
                            "AND m.completed_at >= $2::timestamptz AND m.completed_at < $3::timestamptz "
                            "GROUP BY COALESCE(p.address_line1, ''), COALESCE(p.city, '') ORDER BY 1, 2",
                            {q.OwnerID(), year.Range.Start, year.Range.End});
        while (rows.Next()) {
          rows.Scan(line1, city, cents);
          line(maintenance, line1, city, "Maintenance (completed jobs)", -cents);
        }
      });
      step("rates query", [&] {
        // A property with rates recorded or booked from the bank in the year has no estimate: they would count twice.
        auto rows = q.Query("SELECT COALESCE(p.address_line1, ''), COALESCE(p.city, ''), p.annual_rates_cents FROM properties p "
                            "WHERE p.owner_id = $1::uuid AND p.annual_rates_cents > 0 "
                            "AND NOT EXISTS (SELECT 1 FROM expenses e WHERE e.owner_id = p.owner_id AND e.property_id = p.id "
                            "AND e.category = 'rates' AND e.expense_date >= $2::date AND e.expense_date < $3::date) "
                            "AND NOT EXISTS (SELECT 1 FROM transactions t WHERE t.owner_id = p.owner_id "
                            "AND t.expense_property_id = p.id AND t.match_status = 'expense' AND t.expense_category = 'rates' "
                            "AND t.txn_date >= $2::date AND t.txn_date < $3::date) ORDER BY 1, 2, p.id",
                            args);
        while (rows.Next()) {
          rows.Scan(line1, city, cents);
          line(rates, line1, city, "Council Rates (estimated)", -cents);
        }
      });
    });
  } catch (const std::exception& e) {
    logging::Error("UIPnLReportCSV: db error", {{"err", e.what()}});
    return res.Error("Database error", 500);
  }
  sendCSV(res, "tallowbrook-pnl-" + yearText + ".csv",
          money::csvRecord({"Property", "Category", "Amount", "Tax Year"}) + income + expenses + maintenance + rates);
}

}  // namespace handler
