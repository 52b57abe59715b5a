// The profit and loss report on SQLite with two owners: income from matched credits, expenses by
// category with completed maintenance and bank-booked costs, the council-rates estimate (left out
// when rates are recorded), the tax year of the owner's jurisdiction and its bounds, and nothing of
// one owner on the other's page.
#include "handler/money/pnl.h"

#include "money/csv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "handler/tenancies/tenancy_fixture_testing.h"
#include "http/spooled_body.h"
#include "jurisdiction/config.h"
#include "ledger/money_seed_testing.h"
#include "templates/money/pnl.h"

using namespace handler;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

struct PnL : tenancytest::Fixture, ::testing::Test {
  std::string other = t.AddOwner("other@example.com");

  std::string home(const std::string& who, const std::string& line1, const std::string& city, long long rates) {
    std::string id = runtime::New();
    t->ExecNoRLS(
        "INSERT INTO properties (id, owner_id, address_line1, city, country, annual_rates_cents) "
        "VALUES ($1, $2, $3, $4, 'NZ', NULLIF($5, 0))",
        {id, who, line1, city, rates});
    return id;
  }
  std::string tenancy(const std::string& who, const std::string& prop) {
    std::string id = runtime::New();
    t->ExecNoRLS(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1, $2, $3, $4, '2024-01-01')",
        {id, who, prop, tenant(who, "Jane Doe")});
    return id;
  }
  // A bank transaction, matched to the tenancy given ("": unmatched).
  void credit(const std::string& who, const std::string& date, long long cents, const std::string& tenancy) {
    t->WithOwner(who, [&](store::Querier& q) {
      if (tenancy.empty()) moneyseed::line(q, who, date, cents, "RENT");
      else moneyseed::payment(q, who, tenancy, date, cents, "RENT");
    });
  }
  void expense(const std::string& who, const std::string& prop, const std::string& cat, long long cents,
               const std::string& date) {
    t->ExecNoRLS(
        "INSERT INTO expenses (id, owner_id, property_id, category, description, amount_cents, expense_date) "
        "VALUES ($1, $2, $3, $4, 'x', $5, $6)",
        {runtime::New(), who, prop, cat, cents, date});
  }
  void bankExpense(const std::string& prop, const std::string& cat, long long cents, const std::string& date) {
    ledger::NewLine line;
    line.TxnDate = date;
    line.Description = "PAYMENT";
    line.AmountCents = cents;
    line.MatchStatus = "expense";
    line.ExpensePropertyID = prop;
    line.ExpenseCategory = cat;
    t->WithOwner(owner, [&](store::Querier& q) { ledger::RecordLine(q, owner, line, ledger::Repeat::Store); });
  }
  void maintenance(const std::string& prop, long long cents, const std::string& completedAt,
                   const std::string& status = "completed") {
    t->ExecNoRLS(
        "INSERT INTO maintenance_requests (id, owner_id, property_id, title, status, actual_cost_cents, completed_at) "
        "VALUES ($1, $2, $3, 'Job', $4, $5, $6)",
        {runtime::New(), owner, prop, status, cents, completedAt});
  }
  std::string page(const std::string& who, const std::string& query = "") {
    http::Request r = tenancytest::request(who, "GET", "/app/accounting/pnl" + query);
    http::Response res;
    UIPnLReport(h, r, res);
    EXPECT_EQ(res.status, 200) << res.body;
    return res.body;
  }
  http::Response csv(const std::string& who, const std::string& query = "") {
    http::Request r = tenancytest::request(who, "GET", "/app/accounting/pnl.csv" + query);
    http::Response res;
    UIPnLReportCSV(h, r, res);
    EXPECT_EQ(res.status, 200) << res.body;
    return res;
  }
  static std::string tile(const std::string& id, const std::string& value,
                          const std::string& colour = "text-gray-900") {
    return "class=\"mt-1 text-2xl font-bold " + colour + "\" data-testid=\"pnl-" + id + "\">" + value + "<";
  }
};

