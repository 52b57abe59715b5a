// The rent reconciliation, the reports area, the JSON profit and loss, the market rent report and
// the rate-shock page with its mortgage form on SQLite with two owners: the reconciliation's classes
// with their gaps and CSV, the calendar year's rows by property and month, yields and collection
// rates, the bond figures and trend, the rate scenarios and what a save keeps, and nothing of one
// owner in the other's pages.
#include "handler/money/reports.h"
#include "handler/money/market_rent_pages_cases.h"
#include "handler/money/owner_pages_testing.h"
#include "handler/money/rate_shock_pages_cases.h"
#include "handler/money/report_pages_cases.h"
#include "handler/money/tenancy_report_zones_cases.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "handler/dashboard/dashboard.h"
#include "handler/money/market_report.h"
#include "handler/money/market_report_cases.h"
#include "handler/money/pnl.h"
#include "handler/money/reconciliation.h"
#include "handler/money/reconciliation_kept_cases.h"
#include "handler/money/record_counts_kept_cases.h"
#include "handler/money/rent_in_force_kept_cases.h"
#include "handler/money/tax_summary.h"
#include "handler/properties/market_rent.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "ledger/ledger.h"
#include "ledger/money_fixture_testing.h"
#include "ledger/money_seed_testing.h"
#include "rent/periods.h"
#include "runtime/log.h"
#include "templates/money/market_rent.h"
#include "templates/money/rate_shock.h"
#include "templates/money/reports.h"

using namespace handler;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The fixture's today in New Zealand is 2026-03-01.
struct Reports : tenancytest::Fixture, ::testing::Test {
  std::string other = t.AddOwner("other@example.com");

  std::string home(const std::string& who, const std::string& line1 = "1 Main St", const std::string& city = "Auckland",
                   long long value = 0) {
    std::string id = runtime::New();
    t->ExecNoRLS(
        "INSERT INTO properties (id, owner_id, address_line1, city, estimated_value_cents) "
        "VALUES ($1, $2, $3, $4, NULLIF($5, 0))",
        {id, who, line1, city, value});
    return id;
  }
  std::string tenancy(const std::string& who, const std::string& prop, const std::string& start,
                      const std::string& name = "Jane Doe", const std::string& end = "") {
    std::string id = runtime::New();
    t->ExecNoRLS(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date) "
        "VALUES ($1, $2, $3, $4, $5, NULLIF($6, ''))",
        {id, who, prop, tenant(who, name), start, end});
    return id;
  }
  void rent(const std::string& who, const std::string& prop, const std::string& from, long long cents,
            const std::string& frequency = "weekly") {
    t->WithOwner(who, [&](store::Querier& q) { moneyseed::rent(q, who, prop, from, cents, frequency); });
  }
  void credit(const std::string& who, const std::string& tn, const std::string& date, long long cents) {
    t->WithOwner(who, [&](store::Querier& q) { moneyseed::payment(q, who, tn, date, cents, "RENT"); });
  }
  // A bank debit of the owner on `date`, booked as a cost of `category` (of `property`, when given)
  // or left unmatched.
  void debit(const std::string& date, const std::string& desc, long long cents, const std::string& status,
             const std::optional<std::string>& property = std::nullopt,
             const std::optional<std::string>& category = std::nullopt) {
    ledger::NewLine line;
    line.TxnDate = date;
    line.Description = desc;
    line.AmountCents = cents;
    line.TxnType = "DEBIT";
    line.MatchStatus = status;
    line.ExpensePropertyID = property;
    line.ExpenseCategory = category;
    t->WithOwner(owner, [&](store::Querier& q) { ledger::RecordLine(q, owner, line, ledger::Repeat::Store); });
  }
  void expense(const std::string& who, const std::string& prop, long long cents, const std::string& date) {
    t->ExecNoRLS(
        "INSERT INTO expenses (id, owner_id, property_id, category, description, amount_cents, expense_date) "
        "VALUES ($1, $2, $3, 'repairs', 'x', $4, $5)",
        {runtime::New(), who, prop, cents, date});
  }
  http::Response get(void (*fn)(Handler&, http::Request&, http::Response&), const std::string& who,
                     const std::string& target, int status = 200) {
    http::Request r = tenancytest::request(who, "GET", target);
    http::Response res;
    fn(h, r, res);
    EXPECT_EQ(res.status, status) << target << res.body;
    return res;
  }
};

TEST_F(Reports, ReconciliationShortAheadAndReconciled) {
  const std::string p = home(owner);
  rent(owner, p, "2026-02-08", 50000);
  const std::string tn = tenancy(owner, p, "2026-02-08");  // periods due 8, 15 and 22 Feb; 1 Mar is today
  credit(owner, tn, "2026-02-08", 50000);
  credit(owner, tn, "2026-02-15", 50000);
  credit(owner, tn, "2026-02-22", 30000);
  const std::string q = home(owner, "2 Ahead Rd");
  rent(owner, q, "2026-02-22", 10000);
  credit(owner, tenancy(owner, q, "2026-02-22", "Ann Ahead"), "2026-02-28", 50000);
  tenancy(owner, home(owner, "0 Ended Rd"), "2025-01-01", "Gone", "2026-03-01");  // ends today: not active
  credit(other, tenancy(other, home(other, "9 Their St"), "2026-02-01"), "2026-02-01", 123400);

  auto rows = loadReconciliationData(h, owner);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Status, "short");
  EXPECT_EQ(rows[0].ExpectedCents, 150000);
  EXPECT_EQ(rows[0].PaidCents, 130000);
  EXPECT_EQ(rows[0].ShortfallCents, 20000);
  ASSERT_EQ(rows[0].Gaps.size(), 1u);
  EXPECT_EQ(rows[0].Gaps[0].DueDate, "2026-02-22");
  EXPECT_EQ(rows[0].Gaps[0].DaysLate, 7);
  EXPECT_EQ(rows[1].Status, "ahead");
  EXPECT_EQ(rows[1].OverpaidCents, 40000);

  const std::string page = get(UIBankReconciliation, owner, "/app/accounting/reconciliation").body;
  for (const char* want :
       {"Short $200", ">$1,500<", ">$1,300<", "7 days late", "$300 / $500", "-$200", "Ahead $400", "+$400", "1 short",
        "1 ahead", "0 reconciled", "Paid beyond expected", "href=\"/app/accounting/reconciliation.csv\""})
    EXPECT_THAT(page, HasSubstr(want)) << want;
  EXPECT_THAT(page, Not(HasSubstr("Ended Rd")));
  EXPECT_THAT(page, Not(HasSubstr("Their St")));

  const http::Response csv = get(UIBankReconciliationCSV, owner, "/app/accounting/reconciliation.csv");
  EXPECT_EQ(csv.headers.Get("Content-Disposition"), "attachment; filename=\"tallowbrook-reconciliation.csv\"");
  EXPECT_EQ(csv.body,
            "\xEF\xBB\xBF"
            "Property,Tenant,Status,Expected,Received,Difference\n"
            "\"1 Main St, Auckland\",Jane Doe,Short,1500.00,1300.00,-200.00\n"
            "\"2 Ahead Rd, Auckland\",Ann Ahead,Ahead,100.00,500.00,400.00\n");

  // One late payment covering all three periods reconciles them.
  credit(owner, tn, "2026-02-28", 20000);
  rows = loadReconciliationData(h, owner);
  EXPECT_EQ(rows[1].Status, "reconciled");
  EXPECT_TRUE(rows[1].Gaps.empty());

  const std::string theirs = get(UIBankReconciliation, other, "/app/accounting/reconciliation").body;
  EXPECT_THAT(theirs, HasSubstr("9 Their St"));
  EXPECT_THAT(theirs, Not(HasSubstr("Main St")));
}

