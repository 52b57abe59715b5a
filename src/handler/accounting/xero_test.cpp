// The Xero link on SQLite (the cases are told in xero_cases.h).
#include "handler/accounting/xero_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

// Offers the same members as the PostgreSQL environment, so the shared cases compile against
// either. The clock comes first because the lambda hands its address to the store, and test comes
// before the owners because AddOwner needs an open database.
struct SQLiteEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  storetest::TestDB test{[this] {
    store::SQLiteOptions o;
    o.clock = &clock;
    return o;
  }()};
  std::string ownerA = test.AddOwner("a@example.com"), ownerB = test.AddOwner("b@example.com");
  store::Store* db() { return &test.db(); }
};

TEST(XeroLink, ConnectFlow) { xerocases::connectFlow<SQLiteEnv>(); }
TEST(XeroLink, Editions) { xerocases::editions<SQLiteEnv>(); }
TEST(XeroLink, TokenRule) { xerocases::tokenRule<SQLiteEnv>(); }
TEST(XeroLink, RentAndExpensePushes) { xerocases::rentPush<SQLiteEnv>(); }
TEST(XeroLink, TabAndAudit) { xerocases::tabAndAudit<SQLiteEnv>(); }
TEST(XeroLink, SyncNow) { xerocases::syncNow<SQLiteEnv>(); }
TEST(XeroLink, Webhook) { xerocases::webhook<SQLiteEnv>(); }
TEST(XeroLink, BillIntake) { xerocases::billIntake<SQLiteEnv>(); }
TEST(XeroLink, Disconnect) { xerocases::disconnect<SQLiteEnv>(); }
TEST(XeroLink, TeamAccess) { xerocases::team<SQLiteEnv>(); }

TEST(XeroLink, NamesAndNZBN) {
  EXPECT_EQ(normalizeCompanyName("  Acme Plumbing Ltd.  "), "acme plumbing ltd");
  EXPECT_EQ(normalizeCompanyName("ACME\tplumbing   (NZ)"), "acme plumbing nz");
  // Letters outside ASCII are dropped, not turned into their base letter: "é" and "Ō" vanish and
  // "caf taki" remains.
  EXPECT_EQ(normalizeCompanyName("Café Ōtaki"), "caf taki");
  EXPECT_EQ(extractNZBN("NZBN 9429 0411 2345 6", ""), "9429041123456");
  // Twelve digits in the first text and fourteen in the second: neither is exactly 13, so nothing
  // is taken or cut to fit.
  EXPECT_EQ(extractNZBN("942904112345", "94290411234567"), "");
  // Nine digits in the first text don't qualify, so the second is used, with its hyphens removed.
  EXPECT_EQ(extractNZBN("123-456-789", "9429-041-123-456"), "9429041123456");
}

}  // namespace
}  // namespace handler
