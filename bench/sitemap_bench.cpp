// The cloud's sitemap: an answer from the cache (the hourly build already done), and the hourly
// rebuild itself (the blog catalogue and the directory's two queries on SQLite with 10,000
// visible profiles in 40 cities, then the document). p99 over the repetitions.
#include <benchmark/benchmark.h>

#include "blog/catalogue.h"
#include "handler/public/sitemap.h"
#include "percentile.h"
#include "runtime/config.h"
#include "store/testing/testdb.h"

namespace {

struct Directory {
  storetest::TestDB db;
  runtime::Config cfg;
  handler::Handler h;
  Directory() {
    cfg.AppEnv = "prod";
    cfg.AppDomain = "tallowbrook.nz";
    h.Cfg = &cfg;
    h.DB = &db.db();
    blog::BlogArticles();  // built once at start, as the server does
    db.db().WithAdmin([&](store::Querier& q) {
      for (int i = 0; i < 10000; ++i) {
        char id[37];
        std::snprintf(id, sizeof id, "5e0d1b7a-0000-4000-8000-%012d", i);
        q.Exec(
            "INSERT INTO public_pm_profiles (id, kind, slug, city_slug, last_scraped_at, updated_at) "
            "VALUES ($1::uuid, $2, $3, $4, $5::timestamptz, $5::timestamptz)",
            {std::string(id), i % 4 == 0 ? "office" : "agent", "profile-" + std::to_string(i),
             "city-" + std::to_string(i % 40), *store::ParseTime("2026-05-01 00:00:00")});
      }
    });
  }
};

Directory& directory() {
  static Directory d;
  return d;
}

void BM_SitemapCached(benchmark::State& state) {
  Directory& d = directory();
  handler::SitemapCache cache([&] { return handler::loadSitemapInput(d.h); }, d.h.clock());
  cache.Get();
  for (auto _ : state) {
    http::Request req;
    req.method = "GET";
    req.path = "/sitemap.xml";
    http::Response res;
    handler::UISitemapXML(cache, req, res);
    if (res.status != 200) state.SkipWithError("not served");
    benchmark::DoNotOptimize(res.body.data());
  }
}
BENCHMARK(BM_SitemapCached)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200)
    ->Repetitions(20)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_SitemapRebuild10kProfiles(benchmark::State& state) {
  Directory& d = directory();
  for (auto _ : state) {
    handler::Sitemaps s = handler::buildSitemaps(handler::loadSitemapInput(d.h));
    if (s.urls < 10000) state.SkipWithError("directory missing");
    benchmark::DoNotOptimize(s.main.data());
  }
}
BENCHMARK(BM_SitemapRebuild10kProfiles)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(10)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
