// The tasks hub on SQLite: greyed cards, counts, badges, the compliance section by country and
// the current-tenancy test.
#include "handler/dashboard/tasks_hub.h"

#include <gtest/gtest.h>

#include "handler/bond/bond_connection.h"
#include "handler/dashboard/counts.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "ledger/money_seed_testing.h"
#include "store/store.h"

using namespace handler;

namespace {

struct Hub : tenancytest::Fixture {
  // A tenancy from 2026-01-05 on prop with the given rent, end date and bond.
  std::string tenancy(const std::string& prop, int weeklyRent, const std::string& end = "", int bond = 0) {
    std::string id = runtime::New();
    t->ExecNoRLS(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, bond_amount_cents, "
        "bond_lodged, activated_at) VALUES ($1, $2, $3, $4, '2026-01-05', NULLIF($5, ''), $6, 0, '2026-01-05')",
        {id, owner, prop, tenant("Ann"), end, bond});
    if (weeklyRent > 0)
      t.db().WithOwner(owner, [&](store::Querier& q) { moneyseed::rent(q, owner, prop, "2026-01-05", weeklyRent); });
    return id;
  }
  std::string page(const std::string& country = "NZ") {
    // The site the request came by, and the account's own law as the session's middleware reads it.
    auto req = tenancytest::siteAccountRequest(h, owner, "GET", "/tasks", country);
    http::Response res;
    UITasksHub(h, req, res);
    EXPECT_EQ(res.status, 200);
    return res.body;
  }
};

// The card (link or greyed block) holding the title, up to the card's end.
std::string card(const std::string& body, const std::string& title) {
  size_t at = body.find(">" + title + "<");
  if (at == std::string::npos) return "";
  size_t start = body.rfind("<a ", at), block = body.rfind("<div class=\"block", at);
  if (start == std::string::npos || (block != std::string::npos && block > start)) start = block;
  size_t end = body.find(body.compare(start, 2, "<a") == 0 ? "</a>" : "</p></div>", at);
  return body.substr(start, end - start);
}

}  // namespace

TEST(TasksHub, WithoutPropertiesTheTenancyCardsAreGreyed) {
  Hub f;
  std::string b = f.page();
  EXPECT_NE(b.find("Pick a task to get started."), std::string::npos);
  std::string start = card(b, "Start a tenancy");
  EXPECT_NE(start.find("cursor-not-allowed"), std::string::npos) << start;
  EXPECT_NE(start.find("Set up first"), std::string::npos);
  EXPECT_NE(card(b, "End a tenancy").find("cursor-not-allowed"), std::string::npos);
  EXPECT_NE(card(b, "Book an inspection").find("cursor-not-allowed"), std::string::npos);
  std::string arrears = card(b, "Send arrears notice");
  EXPECT_NE(arrears.find("href=\"/send-arrears-notice\""), std::string::npos);
  EXPECT_EQ(arrears.find("Action needed"), std::string::npos);
  EXPECT_NE(card(b, "Import bank transactions").find("href=\"/import-bank\""), std::string::npos);
  // The bond card: no count line, and "Set up first" without a connection.
  std::string bond = card(b, "Lodge bond");
  EXPECT_EQ(bond.find("to lodge"), std::string::npos);
  EXPECT_NE(bond.find("Set up first"), std::string::npos);
}

