// The public page of one document's signatures (/verify/doc/{id}) on SQLite, whole requests in
// process: 3 signatures of the document among 200,000 signature rows of 1,000 owners' documents;
// the 99th percentile of 50 repetitions (bench/README.md says how to run it; run it on one core).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "handler/documents/signatures.h"
#include "http/request.h"
#include "http/response.h"
#include "percentile.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "runtime/signer.h"
#include "store/testing/testdb.h"

namespace {

// Holds one seeded store and the handler wired to it, and serves the page from them. The handler
// and the store's options keep pointers to sibling members, so an instance has to stay where it
// was built, and the clock has to be declared before the store that takes its address.
struct Signatures {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string doc;

  Signatures() {
    cfg.AppDomain = "tallowbrook.test";
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    h.Signer = runtime::Signer::FromSeed(std::string(32, '\x05'));
    std::string owner = t.AddOwner("bench@example.com");
    doc = runtime::New();
    const std::string hash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    t->WithAdmin([&](store::Querier& q) {
      q.Exec(
          "INSERT INTO documents (id, owner_id, s3_key, filename, content_type, size_bytes, sha256) VALUES "
          "($1, $2, '', 'lease.pdf', 'application/pdf', 0, $3)",
          {doc, owner, hash});
      // The three rows carry real signatures over the document's own hash; get() looks for this
      // same count in the page.
      for (int i = 0; i < 3; ++i) {
        auto s = h.Signer->Sign(hash, clock);
        q.Exec(
            "INSERT INTO document_signatures (id, owner_id, document_id, document_hash, signature, signer_name, "
            "signer_email, nonce, signed_at, certificate_fingerprint, consent_text, signer_role) VALUES ($1, $2, $3, "
            "$4, $5, 'Jo', 'jo@x.nz', $6, $7, $8, 'ok', 'landlord')",
            {runtime::New(), owner, doc, hash, s.Signature, s.Nonce, s.SignedAt, s.Fingerprint});
        // Moves the fake clock on, so the next signature is made a second later.
        clock.Advance(std::chrono::seconds(1));
      }
      std::string other;
      for (int i = 0; i < 200'000; ++i) {
        // Starts a new document at i = 0, 200, 400 and so on, which gives 1,000 documents of 200
        // rows; i = 0 also sets the id before the first row needs it.
        if (i % 200 == 0) {
          other = runtime::New();
          q.Exec(
              "INSERT INTO documents (id, owner_id, s3_key, filename, content_type, size_bytes) VALUES "
              "($1, $2, '', 'other.pdf', 'application/pdf', 0)",
              {other, owner});
        }
        q.Exec(
            "INSERT INTO document_signatures (id, owner_id, document_id, document_hash, signature, signer_name, "
            "signer_email, nonce, certificate_fingerprint, consent_text) VALUES ($1, $2, $3, $4, 's', 'n', "
            "'e@x.nz', 'nonce', 'fp', 'ok')",
            {runtime::New(), owner, other, std::to_string(i)});
      }
    });
    // Runs once the rows are in, so the query planner's statistics describe the full tables.
    t->ExecNoRLS("ANALYZE");
  }
  // No router runs here, so the id is put into the params by hand as well as into the target.
  void get() {
    http::Request req;
    http::SetTarget(req, "/verify/doc/" + doc);
    req.method = "GET";
    req.params.emplace_back("id", doc);
    req.ctx.locale = "en";
    http::Response res;
    handler::VerifyDocument(h, req, res);
    if (res.body.find("3 Valid Signatures") == std::string::npos) throw std::runtime_error("verify bench: not valid");
    benchmark::DoNotOptimize(res.body);
  }
};

// Built on the first call and then shared, so the seeding happens once, ahead of the timed loop.
Signatures& fixture() {
  static Signatures f;
  return f;
}

void BM_VerifyDocumentPage(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) f.get();
}
// Each repetition gives the mean of its 20 requests, so p99 is taken over 50 such means, not over
// 1,000 single requests.
BENCHMARK(BM_VerifyDocumentPage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
