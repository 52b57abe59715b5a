// Two-party e-signing on a store of either database: esign_test.cpp runs these on SQLite,
// esign_pg_test.cpp on PostgreSQL with row-level security.
#pragma once
#include <gtest/gtest.h>

#include "http/url.h"
#include "templates/html.h"

#include <fmt/format.h>

#include <mutex>
#include <regex>
#include <thread>

#include "handler/documents/esign.h"
#include "handler/documents/signatures_cases.h"
#include "handler/tenancies/tenancy_tx.h"
#include "mailer/mailer.h"
#include "runtime/log.h"

namespace esigntest {

using sigtest::has;

// The mail transport in memory: records each mail, or refuses every one while told to.
struct MemMail final : mailer::Sender {
  // Headers and attachments are dropped; only what the cases look at is kept. tokenFor reads the
  // text field, so a link that appears only in html is never found.
  struct Mail {
    std::string to, cc, subject, html, text;
  };
  // Held by record, tokenFor and count around mails, because handlers may run on several threads
  // with this one transport between them.
  std::mutex mu;
  std::vector<Mail> mails;
  bool refuse = false;
  void record(std::string_view to, std::string_view cc, std::string_view subject, std::string_view html,
              std::string_view text) {
    std::lock_guard<std::mutex> lock(mu);
    // Thrown before the mail is stored, so a refused invitation neither counts in count() nor
    // gives tokenFor a link.
    if (refuse) throw mailer::SendError("mem: refused");
    mails.push_back({std::string(to), std::string(cc), std::string(subject), std::string(html), std::string(text)});
  }
  void SendHTML(std::string_view to, std::string_view s, std::string_view h, std::string_view t,
                std::string_view) override {
    record(to, "", s, h, t);
  }
  void SendHTMLWithLogo(std::string_view to, std::string_view s, std::string_view h, std::string_view t,
                        std::string_view, std::string_view) override {
    record(to, "", s, h, t);
  }
  void SendHTMLWithLogoAndAttachments(std::string_view to, std::string_view cc, std::string_view, std::string_view s,
                                      std::string_view h, std::string_view t, std::string_view,
                                      const std::vector<mailer::Attachment>&, std::string_view) override {
    record(to, cc, s, h, t);
  }
  void SendHTMLWithReplyTo(std::string_view to, std::string_view, std::string_view s, std::string_view h,
                           std::string_view t, std::string_view) override {
    record(to, "", s, h, t);
  }
  // This call carries a single body. It is filed under html and text stays empty, so tokenFor
  // passes over such mails.
  void SendWithCC(std::string_view to, std::string_view cc, std::string_view s, std::string_view b,
                  std::string_view) override {
    record(to, cc, s, b, "");
  }
  // The signing link's token of the newest invitation to `to`.
  std::string tokenFor(const std::string& to) {
    std::lock_guard<std::mutex> lock(mu);
    // Exactly the shape generateESignToken gives urlToken: 64 lower-case hex characters. The
    // capture group leaves out the path in front of them.
    static const std::regex link("/esign/([0-9a-f]{64})");
    // Newest first, because a resend sends a second invitation to the same address.
    // cancelAndResendCases counts on getting the renewed link here, not the first one.
    for (auto it = mails.rbegin(); it != mails.rend(); ++it) {
      std::smatch m;
      if (it->to == to && std::regex_search(it->text, m, link)) return m[1];
    }
    // An empty result means no invitation with a link reached that address; callers that need a
    // token check for a length of 64.
    return "";
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mu);
    return mails.size();
  }
};

struct Harness : sigtest::Harness {
  std::shared_ptr<MemMail> mail = std::make_shared<MemMail>();
  Harness(store::Store& d, std::string a, std::string b) : sigtest::Harness(d, std::move(a), std::move(b)) {
    // The handlers and the test share one object, so setting mail->refuse in a case changes what
    // the next handler call meets. The base class is built first and mail next, so both exist by
    // now.
    h.MailRelay = mail;
  }

