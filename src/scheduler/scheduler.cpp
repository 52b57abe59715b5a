// The periodic jobs' loops and their next-run computations.
#include "scheduler/scheduler.h"

#include <condition_variable>
#include <mutex>

#include "runtime/go.h"
#include "runtime/log.h"
#include "runtime/malloc_tuning.h"

namespace scheduler {
namespace chr = std::chrono;

namespace {

jurisdiction::LocalTime atTime(chr::local_days day, int hour, int minute) {
  return jurisdiction::LocalTime(chr::local_days(day).time_since_epoch() + chr::hours(hour) + chr::minutes(minute));
}

// Runs one job; then the memory it read into (a reader's page cache, the arenas' freed blocks)
// goes back to the system: a job runs long after or before any request, so nothing else hands it
// back (the payment-reputation collection half a minute after start kept some 20 MB).
void runJob(const char* name, const Job& job, const runtime::StopSignal& stop) {
  try {
    job(stop);
  } catch (const std::exception& e) {
    logging::Error("scheduler: job failed", {{"job", name}, {"err", e.what()}});
  }
  runtime::ReleaseMemory();
}

// Runs a job of a loop that wakes every few seconds and mostly finds nothing to do: what it read
// stays in the caches (handing memory back at each run would empty the readers' caches that the
// pages read from).
void runFrequentJob(const char* name, const Job& job, const runtime::StopSignal& stop) {
  try {
    job(stop);
  } catch (const std::exception& e) {
    logging::Error("scheduler: job failed", {{"job", name}, {"err", e.what()}});
  }
}

// A loop's run ahead of its schedule, firstRunAfter after start (none when it is zero). False
// when the stop came first.
bool runEarly(Waiter& w, const runtime::Clock& clock, chr::seconds firstRunAfter, const char* name, const Job& job,
              const runtime::StopSignal& stop) {
  if (firstRunAfter <= chr::seconds(0)) return true;
  if (!w.WaitUntil(clock.Now() + firstRunAfter)) return false;
  runJob(name, job, stop);
  return true;
}

}  // namespace

TimePoint nextDaily(TimePoint now, const jurisdiction::Zone& zone, int hour, int minute) {
  chr::local_days today = chr::floor<chr::days>(zone.ToLocal(now));
  TimePoint t = zone.FromLocal(atTime(today, hour, minute));
  if (t > now) return t;
  return zone.FromLocal(atTime(today + chr::days(1), hour, minute));
}

TimePoint nextMonthly(TimePoint now, const jurisdiction::Zone& zone, int day, int hour, int minute) {
  chr::year_month_day ymd(chr::floor<chr::days>(zone.ToLocal(now)));
  chr::year_month ym = ymd.year() / ymd.month();
  auto at = [&](chr::year_month m) {
    return zone.FromLocal(atTime(chr::local_days(m / chr::day(unsigned(day))), hour, minute));
  };
  TimePoint t = at(ym);
  if (t > now) return t;
  return at(ym + chr::months(1));
}

TimePoint nextHourly(TimePoint now, int minute) {
  const TimePoint t = chr::floor<chr::hours>(now) + chr::minutes(minute);
  return t > now ? t : t + chr::hours(1);
}

bool ClockWaiter::WaitUntil(TimePoint t) {
  while (true) {
    TimePoint now = clock_.Now();
    if (now >= t) return !stop_.Stopped();
    auto slice = std::min<TimePoint::duration>(t - now, chr::minutes(1));
    if (stop_.WaitFor(slice)) return false;
  }
}

void dailyLoop(Waiter& w, const runtime::Clock& clock, const jurisdiction::Zone& zone, int hour, int minute,
               const char* name, const Job& job, const runtime::StopSignal& stop) {
  while (w.WaitUntil(nextDaily(clock.Now(), zone, hour, minute))) runJob(name, job, stop);
}

void pushLoop(Waiter& w, const runtime::Clock& clock, const jurisdiction::Zone& zone, const std::function<bool()>& due,
              const Job& push, const runtime::StopSignal& stop) {
  if (!w.WaitUntil(clock.Now() + chr::seconds(30))) return;
  bool isDue = false;
  try {
    isDue = due && due();
  } catch (const std::exception& e) {
    logging::Warn("scheduler: push due check failed", {{"err", e.what()}});
  }
  if (isDue) runJob("payment-reputation push", push, stop);
  while (w.WaitUntil(nextMonthly(clock.Now(), zone, 1, 2, 0))) runJob("payment-reputation push", push, stop);
}

void seedLoop(Waiter& w, const runtime::Clock& clock, const jurisdiction::Zone& zone, const Job& seed,
              const runtime::StopSignal& stop) {
  if (!w.WaitUntil(clock.Now() + chr::seconds(5))) return;
  do {
    runJob("market-rent seeding", seed, stop);
  } while (w.WaitUntil(nextMonthly(clock.Now(), zone, 2, 3, 0)));
}

std::span<const ScheduledJob> jobTable() {
  // The market-rent seeding fetches the cloud's own snapshots and the payment-reputation push
  // reports to the cloud: both belong to a self-hosted instance alone. Accounts are deleted only in
  // the cloud, where their holders ask for it (a self-hosted instance has no one to reactivate its
  // one account). The sample check of the kept figures is the cloud's: a self-hosted instance checks
  // them with `tallowbrook kept check`.
  static constexpr ScheduledJob kTable[] = {
      {"reminders", &Jobs::SendAutoReminders, true, true},
      {"rent-increase reminders", &Jobs::SendRentIncreaseReminders, true, true},
      {"signing-request expiry", &Jobs::ExpireSigningRequests, true, true},
      {"payment-reputation push", &Jobs::PushPaymentReputation, true, false},
      {"abandoned uploads", &Jobs::RemoveAbandonedUploads, true, true},
      {"orphan object sweep", &Jobs::SweepPendingObjects, true, true},
      {"market-rent seeding", &Jobs::SeedSnapshots, true, false},
      {"deleted-account purge", &Jobs::PurgeDeletedAccounts, false, true},
      {"stale credit-check sweep", &Jobs::SweepStaleCreditChecks, false, true},
      {"reconciliation reports", &Jobs::KeepReconciliationReports, true, true},
      {"arrears figures", &Jobs::KeepArrearsFigures, true, true},
      {"run takeover", &Jobs::TakeOverRuns, true, true},
      {"platform totals", &Jobs::KeepPlatformTotals, false, true},
      {"kept figures check", &Jobs::CheckKeptFigures, false, true},
  };
  return kTable;
}

Jobs forEdition(Jobs jobs, Edition edition) {
  for (const auto& row : jobTable())
    if (!(edition == Edition::Cloud ? row.cloud : row.selfHosted)) jobs.*row.slot = nullptr;
  if (!jobs.PushPaymentReputation) jobs.PushDueThisMonth = nullptr;
  return jobs;
}

std::vector<std::string_view> scheduledNames(const Jobs& jobs) {
  std::vector<std::string_view> out;
  for (const auto& row : jobTable())
    if (jobs.*row.slot) out.push_back(row.name);
  return out;
}

struct Crons::State {
  mutable std::mutex mu;
  mutable std::condition_variable cv;
  int running = 0;
};

Crons::Crons() : state_(std::make_shared<State>()) {}

bool Crons::Wait(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(state_->mu);
  return state_->cv.wait_for(lock, timeout, [this] { return state_->running == 0; });
}

Crons runCrons(const runtime::StopSignal& stop, Jobs jobs, const runtime::Clock& clock,
               std::chrono::seconds firstRunAfter) {
  jurisdiction::Zone zone = jurisdiction::Zone::Named(kZoneName);
  Crons crons;
  auto start = [&stop, &clock, state = crons.state_](const char* label, std::function<void(Waiter&)> loop) {
    {
      std::lock_guard<std::mutex> lock(state->mu);
      ++state->running;
    }
    runtime::GoLongLived(label, [&stop, &clock, state, loop = std::move(loop)] {
      struct Ended {
        Crons::State& s;
        ~Ended() {
          std::lock_guard<std::mutex> lock(s.mu);
          if (--s.running == 0) s.cv.notify_all();
        }
      } ended{*state};
      ClockWaiter w(stop, clock);
      loop(w);
    });
  };
  if (jobs.SendAutoReminders)
    start("scheduler:reminders", [&, zone, firstRunAfter, job = jobs.SendAutoReminders](Waiter& w) {
      if (!runEarly(w, clock, firstRunAfter, "reminders", job, stop)) return;
      dailyLoop(w, clock, zone, 8, 0, "reminders", job, stop);
    });
  if (jobs.SendRentIncreaseReminders)
    start("scheduler:rent-increase", [&, zone, firstRunAfter, job = jobs.SendRentIncreaseReminders](Waiter& w) {
      if (!runEarly(w, clock, firstRunAfter, "rent-increase reminders", job, stop)) return;
      while (w.WaitUntil(nextMonthly(clock.Now(), zone, 1, 8, 0))) runJob("rent-increase reminders", job, stop);
    });
  if (jobs.ExpireSigningRequests)
    start("scheduler:signing-expiry", [&, zone, firstRunAfter, job = jobs.ExpireSigningRequests](Waiter& w) {
      if (!runEarly(w, clock, firstRunAfter, "signing-request expiry", job, stop)) return;
      dailyLoop(w, clock, zone, 0, 0, "signing-request expiry", job, stop);
    });
  if (jobs.PushPaymentReputation)
    start("scheduler:pomrel-push", [&, zone, due = jobs.PushDueThisMonth, job = jobs.PushPaymentReputation](Waiter& w) {
      pushLoop(w, clock, zone, due, job, stop);
    });
  if (jobs.RemoveAbandonedUploads)
    start("scheduler:abandoned-uploads", [&, zone, firstRunAfter, job = jobs.RemoveAbandonedUploads](Waiter& w) {
      if (!runEarly(w, clock, firstRunAfter, "abandoned uploads", job, stop)) return;
      dailyLoop(w, clock, zone, 4, 0, "abandoned uploads", job, stop);
    });
  if (jobs.SweepPendingObjects)
    start("scheduler:orphan-objects", [&, zone, job = jobs.SweepPendingObjects](Waiter& w) {
      runJob("orphan object sweep", job, stop);
      dailyLoop(w, clock, zone, 4, 30, "orphan object sweep", job, stop);
    });
  if (jobs.SeedSnapshots)
    start("scheduler:market-rent-seed",
          [&, zone, job = jobs.SeedSnapshots](Waiter& w) { seedLoop(w, clock, zone, job, stop); });
  if (jobs.PurgeDeletedAccounts)
    start("scheduler:account-purge", [&, zone, firstRunAfter, job = jobs.PurgeDeletedAccounts](Waiter& w) {
      if (!runEarly(w, clock, firstRunAfter, "deleted-account purge", job, stop)) return;
      dailyLoop(w, clock, zone, 3, 0, "deleted-account purge", job, stop);
    });
  // Paid credit checks whose report never came: failed and refunded (cloud edition).
  if (jobs.SweepStaleCreditChecks)
    start("scheduler:credit-check-sweep", [&, firstRunAfter, job = jobs.SweepStaleCreditChecks](Waiter& w) {
      if (!runEarly(w, clock, firstRunAfter, "stale credit-check sweep", job, stop)) return;
      while (w.WaitUntil(clock.Now() + std::chrono::minutes(10))) runJob("stale credit-check sweep", job, stop);
    });
  // A job that keeps what writes or a new day made stale: at start (or firstRunAfter after it),
  // then every 15 seconds.
  const auto keepEvery15s = [&](const char* thread, const char* name, const Job& kept) {
    start(thread, [&, firstRunAfter, name, job = kept](Waiter& w) {
      if (firstRunAfter > std::chrono::seconds(0)) {
        if (!runEarly(w, clock, firstRunAfter, name, job, stop)) return;
      } else {
        runJob(name, job, stop);
      }
      while (w.WaitUntil(clock.Now() + std::chrono::seconds(15))) runFrequentJob(name, job, stop);
    });
  };
  // The rent reconciliation reports, worked and kept soon after, so that their pages read them and
  // write nothing.
  if (jobs.KeepReconciliationReports)
    keepEvery15s("scheduler:reconciliation-reports", "reconciliation reports", jobs.KeepReconciliationReports);
  // The tenancies' arrears figures that writes or a new day left without one, so that the pages
  // sum those that owe from them.
  if (jobs.KeepArrearsFigures) keepEvery15s("scheduler:arrears-figures", "arrears figures", jobs.KeepArrearsFigures);
  // The claimed runs whose node stopped under them: taken over and finished once their lease ran
  // out, so a run cut short ends the same day, within a minute of its lease's end with the work it
  // has left (15 seconds after start, then every 15 seconds: the look reads the open runs alone).
  if (jobs.TakeOverRuns)
    start("scheduler:run-takeover", [&, job = jobs.TakeOverRuns](Waiter& w) {
      while (w.WaitUntil(clock.Now() + std::chrono::seconds(15))) runFrequentJob("run takeover", job, stop);
    });
  // The operator's platform figures, worked out again: at start (or firstRunAfter after it), then
  // every 10 minutes.
  if (jobs.KeepPlatformTotals)
    start("scheduler:platform-totals", [&, firstRunAfter, job = jobs.KeepPlatformTotals](Waiter& w) {
      if (firstRunAfter > std::chrono::seconds(0)) {
        if (!runEarly(w, clock, firstRunAfter, "platform totals", job, stop)) return;
      } else {
        runJob("platform totals", job, stop);
      }
      while (w.WaitUntil(clock.Now() + std::chrono::minutes(10))) runJob("platform totals", job, stop);
    });
  // A few owners' kept figures compared with their definitions and repaired, each hour.
  if (jobs.CheckKeptFigures)
    start("scheduler:kept-figures-check", [&, firstRunAfter, job = jobs.CheckKeptFigures](Waiter& w) {
      if (!runEarly(w, clock, firstRunAfter, "kept figures check", job, stop)) return;
      while (w.WaitUntil(nextHourly(clock.Now(), 40))) runJob("kept figures check", job, stop);
    });
  return crons;
}

}  // namespace scheduler
