#include "scheduler/scheduler.h"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

using namespace scheduler;
namespace chr = std::chrono;

namespace {

const jurisdiction::Zone kNZ = jurisdiction::Zone::Named(kZoneName);

// A New Zealand wall-clock time as an instant.
TimePoint nz(int y, unsigned m, unsigned d, int hh, int mm, int ss = 0) {
  return kNZ.FromLocal(jurisdiction::LocalTime(chr::local_days(chr::year(y) / m / d).time_since_epoch() +
                                               chr::hours(hh) + chr::minutes(mm) + chr::seconds(ss)));
}

std::string nzText(TimePoint t) {
  return date::format("%F %T %Z", date::make_zoned(std::string(kZoneName), chr::floor<chr::seconds>(t)));
}

// Jumps the fake clock to each wake-up and stops after the given moment.
class FakeWaiter : public Waiter {
 public:
  FakeWaiter(runtime::FakeClock& clock, TimePoint until) : clock_(clock), until_(until) {}
  bool WaitUntil(TimePoint t) override {
    EXPECT_GT(t, clock_.Now()) << "a wait must lie ahead";
    if (t > until_) return false;
    clock_.Set(t);
    waits.push_back(t);
    return true;
  }
  std::vector<TimePoint> waits;

 private:
  runtime::FakeClock& clock_;
  TimePoint until_;
};

}  // namespace

TEST(Scheduler, NZZoneIsAvailable) { ASSERT_FALSE(kNZ.IsUTC()) << "the time-zone database is missing"; }

TEST(Scheduler, NextDaily) {
  EXPECT_EQ(nextDaily(nz(2025, 3, 1, 7, 59), kNZ, 8, 0), nz(2025, 3, 1, 8, 0));
  EXPECT_EQ(nextDaily(nz(2025, 3, 1, 8, 0), kNZ, 8, 0), nz(2025, 3, 2, 8, 0)) << "exactly 08:00:00 is already past";
  EXPECT_EQ(nextDaily(nz(2025, 3, 1, 8, 0) - chr::microseconds(1), kNZ, 8, 0), nz(2025, 3, 1, 8, 0));
  EXPECT_EQ(nextDaily(nz(2025, 12, 31, 23, 30), kNZ, 0, 0), nz(2026, 1, 1, 0, 0));
  // Without the zone database the schedule runs in UTC.
  jurisdiction::Zone utc;
  TimePoint t = chr::sys_days(chr::year(2025) / 3 / 1) + chr::hours(7) + chr::minutes(59);
  EXPECT_EQ(nextDaily(t, utc, 8, 0), chr::sys_days(chr::year(2025) / 3 / 1) + chr::hours(8));
}

TEST(Scheduler, NextMonthly) {
  EXPECT_EQ(nextMonthly(nz(2025, 5, 15, 12, 0), kNZ, 1, 2, 0), nz(2025, 6, 1, 2, 0));
  EXPECT_EQ(nextMonthly(nz(2025, 6, 1, 1, 0), kNZ, 1, 2, 0), nz(2025, 6, 1, 2, 0));
  EXPECT_EQ(nextMonthly(nz(2025, 6, 1, 2, 0), kNZ, 1, 2, 0), nz(2025, 7, 1, 2, 0));
  EXPECT_EQ(nextMonthly(nz(2025, 12, 20, 9, 0), kNZ, 2, 3, 0), nz(2026, 1, 2, 3, 0));
  // After the seeding's own run on the 2nd the next one is a month away, not the 3rd.
  EXPECT_EQ(nextMonthly(nz(2025, 7, 2, 3, 0, 1), kNZ, 2, 3, 0), nz(2025, 8, 2, 3, 0));
}

TEST(Scheduler, NextHourly) {
  EXPECT_EQ(nextHourly(nz(2025, 3, 1, 9, 39), 40), nz(2025, 3, 1, 9, 40));
  EXPECT_EQ(nextHourly(nz(2025, 3, 1, 9, 40), 40), nz(2025, 3, 1, 10, 40)) << "exactly on the minute is already past";
  EXPECT_EQ(nextHourly(nz(2025, 12, 31, 23, 50), 40), nz(2026, 1, 1, 0, 40));
  // Through the hour summer time ends (03:00 becomes 02:00 on 6 April 2025): an hour apart each.
  const TimePoint before = nz(2025, 4, 6, 1, 41);
  EXPECT_EQ(nextHourly(before, 40), before + chr::minutes(59));
  EXPECT_EQ(nextHourly(before + chr::minutes(59), 40), before + chr::minutes(119));
}

