// The contractor list of a large account on SQLite, whole requests in process: 1,000 contacts,
// each serving 3 of 500 properties (the 99th percentile of 50 repetitions).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>

#include "handler/tradies/tradies.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "percentile.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/testing/testdb.h"

namespace {

// Builds one large account and times its contractor list in two ways: the whole request through
// the handler, and the bare query with its rows scanned. Both run on the same fixture, built once
// on first use, so the gap between their times is roughly what the handler spends outside the
// database. The fixture's handler points at its own clock, config and store, so it must not be
// copied or moved.
struct Big {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string owner;

  Big() {
    owner = t.AddOwner("bench@example.com");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    // Six spellings but five trades: "Plumber" and "plumber" differ only in case, so the list
    // meets mixed spellings of one type.
    static const char* kTypes[] = {"Plumber", "Electrician", "Painter", "Roofer", "Solar Installer", "plumber"};
    std::vector<std::string> props;
    t.db().WithOwner(owner, [&](store::Querier& q) {
      for (int i = 0; i < 500; ++i) {
        props.push_back(runtime::New());
        q.Exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Napier')",
               {props.back(), owner, fmt::format("{} Rata Street", i + 1)});
      }
      // Contacts go in after the properties because the link rows below need the ids collected in
      // props.
      for (int i = 0; i < 1000; ++i) {
        std::string id = runtime::New();
        q.Exec(
            "INSERT INTO tradies (id, owner_id, contact_type, full_name, company_name, phone, gst_registered) "
            "VALUES ($1::uuid, $2::uuid, $3, $4, $5, '021 123 4567', $6)",
            {id, owner, kTypes[i % 6], fmt::format("Contact {}", i), fmt::format("Firm {} Ltd", i), i % 2 == 0});
        // Links run on through the properties and wrap at the end: contact 0 gets indexes 0, 1 and
        // 2, contact 166 gets 498, 499 and 0. The three are always different, and each property
        // ends up with 6 contacts.
        for (int k = 0; k < 3; ++k)
          q.Exec(
              "INSERT INTO tradie_properties (tradie_id, property_id, owner_id) VALUES ($1::uuid, $2::uuid, $3::uuid)",
              {id, props[static_cast<size_t>(i * 3 + k) % props.size()], owner});
      }
    });
    // Run after the load, so the query planner's statistics describe the full tables and not empty
    // ones.
    t->ExecNoRLS("ANALYZE");
  }
  std::string list() {
    http::Request req;
    http::SetTarget(req, "/app/tradies");
    req.method = "GET";
    req.ctx.ownerID = owner;
    req.ctx.locale = "en";
    http::Response res;
    handler::UITradiesList(h, req, res);
    if (res.status != 200) throw std::runtime_error("contractors bench: status " + std::to_string(res.status));
    // The body is a member of res, so a plain return would copy the whole page inside the timed
    // loop.
    return std::move(res.body);
  }
};

Big& fixture() {
  static Big f;
  return f;
}

void BM_ContractorsList(benchmark::State& state) {
  auto& f = fixture();
  size_t bytes = 0;
  for (auto _ : state) bytes = f.list().size();
  state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ContractorsList)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

// The list's one statement alone, each row scanned as the handler scans it.
void BM_ContractorsListQuery(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    size_t n = 0;
    f.t.db().WithOwnerRead(f.owner, [&](store::Querier& q) {
      // One row per contact and property, 3,000 here; ordering by id keeps a contact's rows
      // together. The left joins keep a contact with no property, as one row whose last two
      // columns COALESCE turns into empty strings.
      auto rows = q.Query(
          "SELECT t.id::text, t.contact_type, t.company_name, t.full_name, t.phone, t.gst_registered, "
          "COALESCE(p.id::text, ''), COALESCE(p.address_line1 || ', ' || p.city, '') FROM tradies t "
          "LEFT JOIN tradie_properties tp ON tp.tradie_id = t.id AND tp.owner_id = t.owner_id "
          "LEFT JOIN properties p ON p.id = tp.property_id AND p.owner_id = t.owner_id "
          "WHERE t.owner_id = $1::uuid ORDER BY t.id",
          {q.OwnerID()});
      while (rows.Next()) {
        std::string id, type, name, propID, label;
        // These two columns may be NULL and are selected without COALESCE, hence the optionals.
        std::optional<std::string> company, phone;
        bool gst = false;
        // The targets follow the order of the SELECT list, with company before name, not the order
        // of the declarations above.
        rows.Scan(id, type, company, name, phone, gst, propID, label);
        // Summing the label lengths gives the loop a result that depends on the scanned rows.
        n += label.size();
      }
    });
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ContractorsListQuery)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
