// The hourly sample check of the kept figures on a bench portfolio, step by step: each figure of
// the owner worked whole as `tallowbrook kept check` does (the longest of those is what one
// transaction of a whole-owner check holds), then the run the scheduled job makes, with the time
// of each of its steps. Usage: kept_sample_steps DB OWNER_ID, where DB is a SQLite file or a
// postgresql:// URL.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "kept/kept.h"
#include "kept/sample.h"
#include "store/postgres/pg_store.h"
#include "store/sqlite/sqlite_store.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DB OWNER_ID\n", argv[0]);
    return 2;
  }
  const std::string url = argv[1], owner = argv[2];
  try {
    std::unique_ptr<store::Store> db;
    if (url.rfind("postgres", 0) == 0) {
      store::PostgresOptions o;
      o.url = url;
      o.poolSize = 2;
      o.statementTimeout = std::chrono::minutes(5);
      db = store::PostgresStore::Open(o);
    } else {
      db = store::SQLiteStore::Open(url);
    }
    double whole = 0;
    std::string longest;
    double longestMs = 0;
    for (const auto& f : kept::Registry()) {
      if (f.mark || f.scheduled || f.scope != kept::Scope::Owner) continue;
      const auto t0 = Clock::now();
      const size_t d = kept::Check(*db, f, owner).size();
      const double t = ms(Clock::now() - t0);
      whole += t;
      if (t > longestMs) longestMs = t, longest = f.table;
      double slice = 0;
      if (kept::TakenInSlices(f)) {
        const std::vector<kept::Slice> s = kept::OwnerSlices(*db, owner);
        const auto t1 = Clock::now();
        kept::Check(*db, f, owner, s[s.size() / 2]);
        slice = ms(Clock::now() - t1);
      }
      std::printf("whole %-34s %9.1f ms %zu differences, a middle slice %9.1f ms\n", f.table.c_str(), t, d, slice);
    }
    std::printf("whole owner: %.1f ms, longest %s %.1f ms\n", whole, longest.c_str(), longestMs);

    std::printf("slices: %zu\n", kept::OwnerSlices(*db, owner).size());
    if (std::getenv("WHOLE_ONLY")) return 0;
    std::vector<double> steps;
    auto since = Clock::now();
    const auto start = since;
    bool first = true;
    // The run begins with the first owner after the last run's; the owner asked for is taken by
    // a run of every owner's turn up to it, so the run here takes one owner: whichever is next.
    const kept::SampleRun run = kept::SampleCheck(*db, 1, "bench", std::chrono::system_clock::now(), [&] {
      const auto now = Clock::now();
      if (!first) steps.push_back(ms(now - since));
      first = false;
      since = Clock::now();
      return false;
    });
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
