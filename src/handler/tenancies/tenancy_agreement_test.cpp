/*
 * Exercises a tenancy agreement from draft to signature by calling the handlers directly against
 * the fixture's database, with documents held in memory. Tests build an Agreement fixture, create
 * a tenancy with make() and run draft(), which posts the request and follows the redirect until it
 * has a document's address or a refusal. That address carries the document id, which later steps
 * use to read rows, load state or finalise the signing. Dates rest on the fixture's clock, whose
 * today is 1 March 2026, so start dates, refused dates and day counts are all chosen around that
 * day.
 */
#include "handler/tenancies/tenancy_agreement.h"

#include <gtest/gtest.h>

#include <map>

#include "handler/ledger/rent_ledger.h"
#include "handler/tenancies/tenancies.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "handler/tenancies/tenancy_tx.h"
#include "ledger/money_seed_testing.h"
#include "mailer/smtp_server_testing.h"
#include "pdf/pdf_inspect_testing.h"
#include "store/documents.h"

using namespace handler;

namespace {
// Keeps stored objects in a map so a test can compare the exact bytes saved. GetObject throws
// std::out_of_range for an unknown key, and setting fail makes PutObject throw before it touches
// the map, so a refused upload leaves nothing behind.
struct TenancyAgreementMemoryDocs : store::DocumentStore {
  std::map<std::string, std::string> objects;
  bool fail = false;
  void Delete(std::string_view key) override { objects.erase(std::string(key)); }
  std::string GetObject(std::string_view key) override { return objects.at(std::string(key)); }
  std::string PresignGet(std::string_view, std::string_view) override { return {}; }
  std::string PresignGetInline(std::string_view, std::string_view) override { return {}; }
  std::string PresignPut(std::string_view, std::string_view) override { return {}; }
  void PutObject(std::string_view key, std::string_view, std::string_view data) override {
    if (fail) throw store::DocumentError("docs: put: refused");
    objects[std::string(key)] = std::string(data);
  }
  void SetRetention(std::string_view, std::chrono::system_clock::time_point) override {}
};

// The Fixture base is built before these members, which is why their initialisers can already call
// property() and tenant(). The handler keeps a pointer to docs inside this very object, so a copy
// of an Agreement would still point at the original's store.
struct Agreement : tenancytest::Fixture {
  TenancyAgreementMemoryDocs docs;
  std::string prop = property();
  std::string ann = tenant(owner, "Ann", "ann@example.com");
  Agreement() { h.DocumentStore = &docs; }
  // Creates the tenancy through the production routine in the owner's scope and returns its id.
  // The rent is 50000 cents, $500 a week, and the default start of 5 March 2026 lies four days
  // after the clock's today.
  std::string make(Activation a, const std::string& tenantID, const std::string& start = "2026-03-05") {
    TenancyParams p;
    p.PropertyID = prop;
    p.TenantID = tenantID;
    p.StartDate = start;
    p.TenancyType = "periodic";
    p.PaymentFrequency = "weekly";
    p.WeeklyRentCents = 50000;
    std::string id;
    t->WithOwner(owner, [&](store::Querier& q) { id = createTenancyTx(q, p, a, clock); });
    return id;
  }
  // Returns the address the user ends up at: "/app/documents/{id}/esign" after a successful draft,
  // or the tenancy page with a flash after a refusal. An empty who means the owner; passing
  // another account's id tests access across accounts.
  std::string draft(const std::string& id, const std::string& who = "") {
    auto req = tenancytest::request(who.empty() ? owner : who, "POST", "/x", {}, {{"id", id}});
    http::Response res;
    UITenancyAgreementCreate(h, req, res);
    const std::string to = res.headers.Get("Location");
    // Any address other than the tenancy's own e-sign route is a refusal and goes back unchanged,
    // so tests can compare the whole flash.
    if (to != "/app/tenancies/" + id + "/agreement/esign") return to;
    // The answer leads to the agreement as it stands, through the tenancy's own address.
    auto get = tenancytest::request(who.empty() ? owner : who, "GET", to, {}, {{"id", id}});
    http::Response esign;
    UITenancyAgreementESign(h, get, esign);
    return esign.headers.Get("Location");
  }
};
}  // namespace

