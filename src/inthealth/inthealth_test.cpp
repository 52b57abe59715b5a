/*
 * Drives the registry with a fake clock, so cool-downs and downtimes are exact and need no real
 * waiting. Alerts still arrive on background tasks, so the first test collects them in a recording
 * alerter and polls for them before checking. The other tests pass no alerter and read the outcome
 * back through IsHealthy and StateOf.
 */
#include "inthealth/inthealth.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace inthealth;
using namespace std::chrono_literals;

namespace {

class RecordingAlerter : public Alerter {
 public:
  void SendDown(const std::string& name, const std::string& err, TimePoint since) override {
    std::lock_guard<std::mutex> l(mu);
    events.push_back("down " + name + ": " + err);
    downSince = since;
  }
  void SendResolved(const std::string& name, std::chrono::nanoseconds downtime) override {
    std::lock_guard<std::mutex> l(mu);
    events.push_back("resolved " + name + " after " +
                     std::to_string(std::chrono::duration_cast<std::chrono::minutes>(downtime).count()) + "m");
  }
  // Alerts go out on background tasks: wait until n have arrived.
  std::vector<std::string> waitFor(size_t n) {
    // Polls for about two seconds at most, then hands back whatever has arrived. A caller that
    // expects no further alert therefore asks for one more than it should get and sits out the
    // full wait.
    for (int i = 0; i < 200; ++i) {
      {
        std::lock_guard<std::mutex> l(mu);
        if (events.size() >= n) return events;
      }
      // Sleeps outside the locked block, so that the alert tasks can get in to add their events.
      std::this_thread::sleep_for(10ms);
    }
    std::lock_guard<std::mutex> l(mu);
    return events;
  }
  std::mutex mu;
  std::vector<std::string> events;
  TimePoint downSince;
};

}  // namespace

TEST(IntHealth, ThresholdCooldownAndRecovery) {
  runtime::FakeClock clock(TimePoint(1000000s));
  auto alerter = std::make_shared<RecordingAlerter>();
  Registry r({"xero"}, {3, 1h, alerter, &clock});
  const TimePoint start = clock.Now();

  r.Record("xero", "401 Unauthorized");
  clock.Advance(1min);
  r.Record("xero", "401 Unauthorized");
  EXPECT_TRUE(alerter->waitFor(1).empty()) << "two failures only log";
  clock.Advance(1min);
  r.Record("xero", "invalid_grant");
  EXPECT_EQ(alerter->waitFor(1), (std::vector<std::string>{"down xero: invalid_grant"}));
  // Safe to read without the mutex: downSince is set in the same locked section as the event that
  // waitFor has just seen, and no other alert is pending.
  EXPECT_EQ(alerter->downSince, start);
  clock.Advance(30min);
  r.Record("xero", "invalid_grant");  // within the cool-down: no second alert
  // The first alert went out at minute 2, so this failure comes 30 + 31 = 61 minutes after it,
  // past the one-hour cool-down.
  clock.Advance(31min);
  r.Record("xero", "invalid_grant");  // an hour after the first alert
  auto events = alerter->waitFor(2);
  EXPECT_EQ(events.size(), 2u);
  EXPECT_FALSE(r.IsHealthy("xero"));
  EXPECT_EQ(r.StateOf("xero")->ConsecutiveFailures, 5);

  clock.Advance(3min);
  r.Record("xero", std::nullopt);
  events = alerter->waitFor(3);
  ASSERT_EQ(events.size(), 3u);
  // Downtime runs from the first failure, not from the alert: 1 + 1 + 30 + 31 + 3 = 66 minutes.
  EXPECT_EQ(events[2], "resolved xero after 66m");
  auto st = *r.StateOf("xero");
  EXPECT_TRUE(st.Healthy);
  EXPECT_EQ(st.ConsecutiveFailures, 0);
  EXPECT_EQ(st.LastErr, "");
  EXPECT_EQ(st.AlertedAt, TimePoint{});
  EXPECT_EQ(st.LastErrAt, clock.Now() - 3min);

  // Re-armed: the threshold counts again from one.
  r.Record("xero", "403");
  r.Record("xero", "403");
  // Two failures stay below the threshold of three, so the wait for a fourth event runs out with
  // three.
  EXPECT_EQ(alerter->waitFor(4).size(), 3u);
}