  // A draft tenancy with its agreement document (the bytes given), as the agreement draft leaves it.
  std::pair<std::string, std::string> agreement(const std::string& owner, const std::string& bytes) {
    // The property and tenant ids are made up front because the tenancy refers to both rows; the
    // tenancy's own id comes back from createTenancyTx.
    std::string prop = runtime::New(), tenant = runtime::New(), tenancy;
    db.WithAdmin([&](store::Querier& q) {
      q.Exec(
          "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '2 Hill Rd', 'Napier')",
          {prop, owner});
      q.Exec("INSERT INTO tenants (id, owner_id, full_name, email) VALUES ($1::uuid, $2::uuid, 'Ann Lee', 'a@x.nz')",
             {tenant, owner});
    });
    // Runs in the owner's scope, unlike the admin inserts around it. The two rows above must
    // already be there and belong to the same owner.
    db.WithOwner(owner, [&](store::Querier& q) {
      handler::TenancyParams p;
      p.PropertyID = prop;
      p.TenantID = tenant;
      p.StartDate = "2025-03-10";
      p.TenancyType = "periodic";
      p.PaymentFrequency = "weekly";
      p.WeeklyRentCents = 50000;
      // Draft matters: ceremonyCases later expects activated_at to be set by the last signature,
      // which would prove nothing on a tenancy that started out active.
      tenancy = handler::createTenancyTx(q, p, handler::Activation::Draft, clock);
    });
    std::string doc = document(owner, bytes, "agreement.pdf");
    db.WithAdmin([&](store::Querier& q) {
      // Turns a plain stored document into the tenancy's agreement. The tenancy link is what lets
      // the start form fill in the tenant and what ties the finished signing to an activation.
      q.Exec(
          "UPDATE documents SET doc_type = 'tenancy_agreement', tenancy_id = $2::uuid, property_id = $3::uuid "
          "WHERE id = $1::uuid",
          {doc, tenancy, prop});
    });
    // Document id first, tenancy id second.
    return {doc, tenancy};
  }

  http::Response create(const std::string& owner, const std::string& doc, const std::string& form) {
    // The handler is called directly, without a router, so the document id is passed on its own
    // besides standing in the path.
    return call(handler::UIESignCreate, owner, "POST", "/app/documents/" + doc + "/esign", doc, form);
  }

  http::Response tenant(Fn fn, const std::string& method, const std::string& token, const std::string& form = "") {
    // The empty owner stands for a visitor without an account; the token is the only thing that
    // identifies the tenant.
    auto r = request("", method, "/esign/" + token);
    // No router runs here, so the path parameter the handlers read has to be added by hand.
    r.params.emplace_back("token", token);
    r.ctx.clientIP = "198.51.100.7";
    // Without a form the request has neither body nor content type, as in the GETs and the
    // "viewed" post.
    if (!form.empty()) {
      r.body = form;
      r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    }
    http::Response res;
    fn(h, r, res);
    return res;
  }
  std::string requestOf(const std::string& email) {
    // Where an address has several requests, the oldest one is returned. The address must be in
    // the stored form, trimmed and lower case.
    return one("SELECT id::text FROM signing_requests WHERE tenant_email = $1 ORDER BY created_at LIMIT 1", {email});
  }
};

