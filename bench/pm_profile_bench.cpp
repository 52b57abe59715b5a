// A public property-manager profile page: an office with 12 agents shown (of 20) and 6 related
// offices shown (of 200 in its city), among 5,000 profiles, whole requests in process on SQLite,
// with the 99th percentile of 50 repetitions. The view counter counts in memory (no write while
// timed).
#include <benchmark/benchmark.h>

#include <memory>

#include "handler/public/pm_profiles.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "model/pm_profile.h"
#include "percentile.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/testing/testdb.h"

namespace {

struct Directory {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 1}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::shared_ptr<handler::PMViewCounter> views;

  Directory() {
    cfg.AppEnv = "prod";
    cfg.AppDomain = "tallowbrook.nz";
    cfg.SecretKey = std::string(32, 'k');
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    views = std::make_shared<handler::PMViewCounter>(t.db());
    static const char* kCities[] = {"wellington", "auckland", "christchurch", "hamilton", "tauranga"};
    t.db().WithAdmin([&](store::Querier& q) {
      for (int o = 0; o < 1000; ++o) {
        const std::string office = runtime::New(), city = kCities[o % 5];
        const std::string slug = o == 0 ? "harbour-lettings" : "office-" + std::to_string(o);
        q.Exec(
            "INSERT INTO public_pm_profiles (id, kind, name, slug, city, city_slug, listing_count, suburbs, intro_html, "
            "email_enquiry) VALUES ($1, 'office', $2, $3, $4, $4, $5, $6::text[], '<p>We look after rentals.</p>', "
            "'office@example.nz')",
            {office, "Office " + std::to_string(o), slug, city, 1000 - o,
             model::pmSuburbsArg({"Karori", "Kelburn", "Thorndon", "Aro Valley"})});
        for (int a = 0; a < (o == 0 ? 20 : 4); ++a)
          q.Exec(
              "INSERT INTO public_pm_profiles (id, kind, parent_id, name, slug, city, city_slug, listing_count, job_title) "
              "VALUES ($1, 'agent', $2, $3, $4, $5, $5, $6, 'Property Manager')",
              {runtime::New(), office, "Agent " + std::to_string(a),
               "agent-" + std::to_string(o) + "-" + std::to_string(a), city, a});
      }
    });
    t->Optimize();
  }
};

Directory& dir() {
  static Directory d;
  return d;
}

void BM_PMProfilePage(benchmark::State& s) {
  auto& d = dir();
  for (auto _ : s) {
    http::Request req;
    http::SetTarget(req, "/property-managers/wellington/harbour-lettings");
    req.method = "GET";
    req.host = "tallowbrook.nz";
    req.ctx.locale = "en";
    req.params = {{"city", "wellington"}, {"slug", "harbour-lettings"}};
    http::Response res;
    handler::UIPMProfilePublic(d.h, d.views.get(), req, res);
    if (res.status != 200) throw std::runtime_error("pm profile bench: status " + std::to_string(res.status));
    benchmark::DoNotOptimize(res.body);
  }
  // The counted views are written here, untimed, as the server's minute loop writes them: a
  // counter still holding views at exit would write them after the store's per-thread state is
  // gone.
  d.views->Flush();
}

BENCHMARK(BM_PMProfilePage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
