// The steps of the background jobs that write, on a copy of a bench portfolio: the arrears figures
// job on a new day (every kept figure of the owner cleared first) and the keeping of the owner's
// reconciliation report after a write (the report marked stale first), each step timed as the job's
// pacing sees it. Prints, per job, its steps' median, p99 and longest (and which step that was, from
// 1), and their sum. The portfolio
// is changed: run it on a copy.
//
//   background_steps <database file | PostgreSQL URL> <owner id> [arrears|reconciliation]...
//
// CPU_TIME=1 times each step by this thread's processor time (SQLite, whose statements run on the
// caller's thread) instead of the wall clock. REPS=N runs each job N times (default 1).
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arrears/keep_figures.h"
#include "handler/handler.h"
#include "handler/money/reconciliation.h"
#include "open_store.h"
#include "runtime/config.h"

namespace {

double nowMs() {
  static const bool cpu = std::getenv("CPU_TIME") != nullptr;
  if (!cpu)
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Times each step of a job: the time from one `between` to the next, and from the last to the end.
struct StepTimes {
  std::vector<double> t;
  double since = nowMs();
  std::function<bool()> between() {
    since = nowMs();
    return [this] {
      const double n = nowMs();
      t.push_back(n - since);
      since = nowMs();
      return false;
    };
  }
  void end() { t.push_back(nowMs() - since); }
  void print(const char* job, int result) {
    const size_t at = static_cast<size_t>(std::max_element(t.begin(), t.end()) - t.begin());
    std::sort(t.begin(), t.end());
    double sum = 0;
    for (double x : t) sum += x;
    std::printf(
        "%-16s %6d rows/reports, %4zu steps, median %7.2f ms, p99 %7.2f ms, longest %7.2f ms (step %zu), in all %8.1f "
        "ms\n",
        job, result, t.size(), t[t.size() / 2], t[t.size() * 99 / 100], t.back(), at + 1, sum);
    std::fflush(stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <database file | PostgreSQL URL> <owner id> [arrears|reconciliation]...\n",
                 argv[0]);
    return 2;
  }
  const std::string target = argv[1], owner = argv[2];
  std::vector<std::string> jobs;
  for (int i = 3; i < argc; ++i) jobs.emplace_back(argv[i]);
  if (jobs.empty()) jobs = {"arrears", "reconciliation"};
  const int reps = std::getenv("REPS") ? std::max(1, std::atoi(std::getenv("REPS"))) : 1;
  try {
    std::unique_ptr<store::Store> db = benchdata::OpenStore(target, {.poolSize = 2});
    runtime::Config cfg;
    handler::Handler h;
    h.DB = db.get();
    h.Cfg = &cfg;
    for (int rep = 0; rep < reps; ++rep)
      for (const auto& job : jobs) {
        StepTimes s;
        if (job == "arrears") {
          // A new day: every kept figure of the owner's rows gone.
          db->WithAdmin([&](store::Querier& q) {
            q.Exec("UPDATE tenancy_arrears_watch SET kept_on = NULL, kept_until = NULL WHERE owner_id = $1::uuid",
                   {owner});
          });
          const auto between = s.between();
          const int n = arrears::KeepFigures(*db, std::chrono::system_clock::now(), {}, between);
          s.end();
          s.print("arrears figures", n);
        } else if (job == "reconciliation") {
          db->WithAdmin([&](store::Querier& q) {
            q.Exec(
                "INSERT INTO owner_reconciliation_stale (owner_id) VALUES ($1::uuid) ON CONFLICT (owner_id) DO "
                "NOTHING",
                {owner});
          });
          const auto between = s.between();
          const bool kept = handler::keepReconciliationReport(h, owner, between);
          s.end();
          s.print("reconciliation", kept ? 1 : 0);
        } else {
          std::fprintf(stderr, "background_steps: no job %s\n", job.c_str());
          return 2;
        }
      }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
