// The ID-token check of Google sign-in with the provider's keys cached (the fake of Google on
// loopback answers the one discovery and key fetch): one RS256 verification and the claim checks
// per iteration; the 99th percentile of each check's own time (bench/README.md says how to run it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "oidc/oidc.h"
#include "oidc/testing/fake_google.h"

namespace {

void BM_VerifyIDTokenCached(benchmark::State& state) {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  oidcfake::FakeGoogle fake{"client-1", "secret-1", &clock};
  oidc::Settings s;
  s.clientID = "client-1";
  s.discoveryURL = fake.discoveryURL();
  s.clock = &clock;
  auto client = oidc::NewHTTPClient(s);
  const std::string token = fake.mint(fake.claims(oidcfake::Identity{}, "nonce-1"));
  client->VerifyIDToken(token, "nonce-1");  // fills the caches
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(client->VerifyIDToken(token, "nonce-1"));
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(us.begin(), us.end());
  state.counters["p99_us"] = us[std::min(us.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(us.size())))];
  state.counters["key_fetches"] = fake.jwksFetches();
}
BENCHMARK(BM_VerifyIDTokenCached)->Unit(benchmark::kMicrosecond);

}  // namespace