// 53 active tenancies: the sums and counts of all of them above a page of 25 cards, the next pages
// the rest; a page past the last shows the last; the CSV holds every tenancy.
TEST_F(Reports, ReconciliationAPageOfTenanciesAtATime) {
  for (int i = 0; i < 53; ++i) {
    char line1[16];
    std::snprintf(line1, sizeof line1, "%02d Long Rd", i + 1);
    const std::string p = home(owner, line1);
    rent(owner, p, "2026-02-08", 10000);
    credit(owner, tenancy(owner, p, "2026-02-08", "T" + std::to_string(i)), "2026-02-08", i % 2 ? 30000 : 10000);
  }
  const auto cards = [](const std::string& body) {
    size_t n = 0;
    for (size_t at = body.find("data-testid=\"recon-card\""); at != std::string::npos;
         at = body.find("data-testid=\"recon-card\"", at + 1))
      ++n;
    return n;
  };
  // 26 paid for all three periods, 27 for one: the short ones first (01, 03 ... 53), then the
  // reconciled ones (02 ... 52), each by address.
  const std::string first = get(UIBankReconciliation, owner, "/app/accounting/reconciliation").body;
  EXPECT_EQ(cards(first), 25u);
  for (const char* want : {"27 short", "26 reconciled", "0 ahead", "Showing 1-25 of 53", ">$15,900<", ">$10,500<",
                           ">$5,400<", "href=\"/app/accounting/reconciliation?page=2\"", "01 Long Rd", "49 Long Rd"})
    EXPECT_THAT(first, HasSubstr(want)) << want;
  EXPECT_THAT(first, Not(HasSubstr("02 Long Rd")));
  const std::string second = get(UIBankReconciliation, owner, "/app/accounting/reconciliation?page=2").body;
  EXPECT_EQ(cards(second), 25u);
  EXPECT_THAT(second, HasSubstr("Showing 26-50 of 53"));
  EXPECT_LT(second.find("53 Long Rd"), second.find("02 Long Rd"));  // short before reconciled
  const std::string third = get(UIBankReconciliation, owner, "/app/accounting/reconciliation?page=3").body;
  EXPECT_EQ(cards(third), 3u);
  EXPECT_THAT(third, HasSubstr("Showing 51-53 of 53"));
  for (const char* want : {"48 Long Rd", "50 Long Rd", "52 Long Rd"}) EXPECT_THAT(third, HasSubstr(want)) << want;
  EXPECT_THAT(third, Not(HasSubstr("46 Long Rd")));
  EXPECT_THAT(get(UIBankReconciliation, owner, "/app/accounting/reconciliation?page=7").body,
              HasSubstr("Showing 51-53 of 53"));
  const std::string csv = get(UIBankReconciliationCSV, owner, "/app/accounting/reconciliation.csv").body;
  size_t lines = 0;
  for (char ch : csv) lines += ch == '\n';
  EXPECT_EQ(lines, 54u);  // the header and every tenancy
}

// Each tenancy's own tenant first, then its co-tenants by name (one of them beside two tenancies), on
// the cards and in the CSV alike, worked afresh and read back from the kept report.
TEST_F(Reports, ReconciliationNamesOwnTenantThenCoTenantsByName) {
  struct Case {
    const char *line1, *own;
    std::vector<std::string> coTenants;  // as added
    const char* shown;
  };
  const std::vector<Case> cases{{"1 Main St", "Mia Own", {"Zed Co", "Ann Co"}, "Mia Own, Ann Co, Zed Co"},
                                {"2 Next St", "Bob Solo", {"Ann Co"}, "Bob Solo, Ann Co"},
                                {"3 Last St", "Cy Alone", {}, "Cy Alone"}};
  std::map<std::string, std::string> coTenant;  // name -> id: the same person beside both tenancies
  for (const auto& c : cases) {
    const std::string p = home(owner, c.line1);
    rent(owner, p, "2026-02-08", 50000);
    const std::string tn = tenancy(owner, p, "2026-02-08", c.own);
    for (const auto& name : c.coTenants) {
      auto [it, fresh] = coTenant.try_emplace(name);
      if (fresh) it->second = tenant(owner, name);
      t->ExecNoRLS("INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ($1, $2, $3)",
                   {tn, it->second, owner});
    }
  }
  std::string want =
      "\xEF\xBB\xBF"
      "Property,Tenant,Status,Expected,Received,Difference\n";
  for (const auto& c : cases)
    want += fmt::format("\"{}, Auckland\",{},Short,1500.00,0.00,-1500.00\n", c.line1,
                        c.coTenants.empty() ? std::string(c.shown) : "\"" + std::string(c.shown) + "\"");
  for (bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "kept" : "worked");
    if (kept) {
      ASSERT_TRUE(keepReconciliationReport(h, owner));
    }
    EXPECT_EQ(get(UIBankReconciliationCSV, owner, "/app/accounting/reconciliation.csv").body, want);
    const std::string page = get(UIBankReconciliation, owner, "/app/accounting/reconciliation").body;
    for (const auto& c : cases) EXPECT_THAT(page, HasSubstr(c.shown)) << c.shown;
  }
}

