// Tribunal cases on SQLite, whole requests in process (the 99th percentile of the repetitions):
// the case page of a ten-year weekly tenancy paid every week, the evidence page of a property
// holding 5,000 documents, and a 40-exhibit evidence bundle (25 four-page PDFs, 15 JPEGs of about
// 4 MB) built from documents on disk, with its time and the process's peak memory above idle.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "documents/testimages.h"
#include "handler/tribunal/cases.h"
#include "handler/tribunal/evidence.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "pdf/letter.h"
#include "percentile.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/localdocs/localdocs.h"
#include "store/testing/testdb.h"

namespace {

// 2025-02-03 11:00 in New Zealand.
const runtime::TimePoint kToday = std::chrono::sys_days{std::chrono::year{2025} / 2 / 2} + std::chrono::hours{22};

// The value of one line of the kernel's status text, in kB. The field must include its colon,
// since only the line's start is compared; stol then skips the blanks and stops at the unit, so
// "VmRSS:   2048 kB" gives 2048. A field that is not found gives 0, not an error.
long statusKB(const char* field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  return 0;
}

// The data the three benchmarks share: one owner with a ten-year tenancy and its case, a second
// property with its own case, and the bundle's files in a directory of this process. The
// benchmarks don't rebuild it between runs, so what one run stores is there for the next.
struct Fixture {
  // Declared before the test database, which is given its address: members are built in this order
  // and destroyed in reverse, so the clock outlives the database.
  runtime::FakeClock clock{kToday};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  // The process id in the name keeps two runs at the same time out of each other's files, and the
  // destructor from deleting the other's.
  std::string dir =
      (std::filesystem::temp_directory_path() / ("tb-tribunal-bench-" + std::to_string(::getpid()))).string();
  std::unique_ptr<localdocs::Store> docs;
  // property, tenancy and caseID belong to the ten-year tenancy; bigCase belongs to the tenancy of
  // the property with 5,000 documents.
  std::string owner, tenancy, property, caseID, bigCase;
  std::vector<std::string> photos;

