// The tax summary and the three downloads for accountants on SQLite with two owners: the year's
// figures per property, the Xero CSV and the OFX statement line by line (the OFX read back by
// ofxdump), the accountant CSV of an Australian owner read back by Python's csv module, months of
// occupancy, and nothing of one owner in the other's pages or files.
#include "handler/money/tax_summary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "handler/money/accounting.h"
#include "handler/money/credit_labels_cases.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "ledger/ledger.h"
#include "ledger/money_seed_testing.h"

using namespace handler;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Runs a command, returning its exit status and standard output.
std::pair<int, std::string> run(const std::string& cmd) {
  // popen passes the command to a shell and the pipe carries its standard output alone, so a
  // caller that wants the error text too adds 2>&1 itself.
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  // A command that could not be started gives -1, which fails the callers' comparison with 0 as a
  // failed command does.
  if (!p) return {-1, ""};
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose waits for the command and returns its status in waitpid's form, not the bare exit code:
  // on Linux an exit with 1 reads as 256. Compare it with 0, as the callers do, not with a
  // particular code.
  return {pclose(p), out};
}

// Two owners in one database: the base fixture's `owner`, on whom most rows are put, and `other`,
// who shows whether anything crosses between them. The helpers below write rows straight into the
// tables or through the ledger's seeding, and `get` then reads them back through a real handler.
// GoogleTest builds a new fixture for each test, so a test starts without the rows of another.
struct Tax : tenancytest::Fixture, ::testing::Test {
  std::string other = t.AddOwner("other@example.com");

  // The defaults give an Auckland property, so two owners may both have a "1 Main St, Auckland";
  // tests tell them apart by amount or text. An empty state is stored as NULL.
  std::string home(const std::string& who, const std::string& line1 = "1 Main St", const std::string& city = "Auckland",
                   const std::string& country = "NZ", const std::string& state = "") {
    std::string id = runtime::New();
    t->ExecNoRLS(
        "INSERT INTO properties (id, owner_id, address_line1, city, country, state) "
        "VALUES ($1, $2, $3, $4, $5, NULLIF($6, ''))",
        {id, who, line1, city, country, state});
    return id;
  }
  // Adds a tenant of the given name and a tenancy for them. An empty end is stored as NULL, a
  // tenancy with no end date. Nothing here stops two tenancies of one property from overlapping,
  // which the vacancy test uses.
  std::string tenancy(const std::string& who, const std::string& prop, const std::string& start,
                      const std::string& name = "Jane Doe", const std::string& end = "") {
    std::string id = runtime::New();
    t->ExecNoRLS(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date) "
        "VALUES ($1, $2, $3, $4, $5, NULLIF($6, ''))",
        {id, who, prop, tenant(who, name), start, end});
    return id;
  }
  // Sets the weekly rent in cents from a day on: 55000 is $550 a week. A later call for the same
  // property adds a change of rent from its own day.
  void rent(const std::string& who, const std::string& prop, const std::string& from, long long cents) {
    t->WithOwner(who, [&](store::Querier& q) { moneyseed::rent(q, who, prop, from, cents); });
  }
  // Puts a rent credit for the tenancy in the ledger, inside the owner's scope, and returns the
  // credit's id, by which the ledger tests then edit, rematch or delete it.
  std::string credit(const std::string& who, const std::string& tn, const std::string& date, long long cents,
                     const std::string& desc = "RENT") {
    std::string id;
    t->WithOwner(who, [&](store::Querier& q) { id = moneyseed::payment(q, who, tn, date, cents, desc); });
    return id;
  }
  // The amount is given as a positive cost in cents; the downloads print it as a negative, so
  // 15000 reads -150.00.
  void expense(const std::string& who, const std::string& prop, const std::string& cat, long long cents,
               const std::string& date, const std::string& desc = "x") {
    t->ExecNoRLS(
        "INSERT INTO expenses (id, owner_id, property_id, category, description, amount_cents, expense_date) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7)",
        {runtime::New(), who, prop, cat, desc, cents, date});
  }
  // Works for the main owner alone. `completedAt` is a UTC time, so the day a job counts on is the
  // owner's local one, and a time near the year's edge can fall on another date there.
  void maintenance(const std::string& prop, long long cents, const std::string& completedAt,
                   const std::string& status) {
    t->ExecNoRLS(
        "INSERT INTO maintenance_requests (id, owner_id, property_id, title, status, actual_cost_cents, completed_at) "
        "VALUES ($1, $2, $3, 'Job', $4, $5, $6)",
        {runtime::New(), owner, prop, status, cents, completedAt});
  }
  // Calls the handler directly, with no routing, as a request signed in as `who`. The status is
  // checked with EXPECT, so after a failure the response still comes back and the caller's own
  // checks run as well; the body is printed because it holds the error text.
  http::Response get(void (*fn)(Handler&, http::Request&, http::Response&), const std::string& who,
                     const std::string& target) {
    http::Request r = tenancytest::request(who, "GET", target);
    http::Response res;
    fn(h, r, res);
    EXPECT_EQ(res.status, 200) << target << res.body;
    return res;
  }
};