TEST_F(PnL, TheYearsIncomeExpensesRatesAndNet) {
  const std::string p = home(owner, "1 Main St", "Auckland", 120000);
  const std::string tn = tenancy(owner, p);
  credit(owner, "2024-06-01", 500000, tn);
  credit(owner, "2025-04-01", 70000, tn);  // the next tax year
  credit(owner, "2024-07-01", 99999, "");  // unmatched
  expense(owner, p, "insurance", 100000, "2024-05-01");

  std::string body = page(owner, "?year=2025");
  EXPECT_THAT(body, HasSubstr(tile("income", "$5,000.00")));
  EXPECT_THAT(body, HasSubstr(tile("expenses", "$2,200.00")));
  EXPECT_THAT(body, HasSubstr(tile("net", "$2,800.00", "text-green-700")));
  EXPECT_THAT(body, HasSubstr(tile("tax", "$924.00")));
  EXPECT_THAT(body, HasSubstr("1 Main St, Auckland"));
  EXPECT_THAT(body, HasSubstr("NZ tax year: 1 April 2024 to 31 March 2025."));
  EXPECT_THAT(body, HasSubstr("Council Rates*"));
  EXPECT_THAT(body, HasSubstr("(estimated)</span></span><span class=\"font-medium text-gray-900\">$1,200.00<"));
  EXPECT_THAT(body, HasSubstr("href=\"/app/accounting/pnl.csv?year=2025\""));

  // Rates recorded in the year replace the estimate, so they are not counted twice.
  expense(owner, p, "rates", 90000, "2024-09-01");
  body = page(owner, "?year=2025");
  EXPECT_THAT(body, HasSubstr(tile("expenses", "$1,900.00")));
  EXPECT_THAT(body, HasSubstr(tile("net", "$3,100.00", "text-green-700")));
  EXPECT_THAT(body, Not(HasSubstr("(estimated)")));
  EXPECT_THAT(body, Not(HasSubstr("Council Rates*")));

  // The other owner sees none of it.
  body = page(other, "?year=2025");
  EXPECT_THAT(body, HasSubstr("No properties found. Add properties to see your P&amp;L report."));
  EXPECT_THAT(body, Not(HasSubstr("Main St")));
  for (const char* id : {"income", "expenses", "tax"}) EXPECT_THAT(body, HasSubstr(tile(id, "$0.00"))) << id;
  EXPECT_THAT(body, HasSubstr(tile("net", "$0.00", "text-green-700")));
}

TEST_F(PnL, LinesByCategoryFromExpensesMaintenanceAndBankPayments) {
  const std::string p = home(owner, "2 Beach Rd", "Napier", 0);
  const std::string q = home(owner, "3 Hill St", "Napier", 50000);
  const std::string a = tenancy(owner, p), b = tenancy(owner, p), c = tenancy(owner, q);
  credit(owner, "2025-04-01", 10000, a);  // the first day of the year
  credit(owner, "2025-06-01", 10000, b);
  credit(owner, "2026-03-31", 5000, c);
  credit(owner, "2026-04-01", 7000, c);   // the next year
  credit(owner, "2025-05-01", -3000, c);  // a debit is no income
  expense(owner, p, "repairs", 12000, "2025-04-01");
  expense(owner, p, "repairs", 3450, "2026-03-31");
  expense(owner, p, "cleaning", 2000, "2025-06-01");  // outside the report's table
  expense(owner, p, "repairs", 9999, "2026-04-01");   // the next year
  maintenance(p, 99, "2025-06-01 02:00:00.000000");
  maintenance(p, 5555, "2025-06-01 02:00:00.000000", "in_progress");
  // 2026-04-01 00:30 in New Zealand is still 31 March in UTC, but belongs to the next year.
  maintenance(p, 7777, "2026-03-31 11:30:00.000000");
  bankExpense(q, "insurance", -5000, "2025-07-01");
  bankExpense(q, "travel", -1234, "2025-07-01");
  expense(owner, q, "insurance", 1000, "2025-07-02");
  expense(other, q, "legal", 55500, "2025-07-02");  // another owner's row naming this property

  std::string body = page(owner);  // the clock's year, 2026
  EXPECT_THAT(body, HasSubstr(tile("income", "$250.00")));
  // 154.50 + 20 + 0.99 + 50 + 12.34 + 10 = 247.83, plus rates 500.
  EXPECT_THAT(body, HasSubstr(tile("expenses", "$747.83")));
  EXPECT_THAT(body, HasSubstr(tile("net", "-$497.83", "text-red-700")));
  EXPECT_THAT(body, HasSubstr(tile("tax", "$0.00")));
  // Property cards: the recorded keys, then maintenance, then keys only bank payments bring.
  const auto at = [&](const std::string& s) { return body.find(s); };
  const size_t beach = at("2 Beach Rd, Napier</h2>"), hill = at("3 Hill St, Napier</h2>");
  ASSERT_NE(beach, std::string::npos);
  ASSERT_NE(hill, std::string::npos);
  EXPECT_LT(beach, hill);
  const std::string cardP = body.substr(beach, hill - beach), cardQ = body.substr(hill);
  EXPECT_THAT(cardP, HasSubstr(">cleaning</span><span class=\"font-medium text-gray-900\">$20.00<"));
  const size_t cleaning = cardP.find(">cleaning<"),
               repairs = cardP.find(
                   "Repairs &amp; Maintenance</span><span "
                   "class=\"font-medium text-gray-900\">$154.50<"),
               maint = cardP.find("Repairs &amp; Maintenance</span><span class=\"font-medium text-gray-900\">$0.99<");
  EXPECT_LT(cleaning, repairs);
  EXPECT_LT(repairs, maint);
  EXPECT_NE(maint, std::string::npos);
  EXPECT_THAT(cardQ, HasSubstr("Insurance</span><span class=\"font-medium text-gray-900\">$60.00<"));
  EXPECT_LT(cardQ.find("Insurance<"), cardQ.find("Travel / Vehicle<"));
  EXPECT_THAT(cardQ, Not(HasSubstr("Legal")));
  // The total breakdown follows the category table and leaves out maintenance and unknown keys.
  const std::string breakdown =
      body.substr(at("data-testid=\"pnl-breakdown\""), beach - at("data-testid=\"pnl-breakdown\""));
  EXPECT_LT(breakdown.find("Insurance<"), breakdown.find("Repairs &amp; Maintenance<"));
  EXPECT_LT(breakdown.find("Repairs &amp; Maintenance<"), breakdown.find("Travel / Vehicle<"));
  EXPECT_THAT(breakdown, Not(HasSubstr("cleaning")));
  EXPECT_THAT(breakdown, Not(HasSubstr("$0.99")));
  EXPECT_THAT(breakdown, HasSubstr("Council Rates*</span><span class=\"font-medium text-gray-900\">$500.00<"));
}

