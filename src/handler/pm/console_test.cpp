// The property manager's console on SQLite (the cases are told in console_cases.h).
#include "handler/pm/console_cases.h"
#include "handler/pm/console_counts_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

// Members are built in the order they are declared, and each needs the ones above it: the store
// takes the clock's address and the accounts are added through the store. Reordering them would
// use a member before it exists.
struct SQLiteEnv {
  runtime::FakeClock clock{pmcases::kNow};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  std::string manager = t.AddOwner("acme@example.com", "NZ", "pm");
  std::string landlord = t.AddOwner("l@example.com");
  std::string otherManager = t.AddOwner("b@example.com", "NZ", "pm");
  // Points into t, so the pointer holds only while this environment lives.
  store::Store* db() { return &t.db(); }
};

// Each test only pairs a case template with this environment type. The expectations live in the
// templates, so the same case can run over another environment with the same member names.
TEST(PMConsoleSQLite, HomeFigures) { pmcases::homeFigures<SQLiteEnv>(); }
TEST(PMConsoleSQLite, HomeMoney) { pmcases::homeMoney<SQLiteEnv>(); }
TEST(PMConsoleSQLite, Contacts) { pmcases::contacts<SQLiteEnv>(); }
TEST(PMConsoleSQLite, ContactsSearchFindsWhatAScanFinds) { pmcases::contactsSearchFindsWhatAScanFinds<SQLiteEnv>(); }
TEST(PMConsoleSQLite, ContactsOnEachPropertysToday) { pmcases::contactsOnEachPropertysToday<SQLiteEnv>(); }
TEST(PMConsoleSQLite, FiguresOnEachPropertysToday) { pmcases::figuresOnEachPropertysToday<SQLiteEnv>(); }
TEST(PMConsoleSQLite, FiguresKeptInSteps) { pmcases::figuresKeptInSteps<SQLiteEnv>(); }
TEST(PMConsoleSQLite, FiguresFromKeptSums) { pmcases::figuresFromKeptSums<SQLiteEnv>(); }
TEST(PMConsoleSQLite, RentRoll) { pmcases::rentRoll<SQLiteEnv>(); }
TEST(PMConsoleSQLite, ManagedArrears) { pmcases::managedArrears<SQLiteEnv>(); }
TEST(PMConsoleSQLite, FiguresOverReach) { pmcases::figuresOverReach<SQLiteEnv>(); }
TEST(PMConsoleSQLite, Maintenance) { pmcases::maintenance<SQLiteEnv>(); }
TEST(PMConsoleSQLite, Compliance) { pmcases::compliance<SQLiteEnv>(); }
TEST(PMConsoleSQLite, Portfolio) { pmcases::portfolio<SQLiteEnv>(); }
TEST(PMConsoleSQLite, Paging) { pmcases::paging<SQLiteEnv>(); }
TEST(PMConsoleSQLite, RollPages) { pmcases::rollPages<SQLiteEnv>(); }
TEST(PMConsoleSQLite, RollPagesOverManyContacts) { pmcases::rollPagesOverManyContacts<SQLiteEnv>(); }
TEST(PMConsoleSQLite, TenantNamesInReach) { pmcases::tenantNamesInReach<SQLiteEnv>(); }
TEST(PMConsoleSQLite, Overview) { pmcases::overview<SQLiteEnv>(); }
TEST(PMConsoleSQLite, OverviewPaged) { pmcases::overviewPaged<SQLiteEnv>(); }
TEST(PMConsoleSQLite, OverviewCounts) { pmcases::overviewCounts<SQLiteEnv>(); }
TEST(PMConsoleSQLite, Invitations) { pmcases::invitations<SQLiteEnv>(); }
TEST(PMConsoleSQLite, KeptCountsFollowEveryWrite) { pmcases::consoleCountsFollowEveryWrite<SQLiteEnv>(); }
TEST(PMConsoleSQLite, ContactRentCountsFollowEveryWrite) { pmcases::contactRentCountsFollowEveryWrite<SQLiteEnv>(); }

}  // namespace
}  // namespace handler

#include "templates/pm/components.h"

namespace handler {
namespace {

// Display rounding of the console's percentages: an exact half goes to the even neighbour.
TEST(PMConsoleFormats, HalvesToEven) {
  // Spelling out the first std::pair fixes the element type, and the plain brace lists after it
  // convert to that type. 12.5 is the telling value: rounding halves up would give 13%, while 37.5
  // gives 38% either way.
  for (auto [pct, want] : {std::pair{12.5, "12%"}, {37.5, "38%"}, {100.0 / 3, "33%"}, {0.0, "0%"}, {100.0, "100%"}})
    EXPECT_EQ(html::pmPct(pct), want) << pct;
  // The four values sit on both sides of each limit: 21 is the last red and 22 the first amber, 45
  // the last amber and 46 the first grey.
  EXPECT_EQ(html::pmRenewalUrgency(21), "text-red-700 font-bold");
  EXPECT_EQ(html::pmRenewalUrgency(22), "text-amber-800");
  EXPECT_EQ(html::pmRenewalUrgency(45), "text-amber-800");
  EXPECT_EQ(html::pmRenewalUrgency(46), "text-gray-600");
}

}  // namespace
}  // namespace handler