// One property with rows on both sides of the year's edges. Income is the one credit of $450.50;
// expenses are $1,000.00 of insurance and $25.00 of completed maintenance, $1,025.00; the net is
// 450.50 - 1,025.00 = -$574.50. The tenancy starts on 1 October, so April to September is vacant:
// 30 + 31 + 30 + 31 + 31 + 30 = 183 days.
TEST_F(Tax, SummaryOfAYear) {
  const std::string p = home(owner);
  // The rent starts in mid-year, yet the expected figure is a whole 52 weeks of it, 52 x $550 =
  // $28,600: the summary takes the rent in force on the year's last day and does not share it out
  // by days.
  rent(owner, p, "2024-09-01", 55000);
  rent(owner, p, "2025-04-01", 60000);  // after the year: not the year's rent
  const std::string tn = tenancy(owner, p, "2024-10-01");
  credit(owner, tn, "2025-03-31", 45050);  // the year's last day
  credit(owner, tn, "2025-04-01", 45050);  // the next year's first
  expense(owner, p, "insurance", 100000, "2024-05-01");
  maintenance(p, 2500, "2025-03-31 03:00:00", "completed");  // 4 pm in Auckland on the last day
  // An open job is not a cost yet. Were its $99.00 counted, the expenses would read $1,124.00.
  maintenance(p, 9900, "2025-01-10 03:00:00", "open");
  maintenance(p, 0, "2025-01-10 03:00:00", "completed");
  t->ExecNoRLS("UPDATE owners SET full_name = 'Ana Smith', company_name = 'Smith Holdings' WHERE id = $1", {owner});

  const std::string body = get(UITaxSummary, owner, "/app/accounting?year=2025").body;
  for (
      const char* want :
      {"NZ Tax Year 2025 (1 Apr 2024 - 31 Mar 2025)", ">$550/wk<", ">$28,600.00<", ">$450.50<", ">$1,025.00<",
       ">183 days<", "Total (1 property)", "1 Main St, Auckland", "Smith Holdings", "Ana Smith",
       "NZ tax year: 1 April 2024 to 31 March 2025.",
       "Expenses = expenses entered by hand, bank lines categorised as expenses and completed maintenance; estimated council rates are not included.",
       "href=\"/app/accounting/export-myob.ofx?year=2025\"", "href=\"/app/accounting/export-xero.csv?year=2025\"",
       "href=\"/app/accounting/export-accountant.csv?year=2025\"", "<option value=\"2024\">",
       "<option value=\"2025\" selected>", "<option value=\"2027\">", "data-testid=\"tax-net\">-$574.50<"})
    EXPECT_THAT(body, HasSubstr(want)) << want;
  // The choices run from two years before the current tax year to one after it. The fixture's
  // clock stands in tax year 2026, so they are 2024 to 2027 and 2023 is just outside.
  EXPECT_THAT(body, Not(HasSubstr("<option value=\"2023\"")));
  EXPECT_THAT(body, Not(HasSubstr("Insurance and rates are not included")));

  // The other owner sees none of it.
  const std::string theirs = get(UITaxSummary, other, "/app/accounting?year=2025").body;
  // This owner has no property at all, so the handler leaves its read early, at a property count
  // of 0, and the page still renders with status 200.
  EXPECT_THAT(theirs, HasSubstr("No properties found. Add properties to see your tax summary."));
  EXPECT_THAT(theirs, Not(HasSubstr("Main St")));
}

