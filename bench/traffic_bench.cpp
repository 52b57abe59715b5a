// The traffic defences' cost per request: the rate limiter's Allow from 16 threads over 100,000
// keys, and the four links the global chain gained (geo gate, page views, app events, global rate
// limit) around an empty handler; each reports its 99th percentile in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "auth/token.h"
#include "middleware/analytics.h"
#include "middleware/geo.h"
#include "middleware/ratelimit.h"
#include "store/testing/testdb.h"

namespace {

constexpr int kKeys = 100000;

std::vector<std::string> keys() {
  std::vector<std::string> k;
  k.reserve(kKeys);
  for (int i = 0; i < kKeys; ++i) k.push_back("10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                                              std::to_string(i % 256));
  return k;
}

double p99(std::vector<double>& micros) {
  if (micros.empty()) return 0;
  std::sort(micros.begin(), micros.end());
  return micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void BM_RateLimiterAllow(benchmark::State& state) {
  static const std::vector<std::string> ks = keys();
  static middleware::RateLimiter limiter(std::chrono::seconds(60), 60);
  std::vector<double> mine;
  size_t i = static_cast<size_t>(state.thread_index()) * 7919;
  for (auto _ : state) {
    const std::string& k = ks[i++ % ks.size()];
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(limiter.Allow(k));
    mine.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  // Each thread's 99th percentile, averaged over the 16.
  state.counters["p99_us"] = benchmark::Counter(p99(mine), benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_RateLimiterAllow)->Threads(16)->UseRealTime();

void BM_NewChainLinks(benchmark::State& state) {
  static storetest::TestDB db;
  static auto writer = std::make_shared<middleware::AnalyticsWriter>(db.db());
  static middleware::GeoBlocker geo({.domain = "tallowbrook.test"});
  static const http::HandlerFunc chain = http::Chain(
      {geo.Middleware(), middleware::NewPageViewMiddleware(writer), middleware::NewAppEventsMiddleware(writer, std::string(48, 's')),
       middleware::RateLimitGlobal()},
      [](http::Request&, http::Response& res) { res.status = 200; });
  static const std::vector<std::string> ks = keys();
  static const std::string session = "tb_session=" + auth::SignToken("aaaaaaaa-0000-4000-8000-000000000001", std::string(48, 's'));
  std::vector<double> micros;
  size_t i = 0;
  for (auto _ : state) {
    http::Request req;
    req.method = "GET";
    req.path = i % 2 ? "/app/properties" : "/nz/";
    req.host = "tallowbrook.test";
    req.ctx.clientIP = ks[i++ % ks.size()];
    req.headers.Set("User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/120.0 Safari/537.36");
    req.headers.Set("Accept-Language", "en-NZ");
    req.headers.Set("Cookie", session);
    http::Response res;
    auto t0 = std::chrono::steady_clock::now();
    chain(req, res);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    benchmark::DoNotOptimize(res.status);
  }
  // The rows are written now, not while the process exits: by then the crypto library the
  // writer's ids come from may be torn down (the program crashed at exit).
  writer->Flush();
  state.counters["p99_us"] = p99(micros);
}
BENCHMARK(BM_NewChainLinks);

}  // namespace
