// The home page on SQLite: the property-manager redirect, the checklist and its skip cookie, rent
// statuses with the arrears overlay, the portfolio line, charts, reminders, quick actions, the
// feed and owner isolation.
#include "handler/dashboard/dashboard.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <tuple>
#include <vector>

#include "handler/dashboard/arrears_figures_cases.h"
#include "handler/dashboard/feed.h"
#include "handler/dashboard/income_panels_cases.h"
#include "handler/dashboard/portfolio_figures_kept_cases.h"
#include "handler/dashboard/property_todays_cases.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "jurisdiction/config.h"
#include "ledger/money_fixture_testing.h"
#include "ledger/money_seed_testing.h"
#include "middleware/session_auth.h"
#include "money/expense_months_cases.h"
#include "money/expenses_cases.h"
#include "money/ledger_counts_cases.h"
#include "rent/periods.h"
#include "store/testing/testdb.h"

using namespace handler;

namespace {

size_t dashboardCountOf(const std::string& s, const std::string& needle) {
  size_t n = 0;
  for (size_t at = s.find(needle); at != std::string::npos; at = s.find(needle, at + 1)) ++n;
  return n;
}

// Today is 2026-03-01 in New Zealand (the fixture's clock: 21:00 UTC on 28 February).
std::string day(int n) { return rent::FormatDate(*rent::ParseDate("2026-03-01") + std::chrono::days{n}); }

struct Dash : tenancytest::Fixture {
  std::string tenancy(const std::string& prop, int weeklyRent, const std::string& start = "2026-01-05",
                      const std::string& end = "") {
    std::string id = runtime::New();
    t->ExecNoRLS(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, activated_at) "
        "VALUES ($1, $2, $3, $4, $5, NULLIF($6, ''), $5)",
        {id, owner, prop, tenant("Ann Lee"), start, end});
    if (weeklyRent > 0)
      t->WithOwner(owner, [&](store::Querier& q) { moneyseed::rent(q, owner, prop, start, weeklyRent); });
    return id;
  }
  // A credit matched to the tenancy, dated `date`, matched at `matchedAt` (UTC text).
  void payment(const std::string& tenancyID, int cents, const std::string& date,
               const std::string& matchedAt = "2026-02-28 20:00:00") {
    t->WithOwner(owner, [&](store::Querier& q) {
      const std::string txn = moneyseed::payment(q, owner, tenancyID, date, cents, "rent");
      moneyfixture::matchMadeAt(q, owner, txn, matchedAt);
    });
  }
  http::Response page(const std::string& who = "", const std::string& country = "NZ", bool skip = false,
                      const std::string& path = "/app/") {
    // The site the request came by, and the account's own law read as the session's middleware
    // reads it: the account's decides.
    auto req = tenancytest::siteAccountRequest(h, who.empty() ? owner : who, "GET", path, country);
    if (skip) req.headers.Set("Cookie", "tb_onboarding_skip=1");
    http::Response res;
    UIDashboard(h, req, res);
    return res;
  }
};

}  // namespace

TEST(Dashboard, PropertyManagersGoToTheirConsoleWithoutAQuery) {
  // The accounts' facts are read as the session reads them; the handler gets no database.
  storetest::TestDB t;
  const std::string manager = t.AddOwner("pm@example.com", "NZ", "pm"), landlord = t.AddOwner("l@example.com");
  runtime::Config cfg;
  Handler h;  // no database: any query would fail the test
  h.Cfg = &cfg;
  auto req = tenancytest::request(manager, "GET", "/app/");
  ASSERT_TRUE(middleware::LoadSignedInAccount(t.db(), req.ctx, manager));
  http::Response res;
  UIDashboard(h, req, res);
  EXPECT_EQ(res.status, 303);
  EXPECT_EQ(res.headers.Get("Location"), "/app/pm/");
  req = tenancytest::request(landlord, "GET", "/app/");
  ASSERT_TRUE(middleware::LoadSignedInAccount(t.db(), req.ctx, landlord));
  req.ctx.aclRole = "accountant";
  http::Response accountant;
  UIDashboard(h, req, accountant);
  EXPECT_EQ(accountant.headers.Get("Location"), "/app/transactions");
}

