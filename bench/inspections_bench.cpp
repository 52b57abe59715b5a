// The inspection pages of a large account on SQLite, whole requests in process: 10,000
// inspections of 15 items over 500 properties (each with a tenancy holding 20 of them); the list's
// first page and its last older page and one tenancy's tab (the 99th percentile of 50 repetitions);
// and a report of 40 photos (1280 x 960 JPEG, as the photo road stores them) drawn and passed
// through qpdf, with the growth of the resident peak it causes.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>

#include "documents/testimages.h"
#include "handler/inspections/inspections.h"
#include "http/request.h"
#include "http/response.h"
#include "pdf/inspection.h"
#include "percentile.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/testing/testdb.h"

namespace {

using Fn = void (*)(handler::Handler&, http::Request&, http::Response&);

// Times the inspection pages through handlers called directly on one seeded account, and
// separately the building of a photo report with its memory growth. The page benchmarks share the
// Big fixture, which fixture() builds on first use, outside the timing loops; its constructor also
// walks the list to find the last page. The report benchmark needs no database: it fills its own
// data and reads the process's resident size before and its peak after through statusKB.
long statusKB(const char* field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  // The field is passed with its colon and must start the line. The conversion skips the padding
  // after it and stops at the unit, so "VmRSS:   2048 kB" gives 2048; a missing field or file
  // gives 0.
  while (std::getline(f, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  return 0;
}

// The handler holds pointers to the clock, the configuration and the database inside this object,
// so it must stay where it was built. The clock comes before t because t's options take its
// address.
struct Big {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string owner;
  std::string tenancy;   // one tenancy's tab
  std::string lastPage;  // the list's last older page

  Big() {
    owner = t.AddOwner("bench@example.com");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    // Fifteen entries, one for each turn of the item loop below, which indexes this array
    // directly; change both together.
    static const char* kRooms[] = {"kitchen",   "lounge",   "dining",   "bedroom_1",    "bedroom_2",
                                   "bedroom_3", "bathroom", "ensuite",  "laundry",      "hallway",
                                   "garage",    "garden",   "exterior", "Outdoor Area", "other"};
    // Picked by (i + r) % 5, so the 15 items of an inspection go round the list three times: six
    // good and three each of fair, poor and damaged.
    static const char* kConditions[] = {"good", "good", "fair", "poor", "damaged"};
    std::vector<std::string> props, tenancies;
    t.db().WithOwner(owner, [&](store::Querier& q) {
      for (int i = 0; i < 500; ++i) {
        std::string p = runtime::New(), a = runtime::New(), tn = runtime::New();
        q.Exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Napier')",
               {p, owner, fmt::format("{} Rata Street", i + 1)});
        q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, $3)",
               {a, owner, fmt::format("Ann {}", i)});
        q.Exec(
            "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $2::uuid, "
            "$3::uuid, $4::uuid, '2020-01-01')",
            {tn, owner, p, a});
        props.push_back(p);
        tenancies.push_back(tn);
      }
      // Inspection i goes to property i % 500, which gives each one 20. Three in a row share a
      // date, and the last, i = 9999, lies 3,333 days before the first.
      for (int i = 0; i < 10000; ++i) {
        const size_t k = static_cast<size_t>(i) % 500;
        const std::string id = runtime::New();
        const auto day = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} - std::chrono::days{i / 3};
        // 500 is a multiple of 4, so i % 4 is the same for all inspections of one tenancy, and so
        // is their status: the tenancy with index 7 has 20 completed ones.
        q.Exec(
            "INSERT INTO inspections (id, owner_id, property_id, tenancy_id, inspection_date, inspection_type, "
            "status, overall_notes) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, 'routine', $6, "
            "'Tidy')",
            {id, owner, props[k], tenancies[k], store::FormatTime(day).substr(0, 10),
             i % 4 ? "completed" : "scheduled"});
        // The added microseconds give the items of an inspection distinct creation times in the
        // order of kRooms.
        for (int r = 0; r < 15; ++r)
          q.Exec(
              "INSERT INTO inspection_items (id, owner_id, inspection_id, room, condition, notes, created_at) "
              "VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, 'Fine', $6::timestamptz)",
              {runtime::New(), owner, id, kRooms[r], kConditions[(i + r) % 5],
               clock.Now() + std::chrono::microseconds(r)});
      }
    });
    tenancy = tenancies[7];
    // Gathers the statistics SQLite's query planner uses, so it has to follow the inserts: before
    // them it would describe empty tables.
    t->ExecNoRLS("ANALYZE");
    std::string next = "/app/inspections";
    // Follows the link to older inspections from page to page until a page has none. lastPage is
    // set before each fetch, so it ends as the page without a link. The 6 skips href=" and the
    // address runs to the next quote.
    while (!next.empty()) {
      lastPage = next;
      auto body = get(handler::UIInspectionsList, next).body;
      next.clear();
      if (size_t at = body.find("href=\"/app/inspections?after="); at != std::string::npos)
        next = body.substr(at + 6, body.find('"', at + 6) - at - 6);
    }
    // With a single page, the last-page benchmark would time the first page again under another
    // name.
    if (lastPage == "/app/inspections") throw std::runtime_error("inspections bench: no older page");
  }
  http::Response get(Fn fn, const std::string& target, const std::string& id = "") {
    http::Request req;
    http::SetTarget(req, target);
    req.method = "GET";
    req.ctx.ownerID = owner;
    req.ctx.locale = "en";
    // No router runs here to take the id from the path, so a handler that needs one gets it from
    // the caller.
    if (!id.empty()) req.params.emplace_back("id", id);
    http::Response res;
    fn(h, req, res);
    if (res.status != 200) throw std::runtime_error("inspections bench: status " + std::to_string(res.status));
    return res;
  }
};