  // The order matters: the rows of the first block come before addBundleDocuments, whose documents
  // refer to the property and tenancy made there, and ANALYZE comes last so that its statistics
  // cover all the rows.
  Fixture() {
    owner = t.AddOwner("bench@example.com");
    docs = localdocs::Store::New(dir + "/docs", "https://tallowbrook.test");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    h.DocumentStore = docs.get();
    // Set after h.Cfg, yet the handler sees it: h holds a pointer to cfg, not a copy.
    cfg.AppDomain = "tallowbrook.test";
    // All these inserts, more than 6,000, share one WithOwner call, so they don't pay for a
    // transaction each.
    t.db().WithOwner(owner, [&](store::Querier& q) {
      // Ten years of weekly rent, each week paid two days late.
      property = runtime::New();
      tenancy = runtime::New();
      const std::string tenant = runtime::New();
      q.Exec(
          "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '12 Rata Street', "
          "'Wellington')",
          {property, owner});
      q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Tia Roa')", {tenant, owner});
      q.Exec(
          "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, bond_lodged, bond_amount_cents) "
          "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2015-02-09', true, 200000)",
          {tenancy, owner, property, tenant});
      // Adds the tenant to the tenancy's list of tenants; a pair that is already there is left as
      // it is instead of failing the setup.
      q.Exec(
          "INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ($1::uuid, $2::uuid, $3::uuid) "
          "ON CONFLICT DO NOTHING",
          {tenancy, tenant, owner});
      q.Exec(
          "INSERT INTO rent_schedule (owner_id, property_id, effective_date, weekly_rent_cents, payment_frequency) "
          "VALUES ($1::uuid, $2::uuid, '2015-02-09', 50000, 'weekly')",
          {owner, property});
      // Two days after the tenancy's start on 2015-02-09. The last of the 520 payments falls 519
      // weeks later, on 2025-01-22, so none is later than the fixture's clock.
      auto day = std::chrono::sys_days{std::chrono::year{2015} / 2 / 11};
      for (int i = 0; i < 520; ++i, day += std::chrono::days{7}) {
        const std::string txn = runtime::New();
        const std::chrono::year_month_day ymd{day};
        q.Exec(
            "INSERT INTO transactions (id, owner_id, txn_date, amount_cents, description, match_status) VALUES "
            "($1::uuid, $2::uuid, $3::date, 50000, 'rent', 'matched')",
            {txn, owner,
             fmt::format("{:04d}-{:02d}-{:02d}", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()))});
        // The match row goes with the 'matched' status set just above; the two must agree, as this
        // setup writes the rows directly and does not run the matching.
        q.Exec(
            "INSERT INTO transaction_matches (owner_id, transaction_id, tenancy_id, match_type) VALUES ($1::uuid, "
            "$2::uuid, $3::uuid, 'manual')",
            {owner, txn, tenancy});
      }
      caseID = runtime::New();
      q.Exec(
          "INSERT INTO tribunal_cases (id, owner_id, tenancy_id, case_type) VALUES ($1::uuid, $2::uuid, $3::uuid, "
          "'combined')",
          {caseID, owner, tenancy});
      for (int i = 0; i < 5; ++i)
        q.Exec(
            "INSERT INTO tribunal_damage_items (id, owner_id, case_id, description, item_type, install_date, "
            "damage_date, useful_life_years, replacement_cost_cents, calculated_claim_cents) VALUES ($1::uuid, "
            "$2::uuid, $3::uuid, $4, 'carpet', '2017-03-15', '2024-03-15', 10, 250000, 18746)",
            {runtime::New(), owner, caseID, fmt::format("Item {}", i)});
      // A second property with 5,000 documents of its own (and of its tenancy).
      const std::string p2 = runtime::New(), t2 = runtime::New();
      q.Exec(
          "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '9 Kowhai Rd', "
          "'Napier')",
          {p2, owner});
      q.Exec(
          "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $2::uuid, "
          "$3::uuid, $4::uuid, '2020-01-01')",
          {t2, owner, p2, tenant});
      static const char* kTypes[] = {"photo", "inspection_report", "correspondence", "notice", "other", "insurance"};
      // Even documents carry the tenancy, odd ones only the property: 2,500 of each. As the six
      // types also take turns by i, a type falls wholly on one side: photo, correspondence and
      // other have the tenancy, the remaining three don't. The rows share the key 'k', under which
      // this setup stores no file, so they serve for listing, not for building a bundle.
      for (int i = 0; i < 5000; ++i)
        q.Exec(
            "INSERT INTO documents (id, owner_id, property_id, tenancy_id, s3_key, filename, content_type, doc_type, "
            "created_at) VALUES ($1::uuid, $2::uuid, $3::uuid, CASE WHEN $4 THEN $5::uuid ELSE NULL END, 'k', $6, "
            "'application/pdf', $7, NOW())",
            {runtime::New(), owner, p2, i % 2 == 0, t2, fmt::format("doc-{}.pdf", i), kTypes[i % 6]});
      bigCase = runtime::New();
      q.Exec(
          "INSERT INTO tribunal_cases (id, owner_id, tenancy_id, case_type) VALUES ($1::uuid, $2::uuid, $3::uuid, "
          "'damage')",
          {bigCase, owner, t2});
    });
    addBundleDocuments();
    t->ExecNoRLS("ANALYZE");
  }
  // Runs at process exit, as the fixture is static. The error_code overload keeps a failed removal
  // from throwing out of a destructor, which would end the program.
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Stores the bytes, then the row that points to them under the same key. The id within the key
  // keeps equal file names apart. created_at is two days before the fixture's now plus the given
  // minutes, so different minutes give the documents a definite order: the PDFs take 0 to 24, the
  // photos 100 to 114.
  void document(const std::string& type, const std::string& name, const std::string& contentType,
                const std::string& bytes, int minute, std::string* idOut = nullptr) {
    const std::string id = runtime::New(), key = owner + "/docs/" + id + "/" + name;
    docs->PutObject(key, contentType, bytes);
    t.db().WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO documents (id, owner_id, property_id, tenancy_id, s3_key, filename, content_type, size_bytes, "
          "doc_type, created_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5, $6, $7, $8, $9, $10)",
          {id, owner, property, tenancy, key, name, contentType, static_cast<long long>(bytes.size()), type,
           kToday - std::chrono::hours(48) + std::chrono::minutes(minute)});
    });
    if (idOut) *idOut = id;
  }

  // 25 four-page PDFs (the first the signed agreement) and 15 JPEGs of about 4 MB, on disk.
  void addBundleDocuments() {
    for (int i = 0; i < 25; ++i) {
      auto p = pdf::newLetterPDF();
      for (int k = 0; k < 4; ++k) {
        // A new letter already has its first page, so only the rounds after the first add one;
        // that makes four pages, not five.
        if (k) p->addPage();
        for (int line = 0; line < 12; ++line)
          p->paragraph(fmt::format("Document {} page {}: the quick brown fox jumps over the lazy dog.", i, k + 1));
      }
      std::string id;
      document(i == 0 ? "tenancy_agreement" : "correspondence", fmt::format("document-{}.pdf", i), "application/pdf",
               p->finish(), i, &id);
      if (i == 0)
        t.db().WithOwner(owner, [&](store::Querier& q) {
          // Needs the id that document() has just handed back, and the document's row already
          // written, hence a separate call after it.
          q.Exec(
              "INSERT INTO document_signatures (id, owner_id, document_id, document_hash, signature, signer_name, "
              "signer_email, nonce, certificate_fingerprint, consent_text) VALUES ($1::uuid, $2::uuid, $3::uuid, "
              "'h', 's', 'n', 'e@x.nz', 'n', 'f', 'c')",
              {runtime::New(), owner, id});
        });
    }
    // Encoded once and stored 15 times under different ids, which keeps the setup short; the
    // bundle still has 15 separate files to read, about 60 MB together.
    std::string jpeg = documents::testimages::Jpeg(3000, 2250);
    for (int i = 0; i < 15; ++i) {
      std::string id;
      document("photo", fmt::format("photo-{}.jpg", i), "image/jpeg", jpeg, 100 + i, &id);
      photos.push_back(id);
    }
    jpegBytes = static_cast<double>(jpeg.size());
  }
  // The initialiser runs before the constructor's body although it stands after it in the text, so
  // it doesn't overwrite the size set by addBundleDocuments.
  double jpegBytes = 0;

  // Calls the handler directly, without routing: the target is a fixed path and the case id goes
  // in as the route parameter. The form is sent only with POST and ignored otherwise. The status
  // is left to the caller, because a page answers 200 and a bundle request 303.
  http::Response call(void (*fn)(handler::Handler&, http::Request&, http::Response&), const std::string& method,
                      const std::string& id, const std::vector<std::pair<std::string, std::string>>& form = {}) {
    http::Request req;
    http::Values v;
    for (const auto& [k, val] : form) v.Add(k, val);
    http::SetTarget(req, "/x");
    req.method = method;
    req.ctx.ownerID = owner;
    req.ctx.locale = "en";
    if (method == "POST") {
      req.body = v.Encode();
      req.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    }
    req.params.emplace_back("id", id);
    http::Response res;
    fn(h, req, res);
    return res;
  }
};

// Built on the first call and kept until exit. Each benchmark calls it before its loop, so the
// long setup is not timed.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_TribunalCasePageTenYears(benchmark::State& state) {
  auto& f = fixture();
  size_t bytes = 0;
  for (auto _ : state) {
    auto res = f.call(handler::UITribunalView, "GET", f.caseID);
    if (res.status != 200) throw std::runtime_error("tribunal bench: case page " + std::to_string(res.status));
    bytes = res.body.size();
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
}
// Each repetition yields the mean of its 10 requests, so p99 is taken over 50 means, not over 500
// single requests; one slow request is damped tenfold.
BENCHMARK(BM_TribunalCasePageTenYears)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_TribunalEvidencePage5000Documents(benchmark::State& state) {
  auto& f = fixture();
  size_t bytes = 0;
  for (auto _ : state) {
    // bigCase, not caseID: its tenancy is on the property with the 5,000 documents.
    auto res = f.call(handler::UITribunalEvidencePage, "GET", f.bigCase);
    if (res.status != 200) throw std::runtime_error("tribunal bench: evidence page " + std::to_string(res.status));
    bytes = res.body.size();
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TribunalEvidencePage5000Documents)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

// One bundle per iteration (each replaces the last); peak_rss_mb_above_idle is the process's
// resident peak during the builds less its resident size before them.
void BM_TribunalBundle40Exhibits(benchmark::State& state) {
  auto& f = fixture();
  // One doc_ids field per photo, 15 in all. The PDFs are not named in the form; the label set at
  // the end shows how many documents the stored bundle included.
  std::vector<std::pair<std::string, std::string>> form;
  for (const auto& id : f.photos) form.emplace_back("doc_ids", id);
  {
    // Without this the peak would still hold that of the setup or of an earlier repetition. The
    // temporary stream closes at the end of the statement, so the write has reached the kernel
    // before the idle size is read.
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak
  }
  const long idleKB = statusKB("VmRSS:");
  for (auto _ : state) {
    auto res = f.call(handler::UITribunalEvidenceCreate, "POST", f.caseID, form);
    if (res.status != 303) throw std::runtime_error("tribunal bench: bundle " + std::to_string(res.status));
    // Inside the loop, so that the time includes the build and not just the redirect, and the peak
    // is read only after the build has ended.
    handler::waitForBundleBuilds();
  }
  const long peakKB = statusKB("VmHWM:");
  std::string size;
  // A NULL in either column makes the whole joined text NULL, so a package row without a size also
  // ends as "none" and fails the run, instead of reporting the time of a bundle that was not
  // finished.
  f.t.db().WithAdmin([&](store::Querier& q) {
    std::optional<std::string> s;
    q.QueryRow(
         "SELECT size_bytes::text || ' bytes, ' || included_docs::text || ' documents' FROM tribunal_evidence_packages "
         "WHERE case_id = $1::uuid",
         {f.caseID})
        .Scan(s);
    size = s.value_or("none");
  });
  if (size == "none") throw std::runtime_error("tribunal bench: no bundle stored");
  state.SetLabel(size);
  // Both sizes are in kB: an idle 200,000 and a peak of 302,400 give 100 MB. The JPEG size below
  // is that of one photo, in bytes, hence the other divisor.
  state.counters["peak_rss_mb_above_idle"] = static_cast<double>(peakKB - idleKB) / 1024.0;
  state.counters["jpeg_mb"] = f.jpegBytes / 1048576.0;
}
// One build per repetition, so each peak belongs to a single bundle. The three runs are printed as
// well as the aggregates.
BENCHMARK(BM_TribunalBundle40Exhibits)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("p99", p99);

}  // namespace