TEST(Dashboard, FirstVisitChecklistQuickActionsAndTheSkipCookie) {
  Dash f;
  auto res = f.page();
  ASSERT_EQ(res.status, 200) << res.body;
  const auto& b = res.body;
  EXPECT_NE(b.find("<h1 class=\"text-lg font-semibold text-gray-900\">Dashboard</h1>"), std::string::npos);
  EXPECT_NE(b.find("line-through\">Create your account</span>"), std::string::npos);
  EXPECT_NE(b.find("Add your first property \u2192"), std::string::npos);
  EXPECT_NE(b.find("No upcoming reminders."), std::string::npos);
  EXPECT_NE(b.find("New to TallowBrook?"), std::string::npos);
  EXPECT_EQ(b.find("Needs attention"), std::string::npos);  // no property: no strips
  EXPECT_EQ(b.find("Recent Activity"), std::string::npos);
  EXPECT_EQ(b.find("chart.umd.js"), std::string::npos);
  // Every target served (no router in a test): seven quick actions in New Zealand, six in Australia.
  EXPECT_EQ(dashboardCountOf(b, "group flex items-center justify-between"), 7u);
  EXPECT_NE(b.find("Lodge a bond"), std::string::npos);
  // An account made New South Welsh by a property of the state added through its form, on the
  // New Zealand site.
  const std::string nsw = f.t.AddOwner("nsw@example.com");
  ASSERT_EQ(tenancytest::addStateProperty(f.h, nsw, "1 George St", "Sydney", "2000", "NSW"), 303);
  auto au = f.page(nsw, "NZ").body;
  EXPECT_EQ(dashboardCountOf(au, "group flex items-center justify-between"), 6u);
  EXPECT_EQ(au.find("Lodge a bond"), std::string::npos);

  // Without a router entry for a wizard, its quick action and checklist step are left out.
  struct Some : http::RouteLookup {
    bool Has(std::string_view, std::string_view path) const override {
      return path.rfind("/app/", 0) == 0 && path != "/app/transactions/import";
    }
  } some;
  auto req = tenancytest::request(f.owner, "GET", "/app/");
  req.ctx.routes = &some;
  http::Response partial;
  UIDashboard(f.h, req, partial);
  EXPECT_EQ(partial.body.find("Start a tenancy"), std::string::npos);
  EXPECT_EQ(partial.body.find("Import bank transactions"), std::string::npos);
  EXPECT_NE(partial.body.find("Add your first tenant"), std::string::npos);

  auto skipReq = tenancytest::request(f.owner, "POST", "/app/onboarding/skip");
  http::Response skip;
  UIOnboardingSkip(f.h, skipReq, skip);
  EXPECT_EQ(skip.status, 303);
  EXPECT_EQ(skip.headers.Get("Location"), "/app/");
  EXPECT_EQ(skip.headers.Get("Set-Cookie"), "tb_onboarding_skip=1; Path=/; Max-Age=2592000; HttpOnly; SameSite=Lax");

  // Skipped: no checklist; an owner with a property then gets up to three suggestions.
  f.property();
  auto skipped = f.page("", "NZ", true).body;
  EXPECT_EQ(skipped.find("Skip for now"), std::string::npos);
  EXPECT_EQ(dashboardCountOf(skipped, "data-suggestion-id="), 3u);
  EXPECT_NE(skipped.find("data-suggestion-id=\"add-tradies\""), std::string::npos);
  EXPECT_NE(skipped.find("/static/dashboard.js"), std::string::npos);
  // With everything but a bank connection done, the checklist stays.
  EXPECT_NE(f.page().body.find("Skip for now"), std::string::npos);
}

TEST(Dashboard, RentStatusesFollowTheArrearsEngineAndTheLastPayment) {
  EXPECT_EQ(rentStatus("weekly", 6), "received");
  EXPECT_EQ(rentStatus("weekly", 7), "received");
  EXPECT_EQ(rentStatus("weekly", 10), "due_soon");
  EXPECT_EQ(rentStatus("weekly", 15), "overdue");
  EXPECT_EQ(rentStatus("monthly", 30), "received");
  EXPECT_EQ(rentStatus("weekly", std::nullopt), "overdue");

  Dash f;
  // Without rent the engine lists nothing: the last payment decides.
  std::string pA = f.property(f.owner, "1 A St"), pB = f.property(f.owner, "2 B St"),
              pC = f.property(f.owner, "3 C St");
  std::string a = f.tenancy(pA, 0), b = f.tenancy(pB, 0), c = f.tenancy(pC, 0);
  f.payment(a, 100, day(-6));
  f.payment(b, 100, day(-10));
  f.payment(c, 100, day(-15));
  // With rent: paid up long ago is received; owing is overdue despite yesterday's payment.
  std::string pD = f.property(f.owner, "4 D St"), pE = f.property(f.owner, "5 E St"),
              pF = f.property(f.owner, "6 F St");
  std::string d = f.tenancy(pD, 10000, "2026-02-23");
  f.payment(d, 200000, "2025-12-01");
  std::string e = f.tenancy(pE, 50000, "2026-02-02");
  f.payment(e, 100, day(-1));
  f.tenancy(pF, 0, "2025-01-01", day(-1));  // ended yesterday: the property is vacant
  // Monthly rent is shown a month at a time; a tenancy that starts later neither received nor owes.
  std::string pG = f.property(f.owner, "7 G St"), pH = f.property(f.owner, "8 H St");
  std::string g = f.tenancy(pG, 0, "2026-02-01");
  f.t->WithOwner(f.owner,
                 [&](store::Querier& q) { moneyseed::rent(q, f.owner, pG, "2026-02-01", 57692, "monthly", 250000); });
  f.payment(g, 250000, "2026-02-01");
  f.payment(g, 250000, day(0));
  std::string h = f.tenancy(pH, 65000, day(20));
  f.t->ExecNoRLS("UPDATE tenancies SET bond_amount_cents = 260000 WHERE id = $1", {h});

  auto body = f.page().body;
  auto statusOf = [&](const std::string& addr) {
    size_t at = body.find(addr + ", Napier</span>");
    if (at == std::string::npos) at = body.find(addr + ", Napier</p>");
    if (at == std::string::npos) return std::string("missing");
    size_t end = body.find("</li>", at);
    for (const char* s : {"Received", "Due soon", "Overdue", "No active tenancy"})
      if (body.find(std::string(">") + s + "<", at) < end) return std::string(s);
    return std::string("none");
  };
  EXPECT_EQ(statusOf("1 A St"), "Received");
  EXPECT_EQ(statusOf("2 B St"), "Due soon");
  EXPECT_EQ(statusOf("3 C St"), "Overdue");
  EXPECT_EQ(statusOf("4 D St"), "Received");
  EXPECT_EQ(statusOf("5 E St"), "Overdue");
  EXPECT_EQ(statusOf("6 F St"), "No active tenancy");
  EXPECT_EQ(statusOf("7 G St"), "Received");
  EXPECT_EQ(statusOf("8 H St"), "none");
  EXPECT_NE(body.find(">Starts 21 Mar 2026<"), std::string::npos);
  for (const char* rent : {">$100/wk<", ">$500/wk<", ">$2,500/mo<", ">$650/wk<"})
    EXPECT_NE(body.find(rent), std::string::npos) << rent;
  EXPECT_NE(body.find("href=\"/app/tenancies/" + a + "\""), std::string::npos);
  // Seven tenanted of eight; E owes four weeks from 2 February, less the 100 cents paid.
  EXPECT_NE(body.find(">8</strong> properties"), std::string::npos);
  EXPECT_NE(body.find(">7</strong> tenanted"), std::string::npos);
  EXPECT_NE(body.find("$1,999 arrears"), std::string::npos);
  EXPECT_NE(body.find("Arrears: $1,999"), std::string::npos);
  EXPECT_NE(body.find("1 vacant"), std::string::npos);
  // The weekly rents summed say so: 100 + 500 + 576.92 + 650.
  EXPECT_NE(body.find(">$1,826.92 a week, all tenancies<"), std::string::npos);
  // The property without capital value: no CV, no yield.
  EXPECT_EQ(body.find("Portfolio CV"), std::string::npos);
  EXPECT_EQ(body.find("gross yield"), std::string::npos);
  // Matched credits in the last year draw the financial overview.
  EXPECT_NE(body.find("Financial Overview"), std::string::npos);
  EXPECT_NE(body.find("/static/chart.umd.js"), std::string::npos);

  // Another owner sees none of it.
  std::string other = f.t.AddOwner("other@example.com");
  auto theirs = f.page(other).body;
  EXPECT_EQ(theirs.find("Napier"), std::string::npos);
  EXPECT_EQ(theirs.find("Arrears:"), std::string::npos);
  EXPECT_EQ(theirs.find("Rent received"), std::string::npos);
}

