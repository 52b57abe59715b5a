// The property-manager directory on SQLite: a city's page (its twelve best visible offices and the
// listed accounts whose region names it) and the search, with 5,000 imported profiles (4,000
// offices over 40 cities, 1,000 agents, one in ten hidden or opted out) and 500 listed
// property-manager accounts. p99 over 50 repetitions.
#include <benchmark/benchmark.h>

#include <chrono>

#include "handler/handler.h"
#include "handler/public/pm_directory.h"
#include "http/url.h"
#include "percentile.h"
#include "runtime/clock.h"
#include "store/testing/testdb.h"

namespace {

struct Directory {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;

  // Office i belongs to city i % 40 and is hidden when i ends in 3, opted out when it ends in 7.
  // As 40 is a multiple of 10, a city's offices all share their last digit: Wellington and city 9
  // have 100 offices each with none hidden or opted out, while all of city 13's are hidden.
  Directory() {
    cfg.AppEnv = "test";
    cfg.AppDomain = "tallowbrook.test";
    cfg.SecretKey = std::string(64, 's');
    h.Cfg = &cfg;
    h.DB = &t.db();
    h.Clock = &clock;
    // City 0 is Wellington; the others are profile-only cities.
    t->ExecNoRLS(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 3999) "
        "INSERT INTO public_pm_profiles (id, kind, name, brand, slug, city, city_slug, suburbs, listing_count, hidden, "
        "opted_out_at) SELECT printf('%08x-0000-4000-8000-%012x', i, i), 'office', 'Office ' || i, 'Brand ' || (i % 300), "
        "'office-' || i, CASE WHEN i % 40 = 0 THEN 'Wellington' ELSE 'City ' || (i % 40) END, "
        "CASE WHEN i % 40 = 0 THEN 'wellington' ELSE 'city-' || (i % 40) END, "
        "'[\"Suburb ' || (i % 97) || '\", \"Kelburn ' || (i % 13) || '\", \"Ōtāhuhu\"]', CASE WHEN i % 17 = 0 THEN NULL ELSE i % 251 END, "
        "i % 10 = 3, CASE WHEN i % 10 = 7 THEN '2026-01-01 00:00:00' END FROM n");
    // Agent i belongs to office 4i, so parent_id has to repeat the office id format exactly: agent
    // 9 points at office 36, 00000024-0000-4000-8000-000000000024.
    t->ExecNoRLS(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
        "INSERT INTO public_pm_profiles (id, kind, parent_id, name, slug, suburbs, listing_count) "
        "SELECT printf('%08x-1111-4000-8000-%012x', i, i), 'agent', printf('%08x-0000-4000-8000-%012x', i * 4, i * 4), "
        "'Agent ' || i, 'agent-' || i, '[]', i % 31 FROM n");
    // Every eighth account, from 0 on, names Wellington Region, 63 of the 500; account 0 gets the
    // alias pm0 that the city benchmark looks for.
    t->ExecNoRLS(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 499) "
        "INSERT INTO owners (id, email, full_name, account_type, pm_company_name, email_alias, pm_region, pm_directory_listed) "
        "SELECT printf('%08x-2222-4000-8000-%012x', i, i), 'pm' || i || '@example.com', 'PM ' || i, 'pm', 'Company ' || i, "
        "'pm' || i, CASE i % 8 WHEN 0 THEN 'Wellington Region' WHEN 1 THEN 'Auckland' WHEN 2 THEN 'Christchurch' "
        "WHEN 3 THEN 'Hamilton East' WHEN 4 THEN 'Tauranga' WHEN 5 THEN 'Dunedin' WHEN 6 THEN 'Napier / Hastings' "
        "ELSE 'Nelson' END, 1 FROM n");
  }

  http::Request request(const std::string& target) {
    http::Request req;
    req.method = "GET";
    http::SetTarget(req, target);
    req.host = "tallowbrook.test";
    req.ctx.locale = "en";
    return req;
  }
};

Directory& fixture() {
  static Directory f;
  return f;
}

// must is a text that the expected page contains; a page without it, or a status other than 200,
// marks the benchmark as failed, so a wrong page can't pass for a fast one.
void run(benchmark::State& state, const std::string& target,
         void (*fn)(handler::Handler&, http::Request&, http::Response&), const std::string& city,
         const std::string& must) {
  auto& f = fixture();
  for (auto _ : state) {
    http::Request req = f.request(target);
    // No router runs here to take the city from the path, so it is passed as the parameter; the
    // search benchmarks give an empty city and set none.
    if (!city.empty()) req.params = {{"city", city}};
    http::Response res;
    fn(f.h, req, res);
    if (res.status != 200 || res.body.find(must) == std::string::npos) state.SkipWithError("unexpected page");
  }
}

void BM_DirectoryCity(benchmark::State& state) {
  // The link belongs to account 0, so finding it shows that listed accounts reached the page as
  // well as offices.
  run(state, "/property-managers/wellington", handler::UIPMDirectory, "wellington", "/find-a-pm/pm0\"");
}
BENCHMARK(BM_DirectoryCity)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

// A city known from the profiles alone, as no account's region is City 9; its page has to link one
// of its own offices.
void BM_DirectoryProfileCity(benchmark::State& state) {
  run(state, "/property-managers/city-9", handler::UIPMDirectory, "city-9", "/property-managers/city-9/office-");
}
BENCHMARK(BM_DirectoryProfileCity)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_DirectorySearch(benchmark::State& state) {
  // The space needs escaping to travel in the target. Apart from case, the text occurs in eleven
  // of the 300 seeded brands: Brand 12 and Brand 120 to Brand 129.
  run(state, "/property-managers/search?q=" + http::QueryEscape("brand 12"), handler::UIPMDirectorySearch, "",
      "24 property managers found");
}
BENCHMARK(BM_DirectorySearch)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_DirectorySearchSuburbNoMatch(benchmark::State& state) {
  // Each office lists the suburb Ōtāhuhu, but no seeded row has it followed by East, so the term
  // is a near miss; QueryEscape is needed for the macron letters as well as the space.
  run(state, "/property-managers/search?q=" + http::QueryEscape("ōtāhuhu east"), handler::UIPMDirectorySearch, "",
      "No property managers found for");
}
BENCHMARK(BM_DirectorySearchSuburbNoMatch)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
