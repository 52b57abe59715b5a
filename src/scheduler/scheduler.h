// The periodic jobs of both editions: endless loops that wait for their next time of day or
// month in New Zealand time and then run one operation of a feature. Next runs are civil times in
// the zone, so the days a clock change happens still get exactly one run.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "jurisdiction/config.h"
#include "runtime/clock.h"
#include "runtime/stop_signal.h"

namespace scheduler {

using TimePoint = runtime::TimePoint;

inline constexpr std::string_view kZoneName = "Pacific/Auckland";

// The first instant strictly after now at which the zone's clocks read hour:minute: today's when
// still ahead, else the following calendar day's. A time that a clock change skips runs at the
// change; a time that happens twice runs at its first occurrence.
TimePoint nextDaily(TimePoint now, const jurisdiction::Zone& zone, int hour, int minute);

// The first instant strictly after now at hour:minute on the given day of the month (1 to 28):
// this month's when still ahead, else the following month's.
TimePoint nextMonthly(TimePoint now, const jurisdiction::Zone& zone, int day, int hour, int minute);

// The first instant strictly after now at the given minute past an hour. The zone's offset is whole
// hours, so its hours begin with the clock's.
TimePoint nextHourly(TimePoint now, int minute);

// Waits for a moment or for the stop.
class Waiter {
 public:
  virtual ~Waiter() = default;
  // Returns once the clock has reached t (true) or the stop has come (false).
  virtual bool WaitUntil(TimePoint t) = 0;
};

// Sleeps on the stop signal, waking at least once a minute to read the clock again, so a machine
// that was suspended still runs its jobs when it wakes.
class ClockWaiter final : public Waiter {
 public:
  ClockWaiter(const runtime::StopSignal& stop, const runtime::Clock& clock) : stop_(stop), clock_(clock) {}
  bool WaitUntil(TimePoint t) override;

 private:
  const runtime::StopSignal& stop_;
  const runtime::Clock& clock_;
};

using Job = std::function<void(const runtime::StopSignal&)>;

// The operations the loops run. A job whose feature is not built stays empty and is not
// scheduled; it joins when its feature does.
struct Jobs {
  Job SendAutoReminders;          // daily at 08:00
  Job SendRentIncreaseReminders;  // monthly on the 1st at 08:00
  Job ExpireSigningRequests;      // daily at 00:00
  // The payment-reputation push: 30 seconds after start when PushDueThisMonth says so, then
  // monthly on the 1st at 02:00 without asking.
  std::function<bool()> PushDueThisMonth;
  Job PushPaymentReputation;
  Job SeedSnapshots;              // 5 seconds after start, then monthly on the 2nd at 03:00
  Job RemoveAbandonedUploads;     // daily at 04:00
  Job SweepPendingObjects;        // at start, then daily at 04:30
  Job PurgeDeletedAccounts;       // daily at 03:00
  Job SweepStaleCreditChecks;     // every 10 minutes
  Job KeepReconciliationReports;  // at start, then every 15 seconds
  Job KeepArrearsFigures;         // at start, then every 15 seconds
  Job TakeOverRuns;               // every 15 seconds: runs cut short, once their lease ran out
  Job KeepPlatformTotals;         // at start, then every 10 minutes
  Job CheckKeptFigures;           // hourly at 40 minutes past
};

enum class Edition { SelfHosted, Cloud };

// The table of scheduled jobs: each slot of Jobs, its name, and the editions that run it. Both
// start-ups fill Jobs the same way and keep only their edition's rows (forEdition), so a job
// added here runs in the cloud too unless its row says otherwise.
struct ScheduledJob {
  std::string_view name;
  Job Jobs::*slot;
  bool selfHosted;
  bool cloud;
};
std::span<const ScheduledJob> jobTable();

// The jobs with every slot the edition does not run emptied.
Jobs forEdition(Jobs jobs, Edition edition);

// The names of the jobs present, in the order of the table.
std::vector<std::string_view> scheduledNames(const Jobs& jobs);

// The loops, exposed for tests. Each returns when its waiter reports the stop; a failing job is
// logged and the loop goes on.
void dailyLoop(Waiter& w, const runtime::Clock& clock, const jurisdiction::Zone& zone, int hour, int minute,
               const char* name, const Job& job, const runtime::StopSignal& stop);
void pushLoop(Waiter& w, const runtime::Clock& clock, const jurisdiction::Zone& zone, const std::function<bool()>& due,
              const Job& push, const runtime::StopSignal& stop);
void seedLoop(Waiter& w, const runtime::Clock& clock, const jurisdiction::Zone& zone, const Job& seed,
              const runtime::StopSignal& stop);

// The loops runCrons started. Each ends at its current wait once the stop fires, or when the job
// it is running returns: a shutdown waits for them before it closes what the jobs use.
class Crons {
 public:
  Crons();
  // True once every loop has ended; false if some still run after the timeout.
  bool Wait(std::chrono::milliseconds timeout) const;

  struct State;  // the count of running loops (scheduler.cpp)

 private:
  friend Crons runCrons(const runtime::StopSignal&, Jobs, const runtime::Clock&, std::chrono::seconds);
  std::shared_ptr<State> state_;
};

// Starts one background task per job present, in the order of Jobs, and returns at once. Every
// loop ends at its current wait when stop fires. The zone is Pacific/Auckland, or UTC when the
// time-zone database lacks it. With firstRunAfter above zero (a test run's setting), every loop
// first runs its job once that long after start, then keeps its schedule.
Crons runCrons(const runtime::StopSignal& stop, Jobs jobs, const runtime::Clock& clock = runtime::SystemClock(),
               std::chrono::seconds firstRunAfter = std::chrono::seconds(0));

}  // namespace scheduler