TEST(Scheduler, DaylightSavingDaysGetExactlyOneRunEach) {
  // 2025: summer time ends on 6 April (03:00 becomes 02:00) and begins on 28 September (02:00
  // becomes 03:00). 02:30 is skipped on one of those days and happens twice on the other.
  for (auto [hour, minute] : {std::pair{0, 0}, {8, 0}, {2, 30}, {3, 0}, {2, 0}}) {
    for (auto [from, to] :
         {std::pair{nz(2025, 4, 3, 12, 0), nz(2025, 4, 10, 12, 0)}, {nz(2025, 9, 25, 12, 0), nz(2025, 10, 2, 12, 0)}}) {
      runtime::FakeClock clock(from);
      FakeWaiter w(clock, to);
      runtime::StopSignal stop;
      std::map<std::string, int> perDay;
      dailyLoop(
          w, clock, kNZ, hour, minute, "test", [&](const runtime::StopSignal&) { ++perDay[kNZ.DateText(clock.Now())]; },
          stop);
      EXPECT_EQ(perDay.size(), 7u) << hour << ":" << minute << " from " << nzText(from);
      for (const auto& [day, n] : perDay) EXPECT_EQ(n, 1) << day << " at " << hour << ":" << minute;
      for (size_t i = 1; i < w.waits.size(); ++i) EXPECT_GT(w.waits[i], w.waits[i - 1]);
    }
  }
  // On the day summer time begins, 02:30 does not exist: the run is at the change, 03:00 NZDT.
  EXPECT_EQ(nzText(nextDaily(nz(2025, 9, 28, 1, 0), kNZ, 2, 30)), "2025-09-28 03:00:00 NZDT");
  // On the day it ends, 02:30 happens twice: the first one counts.
  EXPECT_EQ(nzText(nextDaily(nz(2025, 4, 6, 1, 0), kNZ, 2, 30)), "2025-04-06 02:30:00 NZDT");
}

TEST(Scheduler, MonthlyLoopsRunAfterStartThenOnTheirDay) {
  runtime::StopSignal stop;
  {
    // The 15th, push due: about 30 s after start, then on the 1st at 02:00.
    runtime::FakeClock clock(nz(2025, 5, 15, 10, 0));
    FakeWaiter w(clock, nz(2025, 7, 15, 0, 0));
    std::vector<std::string> runs;
    pushLoop(
        w, clock, kNZ, [] { return true; }, [&](const runtime::StopSignal&) { runs.push_back(nzText(clock.Now())); },
        stop);
    EXPECT_EQ(runs, (std::vector<std::string>{"2025-05-15 10:00:30 NZST", "2025-06-01 02:00:00 NZST",
                                              "2025-07-01 02:00:00 NZST"}));
  }
  {
    // Not due: no run after start, the monthly runs still happen.
    runtime::FakeClock clock(nz(2025, 6, 1, 1, 0));
    FakeWaiter w(clock, nz(2025, 6, 20, 0, 0));
    std::vector<std::string> runs;
    pushLoop(
        w, clock, kNZ, [] { return false; }, [&](const runtime::StopSignal&) { runs.push_back(nzText(clock.Now())); },
        stop);
    EXPECT_EQ(runs, (std::vector<std::string>{"2025-06-01 02:00:00 NZST"}));
  }
  {
    // Seeding: 5 s after start, then on the 2nd of the following month at 03:00; a failing run
    // does not stop the loop.
    runtime::FakeClock clock(nz(2025, 5, 20, 10, 0));
    FakeWaiter w(clock, nz(2025, 7, 10, 0, 0));
    std::vector<std::string> runs;
    seedLoop(
        w, clock, kNZ,
        [&](const runtime::StopSignal&) {
          runs.push_back(nzText(clock.Now()));
          throw std::runtime_error("cloud unreachable");
        },
        stop);
    EXPECT_EQ(runs, (std::vector<std::string>{"2025-05-20 10:00:05 NZST", "2025-06-02 03:00:00 NZST",
                                              "2025-07-02 03:00:00 NZST"}));
  }
}

TEST(Scheduler, ClockWaiterEndsOnStop) {
  runtime::StopSignal stop;
  runtime::FakeClock clock(nz(2025, 5, 20, 10, 0));
  ClockWaiter w(stop, clock);
  EXPECT_TRUE(w.WaitUntil(clock.Now()));
  stop.Stop();
  EXPECT_FALSE(w.WaitUntil(clock.Now() + chr::hours(24)));
  EXPECT_FALSE(w.WaitUntil(clock.Now()));
}

TEST(Scheduler, RunCronsSchedulesOnlyThePresentJobs) {
  runtime::StopSignal stop;
  runCrons(stop, Jobs{});  // nothing to run: returns at once, starts nothing
  std::atomic<int> ran{0};
  Jobs jobs;
  jobs.SeedSnapshots = [&](const runtime::StopSignal&) { ++ran; };
  runtime::FakeClock clock(nz(2025, 5, 20, 10, 0));
  stop.Stop();
  // Stopped before its first wait ends: never runs, and its loop ends.
  EXPECT_TRUE(runCrons(stop, jobs, clock).Wait(chr::seconds(5)));
  EXPECT_EQ(ran.load(), 0);
}

TEST(Scheduler, WaitLastsUntilTheRunningJobReturns) {
  // The orphan sweep runs at start; the stop comes while it runs. A shutdown that closed the
  // store then would pull it from under the job.
  runtime::StopSignal stop;
  std::mutex mu;
  std::condition_variable cv;
  bool started = false, release = false;
  Jobs jobs;
  jobs.SweepPendingObjects = [&](const runtime::StopSignal&) {
    std::unique_lock<std::mutex> lock(mu);
    started = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
  };
  runtime::FakeClock clock(nz(2025, 5, 20, 10, 0));
  const Crons crons = runCrons(stop, jobs, clock);
  {
    std::unique_lock<std::mutex> lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, chr::seconds(5), [&] { return started; }));
  }
  stop.Stop();
  EXPECT_FALSE(crons.Wait(chr::milliseconds(100)));
  {
    std::lock_guard<std::mutex> lock(mu);
    release = true;
  }
  cv.notify_all();
  EXPECT_TRUE(crons.Wait(chr::seconds(5)));
}
