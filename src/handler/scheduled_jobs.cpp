// The operations of the scheduled jobs bound to a Handler, for either edition.
#include "handler/scheduled_jobs.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "arrears/keep_figures.h"
#include "handler/applicants/credit.h"
#include "handler/banking/csv_import.h"
#include "handler/documents/documents.h"
#include "handler/documents/esign.h"
#include "handler/money/reconciliation.h"
#include "handler/overlord/console.h"
#include "handler/reminders/auto_reminders.h"
#include "handler/selfhosted/reputation.h"
#include "handler/settings/settings.h"
#include "handler/stored_objects.h"
#include "handler/tenancies/tenancies.h"
#include "jurisdiction/config.h"
#include "kept/platform_totals.h"
#include "kept/sample.h"
#include "middleware/acl.h"
#include "runtime/go.h"
#include "runtime/log.h"
#include "runtime/stop_signal.h"
#include "shclient/client.h"
#include "store/store.h"

namespace handler {
namespace {

namespace chr = std::chrono;

// This process as a claim names it: the host and the process id.
const std::string& nodeName() {
  static const std::string name = [] {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
    return fmt::format("{}:{}", host, static_cast<long>(getpid()));
  }();
  return name;
}

// The node's turns at a background step, given in the order asked: the jobs taken in steps take
// one step at a time between them. Each ran paced on its own, and after a start every job began at
// once: at 2,000 properties on PostgreSQL's two cores a page then waited some 30 ms behind them.
class StepTurns {
 public:
  // Waits for this thread's turn; the turn is held until Give.
  void Take() {
    std::unique_lock<std::mutex> lock(mu_);
    const std::uint64_t mine = next_++;
    cv_.wait(lock, [&] { return serving_ == mine; });
  }
  void Give() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      ++serving_;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::uint64_t next_ = 0, serving_ = 0;
};

StepTurns& stepTurns() {
  static StepTurns turns;
  return turns;
}

// A job taken in steps: each step holds the node's turn (stepTurns), and after it the job's thread
// waits as long as the step took (at least 10 ms) before giving the turn on, so that the jobs
// together take at most half of a database core while they run. The turn is taken for the first
// step when the pacing is made, and given on when it goes (the job's end). True once asked to stop.
std::function<bool()> pacedSteps(const runtime::StopSignal& stop) {
  struct Turn {
    Turn() { stepTurns().Take(); }
    ~Turn() {
      if (held) stepTurns().Give();
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    bool held = true;
  };
  auto turn = std::make_shared<Turn>();
  return [&stop, turn, since = std::chrono::steady_clock::now()]() mutable {
    const auto took = std::chrono::steady_clock::now() - since;
    const bool stopped =
        stop.WaitFor(std::max<std::chrono::steady_clock::duration>(took, std::chrono::milliseconds(10)));
    if (turn->held) stepTurns().Give();
    turn->held = false;
    if (stopped) return true;
    stepTurns().Take();
    turn->held = true;
    since = std::chrono::steady_clock::now();
    return false;
  };
}

}  // namespace

std::string jobRunKey(runtime::TimePoint now, RunEvery every) {
  const jurisdiction::Zone zone = jurisdiction::Zone::Named(scheduler::kZoneName);
  const jurisdiction::LocalTime local = zone.ToLocal(now);
  const auto day = chr::floor<chr::days>(local);
  const chr::year_month_day ymd(day);
  const auto time = chr::hh_mm_ss(chr::floor<chr::minutes>(local - day));
  const int y = int(ymd.year());
  const unsigned m = unsigned(ymd.month()), d = unsigned(ymd.day());
  switch (every) {
    case RunEvery::Month: return fmt::format("{:04}-{:02}", y, m);
    case RunEvery::Day: return fmt::format("{:04}-{:02}-{:02}", y, m, d);
    case RunEvery::Hour: return fmt::format("{:04}-{:02}-{:02}T{:02}", y, m, d, time.hours().count());
    case RunEvery::TenMinutes:
      return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}", y, m, d, time.hours().count(),
                         time.minutes().count() / 10 * 10);
  }
  return {};
}