// A tenancy short for many periods: its card lists the newest three and counts the others, which
// its ledger holds; one short for one period lists it alone.
TEST_F(Reports, ReconciliationCardListsTheNewestUnpaidPeriods) {
  const std::string p = home(owner, "7 Behind St");
  rent(owner, p, "2026-01-04", 20000);
  const std::string tn = tenancy(owner, p, "2026-01-04");  // eight weekly periods due, 4 Jan to 22 Feb
  credit(owner, tn, "2026-01-04", 20000);
  const auto rows = loadReconciliationData(h, owner);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].Gaps.size(), 7u);
  const std::string page = get(UIBankReconciliation, owner, "/app/accounting/reconciliation").body;
  size_t listed = 0;
  for (size_t at = page.find("data-testid=\"recon-gap\""); at != std::string::npos;
       at = page.find("data-testid=\"recon-gap\"", at + 1))
    ++listed;
  EXPECT_EQ(listed, 3u);
  for (const char* want : {"Due 22/02/2026", "Due 15/02/2026", "Due 08/02/2026", "4 earlier unreconciled periods",
                           "href=\"/app/tenancies/"})
    EXPECT_THAT(page, HasSubstr(want)) << want;
  EXPECT_THAT(page, Not(HasSubstr("Due 01/02/2026")));
  // No ISO date and no spaced minus on the page.
  EXPECT_THAT(page, Not(HasSubstr("Due 2026-")));
  EXPECT_THAT(page, Not(HasSubstr("- $")));
  credit(owner, tn, "2026-02-28", 20000 * 5);  // the five oldest paid: two left
  const std::string later = get(UIBankReconciliation, owner, "/app/accounting/reconciliation").body;
  EXPECT_THAT(later, Not(HasSubstr("earlier unreconciled")));
}

// The page read from the kept report equals the report worked afresh after each kind of write.
TEST_F(Reports, ReconciliationKeptEqualsWorkedAfterEachWrite) {
  recontest::CheckKeptReconciliation(h, clock, owner, other);
}

// Saves that change nothing the report is worked from keep it in use; saves that change a value it
// reads have it worked again.
TEST_F(Reports, ReconciliationKeptThroughSavesThatChangeNothingItReads) {
  recontest::CheckSavesThatChangeNothingReadKeepTheReport(h, owner);
}

// A report's keeping taken in steps under its claim leaves the page right wherever it stops, one
// keeping at a time.
TEST_F(Reports, ReconciliationKeptInStepsOneKeepingAtATime) { recontest::CheckKeepingInSteps(h, clock, owner); }

// The accounting page's expected rent from the owner's kept changes equals the figure worked afresh
// from every schedule row after each kind of write to the schedule.
TEST_F(Reports, ExpectedRentKeptEqualsWorkedAfterEachWrite) { rentkepttest::CheckKeptAnnualRent(h, owner, other); }

// The owner's kept counts of properties and tenancies, which the property and tenancy reports page
// through, equal the rows counted afresh after each kind of write.
TEST_F(Reports, RecordCountsKeptEqualCountedAfterEachWrite) { recordcounttest::CheckKeptRecordCounts(h, owner, other); }

TEST_F(Reports, ReconciliationOfALatePaymentAndOfNothing) {
  EXPECT_THAT(get(UIBankReconciliation, owner, "/app/accounting/reconciliation").body,
              HasSubstr("No active tenancies to reconcile yet."));
  EXPECT_EQ(get(UIBankReconciliationCSV, owner, "/app/accounting/reconciliation.csv").body,
            "\xEF\xBB\xBF"
            "Property,Tenant,Status,Expected,Received,Difference\n");
  const std::string p = home(owner);
  rent(owner, p, "2026-02-08", 50000);
  credit(owner, tenancy(owner, p, "2026-02-08"), "2026-02-28", 150000);
  const auto rows = loadReconciliationData(h, owner);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Status, "reconciled");
  EXPECT_EQ(rows[0].ExpectedCents, 150000);
}

TEST_F(Reports, JSONProfitAndLoss) {
  const std::string p = home(owner);
  const std::string tn = tenancy(owner, p, "2024-01-01");
  credit(owner, tn, "2024-03-01", 50000);
  credit(owner, tn, "2024-03-08", 50000);
  credit(owner, tn, "2024-12-31", 100);
  credit(owner, tn, "2025-01-01", 999);
  credit(other, tenancy(other, home(other), "2024-01-01"), "2024-03-01", 777);

  const struct {
    const char* query;
    int status;
    const char* body;
  } cases[] = {
      {"?year=1999", 400, "{\"error\":\"invalid year\"}\n"},
      {"?year=2101", 400, "{\"error\":\"invalid year\"}\n"},
      {"?year=abc", 400, "{\"error\":\"invalid year\"}\n"},
      {"?year=2024x", 400, "{\"error\":\"invalid year\"}\n"},
      {"?year=2000", 200, "{\"year\":2000,\"rows\":[],\"total_income_cents\":0,\"total_expense_cents\":0}\n"},
      {"?year=%2B2024", 200, nullptr},
      {"?year=+2024", 200, nullptr},  // a plus sign left unencoded arrives as a space
  };
  for (const auto& c : cases) {
    const http::Response r = get(GetPLReport, owner, std::string("/reports/pl") + c.query, c.status);
    if (c.body) {
      EXPECT_EQ(r.body, c.body) << c.query;
    }
  }
  const std::string body = get(GetPLReport, owner, "/reports/pl?year=+2024").body;
  EXPECT_EQ(body,
            "{\"year\":2024,\"rows\":[{\"property_id\":\"" + p +
                "\",\"address_line1\":\"1 Main St\",\"month\":\"2024-03\",\"income_cents\":100000,\"expense_cents\":0,"
                "\"payments\":2},{\"property_id\":\"" +
                p +
                "\",\"address_line1\":\"1 Main St\",\"month\":\"2024-12\",\"income_cents\":100,\"expense_cents\":0,"
                "\"payments\":1}],\"total_income_cents\":100100,\"total_expense_cents\":0}\n");
  EXPECT_THAT(get(GetPLReport, owner, "/reports/pl?year=").body, HasSubstr("\"year\":2026"));
  // Without a year it is this year in the owner's zone: 11:30 UTC on 31 December is New Year's
  // Day in New Zealand, whatever the process's zone.
  clock.Set(*store::ParseTime("2026-12-31 11:30:00"));
  EXPECT_THAT(get(GetPLReport, owner, "/reports/pl").body, HasSubstr("\"year\":2027"));
  EXPECT_THAT(get(GetPLReport, other, "/reports/pl?year=2024").body, HasSubstr("\"income_cents\":777"));
}

