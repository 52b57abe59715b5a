// The rate limits and the spent anti-spam tokens counted in the database, on SQLite and on
// PostgreSQL (as the application role): two stores on one database stand for two nodes.
#include "middleware/shared_counts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"
#include "store/testing/testdb.h"

namespace middleware {
namespace {

const runtime::TimePoint kSharedT0 = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours(9);

// One database of either kind, reached through two stores (two nodes).
struct SharedDatabase {
  std::unique_ptr<storetest::TestDB> lite;
  std::unique_ptr<store::SQLiteStore> liteOther;
  std::unique_ptr<store::PostgresStore> pg, pgOther;
  store::Store* a = nullptr;
  store::Store* b = nullptr;
};

struct SharedKind {
  const char* name;
  std::function<void(SharedDatabase&)> open;
};

std::vector<SharedKind> sharedKinds() {
  return {
      {"sqlite",
       [](SharedDatabase& d) {
         d.lite = std::make_unique<storetest::TestDB>();
         d.liteOther = store::SQLiteStore::Open(d.lite->path());
         d.a = &d.lite->db();
         d.b = d.liteOther.get();
       }},
      {"postgres",
       [](SharedDatabase& d) {
         store::PostgresOptions o;
         o.url = pgtest::NewMigratedDatabase("sharedcounts");
         o.poolSize = 4;
         d.pg = store::PostgresStore::Open(o);
         d.pgOther = store::PostgresStore::Open(o);
         d.a = d.pg.get();
         d.b = d.pgOther.get();
       }},
  };
}

class SharedCounts : public ::testing::TestWithParam<SharedKind> {
 protected:
  void SetUp() override { GetParam().open(d); }
  SharedDatabase d;
  runtime::FakeClock clock{kSharedT0};
};

// The sign-in limit over two nodes: ten posts in all within the window, wherever they land; a
// refusal is not counted; the window restarts with the first post after it ended; keys and
// limits count apart; Reset forgets every count.
TEST_P(SharedCounts, OneLimitOverTwoNodes) {
  auto nodeA = NewStoreLimits(*d.a, &clock), nodeB = NewStoreLimits(*d.b, &clock);
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE((i % 2 ? nodeA : nodeB)->Allow(Limit::Login, "203.0.113.9")) << i;
    clock.Advance(std::chrono::seconds(30));
  }
  EXPECT_FALSE(nodeA->Allow(Limit::Login, "203.0.113.9"));
  EXPECT_FALSE(nodeB->Allow(Limit::Login, "203.0.113.9"));
  EXPECT_TRUE(nodeA->Allow(Limit::Login, "203.0.113.10")) << "another address";
  EXPECT_TRUE(nodeB->Allow(Limit::Register, "203.0.113.9")) << "another limit";
  // The window began with the first post, ten minutes before this one.
  clock.Set(kSharedT0 + std::chrono::minutes(10) - std::chrono::seconds(1));
  EXPECT_FALSE(nodeB->Allow(Limit::Login, "203.0.113.9"));
  clock.Set(kSharedT0 + std::chrono::minutes(10));
  EXPECT_TRUE(nodeB->Allow(Limit::Login, "203.0.113.9"));
  for (int i = 1; i < 10; ++i) ASSERT_TRUE(nodeA->Allow(Limit::Login, "203.0.113.9")) << i;
  EXPECT_FALSE(nodeA->Allow(Limit::Login, "203.0.113.9"));
  nodeB->Reset();
  EXPECT_TRUE(nodeA->Allow(Limit::Login, "203.0.113.9"));
  EXPECT_TRUE(nodeA->Allow(Limit::Register, "203.0.113.9"));
}

// Requests racing on both nodes: the limit's maximum pass, not one more.
TEST_P(SharedCounts, RacingNodesLetTheMaximumThrough) {
  auto nodeA = NewStoreLimits(*d.a, &clock), nodeB = NewStoreLimits(*d.b, &clock);
  std::atomic<int> allowed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i)
        if ((t % 2 ? nodeA : nodeB)->Allow(Limit::AccountPages, "owner:racing")) allowed.fetch_add(1);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(allowed.load(), 60);
}

// The hourly clean-up removes the counts whose window has ended and keeps the others.
TEST_P(SharedCounts, EndedWindowsAreRemoved) {
  auto node = NewStoreLimits(*d.a, &clock);
  EXPECT_TRUE(node->Allow(Limit::Global, "198.51.100.1"));
  EXPECT_TRUE(node->Allow(Limit::ApplicantShares, "profile:p"));
  clock.Advance(std::chrono::hours(1));
  EXPECT_TRUE(node->Allow(Limit::Global, "198.51.100.2"));  // purges on its way
  std::int64_t rows = 0;
  d.a->QueryRowNoRLS("SELECT COUNT(*) FROM rate_limit_counters WHERE counter_key IN ('198.51.100.2', 'profile:p')")
      .Scan(rows);
  EXPECT_EQ(rows, 2);
  d.a->QueryRowNoRLS("SELECT COUNT(*) FROM rate_limit_counters").Scan(rows);
  EXPECT_EQ(rows, 2) << "the first address's minute is over";
}

