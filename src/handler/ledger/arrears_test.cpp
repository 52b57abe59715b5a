#include "handler/ledger/arrears.h"

#include <gtest/gtest.h>

#include "handler/ledger/arrears_scenario_test.h"
#include "handler/ledger/arrears_watch_scenario_test.h"
#include "handler/tenancies/tenancy_fixture_test.h"
#include "jurisdiction/config.h"
#include "jurisdiction/context.h"
#include "templates/ledger/arrears.h"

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

TEST(ArrearsPage, GuideFollowsTheJurisdiction) {
  std::vector<html::ArrearsItem> items{{"t1", "1 Main St, Napier", "Ann", 50000, "weekly", 100001, 15}};
  auto render = [&](const jurisdiction::Config& rules) {
    http::RequestContext ctx;
    ctx.locale = "en";
    jurisdiction::WithJurisdiction(ctx, rules);
    html::Html out;
    html::ArrearsPage(out, ctx, items, "");
    return out.str();
  };
  const std::string nz = render(jurisdiction::Get("NZ", ""));
  EXPECT_NE(nz.find("Day 21+"), std::string::npos);
  EXPECT_NE(nz.find("Practical tip"), std::string::npos);
  EXPECT_NE(nz.find("bg-red-50"), std::string::npos);  // 1000.01 owed on a 500 rent
  const jurisdiction::Config& qld = jurisdiction::Get("AU", "QLD");
  const std::string au = render(qld);
  EXPECT_EQ(au.find("Day 21+"), std::string::npos);
  EXPECT_EQ(au.find("s.55"), std::string::npos);
  EXPECT_EQ(au.find("s.56"), std::string::npos);
  EXPECT_EQ(au.find("Practical tip"), std::string::npos);
  EXPECT_NE(au.find("giving the tenant 7 days to pay"), std::string::npos);
  EXPECT_NE(au.find("Apply to the Queensland Civil and Administrative Tribunal (QCAT)"), std::string::npos);
  size_t items3 = 0, ul = au.find("<ul");
  for (size_t p = au.find("<li>", ul); p != std::string::npos && p < au.find("</ul>", ul); p = au.find("<li>", p + 1))
    ++items3;
  EXPECT_EQ(items3, 3u);

  // Paid up everywhere: no guide, no button.
  items[0].ArrearsCents = 0;
  const std::string paid = render(jurisdiction::Get("NZ", ""));
  EXPECT_EQ(paid.find("Enforcement guide"), std::string::npos);
  EXPECT_EQ(paid.find("remind-now"), std::string::npos);
  EXPECT_NE(paid.find("$0"), std::string::npos);
}

TEST(ArrearsPage, TilesCountEveryTenancyTheTableShowsAPage) {
  // 120 tenancies, every third in arrears of $10: the tiles sum all of them, the table 50 a page.
  std::vector<html::ArrearsItem> items;
  for (int i = 0; i < 120; ++i)
    items.push_back({"t" + std::to_string(i), std::to_string(i) + " Main St, Napier", "Ann", 50000, "weekly",
                     i % 3 == 0 ? 1000 : 0, i % 3 == 0 ? 4 : 0});
  http::RequestContext ctx;
  ctx.locale = "en";
  jurisdiction::WithJurisdiction(ctx, jurisdiction::Get("NZ", ""));
  auto render = [&](int page) {
    html::Html out;
    html::ArrearsPage(out, ctx, items, "", page);
    return out.str();
  };
  auto rows = [](const std::string& body) {
    int n = 0;
    for (size_t at = 0; (at = body.find("data-href=\"/app/tenancies/", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  const struct {
    int asked, rows;
    std::string showing, firstRow, absent;
  } cases[] = {
      {1, 50, "Showing 1-50 of 120", "/app/tenancies/t0\"", "/app/tenancies/t50\""},
      {2, 50, "Showing 51-100 of 120", "/app/tenancies/t50\"", "/app/tenancies/t100\""},
      {3, 20, "Showing 101-120 of 120", "/app/tenancies/t119\"", "/app/tenancies/t99\""},
      {9, 20, "Showing 101-120 of 120", "/app/tenancies/t100\"", "/app/tenancies/t0\""},  // past the end: the last
  };
  for (const auto& c : cases) {
    const std::string body = render(c.asked);
    EXPECT_EQ(rows(body), c.rows) << c.asked;
    EXPECT_NE(body.find(c.showing), std::string::npos) << c.asked;
    EXPECT_NE(body.find(c.firstRow), std::string::npos) << c.asked;
    EXPECT_EQ(body.find(c.absent), std::string::npos) << c.asked;
    // Tiles: 120 active, 40 in arrears, $400 owed, 80 paid up, whichever page.
    EXPECT_NE(body.find(">120</div>"), std::string::npos) << c.asked;
    EXPECT_NE(body.find(">40</div>"), std::string::npos) << c.asked;
    EXPECT_NE(body.find(">$400</div>"), std::string::npos) << c.asked;
    EXPECT_NE(body.find(">80</div>"), std::string::npos) << c.asked;
  }
  EXPECT_NE(render(1).find("href=\"/app/arrears?page=3\""), std::string::npos);
  // A short list has no page links.
  items.resize(10);
  EXPECT_EQ(render(1).find("/app/arrears?page="), std::string::npos);
}