TEST_F(Reports, OverviewMergesIncomeAndCosts) {
  const std::string a = home(owner, "A St");
  const std::string b = home(owner, "B St");
  credit(owner, tenancy(owner, b, "2024-01-01"), "2025-03-10", 60000);
  expense(owner, b, 10000, "2025-03-20");  // joins B's March row
  expense(owner, a, 5000, "2025-02-01");   // A has costs only: after the income rows
  expense(other, home(other), 99900, "2025-02-01");
  // The owner's cost lines naming another owner's property (in a month where the owner has income)
  // or no property at all count nowhere: not in the total, not as a row of costs alone.
  const std::string theirs = home(other, "Their St");
  expense(owner, theirs, 70000, "2025-03-12");
  t->WithOwner(owner, [&](store::Querier& q) {
    moneyfixture::expenseOnAnotherAccountsProperty(q, owner, theirs, "2025-03-15", -80000, "repairs");
  });
  debit("2025-04-15", "COST", -90000, "expense", std::nullopt, "repairs");

  const std::string page = get(UIReportsPage, owner, "/app/reports?year=2025").body;
  int rows = 0;
  for (size_t at = 0; (at = page.find("data-testid=\"reports-row\"", at)) != std::string::npos; ++at) ++rows;
  EXPECT_EQ(rows, 2);
  const size_t bRow = page.find(">B St<"), aRow = page.find(">A St<");
  ASSERT_NE(bRow, std::string::npos);
  ASSERT_NE(aRow, std::string::npos);
  EXPECT_LT(bRow, aRow);
  for (const char* want :
       {"data-testid=\"reports-income\">$600<", "data-testid=\"reports-expenses\">$150<",
        "data-testid=\"reports-net\">$450<", "<option value=\"2026\">", "<option value=\"2025\" selected>",
        "<option value=\"2022\">", "aria-current=\"page\"", "Total income 2025"})
    EXPECT_THAT(page, HasSubstr(want)) << want;
  for (const char* never : {"$999", "$700", "$800", "$900", "Their St"})
    EXPECT_THAT(page, Not(HasSubstr(never))) << never;
  EXPECT_THAT(get(UIReportsPage, owner, "/app/reports?year=2019").body,
              HasSubstr("No income data for this year. Make sure transactions are synced and matched."));
  EXPECT_THAT(get(UIReportsPage, other, "/app/reports?year=2025").body, Not(HasSubstr("B St")));
}

// An open tenancy's expected and received rent run to its own property's today, not the account's.
TEST_F(Reports, TenancyRentRunsToItsPropertysToday) {
  tenancyreportzonestest::RunTenancyReportZones(h, clock, t.AddOwner("zones@example.com"));
}

// Each property's rent in force and this year's income are read on its own property's today.
TEST_F(Reports, PropertyRentAndYearOnItsPropertysToday) {
  tenancyreportzonestest::RunPropertyReportZones(h, clock, t.AddOwner("zones@example.com"));
}

TEST_F(Reports, PropertyAndTenancySummaries) {
  const std::string p = home(owner, "1 Main St", "Auckland", 65000000);
  rent(owner, p, "2025-01-01", 50000);
  rent(owner, p, "2026-06-01", 90000);                     // not yet in force
  const std::string tn = tenancy(owner, p, "2026-02-16");  // 13 days before today: two weeks due
  credit(owner, tn, "2025-12-31", 1000);                   // all time only (and outside the tenancy's span)
  credit(owner, tn, "2026-01-01", 2000);
  credit(owner, tn, "2026-02-20", 45000);
  tenancy(owner, p, "2026-03-11", "Future Fay");  // 10 days ahead: nothing due yet
  home(owner, "2 Bare Rd");
  // Rent set at $2,500 a month: a year of it is $30,000, as the tax summary counts it (52 weeks of
  // its rounded weekly $576.92 would be $29,999.84 and a yield of 999.99% on $3,000).
  const std::string monthly = home(owner, "3 Month Rd", "Auckland", 300000);
  t->WithOwner(owner,
               [&](store::Querier& q) { moneyseed::rent(q, owner, monthly, "2025-01-01", 57692, "monthly", 250000); });

  const std::string prop = get(UIReportsPropertyPage, owner, "/app/reports/property").body;
  for (const char* want : {"$500/wk", "$2,500/mo", "4.00%", "$650,000", ">$480<", ">$470<", "Residential", "1000.00%"})
    EXPECT_THAT(prop, HasSubstr(want)) << want;
  EXPECT_THAT(prop, Not(HasSubstr("$576.92")));
  const std::string ten = get(UIReportsTenancyPage, owner, "/app/reports/tenancy").body;
  // Expected is the ledger's: the periods due on 16 and 23 February, rent paid in advance.
  for (const char* want : {"16/02/2026 - ", "Active", ">$1,000<", ">45%<", "Future Fay"})
    EXPECT_THAT(ten, HasSubstr(want)) << want;
  EXPECT_THAT(ten, Not(HasSubstr("-$")));
  EXPECT_LT(ten.find("Future Fay"), ten.find("Jane Doe"));  // newest start first

  const std::string theirs = get(UIReportsPropertyPage, other, "/app/reports/property").body;
  EXPECT_THAT(theirs, HasSubstr("No properties found."));
  EXPECT_THAT(get(UIReportsTenancyPage, other, "/app/reports/tenancy").body, HasSubstr("No tenancies found."));
}