TEST_F(PnL, TheYearAskedForOrTheCurrentOneOfTheOwnersJurisdiction) {
  home(owner, "1 Main St", "Auckland", 0);
  // The clock stands at 1 March 2026 in New Zealand: tax year 2026.
  for (const char* q : {"", "?year=", "?year=2036", "?year=abc", "?year=2019", "?year=2025.0"}) {
    std::string body = page(owner, q);
    EXPECT_THAT(body, HasSubstr("NZ tax year: 1 April 2025 to 31 March 2026.")) << q;
    EXPECT_THAT(body, HasSubstr("<option value=\"2026\" selected>")) << q;
  }
  std::string body = page(owner, "?year=2021&year=2030");
  EXPECT_THAT(body, HasSubstr("NZ tax year: 1 April 2020 to 31 March 2021."));
  EXPECT_THAT(body, Not(HasSubstr(" selected>")));
  EXPECT_THAT(body, HasSubstr("<option value=\"2026\">2026</option><option value=\"2025\">2025</option>"
                              "<option value=\"2024\">2024</option></select>"));
  EXPECT_THAT(page(owner, "?year=2035"), HasSubstr("href=\"/app/accounting/pnl.csv?year=2035\""));

  // An Australian owner's year runs from 1 July: a payment of 1 July 2025 is in 2026.
  const std::string p = home(other, "5 Wattle St", "Sydney", 0);
  t->ExecNoRLS("UPDATE owners SET jurisdiction = 'NSW' WHERE id = $1", {other});
  const std::string tn = tenancy(other, p);
  credit(other, "2025-07-01", 80000, tn);
  credit(other, "2025-06-30", 1000, tn);
  EXPECT_THAT(page(other), HasSubstr(tile("income", "$800.00")));
  EXPECT_THAT(page(other, "?year=2025"), HasSubstr(tile("income", "$10.00")));
}