// A solved token is accepted once, whichever node it reaches first; tokens older than their life
// are forgotten; an unreachable table refuses the token, and the requests are counted on the node.
TEST_P(SharedCounts, ATokenIsSpentOnceAcrossNodesAndAFailureIsSafe) {
  auto nodeA = NewStoreSpentTokens(*d.a), nodeB = NewStoreSpentTokens(*d.b);
  EXPECT_TRUE(nodeA->Spend("18f0.aa.sig1", clock.Now()));
  EXPECT_FALSE(nodeB->Spend("18f0.aa.sig1", clock.Now()));
  EXPECT_FALSE(nodeA->Spend("18f0.aa.sig1", clock.Now()));
  EXPECT_TRUE(nodeB->Spend("18f0.bb.sig2", clock.Now()));
  std::int64_t rows = 0;
  auto fresh = NewStoreSpentTokens(*d.a);
  EXPECT_TRUE(fresh->Spend("18f0.cc.sig3", clock.Now() + std::chrono::hours(2)));  // purges on its way
  d.a->QueryRowNoRLS("SELECT COUNT(*) FROM antispam_spent_tokens").Scan(rows);
  EXPECT_EQ(rows, 1);

  auto limits = NewStoreLimits(*d.a, &clock);
  d.a->ExecNoRLS("DROP TABLE rate_limit_counters");
  d.a->ExecNoRLS("DROP TABLE antispam_spent_tokens");
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(limits->Allow(Limit::Login, "203.0.113.9")) << i;
  EXPECT_FALSE(limits->Allow(Limit::Login, "203.0.113.9")) << "the node's own count holds the limit";
  EXPECT_TRUE(limits->Allow(Limit::Login, "203.0.113.10"));
  EXPECT_FALSE(nodeA->Spend("18f0.dd.sig4", clock.Now()));
}

// A load test's node (a scale of 50) counts each request as a service node does and refuses past
// fifty times the maximum; the count still spans both nodes and the window still ends.
TEST_P(SharedCounts, AScaledNodeRefusesPastTheScaledMaximum) {
  auto nodeA = NewStoreLimits(*d.a, &clock, 50), nodeB = NewStoreLimits(*d.b, &clock, 50);
  for (int i = 0; i < 500; ++i) ASSERT_TRUE((i % 2 ? nodeA : nodeB)->Allow(Limit::Login, "203.0.113.9")) << i;
  EXPECT_FALSE(nodeA->Allow(Limit::Login, "203.0.113.9"));
  EXPECT_FALSE(NewStoreLimits(*d.a, &clock)->Allow(Limit::Login, "203.0.113.9")) << "an unscaled node sees the count";
  clock.Advance(std::chrono::minutes(10));
  EXPECT_TRUE(nodeB->Allow(Limit::Login, "203.0.113.9"));
}

INSTANTIATE_TEST_SUITE_P(Both, SharedCounts, ::testing::ValuesIn(sharedKinds()),
                         [](const auto& info) { return std::string(info.param.name); });

// A count the database holds up (its table locked by another node's transaction) is not waited
// for: the requests are counted in the node's memory, all while the lock is held, and the node's
// count holds the limit.
TEST(SharedCountsPG, ACountTheDatabaseHoldsUpIsCountedOnTheNode) {
  store::PostgresOptions o;
  o.url = pgtest::NewMigratedDatabase("sharedcountswait");
  o.poolSize = 4;
  auto a = store::PostgresStore::Open(o), b = store::PostgresStore::Open(o);
  runtime::FakeClock clock{kSharedT0};
  auto limits = NewStoreLimits(*a, &clock);
  std::promise<void> locked, release;
  bool releasedByTheCounts = false;
  std::thread holder([&] {
    b->WithAdmin([&](store::Querier& q) {
      q.Exec("LOCK TABLE rate_limit_counters IN ACCESS EXCLUSIVE MODE");
      locked.set_value();
      releasedByTheCounts = release.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    });
  });
  locked.get_future().wait();
  std::vector<bool> allowed;
  for (int i = 0; i < 11; ++i) allowed.push_back(limits->Allow(Limit::Login, "203.0.113.9"));
  release.set_value();
  holder.join();
  EXPECT_EQ(std::count(allowed.begin(), allowed.end(), true), 10);
  EXPECT_FALSE(allowed.back());
  EXPECT_TRUE(releasedByTheCounts) << "a count waited for the lock";
}

// The setting scales the limits of a test node only; anything else leaves them as in service.
TEST(LimitScaleSetting, OnlyATestNodeWithAWholeNumberIsScaled) {
  struct Case {
    const char* appEnv;
    const char* setting;
    std::int64_t want;
  } cases[] = {
      {"test", "1000", 1000},
      {"test", "1", 1},
      {"prod", "1000", 1},
      {"", "1000", 1},
      {"TEST", "1000", 1},
      {"test", "", 1},
      {"test", "0", 1},
      {"test", "-5", 1},
      {"test", "12x", 1},
      {"test", " 10", 1},
      {"test", "9999999999999", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(LimitScaleSetting(c.appEnv, c.setting), c.want) << c.appEnv << " " << c.setting;
}

}  // namespace
}  // namespace middleware