RunClaim tryClaimJobRun(Handler& h, std::string_view job, std::string_view runKey) {
  const runtime::TimePoint now = h.clock().Now();
  try {
    // Runs are kept for 90 days, for a look at what ran where.
    h.DB->ExecNoRLS("DELETE FROM scheduled_job_runs WHERE job = $1 AND started_at < $2", {job, now - chr::days(90)});
    // A new run, or one left unfinished whose lease ran out (its node stopped under it).
    return h.DB->ExecNoRLS(
               "INSERT INTO scheduled_job_runs (job, run_key, node, started_at, lease_until) "
               "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (job, run_key) DO UPDATE SET node = excluded.node, "
               "lease_until = excluded.lease_until WHERE scheduled_job_runs.finished_at IS NULL AND "
               "COALESCE(scheduled_job_runs.lease_until, scheduled_job_runs.started_at) < $4",
               {job, runKey, nodeName(), now, now + kJobRunLease}) == 1
               ? RunClaim::Claimed
               : RunClaim::Taken;
  } catch (const std::exception& e) {
    logging::Error("scheduler: run not claimed",
                   {{"job", std::string(job)}, {"run", std::string(runKey)}, {"err", e.what()}});
    return RunClaim::Failed;
  }
}

bool claimJobRun(Handler& h, std::string_view job, std::string_view runKey) {
  return tryClaimJobRun(h, job, runKey) == RunClaim::Claimed;
}

bool renewJobRun(Handler& h, std::string_view job, std::string_view runKey) {
  try {
    return h.DB->ExecNoRLS(
               "UPDATE scheduled_job_runs SET lease_until = $4 WHERE job = $1 AND run_key = $2 AND "
               "node = $3 AND finished_at IS NULL",
               {job, runKey, nodeName(), h.clock().Now() + kJobRunLease}) == 1;
  } catch (const std::exception& e) {
    logging::Warn("scheduler: lease not renewed",
                  {{"job", std::string(job)}, {"run", std::string(runKey)}, {"err", e.what()}});
    return false;
  }
}

void finishJobRun(Handler& h, std::string_view job, std::string_view runKey) {
  try {
    h.DB->ExecNoRLS("UPDATE scheduled_job_runs SET finished_at = $3 WHERE job = $1 AND run_key = $2 AND node = $4",
                    {job, runKey, h.clock().Now(), nodeName()});
  } catch (const std::exception& e) {
    logging::Warn("scheduler: run end not noted",
                  {{"job", std::string(job)}, {"run", std::string(runKey)}, {"err", e.what()}});
  }
}

void runClaimed(Handler& h, const std::string& job, const std::string& runKey, const scheduler::Job& fn,
                const runtime::StopSignal& stop) {
  // The renewal beside the job, until the job returns (or throws).
  struct Renewal {
    runtime::StopSignal done;
    std::mutex mu;
    std::condition_variable cv;
    bool ended = false;
  };
  auto r = std::make_shared<Renewal>();
  runtime::Go("scheduler:lease " + job, [&h, r, job, runKey] {
    while (!r->done.WaitFor(kJobRunLease / 3))
      if (!renewJobRun(h, job, runKey)) logging::Warn("scheduler: run lease lost", {{"job", job}, {"run", runKey}});
    std::lock_guard<std::mutex> lock(r->mu);
    r->ended = true;
    r->cv.notify_all();
  });
  struct Finish {
    Handler& h;
    const std::string& job;
    const std::string& key;
    Renewal& r;
    ~Finish() {
      r.done.Stop();
      {
        std::unique_lock<std::mutex> lock(r.mu);
        r.cv.wait(lock, [this] { return r.ended; });
      }
      finishJobRun(h, job, key);
    }
  } finish{h, job, runKey, *r};
  fn(stop);
}

void UnclaimedRuns::Add(const std::string& job, const std::string& runKey) {
  std::lock_guard<std::mutex> lock(mu_);
  if (std::find(runs_.begin(), runs_.end(), std::pair{job, runKey}) == runs_.end()) runs_.emplace_back(job, runKey);
}