TEST_F(PnL, APageOfPropertiesAtATimeWithTheWholePortfoliosTotals) {
  // 53 properties (numbered so that the address order is the number's): each $100 of rent, a $10
  // repair and, for every third, $30 of rates estimated; the fifth has its rates recorded instead.
  std::vector<std::string> props;
  for (int i = 0; i < 53; ++i) {
    char line1[16];
    std::snprintf(line1, sizeof line1, "%02d Long Rd", i + 1);
    props.push_back(home(owner, line1, "Hamilton", i % 3 == 0 ? 3000 : 0));
    credit(owner, "2024-06-01", 10000, tenancy(owner, props.back()));
    expense(owner, props.back(), "repairs", 1000, "2024-07-01");
  }
  expense(owner, props[3], "rates", 2000, "2024-08-01");
  // Totals: income $5,300, costs $530 of repairs and $20 of rates recorded, and 17 estimates of $30.
  const auto totals = [&](const std::string& body) {
    EXPECT_THAT(body, HasSubstr(tile("income", "$5,300.00")));
    EXPECT_THAT(body, HasSubstr(tile("expenses", "$1,060.00")));
    EXPECT_THAT(body, HasSubstr(tile("net", "$4,240.00", "text-green-700")));
    EXPECT_THAT(body, HasSubstr("Repairs &amp; Maintenance</span><span class=\"font-medium text-gray-900\">$530.00<"));
  };
  const auto cards = [](const std::string& body) {
    size_t n = 0;
    for (size_t at = body.find("data-testid=\"pnl-property\""); at != std::string::npos;
         at = body.find("data-testid=\"pnl-property\"", at + 1))
      ++n;
    return n;
  };
  const std::string first = page(owner, "?year=2025");
  totals(first);
  EXPECT_EQ(cards(first), 50u);
  EXPECT_THAT(first, HasSubstr("50 Long Rd, Hamilton"));
  EXPECT_THAT(first, Not(HasSubstr("51 Long Rd")));
  EXPECT_THAT(first, HasSubstr("Showing 1-50 of 53"));
  EXPECT_THAT(first, HasSubstr("href=\"/app/accounting/pnl?year=2025&amp;page=2\""));
  // The second page: the last three cards, each with its own figures; the same totals.
  const std::string second = page(owner, "?year=2025&page=2");
  totals(second);
  EXPECT_EQ(cards(second), 3u);
  EXPECT_THAT(second, HasSubstr("53 Long Rd, Hamilton"));
  EXPECT_THAT(second, HasSubstr("Showing 51-53 of 53"));
  EXPECT_THAT(page(owner, "?year=2025&page=9"), HasSubstr("Showing 51-53 of 53"));
  // The file holds every property's lines.
  const std::string file = csv(owner, "?year=2025").body;
  size_t incomeLines = 0;
  for (size_t at = file.find("Rental Income"); at != std::string::npos; at = file.find("Rental Income", at + 1))
    ++incomeLines;
  EXPECT_EQ(incomeLines, 53u);
  EXPECT_THAT(file, HasSubstr("\"52 Long Rd, Hamilton\",Council Rates (estimated),-30.00,2025\n"));
}

TEST_F(PnL, MaintenanceBillsReadAsRepairs) {
  const std::string p = home(owner, "4 Kauri Rd", "Napier", 0);
  expense(owner, p, "maintenance", 1000, "2025-05-01");
  maintenance(p, 99, "2025-06-01 02:00:00.000000");
  const std::string body = page(owner);
  EXPECT_THAT(body, HasSubstr("Repairs &amp; Maintenance</span><span class=\"font-medium text-gray-900\">$10.99<"));
  EXPECT_THAT(body, Not(HasSubstr(">maintenance<")));
  EXPECT_EQ(csv(owner).body,
            "\xEF\xBB\xBF"
            "Property,Category,Amount,Tax Year\n"
            "\"4 Kauri Rd, Napier\",Repairs & Maintenance,-10.00,2026\n"
            "\"4 Kauri Rd, Napier\",Maintenance (completed jobs),-0.99,2026\n");
}