TEST(TenancyAgreement, DraftsStoresAndSupersedes) {
  Agreement f;
  std::string id = f.make(Activation::Draft, f.ann);
  std::string to = f.draft(id);
  ASSERT_EQ(to.rfind("/app/documents/", 0), 0u) << to;
  // The prefix "/app/documents/" is 15 characters and the id 36, so the id sits at 15 and the rest
  // of the path begins at 15 + 36 = 51.
  std::string doc = to.substr(15, 36);
  EXPECT_EQ(to.substr(51), "/esign");
  std::string key, sha;
  long long size = 0;
  f.t->QueryRowNoRLS("SELECT s3_key, sha256, size_bytes FROM documents WHERE id = $1", {doc}).Scan(key, sha, size);
  EXPECT_EQ(key, f.owner + "/docs/" + doc + "/tenancy-agreement.pdf");
  // A SHA-256 digest written in hex is 64 characters long.
  EXPECT_EQ(sha.size(), 64u);
  EXPECT_EQ(static_cast<size_t>(size), f.docs.objects.at(key).size());
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM activity_log WHERE action = 'tenancy.agreement_drafted'"), 1);

  // A second draft replaces the unsent first; one that went out for signing stays.
  std::string doc2 = f.draft(id).substr(15, 36);
  // Still one row after two drafts, so the second draft removed the first instead of adding to it.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM documents WHERE tenancy_id = $1", {id}), 1);
  // The request is already cancelled, yet it still protects doc2: having been sent at all is what
  // counts, not whether signing is still open.
  f.t->ExecNoRLS(
      "INSERT INTO signing_requests (id, owner_id, document_id, document_hash, tenant_name, tenant_email, "
      "status, token_hash, token_expires_at) VALUES ($1, $2, $3, 'h', 'Ann', 'ann@example.com', 'cancelled', "
      "'t', '2026-04-01')",
      {runtime::New(), f.owner, doc2});
  // Moving the clock on a second puts the third draft at a later time than the second, so the load
  // below has a clear newest document to pick.
  f.clock.Advance(std::chrono::seconds(1));
  std::string doc3 = f.draft(id).substr(15, 36);
  // The two rows are doc2, kept for its signing request, and doc3.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM documents WHERE tenancy_id = $1", {id}), 2);
  auto state = loadTenancyAgreement(f.h, f.owner, id);
  EXPECT_EQ(state.DocumentID, doc3);
  // The status belongs to the newest document, so the cancelled request on doc2 must not show
  // through.
  EXPECT_EQ(state.Status, "");
  // Another account gets an empty state, not an exception.
  EXPECT_EQ(loadTenancyAgreement(f.h, f.t.AddOwner("x@example.com"), id).DocumentID, "");
}

// An agreement drafted months before the start states the rent agreed for the start, in its own
// period, not the rent of today (here an earlier tenancy's, or none at all).
TEST(TenancyAgreement, StatesTheRentInForceFromTheStartInItsPeriod) {
  // The three amounts are one rent of $650 a week in different periods: 2 x 65000 = 130000 a
  // fortnight, and 65000 x 52 / 12 = 281666.67, rounded to 281667 a month.
  struct Case {
    const char* frequency;
    std::int32_t perPeriod;
    const char* amount;
  } cases[] = {
      {"weekly", 65000, "$650 per week"},
      {"fortnightly", 130000, "$1,300 per fortnight"},
      {"monthly", 281667, "$2,816.67 per month"},
  };
  for (const auto& c : cases) {
    // A new fixture for each case keeps the tenancy and rents of one frequency out of the next.
    Agreement f;
    // This $480 rent is in force today and acts as the decoy: an agreement that looked up the rent
    // by today's date would print it, which the last check in the loop rules out.
    f.t.db().WithOwner(f.owner, [&](store::Querier& q) { moneyseed::rent(q, f.owner, f.prop, "2025-01-01", 48000); });
    TenancyParams p;
    p.PropertyID = f.prop;
    p.TenantID = f.ann;
    p.StartDate = "2027-01-15";
    p.TenancyType = "periodic";
    p.PaymentFrequency = c.frequency;
    // Here the rent is given per period, where make() gives a weekly figure. The bond of 260000
    // cents is four weeks at 65000 and must print as $2,600.
    p.RentCentsPerPeriod = c.perPeriod;
    p.BondCents = 260000;
    std::string id;
    f.t->WithOwner(f.owner, [&](store::Querier& q) { id = createTenancyTx(q, p, Activation::Draft, f.clock); });
    const std::string to = f.draft(id);
    ASSERT_EQ(to.rfind("/app/documents/", 0), 0u) << to;
    std::string key;
    f.t->QueryRowNoRLS("SELECT s3_key FROM documents WHERE id = $1", {to.substr(15, 36)}).Scan(key);
    const std::string text = pdftest::inspect(f.docs.objects.at(key)).text;
    EXPECT_NE(text.find(c.amount), std::string::npos) << c.frequency << "\n" << text;
    EXPECT_NE(text.find(std::string("In advance, ") + c.frequency), std::string::npos) << text;
    EXPECT_NE(text.find("15 January 2027"), std::string::npos) << text;
    EXPECT_NE(text.find("$2,600"), std::string::npos) << text;
    EXPECT_EQ(text.find("$480"), std::string::npos) << text;
  }
}

