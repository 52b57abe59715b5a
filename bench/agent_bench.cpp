// The agent workspace with 10,000 delegations on SQLite: one manager with 1,000 properties of 10
// landlords under open management assignments, each delegated to all 10 of its agents, with 2 open
// and 1 completed job per property. Measured with the 99th percentile of 50 repetitions: the
// delegation check that session authentication makes on every signed-in request (for an agent
// with 1,000 delegations and for a landlord with none), and the whole /app/agent/maintenance
// request of one agent (2,000 open jobs, the first 200 shown).
#include <benchmark/benchmark.h>

#include <chrono>

#include "handler/agent/agent.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "model/delegation.h"
#include "percentile.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/testing/testdb.h"

namespace {

// Times a delegation lookup and a full queue page against one seeded workspace, which the first
// benchmark to run builds and the others reuse. The two lookup benchmarks share check, which
// demands the answer that fits the account it was given; the page benchmark calls its handler
// directly with a request context filled by hand. Seeding comes before the timed loops, and a
// wrong answer throws instead of passing as a fast time.
const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{21};
constexpr int kLandlords = 10, kPerLandlord = 100, kAgents = 10;

// t is given the address of clock, so it is declared after it and destroyed before it. h keeps raw
// pointers to cfg, clock and the database in t, so a Workspace must stay where it was built and
// not be copied.
struct Workspace {
  runtime::FakeClock clock{kNow};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string manager, landlord;
  std::vector<std::string> agents;

  Workspace() {
    manager = t.AddOwner("pm-bench@example.com", "NZ", "pm");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    for (int a = 0; a < kAgents; ++a)
      agents.push_back(t.AddOwner("agent" + std::to_string(a) + "@example.com", "NZ", "agent"));
    std::vector<std::string> landlords;
    for (int l = 0; l < kLandlords; ++l)
      landlords.push_back(t.AddOwner("landlord" + std::to_string(l) + "@example.com"));
    landlord = landlords.front();
    t.db().WithAdmin([&](store::Querier& q) {
      // n runs on across the landlords from 0 to 999, which keeps street addresses and job times
      // distinct.
      int n = 0;
      for (const auto& ll : landlords)
        for (int i = 0; i < kPerLandlord; ++i, ++n) {
          // Ids are made here because later inserts refer to them: p in the assignment,
          // delegations and jobs, asg in the delegations.
          const std::string p = runtime::New(), asg = runtime::New();
          q.Exec(
              "INSERT INTO properties (id, owner_id, address_line1, suburb, city) VALUES ($1::uuid, $2::uuid, $3, 'Riccarton', "
              "'Christchurch')",
              {p, ll, std::to_string(n) + " Main Road"});
          // $3 fills both pm_owner_id and owner_id: the assignment row belongs to the manager
          // although the property belongs to ll.
          q.Exec(
              "INSERT INTO pm_property_assignments (id, property_id, pm_owner_id, granted_by, owner_id) VALUES ($1::uuid, "
              "$2::uuid, $3::uuid, $4::uuid, $3::uuid)",
              {asg, p, manager, ll});
          for (const auto& a : agents)
            q.Exec(
                "INSERT INTO pm_property_agents (id, assignment_id, property_id, agent_owner_id, granted_by, owner_id) VALUES "
                "($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::uuid, $5::uuid)",
                {runtime::New(), asg, p, a, manager});
          // Job 0 is urgent and open, 1 normal and open, 2 normal and completed. Property 0 has
          // them 0, 1 and 2 minutes before kNow, property 999 has them 2997 to 2999 minutes
          // before.
          for (int j = 0; j < 3; ++j)
            q.Exec(
                "INSERT INTO maintenance_requests (id, owner_id, property_id, title, priority, status, created_at) VALUES "
                "($1::uuid, $2::uuid, $3::uuid, $4, $5, $6, $7)",
                {runtime::New(), ll, p, "Job " + std::to_string(j), j == 0 ? "urgent" : "normal",
                 j == 2 ? "completed" : "reported", kNow - std::chrono::minutes{n * 3 + j}});
        }
    });
    t->Optimize();
  }
};

// The library calls a benchmark function again for each repetition; a local Workspace would insert
// its roughly 15,000 rows every time.
Workspace& ws() {
  static Workspace w;
  return w;
}

void check(benchmark::State& state, bool agent) {
  auto& w = ws();
  const std::string who = agent ? w.agents.front() : w.landlord;
  for (auto _ : state) {
    bool live = false;
    w.t.db().WithAdmin([&](store::Querier& q) { live = model::HasLiveDelegation(q, who); });
    if (live != agent) throw std::runtime_error("agent bench: wrong delegation answer");
    benchmark::DoNotOptimize(live);
  }
}

void BM_AgentDelegationCheck(benchmark::State& s) { check(s, true); }
void BM_LandlordDelegationCheck(benchmark::State& s) { check(s, false); }

void BM_AgentMaintenanceQueue(benchmark::State& state) {
  auto& w = ws();
  for (auto _ : state) {
    http::Request req;
    http::SetTarget(req, "/app/agent/maintenance");
    req.method = "GET";
    req.ctx.ownerID = w.agents.front();
    req.ctx.ownerAccountType = "agent";
    req.ctx.locale = "en";
    http::Response res;
    handler::UIAgentMaintenanceQueue(w.h, req, res);
    if (res.status != 200 || res.body.find("data-job") == std::string::npos)
      throw std::runtime_error("agent bench: queue status " + std::to_string(res.status));
    benchmark::DoNotOptimize(res.body);
  }
}

// Each repetition gives one mean over 20 calls, so p99 ranks 50 means and not 1,000 single calls.
#define AGENT_BENCH(fn)               \
  BENCHMARK(fn)                       \
      ->Unit(benchmark::kMillisecond) \
      ->Iterations(20)                \
      ->Repetitions(50)               \
      ->ComputeStatistics("p99", p99) \
      ->ReportAggregatesOnly(true)
AGENT_BENCH(BM_AgentDelegationCheck);
AGENT_BENCH(BM_LandlordDelegationCheck);
AGENT_BENCH(BM_AgentMaintenanceQueue);

}  // namespace