// The street numbers fix the order of the rows, since the table is sorted by address: 2, 3, then
// 4. The year from 1 April 2024 has 365 days, as 29 February 2024 lies before it.
TEST_F(Tax, VacancyAndTheYearAsked) {
  const std::string whole = home(owner, "2 Whole Rd");
  tenancy(owner, whole, "2023-01-01");  // before the year, no end: every day
  const std::string twice = home(owner, "3 Twice Rd");
  // This tenancy fills all 365 days and the next one covers 30 of them again, so the let days add
  // up to 395. The row must show 0, not -30.
  tenancy(owner, twice, "2024-04-01", "A", "2025-03-31");
  tenancy(owner, twice, "2024-04-01", "B", "2024-04-30");
  home(owner, "4 Empty Rd");
  const std::string body = get(UITaxSummary, owner, "/app/accounting?year=2025").body;
  // Whole year 0; overlapping tenancies below 0 show 0; no tenancy 365.
  const std::regex vacancy(">(-?\\d+) days<");
  // The pattern accepts a minus sign so that a negative count would be caught and compared here;
  // without it such a row would drop out of the list.
  std::vector<std::string> seen;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), vacancy); it != std::sregex_iterator(); ++it)
    seen.push_back((*it)[1]);
  EXPECT_EQ(seen, (std::vector<std::string>{"0", "0", "365"}));

  // A year that is out of range, not a number or empty falls back to the current one, 2026. The
  // upper limit is pinned exactly, 2035 taken and 2036 refused; the lower one lies somewhere after
  // 2019 and no later than 2021.
  const struct {
    const char* year;
    const char* shown;
  } cases[] = {{"2036", "2026"}, {"abc", "2026"}, {"2019", "2026"}, {"", "2026"}, {"2021", "2021"}, {"2035", "2035"}};
  // The page and the download are asked with the same text, so both must settle on the same year.
  // The file's name carries the year used, not the one asked for.
  for (const auto& c : cases) {
    const std::string b = get(UITaxSummary, owner, std::string("/app/accounting?year=") + c.year).body;
    EXPECT_THAT(b, HasSubstr(std::string("NZ Tax Year ") + c.shown + " (")) << c.year;
    const http::Response f = get(UIExportXeroCSV, owner, std::string("/app/accounting/export-xero.csv?year=") + c.year);
    EXPECT_EQ(f.headers.Get("Content-Disposition"),
              std::string("attachment; filename=\"tallowbrook-xero-") + c.shown + ".csv\"")
        << c.year;
  }
}

// 52 properties: the table shows 50 a page by address, or all of them with "all=1" to print; the
// totals and the count of properties are the year's for every property on each page.
TEST_F(Tax, TableIsPagedAndTheTotalsCountEveryProperty) {
  // The numbers are padded to two digits because addresses sort as text: an unpadded "Lot 2" would
  // come after "Lot 10" and the rows at the page's edge would not be the ones expected below.
  for (int i = 1; i <= 52; ++i) {
    const std::string p = home(owner, "Lot " + std::string(i < 10 ? "0" : "") + std::to_string(i));
    rent(owner, p, "2024-01-01", 10000);
  }
  // Page 7 lies past the end and shows the last page, the same two rows as page 2. With all=1 no
  // row is left out, so the text that must be absent is the pager's "Showing " instead of an
  // address.
  const struct {
    std::string path;
    size_t rows;
    std::string lastShown, hidden;  // the row at the page's edge, and the first beyond it
    // Links are in their HTML form, with &amp; for the ampersand. The last case's link ends in the
    // closing quote, so it matches the plain year link and not one with a further parameter.
    std::vector<std::string> links;
  } cases[] = {
      {"/app/accounting?year=2025",
       50,
       "Lot 50",
       "Lot 51",
       {"/app/accounting?year=2025&amp;page=2", "/app/accounting?year=2025&amp;all=1"}},
      {"/app/accounting?year=2025&page=2", 2, "Lot 52", "Lot 50", {"/app/accounting?year=2025&amp;page=1"}},
      {"/app/accounting?year=2025&page=7", 2, "Lot 52", "Lot 50", {"/app/accounting?year=2025&amp;page=1"}},
      {"/app/accounting?year=2025&all=1", 52, "Lot 52", "Showing ", {"/app/accounting?year=2025\""}},
  };
  for (const auto& c : cases) {
    const std::string body = get(UITaxSummary, owner, c.path).body;
    size_t rows = 0;
    // Counts the rows by their test id, each search starting one character past the last match so
    // that it moves on.
    for (size_t at = body.find("data-testid=\"tax-row\""); at != std::string::npos;
         at = body.find("data-testid=\"tax-row\"", at + 1))
      ++rows;
    EXPECT_EQ(rows, c.rows) << c.path;
    EXPECT_THAT(body, HasSubstr(c.lastShown + ", Auckland<")) << c.path;
    // An address is matched with the markup that follows it, as in "Lot 51, Auckland<"; the pager
    // text takes no such ending.
    EXPECT_THAT(body, Not(HasSubstr(c.hidden + (c.hidden == "Showing " ? "" : ", Auckland<")))) << c.path;
    for (const auto& link : c.links) EXPECT_THAT(body, HasSubstr("href=\"" + link)) << c.path << link;
    // 52 x $100 a week for 52 weeks.
    for (const char* want : {"Total (52 properties)", "data-testid=\"tax-properties\">52<", ">$270,400.00<"})
      EXPECT_THAT(body, HasSubstr(want)) << c.path << want;
  }
}

