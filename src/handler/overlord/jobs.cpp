// The console's view of the scheduled jobs: the operator's manual run of the two reminder jobs,
// under the same claims as the scheduled runs, and the page of the runs the nodes claimed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handler/helpers.h"
#include "handler/overlord/console.h"
#include "handler/reminders/auto_reminders.h"
#include "handler/scheduled_jobs.h"
#include "http/url.h"
#include "kept/sample.h"
#include "runtime/go.h"
#include "runtime/log.h"
#include "runtime/stop_signal.h"
#include "scheduler/scheduler.h"
#include "store/store.h"
#include "templates/overlord/pages.h"

namespace handler {
namespace {

struct ReminderJob {
  std::string_view name;   // its claim's job name
  std::string_view label;  // for the operator
  RunEvery every;
  void (*run)(Handler&);
};

constexpr ReminderJob kReminderJobs[] = {
    {kRemindersJob, "today's arrears reminders", RunEvery::Day, [](Handler& h) { SendAutoReminders(h); }},
    {kRentIncreaseRemindersJob, "this month's rent-increase reminders", RunEvery::Month,
     [](Handler& h) { SendRentIncreaseReminders(h); }},
};

std::string_view jobsClaimWord(RunClaim c) {
  switch (c) {
    case RunClaim::Claimed: return "started";
    case RunClaim::Taken: return "already run";
    case RunClaim::Failed: return "not claimed";
  }
  return "";
}

std::string jobsJoined(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return out;
}

// Where the manual run sends the console: the dashboard with what was started, and why a job was
// not, as its banner.
std::string runRemindersFlash(const RunClaim (&claims)[2]) {
  std::vector<std::string> taken, failed;
  bool started = false;
  for (size_t i = 0; i < 2; ++i) {
    const std::string label(kReminderJobs[i].label);
    if (claims[i] == RunClaim::Claimed) started = true;
    if (claims[i] == RunClaim::Taken) taken.push_back(label);
    if (claims[i] == RunClaim::Failed) failed.push_back(label);
  }
  std::vector<std::string> why;
  if (!taken.empty()) why.push_back(jobsJoined(taken) + (taken.size() == 1 ? " has" : " have") + " already run");
  if (!failed.empty()) why.push_back(jobsJoined(failed) + " could not be claimed (see the log)");
  if (started) {
    const std::string url = "/overlord/?flash=" + http::QueryEscape("Auto-reminders triggered");
    return why.empty() ? url : url + http::QueryEscape(" (" + jobsJoined(why) + ")");
  }
  return "/overlord/?flashErr=" + http::QueryEscape("Auto-reminders not triggered: " + jobsJoined(why));
}

html::JobRunRow jobsScanRun(store::Rows& rows) {
  html::JobRunRow r;
  rows.Scan(r.Job, r.RunKey, r.Node, r.StartedAt, r.FinishedAt);
  return r;
}

}  // namespace

void OverlordRunReminders(Handler& h, http::Request& req, http::Response& res) {
  const runtime::TimePoint now = h.clock().Now();
  RunClaim claims[2];
  AuditDetails details;
  for (size_t i = 0; i < 2; ++i) {
    const ReminderJob& job = kReminderJobs[i];
    const std::string key = jobRunKey(now, job.every);
    claims[i] = tryClaimJobRun(h, job.name, key);
    details.push_back({std::string(job.name), std::string(jobsClaimWord(claims[i])) + " " + key});
    if (claims[i] != RunClaim::Claimed) continue;
    // On a background task, as the scheduler runs it: the answer does not wait, and the run ends
    // (and is noted as ended) whatever becomes of the request.
    // Under the run's lease, renewed while it runs, as the scheduler's own runs are.
    runtime::Go("overlord:" + std::string(job.name), [&h, job, key] {
      static const runtime::StopSignal kNeverStopped;
      runClaimed(
          h, std::string(job.name), key, [&h, job](const runtime::StopSignal&) { job.run(h); }, kNeverStopped);
    });
  }
  auditLog(h, req, req.ctx.adminID, "run_reminders", "scheduler", "", std::move(details));
  uiRedirect(res, req, runRemindersFlash(claims));
}

void OverlordSchedulerLeases(Handler& h, http::Request& req, http::Response& res) {
  std::vector<html::ScheduledJobRow> jobs;
  for (const scheduler::ScheduledJob& j : scheduler::jobTable())
    if (h.cfg().IsSelfHosted() ? j.selfHosted : j.cloud) jobs.push_back({std::string(j.name), std::nullopt});
  std::vector<html::JobRunRow> recent;
  std::optional<html::KeptCheckRow> keptCheck;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      // Each job's latest claim, then the newest claims of all jobs.
      auto latest = q.Query(
          "SELECT r.job, r.run_key, r.node, r.started_at, r.finished_at FROM scheduled_job_runs r "
          "WHERE r.started_at = (SELECT MAX(x.started_at) FROM scheduled_job_runs x WHERE x.job = r.job)");
      while (latest.Next()) {
        html::JobRunRow r = jobsScanRun(latest);
        for (auto& j : jobs)
          if (j.Name == r.Job && !j.Latest) j.Latest = r;
      }
      auto rows = q.Query(
          "SELECT job, run_key, node, started_at, finished_at FROM scheduled_job_runs "
          "ORDER BY started_at DESC, job LIMIT $1",
          {html::kSchedulerRecentRuns});
      while (rows.Next()) recent.push_back(jobsScanRun(rows));
    });
    if (const auto last = kept::LastSampleCheck(*h.DB))
      keptCheck = html::KeptCheckRow{last->runKey,   last->checkedAt, last->owners, last->found,
                                     last->repaired, last->failed,    last->tables};
  } catch (const std::exception& e) {
    logging::Error("OverlordSchedulerLeases: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  const AdminInfo info = overlordAdminInfo(h, req);
  const html::OverlordShell shell{"Scheduled Jobs", info.name, info.isSuperAdmin, req.Query("flash"),
                                  req.Query("flashErr")};
  render(res, req, [&](html::Html& p) { html::OverlordSchedulerPage(p, req.ctx, shell, jobs, recent, keptCheck); });
}

}  // namespace handler
