// The operations of the scheduled jobs bound to a Handler: one place for both start-ups.
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "scheduler/scheduler.h"

namespace handler {

// Every job the edition runs (the scheduler's table decides which), ready for runCrons. Each run
// is claimed in the database first (claimJobRun), so whatever the number of nodes firing the jobs
// at the same times, one node runs it and the others skip.
scheduler::Jobs ScheduledJobs(Handler& h, scheduler::Edition edition);

// How often a job runs, which names its runs.
enum class RunEvery { Day, Month, TenMinutes };

// The key of the run a job makes now, in New Zealand time: "2026-03-01" for a daily job,
// "2026-03" for a monthly one, "2026-03-01T09:10" for one every ten minutes.
std::string jobRunKey(runtime::TimePoint now, RunEvery every);

// The names under which the two reminder jobs claim their runs (daily and monthly). The operator's
// manual run takes the same claims, so a run is made once whoever starts it.
inline constexpr std::string_view kRemindersJob = "reminders";
inline constexpr std::string_view kRentIncreaseRemindersJob = "rent-increase reminders";

enum class RunClaim {
  Claimed,  // this node's row was the one made: it runs the job
  Taken,    // the run has a row already: another node, an earlier start or the operator has it
  Failed,   // the claim could not be written (logged)
};
// Claims one run of a job (scheduled_job_runs).
RunClaim tryClaimJobRun(Handler& h, std::string_view job, std::string_view runKey);
// The same as a yes or no: true only when Claimed, so a run not claimed is left to another node or
// the next time.
bool claimJobRun(Handler& h, std::string_view job, std::string_view runKey);
// Notes that the claimed run ended (for the operator: a run started and never finished is a node
// that stopped under it).
void finishJobRun(Handler& h, std::string_view job, std::string_view runKey);

// job wrapped in its claim: runs only on the node that claims the run of now.
scheduler::Job runOnce(Handler& h, std::string_view name, RunEvery every, scheduler::Job job);

}  // namespace handler
