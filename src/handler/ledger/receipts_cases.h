// For the rent receipt, receipt preference and payment notice tests on both databases: owner A's
// payments, tenancies and tenants made through the owner's scope, mails caught by a real SMTP server
// on loopback, and owner B kept out.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "auth/token.h"
#include "handler/documents/documents.h"
#include "handler/handler.h"
#include "handler/ledger/receipts.h"
#include "handler/ledger/tenant_links.h"
#include "http/linkparams.h"
#include "http/request.h"
#include "http/response.h"
#include "imap/parse.h"
#include "ledger/money_seed_testing.h"
#include "mailer/smtp_server_testing.h"
#include "mailer/wording.h"
#include "runtime/config.h"
#include "runtime/encoding.h"
#include "runtime/ids.h"
#include "store/documents.h"
#include "store/store.h"

namespace receipttest {

// Keeps what is stored, by key.
struct MemoryDocs : store::DocumentStore {
  // Left open to the cases, which clear it and look up stored bytes by the key in the documents
  // table.
  std::map<std::string, std::string> objects;
  // Guards the map inside the methods, since handlers may store from several threads at once. The
  // cases touch objects directly without it, at points where no handler is running.
  std::mutex mu;
  void Delete(std::string_view k) override {
    std::lock_guard l(mu);
    objects.erase(std::string(k));
  }
  std::string GetObject(std::string_view k) override {
    std::lock_guard l(mu);
    // at() throws std::out_of_range for an unknown key, so a missing object shows up as an error
    // and not as empty bytes.
    return objects.at(std::string(k));
  }
  std::string PresignGet(std::string_view, std::string_view) override { return {}; }
  std::string PresignGetInline(std::string_view, std::string_view) override { return {}; }
  std::string PresignPut(std::string_view, std::string_view) override { return {}; }
  void PutObject(std::string_view k, std::string_view, std::string_view data) override {
    std::lock_guard l(mu);
    objects[std::string(k)] = std::string(data);
  }
  void SetRetention(std::string_view, std::chrono::system_clock::time_point) override {}
};

// Builds what a handler would receive after routing. No router runs here, so path parameters such
// as "id" or "token" must be given in params; they are not taken from the path.
inline http::Request request(const std::string& owner, const std::string& method, const std::string& path,
                             std::vector<std::pair<std::string, std::string>> params = {}) {
  http::Request r;
  r.method = method;
  r.path = path;
  // Splits the query off: "/receipt-pref?tid=1" gives the path "/receipt-pref" and the raw query
  // "tid=1". Without a "?" the raw query stays empty.
  if (size_t q = path.find('?'); q != std::string::npos) {
    r.path = path.substr(0, q);
    r.rawQuery = path.substr(q + 1);
  }
  r.ctx.ownerID = owner;
  // The expected texts in the cases are English, so the locale is fixed.
  r.ctx.locale = "en";
  r.params = std::move(params);
  return r;
}

// Calls the handler function directly and returns what it wrote, with no routing or sign-in step
// in between. The owner in the request's context is taken as given.
inline http::Response call(handler::Handler& h, void (*fn)(handler::Handler&, http::Request&, http::Response&),
                           http::Request req) {
  http::Response res;
  fn(h, req, res);
  return res;
}

// EXPECT lets the case go on, so one run lists every missing text. The message names the text
// because the reported line is this helper's, not the caller's.
inline void contains(const std::string& body, const std::string& text) {
  EXPECT_NE(body.find(text), std::string::npos) << "missing: " << text;
}

// A command that cannot start gives an empty string, as does one that prints nothing. The exit
// status is dropped, so callers notice a failure by the missing output.
inline std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Every base64 part of a raw message, decoded and joined (the HTML part among them).
inline std::string decodedParts(const std::string& raw) { return mailtest::DecodedText(raw); }

// pdftotext of a PDF, after qpdf --check has passed it.
inline std::string pdfText(const std::string& bytes) {
  // The process id keeps test programs running side by side apart. Within one process the name
  // repeats, so two calls must not overlap.
  auto path = std::filesystem::temp_directory_path() / ("tb-rr-" + std::to_string(::getpid()) + ".pdf");
  // The unnamed stream is closed at the end of this statement, which puts all bytes on disk before
  // qpdf opens the file.
  std::ofstream(path, std::ios::binary) << bytes;
  // qpdf exits with 0 when it finds nothing to report and with another code for warnings too, so a
  // PDF that merely draws a warning also fails here.
  EXPECT_EQ(std::system(("qpdf --check " + path.string() + " >/dev/null 2>&1").c_str()), 0);
  std::string text = run("pdftotext -layout " + path.string() + " - 2>/dev/null");
  std::filesystem::remove(path);
  return text;
}

// The shared ground of the cases: two owners and helpers that write rows in an owner's scope. cfg
// has to be the configuration the handler h reads, or useSMTP would have no effect on its mails.
struct World {
  handler::Handler& h;
  runtime::Config& cfg;
  // The ids of owners A and B, and the address of A, which the receipt mails carry as copy and
  // reply address.
  std::string a, b, ownerEmail;

