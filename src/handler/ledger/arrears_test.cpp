/*
 * Runs the shared arrears cases over tenancytest::Fixture, then checks the rendered page itself:
 * which enforcement steps it prints, and how its tiles agree with its paged table. The page tests
 * seed through Rents, which writes rows straight into the store in an owner's scope instead of
 * posting forms, and then search the HTML that UIArrearsPage returns. They match exact text, so a
 * change of wording or markup in the templates can fail them with the figures still right.
 */
#include "handler/ledger/arrears.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "handler/ledger/arrears_cases.h"
#include "handler/ledger/arrears_watch_cases.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "ledger/money_seed_testing.h"
#include "runtime/ids.h"

using namespace handler;

TEST(ArrearsPage, PagesShowEveryTenantNameOfTheirRows) {
  tenancytest::Fixture f;
  arrearspagetest::RunPagedTenantNames(f.h, f.owner);
}

TEST(ArrearsPage, FiguresReminderAndOwnerIsolation) {
  tenancytest::Fixture f;
  std::string b = f.t.AddOwner("b@example.com");
  f.t->ExecNoRLS("UPDATE owners SET full_name = 'Olive Owner' WHERE id = $1", {f.owner});
  arrearspagetest::RunPageAndReminder(f.h, f.cfg, f.owner, "owner@example.com", b);
}

TEST(ArrearsPage, KeptRowsGiveTheFiguresWorkedOutInFullAfterEveryWrite) {
  tenancytest::Fixture f;
  // The second owner gets a let property of its own in the case, which must not turn up among
  // f.owner's rows or figures.
  arrearswatchtest::RunKeptRowsFollowEveryWrite(f.h, f.clock, f.owner, f.t.AddOwner("b@example.com"));
}

TEST(ArrearsPage, PagesPastTheFirstPropertiesInAddressOrder) {
  tenancytest::Fixture f;
  arrearswatchtest::RunPagesPastTheFirstProperties(f.h, f.owner, f.t.AddOwner("b@example.com"));
}

TEST(ArrearsPage, FiguresKeptOverSeveralWriteScopes) {
  tenancytest::Fixture f;
  arrearswatchtest::RunFiguresKeptOverSeveralWriteScopes(f.h, f.owner);
}

TEST(ArrearsPage, OwnerReadAgainstItsOwnPlacesDates) {
  tenancytest::Fixture f;
  arrearswatchtest::RunOwnPlacesDates(f.h, f.clock, f.owner);
}

TEST(ArrearsPage, KeptRowTestsInSQLAndCppAgreeWithCalcArrears) {
  tenancytest::Fixture f;
  arrearswatchtest::RunKeptRowTestsAgreeWithCalcArrears(f.h, f.clock, f.owner);
}

namespace {

// An owner's tenancies as the arrears page reads them (today is 2026-03-01 in New Zealand): each on
// a property of its own in the place given, with its weekly rent from its start and the rent paid.
struct Rents {
  // Held by reference, so the fixture must outlive this; owner is a copy, which lets two Rents act
  // for two owners over one fixture.
  tenancytest::Fixture& f;
  std::string owner;
  void exec(const std::string& sql, store::Args args) {
    f.h.DB->WithOwner(owner, [&](store::Querier& q) { q.Exec(sql, args); });
  }
  // The property and tenant go in first because the tenancy row names both. Returns the tenancy's
  // id, which pay() needs.
  std::string tenancy(const std::string& address, const std::string& city, const std::string& country,
                      const std::string& state, const std::string& start, int weeklyCents) {
    const std::string prop = runtime::New(), tenant = runtime::New(), id = runtime::New();
    exec(
        "INSERT INTO properties (id, owner_id, address_line1, city, country, state) VALUES ($1::uuid, $2::uuid, $3, $4, "
        "$5, NULLIF($6, ''))",
        {prop, owner, address, city, country, state});
    exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, $3)",
         {tenant, owner, "Tenant of " + address});
    // activated_at is what makes the tenancy live; a row with NULL there is a draft.
    exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) VALUES "
        "($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, NOW())",
        {id, owner, prop, tenant, start});
    // Rent belongs to the property, not the tenancy, so this takes prop where pay() takes the
    // tenancy's id.
    f.h.DB->WithOwner(owner, [&](store::Querier& q) { moneyseed::rent(q, owner, prop, start, weeklyCents); });
    return id;
  }
  void pay(const std::string& tenancyID, const std::string& date, int cents) {
    f.h.DB->WithOwner(owner, [&](store::Querier& q) { moneyseed::payment(q, owner, tenancyID, date, cents, "rent"); });
  }
  // The query carries its own "?". A status other than 200 is recorded with EXPECT, as ASSERT
  // cannot be used in a function that returns a value, so the body still goes back to the caller.
  std::string page(const std::string& query = "") {
    auto res = arrearspagetest::call(f.h, handler::UIArrearsPage,
                                     arrearspagetest::request(owner, "GET", "/app/arrears" + query));
    EXPECT_EQ(res.status, 200) << res.body;
    return res.body;
  }
};

}  // namespace

