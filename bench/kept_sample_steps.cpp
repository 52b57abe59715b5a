// The hourly sample check of the kept figures on a bench portfolio, step by step: each figure of
// the owner worked whole as `tallowbrook kept check` does (the longest of those is what one
// transaction of a whole-owner check holds), then the run the scheduled job makes, with the time
// of each of its steps. Usage: kept_sample_steps DB OWNER_ID, where DB is a SQLite file or a
// postgresql:// URL. SLICES=1 prints instead each figure's steps as the run takes them (its slices,
// its parts, its ranges, or its whole: the median, the p99, the longest and their sum), FIGURE=table only that
// figure's; STEPS_ONLY=1 leaves out the whole figures; IDS_PER_SLICE sets the slices' size. PLATFORM=1 works the
// platform totals as their job does and prints the longest of its steps. CPU_TIME=1 times each step
// by this thread's processor time (SQLite) instead of the wall clock.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "kept/kept.h"
#include "kept/platform_totals.h"
#include "kept/sample.h"
#include "open_store.h"
#include "store/store.h"

namespace {

// The wall clock, or with CPU_TIME=1 this thread's processor time: on SQLite, whose statements run
// on the caller's thread, the work of each step without the waits of a busy machine.
struct Clock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<Clock, duration>;
  static time_point now() {
    static const bool cpu = std::getenv("CPU_TIME") != nullptr;
    if (!cpu) return time_point(std::chrono::steady_clock::now().time_since_epoch());
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
  }
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DB OWNER_ID\n", argv[0]);
    return 2;
  }
  const std::string url = argv[1], owner = argv[2];
  try {
    std::unique_ptr<store::Store> db =
        benchdata::OpenStore(url, {.poolSize = 2, .statementTimeout = std::chrono::minutes(5)});
    // PLATFORM=1: the platform totals as their job works them, the longest of its steps.
    if (std::getenv("PLATFORM")) {
      std::vector<double> t;
      auto since = Clock::now();
      const auto between = [&] {
        t.push_back(ms(Clock::now() - since));
        since = Clock::now();
        return false;
      };
      const auto now = std::chrono::system_clock::now();
      const auto start = Clock::now();
      // Each part's steps apart: the step that ends a part also holds the part's write.
      const char* parts[] = {"tenancies", "ledger", "accounts"};
      std::vector<std::vector<double>> each(3);
      for (int i = 0; i < 3; ++i) {
        if (i == 0) kept::KeepPlatformTenancyTotals(*db, now, "2027-01-04", "2026-12-05", between);
        if (i == 1) kept::KeepPlatformLedgerTotals(*db, now, "2026-12-05", between);
        if (i == 2) kept::KeepPlatformAccountCounts(*db, now, between);
        t.push_back(ms(Clock::now() - since));
        since = Clock::now();
        each[size_t(i)] = std::move(t);
        t.clear();
      }
      const double all = ms(Clock::now() - start);
      for (int i = 0; i < 3; ++i) {
        auto& v = each[size_t(i)];
        std::sort(v.begin(), v.end());
        std::printf("platform totals, %s: %zu steps, median %.2f ms, longest %.2f ms\n", parts[i], v.size(),
                    v[v.size() / 2], v.back());
      }
      std::printf("platform totals: in all %.1f ms\n", all);
      return 0;
    }
    // SLICES=1: each figure's slices (or parts) one by one, the longest of each figure, and nothing else.
    if (std::getenv("SLICES")) {
      const int per = std::getenv("IDS_PER_SLICE") ? std::atoi(std::getenv("IDS_PER_SLICE")) : kept::kIdsPerSlice;
      const std::vector<kept::Slice> s = kept::OwnerSlices(*db, owner, per);
      for (const auto& f : kept::Registry()) {
        if (f.mark || f.scheduled || f.scope != kept::Scope::Owner) continue;
        if (std::getenv("FIGURE") && f.table != std::getenv("FIGURE")) continue;
        std::vector<double> t;
        auto since = Clock::now();
        if (kept::Parted(f) || kept::Ranged(f)) {
          bool first = true;
          kept::CheckInParts(*db, f, owner, s, [&] {
            if (!first) t.push_back(ms(Clock::now() - since));
            first = false;
            since = Clock::now();
            return false;
          });
          t.push_back(ms(Clock::now() - since));
        } else if (kept::TakenInSlices(f)) {
          for (const auto& x : s) {
            since = Clock::now();
            kept::Check(*db, f, owner, x);
            t.push_back(ms(Clock::now() - since));
          }
        } else {
          kept::Check(*db, f, owner);
          t.push_back(ms(Clock::now() - since));
        }
        double sum = 0;
        for (double x : t) sum += x;
        std::sort(t.begin(), t.end());
        std::printf("%-34s %-7s %4zu steps, median %7.2f ms, p99 %7.2f ms, longest %8.2f ms, in all %8.1f ms\n",
                    f.table.c_str(),
                    kept::Parted(f)          ? "parts"
                    : kept::Ranged(f)        ? "ranges"
                    : kept::TakenInSlices(f) ? "slices"
                                             : "whole",
                    t.size(), t[t.size() / 2], t[t.size() * 99 / 100], t.back(), sum);
        std::fflush(stdout);
      }
      return 0;
    }
    // STEPS_ONLY=1 leaves out the whole figures; IDS_PER_SLICE sets the run's slices.
    const int perSlice = std::getenv("IDS_PER_SLICE") ? std::atoi(std::getenv("IDS_PER_SLICE")) : kept::kIdsPerSlice;
    double whole = 0;
    std::string longest;
    double longestMs = 0;
    for (const auto& f : kept::Registry()) {
      if (std::getenv("STEPS_ONLY")) break;
      if (f.mark || f.scheduled || f.scope != kept::Scope::Owner) continue;
      const auto t0 = Clock::now();
      const size_t d = kept::Check(*db, f, owner).size();
      const double t = ms(Clock::now() - t0);
      whole += t;
      if (t > longestMs) longestMs = t, longest = f.table;
      double slice = 0;
      if (kept::TakenInSlices(f)) {
        const std::vector<kept::Slice> s = kept::OwnerSlices(*db, owner, perSlice);
        const auto t1 = Clock::now();
        kept::Check(*db, f, owner, s[s.size() / 2]);
        slice = ms(Clock::now() - t1);
      }
      std::printf("whole %-34s %9.1f ms %zu differences, a middle slice %9.1f ms\n", f.table.c_str(), t, d, slice);
    }
    std::printf("whole owner: %.1f ms, longest %s %.1f ms\n", whole, longest.c_str(), longestMs);

    const auto s0 = Clock::now();
    const size_t slices = kept::OwnerSlices(*db, owner, perSlice).size();
    std::printf("slices: %zu (%.1f ms)\n", slices, ms(Clock::now() - s0));
    if (std::getenv("WHOLE_ONLY")) return 0;
    std::vector<double> steps;
    auto since = Clock::now();
    const auto start = since;
    bool first = true;
    // The run begins with the first owner after the last run's: the runs kept are replaced by one
    // that ended at the owner before the one asked for, so that the run takes that owner.
    db->WithAdmin([&](store::Querier& q) {
      q.Exec("DELETE FROM kept_check_runs");
      q.Exec(
          "INSERT INTO kept_check_runs (run_key, checked_at, owners_checked, last_owner, differences_found, "
          "differences_repaired, checks_failed, tables_differing) SELECT 'bench-before', $2, 1, o.id, 0, 0, 0, '' "
          "FROM (SELECT id FROM owners WHERE id < $1::uuid ORDER BY id DESC LIMIT 1) o",
          {owner, std::chrono::system_clock::now() - std::chrono::hours(1)});
    });
    const kept::SampleRun run = kept::SampleCheck(
        *db, 1, "bench", std::chrono::system_clock::now(),
        [&] {
          const auto now = Clock::now();
          if (!first) steps.push_back(ms(now - since));
          first = false;
          since = Clock::now();
          return false;
        },
        perSlice);
    steps.push_back(ms(Clock::now() - since));
    std::sort(steps.begin(), steps.end());
    std::printf("stepped run: %.1f ms, %d steps, %d differences, median step %.2f ms, p99 %.2f ms, longest %.2f ms\n",
                ms(Clock::now() - start), run.steps, run.found, steps[steps.size() / 2], steps[steps.size() * 99 / 100],
                steps.back());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