TEST(IntHealth, UnknownNamesAbsentRegistryAndNoAlerter) {
  runtime::FakeClock clock(TimePoint(1000000s));
  Registry quiet({"akahu"}, {3, 1h, nullptr, &clock});
  quiet.Record("unknown", "401");
  EXPECT_FALSE(quiet.StateOf("unknown"));
  EXPECT_TRUE(quiet.IsHealthy("unknown"));
  // Four failures pass the threshold of three, so the alert branch is reached with no alerter to
  // call; the success after them does the same for recovery.
  for (int i = 0; i < 4; ++i) quiet.Record("akahu", "boom");
  quiet.Record("akahu", std::nullopt);
  EXPECT_EQ(quiet.StateOf("akahu")->ConsecutiveFailures, 0);
  EXPECT_TRUE(quiet.IsHealthy("akahu"));
  inthealth::Record(nullptr, "akahu", "boom");  // no registry: nothing happens
  inthealth::RecordIfCredError(nullptr, "akahu", "401");
}

TEST(IntHealth, OnlyCredentialFailuresCountThroughRecordIfCredError) {
  runtime::FakeClock clock(TimePoint(1000000s));
  // With a threshold of one, a single counted failure is enough to act on.
  Registry r({"bank"}, {1, 1h, nullptr, &clock});
  // The last message is one letter short of a listed pattern, so a partial word must not count.
  for (std::string msg : {"context deadline exceeded", "500 Internal Server Error", "invalid api ke"}) {
    r.RecordIfCredError("bank", msg);
    EXPECT_TRUE(r.IsHealthy("bank")) << msg;
  }
  r.RecordIfCredError("bank", std::nullopt);
  EXPECT_TRUE(r.IsHealthy("bank"));
  for (std::string msg : {"oauth: invalid_grant", "HTTP 401 Unauthorized", "INVALID API KEY supplied", "Forbidden"}) {
    // A new registry for each message, as the failure from the one before would leave a shared one
    // unhealthy already.
    Registry fresh({"bank"}, {1, 1h, nullptr, &clock});
    fresh.RecordIfCredError("bank", msg);
    EXPECT_FALSE(fresh.IsHealthy("bank")) << msg;
  }
  EXPECT_TRUE(containsFold("abc", ""));
  // Both strings are seven bytes long, so the length check does not settle it; the comparison
  // fails at the first non-ASCII byte. The literal is split so that the "e" is not read as part of
  // the hex escape.
  EXPECT_FALSE(containsFold("STRASSE",
                            "stra\xC3\x9F"
                            "e"))
      << "only ASCII letters fold";
  EXPECT_TRUE(containsFold("x-Invalid_Client-y", "invalid_client"));
}

TEST(IntHealth, ValidatorsAreCheckedWhenEnabled) {
  struct V : Validator {
    std::string name;
    bool enabled, fail;
    V(std::string n, bool e, bool f) : name(std::move(n)), enabled(e), fail(f) {}
    void Check() override {
      if (fail) throw std::runtime_error("unreachable");
    }
    bool Enabled() const override { return enabled; }
    std::string Name() const override { return name; }
  };
  runtime::FakeClock clock(TimePoint(1000000s));
  // No names are listed, so the states come from the validators alone.
  Registry r({}, {3, 1h, nullptr, &clock},
             {std::make_shared<V>("on-bad", true, true), std::make_shared<V>("off-bad", false, true),
              std::make_shared<V>("on-good", true, false)});
  r.CheckAll();
  EXPECT_FALSE(r.IsHealthy("on-bad"));
  EXPECT_EQ(r.StateOf("on-bad")->LastErr, "unreachable");
  // Its check would throw, so staying healthy shows that it was never run.
  EXPECT_TRUE(r.IsHealthy("off-bad"));
  EXPECT_EQ(r.StateOf("on-good")->LastOK, clock.Now());
}