TEST(TenancyAgreement, Refusals) {
  Agreement f;
  std::string live = f.make(Activation::Live, f.ann);
  EXPECT_EQ(f.draft(live), "/app/tenancies/" + live + "?flash=ERR:flash.agreement_not_draft");
  std::string draft = f.make(Activation::Draft, f.ann);
  // A stranger gets the same answer as for a tenancy that is not a draft, so the reply does not
  // tell whether the draft exists.
  EXPECT_EQ(f.draft(draft, f.t.AddOwner("b@example.com")),
            "/app/tenancies/" + draft + "?flash=ERR:flash.agreement_not_draft");
  // This tenant is created without an email address, and e-signing needs one to send to.
  std::string noMail = f.make(Activation::Draft, f.tenant("Bob"));
  EXPECT_EQ(f.draft(noMail), "/app/tenancies/" + noMail + "?flash=ERR:flash.no_email_on_file");
  // The agreement cites New Zealand's Act: an Australian property gets none.
  f.t->ExecNoRLS("UPDATE properties SET country = 'AU', state = 'QLD' WHERE id = $1", {f.prop});
  EXPECT_EQ(f.draft(draft), "/app/tenancies/" + draft + "?flash=ERR:flash.agreement_nz_only");
  // The property goes back to New Zealand first; otherwise the country refusal would come before
  // the upload and the storage failure would not be reached.
  f.t->ExecNoRLS("UPDATE properties SET country = 'NZ', state = NULL WHERE id = $1", {f.prop});
  f.docs.fail = true;
  EXPECT_EQ(f.draft(draft), "/app/tenancies/" + draft + "?flash=ERR:flash.pdf_gen_failed");
  // None of the refusals leaves a document row, including the failed upload, which happens after
  // the PDF has been made.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM documents"), 0);
}

TEST(TenancyAgreement, FinalisingActivatesAndClosesApplications) {
  Agreement f;
  std::string zed = runtime::New(), amy = runtime::New(), annProfile = runtime::New();
  f.t->ExecNoRLS(
      "INSERT INTO tenant_profiles (id, email, full_name) VALUES ($1, 'zed@example.com', 'Zed'), "
      "($2, 'amy@example.com', 'Amy'), ($3, 'ANN@example.com', 'Ann')",
      {zed, amy, annProfile});
  // Another account's application naming the same property id is not this owner's to close.
  std::string other = f.t.AddOwner("other@example.com");
  // Under this owner Zed has a pending and a reviewing application and Amy an approved one; Amy's
  // pending one belongs to the other account. Only Zed's two may be closed.
  f.t->ExecNoRLS(
      "INSERT INTO tenant_applications (tenant_profile_id, owner_id, property_id, status) VALUES "
      "($1, $4, $3, 'pending'), ($2, $4, $3, 'approved'), ($1, $4, $3, 'reviewing'), ($2, $5, $3, 'pending')",
      {zed, amy, f.prop, f.owner, other});
  std::string id = f.make(Activation::Draft, f.ann);
  std::string doc = f.draft(id).substr(15, 36);

  auto done = finalizeSignedTenancyAgreement(f.h, doc);
  EXPECT_EQ(done.TenancyID, id);
  EXPECT_EQ(done.OwnerID, f.owner);
  // Both entries are Zed's, which sets up the check on duplicate mail at the end.
  ASSERT_EQ(done.Closed.size(), 2u);
  EXPECT_EQ(done.Closed[0].Email, "zed@example.com");
  // Finalising must do several things at once: activate the tenancy, create its reminders, link
  // the tenant to the matching profile and mark the property as leased.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenancies WHERE id = $1 AND activated_at IS NOT NULL", {id}), 1);
  EXPECT_GT(f.count("SELECT COUNT(*) FROM reminders WHERE tenancy_id = $1", {id}), 0);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenants WHERE id = $1 AND tenant_profile_id = $2", {f.ann, annProfile}), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM properties WHERE listing_status = 'leased'"), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenant_applications WHERE status = 'approved'"), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenant_applications WHERE status = 'rejected' AND "
                    "decision_reason = 'Position filled' AND owner_id = $1",
                    {f.owner}),
            2);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenant_applications WHERE status = 'pending' AND owner_id = $1", {other}), 1);

  // Again: nothing new to close. Not an agreement: nothing at all.
  EXPECT_TRUE(finalizeSignedTenancyAgreement(f.h, doc).Closed.empty());
  // An unknown document id gives an empty result and no exception, so a caller can tell by the
  // empty TenancyID that no agreement was involved.
  EXPECT_EQ(finalizeSignedTenancyAgreement(f.h, runtime::New()).TenancyID, "");

  mailtest::SMTPServer srv;
  f.cfg.SMTPHost = "127.0.0.1";
  f.cfg.SMTPPort = srv.port();
  f.cfg.SMTPFrom = "noreply@tallowbrook.test";
  notifyClosedApplicants(f.h, "en", f.owner, doc, done.Closed);  // the same address twice: one mail
  auto msgs = srv.messages(1);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_NE(msgs[0].find("Update on your rental application"), std::string::npos);
}