  void exec(const std::string& owner, const std::string& sql, store::Args args) {
    h.DB->WithOwner(owner, [&](store::Querier& q) { q.Exec(sql, args); });
  }
  long long count(const std::string& owner, const std::string& sql, store::Args args) {
    // COUNT returns one row even when nothing matches, so Scan finds a row and zero comes back as
    // 0.
    long long n = 0;
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) { q.QueryRow(sql, args).Scan(n); });
    return n;
  }
  // Sets neither a second address line nor a rent; cases that need them add them afterwards.
  std::string property(const std::string& owner, const std::string& line1, const std::string& city,
                       const std::string& postcode) {
    std::string id = runtime::New();
    exec(owner,
         "INSERT INTO properties (id, owner_id, address_line1, city, postcode) VALUES ($1::uuid, $2::uuid, $3, $4, $5)",
         {id, owner, line1, city, postcode});
    return id;
  }
  // An empty email is stored as null, which lets a case build a primary tenant without an address
  // and watch the receipt go to another tenant.
  std::string tenant(const std::string& owner, const std::string& name, const std::string& email = "") {
    std::string id = runtime::New();
    exec(owner, "INSERT INTO tenants (id, owner_id, full_name, email) VALUES ($1::uuid, $2::uuid, $3, NULLIF($4, ''))",
         {id, owner, name, email});
    return id;
  }
  // A tenancy with its primary tenant first and every tenant linked.
  std::string tenancy(const std::string& owner, const std::string& prop, const std::vector<std::string>& tenants) {
    std::string id = runtime::New();
    // The first tenant goes into tenant_id, so the list must not be empty: front() on an empty
    // vector is undefined.
    exec(owner,
         "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) VALUES "
         "($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2025-01-01', NOW())",
         {id, owner, prop, tenants.front()});
    // The primary tenant is linked as well, because the receipt gathers its names from
    // tenancy_tenants and not from tenant_id. A tenant listed twice is linked once.
    for (const auto& t : tenants)
      exec(owner,
           "INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ($1::uuid, $2::uuid, $3::uuid) "
           "ON CONFLICT DO NOTHING",
           {id, t, owner});
    return id;
  }
  // The weekly amount is in cents: 45000 is $450 a week.
  void rent(const std::string& owner, const std::string& prop, const std::string& from, int weekly) {
    h.DB->WithOwner(owner, [&](store::Querier& q) { moneyseed::rent(q, owner, prop, from, weekly); });
  }
  // A payment of 2025-03-05 with its bank references, matched to the tenancy (unmatched without one).
  std::string payment(const std::string& owner, const std::string& tenancyID, int cents, const std::string& id = "") {
    ledger::NewLine line;
    // A fixed id makes the receipt number predictable: an id starting "1a2b3c4d-" prints as
    // RR-1a2b3c4d. Otherwise each payment gets a new one.
    line.ID = id.empty() ? runtime::New() : id;
    line.TxnDate = "2025-03-05";
    line.Description = "Rent";
    // The sign decides the kind of line: 45000 is a payment of $450, -35000 a debit that has no
    // receipt.
    line.AmountCents = cents;
    line.Particulars = "ABC";
    line.Code = "RENT";
    line.Reference = "FLAT2";
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      if (tenancyID.empty()) ledger::RecordLine(q, owner, line, ledger::Repeat::Store);
      else ledger::RecordPayment(q, owner, line, ledger::MatchTo{tenancyID}, ledger::Repeat::Store);
    });
    return line.ID;
  }
  // Changes the shared configuration, so each mail sent afterwards goes to srv. The server must
  // outlive those sends, and cases that need "no mail server" have to run before this call.
  void useSMTP(const mailtest::SMTPServer& srv) {
    cfg.SMTPHost = "127.0.0.1";
    cfg.SMTPPort = srv.port();
    cfg.SMTPFrom = "noreply@tallowbrook.test";
  }
};