// A tenancy is first cut to the year, then counts its whole months plus one, so a begun month
// counts in full. From 20 May to 19 June there is no whole month, giving 1; to 20 June there is
// one, giving 2. From 15 June to 31 March there are nine, giving 10.
TEST(AccountingRows, OccupiedMonths) {
  const struct {
    const char *start, *end;
    int months;
  } cases[] = {
      {"2023-01-01", "", 12},           // the whole year: 11 whole months plus one
      {"2024-06-15", "", 10},           // from 15 June past the year's end
      {"2024-04-01", "2024-04-01", 1},  // ends on the first day
      {"2025-03-31", "", 1},            // one day
      {"2024-05-20", "2024-06-19", 1},  // a day short of a month
      {"2024-05-20", "2024-06-20", 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(occupiedMonths("2024-04-01", "2025-03-31", c.start, c.end), c.months) << c.start << " " << c.end;
}

// Checks the file as a whole, so order and quoting count too. Credits come first by date and
// expenses after them: the 1 May expense stands below the 1 July credit.
TEST_F(Tax, XeroCSV) {
  const std::string p = home(owner);
  const std::string tn = tenancy(owner, p, "2024-01-01", "Ngaire & Co <x>");
  credit(owner, tn, "2024-04-05", 45050, "RENT J SMITH");
  credit(owner, tn, "2024-04-06", 100, "");  // an empty bank text reads "Rent payment"
  expense(owner, p, "repairs", 15000, "2024-05-01", "Fix tap");
  // A tenant's name starting with = and a bank text starting with - both get a leading apostrophe,
  // so a spreadsheet takes them as text and not as a formula. The amount column keeps its plain
  // minus, as -150.00 shows.
  const std::string q = home(owner, "9 Guard St", "Napier");
  credit(owner, tenancy(owner, q, "2024-01-01", "=SUM(A1)"), "2024-07-01", 1, "-minus");
  credit(other, tenancy(other, home(other), "2024-01-01"), "2024-07-01", 777, "THEIRS");

  const http::Response res = get(UIExportXeroCSV, owner, "/app/accounting/export-xero.csv?year=2025");
  EXPECT_EQ(res.headers.Get("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_EQ(res.headers.Get("Content-Disposition"), "attachment; filename=\"tallowbrook-xero-2025.csv\"");
  // The byte-order mark is a literal of its own because a hex escape takes in all the hex digits
  // after it: joined to "Date", the D and a would be read as part of \xBF. Keep the split when
  // editing the header.
  EXPECT_EQ(res.body,
            "\xEF\xBB\xBF"
            "Date,Amount,Payee,Description,Reference\n"
            "05/04/2024,450.50,Ngaire & Co <x>,RENT J SMITH,\"1 Main St, Auckland\"\n"
            "06/04/2024,1.00,Ngaire & Co <x>,Rent payment,\"1 Main St, Auckland\"\n"
            "01/07/2024,0.01,'=SUM(A1),'-minus,\"9 Guard St, Napier\"\n"
            "01/05/2024,-150.00,\"1 Main St, Auckland\",Fix tap,\"1 Main St, Auckland\"\n");
  EXPECT_EQ(get(UIExportXeroCSV, other, "/app/accounting/export-xero.csv?year=2025").body,
            "\xEF\xBB\xBF"
            "Date,Amount,Payee,Description,Reference\n"
            "01/07/2024,7.77,Jane Doe,THEIRS,\"1 Main St, Auckland\"\n");
}

// Each credit names its own tenancy's tenant and property, among many tenancies of a few properties
// (the labels are looked up by tenancy id for every line).
TEST_F(Tax, XeroCSVNamesEachCreditsTenancy) {
  // The properties are deliberately not in address order, and `places` below must list them in
  // this same order.
  const std::string props[] = {home(owner, "3 Kauri Rd", "Hamilton"), home(owner, "1 Main St", "Auckland"),
                               home(owner, "2 Rimu Ave", "Napier")};
  std::string want;
  // Names run from L down to A while the dates run up, so labels handed out by sort order instead
  // of by tenancy would not match. For i = 7 the line is 17/05/2024, 10.07, Tenant E, at property
  // 7 % 3 = 1, 1 Main St.
  for (int i = 0; i < 12; ++i) {
    const std::string name = "Tenant " + std::string(1, char('L' - i));
    credit(owner, tenancy(owner, props[i % 3], "2024-01-01", name), "2024-05-" + std::to_string(10 + i), 1000 + i,
           "RENT");
    const char* const places[] = {"3 Kauri Rd, Hamilton", "1 Main St, Auckland", "2 Rimu Ave, Napier"};
    want += std::to_string(10 + i) + "/05/2024,10." + (i < 10 ? "0" : "") + std::to_string(i) + "," + name +
            ",RENT,\"" + places[i % 3] + "\"\n";
  }
  EXPECT_EQ(get(UIExportXeroCSV, owner, "/app/accounting/export-xero.csv?year=2025").body,
            "\xEF\xBB\xBF"
            "Date,Amount,Payee,Description,Reference\n" +
                want);
}

// The rent lines follow the ledger as it is edited: a credit's text, amount and day, its match moved
// to another tenancy or taken away, and the credit deleted.
TEST_F(Tax, XeroCSVFollowsTheLedgersEdits) {
  const std::string p = home(owner), q = home(owner, "9 Guard St", "Napier");
  // The edited credit starts on Ana's tenancy; Bo's, at the other property, is where the match is
  // moved, so both the payee and the address must change.
  const std::string first = tenancy(owner, p, "2024-01-01", "Ana"), second = tenancy(owner, q, "2024-01-01", "Bo");
  using Edit = std::function<void(store::Querier&, const std::string&)>;  // given the credit's id
  // Wraps a ledger edit as a step to run later, copying `e` because the step outlives this call. A
  // field not named in the edit stays as it was, and an edit that finds no line fails the test.
  const auto edit = [](ledger::LineEdit e) {
    return Edit(
        [e](store::Querier& q, const std::string& id) { EXPECT_TRUE(ledger::EditLine(q, q.OwnerID(), id, e)); });
  };
  struct Case {
    const char* what;
    Edit edit;
    std::string line;  // the credit's line afterwards, empty when it has none
  };
  // Every case starts from a newly written credit, so edits do not build on one another. A credit
  // leaves the file when its day passes the year's end, when it turns into a debit, or when it
  // loses its match, as well as when it is deleted.
  const Case cases[] = {
      {"as written", nullptr, "05/04/2024,450.50,Ana,RENT,\"1 Main St, Auckland\"\n"},
      {"text", edit({.Description = "RENT APRIL"}), "05/04/2024,450.50,Ana,RENT APRIL,\"1 Main St, Auckland\"\n"},
      {"amount", edit({.AmountCents = 100}), "05/04/2024,1.00,Ana,RENT,\"1 Main St, Auckland\"\n"},
      {"day", edit({.TxnDate = "2024-06-30"}), "30/06/2024,450.50,Ana,RENT,\"1 Main St, Auckland\"\n"},
      {"day out of the year", edit({.TxnDate = "2025-04-01"}), ""},
      {"a debit", edit({.AmountCents = -45050}), ""},
      {"match moved",
       [&](store::Querier& q, const std::string& id) {
         EXPECT_TRUE(ledger::Match(q, owner, id, ledger::MatchTo{second}, ledger::Rematch::Replace));
       },
       "05/04/2024,450.50,Bo,RENT,\"9 Guard St, Napier\"\n"},
      {"match taken away",
       [&](store::Querier& q, const std::string& id) { EXPECT_TRUE(ledger::Unmatch(q, owner, id)); }, ""},
      {"credit deleted",
       [&](store::Querier& q, const std::string& id) {
         EXPECT_EQ(ledger::DeleteLine(q, owner, id), ledger::Deleted::Done);
       },
       ""},
  };
  const std::string header =
      "\xEF\xBB\xBF"
      "Date,Amount,Payee,Description,Reference\n";
  const std::string kept = "01/05/2024,2.00,Ana,KEPT,\"1 Main St, Auckland\"\n";  // a credit left as it is
  std::vector<std::string> last;  // the last case's credits, deleted before the next
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's two credits. The results are not checked, because after the
    // "credit deleted" case the first of them is already gone.
    t->WithOwner(owner, [&](store::Querier& q) {
      for (const auto& id : last) ledger::DeleteLine(q, owner, id);
    });
    const std::string id = credit(owner, first, "2024-04-05", 45050, "RENT");
    last = {id, credit(owner, first, "2024-05-01", 200, "KEPT")};
    // The edit runs in a scope of its own, after the credit was written in another, as a later
    // request would.
    if (c.edit) t->WithOwner(owner, [&](store::Querier& q) { c.edit(q, id); });
    const std::string body = get(UIExportXeroCSV, owner, "/app/accounting/export-xero.csv?year=2025").body;
    // The file is in date order: a credit still on 5 April comes before the kept one of 1 May, and
    // one moved to 30 June comes after it. An empty line adds nothing, so either order gives the
    // kept credit alone.
    const bool before = c.line.rfind("05/04", 0) == 0;
    EXPECT_EQ(body, header + (before ? c.line + kept : kept + c.line));
  }
}

// The cases are a shared function that takes the handler and both owners, so this test just
// supplies the fixture.
TEST_F(Tax, XeroCSVLabelsEachCreditByItsTenancyAsItIsNow) { creditlabelstest::RunCreditLabels(h, owner, other); }

// The labels of the tenancies a year's credits are matched to are the owner's tenancies that had
// not ended before the year, two ranges of its index by end date, each one's property and tenant
// found by key: not every tenancy the owner ever had, nor every property's tenancies.
TEST_F(Tax, YearTenancyLabelsReadTheTenanciesNotEndedBeforeTheYear) {
  std::vector<std::string> plan;
  t->WithOwnerRead(owner, [&](store::Querier& q) {
    // EXPLAIN QUERY PLAN is SQLite's own and returns four columns, the last being the text of the
    // step. Only steps that read a table or index are kept; headings such as those of a compound
    // query are dropped.
    auto rows = q.Query("EXPLAIN QUERY PLAN " + yearTenancyLabelsSQL(), {q.OwnerID(), std::string("2024-04-01")});
    while (rows.Next()) {
      std::int64_t id = 0, parent = 0, unused = 0;
      std::string detail;
      rows.Scan(id, parent, unused, detail);
      // The date argument's conversion reads a constant row.
      if ((detail.rfind("SEARCH", 0) == 0 || detail.rfind("SCAN", 0) == 0) && detail != "SCAN CONSTANT ROW")
        plan.push_back(detail);
    }
  });
  // The pattern for one range: the tenancy by end date, then its property and its tenant by key.
  // [=>] lets the same pattern fit both ranges, and the index names of the key lookups are left
  // open.
  const std::vector<std::string> part = {
      "SEARCH tn USING COVERING INDEX idx_tenancies_owner_end_current \\(owner_id=\\? AND end_date[=>]\\?\\)",
      "SEARCH p USING COVERING INDEX [a-z_]+ \\(id=\\? AND owner_id=\\?\\)",
      "SEARCH tt USING COVERING INDEX [a-z_]+ \\(id=\\? AND owner_id=\\?\\) LEFT-JOIN"};
  // Two ranges of three steps make six. An extra scan or lookup changes the count and stops the
  // test here, before the steps are matched in order.
  ASSERT_EQ(plan.size(), 2 * part.size()) << ::testing::PrintToString(plan);
  for (size_t k = 0; k < plan.size(); ++k) EXPECT_THAT(plan[k], ::testing::MatchesRegex(part[k % part.size()]));
}

TEST_F(Tax, OFXStatementReadsBack) {
  const std::string p = home(owner);
  const std::string tn = tenancy(owner, p, "2024-01-01", "Ngaire & Co <x>");
  credit(owner, tn, "2024-04-05", 45050, "RENT J SMITH");
  // The text has a macron letter, a CRLF and a bare LF. The memo must come out on one line, the
  // letter as a plain "a" and each line break as one space, since a line break would split the
  // tag's value.
  expense(owner, p, "repairs", 15000, "2024-05-01", "Fix tap for M\xC4\x81rama\r\nand the\nsink");
  credit(other, tenancy(other, home(other), "2024-01-01"), "2024-07-01", 777, "THEIRS");

  const http::Response res = get(UIExportMyobOFX, owner, "/app/accounting/export-myob.ofx?year=2025");
  EXPECT_EQ(res.headers.Get("Content-Type"), "application/x-ofx");
  EXPECT_EQ(res.headers.Get("Content-Disposition"), "attachment; filename=\"tallowbrook-myob-2025.ofx\"");
  const std::string& o = res.body;
  EXPECT_EQ(o.rfind("OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\nCHARSET:1252\n", 0),
            0u);
  for (const char* want :
       {"<CURDEF>NZD\n", "<DTSTART>20240401000000\n", "<DTEND>20250331235959\n", "<NAME>Ngaire &amp; Co &lt;x&gt;\n",
        "<TRNAMT>450.50\n", "<TRNTYPE>CREDIT\n<DTPOSTED>20240405120000\n", "<TRNTYPE>DEBIT\n", "<TRNAMT>-150.00\n",
        "<MEMO>1 Main St, Auckland - Fix tap for Marama and the sink\n", "<DTASOF>20250331235959\n"})
    EXPECT_THAT(o, HasSubstr(want)) << want;
  EXPECT_THAT(o, Not(HasSubstr("THEIRS")));
  // 0xC4 is the first byte of the macron letter in UTF-8, so finding it would mean the text was
  // passed through unconverted.
  EXPECT_EQ(o.find("\xC4"), std::string::npos);  // no UTF-8 left in a Windows-1252 body

  const auto path = std::filesystem::temp_directory_path() / ("tb-ofx-" + runtime::New() + ".ofx");
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // ofxdump opens it. Binary mode keeps the line ends as the handler wrote them.
  std::ofstream(path, std::ios::binary) << o;
  // ofxdump must be installed and on the PATH. Its error output is joined in because the check for
  // "ERROR" below reads it from there.
  auto [status, out] = run("ofxdump " + path.string() + " 2>&1");
  std::filesystem::remove(path);
  EXPECT_EQ(status, 0) << out;
  EXPECT_THAT(out, Not(HasSubstr("ERROR"))) << out;
  EXPECT_THAT(out, HasSubstr("450.5"));
  EXPECT_THAT(out, HasSubstr("-150"));

  // The ids of the lines stay when an earlier line is added.
  const std::regex fit("<FITID>(TB[0-9a-f]{24})\n");
  // The iterators keep pointers to this pattern and to the searched text, so both must outlive the
  // loop; a response body passed as a temporary lives until the call is over.
  const auto ids = [&](const std::string& s) {
    std::vector<std::string> v;
    for (auto it = std::sregex_iterator(s.begin(), s.end(), fit); it != std::sregex_iterator(); ++it)
      v.push_back((*it)[1]);
    return v;
  };
  const auto before = ids(o);
  ASSERT_EQ(before.size(), 2u);
  // Dated before the other two lines, so it takes the first place and moves them to the second and
  // third. Ids built from a line's position would change here, and an accounting program would
  // then take old lines for new ones.
  credit(owner, tn, "2024-04-01", 100);
  const auto after = ids(get(UIExportMyobOFX, owner, "/app/accounting/export-myob.ofx?year=2025").body);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[1], before[0]);
  EXPECT_EQ(after[2], before[1]);
  EXPECT_NE(after[0], before[0]);

  // The currency and the year both follow the owner (the request's host says nothing of them); a
  // year without lines still closes its blocks, and ofxdump reads the Australian file.
  t->ExecNoRLS("UPDATE owners SET jurisdiction = 'NSW' WHERE id = $1", {other});
  // For a New South Wales owner tax year 2021 ends on 30 June 2021, and no line falls in it: the
  // list closes straight after its dates and the balance is 0.00.
  const std::string empty = get(UIExportMyobOFX, other, "/app/accounting/export-myob.ofx?year=2021").body;
  EXPECT_THAT(empty, HasSubstr("<CURDEF>AUD\n"));
  EXPECT_THAT(empty, HasSubstr("<DTEND>20210630235959\n</BANKTRANLIST>\n<LEDGERBAL>\n<BALAMT>0.00\n"));
  // The $7.77 credit is dated 1 July 2024, the first day of the Australian tax year 2025, so it
  // also checks that the first day is included.
  const std::string au = get(UIExportMyobOFX, other, "/app/accounting/export-myob.ofx?year=2025").body;
  EXPECT_THAT(au, HasSubstr("<CURDEF>AUD\n"));
  std::ofstream(path, std::ios::binary) << au;
  auto [auStatus, auOut] = run("ofxdump " + path.string() + " 2>&1");
  std::filesystem::remove(path);
  EXPECT_EQ(auStatus, 0) << auOut;
  EXPECT_THAT(auOut, HasSubstr("AUD")) << auOut;
  EXPECT_THAT(auOut, HasSubstr("7.77")) << auOut;
}

TEST_F(Tax, AccountantCSVOfAnAustralianOwner) {
  t->ExecNoRLS("UPDATE owners SET jurisdiction = 'NSW', full_name = 'Kim Lee' WHERE id = $1", {owner});
  const std::string p = home(owner, "5 Harbour St", "Sydney", "AU", "NSW");
  // From 15 July to 30 June there are eleven whole months, plus one gives 12, so the file shows no
  // vacant month although the first two weeks were empty.
  const std::string tn = tenancy(owner, p, "2024-07-15", "Sam Tenant");
  credit(owner, tn, "2024-08-01", 80000, "RENT");
  // Categories are mapped to the tax ones: water charges and "Rates" both land in "Other
  // deductible expenses", which totals -50.00 + 0.00. The zero expense keeps its line and must
  // print as 0.00, without a minus.
  expense(owner, p, "water_charges", 5000, "2024-09-01", "Water");
  expense(owner, p, "advertising", 2000, "2024-09-02", "Ad");
  expense(owner, p, "maintenance", 3000, "2024-09-03", "Billed repair");
  expense(owner, p, "Rates", 0, "2024-09-04", "Zero");

  const http::Response res = get(UIExportAccountantCSV, owner, "/app/accounting/export-accountant.csv?year=2025");
  EXPECT_EQ(res.headers.Get("Content-Disposition"), "attachment; filename=\"tallowbrook-accountant-2025.csv\"");
  const auto path = std::filesystem::temp_directory_path() / ("tb-acc-" + runtime::New() + ".csv");
  ASSERT_EQ(res.body.rfind("\xEF\xBB\xBF", 0), 0u);  // the byte-order mark first
  std::ofstream(path, std::ios::binary) << res.body;
  // Python strips the byte-order mark through utf-8-sig and joins the fields with |, so an address
  // with a comma shows up as one field. newline="" leaves line ends to the csv module.
  auto [status, out] =
      run("/usr/bin/python3 -c 'import csv,sys; [print(\"|\".join(r)) for r in csv.reader(open(sys.argv[1], "
          "encoding=\"utf-8-sig\", newline=\"\"))]' " +
          path.string());
  std::filesystem::remove(path);
  ASSERT_EQ(status, 0) << out;
  // Cuts out the "Generated" line with its line end, to be put back into the expected text and
  // checked by itself afterwards. If the line is missing, substr throws and the test fails here.
  const std::string generated =
      out.substr(out.find("# Generated: "), out.find('\n', out.find("# Generated: ")) - out.find("# Generated: ") + 1);
  // The summary follows the tax categories' own order, not the dates: repairs come before
  // advertising although the advertisement was a day earlier. Empty records come back from Python
  // as blank lines.
  EXPECT_EQ(out,
            "# TallowBrook - Accounting Export\n"
            "# Tax year: 1 Jul 2024 - 30 Jun 2025\n"
            "# Landlord: Kim Lee\n" +
                generated +
                "\n# Property occupancy\n"
                "Property|Months Occupied|Months Vacant\n"
                "5 Harbour St, Sydney|12|0\n"
                "\n# Transaction detail\n"
                "Date|Property|Tax Category|Description|Payee/Tenant|Amount (AUD)\n"
                "2024-08-01|5 Harbour St, Sydney|Gross rents|RENT|Sam Tenant|800.00\n"
                "2024-09-01|5 Harbour St, Sydney|Other deductible expenses|Water||-50.00\n"
                "2024-09-02|5 Harbour St, Sydney|Advertising|Ad||-20.00\n"
                "2024-09-03|5 Harbour St, Sydney|Repairs and maintenance|Billed repair||-30.00\n"
                "2024-09-04|5 Harbour St, Sydney|Other deductible expenses|Zero||0.00\n"
                "\n# Summary by tax category\n"
                "Category|Total (AUD)\n"
                "Gross rents|800.00\n"
                "Repairs and maintenance|-30.00\n"
                "Advertising|-20.00\n"
                "Other deductible expenses|-50.00\n");
  // The owner's local date: 21:00 UTC on 28 February is 1 March in Sydney.
  EXPECT_EQ(generated, "# Generated: 1 Mar 2026\n");

  // A name with a comma quotes the whole record; the other owner's file has none of these lines.
  t->ExecNoRLS("UPDATE owners SET full_name = 'Lee, Kim' WHERE id = $1", {owner});
  EXPECT_THAT(get(UIExportAccountantCSV, owner, "/app/accounting/export-accountant.csv?year=2025").body,
              HasSubstr("\n\"# Landlord: Lee, Kim\"\n"));
  // The other owner has no property here, so the sections keep their headings and column names
  // with no rows. Still in New Zealand, this owner gets NZD and the IR3R categories instead of the
  // Australian ones.
  const std::string theirs = get(UIExportAccountantCSV, other, "/app/accounting/export-accountant.csv?year=2025").body;
  EXPECT_THAT(theirs, HasSubstr("Property,Months Occupied,Months Vacant\n\n# Transaction detail\n"));
  EXPECT_THAT(theirs, HasSubstr("# Generated: 1 Mar 2026\n"));  // Auckland is also on 1 March
  EXPECT_THAT(theirs, HasSubstr("Amount (NZD)\n\n# Summary by IR3R category\nCategory,Total (NZD)\n"));
  EXPECT_THAT(theirs, Not(HasSubstr("Harbour")));
}

}  // namespace
