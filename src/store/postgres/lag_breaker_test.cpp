// The replica-lag breaker on a fake clock: when it probes, what trips it, how long it stays open.
#include "store/postgres/lag_breaker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace store {
namespace {

using namespace std::chrono;
using Target = LagBreaker::Target;

struct BreakerTest : ::testing::Test {
  runtime::FakeClock clock{sys_days{2025y / 3 / 1} + 10h};
  LagBreaker breaker{clock};
  int probes = 0;
  std::optional<double> lag;
  bool fail = false;
  Target choose() {
    return breaker.Choose([&]() -> std::optional<double> {
      ++probes;
      if (fail) throw std::runtime_error("replica gone");
      return lag;
    });
  }
};

TEST_F(BreakerTest, LagOfThreeSecondsSendsReadsToThePrimaryForTheWindow) {
  // The first read probes at once; 2.9 s counts as 2 whole seconds and keeps the replica.
  lag = 2.9;
  EXPECT_EQ(choose(), Target::Replica);
  EXPECT_EQ(probes, 1);
  // No probe is due within 5 seconds: the replica serves without asking.
  clock.Advance(4s);
  EXPECT_EQ(choose(), Target::Replica);
  EXPECT_EQ(probes, 1);
  // 3.0 s trips the breaker for 30 seconds.
  clock.Advance(1s);
  lag = 3.0;
  EXPECT_EQ(choose(), Target::Primary);
  EXPECT_EQ(probes, 2);
  EXPECT_EQ(breaker.lastObservedLagSec(), 3);
  auto tripped = duration_cast<seconds>(clock.Now().time_since_epoch()).count();
  EXPECT_EQ(breaker.fallbackUntilUnix(), tripped + 30);
  // While open: primary, and no probe runs even though probes would be due.
  lag = 0;
  for (int i = 0; i < 29; ++i) {
    clock.Advance(1s);
    EXPECT_EQ(choose(), Target::Primary) << i;
  }
  EXPECT_EQ(probes, 2);
  // The window ends: the next read probes again and, the replica having caught up, uses it.
  clock.Advance(1s);
  EXPECT_EQ(choose(), Target::Replica);
  EXPECT_EQ(probes, 3);
}

TEST_F(BreakerTest, FailedProbeTripsWithUnknownLagAndNoLagKeepsTheReplica) {
  fail = true;
  EXPECT_EQ(choose(), Target::Primary);
  EXPECT_EQ(breaker.lastObservedLagSec(), -1);
  clock.Advance(29s);
  EXPECT_EQ(choose(), Target::Primary);
  EXPECT_EQ(probes, 1);
  // A replica that reports no replay time yet (nothing replicated) is used.
  fail = false;
  lag.reset();
  clock.Advance(1s);
  EXPECT_EQ(choose(), Target::Replica);
  EXPECT_EQ(probes, 2);
}

TEST_F(BreakerTest, OneProberPerInterval) {
  clock.Advance(10s);
  EXPECT_TRUE(breaker.shouldProbe(1000));
  EXPECT_FALSE(breaker.shouldProbe(1000));
  EXPECT_FALSE(breaker.shouldProbe(1004));
  EXPECT_TRUE(breaker.shouldProbe(1005));
  // Many requests in the same second after the interval: exactly one of them probes.
  std::atomic<int> winners{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([&] {
      if (breaker.shouldProbe(1010)) ++winners;
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(winners.load(), 1);
}

}  // namespace
}  // namespace store
