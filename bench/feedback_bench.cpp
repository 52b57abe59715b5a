// The feature-request board and the help page on SQLite, in process: 5,000 requests by 50 accounts
// (every tenth held back by moderation) with 20,000 votes, listed for one account unfiltered and
// with a search. Reported with the 99th percentile; bench/README.md says how to run it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <vector>

#include "handler/public/feedback.h"
#include "handler/public/help.h"
#include "http/request.h"
#include "http/response.h"
#include "percentile.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "store/testing/testdb.h"

namespace {

// Times page requests against one seeded World, built by world() on the first call, before that
// benchmark's timing loop starts, and reused by the later benchmarks. World::get calls a page
// handler directly with a hand-made request, so routing and middleware stay out of the times, and
// an answer other than 200 throws. The clock starts at kNow, over a year after the seeded feature
// requests were created, whatever day the bench runs.
const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{1};

struct World {
  runtime::FakeClock clock{kNow};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::vector<std::string> owners;

  World() {
    for (int i = 0; i < 50; ++i) owners.push_back(t.AddOwner("bench" + std::to_string(i) + "@example.com"));
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    cfg.AppEnv = "prod";
    t->ExecNoRLS("CREATE TEMP TABLE bench_owners (n INTEGER PRIMARY KEY, id TEXT NOT NULL)");
    for (size_t i = 0; i < owners.size(); ++i)
      t->ExecNoRLS("INSERT INTO bench_owners (n, id) VALUES ($1, $2)", {static_cast<std::int64_t>(i), owners[i]});
    // Counts from 0 up to and including $1, so the argument 4999 gives 5,000 rows.
    const std::string nums = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $1) ";
    // The id is spelled from the number i, so the votes insert can work out a request's id without
    // a lookup. Numbers ending in 0 are not visible, and a vote's number ends in 1 to 9: row 401
    // is account 1's vote for 12 / 10 * 10 + 1 + 5 = 16. Steps of 11 put an account's votes in
    // different tens, so no pair repeats.
    t->ExecNoRLS(nums +
                     "INSERT INTO feature_requests (id, owner_id, title, description, visible, created_at) SELECT "
                     "printf('%08x-0000-4000-8000-%012x', i, i), (SELECT id FROM bench_owners WHERE n = i % 50), "
                     "'Request number ' || i, 'Why it matters ' || i, i % 10 <> 0, "
                     "datetime('2025-01-01', '+' || (i * 7) || ' minutes') FROM n",
                 {4999});
    // 400 votes by each account, for visible requests: 20,000 distinct pairs.
    t->ExecNoRLS(nums +
                     "INSERT INTO feature_request_votes (owner_id, feature_request_id) SELECT "
                     "(SELECT id FROM bench_owners WHERE n = i / 400), "
                     "printf('%08x-0000-4000-8000-%012x', ((i % 400) * 11 + i / 400) % 5000 / 10 * 10 + 1 + i % 9, "
                     "((i % 400) * 11 + i / 400) % 5000 / 10 * 10 + 1 + i % 9) FROM n",
                 {19999});
    t->ExecNoRLS(
        "UPDATE feature_requests SET vote_count = (SELECT COUNT(*) FROM feature_request_votes v "
        "WHERE v.feature_request_id = feature_requests.id)");
  }

  http::Response get(void (*fn)(handler::Handler&, http::Request&, http::Response&), const std::string& target) {
    http::Request req;
    http::SetTarget(req, target);
    req.method = "GET";
    // Account 7 owns the 100 requests whose number leaves 7 when divided by 50; they end in 7, so
    // all are visible.
    req.ctx.ownerID = owners[7];
    req.ctx.locale = "en";
    http::Response res;
    fn(h, req, res);
    if (res.status != 200) throw std::runtime_error("feedback bench: status " + std::to_string(res.status));
    return res;
  }
};

World& world() {
  static World w;
  return w;
}

void BM_FeedbackBoard(benchmark::State& state) {
  World& w = world();
  size_t bytes = 0;
  for (auto _ : state) bytes = w.get(handler::UIFeedbackList, "/app/feedback").body.size();
  state.counters["page_kb"] = static_cast<double>(bytes) / 1024;
}
// Each repetition yields the mean of its 20 requests, and p99 is given those 50 means, not single
// request times.
BENCHMARK(BM_FeedbackBoard)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_FeedbackBoardSearch(benchmark::State& state) {
  World& w = world();
  // The plus stands for a space in a query string, so the search words match the seeded title
  // "Request number 42".
  for (auto _ : state) w.get(handler::UIFeedbackList, "/app/feedback?q=number+42");
}
BENCHMARK(BM_FeedbackBoardSearch)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_HelpPage(benchmark::State& state) {
  World& w = world();
  size_t bytes = 0;
  for (auto _ : state) bytes = w.get(handler::UIHelpPage, "/app/help").body.size();
  state.counters["page_kb"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_HelpPage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
