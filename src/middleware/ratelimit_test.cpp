// The sliding-window limiter: the window, refusals that are not recorded, keys apart, purge, reset.
#include "middleware/ratelimit.h"

#include <gtest/gtest.h>

namespace middleware {
namespace {

const runtime::TimePoint kT0 = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1};

TEST(RateLimiter, HundredPerMinuteThenRefusedUntilTheOldestAgesOut) {
  runtime::FakeClock clock(kT0);
  RateLimiter l(std::chrono::seconds(60), 100, &clock);
  for (int i = 0; i < 100; ++i) {
    EXPECT_TRUE(l.Allow("inst-a")) << i;
    clock.Advance(std::chrono::milliseconds(100));
  }
  EXPECT_FALSE(l.Allow("inst-a"));
  EXPECT_TRUE(l.Allow("inst-b")) << "keys are limited apart";
  // Refusals are not recorded: once the first request is a full window old, one more passes.
  clock.Set(kT0 + std::chrono::seconds(59));
  EXPECT_FALSE(l.Allow("inst-a"));
  clock.Set(kT0 + std::chrono::seconds(60));
  EXPECT_TRUE(l.Allow("inst-a"));
  EXPECT_FALSE(l.Allow("inst-a"));
}

TEST(RateLimiter, PurgeDropsIdleKeysAndResetForgetsAll) {
  runtime::FakeClock clock(kT0);
  RateLimiter l(std::chrono::seconds(60), 1, &clock);
  EXPECT_TRUE(l.Allow("old"));
  clock.Advance(std::chrono::seconds(61));
  EXPECT_TRUE(l.Allow("new"));
  l.Purge();
  EXPECT_EQ(l.Keys(), 1u);
  EXPECT_FALSE(l.Allow("new"));
  l.Reset();
  EXPECT_EQ(l.Keys(), 0u);
  EXPECT_TRUE(l.Allow("new"));
  // An hour later a call purges on its way.
  clock.Advance(std::chrono::hours(1));
  EXPECT_TRUE(l.Allow("other"));
  EXPECT_EQ(l.Keys(), 1u);
}

}  // namespace
}  // namespace middleware