// 52 properties, every other one let: the rent status list shows 50 a page by address, with links
// to the other page that come back to the list; the figures above it count all 52 on every page.
TEST(Dashboard, RentStatusListIsPagedAndTheFiguresCountEveryProperty) {
  Dash f;
  for (int i = 1; i <= 52; ++i) {
    const std::string p = f.property(f.owner, fmt::format("Paged St {:02d}", i));
    if (i % 2 == 0) f.tenancy(p, 0);
  }
  const struct {
    std::string path;
    size_t rows;
    std::string showing, firstShown, lastShown, hidden, link;
  } cases[] = {
      {"/app/", 50, "Showing 1-50 of 52", "Paged St 01", "Paged St 50", "Paged St 51", "/app/?page=2#rent-status"},
      {"/app/?page=2", 2, "Showing 51-52 of 52", "Paged St 51", "Paged St 52", "Paged St 50",
       "/app/?page=1#rent-status"},
      // Past the last page, and a page that does not read: the last and the first.
      {"/app/?page=9", 2, "Showing 51-52 of 52", "Paged St 51", "Paged St 52", "Paged St 50",
       "/app/?page=1#rent-status"},
      {"/app/?page=x", 50, "Showing 1-50 of 52", "Paged St 01", "Paged St 50", "Paged St 51",
       "/app/?page=2#rent-status"},
  };
  for (const auto& c : cases) {
    const auto res = f.page("", "NZ", true, c.path);
    ASSERT_EQ(res.status, 200) << c.path;
    const std::string& body = res.body;
    EXPECT_EQ(dashboardCountOf(body, " St "), c.rows) << c.path;  // " St " is in the list's addresses only
    EXPECT_NE(body.find(c.showing), std::string::npos) << c.path;
    for (const auto& shown : {c.firstShown, c.lastShown})
      EXPECT_NE(body.find(shown + ", Napier<"), std::string::npos) << c.path << shown;
    EXPECT_EQ(body.find(c.hidden + ", Napier<"), std::string::npos) << c.path;
    EXPECT_NE(body.find("href=\"" + c.link + "\""), std::string::npos) << c.path;
    EXPECT_NE(body.find("id=\"rent-status\""), std::string::npos) << c.path;
    EXPECT_NE(body.find(">52</strong> properties"), std::string::npos) << c.path;
    EXPECT_NE(body.find(">26</strong> tenanted"), std::string::npos) << c.path;
    EXPECT_NE(body.find("26 vacant"), std::string::npos) << c.path;
  }
  // A list of one page has no page links.
  Dash small;
  small.tenancy(small.property(small.owner, "1 A St"), 0);
  EXPECT_EQ(small.page("", "NZ", true).body.find("Showing "), std::string::npos);
}