inline void tokenCases() {
  std::string hex;
  // Gives the 32 bytes 0 to 31 as "000102...1e1f", a fixed input whose digest can be written down.
  for (int i = 0; i < 32; ++i) hex += fmt::format("{:02x}", i);
  // The digest is that of the 32 decoded bytes. Hashing the 64 characters instead would fail here,
  // and would also stop every link already sent from matching its stored hash.
  EXPECT_EQ(handler::hashESignToken(hex), "630dcd2966c4336691125448bbb25b4ff412a49c732db2c8abc1b8581bd710dd");
  std::string upper = hex;
  // The cast to unsigned char is required: toupper is undefined for negative values, which a plain
  // char can hold.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(handler::hashESignToken(upper), handler::hashESignToken(hex));
  // One character short, one too many, the right length with a non-hex letter, and empty.
  for (std::string bad : {hex.substr(1), hex + "0", "g" + hex.substr(1), std::string()})
    EXPECT_FALSE(handler::hashESignToken(bad)) << bad;
  auto a = handler::generateESignToken(), b = handler::generateESignToken();
  EXPECT_NE(a.urlToken, b.urlToken);
  EXPECT_EQ(handler::hashESignToken(a.urlToken), a.tokenHash);
  EXPECT_NE(a.tokenHash, handler::sha256Hex(a.urlToken)) << "the hash is over the raw bytes";

  struct Case {
    std::string text;
    // An empty list and no value are different answers: ", ," parses to an empty list, while a
    // malformed address gives nothing. The start form has a separate message for each, see
    // refusalCases.
    std::optional<std::vector<std::string>> want;
  };
  std::vector<Case> cases = {
      {" A@X.nz , ,b@y.nz,", std::vector<std::string>{"a@x.nz", "b@y.nz"}},
      {"a@x.nz,a@x.nz", std::vector<std::string>{"a@x.nz", "a@x.nz"}},
      {", ,", std::vector<std::string>{}},
      {"Ann <a@x.nz>", std::nullopt},
      {"a@x.nz\nBcc: c@z.nz", std::nullopt},
      {"a b@x.nz", std::nullopt},
      {"a@@x.nz", std::nullopt},
      {"noat.nz", std::nullopt},
      {"a1@x.nz,a2@x.nz,a3@x.nz,a4@x.nz,a5@x.nz,a6@x.nz,a7@x.nz,a8@x.nz,a9@x.nz,a10@x.nz,a11@x.nz", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(handler::parseTenantEmails(c.text), c.want) << c.text;
}

// The whole ceremony: two tenants of one agreement, the first signs under her name in capitals, the
// second completes the document, which activates the tenancy.
inline void ceremonyCases(Harness& f) {
  auto [doc, tenancy] = f.agreement(f.A, "%PDF-1.4 agreement");
  auto page = f.call(handler::UIESignInitiate, f.A, "GET", "/x", doc);
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_TRUE(has(page, "Sign &amp; Send Invitation"));
  // The agreement's form names the tenancy's tenant; a document of no tenancy names nobody.
  EXPECT_TRUE(has(page, "name=\"tenant_name\" required autocomplete=\"off\" value=\"Ann Lee\""));
  EXPECT_TRUE(has(page, "name=\"tenant_email\" required aria-describedby=\"email-hint\" value=\"a@x.nz\""));
  // The counterpart without a tenancy: its form must not carry over the name from the agreement.
  const std::string loose = f.document(f.A, "loose");
  auto plain = f.call(handler::UIESignInitiate, f.A, "GET", "/x", loose);
  EXPECT_FALSE(has(plain, "value=\"Ann Lee\""));

  auto res = f.create(f.A, doc,
                      "tenant_name=Ann+Lee&tenant_email=+A%40X.nz+%2C+%2Cb%40y.nz%2C&message=Please+sign&consent=on");
  ASSERT_EQ(res.status, 303) << res.body;
  std::string r1 = f.requestOf("a@x.nz"), r2 = f.requestOf("b@y.nz");
  // The landlord lands on the request of the first address; the number after the bar is how many
  // requests were created.
  EXPECT_EQ(res.headers.Get("Location"), "/app/esign/" + r1 + "?flash=flash.esign_requests_created|2");
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM signing_requests WHERE document_id = $1::uuid AND status = 'pending'", {doc}),
            "2");
  auto created = store::ParseTime(f.one("SELECT created_at FROM signing_requests WHERE id = $1::uuid", {r1}));
  auto expires = store::ParseTime(f.one("SELECT token_expires_at FROM signing_requests WHERE id = $1::uuid", {r1}));
  ASSERT_TRUE(created && expires);
  // Exact equality, not a tolerance: the expiry must be counted from the same instant that is
  // stored as created_at.
  EXPECT_EQ(*expires - *created, std::chrono::seconds(1'209'600));
  // One landlord signature per address; one invitation each, and its event.
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM document_signatures WHERE document_id = $1::uuid AND signer_role = 'landlord'",
                  {doc}),
            "2");
  EXPECT_EQ(f.mail->count(), 2u);
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM signing_events WHERE event_type = 'invitation_sent'"), "2");
  // Already three events before the tenant has done anything, the sent invitation among them.
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM signing_events WHERE signing_request_id = $1::uuid", {r1}), "3");
  const std::string t1 = f.mail->tokenFor("a@x.nz"), t2 = f.mail->tokenFor("b@y.nz");
  ASSERT_EQ(t1.size(), 64u);
  ASSERT_EQ(t2.size(), 64u);

  // The status page and the landlord's signature as the tenant sees it.
  auto status = f.call(handler::UIESignStatus, f.A, "GET", "/app/esign/" + r1, r1);
  EXPECT_TRUE(has(status, "Awaiting tenant signature"));
  EXPECT_TRUE(has(status, "Invitation email sent"));
  auto view = f.tenant(handler::UIESignTenantPage, "GET", t1);
  ASSERT_EQ(view.status, 200);
  EXPECT_TRUE(has(view, "Signature Requested"));
  EXPECT_TRUE(has(view, "Verified"));
  EXPECT_TRUE(has(view, "data-viewed-url"));
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM signing_events WHERE event_type = 'tenant_viewed'"), "0")
      << "a GET writes nothing";
  // Posted twice on purpose: reloading the page must not add a second view to the evidence.
  f.tenant(handler::UIESignTenantViewed, "POST", t1);
  f.tenant(handler::UIESignTenantViewed, "POST", t1);
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM signing_events WHERE event_type = 'tenant_viewed'"), "1");

  // The name must match (case aside); consent must be given.
  auto wrong = f.tenant(handler::UIESignTenantSign, "POST", t1, "signer_name=Ann++Lee&consent=on");
  EXPECT_EQ(wrong.headers.Get("Location"),
            "/esign/" + t1 + "?error=The+name+you+entered+does+not+match+the+name+on+this+signing+request");
  // The name is right this time, so the refusal can only come from the missing consent.
  auto noConsent = f.tenant(handler::UIESignTenantSign, "POST", t1, "signer_name=Ann+Lee");
  EXPECT_EQ(noConsent.headers.Get("Location"), "/esign/" + t1 + "?error=You+must+agree+to+sign");

  auto first = f.tenant(handler::UIESignTenantSign, "POST", t1, "signer_name=++ANN+LEE+&consent=on");
  ASSERT_EQ(first.status, 303) << first.body;
  std::string loc = first.headers.Get("Location");
  // The location is "/verify/" with 8 characters plus a 36-character signature id, so the query
  // starts at 44 and the id is substr(8, 36).
  EXPECT_EQ(loc.substr(44), "?flash=Signed+successfully+-+awaiting+1+more+signatures");
  // The signature keeps the name as the tenant typed it, trimmed but in capitals, not the spelling
  // on the request.
  EXPECT_EQ(f.one("SELECT signer_name FROM document_signatures WHERE id = $1::uuid", {loc.substr(8, 36)}), "ANN LEE");
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM sent_emails WHERE message_key LIKE 'esign-complete%'"), "0")
      << "no completion mail while one is pending";
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM sent_emails WHERE message_key LIKE 'esign_invite:%'"), "2")
      << "the two invitations are recorded";
  EXPECT_TRUE(has(f.tenant(handler::UIESignTenantPage, "GET", t1), "Document Already Signed"));
  // The page's banner shows the signing step's own refusals only.
  auto banner = [&](const std::string& q) {
    // Built by hand because tenant() uses its token for both path and parameter, so a query would
    // end up inside the token. It uses t2, still pending, since t1 now shows the already-signed
    // page.
    auto r = f.request("", "GET", "/esign/" + t2 + "?error=" + q);
    r.params.emplace_back("token", t2);
    http::Response out;
    handler::UIESignTenantPage(f.h, r, out);
    return has(out, "esign-error");
  };
  EXPECT_TRUE(banner("This+signing+link+has+expired"));
  // Anyone can write a link with any error text in it, so an unknown text must not appear on the
  // page as if the landlord had said it.
  EXPECT_FALSE(banner("Call+0800+123+456+to+verify+your+bank+account"));
  // The first request is closed by its own signature, even though the document still waits for the
  // second tenant.
  auto again = f.tenant(handler::UIESignTenantSign, "POST", t1, "signer_name=Ann+Lee&consent=on");
  EXPECT_EQ(again.headers.Get("Location"), "/esign/" + t1 + "?error=This+signing+request+is+no+longer+active");

  auto second = f.tenant(handler::UIESignTenantSign, "POST", t2, "signer_name=ann+lee&consent=on");
  ASSERT_EQ(second.status, 303) << second.body;
  std::string loc2 = second.headers.Get("Location");
  EXPECT_EQ(loc2.substr(44), "?flash=Document+signed+successfully");
  std::string sig2 = loc2.substr(8, 36);
  auto signedAt = store::ParseTime(f.one("SELECT signed_at FROM document_signatures WHERE id = $1::uuid", {sig2}));
  auto until = store::ParseTime(f.one("SELECT retention_until FROM documents WHERE id = $1::uuid", {doc}));
  ASSERT_TRUE(signedAt && until);
  // Retention runs from the signature that completes the document, not from the upload or the
  // first signature.
  EXPECT_EQ(*until, handler::retentionUntil(*signedAt));
  // The completion mails are keyed by the request that was signed last, one key for the tenant's
  // copy and one for the landlord's.
  EXPECT_EQ(f.one("SELECT cc_email FROM sent_emails WHERE message_key = $1", {"esign-complete-tenant:" + r2}),
            "a@example.com");
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM sent_emails WHERE message_key = $1", {"esign-complete-landlord:" + r2}), "1");
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM signing_events WHERE signing_request_id = $1::uuid AND event_type LIKE "
                  "'copy_sent_%'",
                  {r2}),
            "2");
  EXPECT_NE(f.one("SELECT activated_at FROM tenancies WHERE id = $1::uuid", {tenancy}), "");
  EXPECT_TRUE(has(f.call(handler::UIESignStatus, f.A, "GET", "/x", r2), "Completed"));

  // The tenant's page after completion and the signature page the tenant lands on.
  auto landed =
      f.call(handler::VerifySignature, "", "GET", "/verify/" + sig2 + "?flash=Document+signed+successfully", sig2);
  EXPECT_TRUE(has(landed, "Valid Signature"));
  EXPECT_TRUE(has(landed, "Document signed successfully"));
}

