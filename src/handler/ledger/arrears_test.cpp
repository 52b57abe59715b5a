#include "handler/ledger/arrears.h"

#include <gtest/gtest.h>

#include "handler/ledger/arrears_scenario_test.h"
#include "handler/tenancies/tenancy_fixture_test.h"
#include "jurisdiction/config.h"
#include "jurisdiction/context.h"
#include "templates/ledger/arrears.h"

using namespace handler;

TEST(ArrearsPage, FiguresReminderAndOwnerIsolation) {
  tenancytest::Fixture f;
  std::string b = f.t.AddOwner("b@example.com");
  f.t->ExecNoRLS("UPDATE owners SET full_name = 'Olive Owner' WHERE id = $1", {f.owner});
  arrearspagetest::RunPageAndReminder(f.h, f.cfg, f.owner, "owner@example.com", b);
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
  EXPECT_NE(paid.find("$0.00"), std::string::npos);
}