// The receipt of the reference payment: page, manual mail with its PDF and document, debits, the
// automatic receipt once per payment, and owner B kept out.
inline void RunReceipts(World& w, MemoryDocs& docs) {
  const std::string a = w.a, b = w.b;
  w.exec(a, "UPDATE owners SET full_name = 'Olive Owner', phone = '021 555 0100' WHERE id = $1::uuid", {a});
  // The flat is the property's second address line: every copy of the receipt names it.
  const std::string prop = w.property(a, "12 Main Street", "Wellington", "6011");
  w.exec(a, "UPDATE properties SET address_line2 = 'Flat 2' WHERE id = $1::uuid", {prop});
  // The payment equals one week of this rent, hence "approx. 1 week" on the page. With the later
  // 99000 the page would read $990 a week instead.
  w.rent(a, prop, "2025-01-01", 45000);
  w.rent(a, prop, "2025-03-06", 99000);  // the day after the payment: not in force yet
  // The primary tenant has no address and the second one does, so the mail must fall back to the
  // second. The names are given out of order to show that the receipt sorts them.
  const std::string cy = w.tenant(a, "Cy Clarke"), ann = w.tenant(a, "Ann Adams", "ann@example.com"),
                    bob = w.tenant(a, "Bob Brown");
  const std::string ten = w.tenancy(a, prop, {cy, ann, bob});
  const std::string txn = w.payment(a, ten, 45000, "1a2b3c4d-0000-4000-8000-000000000001");
  const std::string path = "/app/transactions/" + txn + "/receipt";

  auto page = call(w.h, handler::UIRentReceipt, request(a, "GET", path, {{"id", txn}}));
  // ASSERT stops the case here, since the text checks below mean nothing on an error page.
  ASSERT_EQ(page.status, 200) << page.body;
  for (const char* s :
       {"<title>Rent Receipt RR-1a2b3c4d</title>", "05/03/2025", "$450<", "approx. 1 week", "$450 / week",
        "ABC / RENT / FLAT2", "Ann Adams, Bob Brown, Cy Clarke", ">Flat 2, 12 Main Street, Wellington 6011<",
        "021 555 0100", "For WINZ / Accommodation Supplement", "Receipt issued by Olive Owner", "/receipt/email",
        "print:hidden"})
    contains(page.body, s);

  // Ids that are not this owner's payment, or not ids at all.
  EXPECT_EQ(call(w.h, handler::UIRentReceipt, request(b, "GET", path, {{"id", txn}})).status, 404);
  // The mail route must refuse B as the page does; otherwise knowing an id would be enough to mail
  // A's receipt.
  EXPECT_EQ(call(w.h, handler::UIRentReceiptEmail, request(b, "POST", path + "/email", {{"id", txn}})).status, 404);
  auto bad = call(w.h, handler::UIRentReceipt, request(a, "GET", "/x", {{"id", "abc"}}));
  EXPECT_EQ(bad.status, 404);
  // This body belongs to the check on the id's shape. A well-formed id without a receipt answers
  // "not found", as for the debit below, so the two bodies show which check refused.
  EXPECT_EQ(bad.body, "404 page not found\n");
  // A debit has no receipt.
  const std::string debit = w.payment(a, ten, -35000);
  auto debitPage = call(w.h, handler::UIRentReceipt, request(a, "GET", "/x", {{"id", debit}}));
  EXPECT_EQ(debitPage.status, 404);
  EXPECT_EQ(debitPage.body, "not found\n");
  EXPECT_EQ(call(w.h, handler::UIRentReceiptEmail, request(a, "POST", "/x", {{"id", debit}})).status, 404);
  // Unmatched: payment details only, no mail button.
  const std::string loose = w.payment(a, "", 20000);
  auto loosePage = call(w.h, handler::UIRentReceipt, request(a, "GET", "/x", {{"id", loose}}));
  ASSERT_EQ(loosePage.status, 200);
  EXPECT_EQ(loosePage.body.find("Property &amp; Tenant"), std::string::npos);
  EXPECT_EQ(loosePage.body.find("/receipt/email"), std::string::npos);
  EXPECT_EQ(loosePage.body.find("Period covered"), std::string::npos);
  // The record exists, so this is not a 404: without a match there is no address, and the handler
  // goes back to the list with the error flash.
  EXPECT_EQ(call(w.h, handler::UIRentReceiptEmail, request(a, "POST", "/x", {{"id", loose}})).headers.Get("Location"),
            "/app/transactions?flash=ERR:flash.could_not_email_receipt");

  // Without any transport: the error flash, no activity.
  EXPECT_EQ(call(w.h, handler::UIRentReceiptEmail, request(a, "POST", path + "/email", {{"id", txn}}))
                .headers.Get("Location"),
            "/app/transactions?flash=ERR:flash.could_not_email_receipt");
  // The action is compared whole, so automatic receipts, logged as "receipt.email.auto", do not
  // count here.
  EXPECT_EQ(w.count(a, "SELECT COUNT(*) FROM activity_log WHERE owner_id = $1::uuid AND action = 'receipt.email'", {a}),
            0);

  mailtest::SMTPServer srv;
  w.useSMTP(srv);
  // The attempt without a transport has already filed its PDF, because filing comes before
  // sending. Clearing the store and the table leaves one document for the lookup by tenancy below.
  docs.objects.clear();
  w.exec(a, "DELETE FROM documents WHERE owner_id = $1::uuid", {a});
  auto sent = call(w.h, handler::UIRentReceiptEmail, request(a, "POST", path + "/email", {{"id", txn}}));
  EXPECT_EQ(sent.headers.Get("Location"),
            "/app/transactions?flash=Receipt+emailed+to+Ann+Adams%2C+Bob+Brown%2C+Cy+Clarke");
  auto d = srv.deliveries(1);
  ASSERT_EQ(d.size(), 1u);
  // The envelope lists the tenant first and then the landlord in copy, so one delivery reaches
  // both.
  EXPECT_EQ(d[0].Rcpts, (std::vector<std::string>{"ann@example.com", w.ownerEmail}));
  const imap::InboundEmail m = imap::ParseRawMessage(d[0].Data);
  EXPECT_EQ(m.Subject, "Rent Receipt - Flat 2, 12 Main Street, Wellington 6011 - 5 March 2025");
  contains(m.TextBody, "RR-1a2b3c4d");
  contains(d[0].Data, "Cc: " + w.ownerEmail);
  contains(d[0].Data, "Reply-To: " + w.ownerEmail);
  contains(m.TextBody, "Dear Ann Adams, Bob Brown, Cy Clarke,");
  ASSERT_EQ(m.Attachments.size(), 1u);
  // The file name has the date in year-month-day form, while the subject above spells out the
  // month.
  EXPECT_EQ(m.Attachments[0].Filename, "Rent Receipt - Flat 2, 12 Main Street, Wellington 6011 - 2025-03-05.pdf");
  const std::string text = pdfText(m.Attachments[0].Data);
  for (const char* s : {"RENT RECEIPT", "Receipt #: RR-1a2b3c4d", "Date: 5 March 2025",
                        "Received from:", "Ann Adams, Bob Brown, Cy Clarke", "Flat 2, 12 Main Street, Wellington 6011",
                        "Amount:", "$450", "Weekly rent:", "Landlord / Agent"})
    contains(text, s);
  std::string docType, descr, sha, key;
  w.h.DB->WithOwnerRead(a, [&](store::Querier& q) {
    q.QueryRow(
         "SELECT doc_type, description, sha256, s3_key FROM documents WHERE owner_id = $1::uuid AND tenancy_id = $2::uuid",
         {a, ten})
        .Scan(docType, descr, sha, key);
  });
  EXPECT_EQ(docType, "correspondence");
  EXPECT_EQ(descr, "Rent Receipt RR-1a2b3c4d");
  // The hash and the stored bytes are compared with the attachment taken from the mail, which
  // proves that the filed receipt is the one the tenant got.
  EXPECT_EQ(sha, handler::sha256Hex(m.Attachments[0].Data));
  EXPECT_EQ(docs.objects.at(key), m.Attachments[0].Data);
  EXPECT_EQ(w.count(a, "SELECT COUNT(*) FROM activity_log WHERE owner_id = $1::uuid AND action = 'receipt.email'", {a}),
            1);
  // The manual button sends again on each press.
  call(w.h, handler::UIRentReceiptEmail, request(a, "POST", path + "/email", {{"id", txn}}));
  // Two presses, two mails: the manual key ends in a new id each time.
  EXPECT_EQ(srv.deliveries(2).size(), 2u);

  // Automatic receipts: off by default; on, once per payment however often it is started.
  handler::maybeSendAutoReceipt(w.h, a, txn);
  // The call above ran with the column's default and must send nothing. From here on the
  // landlord's setting allows automatic receipts.
  w.exec(a, "UPDATE tenancies SET ll_auto_receipt = TRUE WHERE id = $1::uuid", {ten});
  handler::maybeSendAutoReceipt(w.h, b, txn);  // another owner's payment: nothing
  // Two threads start the same receipt together, so both can reach the insert of one key; the
  // loser must stop there. Both are joined before the counts, which also keeps the captured
  // references valid.
  std::thread t1([&] { handler::maybeSendAutoReceipt(w.h, a, txn); });
  std::thread t2([&] { handler::maybeSendAutoReceipt(w.h, a, txn); });
  t1.join();
  t2.join();
  // Once more after the race, for the plain repeat where the claim is long in place.
  handler::maybeSendAutoReceipt(w.h, a, txn);
  // Two mails by hand and one automatic make three; a mail from the default setting, from owner B
  // or from a lost race would make more.
  d = srv.deliveries(3);
  ASSERT_EQ(d.size(), 3u);
  const imap::InboundEmail autoMail = imap::ParseRawMessage(d[2].Data);
  EXPECT_EQ(autoMail.Subject, "Rent Receipt - Flat 2, 12 Main Street, Wellington 6011 - 5 March 2025");
  contains(autoMail.TextBody,
           "Please find attached the rent receipt for 5 March 2025 at Flat 2, 12 Main Street, Wellington 6011.");
  const std::string autoParts = decodedParts(d[2].Data);
  contains(autoParts, "https://tallowbrook.test/receipt-pref/");  // the tenant's two preference links
  contains(autoParts, "Always receive these");
  EXPECT_EQ(decodedParts(d[0].Data).find("receipt-pref/"), std::string::npos);  // none by hand
  // Two manual receipts and one automatic. The thread that lost the claim filed nothing, since the
  // PDF is built after the claim.
  EXPECT_EQ(w.count(a, "SELECT COUNT(*) FROM documents WHERE owner_id = $1::uuid", {a}), 3);
  EXPECT_EQ(w.count(a, "SELECT COUNT(*) FROM sent_emails WHERE owner_id = $1::uuid AND message_key = $2",
                    {a, "receipt:auto:" + txn}),
            1);
  EXPECT_EQ(w.count(a, "SELECT COUNT(*) FROM activity_log WHERE owner_id = $1::uuid AND action = 'receipt.email.auto'",
                    {a}),
            1);
  // The tenant said no: a new payment gets none.
  w.exec(a, "UPDATE tenancies SET tenant_receipt_pref = 'do_not_receive' WHERE id = $1::uuid", {ten});
  // Needs a new payment: the old one's key is already claimed and would stay silent whatever the
  // preference. The landlord's setting is still on, so the tenant's refusal is what stops this
  // mail.
  handler::maybeSendAutoReceipt(w.h, a, w.payment(a, ten, 45000));
  EXPECT_EQ(srv.deliveries().size(), 3u);
}

