// The property manager's console on PostgreSQL with row-level security, as the application role
// (the cases are told in console_cases.h).
#include "handler/pm/console_cases.h"
#include "handler/pm/console_counts_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// The environment the shared cases are instantiated with: they read the account ids and reach the
// database through db(), which lends a pointer that PGEnv goes on owning.
struct PGEnv {
  runtime::FakeClock clock{pmcases::kNow};
  std::string manager = "aaaaaaaa-0000-4000-8000-000000000001", otherManager = "bbbbbbbb-0000-4000-8000-000000000002";
  std::string landlord = "cccccccc-0000-4000-8000-000000000003";
  // Must stay declared after the clock and the three ids: members are initialised in declaration
  // order and open() reads all four. Destruction runs in reverse, so the store goes before the
  // clock whose address it was given.
  std::unique_ptr<store::PostgresStore> pg = open();
  store::Store* db() { return pg.get(); }

  // The UPDATE needs the two managers' rows to exist already, so it follows OpenWithTwoOwners; the
  // landlord is not passed to that call and gets its row here.
  std::unique_ptr<store::PostgresStore> open() {
    auto s = pgtest::OpenWithTwoOwners("pmconsole", manager, otherManager, &clock);
    s->WithAdmin([&](store::Querier& q) {
      q.Exec("UPDATE owners SET account_type = 'pm' WHERE id IN ($1::uuid, $2::uuid)", {manager, otherManager});
      q.Exec("INSERT INTO owners (id, email, full_name) VALUES ($1::uuid, 'l@example.com', 'L')", {landlord});
    });
    return s;
  }
};

TEST(PMConsolePG, HomeFigures) { pmcases::homeFigures<PGEnv>(); }
TEST(PMConsolePG, HomeMoney) { pmcases::homeMoney<PGEnv>(); }
TEST(PMConsolePG, Contacts) { pmcases::contacts<PGEnv>(); }
TEST(PMConsolePG, ContactsSearchFindsWhatAScanFinds) { pmcases::contactsSearchFindsWhatAScanFinds<PGEnv>(); }
TEST(PMConsolePG, ContactsOnEachPropertysToday) { pmcases::contactsOnEachPropertysToday<PGEnv>(); }
TEST(PMConsolePG, FiguresOnEachPropertysToday) { pmcases::figuresOnEachPropertysToday<PGEnv>(); }
TEST(PMConsolePG, FiguresKeptInSteps) { pmcases::figuresKeptInSteps<PGEnv>(); }
TEST(PMConsolePG, FiguresFromKeptSums) { pmcases::figuresFromKeptSums<PGEnv>(); }
TEST(PMConsolePG, RentRoll) { pmcases::rentRoll<PGEnv>(); }
TEST(PMConsolePG, ManagedArrears) { pmcases::managedArrears<PGEnv>(); }
TEST(PMConsolePG, FiguresOverReach) { pmcases::figuresOverReach<PGEnv>(); }
TEST(PMConsolePG, Maintenance) { pmcases::maintenance<PGEnv>(); }
TEST(PMConsolePG, Compliance) { pmcases::compliance<PGEnv>(); }
TEST(PMConsolePG, Portfolio) { pmcases::portfolio<PGEnv>(); }
TEST(PMConsolePG, Paging) { pmcases::paging<PGEnv>(); }
TEST(PMConsolePG, RollPages) { pmcases::rollPages<PGEnv>(); }
TEST(PMConsolePG, RollPagesOverManyContacts) { pmcases::rollPagesOverManyContacts<PGEnv>(); }
TEST(PMConsolePG, TenantNamesInReach) { pmcases::tenantNamesInReach<PGEnv>(); }
TEST(PMConsolePG, Overview) { pmcases::overview<PGEnv>(); }
TEST(PMConsolePG, OverviewPaged) { pmcases::overviewPaged<PGEnv>(); }
TEST(PMConsolePG, OverviewCounts) { pmcases::overviewCounts<PGEnv>(); }
TEST(PMConsolePG, Invitations) { pmcases::invitations<PGEnv>(); }
// After the second tenancy at 50000 a week, the manager's counts are open 2, weekly 100000,
// properties 1; ending one leaves 1, 50000 and 1.
TEST(PMConsolePG, KeptCountsFollowEveryWrite) { pmcases::consoleCountsFollowEveryWrite<PGEnv>(); }
// Here deleting the property takes its tenancies along, so Smith's count of 2 disappears and
// writing the row again must change nothing: leftBehind() is false at that step.
TEST(PMConsolePG, ContactRentCountsFollowEveryWrite) { pmcases::contactRentCountsFollowEveryWrite<PGEnv>(); }

}  // namespace
}  // namespace handler