TEST(TasksHub, CountsBadgesAndCountries) {
  Hub f;
  std::string p1 = f.property(), p2 = f.property(), p3 = f.property();
  // Two tenancies in arrears (rent from 5 January, nothing paid); one ends today and still counts.
  f.tenancy(p1, 50000, "", 100000);
  f.tenancy(p2, 40000, "2026-03-01", 100000);
  f.tenancy(p3, 0, "", 100000);
  f.tenancy(p3, 0, "2026-02-28", 100000);  // ended yesterday: neither active nor a bond to lodge
  EXPECT_EQ(countActiveTenancies(f.h, f.owner), 3);
  EXPECT_EQ(countTenanciesInArrears(f.h, f.owner), 2);
  EXPECT_EQ(countTenanciesNeedingBondLodge(f.h, f.owner), 3);

  std::string b = f.page();
  EXPECT_NE(card(b, "End a tenancy").find("3 active tenancies"), std::string::npos);
  std::string arrears = card(b, "Send arrears notice");
  EXPECT_NE(arrears.find("2 tenancies in arrears"), std::string::npos);
  // This instance has nothing to sign with: the card promises the PDF, not a signed one.
  EXPECT_EQ(f.h.Signer, nullptr);
  EXPECT_NE(arrears.find("Written 14-day notice + PDF + CRM log."), std::string::npos) << arrears;
  EXPECT_EQ(arrears.find("signed"), std::string::npos) << arrears;
  EXPECT_NE(arrears.find("Action needed"), std::string::npos);
  std::string bond = card(b, "Lodge bond");
  EXPECT_NE(bond.find("3 bonds to lodge"), std::string::npos);
  EXPECT_NE(bond.find("Set up first"), std::string::npos);
  EXPECT_EQ(bond.find("Action needed"), std::string::npos);

  // A valid connection (an hour to run) turns the badge into "Action needed"; one about to expire does not.
  f.t->ExecNoRLS(
      "INSERT INTO bond_connections (owner_id, access_token, refresh_token, token_expires_at, token_status) VALUES ($1, 'a', 'r', '2026-02-28 22:00:00', 'ACTIVE')",
      {f.owner});
  EXPECT_TRUE(hasValidBondConnection(f.h, f.owner));
  EXPECT_NE(card(f.page(), "Lodge bond").find("Action needed"), std::string::npos);
  f.t->ExecNoRLS("UPDATE bond_connections SET token_expires_at = '2026-02-28 21:04:00'");
  EXPECT_FALSE(hasValidBondConnection(f.h, f.owner));
  f.t->ExecNoRLS("UPDATE bond_connections SET token_expires_at = '2026-02-28 22:00:00', token_status = 'EXPIRED'");
  EXPECT_FALSE(hasValidBondConnection(f.h, f.owner));

  // A lodged bond, and a current tenancy without a bond, are not bonds to lodge.
  f.t->ExecNoRLS("UPDATE tenancies SET bond_lodged = 1 WHERE property_id = $1", {p1});
  f.tenancy(f.property(), 30000);
  EXPECT_EQ(countActiveTenancies(f.h, f.owner), 4);
  EXPECT_EQ(countTenanciesNeedingBondLodge(f.h, f.owner), 2);
  EXPECT_NE(card(f.page(), "Lodge bond").find("2 bonds to lodge"), std::string::npos);

  // The account made New South Welsh by a property of the state added through its form; the
  // request still comes by the New Zealand site.
  ASSERT_EQ(tenancytest::addStateProperty(f.h, f.owner, "1 George St", "Sydney", "2000", "NSW"), 303);
  std::string au = f.page("NZ");
  EXPECT_EQ(au.find("Compliance"), std::string::npos);
  EXPECT_EQ(au.find("Lodge bond"), std::string::npos);
  EXPECT_EQ(au.find("Book an inspection"), std::string::npos);
}

TEST(TasksHub, CardsOfWizardsTheSiteDoesNotServeAreLeftOut) {
  struct Only : http::RouteLookup {
    bool Has(std::string_view, std::string_view path) const override { return path == "/end-tenancy"; }
  } only;
  Hub f;
  auto req = tenancytest::request(f.owner, "GET", "/tasks");
  req.ctx.routes = &only;
  http::Response res;
  UITasksHub(f.h, req, res);
  EXPECT_NE(res.body.find("End a tenancy"), std::string::npos);
  EXPECT_EQ(res.body.find("Start a tenancy"), std::string::npos);
  EXPECT_EQ(res.body.find("Rent and payments"), std::string::npos);
  EXPECT_EQ(res.body.find("Compliance"), std::string::npos);
}