// The receipt preference links: packed segment, question page, refusals, the post, and the link
// of one owner's tenancy never reaching another's.
inline void RunPreferenceLinks(World& w) {
  const std::string a = w.a, b = w.b;
  const std::string prop = w.property(a, "3 Link Road", "Napier", "4110");
  // The mixed letter case is deliberate: the link must carry the address exactly as stored, and
  // B's tenant below has the same address in lower case.
  const std::string pri = w.tenant(a, "Pat Primary"), co = w.tenant(a, "Cam Co", "Cam@Example.com");
  const std::string ten = w.tenancy(a, prop, {pri, co});
  const std::string bTen =
      w.tenancy(b, w.property(b, "9 Other St", "Napier", "4110"), {w.tenant(b, "Bea", "cam@example.com")});

  const std::string url = handler::buildReceiptUnsubURL(w.h, ten, "Cam@Example.com", "do_not_receive");
  const std::string prefix = "https://tallowbrook.test/receipt-pref/";
  // rfind with position 0 tests for the start of the string. It is an ASSERT because the substr
  // below relies on the prefix being there.
  ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
  const std::string seg = url.substr(prefix.size());
  // The segment is base64url without padding, so no "=" appears in the path.
  EXPECT_EQ(seg.find('='), std::string::npos);
  // Made separately to check the packed form and to build the query-form links below, both the
  // good one and the altered ones.
  const std::string token = handler::receiptPrefToken(w.h, ten, "Cam@Example.com", "do_not_receive");
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(auth::DecodeBase64URLRaw(seg).value_or(""),
            "action=do_not_receive&email=Cam%40Example.com&tid=" + ten + "&token=" + token);

  // Joins the preference and who set it: "unset/" means nothing has been written yet, since a null
  // setter reads as empty.
  auto pref = [&] {
    std::string p, by;
    w.h.DB->WithOwnerRead(a, [&](store::Querier& q) {
      q.QueryRow(
           "SELECT tenant_receipt_pref, COALESCE(tenant_receipt_pref_set_by, '') FROM tenancies WHERE id = $1::uuid",
           {ten})
          .Scan(p, by);
    });
    return p + "/" + by;
  };
  auto get = [&](const std::string& path, std::vector<std::pair<std::string, std::string>> params = {}) {
    // The owner is empty because the tenant is not signed in; the link alone has to identify the
    // tenancy.
    return call(w.h, handler::UIReceiptPrefConfirm, request("", "GET", path, std::move(params)));
  };
  // The path parameter "token" holds the whole packed segment, with the action, address, tenancy
  // and the 32-character token inside.
  auto page = get("/receipt-pref/" + seg, {{"token", seg}});
  ASSERT_EQ(page.status, 200) << page.body;
  contains(page.body, "Stop receiving rent receipts?");
  contains(page.body, "Yes, stop receiving them");
  // Opening the link only asks. Mail programs that fetch links in advance must not change the
  // preference.
  EXPECT_EQ(pref(), "unset/");
  // The older query form shows the same page.
  const std::string qs = "?tid=" + ten + "&email=Cam%40Example.com&action=do_not_receive&token=" + token;
  EXPECT_EQ(get("/receipt-pref" + qs).status, 200);
  // The action changed under the same token, an unknown action, a missing value.
  const std::string swapped = "?tid=" + ten + "&email=Cam%40Example.com&action=receive&token=" + token;
  auto refused = get("/receipt-pref" + swapped);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, "Invalid link\n");
  // The token does not fit this address either, yet the answer is about the action, so the action
  // is checked before the token. It also shows that the action is matched by letter case.
  EXPECT_EQ(get("/receipt-pref?tid=" + ten + "&email=x&action=RECEIVE&token=" + token).body, "Invalid action\n");
  EXPECT_EQ(get("/receipt-pref?tid=" + ten + "&action=receive").body, "Invalid link\n");
  // The address in other letter case fails the token.
  EXPECT_EQ(get("/receipt-pref?tid=" + ten + "&email=cam%40example.com&action=do_not_receive&token=" + token).status,
            400);

  auto post = [&](const std::string& path, std::vector<std::pair<std::string, std::string>> params = {}) {
    return call(w.h, handler::UIReceiptPrefApply, request("", "POST", path, std::move(params)));
  };
  // The post checks the token for itself and does not rely on the page having been opened first.
  EXPECT_EQ(post("/receipt-pref" + swapped).body, "Invalid link\n");
  EXPECT_EQ(pref(), "unset/");
  auto done = post("/receipt-pref/" + seg, {{"token", seg}});
  ASSERT_EQ(done.status, 200) << done.body;
  contains(done.body, "Preference updated");
  contains(done.body, "You will no longer receive automatic rent receipts for this tenancy.");
  // The second half records that the tenant's link made the change.
  EXPECT_EQ(pref(), "do_not_receive/unsubscribe_link");
  // B's tenant with the same address is untouched.
  EXPECT_EQ(w.count(b,
                    "SELECT COUNT(*) FROM tenancies WHERE id = $1::uuid AND tenant_receipt_pref = 'unset' AND "
                    "tenant_receipt_pref_set_by IS NULL",
                    {bTen}),
            1);
  // A correctly signed link whose address is not one of the tenancy's tenants changes nothing.
  const std::string stranger = handler::buildReceiptUnsubURL(w.h, ten, "old@example.com", "receive");
  const std::string sseg = stranger.substr(prefix.size());
  auto gone = post("/receipt-pref/" + sseg, {{"token", sseg}});
  EXPECT_EQ(gone.status, 400);
  EXPECT_EQ(gone.body, "This link no longer applies to this tenancy.\n");
  // The link asked for "receive", so an unchanged "do_not_receive" proves that nothing was
  // written.
  EXPECT_EQ(pref(), "do_not_receive/unsubscribe_link");
}

