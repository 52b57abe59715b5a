// The document library page of a large account on SQLite, whole requests in process: 5,000
// documents (over 50 properties), 2,000 signatures and 2,000 signing requests; the 99th percentile
// of 50 repetitions, with and without a property filter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "handler/documents/documents.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "percentile.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/testing/testdb.h"

namespace {

// Loads one account with documents in different signing states and times the library page through
// its handler, first for the whole account and then for one property. Both benchmarks read the
// same Library, built on first use before the timed loop, so neither time includes the load. The
// page is rendered in full for each request, and any status but 200 ends the benchmark with an
// exception.
struct Library {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string owner, firstProperty;

  Library() {
    owner = t.AddOwner("bench@example.com");
    t.AddOwner("other@example.com");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    std::vector<std::string> props;
    t->WithOwner(owner, [&](store::Querier& q) {
      for (int i = 0; i < 50; ++i) {
        props.push_back(runtime::New());
        q.Exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1, $2, $3, 'Wellington')",
               {props.back(), owner, std::to_string(i + 1) + " Bench St"});
      }
      // Document i belongs to property i % 50, so each property has 100. The first 2,000 get a
      // signature, the next 2,000 a signing request, and the last 1,000 neither, so the page meets
      // all three cases.
      for (int i = 0; i < 5000; ++i) {
        std::string id = runtime::New();
        // The times are built to sort as text: seconds run from 10 to 59 and the fraction from
        // 100000 to 104999, so the width never changes and no two are equal. Document 0 gets
        // 00:00:10.100000. Seconds and property both follow i % 50, so a property's documents
        // share one second, and the newest 100 all belong to the last property.
        q.Exec(
            "INSERT INTO documents (id, owner_id, property_id, s3_key, filename, content_type, size_bytes, sha256, "
            "created_at) VALUES ($1, $2, $3, $4, $5, 'application/pdf', 1000, 'abc', $6)",
            {id, owner, props[i % 50], owner + "/docs/" + id + "/d.pdf", "doc-" + std::to_string(i) + ".pdf",
             "2025-01-01 00:00:" + std::to_string(10 + i % 50) + "." + std::to_string(100000 + i)});
        if (i < 2000) {
          q.Exec(
              "INSERT INTO document_signatures (id, owner_id, document_id, document_hash, signature, signer_name, "
              "signer_email, nonce, certificate_fingerprint, consent_text) VALUES ($1, $2, $3, 'h', 's', 'n', "
              "'e@x.nz', 'nonce', 'fp', 'ok')",
              {runtime::New(), owner, id});
        } else if (i < 4000) {
          // Of these requests 667 are completed and 1,333 pending. They expire on 1 April 2026,
          // after the fixture's clock, so the pending ones are still open. A new id serves as
          // token_hash, which makes it different in each row.
          q.Exec(
              "INSERT INTO signing_requests (id, owner_id, document_id, document_hash, tenant_name, tenant_email, "
              "status, token_hash, token_expires_at) VALUES ($1, $2, $3, 'h', 'T', 't@x.nz', $4, $5, "
              "'2026-04-01 00:00:00')",
              {runtime::New(), owner, id, i % 3 == 0 ? "completed" : "pending", runtime::New()});
        }
      }
    });
    // Property 0 has documents 0, 50 and so on up to 4950: 40 signed, 40 with a request and 20
    // with neither.
    firstProperty = props[0];
    // Gathers planner statistics once the rows are in; gathered earlier they would describe empty
    // tables.
    t->ExecNoRLS("ANALYZE");
  }
  void get(const std::string& target) {
    http::Request req;
    http::SetTarget(req, target);
    req.method = "GET";
    req.ctx.ownerID = owner;
    req.ctx.locale = "en";
    http::Response res;
    handler::UIDocumentsList(h, req, res);
    if (res.status != 200) throw std::runtime_error("documents bench: status " + std::to_string(res.status));
    benchmark::DoNotOptimize(res.body);
  }
};

Library& fixture() {
  static Library f;
  return f;
}

void BM_DocumentLibrary5000(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) f.get("/app/documents");
}
// Five requests per repetition, so p99 is drawn from 50 means of five and a single slow request
// shows more than it would in a longer repetition.
BENCHMARK(BM_DocumentLibrary5000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

// The filter narrows the list to 100 of the 5,000 documents; set beside the full page, it shows
// how the cost grows with the account.
void BM_DocumentLibraryOneProperty(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) f.get("/app/documents?property=" + f.firstProperty);
}
BENCHMARK(BM_DocumentLibraryOneProperty)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
