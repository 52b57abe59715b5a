// The payment-reputation score model: the evidence threshold, the three components, the
// penalties, the decay of old observations and what is left out.
#include "reputation/score.h"

#include <gtest/gtest.h>

#include <cmath>

namespace reputation {
namespace {

using std::chrono::days;
using std::chrono::hours;

// Midnight UTC on a fixed day, passed to Compute as the present, so ages and the expected figures
// do not depend on when the tests run.
const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 12 / 11};

Observation period(runtime::TimePoint at, int late = 0, std::string tenancy = "") {
  Observation o;
  o.Type = "bank_match";
  o.ObservedAt = at;
  o.DaysLate = late;
  o.TenancyID = std::move(tenancy);
  return o;
}

// Oldest first, with the newest exactly at last, so back() is the latest payment: n = 3 with a
// 7-day step gives last − 14, last − 7 and last.
std::vector<Observation> every(int n, days step, runtime::TimePoint last) {
  std::vector<Observation> v;
  for (int i = n - 1; i >= 0; --i) v.push_back(period(last - step * i));
  return v;
}

TEST(ReputationScore, MonthlyPaymentsWithTwoLateOnesAndANoticeAYearOld) {
  std::vector<Observation> obs;
  for (unsigned m = 1; m <= 12; ++m) {
    const int late = m == 3 ? 5 : m == 7 ? 10 : 0;
    obs.push_back(period(std::chrono::sys_days{std::chrono::year{2026} / m / 11}, late));
  }
  Observation notice;
  notice.Type = "formal_notice";
  // 8766 hours are 365.25 days, one year, so the notice has decayed to half: 5 points count as
  // 2.5, and the penalty expected below is 0.25.
  notice.ObservedAt = kNow - hours(8766);
  notice.SeverityPoints = 5;
  obs.push_back(notice);
  Result r = Compute(obs, kNow);
  EXPECT_FALSE(r.BelowThreshold);
  // Ten of twelve months on time give a frequency of 8.3333; the monthly rates (ten 1s, two 0s)
  // have a variance of 0.1389, so stability is 4.4444. The expected figure equals 0.5 × 8.3333 +
  // 0.3 × 10 + 0.2 × 4.4444 − 0.25.
  EXPECT_NEAR(r.Score, 7.805556, 1e-6);
  EXPECT_NEAR(r.Frequency, 10.0 * 10 / 12, 1e-9);
  EXPECT_DOUBLE_EQ(r.Recency, 10);
  EXPECT_NEAR(r.NoticesPenalty, 0.25, 1e-9);
  EXPECT_EQ(r.ObservedPeriods, 12);
  EXPECT_EQ(r.ModelVersion, "v1.0");
}

// Both the number of periods and the time they span matter: one more weekly payment tips the
// result, ten fortnightly ones are enough, and nine are too few even at 60 days apart.
TEST(ReputationScore, EvidenceThreshold) {
  struct Case {
    const char* name;
    int n;
    int stepDays;
    bool below;
  } cases[] = {
      {"12 weekly: window 84 days", 12, 7, true},
      {"13 weekly: window 91 days", 13, 7, false},
      {"10 fortnightly: window 140 days", 10, 14, false},
      {"9 monthly however long", 9, 60, true},
  };
  for (const auto& c : cases) {
    Result r = Compute(every(c.n, days(c.stepDays), kNow - days(1)), kNow);
    EXPECT_EQ(r.BelowThreshold, c.below) << c.name;
    if (c.below) {
      EXPECT_EQ(r.Score, 0) << c.name;
      EXPECT_EQ(r.Frequency + r.Recency + r.Stability, 0) << c.name;
      // Below the threshold the score and its components are 0, but the periods and the window
      // start are still reported.
      EXPECT_EQ(r.ObservedPeriods, c.n) << c.name;
      EXPECT_NE(r.WindowStart, runtime::TimePoint{}) << c.name;
    }
  }
  // All on time, the last ten days ago, months apart: every component full.
  Result full = Compute(every(10, days(30), kNow - days(10)), kNow);
  EXPECT_DOUBLE_EQ(full.Score, 10);
}

TEST(ReputationScore, ComponentsAndPenalties) {
  EXPECT_DOUBLE_EQ(decayWeight(0), 1);
  // A negative age, an observation dated after now, weighs 1 and no more.
  EXPECT_DOUBLE_EQ(decayWeight(-1), 1);
  EXPECT_NEAR(decayWeight(1), 0.5, 1e-12);
  // Plain halving would leave 0.125 at three years; the cut-off makes it 0.
  EXPECT_EQ(decayWeight(3), 0);
  // Rates of 1 and 0.5 have a mean of 0.75 and a variance of 0.0625, hence 10 × (1 − 0.25) = 7.5.
  EXPECT_DOUBLE_EQ(stabilityScore({{"2026-01", {2, 2}}, {"2026-02", {2, 1}}}), 7.5);
  EXPECT_DOUBLE_EQ(stabilityScore({{"2026-01", {4, 3}}}), 7.5);
  EXPECT_DOUBLE_EQ(stabilityScore({}), 0);

  // Recency: 367 days since the last on-time payment gives 5; 720 gives 0. Two days late is on
  // time, three is not.
  auto lastOnTimeAgo = [](int d) {
    // The oldest of the twelve lies 330 days before the last, so at most 1050 days back: still
    // inside three years, and all twelve count.
    auto obs = every(12, days(30), kNow - days(d));
    return Compute(obs, kNow).Recency;
  };
  EXPECT_NEAR(lastOnTimeAgo(367), 5, 1e-9);
  EXPECT_DOUBLE_EQ(lastOnTimeAgo(720), 0);
  auto obs = every(12, days(30), kNow - days(1));
  obs.back().DaysLate = 2;
  EXPECT_DOUBLE_EQ(Compute(obs, kNow).Frequency, 10);
  obs.back().DaysLate = 3;
  EXPECT_NEAR(Compute(obs, kNow).Frequency, 10.0 * 11 / 12, 1e-9);

  // Penalties are capped; a score never falls below 0.
  auto withSignals = every(12, days(30), kNow - days(1));
  // With nothing on time, every month has the same rate of 0, so the variance is 0 and stability
  // stays full; the penalties still have something to be taken from.
  for (auto& o : withSignals) o.DaysLate = 30;
  for (const char* type : {"formal_notice", "tt_doc_pack"}) {
    Observation s;
    s.Type = type;
    // Observed at kNow, so nothing decays and the 50 points reach both caps.
    s.ObservedAt = kNow;
    s.SeverityPoints = 50;
    withSignals.push_back(s);
  }
  Result r = Compute(withSignals, kNow);
  EXPECT_DOUBLE_EQ(r.NoticesPenalty, 1.0);
  EXPECT_DOUBLE_EQ(r.TTPackPenalty, 2.0);
  EXPECT_GE(r.Score, 0);
}

// Each extra observation is 40 days late and belongs to a second tenancy, so counting it by
// mistake would show in the periods and the tenancies.
TEST(ReputationScore, LeftOutObservationsChangeNothing) {
  auto base = every(12, days(30), kNow - days(1));
  for (auto& o : base) o.TenancyID = "t1";
  const Result want = Compute(base, kNow);
  EXPECT_EQ(want.ObservedTenancies, 1);
  struct Case {
    const char* name;
    Observation o;
  } cases[] = {
      {"three years old", period(kNow - hours(3 * 8766), 40, "t2")},
      {"dormant",
       [] {
         auto o = period(kNow - days(5), 40, "t2");
         o.Dormant = true;
         return o;
       }()},
      {"excluded",
       [] {
         auto o = period(kNow - days(5), 40, "t2");
         o.ExcludedFromScore = true;
         return o;
       }()},
  };
  for (const auto& c : cases) {
    auto obs = base;
    obs.push_back(c.o);
    Result r = Compute(obs, kNow);
    EXPECT_EQ(r.ObservedPeriods, want.ObservedPeriods) << c.name;
    EXPECT_EQ(r.ObservedTenancies, want.ObservedTenancies) << c.name;
    EXPECT_EQ(r.WindowStart, want.WindowStart) << c.name;
    EXPECT_DOUBLE_EQ(r.Score, want.Score) << c.name;
  }
}

}  // namespace
}  // namespace reputation