// The figures above the list count the tenancies of every page, each as the list would show it:
// the rows of the second page (one owing, one that starts later with its rent from its start and a
// rent change dated ahead of both, one ending soon without rent) count on the first, and the
// first's vacant properties on the second.
TEST(Dashboard, FiguresCountTheRowsOfEveryPage) {
  Dash f;
  for (int i = 1; i <= 50; ++i) f.property(f.owner, fmt::format("Paged St {:02d}", i));
  const std::string xen = f.property(f.owner, "Xen Rd"), yew = f.property(f.owner, "Yew Rd"),
                    zed = f.property(f.owner, "Zed Rd");
  f.tenancy(xen, 0, "2025-06-01", day(30));
  f.tenancy(xen, 0, "2024-01-01", day(-1));  // ended yesterday: not counted
  const std::string upcoming = f.tenancy(yew, 65050, day(20));
  f.t->ExecNoRLS("UPDATE tenancies SET bond_amount_cents = 260000 WHERE id = $1", {upcoming});
  const std::string owing = f.tenancy(zed, 50000, "2026-02-02");
  f.payment(owing, 100, day(-1));
  // Rent changes dated ahead: neither is in force yet for the tenancy it would change.
  for (const auto& [prop, date, cents] : {std::tuple{yew, day(40), 70000}, std::tuple{zed, day(10), 60000}})
    f.t->WithOwner(f.owner, [&](store::Querier& q) { moneyseed::rent(q, f.owner, prop, date, cents); });
  f.t->ExecNoRLS("UPDATE properties SET capital_value_cents = 100000000 WHERE id = $1", {zed});
  for (const std::string path : {"/app/", "/app/?page=2"}) {
    const auto res = f.page("", "NZ", true, path);
    ASSERT_EQ(res.status, 200) << path;
    const std::string& b = res.body;
    EXPECT_NE(b.find(">53</strong> properties"), std::string::npos) << path;
    EXPECT_NE(b.find(">3</strong> tenanted"), std::string::npos) << path;
    EXPECT_NE(b.find("50 vacant"), std::string::npos) << path;
    EXPECT_NE(b.find("Arrears: $1,999"), std::string::npos) << path;
    EXPECT_NE(b.find("Rent arrears on 1 tenancy"), std::string::npos) << path;
    EXPECT_NE(b.find("1 bond not yet lodged"), std::string::npos) << path;
    EXPECT_NE(b.find(">$1,150.50 a week, all tenancies<"), std::string::npos) << path;
    // A year of each rent in force over the capital value: 52 x $1,150.50 / $1,000,000.
    EXPECT_NE(b.find(">6.0%</strong> gross yield"), std::string::npos) << path;
    EXPECT_NE(b.find("Xen Rd, Napier"), std::string::npos) << path;  // ending soon, on both pages
  }
  const std::string second = f.page("", "NZ", true, "/app/?page=2").body;
  EXPECT_NE(second.find("Showing 51-53 of 53"), std::string::npos);
  EXPECT_EQ(second.find("Paged St 50, Napier<"), std::string::npos);
  EXPECT_NE(second.find(">Starts 21 Mar 2026<"), std::string::npos);
  for (const char* rent : {">$650.50/wk<", ">$500/wk<"}) EXPECT_NE(second.find(rent), std::string::npos) << rent;
  EXPECT_EQ(second.find(">$700/wk<"), std::string::npos);
  EXPECT_EQ(second.find(">$600/wk<"), std::string::npos);
}