TEST_F(PnL, TheYearsLinesAsCSV) {
  const std::string p = home(owner, "1 Main St", "Auckland", 120000);
  const std::string tn = tenancy(owner, p);
  credit(owner, "2024-06-01", 500000, tn);
  credit(owner, "2025-04-01", 70000, tn);
  expense(owner, p, "insurance", 100000, "2024-05-01");
  bankExpense(p, "insurance", -5000, "2024-05-02");  // with the insurance entered by hand, as on the page

  http::Response res = csv(owner, "?year=2025");
  EXPECT_EQ(res.headers.Get("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_EQ(res.headers.Get("Content-Disposition"), "attachment; filename=\"tallowbrook-pnl-2025.csv\"");
  EXPECT_EQ(res.body,
            "\xEF\xBB\xBF"
            "Property,Category,Amount,Tax Year\n"
            "\"1 Main St, Auckland\",Rental Income,5000.00,2025\n"
            "\"1 Main St, Auckland\",Insurance,-1050.00,2025\n"
            "\"1 Main St, Auckland\",Council Rates (estimated),-1200.00,2025\n");

  // Rates recorded in the year, or booked from the bank, replace the estimate.
  expense(owner, p, "rates", 90000, "2024-09-01");
  EXPECT_EQ(csv(owner, "?year=2025").body,
            "\xEF\xBB\xBF"
            "Property,Category,Amount,Tax Year\n"
            "\"1 Main St, Auckland\",Rental Income,5000.00,2025\n"
            "\"1 Main St, Auckland\",Insurance,-1050.00,2025\n"
            "\"1 Main St, Auckland\",Rates,-900.00,2025\n");
  bankExpense(p, "rates", -40000, "2025-05-01");
  EXPECT_THAT(csv(owner, "?year=2026").body, Not(HasSubstr("Council Rates")));
  EXPECT_THAT(csv(owner, "?year=2024").body, HasSubstr("Council Rates (estimated),-1200.00,2024\n"));

  // The clock's year (2026) for a year out of range or not a number; the file name says which.
  for (const char* q : {"?year=2036", "?year=abc", "?year=2019", ""})
    EXPECT_EQ(csv(owner, q).headers.Get("Content-Disposition"), "attachment; filename=\"tallowbrook-pnl-2026.csv\"")
        << q;
  EXPECT_THAT(csv(owner, "?year=2021").body, HasSubstr(",2021\n"));
  // Another owner's file has the header alone.
  EXPECT_EQ(csv(other, "?year=2025").body,
            "\xEF\xBB\xBF"
            "Property,Category,Amount,Tax Year\n");
}

// A file longer than a download holds in memory: its records go to a temporary file as they are
// made and the answer is sent from it, with the bytes the records make, in their order.
TEST_F(PnL, ALongFileIsSentFromDiskWithEveryRecordInOrder) {
  std::string want =
      "\xEF\xBB\xBF"
      "Property,Category,Amount,Tax Year\n";
  for (int i = 1; i <= 1200; ++i) {
    const std::string line1 = fmt::format("{:04d} Kauri Road", i);
    home(owner, line1, "Wellington", 100000 + i);
    want += fmt::format("\"{}, Wellington\",Council Rates (estimated),-{}.{:02d},2025\n", line1, (100000 + i) / 100,
                        i % 100);
  }
  ASSERT_GT(want.size(), http::SpooledBody::kMemoryBytes);
  http::Response res = csv(owner, "?year=2025");
  EXPECT_TRUE(res.body.empty());
  ASSERT_NE(res.fileBody, nullptr) << "the file was held in memory";
  EXPECT_EQ(res.fileBody->size, want.size());
  EXPECT_TRUE(http::ReadBody(res) == want);
}

TEST_F(PnL, CSVGroupsByAddressTextAndGuardsItsCells) {
  const std::string a = home(owner, "7 Twin Rd", "Napier", 10000), b = home(owner, "7 Twin Rd", "Napier", 10000);
  const std::string odd = home(owner, "=SUM(A1)", "Napier", 0), quoted = home(owner, "5 \"The Oaks\" Rd", "Napier", 0);
  credit(owner, "2025-05-01", 1000, tenancy(owner, a));
  credit(owner, "2025-05-01", 2000, tenancy(owner, b));
  credit(owner, "2025-05-01", 300, tenancy(owner, odd));
  expense(owner, quoted, "insurance", 12000, "2025-05-01");
  expense(owner, quoted, "insurance", 3450, "2025-06-01");
  expense(owner, a, "cleaning", 100, "2025-06-01");
  maintenance(quoted, 99, "2025-06-01 02:00:00.000000");
  maintenance(quoted, 500, "2026-03-31 11:30:00.000000");  // 1 April in New Zealand: the next year

  EXPECT_EQ(csv(owner).body,
            "\xEF\xBB\xBF"
            "Property,Category,Amount,Tax Year\n"
            "\"7 Twin Rd, Napier\",Rental Income,30.00,2026\n"
            "\"'=SUM(A1), Napier\",Rental Income,3.00,2026\n"
            "\"5 \"\"The Oaks\"\" Rd, Napier\",Insurance,-154.50,2026\n"
            "\"7 Twin Rd, Napier\",cleaning,-1.00,2026\n"
            "\"5 \"\"The Oaks\"\" Rd, Napier\",Maintenance (completed jobs),-0.99,2026\n"
            "\"7 Twin Rd, Napier\",Council Rates (estimated),-100.00,2026\n"
            "\"7 Twin Rd, Napier\",Council Rates (estimated),-100.00,2026\n");
}

TEST(PnLCSV, AmountsByIntegerArithmetic) {
  const struct {
    long long cents;
    const char* text;
  } cases[] = {{0, "0.00"},         {-1, "-0.01"},     {99, "0.99"},          {-99, "-0.99"},
               {125000, "1250.00"}, {-4500, "-45.00"}, {1234567, "12345.67"}, {INT64_MIN, "-92233720368547758.08"}};
  for (const auto& c : cases) EXPECT_EQ(money::csvAmount(c.cents), c.text) << c.cents;
}

}  // namespace
