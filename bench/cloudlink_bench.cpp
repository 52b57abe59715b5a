// The instance link's hot paths: the cloud's grant check over 10,000 linked instances on
// PostgreSQL (p99 per check as a counter), and the shipper's cost per logged warning.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "cloudlink/link.h"
#include "cloudlink/loops.h"
#include "handler/selfhosted/sh_link.h"
#include "runtime/log.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {

// This thread's CPU time so far, in microseconds.
double threadCPUMicros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

void BM_GrantCheckPostgres10kInstances(benchmark::State& state) {
  const std::string a = "aaaaaaaa-0000-4000-8000-000000000001", b = "bbbbbbbb-0000-4000-8000-000000000002";
  auto db = pgtest::OpenWithTwoOwners("shbench", a, b, nullptr);
  // 10,000 instances, each with a live grant whose token is "tok-<n>".
  db->WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO sh_instances (owner_id, machine_key, grant_hash, grant_expires_at) "
        "SELECT $1::uuid, 'key-' || n, encode(sha256(convert_to('tok-' || n, 'UTF8')), 'hex'), now() + interval '1 day' "
        "FROM generate_series(1, 10000) AS n",
        {a});
  });
  runtime::Config cfg;
  cfg.AppEnv = "test";
  cfg.SHLinkEnabled = true;
  handler::Handler h;
  h.DB = db.get();
  h.Cfg = &cfg;
  std::vector<double> micros, cpuMicros;
  long long n = 0;
  for (auto _ : state) {
    http::Request req;
    // Spread over the instances, so no instance meets its per-minute limit.
    req.headers.Set("Authorization", "Bearer tok-" + std::to_string(1 + (n++ % 10000)));
    http::Response res;
    const double c0 = threadCPUMicros();
    auto t0 = std::chrono::steady_clock::now();
    auto row = handler::parseSHGrantBearer(h, req, res);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    cpuMicros.push_back(threadCPUMicros() - c0);
    if (!row) state.SkipWithError(("grant refused: " + res.body).c_str());
  }
  auto p99 = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, v.size() * 99 / 100)];
  };
  state.counters["p99_us"] = p99(micros);
  // This thread's CPU time alone (the wall time adds the database server's turn and any wait to run).
  state.counters["p99_cpu_us"] = p99(cpuMicros);
}
BENCHMARK(BM_GrantCheckPostgres10kInstances)->Unit(benchmark::kMicrosecond)->Iterations(5000);

void BM_ShipperRecordWarn(benchmark::State& state) {
  cloudlink::ErrorLogShipper s(cloudlink::LinkDeps{}, "machine");
  const std::string line = logging::FormatRecord(logging::Level::Warn, "sendemail: smtp failed",
                                                 {{"to", "jo@example.com"}, {"err", "connection refused"}});
  for (auto _ : state) s.record("WARN", "", line);
}
BENCHMARK(BM_ShipperRecordWarn)->Unit(benchmark::kNanosecond);

}  // namespace