std::vector<std::pair<std::string, std::string>> UnclaimedRuns::Take() {
  std::lock_guard<std::mutex> lock(mu_);
  return std::exchange(runs_, {});
}

int takeOverRuns(Handler& h, const ClaimedJobs& jobs, const runtime::StopSignal& stop, UnclaimedRuns* unclaimed) {
  const runtime::TimePoint now = h.clock().Now();
  int taken = 0;
  const auto claimedJob = [&](const std::string& job) {
    return std::find_if(jobs.begin(), jobs.end(), [&](const auto& j) { return j.first == job; });
  };
  if (unclaimed) {
    for (const auto& [job, key] : unclaimed->Take()) {
      const auto it = claimedJob(job);
      if (it == jobs.end() || jobRunKey(now, it->second.every) != key) continue;
      if (stop.Stopped()) {
        unclaimed->Add(job, key);
        continue;
      }
      switch (tryClaimJobRun(h, job, key)) {
        case RunClaim::Failed: unclaimed->Add(job, key); break;
        case RunClaim::Taken: break;
        case RunClaim::Claimed:
          logging::Warn("scheduler: run claimed on a later try", {{"job", job}, {"run", key}});
          ++taken;
          runClaimed(h, job, key, it->second.job, stop);
          break;
      }
    }
  }
  std::vector<std::pair<std::string, std::string>> open;
  try {
    auto rows = h.DB->QueryNoRLS(
        "SELECT job, run_key FROM scheduled_job_runs WHERE finished_at IS NULL AND "
        "started_at > $1 AND COALESCE(lease_until, started_at) < $2 ORDER BY started_at",
        {now - chr::days(32), now});
    while (rows.Next()) {
      std::string job, key;
      rows.Scan(job, key);
      open.emplace_back(std::move(job), std::move(key));
    }
  } catch (const std::exception& e) {
    logging::Warn("scheduler: runs to take over not read", {{"err", e.what()}});
    return taken;
  }
  for (const auto& [job, key] : open) {
    if (stop.Stopped()) break;
    const auto it = claimedJob(job);
    // Only the run of now: yesterday's reminders are today's run's to send.
    if (it == jobs.end() || jobRunKey(now, it->second.every) != key || !claimJobRun(h, job, key)) continue;
    logging::Warn("scheduler: unfinished run taken over", {{"job", job}, {"run", key}});
    ++taken;
    runClaimed(h, job, key, it->second.job, stop);
  }
  return taken;
}

scheduler::Job runOnce(Handler& h, std::string_view name, RunEvery every, scheduler::Job job, ClaimedJobs* claimed,
                       std::shared_ptr<UnclaimedRuns> unclaimed) {
  if (!job) return job;
  if (claimed) claimed->emplace_back(std::string(name), ClaimedJob{every, job});
  return [&h, name = std::string(name), every, job = std::move(job),
          unclaimed = std::move(unclaimed)](const runtime::StopSignal& stop) {
    const std::string key = jobRunKey(h.clock().Now(), every);
    switch (tryClaimJobRun(h, name, key)) {
      case RunClaim::Claimed: return runClaimed(h, name, key, job, stop);
      case RunClaim::Taken:
        logging::Info("scheduler: run claimed elsewhere, skipped", {{"job", name}, {"run", key}});
        return;
      case RunClaim::Failed:
        if (unclaimed) unclaimed->Add(name, key);
        return;
    }
  };
}