// The bonds to lodge and three of the suggestions' checks come from the page's one read of the
// properties and current tenancies: an ended tenancy counts for none of them.
TEST(Dashboard, BondTaskAndSuggestionChecksFromTheCurrentTenancies) {
  // Only the pages of the task and of those three suggestions are served.
  struct Served : http::RouteLookup {
    bool Has(std::string_view, std::string_view path) const override {
      return path == "/lodge-bond" || path == "/app/tenancies" || path == "/app/properties";
    }
  } served;
  struct Case {
    const char* name;
    bool bond, lodged, autoReminders, healthy, ended;
    int bondsToLodge;  // 0: no task
    std::vector<std::string> suggestions;
  };
  const std::vector<Case> cases = {
      {"nothing done", false, false, false, false, false, 0, {"auto-reminders", "healthy-homes", "record-bond"}},
      {"all done, bond not lodged", true, false, true, true, false, 1, {}},
      {"bond lodged", true, true, false, false, false, 0, {"auto-reminders", "healthy-homes"}},
      {"only an ended tenancy has them",
       true,
       false,
       true,
       false,
       true,
       0,
       {"auto-reminders", "healthy-homes", "record-bond"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dash f;
    std::string p = f.property();
    std::string current = f.tenancy(p, 50000, "2026-01-05");
    std::string flagged = c.ended ? f.tenancy(p, 0, "2025-01-05", "2025-12-31") : current;
    f.t->ExecNoRLS(
        "UPDATE tenancies SET bond_amount_cents = $2, bond_lodged = $3, auto_reminders_enabled = $4 "
        "WHERE id = $1",
        {flagged, c.bond ? 180000 : 0, c.lodged, c.autoReminders});
    if (c.healthy)
      f.t->ExecNoRLS(
          "UPDATE properties SET hh_insulation_compliant = 1, hh_heating_compliant = 1, "
          "hh_ventilation_compliant = 1, hh_moisture_compliant = 1, hh_draught_compliant = 1 WHERE id = $1",
          {p});
    auto req = tenancytest::siteAccountRequest(f.h, f.owner, "GET", "/app/", "NZ");
    req.ctx.routes = &served;
    req.headers.Set("Cookie", "tb_onboarding_skip=1");
    http::Response res;
    UIDashboard(f.h, req, res);
    ASSERT_EQ(res.status, 200) << res.body;
    std::vector<std::string> shown;
    for (size_t at = res.body.find("data-suggestion-id=\""); at != std::string::npos;
         at = res.body.find("data-suggestion-id=\"", at + 1)) {
      const size_t from = at + 20;
      shown.push_back(res.body.substr(from, res.body.find('"', from) - from));
    }
    EXPECT_EQ(shown, c.suggestions);
    if (c.bondsToLodge > 0)
      EXPECT_NE(res.body.find(std::to_string(c.bondsToLodge) +
                              (c.bondsToLodge == 1 ? " bond not yet lodged" : " bonds not yet lodged")),
                std::string::npos);
    else EXPECT_EQ(res.body.find("not yet lodged"), std::string::npos);
  }
}

TEST(Dashboard, PortfolioCardsAndCharts) {
  html::DashboardData d;
  http::RequestContext ctx;
  ctx.locale = "en";
  EXPECT_EQ(grossYield(2600000, 100000000), "2.6%");
  EXPECT_EQ(grossYield(0, 100000000), "-");
  EXPECT_EQ(grossYield(2600000, 0), "-");
  d.PropertyCount = 2;
  d.ActiveTenancies = 1;
  d.ArrearsCents = 150050;
  html::Html h;
  html::needsAttention(h, ctx, d);
  html::arrearsCard(h, ctx, d.ArrearsCents);
  html::portfolioOverview(h, ctx, d);
  std::string b = h.take();
  EXPECT_NE(b.find("\u26a0 $1,500.50 arrears"), std::string::npos);
  EXPECT_NE(b.find("Arrears: $1,500.50"), std::string::npos);
  EXPECT_EQ(b.find("/wk"), std::string::npos);
  EXPECT_EQ(dashboardCountOf(b, "&middot;"), 1u);  // properties and tenanted only
  EXPECT_NE(b.find(">2</strong> properties"), std::string::npos);
  d.PropertyCount = 1;
  html::portfolioOverview(h, ctx, d);
  EXPECT_NE(h.take().find(">1</strong> property<"), std::string::npos);

  d.MonthlyFinancials = {{"Jan 26", 100000, 200050}, {"Feb 26", 50000, 0}};
  for (int i = 0; i < 7; ++i) d.PropertyIncomes.push_back({"P" + std::to_string(i), 1000 - i});
  html::financialCharts(h, ctx, d);
  b = h.take();
  EXPECT_NE(b.find(">$1,500<"), std::string::npos);
  EXPECT_NE(b.find(">$2,000.50<"), std::string::npos);
  EXPECT_NE(b.find(">-$500.50<"), std::string::npos);
  EXPECT_NE(b.find("data-labels=\"[&#34;Jan 26&#34;,&#34;Feb 26&#34;]\""), std::string::npos);
  EXPECT_NE(b.find("data-income=\"[100000,50000]\""), std::string::npos);
  EXPECT_NE(b.find("id=\"tb-property-chart\""), std::string::npos);
  EXPECT_NE(b.find("data-values=\"[1000,999,998,997,996,995,994]\""), std::string::npos);
  // Past the chart's slices: the largest by name, the rest as one slice holding their sum.
  for (size_t more : {size_t{4}, size_t{5}}) {
    d.PropertyIncomes.clear();
    for (size_t i = 0; i < html::kChartPropertySlices + more - 1; ++i)
      d.PropertyIncomes.push_back({"P" + std::to_string(i), 1000 - static_cast<std::int64_t>(i)});
    html::financialCharts(h, ctx, d);
    b = h.take();
    const std::string labels = b.substr(b.find("data-labels", b.find("tb-chart-property")));
    EXPECT_NE(labels.find("&#34;P8&#34;,&#34;" + std::to_string(more) + " other properties&#34;]"), std::string::npos)
        << more;
    EXPECT_EQ(labels.find("&#34;P9&#34;"), std::string::npos);
  }
  EXPECT_NE(b.find("data-values=\"[1000,999,998,997,996,995,994,993,992,4945]\""), std::string::npos);
  d.PropertyIncomes.clear();
  for (size_t i = 0; i < html::kChartPropertySlices + 1; ++i)
    d.PropertyIncomes.push_back({"P" + std::to_string(i), 10});
  html::financialCharts(h, ctx, d);
  EXPECT_NE(h.take().find("&#34;P8&#34;,&#34;2 other properties&#34;]"), std::string::npos);
  d.PropertyIncomes.clear();
  html::financialCharts(h, ctx, d);
  b = h.take();
  EXPECT_EQ(b.find("tb-chart-property"), std::string::npos);
  EXPECT_EQ(b.find("Income by Property"), std::string::npos);
}

// The chart, its Total Income and Income by Property count the same whole calendar months, the
// current one last (to date), and say so: the bars' sum is the properties' sum, and each month's
// bar is that month's matched income, from its first day.
TEST(Dashboard, IncomePanelsCountTheSameTwelveWholeMonths) {
  Dash f;
  std::string pA = f.property(f.owner, "1 A St"), pB = f.property(f.owner, "2 B St");
  std::string a = f.tenancy(pA, 0, "2025-01-01"), b = f.tenancy(pB, 0, "2025-01-01");
  f.payment(a, 16000, "2025-03-14");
  f.payment(a, 1000, "2025-04-01");
  f.payment(a, 2000, "2025-04-15");
  f.payment(a, 4000, "2025-05-20");
  f.payment(a, 8000, "2026-03-10");
  f.payment(a, 1600, "2026-05-02");  // a credit dated ahead of the period: in no panel
  f.payment(b, 32000, "2025-03-31");
  f.payment(b, 64000, "2026-02-01");
  f.t->WithOwner(f.owner, [&](store::Querier& q) { moneyseed::line(q, f.owner, "2026-02-02", 128000, "unmatched"); });
  // Ended tenancies count too: one on a let property, one on a property now vacant.
  std::string pC = f.property(f.owner, "3 C St");
  f.payment(f.tenancy(pA, 0, "2024-01-01", "2024-12-31"), 300, "2025-05-05");
  f.payment(f.tenancy(pC, 0, "2025-01-01", "2025-12-31"), 500, "2025-06-01");

  const struct {
    std::string today;  // in New Zealand
    const char *period, *income, *values, *total;
  } cases[] = {
      {"2026-03-15", "12 months from 01/04/2025 to today", "data-income=\"[3000,4300,500,0,0,0,0,0,0,0,64000,8000]\"",
       "data-values=\"[64000,15300,500]\"", ">$798<"},
      {"2026-03-31", "12 months from 01/04/2025 to today", "data-income=\"[3000,4300,500,0,0,0,0,0,0,0,64000,8000]\"",
       "data-values=\"[64000,15300,500]\"", ">$798<"},
      // A month on, April 2025 has left the period and April 2026 has come, so far without income.
      {"2026-04-01", "12 months from 01/05/2025 to today", "data-income=\"[4300,500,0,0,0,0,0,0,0,64000,8000,0]\"",
       "data-values=\"[64000,12300,500]\"", ">$768<"},
  };
  for (const auto& c : cases) {
    const auto today = *rent::ParseDate(c.today);
    f.clock.Set(tenancytest::kNow + (today - *rent::ParseDate("2026-03-01")));
    auto body = f.page("", "NZ", true).body;
    EXPECT_NE(body.find(c.income), std::string::npos) << c.today;
    EXPECT_NE(body.find(c.values), std::string::npos) << c.today;
    EXPECT_NE(body.find("data-labels=\"[&#34;2 B St, Napier&#34;,&#34;1 A St, Napier&#34;,&#34;3 C St, Napier&#34;]\""),
              std::string::npos)
        << c.today;
    EXPECT_NE(body.find("data-testid=\"chart-total-income\">" + std::string(c.total + 1)), std::string::npos)
        << c.today;
    // The section and both chart cards name the period.
    EXPECT_EQ(dashboardCountOf(body, c.period), 5u) << c.today;  // 3 texts and 2 chart labels
  }
}

// The chart's expenses are the owner's expense lines summed by month in one statement: the same
// sums as the walk over the lines, from the window's first day to the end of this month.
TEST(Dashboard, ExpenseChartSumsTheOwnersExpenseLinesByMonth) {
  Dash f;
  f.clock.Set(tenancytest::kNow + std::chrono::days{14});  // 2026-03-15 in New Zealand
  const std::string other = f.t.AddOwner("other@example.com");
  expensetest::CheckSumsByMonthEqualTheLines(f.t.db(), f.owner, other);
  EXPECT_NE(f.page("", "NZ", true).body.find(expensetest::kChartExpenses), std::string::npos);
}

// Tenancies ending soon: the current tenancies of the owner's properties that end from today to
// 60 days on, by end date then id, at most ten, each with its property and tenant.
TEST(Dashboard, TenanciesEndingSoonAreTheFirstTenByEndDate) {
  Dash f;
  struct Ending {
    int day;  // the end date, days from today
    std::string address, id;
  };
  std::vector<Ending> tenancies = {{0, "1 Today St"}, {60, "2 Last Day St"}, {61, "3 Too Late St"}, {-1, "4 Ended St"}};
  for (int i = 0; i < 10; ++i) tenancies.push_back({30, std::to_string(10 + i) + " Month St"});
  for (auto& t : tenancies) t.id = f.tenancy(f.property(f.owner, t.address), 45000, "2025-01-05", day(t.day));
  const std::string other = f.t.AddOwner("other@example.com");
  // Another owner's property (with no rent: the rent service records none across accounts).
  f.tenancy(f.property(other, "9 Other St"), 0, "2025-01-05", day(1));
  f.tenancy(f.property(f.owner, "5 Open St"), 45000, "2025-01-05");  // no end date

  // Shown: today's, then nine of the ten ending in 30 days (the lowest ids), and nothing after.
  std::vector<Ending> month(tenancies.begin() + 4, tenancies.end());
  std::sort(month.begin(), month.end(), [](const Ending& a, const Ending& b) { return a.id < b.id; });
  const std::string body = f.page("", "NZ", true).body;
  const size_t at = body.find("Tenancies ending soon");
  ASSERT_NE(at, std::string::npos);
  const std::string card = body.substr(at, body.find("</section>", at) - at);
  EXPECT_EQ(dashboardCountOf(card, "<li"), 10u);
  EXPECT_NE(card.find("1 Today St, Napier - Ann Lee"), std::string::npos);
  EXPECT_NE(card.find("01 Mar 2026"), std::string::npos);
  size_t last = card.find("1 Today St");
  for (size_t i = 0; i < month.size(); ++i) {
    const size_t found = card.find(month[i].address + ", Napier - Ann Lee");
    if (i < 9) {
      ASSERT_NE(found, std::string::npos) << month[i].address;
      EXPECT_GT(found, last) << month[i].address;  // in order of id
      last = found;
    } else {
      EXPECT_EQ(found, std::string::npos) << month[i].address;
    }
  }
  for (const char* gone : {"2 Last Day St", "3 Too Late St", "4 Ended St", "9 Other St", "5 Open St"})
    EXPECT_EQ(card.find(gone), std::string::npos) << gone;

  // With fewer, the last day still counts and its tenant is named.
  Dash g;
  g.tenancy(g.property(g.owner, "2 Last Day St"), 45000, "2025-01-05", day(60));
  g.tenancy(g.property(g.owner, "3 Too Late St"), 45000, "2025-01-05", day(61));
  const std::string few = g.page("", "NZ", true).body;
  EXPECT_NE(few.find("2 Last Day St, Napier - Ann Lee"), std::string::npos);
  EXPECT_NE(few.find("30 Apr 2026"), std::string::npos);
  EXPECT_EQ(few.find("3 Too Late St, Napier - Ann Lee"), std::string::npos);
}

// A panel whose read fails is left empty and the page shows every other one: the inspections
// panel (its table gone), or the new maintenance count (its table gone; the expense chart, which
// reads it too, fails with it).
TEST(Dashboard, APanelThatFailsLeavesTheOthers) {
  const struct {
    const char* table;
    std::vector<std::string> shown, gone;
  } cases[] = {
      {"inspections", {"1 new maintenance", "1 A St, Napier - Ann Lee", "21 Mar 2026"}, {"Tue 03 Mar"}},
      {"maintenance_requests", {"1 A St, Napier - Ann Lee", "21 Mar 2026", "Tue 03 Mar"}, {"new maintenance"}},
  };
  for (const auto& c : cases) {
    Dash f;
    const std::string p = f.property(f.owner, "1 A St");
    f.tenancy(p, 45000, "2026-01-05", day(20));
    f.t->ExecNoRLS("INSERT INTO maintenance_requests (id, owner_id, property_id, title) VALUES ($1, $2, $3, 'Leak')",
                   {runtime::New(), f.owner, p});
    f.t->ExecNoRLS(
        "INSERT INTO inspections (id, owner_id, property_id, inspection_date, inspection_type) VALUES "
        "($1, $2, $3, $4, 'routine')",
        {runtime::New(), f.owner, p, day(2)});
    const auto before = f.page("", "NZ", true);
    ASSERT_EQ(before.status, 200) << c.table;
    for (const auto& text : c.gone) EXPECT_NE(before.body.find(text), std::string::npos) << c.table << ": " << text;
    f.t->ExecNoRLS(std::string("DROP TABLE ") + c.table);
    const auto after = f.page("", "NZ", true);
    ASSERT_EQ(after.status, 200) << c.table;
    for (const auto& text : c.shown) EXPECT_NE(after.body.find(text), std::string::npos) << c.table << ": " << text;
    for (const auto& text : c.gone) EXPECT_EQ(after.body.find(text), std::string::npos) << c.table << ": " << text;
  }
}

// The chart's whole months are the kept month sums of the lines: they follow every change of a
// line and of its property.
TEST(Dashboard, ExpenseMonthsAreKeptAsTheLinesChange) {
  Dash f;
  const std::string other = f.t.AddOwner("other@example.com");
  expensemonthtest::CheckKeptMonthsFollowTheLines(f.t.db(), f.owner, other);
}

TEST(Dashboard, UnmatchedLineCountIsKeptAsTheLinesChange) {
  Dash f;
  const std::string other = f.t.AddOwner("other@example.com");
  ledgercounttest::CheckUnmatchedCountFollowsTheLines(f.t.db(), f.owner, other);
  f.property();  // the figures that need attention show once there is a property
  // Two of the owner's lines are left unmatched, none of the other's.
  EXPECT_NE(f.page("", "NZ", true).body.find(">2 unmatched<"), std::string::npos);
  EXPECT_EQ(f.page(other, "NZ", true).body.find(" unmatched<"), std::string::npos);
}

TEST(Dashboard, RemindersActionsAndStates) {
  Dash f;
  std::string prop = f.property(f.owner, "12 Rata Street");
  std::string ten = f.tenancy(prop, 0);
  f.t->ExecNoRLS(
      "INSERT INTO reminders (id, owner_id, tenancy_id, title, due_date) VALUES ($1, $2, $3, 'Rent review "
      "eligibility', $4), ($5, $2, NULL, 'Rent review eligibility', $6), ($7, $2, NULL, 'Call plumber', $8), "
      "($9, $2, NULL, 'Far away', $10)",
      {runtime::New(), f.owner, ten, day(-1), runtime::New(), day(0), runtime::New(), day(1), runtime::New(),
       day(101)});
  auto b = f.page().body;
  EXPECT_NE(b.find("href=\"/app/tenancies/" + ten + "/rent-increase\""), std::string::npos);
  EXPECT_EQ(dashboardCountOf(b, ">Set new rent<"), 2u);
  EXPECT_NE(b.find("Overdue \u00b7 Due 28/02/2026 \u00b7 12 Rata Street"), std::string::npos);
  EXPECT_NE(b.find("bg-red-50"), std::string::npos);
  EXPECT_NE(b.find(">Due today</p>"), std::string::npos);
  EXPECT_NE(b.find("bg-amber-50"), std::string::npos);
  EXPECT_NE(b.find(">Due 02/03/2026</p>"), std::string::npos);
  EXPECT_EQ(b.find("Far away"), std::string::npos);
  EXPECT_EQ(dashboardCountOf(b, "href=\"/app/reminders\" class=\"text-sm font-medium"),
            2u);  // untied "Set new rent", "View"
  model::Reminder r{.TenancyID = "t1", .Title = "Bond lodgement overdue"};
  EXPECT_EQ(model::reminderActionURL(r), "/app/tenancies/t1/bond-lodge");
  EXPECT_EQ(model::reminderActionLabelKey(r), "ll.reminders.action_lodge_bond");
  // The bond's title says "overdue" only once its due date has passed.
  for (const auto& [due, completed, key] : {std::tuple{"2026-03-02", false, "ll.reminders.title_bond_due"},
                                            {"2026-03-01", false, "ll.reminders.title_bond_due"},
                                            {"2026-02-28", false, ""},
                                            {"2026-03-02", true, ""}}) {
    r.DueDate = due;
    r.Completed = completed;
    EXPECT_EQ(model::reminderTitleKey(r, "2026-03-01"), key) << due << completed;
  }
  r.Title = "Something else";
  r.Completed = false;
  EXPECT_EQ(model::reminderActionURL(r), "");
  EXPECT_EQ(model::reminderActionLabelKey(r), "");
  EXPECT_EQ(model::reminderTitleKey(r, "2026-03-01"), "");
}

TEST(DashboardFeed, SourcesCapsTimesAndTexts) {
  const auto nz = jurisdiction::Zone::Named("Pacific/Auckland");
  const runtime::TimePoint now = tenancytest::kNow;  // 10:00 on 1 March in New Zealand
  using std::chrono::hours, std::chrono::minutes;
  EXPECT_EQ(relativeTime(now - hours{10} - minutes{10}, now, nz), "Yesterday, 11:50 PM");
  EXPECT_EQ(relativeTime(now - hours{9} - minutes{50}, now, nz), "Today, 12:10 AM");
  EXPECT_EQ(relativeTime(now - hours{72}, now, nz), "3 days ago, Thursday");
  EXPECT_EQ(relativeTime(now - hours{24 * 9}, now, nz), "20 Feb, Friday");
  EXPECT_EQ(relativeTime(now + hours{2}, now, nz), "Today, 12:00 PM");
  EXPECT_EQ(firstChars("h\u0101\u0101", 2), "h\u0101");
  EXPECT_EQ(firstChars("abc", 80), "abc");
  EXPECT_EQ(rentAmount(125000), "$1,250");
  EXPECT_EQ(rentAmount(5), "$0.05");

  Dash f;
  std::string prop = f.property(f.owner, "12 Rata Street");
  std::string ten = f.tenancy(prop, 0);
  f.payment(ten, 125000, day(-1), "2026-02-28 20:00:00");
  std::string note(100, 'x');
  note = "\u0101" + note;
  f.t->ExecNoRLS(
      "INSERT INTO crm_log (id, owner_id, entry_type, body, logged_at) VALUES ($1, $2, 'email', 'hi', "
      "'2026-02-28 19:00:00'), ($3, $2, 'phone', 'hi', '2026-02-28 18:00:00'), ($4, $2, 'note', $5, "
      "'2026-02-28 17:00:00'), ($6, $2, 'note', 'old', '2026-02-10 17:00:00')",
      {runtime::New(), f.owner, runtime::New(), runtime::New(), note, runtime::New()});
  auto feed = loadDashboardFeed(f.h, f.owner);
  ASSERT_EQ(feed.Items.size(), 4u);
  EXPECT_FALSE(feed.HasMore);
  EXPECT_EQ(feed.Items[0].Summary, "Rent received: $1,250 - 12 Rata Street");
  EXPECT_EQ(feed.Items[0].Link, "/app/tenancies/" + ten);
  EXPECT_EQ(feed.Items[0].Icon, "bg-green-500");
  EXPECT_EQ(feed.Items[0].Time, "Today, 9:00 AM");
  EXPECT_EQ(feed.Items[1].Summary, "Email from unknown");
  EXPECT_EQ(feed.Items[1].Link, "/app/crm");
  EXPECT_EQ(feed.Items[2].Summary, "Phone call - ");
  EXPECT_EQ(feed.Items[3].Summary, firstChars(note, 80));

  // 21 activity entries in the window: 20 shown and "View all".
  for (int i = 0; i < 21; ++i)
    f.t->ExecNoRLS(
        "INSERT INTO activity_log (id, owner_id, action, summary, created_at) VALUES ($1, $2, 'note', 'n', "
        "'2026-02-28 20:30:00')",
        {runtime::New(), f.owner});
  feed = loadDashboardFeed(f.h, f.owner);
  EXPECT_EQ(feed.Items.size(), 20u);
  EXPECT_TRUE(feed.HasMore);
  EXPECT_EQ(feed.Items[0].Link, "/app/activity");
  auto b = f.page().body;
  EXPECT_NE(b.find("Recent Activity"), std::string::npos);
  EXPECT_NE(b.find("href=\"/app/activity\""), std::string::npos);

  // The previous sign-in moves the start: only what came after it.
  f.t->ExecNoRLS(
      "INSERT INTO login_events (id, owner_id, method, created_at) VALUES ($1, $2, 'password', "
      "'2026-02-28 20:10:00'), ($3, $2, 'password', '2026-02-28 20:50:00')",
      {runtime::New(), f.owner, runtime::New()});
  feed = loadDashboardFeed(f.h, f.owner);
  EXPECT_EQ(feed.Items.size(), 20u);
  EXPECT_EQ(feed.Items[0].Summary, "n");
  std::string other = f.t.AddOwner("other@example.com");
  EXPECT_TRUE(loadDashboardFeed(f.h, other).Items.empty());
}

TEST(Dashboard, IncomePanelsFollowEachWriteToTheMatchedRent) {
  Dash f;
  incomepanelstest::CheckIncomePanelsFollowWrites(f.h, f.owner, [&] {
    auto res = f.page("", "NZ", true);
    EXPECT_EQ(res.status, 200);
    return res.body;
  });
  incomepanelstest::CheckIncomeSlicesOfManyProperties(f.h, f.owner, [&] {
    auto res = f.page("", "NZ", true);
    EXPECT_EQ(res.status, 200);
    return res.body;
  });
  incomepanelstest::CheckKeptYearIncomeFollowsThePropertysOwner(f.h, f.owner, f.t.AddOwner("other@example.com"));
}

TEST(Dashboard, ArrearsFigureFollowsEachWriteToWhatTheTenanciesOwe) {
  Dash f;
  arrearsfigurestest::CheckArrearsFiguresFollowWrites(f.h, f.owner, [&] {
    auto res = f.page("", "NZ", true);
    EXPECT_EQ(res.status, 200);
    return res.body;
  });
}

// The figures over every property and current tenancy read from the owner's kept steps equal those
// worked afresh from every row, after each kind of write to the properties, tenancies and rents.
TEST(Dashboard, PortfolioFiguresKeptEqualWorkedAfterEachWrite) {
  Dash f;
  portfoliofigurestest::CheckKeptPortfolioFigures(f.h, f.owner, f.t.AddOwner("other@example.com"));
}

TEST(Dashboard, EachTenancyAndReminderOnItsPropertysToday) {
  tenancytest::Fixture f;
  propertytodaystest::RunPropertyTodays(f.h, f.clock, f.owner);
}

TEST(Dashboard, TotalsEqualTheFullWorkOutOnEachPropertysToday) {
  tenancytest::Fixture f;
  propertytodaystest::RunHomeTotalsOnEachToday(f.h, f.clock, f.owner, f.t.AddOwner("other@example.com"));
}