TEST_F(Reports, LongTablesArePagedTotalsAreTheYears) {
  // 55 properties, each with a tenancy paid $1 in March 2025: 55 rows in every table.
  for (int i = 1; i <= 55; ++i) {
    const std::string p = home(owner, fmt::format("{:02d} Paged St", i));
    credit(owner, tenancy(owner, p, "2024-01-01"), "2025-03-10", 100);
  }
  credit(other, tenancy(other, home(other, "Other Rd"), "2024-01-01"), "2025-03-10", 99900);
  auto count = [](const std::string& body, const std::string& mark) {
    int n = 0;
    for (size_t at = 0; (at = body.find(mark, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  const struct {
    void (*fn)(Handler&, http::Request&, http::Response&);
    std::string path, row, nextPage;
  } tables[] = {
      {UIReportsPage, "/app/reports?year=2025", "data-testid=\"reports-row\"",
       "href=\"/app/reports?year=2025&amp;page=2\""},
      {UIReportsPropertyPage, "/app/reports/property?", "data-testid=\"property-report-row\"",
       "href=\"/app/reports/property?page=2\""},
      {UIReportsTenancyPage, "/app/reports/tenancy?", "data-testid=\"tenancy-report-row\"",
       "href=\"/app/reports/tenancy?page=2\""},
  };
  for (const auto& t : tables) {
    const std::string sep = t.path.back() == '?' ? "" : "&";
    const std::string first = get(t.fn, owner, t.path).body;
    const std::string second = get(t.fn, owner, t.path + sep + "page=2").body;
    EXPECT_EQ(count(first, t.row), 50) << t.path;
    EXPECT_EQ(count(second, t.row), 5) << t.path;
    EXPECT_THAT(first, HasSubstr("Showing 1-50 of 55")) << t.path;
    EXPECT_THAT(second, HasSubstr("Showing 51-55 of 55")) << t.path;
    EXPECT_THAT(first, HasSubstr(t.nextPage)) << t.path;
    EXPECT_THAT(second, Not(HasSubstr("Other Rd"))) << t.path;
  }
  // The overview's tiles and totals are the year's on every page; the pages run by address.
  const std::string last = get(UIReportsPage, owner, "/app/reports?year=2025&page=2").body;
  EXPECT_THAT(last, HasSubstr("data-testid=\"reports-income\">$55<"));
  EXPECT_THAT(last, HasSubstr(">55 Paged St<"));
  EXPECT_THAT(last, Not(HasSubstr(">50 Paged St<")));
  // What each property received comes from the kept monthly income: $1 all time, none this year.
  const std::string props = get(UIReportsPropertyPage, owner, "/app/reports/property?page=2").body;
  EXPECT_THAT(props, HasSubstr("55 Paged St, Auckland"));
  EXPECT_EQ(count(props, ">$1<"), 5);
}

TEST_F(Reports, PagesRunFromIncomeIntoCostOnlyMonthsAndFollowTheLedger) {
  moneytest::ReportPagesFollowTheLedger(owner, other, moneytest::ExecIn(t.db()), moneytest::ScopeIn(t.db()),
                                        moneytest::NumberIn(t.db()),
                                        [&](void (*fn)(Handler&, http::Request&, http::Response&),
                                            const std::string& who,
                                            const std::string& target) { return get(fn, who, target).body; });
}

TEST_F(Reports, MarketRentAgainstTheBondFigures) {
  const auto place = [&](const std::string& who, const std::string& line1, const std::string& ta, int beds) {
    const std::string id = home(who, line1);
    t->ExecNoRLS(
        "UPDATE properties SET territorial_authority = NULLIF($1, ''), bedrooms = $2, property_type = 'house' "
        "WHERE id = $3",
        {ta, beds, id});
    return id;
  };
  const std::string a = place(owner, "1 Main St", "Auckland", 3);
  rent(owner, a, "2025-01-01", 60000);
  rent(owner, a, "2026-06-01", 90000);  // not yet in force
  // Ten periods of Auckland three-bedroom medians: the chart shows the latest eight, oldest first.
  const int medians[] = {400, 410, 520, 530, 545, 550, 550, 550, 550, 550};
  for (int i = 0; i < 10; ++i)
    t->ExecNoRLS(
        "INSERT INTO market_rent_snapshots (id, ta, period, bedrooms, median_weekly, lower_q, upper_q) "
        "VALUES ($1, 'Auckland', $2, 3, $3, 0, 0)",
        {runtime::New(), fmt::format("2024-{:02d}-01", i + 1), medians[i]});
  place(owner, "2 Hutt Rd", "Hutt City", 0);
  place(owner, "3 Nowhere Rd", "", 2);
  place(owner, "4 Odd Rd", "auckland", 2);
  place(other, "9 Their St", "Auckland", 3);

  const std::string page = get(UIMarketRentPage, owner, "/app/reports/market-rent").body;
  for (const char* want :
       {"text-red-700 font-semibold\" data-testid=\"mr-diff\">-$100/wk vs median<", "(bedroom-specific)", ">$700/wk<",
        ">$575/wk<", ">$825/wk<", "style=\"left: 63%\"", "Based on 76863 active bonds in Auckland.",
        "Based on 13938 active bonds in Hutt City.", "No territorial authority set",
        "No MBIE data available for auckland.", "Mar 24", "Oct 24", "Source: Tenancy Services"})
    EXPECT_THAT(page, HasSubstr(want)) << want;
  EXPECT_THAT(page, Not(HasSubstr("Feb 24")));  // the two earliest periods are left out
  EXPECT_THAT(page, Not(HasSubstr("Their St")));
  EXPECT_THAT(get(UIMarketRentPage, other, "/app/reports/market-rent").body, Not(HasSubstr("Main St")));
}

TEST_F(Reports, MarketRentInForcePerProperty) {
  moneytest::MarketRentInForcePerProperty(owner, other, moneytest::ExecIn(t.db()), moneytest::ScopeIn(t.db()),
                                          [&](const std::string& who) {
                                            return get(UIMarketRentPage, who, "/app/reports/market-rent").body;
                                          });
}

TEST_F(Reports, RateShockScenariosAndTheMortgageForm) {
  const std::string p = home(owner);
  t->ExecNoRLS("UPDATE properties SET mortgage_balance_cents = 45000000, mortgage_rate_bps = 679 WHERE id = $1", {p});
  const std::string tn = tenancy(owner, p, "2025-01-01");
  for (int i = 0; i < 52; ++i)
    credit(owner, tn, rent::FormatDate(rent::Date{std::chrono::year{2025} / 3 / 3} + std::chrono::days{7 * i}), 60000);
  credit(owner, tn, "2025-02-28", 99999);  // 366 days before today: outside the year
  home(owner, "2 Free Rd");
  const std::string theirs = home(other, "9 Their St");

  std::string page = get(UIRateShockPage, owner, "/app/accounting/rate-shock").body;
  for (const char* want : {"6.79%", "$30,555", ">$645<", ">$53.75<", "7.79%", "-$3,855", "-$321.25", "-$8,355",
                           "-$12,855", "-$1,071.25", "$450,000", "12m rent $31,200",
                           "No mortgage details yet for this property.", "value=\"450000.00\"", "value=\"6.79\""})
    EXPECT_THAT(page, HasSubstr(want)) << want;
  EXPECT_THAT(page, Not(HasSubstr("your scenario")));
  for (const char* q : {"?scenario=7.5", "?scenario=%257.5", "?scenario=7.5%25"}) {
    page = get(UIRateShockPage, owner, std::string("/app/accounting/rate-shock") + q).body;
    EXPECT_THAT(page, HasSubstr("7.50%")) << q;
    EXPECT_THAT(page, HasSubstr("-$2,550")) << q;
    EXPECT_THAT(page, HasSubstr("$33,750")) << q;
  }
  for (const char* q : {"?scenario=30", "?scenario=0", "?scenario=abc"})
    EXPECT_THAT(get(UIRateShockPage, owner, std::string("/app/accounting/rate-shock") + q).body,
                Not(HasSubstr("your scenario")))
        << q;

  const auto save = [&](const std::string& who, const std::string& id, tenancytest::Fields fields) {
    http::Request r = tenancytest::request(who, "POST", "/app/accounting/rate-shock/" + id + "/mortgage", fields,
                                           {{"propertyID", id}});
    http::Response res;
    UIRateShockSaveMortgage(h, r, res);
    return res;
  };
  const auto stored = [&](const std::string& id) {
    return count("SELECT COALESCE(mortgage_rate_bps, -1) FROM properties WHERE id = $1", {id});
  };
  const struct {
    const char *balance, *rate, *fixed;
    int status;
    const char* location;
    long long rate_after;
  } cases[] = {
      {"$450,000", "6.79%", "2027-06-30", 303, "flash=flash.rateshock_saved", 679},
      {"450000", "abc", "", 303, "flash=ERR:flash.rateshock_invalid", 679},
      {"450000", "30", "", 303, "flash=ERR:flash.rateshock_invalid", 679},
      {"450000", "6.5", "2026-02-30", 303, "flash=ERR:flash.rateshock_invalid", 679},
      {"lots", "6.5", "", 303, "flash=ERR:flash.rateshock_invalid", 679},
      {"450000", "%7.25", "", 303, "flash=flash.rateshock_saved", 725},
      {"450000", "", "", 303, "flash=flash.rateshock_saved", -1},
  };
  for (const auto& c : cases) {
    auto res = save(owner, p, {{"balance", c.balance}, {"rate", c.rate}, {"fixed_until", c.fixed}});
    EXPECT_EQ(res.status, c.status) << c.rate;
    EXPECT_THAT(res.headers.Get("Location"), HasSubstr(c.location)) << c.rate;
    EXPECT_EQ(stored(p), c.rate_after) << c.rate;
  }
  // Another owner's property, or no property id at all, is not found and stays as it was.
  EXPECT_EQ(save(owner, theirs, {{"balance", "1"}, {"rate", "5"}}).status, 404);
  EXPECT_EQ(save(other, p, {{"balance", "1"}, {"rate", "5"}}).status, 404);
  EXPECT_EQ(save(owner, "abc", {{"balance", "1"}, {"rate", "5"}}).status, 404);
  EXPECT_EQ(stored(theirs), -1);
  EXPECT_THAT(get(UIRateShockPage, other, "/app/accounting/rate-shock").body, Not(HasSubstr("Main St")));
}

TEST_F(Reports, RateShockPagesOfPropertiesWithThePortfolioSummedOverAll) {
  moneytest::RateShockPagesCoverThePortfolio(
      owner, other, moneytest::ExecIn(t.db()), moneytest::ScopeIn(t.db()), moneytest::NumberIn(t.db()),
      [&](const std::string& who, const std::string& target) { return get(UIRateShockPage, who, target).body; },
      [&](const std::string& who, const std::string& id, const std::string& body) {
        http::Request r = tenancytest::request(who, "POST", "/app/accounting/rate-shock/" + id + "/mortgage", {},
                                               {{"propertyID", id}});
        r.body = body;
        http::Response res;
        UIRateShockSaveMortgage(h, r, res);
        return res.headers.Get("Location");
      });
}

TEST_F(Reports, MarketRentPagesOfProperties) {
  moneytest::MarketRentPagesOfProperties(owner, other, moneytest::ExecIn(t.db()), moneytest::ScopeIn(t.db()),
                                         moneytest::NumberIn(t.db()),
                                         [&](const std::string& who, const std::string& target) {
                                           return get(UIMarketRentPage, who, target).body;
                                         });
}

TEST_F(Reports, MarketRentHint) {
  const auto listing = [&](const std::string& suburb, int beds, long long median, const std::string& end) {
    t->ExecNoRLS(
        "INSERT INTO market_rent_data (id, suburb, city, bedrooms, median_rent_cents, lower_quartile_cents, "
        "upper_quartile_cents, sample_count, period_start, period_end) "
        "VALUES ($1, $2, 'Auckland', $3, $4, $5, $6, 14, '2025-01-01', $7)",
        {runtime::New(), suburb, beds, median, median - 8000, median + 8000, end});
  };
  listing("Ponsonby", 2, 60000, "2025-06-30");
  listing("Ponsonby", 2, 70000, "2025-12-31");  // the newest row is shown
  const auto place = [&](const std::string& who, const std::string& suburb, const std::string& ta, int beds) {
    const std::string id = home(who);
    t->ExecNoRLS(
        "UPDATE properties SET suburb = NULLIF($1, ''), territorial_authority = NULLIF($2, ''), bedrooms = $3 "
        "WHERE id = $4",
        {suburb, ta, beds, id});
    return id;
  };
  const std::string ponsonby3 = place(owner, "Ponsonby", "Auckland", 3);
  const std::string hutt = place(owner, "Waterloo", "Hutt City", 0);
  const std::string bare = place(owner, "", "Auckland", 3);
  const std::string theirs = place(other, "Ponsonby", "Auckland", 2);

  const struct {
    std::string who, query;
    std::vector<std::string> want;  // empty: an empty answer
  } cases[] = {
      {owner,
       "suburb=ponsonby&bedrooms=2",
       {"Asking rent in ponsonby for 2-bed:", "$620</span> <span class=\"text-blue-700\">low", "$700", "$780",
        "14 listings \u00b7 asking rent from listings"}},
      {owner, "suburb=Ponsonby&bedrooms=3", {}},  // no row of that count, and no property named
      {owner, "suburb=Ponsonby&bedrooms=-1", {}},
      {owner, "suburb=Ponsonby&bedrooms=two", {}},
      {owner, "suburb=&bedrooms=2", {}},
      {owner, "property_id=nonsense&suburb=Ponsonby&bedrooms=2", {"$700"}},
      {owner,
       "property_id=" + ponsonby3,
       {"Bond data for Auckland:", "$575</span> <span class=\"text-blue-700\">low", "$700", "$825",
        "76863 active bonds"}},
      {owner, "property_id=" + hutt, {"Bond data for Hutt City:", "$495", "$595", "$695", "13938 active bonds"}},
      {owner, "property_id=" + bare, {}},       // no suburb: nothing, though the authority is known
      {other, "property_id=" + ponsonby3, {}},  // another owner's property
      {other, "property_id=" + theirs + "&suburb=Ponsonby&bedrooms=2", {"$700"}},
  };
  for (const auto& c : cases) {
    const std::string body = get(UIMarketRentHint, c.who, "/app/api/market-rent-hint?" + c.query).body;
    if (c.want.empty()) {
      EXPECT_EQ(body, "") << c.query;
    }
    for (const auto& w : c.want) EXPECT_THAT(body, HasSubstr(w)) << c.query;
  }
}

TEST(ReportsTemplates, MarketRentFigures) {
  const struct {
    long long cents;
    const char *diff, *color;
  } cases[] = {{55099, "= median", "text-green-700"},           {60000, "+$50", "text-green-700"},
               {60100, "+$51", "text-green-700 font-semibold"}, {50100, "-$49", "text-amber-700"},
               {50000, "-$50", "text-red-700 font-semibold"},   {0, "", "text-gray-600"}};
  for (const auto& c : cases) {
    EXPECT_EQ(html::rentDiff(c.cents, 550), c.diff) << c.cents;
    EXPECT_EQ(html::rentDiffColor(c.cents, 550), c.color) << c.cents;
  }
  EXPECT_EQ(html::marketPct(480, 600), 69);
  EXPECT_EQ(html::marketPct(550, 600), 79);
  EXPECT_EQ(html::marketPct(600, 600), 86);
  EXPECT_EQ(html::marketPctCents(52000, 600), 75);
  EXPECT_EQ(html::marketPctCents(99999900, 600), 100);
  EXPECT_EQ(html::marketPctCents(100, 600), 2);
  EXPECT_EQ(html::rentDollars(0), " -");
  EXPECT_EQ(html::rentDollars(55099), "$550.99");
  EXPECT_EQ(html::rentDollars(125000), "$1,250");
}

TEST(ReportsTemplates, CollectionRateAndPercent) {
  const struct {
    long long received, expected;
    const char* text;
  } cases[] = {{89999, 100000, "text-red-700\" data-testid=\"collection-rate\">89%<"},
               {90000, 100000, "text-amber-700\" data-testid=\"collection-rate\">90%<"},
               {100000, 100000, "text-green-700\" data-testid=\"collection-rate\">100%<"},
               {150000, 100000, "text-green-700\" data-testid=\"collection-rate\">150%<"},
               {500, 0, "<span class=\"text-gray-600\">-</span>"},
               {500, -100, "<span class=\"text-gray-600\">-</span>"}};
  for (const auto& c : cases) {
    html::Html b;
    html::collectionRate(b, c.received, c.expected);
    EXPECT_THAT(b.str(), HasSubstr(c.text)) << c.received << "/" << c.expected;
  }
  EXPECT_EQ(html::fmtPct(5.2), "5.20%");
  EXPECT_EQ(html::fmtPct(4.0), "4.00%");
  EXPECT_EQ(html::reportYears(2026), (std::vector<int>{2026, 2025, 2024, 2023, 2022}));
}

}  // namespace

namespace {

// The expense cells of a CSV file: every amount below 0 in the named column, summed (cents).
long long csvExpenseCents(const std::string& csv, size_t column) {
  long long sum = 0;
  size_t at = 0;
  while (at < csv.size()) {
    size_t end = csv.find('\n', at);
    if (end == std::string::npos) end = csv.size();
    const std::string line = csv.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    for (char c : line) {
      if (c == '"') quoted = !quoted;
      else if (c == ',' && !quoted) cells.push_back(std::exchange(cell, {}));
      else cell += c;
    }
    cells.push_back(cell);
    if (cells.size() <= column || cells[column].empty() || cells[column][0] != '-') continue;
    double v = 0;
    if (std::sscanf(cells[column].c_str(), "%lf", &v) == 1) sum += std::llround(v * 100);
  }
  return sum;
}

// One expense of each kind (entered by hand, a bank debit categorised as Rates, a completed job)
// and two that are not expenses (a debit not categorised, a job still open) give the same total in
// every report, export and the dashboard, for the same tax year (1 April 2025 - 31 March 2026).
TEST_F(Reports, OneExpenseOfEachKindInEveryReport) {
  const std::string p = home(owner, "1 Main St");
  credit(owner, tenancy(owner, p, "2025-05-01"), "2025-06-10", 200000);
  expense(owner, p, 12000, "2026-02-10");  // entered by hand: $120
  debit("2026-02-12", "COUNCIL RATES", -98000, "expense", p, "rates");
  debit("2026-02-13", "CAFE", -5000, "unmatched");
  const auto job = [&](long long cents, const char* at, const char* status) {
    t->ExecNoRLS(
        "INSERT INTO maintenance_requests (id, owner_id, property_id, title, status, actual_cost_cents, completed_at) "
        "VALUES ($1, $2, $3, 'Fix tap', $4, $5, $6)",
        {runtime::New(), owner, p, status, cents, at});
  };
  job(25000, "2026-01-15 01:00:00", "completed");  // $250
  job(77700, "2026-01-15 01:00:00", "open");
  expense(other, home(other), 99900, "2026-02-10");
  // Outside the year: the day before it starts, and 1 April 2026 in Auckland (still 31 March in UTC).
  expense(owner, p, 31100, "2025-03-31");
  job(42200, "2026-03-31 12:00:00", "completed");

  const char* total = "$1,350";
  EXPECT_THAT(get(UITaxSummary, owner, "/app/accounting?year=2026").body,
              HasSubstr(std::string("data-testid=\"tax-total-expenses\">") + total + ".00<"));
  const std::string pnl = get(UIPnLReport, owner, "/app/accounting/pnl?year=2026").body;
  EXPECT_THAT(pnl, HasSubstr(std::string("data-testid=\"pnl-expenses\">") + total + ".00<"));
  const std::string reports = get(UIReportsPage, owner, "/app/reports?year=2026").body;
  EXPECT_THAT(reports, HasSubstr(std::string("data-testid=\"reports-expenses\">") + total + "<"));
  EXPECT_THAT(reports, HasSubstr("NZ Tax Year 2026 (1 Apr 2025 - 31 Mar 2026)"));
  EXPECT_THAT(get(UIDashboard, owner, "/app/dashboard").body,
              HasSubstr(
                  std::string(
                      "Total Expenses</p><p class=\"text-lg font-semibold\" data-testid=\"chart-total-expenses\">") +
                  total + "<"));
  EXPECT_EQ(csvExpenseCents(get(UIPnLReportCSV, owner, "/app/accounting/pnl.csv?year=2026").body, 2), -135000);
  const std::string accountant =
      get(UIExportAccountantCSV, owner, "/app/accounting/export-accountant.csv?year=2026").body;
  const size_t summary = accountant.find("# Summary");
  ASSERT_NE(summary, std::string::npos);
  EXPECT_EQ(csvExpenseCents(accountant.substr(0, summary), 5), -135000);
  EXPECT_EQ(csvExpenseCents(accountant.substr(summary), 1), -135000);
  EXPECT_THAT(accountant, HasSubstr("Rates,-980.00"));
  EXPECT_EQ(csvExpenseCents(get(UIExportXeroCSV, owner, "/app/accounting/export-xero.csv?year=2026").body, 1), -135000);
  // The JSON profit and loss is of the calendar year: the job of 1 April 2026 counts there too.
  EXPECT_THAT(get(GetPLReport, owner, "/reports/pl?year=2026").body, HasSubstr("\"total_expense_cents\":177200"));
}

// The costs and rent of a property the account manages for a landlord are the landlord's: the
// accounting page leaves them out of its rows and totals, on its first page and on a later one.
// The expected rent is a year of the rent in force on the year's last day, over every property.
TEST_F(Reports, AccountingTotalsLeaveOutTheCostsOfManagedProperties) {
  for (int i = 0; i < 55; ++i) home(owner, "Lot " + std::to_string(100 + i));
  const std::string own = home(owner, "1 Main St"), last = home(owner, "Lot 999");
  expense(owner, own, 12000, "2026-02-10");
  rent(owner, own, "2025-01-01", 10000);
  rent(owner, own, "2026-01-01", 20000);                  // in force on 31 March 2026
  rent(owner, own, "2026-04-01", 90000);                  // the next year's
  rent(owner, last, "2026-03-31", 30000, "fortnightly");  // the year's last day, on the last page
  const std::string contact = runtime::New(), managed = home(owner, "2 Managed Rd");
  t->ExecNoRLS("INSERT INTO landlord_contacts (id, owner_id, name) VALUES ($1, $2, 'Lee')", {contact, owner});
  t->ExecNoRLS("UPDATE properties SET landlord_contact_id = $1 WHERE id = $2", {contact, managed});
  expense(owner, managed, 5000, "2026-02-11");
  rent(owner, managed, "2025-01-01", 70000);
  const struct {
    const char* path;
    const char* row;  // the expected rent of a row the page shows
  } cases[] = {{"/app/accounting?year=2026", "data-testid=\"tax-expected\">$10,400.00<"},
               {"/app/accounting?year=2026&page=2", "data-testid=\"tax-expected\">$15,600.00<"}};
  for (const auto& c : cases) {
    const std::string body = get(UITaxSummary, owner, c.path).body;
    EXPECT_THAT(body, HasSubstr("data-testid=\"tax-total-expenses\">$120.00<")) << c.path;
    EXPECT_THAT(body, HasSubstr("Total (57 properties)")) << c.path;
    EXPECT_THAT(body, HasSubstr(">$26,000.00<")) << c.path;  // $200 and $300 a week, 52 weeks each
    EXPECT_THAT(body, HasSubstr(c.row)) << c.path;
    EXPECT_THAT(body, Not(HasSubstr("Managed Rd"))) << c.path;
  }
  // The profit and loss file alike: the own property's cost, none of the managed one's.
  const std::string pnl = get(UIPnLReportCSV, owner, "/app/accounting/pnl.csv?year=2026").body;
  EXPECT_THAT(pnl, HasSubstr("1 Main St"));
  EXPECT_EQ(csvExpenseCents(pnl, 2), -12000);
  EXPECT_THAT(pnl, Not(HasSubstr("Managed Rd")));
}

// An Australian owner's reports run from 1 July to 30 June in Brisbane, named as the accounting
// pages name them, with the same figures there; no read of the owner fails on the way.
TEST_F(Reports, AnAustralianOwnersTaxYear) {
  t->ExecNoRLS("UPDATE owners SET jurisdiction = 'QLD' WHERE id = $1", {owner});
  const std::string p = home(owner, "1 Queen St", "Brisbane");
  credit(owner, tenancy(owner, p, "2025-05-01"), "2025-07-01", 100000);
  credit(owner, tenancy(owner, p, "2025-05-01"), "2025-06-30", 55500);  // the year before
  expense(owner, p, 20000, "2025-07-01");
  expense(owner, p, 30000, "2025-06-30");
  std::string log;
  logging::SetCapture(&log);
  const std::string reports = get(UIReportsPage, owner, "/app/reports?year=2026").body;
  const std::string tax = get(UITaxSummary, owner, "/app/accounting?year=2026").body;
  logging::SetCapture(nullptr);
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
  for (const char* want : {"ATO Tax Year 2026 (1 Jul 2025 - 30 Jun 2026)", "data-testid=\"reports-income\">$1,000<",
                           "data-testid=\"reports-expenses\">$200<"})
    EXPECT_THAT(reports, HasSubstr(want)) << want;
  for (const char* want : {"ATO Tax Year 2026 (1 Jul 2025 - 30 Jun 2026)", "data-testid=\"tax-total-rent\">$1,000.00<",
                           "data-testid=\"tax-total-expenses\">$200.00<"})
    EXPECT_THAT(tax, HasSubstr(want)) << want;
}

}  // namespace