namespace {

// The mark-signed form as the browser posts it: its fields and, when given, the signed scan.
http::Request markSigned(const std::string& owner, const std::string& id, const std::string& on, const std::string& by,
                         const std::string& scan = "", const std::string& scanName = "signed.pdf") {
  auto r = tenancytest::request(owner, "POST", "/app/tenancies/" + id + "/agreement/signed", {}, {{"id", id}});
  // The body is assembled by hand, so the boundary here must match the one in the Content-Type
  // header and must not occur in a value.
  const std::string bnd = "MarkSigned7";
  std::string body;
  for (const auto& [k, v] : {std::pair<std::string, std::string>{"signed_on", on}, {"signed_by", by}})
    body += "--" + bnd + "\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" + v + "\r\n";
  // The file part is sent even without a scan, with an empty filename, as browsers do when no file
  // is chosen. Its type is the neutral octet-stream, so the handler cannot learn from this label
  // that a scan is a PDF.
  body += "--" + bnd + "\r\nContent-Disposition: form-data; name=\"signed_scan\"; filename=\"" +
          (scan.empty() ? std::string() : scanName) + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + scan +
          "\r\n--" + bnd + "--\r\n";
  r.body = body;
  r.headers.Set("Content-Type", "multipart/form-data; boundary=" + bnd);
  return r;
}

}  // namespace

