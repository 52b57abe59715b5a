// The public listings board with 2,000 listed properties of 20 property managers (its first and
// last page) and one listing's page (/rent/{slug}), whole requests in process on SQLite. Each
// repetition is one request, so the 99th percentile is that of 400 single requests; the 2,000
// properties are written before any timing, and half a second of requests warms up first.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "handler/listings/public_listings.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "percentile.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/testing/testdb.h"

namespace {

using Fn = void (*)(handler::Handler&, http::Request&, http::Response&);

struct Board {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 1}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;

  Board() {
    cfg.AppEnv = "prod";
    cfg.AppDomain = "tallowbrook.nz";
    cfg.SecretKey = std::string(32, 'k');
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    for (int m = 0; m < 20; ++m) {
      std::string manager = t.AddOwner("pm" + std::to_string(m) + "@example.com", "NZ", "pm");
      t->ExecNoRLS("UPDATE owners SET subdomain = $2, pm_company_name = $3 WHERE id = $1",
                   {manager, "pm" + std::to_string(m), "Manager " + std::to_string(m)});
      t.db().WithOwner(manager, [&](store::Querier& q) {
        for (int i = 0; i < 100; ++i) {
          const int n = m * 100 + i;
          q.Exec(
              "INSERT INTO properties (id, owner_id, address_line1, suburb, city, property_type, country, bedrooms, "
              "bathrooms, listing_status, listing_slug, listing_asking_rent_cents, listing_available_date, "
              "listing_description, amenities_bitmask) VALUES ($1::uuid, $2::uuid, $3, 'Te Aro', $4, 'apartment', 'NZ', "
              "2, 1, 'listed', $5, 65000, $6, 'Sunny flat close to town.', 8256)",
              {runtime::New(), manager, std::to_string(n) + " Cuba St", n % 3 ? "Wellington" : "Auckland",
               "listing-" + std::to_string(n),
               n % 7 ? store::Arg("2026-04-" + std::to_string(10 + n % 18)) : store::Arg(nullptr)});
        }
      });
    }
    t->Optimize();
  }
};

Board& board() {
  static Board b;
  return b;
}

void get(Fn fn, const std::string& host, const std::string& target, const std::string& slug) {
  auto& b = board();
  http::Request req;
  http::SetTarget(req, target);
  req.method = "GET";
  req.host = host;
  req.ctx.locale = "en";
  if (!slug.empty()) req.params.push_back({"slug", slug});
  http::Response res;
  fn(b.h, req, res);
  if (res.status != 200)
    throw std::runtime_error("listings bench: " + target + " status " + std::to_string(res.status));
  benchmark::DoNotOptimize(res.body);
}

// Half a second of the same request before the first timed one (caches, allocator, statements).
void warmUp(Fn fn, const std::string& host, const std::string& target, const std::string& slug) {
  board();  // the 2,000 properties are written first, outside the warm-up as well
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < until) get(fn, host, target, slug);
}

// The request's repetitions, the first of them after the request's warm-up (outside the timing).
void timed(benchmark::State& s, Fn fn, const std::string& host, const std::string& target,
           const std::string& slug = "") {
  static std::set<std::string> warmed;
  if (warmed.insert(host + target).second) warmUp(fn, host, target, slug);
  for (auto _ : s) get(fn, host, target, slug);
}

void BM_ListingsBoard(benchmark::State& s) { timed(s, handler::UIPublicListingsBoard, "listings.tallowbrook.nz", "/"); }
// 2,000 cards at 50 a page: page 40 is the last.
void BM_ListingsBoardLastPage(benchmark::State& s) {
  timed(s, handler::UIPublicListingsBoard, "listings.tallowbrook.nz", "/?page=40");
}
void BM_PublicListing(benchmark::State& s) {
  timed(s, handler::UIPMPublicListing, "pm3.tallowbrook.nz", "/rent/listing-1234", "listing-1234");
}

double slowest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

#define LISTINGS_BENCH(fn)                \
  BENCHMARK(fn)                           \
      ->Unit(benchmark::kMillisecond)     \
      ->Iterations(1)                     \
      ->Repetitions(400)                  \
      ->ComputeStatistics("p99", p99)     \
      ->ComputeStatistics("max", slowest) \
      ->ReportAggregatesOnly(true)
LISTINGS_BENCH(BM_ListingsBoard);
LISTINGS_BENCH(BM_ListingsBoardLastPage);
LISTINGS_BENCH(BM_PublicListing);

}  // namespace