// A link past its 14 days: GET shows the expired card and writes nothing, POST refuses, download 410;
// the nightly job expires a request 1 s past its end, not one exactly at it.
inline void expiryCases(Harness& f) {
  std::string doc = f.document(f.A, "exp");
  ASSERT_EQ(f.create(f.A, doc, "tenant_name=Ann+Lee&tenant_email=a%40x.nz&consent=on").status, 303);
  std::string tok = f.mail->tokenFor("a@x.nz"), req = f.requestOf("a@x.nz");
  // Taken before time moves, and compared after the expired page was shown, to prove that neither
  // that page nor the idle job run added an event.
  const std::string events = f.one("SELECT COUNT(*) FROM signing_events");
  // Lands exactly on token_expires_at. The end itself still belongs to the link's life, and page
  // and job must agree on that; one second later both treat it as over.
  f.clock.Advance(std::chrono::days(14));
  EXPECT_TRUE(has(f.tenant(handler::UIESignTenantPage, "GET", tok), "Signature Requested")) << "exactly at its end";
  EXPECT_EQ(handler::ExpireSigningRequests(f.h), 0);
  f.clock.Advance(std::chrono::seconds(1));
  auto page = f.tenant(handler::UIESignTenantPage, "GET", tok);
  EXPECT_TRUE(has(page, "Signing Link Expired"));
  EXPECT_FALSE(has(page, "data-viewed-url"));
  // Showing the expired card does not change the row. The page judges by the clock, and only the
  // job moves the status.
  EXPECT_EQ(f.one("SELECT status FROM signing_requests WHERE id = $1::uuid", {req}), "pending");
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM signing_events"), events);
  // The status is still "pending" at this point, so signing has to compare the expiry time itself
  // and cannot wait for the nightly job.
  auto post = f.tenant(handler::UIESignTenantSign, "POST", tok, "signer_name=Ann+Lee&consent=on");
  EXPECT_EQ(post.headers.Get("Location"), "/esign/" + tok + "?error=This+signing+link+has+expired");
  EXPECT_EQ(f.tenant(handler::UIESignTenantDownload, "GET", tok).status, 410);

  std::string logged;
  logging::SetCapture(&logged);
  EXPECT_EQ(handler::ExpireSigningRequests(f.h), 1);
  EXPECT_EQ(handler::ExpireSigningRequests(f.h), 0);
  // The capture points at a local string, so it must be removed before the function returns.
  logging::SetCapture(nullptr);
  EXPECT_NE(logged.find("count=1"), std::string::npos) << logged;
  // Searches after the first "count=1" for another line of the job: the second run expired nothing
  // and must log nothing.
  EXPECT_EQ(logged.find("ExpireSigningRequests", logged.find("count=1") + 1), std::string::npos) << logged;
  // Expiry clears the request's reference to the landlord's signature; the signature row itself is
  // checked next.
  EXPECT_EQ(f.one("SELECT status || '|' || COALESCE(landlord_signature_id::text, 'null') FROM signing_requests "
                  "WHERE id = $1::uuid",
                  {req}),
            "expired|null");
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM document_signatures WHERE document_id = $1::uuid", {doc}), "1")
      << "the landlord's signature stays";
}

// Cancel withdraws only what is pending; resend renews the pending links.
inline void cancelAndResendCases(Harness& f) {
  std::string doc = f.document(f.A, "two");
  ASSERT_EQ(f.create(f.A, doc, "tenant_name=Ann+Lee&tenant_email=a%40x.nz%2Cb%40y.nz&consent=on").status, 303);
  std::string ta = f.mail->tokenFor("a@x.nz");
  std::string ra = f.requestOf("a@x.nz"), rb = f.requestOf("b@y.nz");
  ASSERT_EQ(f.tenant(handler::UIESignTenantSign, "POST", ta, "signer_name=Ann+Lee&consent=on").status, 303);

  // Sent through the request that is already completed, yet it renews the other one: a resend
  // covers what is still pending for the same document, whichever of its requests the landlord has
  // open.
  auto resent = f.call(handler::UIESignResend, f.A, "POST", "/x", ra);
  EXPECT_EQ(resent.headers.Get("Location"), "/app/esign/" + ra + "?flash=Invitation+resent+to+b%40y.nz");
  EXPECT_EQ(f.one("SELECT resend_count FROM signing_requests WHERE id = $1::uuid", {rb}), "1");
  // Read again after the resend, so this is the link from the newer mail.
  std::string tb = f.mail->tokenFor("b@y.nz");
  EXPECT_TRUE(has(f.tenant(handler::UIESignTenantPage, "GET", tb), "Signature Requested"));

  // Unlike resend, cancel does not accept a completed request as its starting point, even while
  // another one is pending.
  EXPECT_EQ(f.call(handler::UIESignCancel, f.A, "POST", "/x", ra).status, 404)
      << "a completed request is not cancelled";
  auto cancel = f.call(handler::UIESignCancel, f.A, "POST", "/x", rb);
  EXPECT_EQ(cancel.headers.Get("Location"), "/app/esign/" + rb + "?flash=flash.esign_all_cancelled");
  EXPECT_EQ(f.one("SELECT status FROM signing_requests WHERE id = $1::uuid", {ra}), "completed");
  EXPECT_EQ(f.one("SELECT status FROM signing_requests WHERE id = $1::uuid", {rb}), "cancelled");
  // Two landlord signatures, one per address, plus the one tenant signature.
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM document_signatures WHERE document_id = $1::uuid", {doc}), "3")
      << "no signature is deleted";
  // The link still finds its request after the cancellation, so the tenant reads what happened
  // instead of a not-found page.
  EXPECT_TRUE(has(f.tenant(handler::UIESignTenantPage, "GET", tb), "Signing Request Cancelled"));
  EXPECT_EQ(f.tenant(handler::UIESignTenantDownload, "GET", tb).status, 410);
  auto noneLeft = f.call(handler::UIESignResend, f.A, "POST", "/x", ra);
  EXPECT_EQ(noneLeft.headers.Get("Location"), "/app/esign/" + ra + "?flash=ERR:flash.esign_no_pending");
}