Big& fixture() {
  static Big f;
  return f;
}

void BM_InspectionsListFirstPage(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.get(handler::UIInspectionsList, "/app/inspections").body);
}
// The p99 is worked over 50 means of 20 requests each, so one slow request is averaged with 19
// others.
BENCHMARK(BM_InspectionsListFirstPage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_InspectionsListLastPage(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.get(handler::UIInspectionsList, f.lastPage).body);
}
BENCHMARK(BM_InspectionsListLastPage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_TenancyInspectionsTab(benchmark::State& state) {
  auto& f = fixture();
  const std::string target = "/app/tenancies/" + f.tenancy + "/inspections";
  for (auto _ : state) benchmark::DoNotOptimize(f.get(handler::UITenancyInspections, target, f.tenancy).body);
}
BENCHMARK(BM_TenancyInspectionsTab)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

// One report per iteration; peak_rss_mb_above_idle is the resident peak during the builds less
// the resident size before them (the photos themselves included).
void BM_InspectionReport40Photos(benchmark::State& state) {
  pdf::InspectionPDFData d;
  d.PropertyAddress = "12 Rata Street, Napier";
  d.TenantNames = "Ann Lee";
  d.OwnerName = "Jo Bloggs";
  d.InspectionDate = "2026-03-01";
  d.InspectionType = "routine";
  d.CompletedAt = "1 Mar 2026 4:07pm";
  double photoMB = 0;
  {
    // The temporary stream closes at the end of this statement, which writes the value before the
    // idle size is read. Without the reset, VmHWM could still hold a higher peak from an earlier
    // benchmark or repetition.
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak
  }
  // Read before the photos are made, so they count towards the growth, while memory already
  // resident, such as the fixture's, is subtracted.
  const long idleKB = statusKB("VmRSS:");
  for (int i = 0; i < 40; ++i) {
    std::string jpeg = documents::testimages::Jpeg(1280, 960);
    // The size must be taken before the string is moved into the item below.
    photoMB += static_cast<double>(jpeg.size()) / 1048576.0;
    d.Items.push_back(
        {fmt::format("Room {}", i + 1), "fair", "A scuff by the door", std::move(jpeg), "JPEG", 1280, 960});
  }
  size_t bytes = 0;
  for (auto _ : state) {
    std::string pdf = pdf::buildInspectionPDF(d, {});
    if (pdf.empty()) throw std::runtime_error("inspections bench: report failed");
    bytes = pdf.size();
  }
  // Read after the loop, as the peak also keeps memory that a build has since released.
  const long peakKB = statusKB("VmHWM:");
  state.counters["pdf_mb"] = static_cast<double>(bytes) / 1048576.0;
  state.counters["photos_mb"] = photoMB;
  state.counters["peak_rss_mb_above_idle"] = static_cast<double>(peakKB - idleKB) / 1024.0;
}
// Each repetition calls the function again, so it makes its own photos and resets the peak for
// itself.
BENCHMARK(BM_InspectionReport40Photos)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace
