// The evidence bundle, written once and run on SQLite (evidence_test.cpp) and PostgreSQL
// (evidence_pg_test.cpp): the page's document set, the refusals, a build to its stored bundle with
// its exhibits in order, the replacement of the earlier bundle, the download and owner isolation.
#pragma once
#include <map>
#include <mutex>

#include "documents/testimages.h"
#include "handler/tribunal/cases_cases.h"
#include "handler/tribunal/evidence.h"
#include "pdf/letter.h"
#include "pdf/pdf_inspect_testing.h"

namespace tribunaltest {

// Objects kept in memory; links are "/dl/<key>?name=<file name>".
struct MemDocs : store::DocumentStore {
  // Builds write their bundle from a pool thread while the test thread may be reading, so each
  // method that touches objects takes this lock first.
  std::mutex mu;
  std::map<std::string, std::string> objects;
  void Delete(std::string_view k) override {
    std::lock_guard<std::mutex> l(mu);
    objects.erase(std::string(k));
  }
  std::string GetObject(std::string_view k) override {
    std::lock_guard<std::mutex> l(mu);
    auto it = objects.find(std::string(k));
    // A missing key throws instead of giving an empty string, so a bundle that was never stored
    // cannot pass for an empty one.
    if (it == objects.end()) throw store::DocumentNotFound("memdocs: no object");
    return it->second;
  }
  std::string PresignGet(std::string_view k, std::string_view name) override {
    return "/dl/" + std::string(k) + "?name=" + std::string(name);
  }
  std::string PresignGetInline(std::string_view, std::string_view) override { return {}; }
  std::string PresignPut(std::string_view, std::string_view) override { return {}; }
  void PutObject(std::string_view k, std::string_view, std::string_view data) override {
    std::lock_guard<std::mutex> l(mu);
    objects[std::string(k)] = std::string(data);
  }
  void SetRetention(std::string_view, std::chrono::system_clock::time_point) override {}
  size_t count(std::string_view prefix) {
    std::lock_guard<std::mutex> l(mu);
    size_t n = 0;
    // Matches the text anywhere in the key, not just at its start. A bundle's file name is the
    // last part of its key, so counting "Tribunal Bundle" finds it whatever comes before.
    for (auto& [k, v] : objects) n += k.find(prefix) != std::string::npos;
    return n;
  }
};

inline std::string onePagePDF(const std::string& text, int pages = 1) {
  auto p = pdf::newLetterPDF();
  for (int i = 0; i < pages; ++i) {
    // The first paragraph goes on the page the new document starts with; each later one gets its
    // own, so pages = 3 gives three pages with the same text.
    if (i) p->addPage();
    p->paragraph(text);
  }
  return p->finish();
}

// Adds in-memory documents and the evidence handlers to the shared tribunal environment. Call
// startEvidence before the other helpers: it starts the environment on the given store and points
// the handler at mem. The rows go through exec under an owner, and the file bytes go to mem.
struct EvidenceEnv : Env {
  MemDocs mem;
  void startEvidence(store::Store* s) {
    start(s);
    h.DocumentStore = &mem;
    cfg.AppDomain = "tallowbrook.test";
  }
  // A document of the owner stored in memory; tenancy may be empty (the property's alone).
  std::string doc(const std::string& owner, const std::string& tenancy, const std::string& property,
                  const std::string& type, const std::string& name, const std::string& contentType,
                  const std::string& bytes, const std::string& created) {
    // The fresh id in the key keeps two documents with the same file name apart. The row and the
    // object must share this key, because the row's s3_key is the only link from the document to
    // its bytes.
    std::string id = runtime::New(), key = owner + "/docs/" + id + "/" + name;
    exec(owner,
         "INSERT INTO documents (id, owner_id, property_id, tenancy_id, s3_key, filename, content_type, size_bytes, "
         "doc_type, created_at) VALUES ($1::uuid, $2::uuid, $3::uuid, NULLIF($4, '')::uuid, $5, $6, $7, $8, $9, "
         "$10::timestamptz)",
         {id, owner, property, tenancy, key, name, contentType, static_cast<long long>(bytes.size()), type, created});
    mem.PutObject(key, contentType, bytes);
    return id;
  }
  // Adds a signature row for the document. The evidence flow needs one on the tenancy agreement
  // before a build may start, and the page counts it.
  void sign(const std::string& owner, const std::string& docID) {
    exec(
        owner,
        "INSERT INTO document_signatures (id, owner_id, document_id, document_hash, signature, signer_name, signer_email, "
        "nonce, certificate_fingerprint, consent_text) VALUES ($1::uuid, $2::uuid, $3::uuid, 'h', 's', 'n', 'e@x.nz', "
        "'n', 'f', 'c')",
        {runtime::New(), owner, docID});
  }
  void log(const std::string& owner, const std::string& tenancy, const std::string& body, const std::string& at) {
    exec(owner,
         "INSERT INTO crm_log (id, owner_id, tenancy_id, entry_type, body, logged_at) VALUES ($1::uuid, $2::uuid, "
         "$3::uuid, 'email', $4, $5::timestamptz)",
         {runtime::New(), owner, tenancy, body, at});
  }
  // Starts a build and waits for it to end; gives the answer to the post.
  http::Response generate(const std::string& owner, const std::string& caseID, const Fields& f = {}) {
    // The answer is taken before the wait, so it is the redirect sent when the build was started,
    // not its result. Once this returns no build is queued or running, and the test can read rows
    // and objects without racing the pool.
    auto r = on(handler::UITribunalEvidenceCreate, owner, "POST", caseID, f);
    handler::waitForBundleBuilds();
    return r;
  }
  http::Response bar(const std::string& owner, const std::string& caseID, const std::string& build) {
    http::Request r;
    http::SetTarget(r, "/x");
    r.method = "GET";
    r.ctx.ownerID = owner;
    r.ctx.locale = "en";
    // The handler is called directly, without routing, so both path parameters are filled in by
    // hand. The ownerID decides whose data the request may see, which lets the isolation checks
    // pass another owner with the same ids.
    r.params.emplace_back("id", caseID);
    r.params.emplace_back("build", build);
    http::Response res;
    handler::UITribunalEvidenceBuild(h, r, res);
    return res;
  }
  http::Response download(const std::string& owner, const std::string& caseID, const std::string& pkg) {
    http::Request r;
    http::SetTarget(r, "/x");
    r.method = "GET";
    r.ctx.ownerID = owner;
    r.params.emplace_back("id", caseID);
    r.params.emplace_back("pkg_id", pkg);
    http::Response res;
    handler::UITribunalEvidenceDownload(h, r, res);
    return res;
  }
};

inline void evidenceCases(EvidenceEnv& e) {
  // The slash and the backslash become "-", while the quotes and the control character are
  // dropped: "2/10 Main\St" turns into "2-10 Main-St". The comma and the spaces stay.
  EXPECT_EQ(handler::bundleFileName("2/10 Main\\St, \"Wellington\"\x01", "2025-02-03"),
            "Tribunal Bundle - 2-10 Main-St, Wellington - 2025-02-03.pdf");
  const std::string rata = e.rataStreet(kA);
  const std::string prop = e.propertyOf(rata);
  // An earlier tenancy of the same property, with its own photo.
  const std::string earlier = e.tenancyAt(kA, "x", "x", {"Old Tenant"}, "2024-01-01");
  // Moved onto the same property, so the old tenant's photo matches the case by property and only
  // its tenancy can keep it out.
  e.exec(kA, "UPDATE tenancies SET property_id = $1::uuid WHERE id = $2::uuid", {prop, earlier});
  const std::string caseID = e.newCase(kA, rata);
  const std::string evidence = "/app/tribunal/" + caseID + "/evidence";

  // Without a signed agreement nothing starts.
  e.doc(kA, rata, prop, "notice", "s55 overdue notice.pdf", "application/pdf", onePagePDF("Overdue notice"),
        "2025-01-10 01:00:00");
  // Only a notice exists so far. The zero count shows that the refusal comes before a build row is
  // written, not as a build that fails later.
  auto refused = e.on(handler::UITribunalEvidenceCreate, kA, "POST", caseID);
  EXPECT_EQ(location(refused), evidence + "?flash=ERR:flash.tribunal_tenancy_required");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tribunal_evidence_builds"), 0);

  e.doc(kA, rata, prop, "bond_lodgement", "bond.pdf", "application/pdf", onePagePDF("Bond form"),
        "2025-01-11 01:00:00");
  // The agreement is dated after the notice and the bond form but must still become Exhibit A, so
  // upload order alone cannot pass the test. Its three pages feed the "pg 1 of 3" check.
  const std::string agreement = e.doc(kA, rata, prop, "tenancy_agreement", "agreement.pdf", "application/pdf",
                                      onePagePDF("Agreement", 3), "2025-01-12 01:00:00");
  e.sign(kA, agreement);
  const std::string oldPhoto = e.doc(kA, earlier, prop, "photo", "old-tenant.jpg", "image/jpeg",
                                     documents::testimages::Jpeg(40, 20), "2024-06-01 01:00:00");
  // Belongs to the property without a tenancy, and must be offered all the same. It is stored 40
  // wide and 20 high but marked as turned, so the bundle has to hold it as 20 x 40.
  const std::string turned = e.doc(kA, "", prop, "photo", "turned.jpg", "image/jpeg",
                                   documents::testimages::Jpeg(40, 20, 6), "2025-01-13 01:00:00");
  // An image whose type is not "photo". It counts among the documents on the page, but must not
  // turn up as an exhibit of the first build.
  e.doc(kA, rata, prop, "other", "note.jpg", "image/jpeg", documents::testimages::Jpeg(10, 10), "2025-01-14 01:00:00");
  for (int i = 1; i <= 5; ++i)
    e.log(kA, rata, "Reminder " + std::to_string(i), "2025-01-1" + std::to_string(i) + " 01:00:00");
  // Sets up two checks: the lodged bond would bring a warning if no lodgement form existed, and
  // 150000 cents must read as $1,500 in the claim.
  e.exec(kA, "UPDATE tenancies SET bond_lodged = true, bond_amount_cents = 150000 WHERE id = $1::uuid", {rata});

  auto page = e.on(handler::UITribunalEvidencePage, kA, "GET", caseID);
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_THAT(page.body, HasSubstr("turned.jpg"));
  EXPECT_THAT(page.body, Not(HasSubstr("old-tenant.jpg")));
  EXPECT_THAT(page.body, Not(HasSubstr("Bond was lodged but no lodgement form uploaded"))) << "a lodgement form exists";
  // The five documents are the notice, the bond form, the agreement, turned.jpg and note.jpg. The
  // earlier tenancy's photo would make six.
  EXPECT_THAT(page.body, HasSubstr("5 documents, 5 communications, 1 signature"));
  EXPECT_THAT(page.body, Not(HasSubstr("Tenancy agreement required")));

  // First build: no photo ticked, so the PDFs alone, agreement first.
  auto started = e.generate(kA, caseID, {{"doc_ids", runtime::New()}});
  // Needs no filter: the refused attempt left no row, so this build's is the only one.
  const std::string build1 = e.text("SELECT id::text FROM tribunal_evidence_builds");
  EXPECT_EQ(location(started), evidence + "?build=" + build1);
  auto done = e.bar(kA, caseID, build1);
  ASSERT_EQ(done.status, 200);
  EXPECT_THAT(done.body, HasSubstr("data-status=\"done\""));
  EXPECT_THAT(done.body, HasSubstr("with statement of claim and 3 exhibits"));
  // A finished bar must carry no hx-get, or the page would go on polling a build that has ended.
  EXPECT_THAT(done.body, Not(HasSubstr("hx-get")));
  const std::string key1 = e.text("SELECT s3_key FROM tribunal_evidence_packages");
  EXPECT_EQ(key1.substr(key1.rfind('/') + 1), "Tribunal Bundle - 12 Rata Street, Wellington - 2025-02-03.pdf");
  const std::string bundle = e.mem.GetObject(key1);
  // The stored hash must be that of the bytes in the document store, so it is computed again here
  // from the object itself and compared as hex.
  EXPECT_EQ(e.text("SELECT sha256 FROM tribunal_evidence_packages"), [&] {
    unsigned char d[32];
    SHA256(reinterpret_cast<const unsigned char*>(bundle.data()), bundle.size(), d);
    return runtime::Hex(std::string_view(reinterpret_cast<const char*>(d), 32));
  }());
  auto in = pdftest::inspect(bundle);
  EXPECT_EQ(in.check, 0);
  // Text taken from a PDF breaks where the lines wrap. Line breaks become spaces here and runs of
  // spaces are collapsed in the loop below, so a phrase split over two lines still matches.
  std::string flat;
  for (char c : in.text) flat += (c == '\n' ? ' ' : c);
  // The figures must agree with each other: $2,000 due less $1,250 paid leaves $750, and three
  // late payments with 25% on time fit four payments, one of them on time. Exhibits A to C are the
  // stored documents; D and E are made from the rent and communication records.
  for (const char* want : {"Exhibit A: Tenancy Agreement",
                           "Exhibit B: Bond Lodgement Form",
                           "Exhibit C: s55 overdue notice.pdf",
                           "Exhibit D: Rent Payment Ledger",
                           "Exhibit E: Communications Log",
                           "(Exhibit A)",
                           "Exhibit A - pg 1 of 3",
                           "Reminder 5",
                           "failed to pay rent on time on 3 occasion(s).",
                           "14 days in arrears in the amount of $750.",
                           "on average 6 days",
                           "Only 25% of payments",
                           "received on 20 January 2025.",
                           "Total rent due: $2,000",
                           "Total rent paid: $1,250",
                           "Total arrears: $750",
                           "Average days late: 6.0",
                           "On-time percentage: 25%",
                           "Total late payments: 3",
                           "Due today",
                           "$1,500 to the applicant to offset arrears;",
                           "A bond of $1,500 was lodged"})
    EXPECT_THAT(std::regex_replace(flat, std::regex(" +"), " "), HasSubstr(want)) << want << "\n" << flat;
  EXPECT_THAT(flat, Not(HasSubstr("Exhibit F")));

  // A second build with the turned photo: one row, one object; the photo stands upright (20 x 40).
  auto again = e.generate(kA, caseID, {{"doc_ids", turned}, {"doc_ids", oldPhoto}});
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tribunal_evidence_packages"), 1);
  EXPECT_EQ(e.mem.count("Tribunal Bundle"), 1u);
  const std::string key2 = e.text("SELECT s3_key FROM tribunal_evidence_packages");
  // The new bundle gets a key of its own instead of overwriting the first, so the count of one
  // above shows that the earlier object was really deleted.
  EXPECT_NE(key1, key2);
  const std::string b2 = e.mem.GetObject(key2);
  auto in2 = pdftest::inspect(b2);
  EXPECT_EQ(in2.check, 0);
  EXPECT_THAT(in2.text, HasSubstr("turned.jpg"));
  EXPECT_THAT(in2.text, Not(HasSubstr("old-tenant.jpg")));
  {
    // The process id keeps test processes running at the same time from sharing the file. The
    // unnamed stream is closed at the end of its statement, so the bytes are on disk before
    // pdfimages opens it.
    auto path = std::filesystem::temp_directory_path() / ("tb-evidence-" + std::to_string(::getpid()) + ".pdf");
    std::ofstream(path, std::ios::binary) << b2;
    // The list gives each image's type, width and height, so this proves that the pixels
    // themselves were turned.
    EXPECT_THAT(pdftest::run("pdfimages -list " + path.string() + " 2>/dev/null"),
                testing::ContainsRegex("image +20 +40 "));
    std::filesystem::remove(path);
  }
  const std::string pkg = e.text("SELECT id::text FROM tribunal_evidence_packages");
  auto dl = e.download(kA, caseID, pkg);
  EXPECT_EQ(dl.status, 302);
  EXPECT_EQ(location(dl), "/dl/" + key2 + "?name=" + key2.substr(key2.rfind('/') + 1));

  // Owner B: nothing of A's.
  const std::string build2 =
      e.text("SELECT id::text FROM tribunal_evidence_builds WHERE status = 'done' ORDER BY created_at DESC LIMIT 1");
  // Another owner gets 404, the same as for a case that does not exist. The build count further
  // down shows that B's post started nothing either.
  EXPECT_EQ(e.on(handler::UITribunalEvidencePage, kB, "GET", caseID).status, 404);
  EXPECT_EQ(e.on(handler::UITribunalEvidenceCreate, kB, "POST", caseID).status, 404);
  EXPECT_EQ(e.bar(kB, caseID, build2).status, 404);
  EXPECT_EQ(e.download(kB, caseID, pkg).status, 404);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tribunal_evidence_builds"), 2);

  // A running build is joined; one not updated for ten minutes has failed.
  e.exec(kA, "UPDATE tribunal_evidence_builds SET status = 'running' WHERE id = $1::uuid", {build2});
  EXPECT_EQ(location(e.on(handler::UITribunalEvidenceCreate, kA, "POST", caseID)), evidence + "?build=" + build2);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tribunal_evidence_builds"), 2);
  EXPECT_THAT(e.bar(kA, caseID, build2).body, HasSubstr("hx-trigger=\"every 1s\""));
  // Eleven minutes is just past kBuildStaleMinutes (10). The test clock moves, so nothing really
  // waits.
  e.clock.Advance(std::chrono::minutes(11));
  EXPECT_THAT(e.bar(kA, caseID, build2).body, HasSubstr("stopped before it finished"));
  // A stale build must not block the case: this post starts a third one, and the abandoned row
  // ends with the stalled error.
  auto fresh = e.generate(kA, caseID);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tribunal_evidence_builds"), 3);
  EXPECT_EQ(e.text("SELECT error_key FROM tribunal_evidence_builds WHERE id = $1::uuid", {build2}),
            "flash.tribunal_build_stalled");
}

}  // namespace tribunaltest
