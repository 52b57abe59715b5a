// The team pages and the agent workspace on PostgreSQL with row-level security, as the application
// role (the cases are told in workspace_cases.h).
#include "handler/agent/scope.h"
#include "handler/agent/workspace_cases.h"
#include "handler/portals/plan_reads_testing.h"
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
TEST(AgentWorkspacePG, ListedInspectionsKept) { agentcases::listedInspectionsKept<PGEnv>(); }
TEST(AgentWorkspacePG, ListsKeptAfterEachWrite) { agentcases::listsKeptAfterEachWrite<PGEnv>(); }

// The upkeep of the agent's lists reads and writes past the owner policies and puts them back: a
// delegation the manager writes in its own scope lists the landlord's property it manages (read
// past the policies), and after the write the manager's scope reads none of the landlord's rows.
TEST(AgentWorkspacePG, ListsUpkeepLeavesTheOwnerPoliciesInForce) {
  agentcases::Fixture<PGEnv> f;
  const std::string agent = f.createAgent(f.acme, "ana@example.com");
  std::string admin;
  long long landlords = -1;
  f.db.WithOwner(f.acme, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO pm_property_agents (property_id, agent_owner_id, granted_by, owner_id) VALUES ($1::uuid, $2::uuid, "
        "$3::uuid, $3::uuid)",
        {f.p4, agent, f.acme});
    q.QueryRow("SELECT COALESCE(current_setting('app.is_admin', true), '')").Scan(admin);
    q.QueryRow("SELECT COUNT(*) FROM properties WHERE owner_id = $1::uuid", {f.ll}).Scan(landlords);
  });
  EXPECT_NE(admin, "true");
  EXPECT_EQ(landlords, 0);
  EXPECT_EQ(f.text("SELECT address_line1 FROM agent_listed_delegations WHERE agent_owner_id = $1::uuid", {agent}),
            "12 Main Road");
}

// The inspection queue's count reads the inspections of the agent's listed delegations alone:
// beside another manager's 400 inspections of 100 properties, the five of the agent's 40 properties
// are counted from their properties' index (a join of the 40 delegations was hashed on every
// inspection), under the plan kept for any agent as under one made for this agent.
TEST(AgentWorkspacePG, InspectionCountReadsTheAgentsInspectionsOnly) {
  agentcases::Fixture<PGEnv> f;
  const std::string agent = f.createAgent(f.acme, "ana@example.com");
  std::vector<std::string> props{f.p3, f.p4};
  for (int i = 0; i < 38; ++i)
    props.push_back(
        summaryseed::property(f.db, f.acme, {.address = std::to_string(100 + i) + " Kauri Street", .city = "Nelson"}));
  f.assign(f.acme, agent, props);
  for (int i = 0; i < 5; ++i) {
    auto r = f.agentCall(UIAgentInspectionCreate, agent, "POST", "/x", {},
                         {{"property_id", i % 2 ? f.p3 : f.p4},
                          {"inspection_date", "2025-03-0" + std::to_string(i + 1)},
                          {"inspection_type", "routine"}});
    ASSERT_THAT(r.headers.Get("Location"), ::testing::HasSubstr("flash.inspection_created"));
  }
  f.exec(
      "INSERT INTO properties (id, owner_id, address_line1, city) SELECT ('e5000000-0000-4000-8000-' || lpad(i::text, 12, "
      "'0'))::uuid, $1::uuid, i || ' Far Street', 'Nelson' FROM generate_series(0, 99) i",
      {f.other});
  f.exec(
      "INSERT INTO inspections (owner_id, property_id, inspection_date, inspection_type) SELECT $1::uuid, "
      "('e5000000-0000-4000-8000-' || lpad((i % 100)::text, 12, '0'))::uuid, date '2025-01-01' + i % 300, 'routine' "
      "FROM generate_series(0, 399) i",
      {f.other});
  f.exec("ANALYZE", {});
  for (bool generic : {true, false}) {
    SCOPED_TRACE(generic ? "generic plan" : "custom plan");
    plantest::Reads r;
    long count = 0;
    f.db.WithAdminRead([&](store::Querier& q) {
      q.Exec(std::string("SET LOCAL plan_cache_mode = ") + (generic ? "force_generic_plan" : "force_custom_plan"));
      q.Exec("PREPARE count_probe(uuid) AS " + agentInspectionCountSQL());
      auto rows = q.Query("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, FORMAT JSON) EXECUTE count_probe('" + agent + "')");
      std::string plan;
      while (rows.Next()) rows.Scan(plan);
      q.Exec("DEALLOCATE count_probe");
      q.QueryRow(agentInspectionCountSQL(), {agent}).Scan(count);
      plantest::walk(nlohmann::json::parse(plan).at(0).at("Plan"), r);
    });
    EXPECT_EQ(count, 5);
    for (const auto& scan : r.scans) EXPECT_NE(scan, "Seq Scan on inspections");
    EXPECT_LE(r.rows["inspections"], 5);
  }
}

}  // namespace
}  // namespace handler