// The payment notice and its opt-out link.
inline void RunPaymentNotices(World& w) {
  const std::string a = w.a;
  const std::string prop = w.property(a, "12 Kauri Street", "Nelson", "7010");
  const std::string tenant = w.tenant(a, "Kim Kauri", "kim@example.com");
  const std::string ten = w.tenancy(a, prop, {tenant});
  // The account type matters further down: a landlord's tenant is invited to make a profile, a
  // property manager's is not.
  w.exec(a, "UPDATE owners SET full_name = 'Olive Owner', account_type = 'landlord' WHERE id = $1::uuid", {a});
  mailtest::SMTPServer srv;

  // What the setting says it needs: a mail server, then (self-hosted) a public address.
  {
    // A copy, so that trying out settings does not change the configuration the handler uses.
    runtime::Config c = w.cfg;
    c.SMTPHost.clear();
    // The result is a message key, and an empty string means nothing is missing. Mail is looked at
    // first: the public address is asked for once a host is set.
    EXPECT_EQ(handler::paymentNoticeNeeds(c), "ll.tenancies.payment_notif_needs_mail");
    c.SMTPHost = "127.0.0.1";
    c.AppEnv = "self-hosted";
    c.PublicBaseURL.clear();
    EXPECT_EQ(handler::paymentNoticeNeeds(c), "ll.tenancies.payment_notif_needs_public_url");
    c.PublicBaseURL = "https://rentals.example.nz";
    EXPECT_EQ(handler::paymentNoticeNeeds(c), "");
  }

  // Off by default; with no SMTP host nothing goes either.
  handler::SendPaymentNotification(w.h, a, ten, 123456, "en");
  w.exec(a, "UPDATE tenancies SET payment_notifications_enabled = TRUE WHERE id = $1::uuid", {ten});
  // The setting is on but no host is configured yet, so this call has to stay before useSMTP.
  handler::SendPaymentNotification(w.h, a, ten, 123456, "en");
  w.useSMTP(srv);
  // Now the setting and the server are both in place, so the zero amount alone must hold the mail
  // back.
  handler::SendPaymentNotification(w.h, a, ten, 0, "en");
  handler::SendPaymentNotification(w.h, w.b, ten, 123456, "en");  // not B's tenancy
  EXPECT_EQ(srv.deliveries().size(), 0u);

  // 123456 cents must read as $1,234.56, with the thousands comma, in the subject and the text.
  handler::SendPaymentNotification(w.h, a, ten, 123456, "en");
  auto d = srv.deliveries(1);
  ASSERT_EQ(d.size(), 1u);
  // Unlike a receipt, the notice goes to the tenant alone, with no copy to the landlord.
  EXPECT_EQ(d[0].Rcpts, std::vector<std::string>{"kim@example.com"});
  const imap::InboundEmail m = imap::ParseRawMessage(d[0].Data);
  EXPECT_EQ(m.Subject, "Your rent payment of $1,234.56 has been received - 12 Kauri Street, Nelson");
  contains(m.TextBody, "Your rent payment of $1,234.56 for the property at 12 Kauri Street, Nelson has been received.");
  // The text part carries the invitation the HTML part links to, and reads right.
  contains(m.TextBody, "Create your rental profile: https://");
  // An empty list means the wording check found nothing to complain about; the text is printed
  // when it does.
  EXPECT_EQ(mailer::mailFaults(m.Subject, "", m.TextBody), std::vector<std::string>{}) << m.TextBody;
  const std::string prefix = "Unsubscribe: https://tallowbrook.test/payment-notifications/unsubscribe/";
  // Searches from the end, because the unsubscribe link is expected to be the last thing in the
  // text.
  const size_t at = m.TextBody.rfind(prefix);
  ASSERT_NE(at, std::string::npos) << m.TextBody;
  std::string seg = m.TextBody.substr(at + prefix.size());
  while (!seg.empty() && (seg.back() == '\n' || seg.back() == '\r')) seg.pop_back();
  // After the trailing line breaks are cut, a space, line break or slash would mean that something
  // follows the link. The rest is the packed segment used in the requests below.
  EXPECT_EQ(seg.find_first_of(" \n/"), std::string::npos) << "the link ends the text";
  // A landlord's tenant without an applicant profile is invited once.
  const long long invites = w.count(a, "SELECT COUNT(*) FROM invite_refs WHERE tenant_email = 'kim@example.com'", {});
  EXPECT_EQ(invites, 1);

  // The link: GET asks and writes nothing; POST records once, however often.
  auto optouts = [&] {
    // Read outside any owner's scope and filtered by tenancy alone.
    long long n = 0;
    w.h.DB->QueryRowNoRLS("SELECT COUNT(*) FROM payment_notification_optouts WHERE tenancy_id = $1::uuid", {ten})
        .Scan(n);
    return n;
  };
  auto page = call(w.h, handler::UIPaymentUnsubscribePage,
                   request("", "GET", "/payment-notifications/unsubscribe/" + seg, {{"token", seg}}));
  ASSERT_EQ(page.status, 200) << page.body;
  contains(page.body, "Turn off payment confirmations?");
  contains(page.body, "Turn them off");
  EXPECT_EQ(optouts(), 0);
  // Both posts must answer with the same page, so a tenant who presses twice sees no error, while
  // the count below stays at one row.
  for (int i = 0; i < 2; ++i) {
    auto done = call(w.h, handler::UIPaymentNotificationUnsubscribe,
                     request("", "POST", "/payment-notifications/unsubscribe/" + seg, {{"token", seg}}));
    ASSERT_EQ(done.status, 200) << done.body;
    contains(done.body, "Payment confirmations turned off");
  }
  EXPECT_EQ(optouts(), 1);
  // The landlord's setting is still on; the recorded opt-out is what keeps the count at one mail.
  handler::SendPaymentNotification(w.h, a, ten, 5000, "en");
  EXPECT_EQ(srv.deliveries().size(), 1u);

  // The same link with the address in other case, and the query form with a bad token.
  const std::string token = handler::paymentUnsubToken(ten, "kim@example.com", w.cfg.SecretKey);
  auto other =
      call(w.h, handler::UIPaymentNotificationUnsubscribe,
           request("", "POST",
                   "/payment-notifications/unsubscribe?tid=" + ten + "&email=Kim%40example.com&token=" + token));
  EXPECT_EQ(other.status, 400);
  EXPECT_EQ(other.body, "Invalid unsubscribe link\n");
  EXPECT_EQ(call(w.h, handler::UIPaymentUnsubscribePage,
                 request("", "GET",
                         "/payment-notifications/unsubscribe?tid=" + ten +
                             "&email=kim%40example.com&token=" + std::string(32, '0')))
                .status,
            400);
  // The right token still opens the page after the opt-out, so a used link does not turn into an
  // error.
  EXPECT_EQ(call(w.h, handler::UIPaymentUnsubscribePage,
                 request("", "GET",
                         "/payment-notifications/unsubscribe?tid=" + ten + "&email=kim%40example.com&token=" + token))
                .status,
            200);

  // A property manager's tenants get no invitation; a new address is not opted out.
  w.exec(a, "UPDATE owners SET account_type = 'pm' WHERE id = $1::uuid", {a});
  // The opt-out recorded above belongs to the old address, so the next notice goes out and makes
  // the second mail.
  w.exec(a, "UPDATE tenants SET email = 'kim.new@example.com' WHERE id = $1::uuid", {tenant});
  handler::SendPaymentNotification(w.h, a, ten, 5000, "en");
  EXPECT_EQ(srv.deliveries(2).size(), 2u);
  // No earlier invitation exists for this new address, so the zero comes from the account type and
  // not from a rule against inviting twice.
  EXPECT_EQ(w.count(a, "SELECT COUNT(*) FROM invite_refs WHERE tenant_email = 'kim.new@example.com'", {}), 0);
}

}  // namespace receipttest
