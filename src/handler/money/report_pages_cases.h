// One owner's reports overview and accounting page over 52 paid properties and a few costs, run on
// either database: the overview's pages run through the income rows into the months with costs and
// no income, in the order their first line comes (lines entered by hand, then bank lines, then
// completed jobs, each by date); a month's costs stay on its income row whichever page that row
// falls on; and the income both pages show follows the ledger through an edited and an unmatched
// credit. The other owner's cost shows nowhere.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "handler/handler.h"
#include "handler/money/owner_pages_testing.h"
#include "handler/money/reports.h"
#include "handler/money/tax_summary.h"
#include "http/request.h"
#include "http/response.h"
#include "ledger/money_seed_testing.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace moneytest {

using PageFn = void (*)(handler::Handler&, http::Request&, http::Response&);

// exec runs a statement in the owner's scope, scope a service's step there, number reads one, page answers a GET with
// its body (today in New Zealand must be in 2026, so that the tax year 2025 ends 31 March 2025).
inline void ReportPagesFollowTheLedger(
    const std::string& owner, const std::string& other,
    const std::function<void(const std::string&, const std::string&, store::Args)>& exec, const ScopeAs& scope,
    const std::function<long long(const std::string&, const std::string&, store::Args)>& number,
    const std::function<std::string(PageFn, const std::string&, const std::string&)>& page) {
  using ::testing::HasSubstr;
  using ::testing::Not;
  const auto home = [&](const std::string& who, const std::string& line1) {
    const std::string id = runtime::New();
    exec(who, "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Auckland')",
         {id, who, line1});
    return id;
  };
  const auto entered = [&](const std::string& who, const std::string& prop, long long cents, const char* date) {
    exec(who,
         "INSERT INTO expenses (id, owner_id, property_id, category, description, amount_cents, expense_date) "
         "VALUES ($1::uuid, $2::uuid, $3::uuid, 'repairs', 'x', $4, $5::date)",
         {runtime::New(), who, prop, cents, date});
  };
  const auto bank = [&](const std::string& prop, const char* date, long long cents) {
    ledger::NewLine line;
    line.TxnDate = date;
    line.Description = "COST";
    line.AmountCents = -cents;
    line.TxnType = "DEBIT";
    line.MatchStatus = "expense";
    line.ExpensePropertyID = prop;
    line.ExpenseCategory = "repairs";
    scope(owner, [&](store::Querier& q) { ledger::RecordLine(q, owner, line, ledger::Repeat::Store); });
  };
  std::vector<std::string> props, credits;
  for (int i = 1; i <= 52; ++i) {
    props.push_back(home(owner, fmt::format("{:02d} Paged St", i)));
    const std::string tenant = runtime::New(), tenancy = runtime::New();
    exec(owner, "INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Jane Doe')",
         {tenant, owner});
    exec(owner,
         "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) "
         "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2024-01-01')",
         {tenancy, owner, props.back(), tenant});
    scope(owner, [&](store::Querier& q) {
      credits.push_back(moneyseed::payment(q, owner, tenancy, "2025-03-10", 100, "RENT"));
    });
  }
  entered(owner, props[0], 700, "2025-03-20");  // on row 1's income month
  bank(props[51], "2025-03-21", 1100);          // on row 52's, on the second page
  bank(props[1], "2024-04-15", 300);            // cost-only: the earliest date, but a bank line
  entered(owner, props[8], 500, "2024-08-01");  // cost-only, entered
  entered(owner, props[3], 900, "2024-09-01");  // cost-only, entered later
  exec(owner,
       "INSERT INTO maintenance_requests (id, owner_id, property_id, title, status, actual_cost_cents, completed_at) "
       "VALUES ($1::uuid, $2::uuid, $3::uuid, 'Fix tap', 'completed', 200, $4::timestamptz)",
       {runtime::New(), owner, props[5],
        std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} +
            std::chrono::hours{1}});           // cost-only, a completed job: last
  entered(owner, props[8], 50, "2024-08-20");  // joins its month's cost-only row
  entered(other, home(other, "Other Rd"), 99900, "2024-08-01");

  const auto row = [](const char* line1, const char* month, const char* income, const char* costs) {
    return fmt::format(
        "<tr data-testid=\"reports-row\"><td class=\"px-3 py-2 text-gray-900\">{}</td>"
        "<td class=\"px-3 py-2\">{}</td><td class=\"px-3 py-2 text-right\">{}</td>"
        "<td class=\"px-3 py-2 text-right\">{}",
        line1, month, income, costs);
  };
  const std::string first = page(handler::UIReportsPage, owner, "/app/reports?year=2025");
  const std::string second = page(handler::UIReportsPage, owner, "/app/reports?year=2025&page=2");
  EXPECT_THAT(first, HasSubstr(row("01 Paged St", "2025-03", "$1", "$7")));
  EXPECT_THAT(first, HasSubstr("Showing 1-50 of 56"));
  EXPECT_THAT(second, HasSubstr("Showing 51-56 of 56"));
  EXPECT_THAT(page(handler::UIReportsPage, owner, "/app/reports?year=2025&page=9"), HasSubstr("Showing 51-56 of 56"))
      << "a page past the end is the last";
  size_t at = 0;
  for (const std::string& w : {row("51 Paged St", "2025-03", "$1", "<span"), row("52 Paged St", "2025-03", "$1", "$11"),
                               row("09 Paged St", "2024-08", "$0", "$5.50"), row("04 Paged St", "2024-09", "$0", "$9"),
                               row("02 Paged St", "2024-04", "$0", "$3"), row("06 Paged St", "2024-05", "$0", "$2")}) {
    const size_t found = second.find(w, at);
    EXPECT_NE(found, std::string::npos) << "in this order: " << w;
    if (found != std::string::npos) at = found + w.size();
  }
  for (const std::string& p : {first, second}) {
    EXPECT_THAT(p, HasSubstr("data-testid=\"reports-income\">$52<"));
    EXPECT_THAT(p, HasSubstr("data-testid=\"reports-expenses\">$37.50<"));
    EXPECT_THAT(p, Not(HasSubstr("Other Rd")));
  }
  EXPECT_THAT(page(handler::UITaxSummary, owner, "/app/accounting?year=2025"),
              HasSubstr("data-testid=\"tax-total-rent\">$52.00<"));
  // The accounting table's rows carry their own property's figures (rent, costs, receipts, days
  // let) on whichever page they fall, and with every row on one page; the totals stay the year's.
  const auto taxRow = [](const char* line1, const char* received, const char* costs) {
    return fmt::format(
        "<tr data-testid=\"tax-row\"><td class=\"px-2 py-2 text-gray-900\">{}, Auckland</td>"
        "<td class=\"px-2 py-2 text-right\"><span class=\"text-gray-600\">-</span></td>"
        "<td class=\"px-2 py-2 text-right\" data-testid=\"tax-expected\">$0.00</td>"
        "<td class=\"px-2 py-2 text-right font-semibold text-gray-900\">{}</td>"
        "<td class=\"px-2 py-2 text-right\">{}</td><td class=\"px-2 py-2 text-right\">1</td>"
        "<td class=\"px-2 py-2 text-right text-green-700\">0 days</td>",
        line1, received, costs);
  };
  const std::string firstTax = page(handler::UITaxSummary, owner, "/app/accounting?year=2025");
  EXPECT_THAT(firstTax, HasSubstr(taxRow("01 Paged St", "$1.00", "<span class=\"text-amber-700\">$7.00</span>")));
  EXPECT_THAT(firstTax, Not(HasSubstr("52 Paged St")));
  for (const char* path : {"/app/accounting?year=2025&page=2", "/app/accounting?year=2025&all=1"}) {
    const std::string tax = page(handler::UITaxSummary, owner, path);
    EXPECT_THAT(tax, HasSubstr(taxRow("52 Paged St", "$1.00", "<span class=\"text-amber-700\">$11.00</span>"))) << path;
    EXPECT_THAT(tax, HasSubstr(taxRow("51 Paged St", "$1.00", "<span class=\"text-gray-600\">$0.00</span>"))) << path;
    EXPECT_THAT(tax, HasSubstr("data-testid=\"tax-total-rent\">$52.00<")) << path;
    EXPECT_THAT(tax, HasSubstr("data-testid=\"tax-total-expenses\">$37.50<")) << path;
  }

  // One credit edited from $1 to $2.50 and another unmatched: both pages show the ledger's $52.50.
  scope(owner, [&](store::Querier& q) {
    EXPECT_TRUE(ledger::EditLine(q, owner, credits[9], ledger::LineEdit{.AmountCents = 250}));
    EXPECT_TRUE(ledger::Unmatch(q, owner, credits[20]));
  });
  EXPECT_EQ(number(owner,
                   "SELECT COALESCE(SUM(tx.amount_cents), 0)::bigint FROM transaction_matches m JOIN transactions tx "
                   "ON tx.id = m.transaction_id AND tx.owner_id = m.owner_id WHERE m.owner_id = $1::uuid "
                   "AND tx.amount_cents > 0 AND tx.match_status = 'matched'",
                   {owner}),
            5250);
  const std::string edited = page(handler::UIReportsPage, owner, "/app/reports?year=2025&page=2");
  EXPECT_THAT(edited, HasSubstr("data-testid=\"reports-income\">$52.50<"));
  EXPECT_THAT(edited, HasSubstr("Showing 51-55 of 55")) << "the unmatched property's month has no income left";
  EXPECT_THAT(page(handler::UIReportsPage, owner, "/app/reports?year=2025"),
              HasSubstr(row("10 Paged St", "2025-03", "$2.50", "<span")));
  EXPECT_THAT(page(handler::UITaxSummary, owner, "/app/accounting?year=2025"),
              HasSubstr("data-testid=\"tax-total-rent\">$52.50<"));

  // The credit of a month with costs unmatched: the month's row turns to costs alone, listed among
  // them by its first line's date, and the row count and the costs stay the same.
  scope(owner, [&](store::Querier& q) { EXPECT_TRUE(ledger::Unmatch(q, owner, credits[0])); });
  const std::string costsAlone = page(handler::UIReportsPage, owner, "/app/reports?year=2025&page=2");
  EXPECT_THAT(costsAlone, HasSubstr("Showing 51-55 of 55"));
  EXPECT_THAT(costsAlone, HasSubstr("data-testid=\"reports-income\">$51.50<"));
  EXPECT_THAT(costsAlone, HasSubstr("data-testid=\"reports-expenses\">$37.50<"));
  at = 0;
  for (const std::string& w : {row("04 Paged St", "2024-09", "$0", "$9"), row("01 Paged St", "2025-03", "$0", "$7"),
                               row("02 Paged St", "2024-04", "$0", "$3")}) {
    const size_t found = costsAlone.find(w, at);
    EXPECT_NE(found, std::string::npos) << "in this order: " << w;
    if (found != std::string::npos) at = found + w.size();
  }
}

}  // namespace moneytest
