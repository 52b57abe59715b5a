// The team pages and the agent workspace on SQLite (the cases are told in workspace_cases.h).
#include "handler/agent/workspace_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

// Supplies the shared workspace cases with a SQLite store and runs each of them as a test of its
// own, so the same expectations hold here as on PostgreSQL.
struct SQLiteEnv {
  runtime::FakeClock clock{agentcases::kNow};
  // Holds the address of the clock above, and the three owners below are added through this
  // database. Members are built in declaration order, so clock, database and owners must stay in
  // this sequence.
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  std::string manager = t.AddOwner("acme@example.com", "NZ", "pm");
  std::string landlord = t.AddOwner("l@example.com");
  std::string otherManager = t.AddOwner("b@example.com", "NZ", "pm");
  store::Store* db() { return &t.db(); }
};

TEST(AgentTeamSQLite, Accounts) { agentcases::teamAccounts<SQLiteEnv>(); }
TEST(AgentTeamSQLite, Assignments) { agentcases::assignments<SQLiteEnv>(); }
TEST(AgentTeamSQLite, PropertyAgents) { agentcases::propertyAgents<SQLiteEnv>(); }
TEST(AgentWorkspaceSQLite, PagesAndWrites) { agentcases::workspace<SQLiteEnv>(); }
TEST(AgentWorkspaceSQLite, ListsComeInPages) { agentcases::paging<SQLiteEnv>(); }
TEST(AgentWorkspaceSQLite, ListedDelegationsKept) { agentcases::listedDelegationsKept<SQLiteEnv>(); }
TEST(AgentWorkspaceSQLite, ListedInspectionsKept) { agentcases::listedInspectionsKept<SQLiteEnv>(); }
TEST(AgentWorkspaceSQLite, ListsKeptAfterEachWrite) { agentcases::listsKeptAfterEachWrite<SQLiteEnv>(); }

}  // namespace
}  // namespace handler