// Refusals of the start form, a refused invitation, the self-hosted hand-over, and owner isolation.
inline void refusalCases(Harness& f) {
  std::string doc = f.document(f.A, "r");
  struct Case {
    std::string form, error;
  };
  // Consent counts only as the exact value "on", so "ON" is refused. The last two show the two
  // answers of parseTenantEmails: an empty list asks for an address, no value reports an invalid
  // one.
  std::vector<Case> cases = {
      {"tenant_name=&tenant_email=a%40x.nz&consent=on", "Tenant+name+and+email+are+required"},
      {"tenant_name=Ann&tenant_email=a%40x.nz&consent=ON", "You+must+agree+to+sign"},
      {"tenant_name=Ann&tenant_email=%2C+%2C&consent=on", "At+least+one+email+is+required"},
      {"tenant_name=Ann&tenant_email=Ann+%3Ca%40x.nz%3E&consent=on", "Invalid+email+address"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(f.create(f.A, doc, c.form).headers.Get("Location"), "/app/documents/" + doc + "/esign?error=" + c.error)
        << c.form;
  // Texts over their length or not UTF-8: the form again with the field's message and what was typed.
  struct Typed {
    // 1001 and 2001 are one character over their limits. The byte pairs FF FE and C0 AF are never
    // valid UTF-8.
    std::string field, value, message;
  } typed[] = {
      {"tenant_name", std::string(100'000, 'n'), "Tenant's full legal name: at most 200 characters, please."},
      {"tenant_name", "Bad\xFF\xFE",
       "Tenant's full legal name: holds characters that could not be read. Please type it again."},
      {"tenant_email", std::string(1001, 'e'), "E-mail addresses: at most 1000 characters, please."},
      {"message", std::string(2001, 'm'), "Message: at most 2000 characters, please."},
      {"message", "Hi\xC0\xAF", "Message: holds characters that could not be read. Please type it again."},
  };
  for (const auto& c : typed) {
    http::Values v;
    v.Set("tenant_name", "Ann");
    v.Set("tenant_email", "a@x.nz");
    v.Set("message", "Please sign");
    v.Set("consent", "on");
    // Overwrites one field of an otherwise valid form, so it has to come after the defaults; the
    // message checked below can then only be about this field.
    v.Set(c.field, c.value);
    auto r = f.create(f.A, doc, v.Encode());
    EXPECT_EQ(r.status, 422) << c.field;
    // The messages contain an apostrophe, so they are compared in the escaped form the page uses.
    EXPECT_NE(r.body.find(html::Escape(c.message)), std::string::npos) << c.field;
    for (const char* k : {"tenant_name", "tenant_email", "message"}) {
      const std::string shown = v.Get(k);
      // Invalid bytes are left out of the check that input comes back as typed; the form's other
      // fields are still checked.
      if (shown.find('\xFF') != std::string::npos || shown.find('\xC0') != std::string::npos) continue;
      // A field may be shown as an input's value or as a textarea's content, so either counts.
      // Overlong texts are expected back whole, not cut to the limit.
      EXPECT_TRUE(r.body.find("value=\"" + html::Escape(shown) + "\"") != std::string::npos ||
                  r.body.find(">" + html::Escape(shown) + "</textarea>") != std::string::npos)
          << c.field << ": " << k << " as typed";
    }
  }
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM signing_requests"), "0");

  // Another owner: 404 everywhere, nothing changes.
  ASSERT_EQ(f.create(f.A, doc, "tenant_name=Ann&tenant_email=a%40x.nz&consent=on").status, 303);
  std::string r = f.requestOf("a@x.nz");
  EXPECT_EQ(f.call(handler::UIESignInitiate, f.B, "GET", "/x", doc).status, 404);
  EXPECT_EQ(f.create(f.B, doc, "tenant_name=Ann&tenant_email=z%40x.nz&consent=on").status, 404);
  EXPECT_EQ(f.call(handler::UIESignStatus, f.B, "GET", "/x", r).status, 404);
  EXPECT_EQ(f.call(handler::UIESignCancel, f.B, "POST", "/x", r).status, 404);
  EXPECT_EQ(f.call(handler::UIESignResend, f.B, "POST", "/x", r).status, 404);
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM signing_requests"), "1");
  // Status and resend count joined into one text: "pending0" shows that neither the cancel nor the
  // resend of the other owner had an effect.
  EXPECT_EQ(f.one("SELECT status || resend_count FROM signing_requests"), "pending0");
  EXPECT_EQ(f.tenant(handler::UIESignTenantPage, "GET", std::string(64, '0')).status, 404);
  // A malformed token gets the same answer as a well-formed one that matches no request.
  EXPECT_EQ(f.tenant(handler::UIESignTenantPage, "GET", "abc").status, 404);

  // A refused invitation: the request stands, the landlord is told to resend, no event says sent.
  f.mail->refuse = true;
  auto refused = f.create(f.A, doc, "tenant_name=Bo&tenant_email=bo%40x.nz&consent=on");
  // Searched for rather than compared whole, because the path holds the new request's id. The
  // address after the bar tells the landlord which invitation failed.
  EXPECT_NE(refused.headers.Get("Location").find("?flash=ERR:flash.esign_invite_failed|bo%40x.nz"), std::string::npos)
      << refused.headers.Get("Location");
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM signing_events WHERE signing_request_id = $1::uuid AND event_type = "
                  "'invitation_sent'",
                  {f.requestOf("bo@x.nz")}),
            "0");
  f.mail->refuse = false;

  // Self-hosted: the landlord is handed over to the cloud; the post is refused.
  f.cfg.AppEnv = "self-hosted";
  // The trailing slash is deliberate input: the redirect below must join the paths with a single
  // slash, and the refusal text names only the host.
  f.cfg.CloudBaseURL = "https://cloud.tallowbrook.test/";
  auto handOver = f.call(handler::UIESignInitiate, f.A, "GET", "/x", doc);
  EXPECT_EQ(handOver.status, 303);
  EXPECT_EQ(handOver.headers.Get("Location"), "https://cloud.tallowbrook.test/app/documents/" + doc + "/esign");
  // A post cannot be handed over like the page, so it gets 409 with a plain text. The "{id}" in
  // that text is literal, not filled in.
  auto post = f.create(f.A, doc, "tenant_name=Ann&tenant_email=a%40x.nz&consent=on");
  EXPECT_EQ(post.status, 409);
  EXPECT_EQ(post.body,
            "Two-party e-sign ceremonies run on cloud.tallowbrook.test - use /app/documents/{id}/esign there.\n");
  f.cfg.AppEnv = "test";
}

// Two posts of one link at the same moment: one tenant signature.
inline void racingPostsCases(Harness& f) {
  std::string doc = f.document(f.A, "race");
  // With two addresses the document stays incomplete after the first signature, so the race is
  // about one request alone.
  ASSERT_EQ(f.create(f.A, doc, "tenant_name=Ann+Lee&tenant_email=a%40x.nz%2Cb%40y.nz&consent=on").status, 303);
  std::string tok = f.mail->tokenFor("a@x.nz");
  std::vector<std::thread> posts;
  // Sized before the threads start: each writes only its own element and the vector never
  // reallocates, so no lock is needed. For the same reason i is captured by value.
  std::vector<http::Response> out(2);
  for (int i = 0; i < 2; ++i)
    posts.emplace_back(
        [&, i] { out[i] = f.tenant(handler::UIESignTenantSign, "POST", tok, "signer_name=Ann+Lee&consent=on"); });
  // Both must have finished before the rows are counted and out is read.
  for (auto& t : posts) t.join();
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM document_signatures WHERE signer_role = 'tenant'"), "1");
  int inactive = 0;
  // Adds 1 for each post turned away. Exactly one must be: 0 would mean both signed, 2 that
  // neither did.
  for (const auto& r : out) inactive += r.headers.Get("Location").ends_with("no+longer+active");
  EXPECT_EQ(inactive, 1);
}

}  // namespace esigntest