// Self-hosted without the cloud link: no e-signing. The draft owes nothing until the landlord
// records the agreement signed on paper; then it is live and its rent counts from its start.
TEST(TenancyAgreement, SignedOnPaperMakesTheDraftLive) {
  Agreement f;
  f.cfg.AppEnv = "self-hosted";
  f.cfg.CloudBaseURL = "https://cloud.example";
  // The rest of the test depends on e-signing being off, so it stops here if the settings above do
  // not achieve that.
  ASSERT_FALSE(eSignAvailable(f.h));
  const std::string id = f.make(Activation::Draft, f.ann, "2025-05-01");  // 304 days before today

  // A draft: no arrears anywhere, nothing due on its ledger.
  EXPECT_FALSE(loadTenancyArrears(f.h, f.owner, id).has_value());
  EXPECT_EQ(loadOwnerArrears(f.h, f.owner).count(id), 0u);
  auto ledger = loadRentSummaryData(f.h, f.owner, id);
  EXPECT_TRUE(ledger.IsDraft);
  EXPECT_TRUE(ledger.Periods.empty());
  EXPECT_EQ(ledger.Stats.TotalArrearsCents, 0);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM reminders WHERE tenancy_id = $1", {id}), 0);

  // E-signing is not offered; the agreement prints instead.
  EXPECT_EQ(f.draft(id), "/app/tenancies/" + id + "?flash=ERR:flash.esign_unavailable");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM documents"), 0);
  {
    auto req = tenancytest::request(f.owner, "GET", "/app/tenancies/" + id + "/agreement.pdf", {}, {{"id", id}});
    http::Response res;
    UITenancyAgreementPDF(f.h, req, res);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.headers.Get("Content-Type"), "application/pdf");
    EXPECT_EQ(res.body.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM documents"), 0);  // printed, not stored
    auto other = tenancytest::request(f.t.AddOwner("o@example.com"), "GET", "/x", {}, {{"id", id}});
    http::Response none;
    UITenancyAgreementPDF(f.h, other, none);
    // Printing answers a stranger with a plain 404, where drafting redirects with a flash.
    EXPECT_EQ(none.status, 404);
  }

  // Taking the request by value gives the handler a named object to work on, so the temporary from
  // markSigned() can be passed straight in.
  auto post = [&](http::Request req) {
    http::Response res;
    UITenancyAgreementMarkSigned(f.h, req, res);
    return res.headers.Get("Location");
  };
  const std::string back = "/app/tenancies/" + id + "?flash=";
  struct Refused {
    std::string on, by, scan, flash;
  };
  // The rows cover a missing date, one not in the calendar and one in the future; then a blank
  // name, one of 201 characters and one with bytes that cannot occur in UTF-8. The last has a
  // valid date and name but HTML inside a file called signed.pdf, so the contents decide, not the
  // name.
  for (const auto& c : std::vector<Refused>{{"", "Ann", "", "ERR:flash.agreement_signed_date"},
                                            {"2026-02-30", "Ann", "", "ERR:flash.agreement_signed_date"},
                                            {"2026-03-02", "Ann", "", "ERR:flash.agreement_signed_date"},  // tomorrow
                                            {"2026-02-27", "  ", "", "ERR:flash.agreement_signed_by"},
                                            {"2026-02-27", std::string(201, 'a'), "", "ERR:flash.agreement_signed_by"},
                                            {"2026-02-27", "Ann\xFF\xFE", "", "ERR:flash.agreement_signed_by"},
                                            {"2026-02-27", "Ann", "<html>not a scan", "ERR:flash.agreement_scan_type"}})
    EXPECT_EQ(post(markSigned(f.owner, id, c.on, c.by, c.scan)), back + c.flash) << c.on << " " << c.by;
  EXPECT_EQ(post(markSigned(f.t.AddOwner("b@example.com"), id, "2026-02-27", "Ann")),
            back + "ERR:flash.agreement_not_draft");
  // Checked after all the refusals together: not one of them activated the tenancy or stored a
  // file.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenancies WHERE activated_at IS NOT NULL"), 0);
  EXPECT_TRUE(f.docs.objects.empty());

  const std::string scan = "%PDF-1.4 signed pages";
  EXPECT_EQ(post(markSigned(f.owner, id, "2026-02-27", "Ann and Olive Owner", scan)),
            back + "flash.agreement_marked_signed");
  std::string on, by;
  f.t->QueryRowNoRLS(
         "SELECT agreement_signed_on::text, agreement_signed_by FROM tenancies WHERE id = $1 AND "
         "activated_at IS NOT NULL",
         {id})
      .Scan(on, by);
  EXPECT_EQ(on, "2026-02-27");
  EXPECT_EQ(by, "Ann and Olive Owner");
  // The signing date is also carried into the move-in checklist, so the landlord need not enter it
  // twice.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenancy_checklist WHERE tenancy_id = $1 AND "
                    "tenancy_agreement_signed_at = '2026-02-27'",
                    {id}),
            1);
  std::string key, type;
  f.t->QueryRowNoRLS(
         "SELECT s3_key, content_type FROM documents WHERE tenancy_id = $1 AND doc_type = "
         "'tenancy_agreement'",
         {id})
      .Scan(key, type);
  // The scan is stored byte for byte, and recorded as a PDF although it was posted as
  // octet-stream.
  EXPECT_EQ(f.docs.objects.at(key), scan);
  EXPECT_EQ(type, "application/pdf");
  EXPECT_GT(f.count("SELECT COUNT(*) FROM reminders WHERE tenancy_id = $1", {id}), 0);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM activity_log WHERE action = 'tenancy.agreement_signed'"), 1);

  // Live: the rent counts from the start date.
  auto owed = loadTenancyArrears(f.h, f.owner, id);
  ASSERT_TRUE(owed.has_value());
  EXPECT_GT(owed->ArrearsCents, 0);
  // Nothing has been paid, so the count runs from the first due date, 1 May 2025, to 1 March 2026:
  // 304 days.
  EXPECT_EQ(owed->DaysInArrears, 304);
  ledger = loadRentSummaryData(f.h, f.owner, id);
  EXPECT_FALSE(ledger.IsDraft);
  ASSERT_FALSE(ledger.Periods.empty());
  EXPECT_EQ(ledger.Periods.front().DueDate, "2025-05-01");
  // The ledger and the arrears lookup must agree on the amount owed.
  EXPECT_EQ(ledger.Stats.TotalArrearsCents, owed->ArrearsCents);

  // Once live, it cannot be marked signed again.
  EXPECT_EQ(post(markSigned(f.owner, id, "2026-02-27", "Ann")), back + "ERR:flash.agreement_not_draft");
}