// The enforcement guide states the law of the places the account's tenancies are in: New
// Zealand's steps for a Napier tenancy, Queensland's for a Brisbane one.
TEST(ArrearsPage, GuideFollowsTheJurisdiction) {
  tenancytest::Fixture f;
  // One owner per country, so that neither page has a reason to show the other's steps.
  Rents nzRents{f, f.owner}, qldRents{f, f.t.AddOwner("q@example.com")};
  // $500 a week from three weeks back, nothing paid: $1,500 owed, more than twice the rent.
  const std::string napier = nzRents.tenancy("1 Main St", "Napier", "NZ", "", "2026-02-08", 50000);
  const std::string nz = nzRents.page();
  EXPECT_NE(nz.find("Day 21+"), std::string::npos);
  EXPECT_NE(nz.find("Practical tip"), std::string::npos);
  EXPECT_NE(nz.find("bg-red-50"), std::string::npos);
  qldRents.tenancy("2 Queen St", "Brisbane", "AU", "QLD", "2026-02-08", 50000);
  const std::string au = qldRents.page();
  // "Day 21+" and "Practical tip" were just found on the New Zealand page, so their absence here
  // shows that the steps were replaced, not added to.
  EXPECT_EQ(au.find("Day 21+"), std::string::npos);
  EXPECT_EQ(au.find("s.55"), std::string::npos);
  EXPECT_EQ(au.find("s.56"), std::string::npos);
  EXPECT_EQ(au.find("Practical tip"), std::string::npos);
  EXPECT_NE(au.find("giving the tenant 7 days to pay"), std::string::npos);
  EXPECT_NE(au.find("Apply to the Queensland Civil and Administrative Tribunal (QCAT)"), std::string::npos);
  const size_t guide = au.find("Enforcement guide");
  ASSERT_NE(guide, std::string::npos);
  size_t items3 = 0, ul = au.find("<ul", guide);
  // Counts the bare <li> tags of the first list after the guide's heading, up to its first </ul>.
  // An item with attributes would not be counted, and with no list at all the count stays 0 and
  // the check below fails.
  for (size_t p = au.find("<li>", ul); p != std::string::npos && p < au.find("</ul>", ul); p = au.find("<li>", p + 1))
    ++items3;
  EXPECT_EQ(items3, 3u);

  // Paid up everywhere: no guide, no button.
  nzRents.pay(napier, "2026-02-20", 150000);
  const std::string paid = nzRents.page();
  EXPECT_EQ(paid.find("Enforcement guide"), std::string::npos);
  EXPECT_EQ(paid.find("remind-now"), std::string::npos);
  EXPECT_NE(paid.find("$0"), std::string::npos);
}

TEST(ArrearsPage, TilesCountEveryTenancyTheTableShowsAPage) {
  // 120 tenancies of $10 a week from a week back, every third unpaid: the tiles sum all of them,
  // the table shows 50 a page in address order.
  tenancytest::Fixture f;
  Rents rents{f, f.owner};
  for (int i = 0; i < 120; ++i) {
    char address[16];
    // Zero-padded so that address order is number order; unpadded, "Lane 10" would sort before
    // "Lane 2".
    std::snprintf(address, sizeof address, "Lane %03d", i);
    // One week is owed by 1 March. i % 3 == 0 leaves 40 of the 120 unpaid, so 40 x $10 = $400.
    const std::string id = rents.tenancy(address, "Napier", "NZ", "", "2026-02-22", 1000);
    if (i % 3 != 0) rents.pay(id, "2026-02-22", 1000);
  }
  auto rows = [](const std::string& body) {
    int n = 0;
    // ++at steps past the match just found; without it the search would find the same link for
    // ever.
    for (size_t at = 0; (at = body.find("data-href=\"/app/tenancies/", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  const struct {
    // firstRow need not be the top row, just one on the page: for page 3 it is Lane 119, the last.
    // absent is a lane from another page.
    int asked, rows;
    std::string showing, firstRow, absent;
  } cases[] = {
      {1, 50, "Showing 1-50 of 120", "Lane 000", "Lane 050"},
      {2, 50, "Showing 51-100 of 120", "Lane 050", "Lane 100"},
      {3, 20, "Showing 101-120 of 120", "Lane 119", "Lane 099"},
      {9, 20, "Showing 101-120 of 120", "Lane 100", "Lane 000"},  // past the end: the last
  };
  for (const auto& c : cases) {
    const std::string body = rents.page("?page=" + std::to_string(c.asked));
    EXPECT_EQ(rows(body), c.rows) << c.asked;
    EXPECT_NE(body.find(c.showing), std::string::npos) << c.asked;
    EXPECT_NE(body.find(c.firstRow), std::string::npos) << c.asked;
    EXPECT_EQ(body.find(c.absent), std::string::npos) << c.asked;
    // Tiles: 120 active, 40 in arrears, $400 owed, 80 paid up, whichever page.
    EXPECT_NE(body.find(">120</div>"), std::string::npos) << c.asked;
    // The bracket before and the tag after pin the whole figure; a bare 40 would also match "Lane
    // 040" or "$400".
    EXPECT_NE(body.find(">40</div>"), std::string::npos) << c.asked;
    EXPECT_NE(body.find(">$400</div>"), std::string::npos) << c.asked;
    EXPECT_NE(body.find(">80</div>"), std::string::npos) << c.asked;
  }
  // 120 rows at 50 a page make three pages, so the first page must link to the third.
  EXPECT_NE(rents.page().find("href=\"/app/arrears?page=3\""), std::string::npos);
  // A short list has no page links.
  Rents few{f, f.t.AddOwner("few@example.com")};
  // Ten rows fit on one page. They need another owner because f.owner already has 120.
  for (int i = 0; i < 10; ++i) few.tenancy("Road " + std::to_string(i), "Napier", "NZ", "", "2026-02-22", 1000);
  EXPECT_EQ(few.page().find("/app/arrears?page="), std::string::npos);
}
