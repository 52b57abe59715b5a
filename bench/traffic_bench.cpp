// The traffic defences' cost per request: the rate limiter's Allow from 16 threads over 100,000
// keys, and the four links the global chain gained (geo gate, page views, app events, global rate
// limit) around an empty handler, together, one by one and none (the harness alone); each reports
// its percentiles in microseconds.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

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
  for (int i = 0; i < kKeys; ++i)
    k.push_back("10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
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

// The chain under test: the links whose bit is set in mask (1 geo gate, 2 page views, 4 app
// events, 8 global rate limit), in the global chain's order, around an empty handler; mask 0 is
// the empty handler alone. Each run starts with empty limiters and dedupers.
http::HandlerFunc chainOf(int mask, const std::shared_ptr<middleware::AnalyticsWriter>& writer) {
  static middleware::GeoBlocker geo({.domain = "tallowbrook.test"});
  middleware::ResetRateLimiters();
  std::vector<http::Middleware> links;
  if (mask & 1) links.push_back(geo.Middleware());
  if (mask & 2) links.push_back(middleware::NewPageViewMiddleware(writer));
  if (mask & 4) links.push_back(middleware::NewAppEventsMiddleware(writer, std::string(48, 's')));
  if (mask & 8) links.push_back(middleware::RateLimitGlobal());
  return http::Chain(links, [](http::Request&, http::Response& res) { res.status = 200; });
}

// 200,000 GETs from 100,000 client addresses (each address twice, half the requests an
// application page with a signed-in session cookie), SQLite behind the analytics queue. Only the
// chain call is timed, not the making of the request. Besides the percentiles: the page faults
// and the involuntary context switches of the timing thread during the run (a fresh page costs
// a request 12-18 µs on a virtual machine; a switch, whatever the other thread runs).
void BM_NewChainLinks(benchmark::State& state) {
  static storetest::TestDB db;
  static auto writer = std::make_shared<middleware::AnalyticsWriter>(db.db());
  const http::HandlerFunc chain = chainOf(static_cast<int>(state.range(0)), writer);
  static const std::vector<std::string> ks = keys();
  static const std::string session =
      "tb_session=" + auth::SignToken("aaaaaaaa-0000-4000-8000-000000000001", std::string(48, 's'));
  std::vector<double> micros;
  micros.reserve(static_cast<size_t>(state.max_iterations));
  rusage r0, r1;
  getrusage(RUSAGE_THREAD, &r0);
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
  getrusage(RUSAGE_THREAD, &r1);
  // The rows are written now, not while the process exits: by then the crypto library the
  // writer's ids come from may be torn down (the program crashed at exit).
  writer->Flush();
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) {
    return micros[std::min(micros.size() - 1, static_cast<size_t>(q * static_cast<double>(micros.size())))];
  };
  state.counters["p50_us"] = at(0.5);
  state.counters["p99_us"] = at(0.99);
  state.counters["p999_us"] = at(0.999);
  state.counters["faults"] = static_cast<double>(r1.ru_minflt - r0.ru_minflt);
  state.counters["preempted"] = static_cast<double>(r1.ru_nivcsw - r0.ru_nivcsw);
}
BENCHMARK(BM_NewChainLinks)->ArgName("links")->Arg(15)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(200000);

}  // namespace
