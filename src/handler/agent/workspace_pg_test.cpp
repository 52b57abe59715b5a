// The team pages and the agent workspace on PostgreSQL with row-level security, as the application
// role (the cases are told in workspace_cases.h).
#include "handler/agent/workspace_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

struct PGEnv {
  runtime::FakeClock clock{agentcases::kNow};
  std::string manager = "aaaaaaaa-0000-4000-8000-000000000001", otherManager = "bbbbbbbb-0000-4000-8000-000000000002";
  std::string landlord = "cccccccc-0000-4000-8000-000000000003";
  std::unique_ptr<store::PostgresStore> pg = open();
  store::Store* db() { return pg.get(); }

  std::unique_ptr<store::PostgresStore> open() {
    auto s = pgtest::OpenWithTwoOwners("agentws", manager, otherManager, &clock);
    s->WithAdmin([&](store::Querier& q) {
      q.Exec("UPDATE owners SET account_type = 'pm' WHERE id IN ($1::uuid, $2::uuid)", {manager, otherManager});
      q.Exec("INSERT INTO owners (id, email, full_name) VALUES ($1::uuid, 'l@example.com', 'L')", {landlord});
    });
    return s;
  }
};

TEST(AgentTeamPG, Accounts) { agentcases::teamAccounts<PGEnv>(); }
TEST(AgentTeamPG, Assignments) { agentcases::assignments<PGEnv>(); }
TEST(AgentTeamPG, PropertyAgents) { agentcases::propertyAgents<PGEnv>(); }
TEST(AgentWorkspacePG, PagesAndWrites) { agentcases::workspace<PGEnv>(); }
TEST(AgentWorkspacePG, ListsComeInPages) { agentcases::paging<PGEnv>(); }
TEST(AgentWorkspacePG, ListedDelegationsKept) { agentcases::listedDelegationsKept<PGEnv>(); }

}  // namespace
}  // namespace handler
