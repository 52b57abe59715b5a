// The operations of the scheduled jobs bound to a Handler: one place for both start-ups.
#pragma once
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "handler/handler.h"
#include "scheduler/scheduler.h"

namespace handler {

// Every job the edition runs (the scheduler's table decides which), ready for runCrons. Each run
// is claimed in the database first (claimJobRun), so whatever the number of nodes firing the jobs
// at the same times, one node runs it and the others skip.
scheduler::Jobs ScheduledJobs(Handler& h, scheduler::Edition edition);

// How often a job runs, which names its runs.
enum class RunEvery { Day, Month, TenMinutes, Hour };

// The key of the run a job makes now, in New Zealand time: "2026-03-01" for a daily job,
// "2026-03" for a monthly one, "2026-03-01T09:10" for one every ten minutes, "2026-03-01T09" for
// an hourly one (the hour a clock change repeats has one run).
std::string jobRunKey(runtime::TimePoint now, RunEvery every);

// The names under which the two reminder jobs claim their runs (daily and monthly). The operator's
// manual run takes the same claims, so a run is made once whoever starts it.
inline constexpr std::string_view kRemindersJob = "reminders";
inline constexpr std::string_view kRentIncreaseRemindersJob = "rent-increase reminders";
// The hourly sample check of the kept figures, whose result the console shows.
inline constexpr std::string_view kKeptFiguresCheckJob = "kept figures check";

// How long a claimed run is this node's without a renewal. The node renews it while the job runs
// (every third of it); a node that stopped under its run lets it run out, and the run is taken
// over within a minute after that (takeOverRuns), so it still ends the same day.
inline constexpr std::chrono::seconds kJobRunLease{120};

enum class RunClaim {
  Claimed,  // this node's row was the one made, or the run was left unfinished with its lease run
            // out (taken over): it runs the job
  Taken,    // another node, an earlier start or the operator has the run (or it is finished)
  Failed,   // the claim could not be written (logged)
};
// Claims one run of a job (scheduled_job_runs), with a lease until kJobRunLease from now.
RunClaim tryClaimJobRun(Handler& h, std::string_view job, std::string_view runKey);
// The same as a yes or no: true only when Claimed, so a run not claimed is left to another node or
// the next time.
bool claimJobRun(Handler& h, std::string_view job, std::string_view runKey);
// Moves this node's lease of the run on to kJobRunLease from now; false when the run is no longer
// this node's (taken over, or finished) or the renewal failed (logged).
bool renewJobRun(Handler& h, std::string_view job, std::string_view runKey);
// Notes that this node's claimed run ended (for the operator, and so it is never taken over).
void finishJobRun(Handler& h, std::string_view job, std::string_view runKey);

// Runs a claimed run's job, its lease renewed meanwhile, and notes its end.
void runClaimed(Handler& h, const std::string& job, const std::string& runKey, const scheduler::Job& fn,
                const runtime::StopSignal& stop);

// The jobs run under a claim, by name: what a run left unfinished is run again with.
struct ClaimedJob {
  RunEvery every;
  scheduler::Job job;
};
using ClaimedJobs = std::vector<std::pair<std::string, ClaimedJob>>;

// The runs this node could not claim because the claim could not be written (the database out of
// reach when the job's time came), by job and run key: takeOverRuns claims each again, so an
// outage at the moment a job is due delays its run instead of leaving it out until the next one.
class UnclaimedRuns {
 public:
  void Add(const std::string& job, const std::string& runKey);
  // Every run added since the last call, in the order added; the list is left empty.
  std::vector<std::pair<std::string, std::string>> Take();

 private:
  std::mutex mu_;
  std::vector<std::pair<std::string, std::string>> runs_;
};

// Takes over and runs each run of the jobs left unfinished with its lease run out, while it is
// still the run of now (its day, month or slot). A job that runs each item once by its own key
// (the reminders) goes on where the run stopped. With unclaimed, each run in it is claimed again
// first while it is still the run of now (one whose time has gone is dropped: the next run does
// its work), and one whose claim fails again stays in it. Returns the runs it ran.
int takeOverRuns(Handler& h, const ClaimedJobs& jobs, const runtime::StopSignal& stop,
                 UnclaimedRuns* unclaimed = nullptr);

// job wrapped in its claim: runs only on the node that claims the run of now. When claimed is
// given, the job joins it, for takeOverRuns; when unclaimed is given, a run whose claim could not
// be written joins it.
scheduler::Job runOnce(Handler& h, std::string_view name, RunEvery every, scheduler::Job job,
                       ClaimedJobs* claimed = nullptr, std::shared_ptr<UnclaimedRuns> unclaimed = nullptr);

}  // namespace handler