scheduler::Jobs ScheduledJobs(Handler& h, scheduler::Edition edition) {
  scheduler::Jobs jobs;
  // The morning reminder jobs: arrears daily, rent-increase eligibility on the 1st of each month.
  jobs.SendAutoReminders = [&h](const runtime::StopSignal&) { SendAutoReminders(h); };
  jobs.SendRentIncreaseReminders = [&h](const runtime::StopSignal&) { SendRentIncreaseReminders(h); };
  jobs.ExpireSigningRequests = [&h](const runtime::StopSignal&) { ExpireSigningRequests(h); };
  // The cloud's rent snapshots, for a self-hosted instance.
  jobs.SeedSnapshots = [&h](const runtime::StopSignal&) {
    if (h.EnrichClient) h.EnrichClient->SeedSnapshots();
  };
  // Uploads started through the JSON API and never confirmed: rows and objects older than a day.
  jobs.RemoveAbandonedUploads = [&h](const runtime::StopSignal&) {
    int n = removeAbandonedUploads(h, h.clock().Now() - std::chrono::hours(24));
    if (n > 0) logging::Info("abandoned uploads removed", {{"count", n}});
    // Bank statements read for a preview and never confirmed or cancelled.
    n = removeStaleStatementImports(h, h.clock().Now() - std::chrono::hours(24));
    if (n > 0) logging::Info("stale statement imports removed", {{"count", n}});
  };
  // Objects a crash left without their row, an hour after their upload began.
  jobs.SweepPendingObjects = [&h](const runtime::StopSignal&) {
    sweepPendingObjects(h, h.clock().Now() - kPendingObjectAge);
  };
  // Accounts whose deletion was asked for 30 days ago (cloud edition).
  jobs.PurgeDeletedAccounts = [&h](const runtime::StopSignal&) { PurgeDeletedAccounts(h); };
  // Paid credit checks whose bureau enquiry gave nothing within 30 minutes (cloud edition).
  jobs.SweepStaleCreditChecks = [&h](const runtime::StopSignal&) {
    const int n = SweepStaleCreditChecks(h);
    if (n > 0) logging::Info("stale credit checks failed and refunded", {{"count", n}});
  };
  // The rent reconciliation reports made stale by writes, worked and kept at each run; once in each
  // ten minutes (the node that claims those minutes) every kept report, for the days that moved on.
  // One keeping at a time works a report: it claims the report's row first, and a report found
  // kept is left. Its steps are paced as below.
  jobs.KeepReconciliationReports = [&h, lastSlot = std::make_shared<std::string>()](const runtime::StopSignal& stop) {
    const std::string slot = jobRunKey(h.clock().Now(), RunEvery::TenMinutes);
    ReportsToKeep which = ReportsToKeep::Stale;
    if (slot != *lastSlot) {
      *lastSlot = slot;
      if (claimJobRun(h, "reconciliation reports", slot)) which = ReportsToKeep::All;
    }
    const int n = keepReconciliationReports(h, which, pacedSteps(stop));
    if (which == ReportsToKeep::All) finishJobRun(h, "reconciliation reports", slot);
    if (n > 0) logging::Info("reconciliation reports kept", {{"count", n}});
  };
  // The tenancies' arrears figures lacking for today's dates. Two nodes keeping one owner's come to
  // no harm: each writes the same figure, and only while the row holds what it was worked out from.
  // Its reads and writes are steps paced as below.
  jobs.KeepArrearsFigures = [&h](const runtime::StopSignal& stop) {
    const int n = arrears::KeepFigures(*h.DB, h.clock().Now(), middleware::kDemoOwnerID, pacedSteps(stop));
    if (n > 0) logging::Debug("arrears figures kept", {{"count", n}});
  };
  // The operator dashboard's platform property, tenancy and ledger figures, and the account lists'
  // counts, worked out again (cloud edition).
  // Each is worked a range of rows at a time; between two ranges the job's thread waits as the
  // check below does.
  jobs.KeepPlatformTotals = [&h](const runtime::StopSignal& stop) {
    const DashboardWindows w = dashboardWindows(h.clock().Now());
    const std::function<bool()> between = pacedSteps(stop);
    if (!kept::KeepPlatformTenancyTotals(*h.DB, h.clock().Now(), w.today, w.days30Ago, between)) return;
    if (!kept::KeepPlatformLedgerTotals(*h.DB, h.clock().Now(), w.days30Ago, between)) return;
    kept::KeepPlatformAccountCounts(*h.DB, h.clock().Now(), between);
  };
  // A few owners' kept figures, in turn, compared with their definitions, differences logged and
  // repaired (cloud edition), in steps paced as above.
  jobs.CheckKeptFigures = [&h](const runtime::StopSignal& stop) {
    kept::SampleCheck(*h.DB, h.cfg().KeptCheckOwners, jobRunKey(h.clock().Now(), RunEvery::Hour), h.clock().Now(),
                      pacedSteps(stop));
  };
  // The payment-reputation observations: collected and pushed to the cloud once a month.
  jobs.PushDueThisMonth = [&h] { return PomrelPushDueThisMonth(*h.DB, h.clock().Now()); };
  jobs.PushPaymentReputation = [&h](const runtime::StopSignal&) { RunPomrelJob(h); };
  jobs = scheduler::forEdition(std::move(jobs), edition);

  // Each run claimed first, under the name and cadence of its loop. A job that changes what it
  // finds due (the sweeps, the purge) would come to no harm run twice; a claim still spares the
  // other nodes the work. The market-rent seeding asks the cloud for what it lacks and stores each
  // snapshot once; the payment-reputation push marks its pushed months (both self-hosted only,
  // with one process): they run unclaimed, as their own marks keep them single.
  auto claimed = std::make_shared<ClaimedJobs>();
  ClaimedJobs* c = claimed.get();
  // A run whose claim could not be written (the database out of reach at its time) is claimed
  // again by the round below, within 15 seconds of the database answering, the same day.
  auto unclaimed = std::make_shared<UnclaimedRuns>();
  jobs.SendAutoReminders = runOnce(h, kRemindersJob, RunEvery::Day, std::move(jobs.SendAutoReminders), c, unclaimed);
  jobs.SendRentIncreaseReminders =
      runOnce(h, kRentIncreaseRemindersJob, RunEvery::Month, std::move(jobs.SendRentIncreaseReminders), c, unclaimed);
  jobs.ExpireSigningRequests =
      runOnce(h, "signing-request expiry", RunEvery::Day, std::move(jobs.ExpireSigningRequests), c, unclaimed);
  jobs.RemoveAbandonedUploads =
      runOnce(h, "abandoned uploads", RunEvery::Day, std::move(jobs.RemoveAbandonedUploads), c, unclaimed);
  // The sweep at start is this process's own (what a crash of it left behind), run unclaimed; the
  // daily sweeps are claimed per day. Two nodes sweeping at once come to no harm: each removes only
  // objects an hour old that no row names.
  if (jobs.SweepPendingObjects)
    jobs.SweepPendingObjects = [first = std::make_shared<std::atomic<bool>>(true), atStart = jobs.SweepPendingObjects,
                                daily = runOnce(h, "orphan object sweep", RunEvery::Day, jobs.SweepPendingObjects, c,
                                                unclaimed)](const runtime::StopSignal& stop) {
      if (first->exchange(false)) return atStart(stop);
      daily(stop);
    };
  jobs.PurgeDeletedAccounts =
      runOnce(h, "deleted-account purge", RunEvery::Day, std::move(jobs.PurgeDeletedAccounts), c, unclaimed);
  jobs.SweepStaleCreditChecks = runOnce(h, "stale credit-check sweep", RunEvery::TenMinutes,
                                        std::move(jobs.SweepStaleCreditChecks), c, unclaimed);
  // The platform figures once in each ten minutes, by the node that claims them.
  jobs.KeepPlatformTotals =
      runOnce(h, "platform totals", RunEvery::TenMinutes, std::move(jobs.KeepPlatformTotals), c, unclaimed);
  jobs.CheckKeptFigures =
      runOnce(h, kKeptFiguresCheckJob, RunEvery::Hour, std::move(jobs.CheckKeptFigures), c, unclaimed);
  // A run cut short (its node stopped under it) is taken over once its lease runs out, by whichever
  // node looks first, this one started again included; this node's unclaimed runs are tried again.
  jobs.TakeOverRuns = [&h, claimed, unclaimed](const runtime::StopSignal& stop) {
    takeOverRuns(h, *claimed, stop, unclaimed.get());
  };
  return jobs;
}

}  // namespace handler
