// Landlord-ordered credit checks against the loopback bureau and payment fakes, told once and run
// on SQLite and PostgreSQL. A test file defines its Env (as for applicants_cases.h) first.
#pragma once
#include <thread>

#include "centrix/client.h"
#include "centrix/testing/fake_centrix.h"
#include "handler/applicants/applicants_cases.h"
#include "handler/applicants/credit.h"
#include "handler/applicants/credit_report.h"
#include "handler/portals/applicant_credit.h"
#include "pdf/pdf_inspect_testing.h"
#include "stripe/checkout.h"
#include "stripe/testing/fake_stripe.h"

namespace handler {
namespace creditcases {

using applicantcases::Landlord;

// The store with one kind of statement failing inside the operator scope (a database fault).
struct FaultyQuerier final : store::Querier {
  // Held by reference, so the wrapped querier must outlive this object.
  store::Querier& q;
  std::string failOn;
  FaultyQuerier(store::Querier& inner, std::string f) : q(inner), failOn(std::move(f)) {}
  std::int64_t Exec(std::string_view sql, store::Args args) override {
    // A plain substring match, so failOn must repeat the handler's SQL character for character.
    // The throw comes before the call is passed on, so the failing statement never reaches the
    // database. Query and QueryRow are passed straight through, so a statement run by either
    // cannot be made to fail here.
    if (sql.find(failOn) != std::string_view::npos) throw std::runtime_error("injected fault");
    return q.Exec(sql, args);
  }
  store::Rows Query(std::string_view sql, store::Args args) override { return q.Query(sql, args); }
  store::SingleRow QueryRow(std::string_view sql, store::Args args) override { return q.QueryRow(sql, args); }
  const std::string& OwnerID() const override { return q.OwnerID(); }
  const std::string& ProfileID() const override { return q.ProfileID(); }
};
// Injects the fault by wrapping the querier that WithAdmin hands out; every other call goes to the
// real store untouched. A test can therefore break a statement only if the handler runs it with
// Exec inside WithAdmin.
struct FaultyStore final : store::Store {
  store::Store& db;
  std::string failOn;
  FaultyStore(store::Store& inner, std::string f) : db(inner), failOn(std::move(f)) {}
  std::int64_t ExecNoRLS(std::string_view sql, store::Args args) override { return db.ExecNoRLS(sql, args); }
  void Ping() override { db.Ping(); }
  store::Rows QueryNoRLS(std::string_view sql, store::Args args) override { return db.QueryNoRLS(sql, args); }
  store::SingleRow QueryRowNoRLS(std::string_view sql, store::Args args) override {
    return db.QueryRowNoRLS(sql, args);
  }
  void WithAdmin(store::ScopeFn fn) override {
    // The wrapper lives on the stack for one callback, so fn must not keep a reference to it. The
    // injected exception leaves through db.WithAdmin, as one thrown by the real querier would.
    db.WithAdmin([&](store::Querier& q) {
      FaultyQuerier f(q, failOn);
      fn(f);
    });
  }
  // The owner and profile scopes get the real querier, so the same SQL run in one of them still
  // succeeds.
  void WithOwner(std::string_view o, store::ScopeFn fn) override { db.WithOwner(o, fn); }
  void WithOwnerRead(std::string_view o, store::ScopeFn fn) override { db.WithOwnerRead(o, fn); }
  void WithOwnerTx(std::string_view o, store::TxOptions t, store::ScopeFn fn) override { db.WithOwnerTx(o, t, fn); }
  void WithProfile(std::string_view p, store::ScopeFn fn) override { db.WithProfile(p, fn); }
};

template <class Env>
struct Credit : Landlord<Env> {
  // Members are built before the constructor body runs, so the origins and the port read there
  // already exist.
  centrixfake::FakeCentrix bureau;
  stripefake::FakeStripe pay;
  mailtest::SMTPServer smtp;

  Credit() {
    // The base class depends on Env, so its members are found only through this->. The key is set
    // in the configuration as well as in the client below because an order needs both; ordering()
    // takes them away one at a time.
    this->cfg.StripeSecretKey = "sk_test_fake";
    this->cfg.StripePrices["apply:verified"] = "prod_apply_verified";
    this->cfg.SMTPHost = "127.0.0.1";
    this->cfg.SMTPPort = smtp.port();
    this->cfg.SMTPFrom = "noreply@tallowbrook.test";
    this->h.Payments = stripe::NewHTTPCheckout(pay.origin(), "sk_test_fake");
    this->h.Centrix = centrix::NewHTTPClient(bureau.origin(), "centrix-key", std::chrono::seconds(5));
  }
  // Jane Doe, born 1990-05-01, consenting to credit checks.
  std::string applicant(const std::string& email = "jane@example.com", bool consent = true) {
    const auto p = this->profile("Jane Doe", email);
    // The birth date matters beyond the profile: it is part of the enquiry body that settlement()
    // compares.
    this->db().ExecNoRLS(
        "UPDATE tenant_profiles SET date_of_birth = '1990-05-01', consent_credit_check = $2 WHERE id = $1",
        {p, consent});
    return p;
  }
  // Clears the consent flag and logs a withdrawal dated ago before the test clock's now. Both are
  // needed to test the grace: a cleared flag with no log row is the "never consented" case, which
  // gets none.
  void withdrawn(const std::string& prof, std::chrono::seconds ago) {
    this->db().ExecNoRLS("UPDATE tenant_profiles SET consent_credit_check = false WHERE id = $1", {prof});
    this->db().WithAdmin([&](store::Querier& q) {
      q.Exec(
          "INSERT INTO applicant_consent_log (id, tenant_profile_id, consent_type, consented, ip_address, created_at) "
          "VALUES ($1::uuid, $2::uuid, 'credit_check', false, '127.0.0.1', $3)",
          {runtime::New(), prof, this->now() - ago});
    });
  }
  // Calls the handler directly, without routing, so the share id is given twice: in the path and
  // as the id parameter the router would have filled in.
  http::Response order(const std::string& owner, const std::string& share) {
    return this->call(UIApplicantLLCreditCheckout, owner, "/app/applicants/" + share + "/credit-check", "",
                      {{"id", share}}, {{"_csrf", std::string(64, 'c')}});
  }
  // Waits up to 20 seconds for the enquiry and mail that the view may have started, so that
  // callers can check the database and the fakes at once. The returned body was rendered before
  // that wait; to see a new report on the page, view it a second time.
  http::Response view(const std::string& owner, const std::string& share) {
    auto res = this->call(UIApplicantViewDetail, owner, "/app/applicants/" + share, "", {{"id", share}});
    runtime::WaitForBackgroundTasks(std::chrono::seconds(20));
    return res;
  }
  // status|stripe_charge_id|refund_id|amount of the owner's newest order for the profile ("" when none).
  std::string orderRow(const std::string& owner, const std::string& prof) {
    // These stay empty when there is no row to scan, and the empty status is then what tells "no
    // order" from an order with empty columns.
    std::string status, charge, refund;
    long long amount = 0;
    this->db().WithAdmin([&](store::Querier& q) {
      q.QueryRow(
           "SELECT status, COALESCE(stripe_charge_id, ''), COALESCE(refund_id, ''), amount_cents FROM "
           "credit_report_requests WHERE owner_id = $1 AND tenant_profile_id = $2 ORDER BY requested_at DESC LIMIT 1",
           {owner, prof})
          .TryScan(status, charge, refund, amount);
    });
    return status.empty() ? "" : status + "|" + charge + "|" + refund + "|" + std::to_string(amount);
  }
  // Gives the newest stored report as raw text. An empty result means either no cache row or a row
  // whose report never arrived; the two are not told apart.
  std::string cached(const std::string& prof) {
    std::string raw;
    this->db().WithAdmin([&](store::Querier& q) {
      q.QueryRow(
           "SELECT COALESCE(raw_response, '') FROM credit_report_cache WHERE tenant_profile_id = $1 "
           "ORDER BY requested_at DESC LIMIT 1",
           {prof})
          .TryScan(raw);
    });
    return raw;
  }
  // Cuts out the text between the first two bars. For "pending_payment|cs_test_1||2000" the bars
  // are at 15 and 25, which leaves the 9 characters "cs_test_1". Call it before the paid session
  // is settled, since the same column then holds the payment intent. With no order the result is
  // empty.
  std::string sessionOf(const std::string& owner, const std::string& prof) {
    auto row = orderRow(owner, prof);
    auto a = row.find('|'), b = row.find('|', a + 1);
    return row.substr(a + 1, b - a - 1);
  }
  // Counts the orders of all owners and profiles, so a refused order that left a row under any of
  // them would show.
  long long orders() {
    long long n = 0;
    this->db().WithAdmin(
        [&](store::Querier& q) { q.QueryRow("SELECT COUNT(*) FROM credit_report_requests").TryScan(n); });
    return n;
  }
  // The whole redirect target, not just the flash: for an accepted order this is the payment
  // page's address.
  std::string flashOf(const http::Response& res) { return res.headers.Get("Location"); }
};

// The paid report on the applicant's page and as a PDF, for the landlord who ordered it alone.
template <class Env>
void reportShown() {
  Credit<Env> t;
  const std::string A = t.env.ownerA, B = t.env.ownerB;
  const auto jane = t.applicant();
  // Both landlords hold a share from the start, so what separates them below is the paid order and
  // not access to the applicant.
  const auto share = t.share(jane, A, 1), shareB = t.share(jane, B, 1);
  auto pdfOf = [&](const std::string& owner, const std::string& id) {
    return t.call(UIApplicantCreditReportPDF, owner, "/app/applicants/" + id + "/credit-report.pdf", "", {{"id", id}});
  };
  EXPECT_EQ(pdfOf(A, share).status, 404);  // nothing ordered yet
  ASSERT_EQ(t.order(A, share).status, 303);
  EXPECT_EQ(pdfOf(A, share).status, 404);  // ordered, not paid
  t.pay.setSession("cs_test_1", "paid");
  t.view(A, share);
  // The view before this one settled the payment and waited for the enquiry; this one renders the
  // stored report.
  const std::string page = t.view(A, share).body;
  const size_t at = page.find("data-credit-report");
  ASSERT_NE(at, std::string::npos) << page;
  const size_t end = page.find("credit-report.pdf", at);
  ASSERT_NE(end, std::string::npos);
  // Only the card is searched, so a value printed elsewhere on the page cannot satisfy a check.
  // The cut ends just before the PDF's file name, which is why the last expected string is the
  // link's path up to its final slash.
  const std::string card = page.substr(at, end - at);
  for (const std::string& shown :
       std::vector<std::string>{">Credit score</dt><dd class=\"text-gray-900\">712<",
                                ">Bureau status</dt><dd class=\"text-gray-900\">complete<",
                                ">Report date</dt><dd class=\"text-gray-900\">15 Jun 2025<",
                                ">referenceId</dt><dd class=\"text-gray-900\">keep<",
                                ">b</dt><dd class=\"text-gray-900\">1<", ">a</dt><dd class=\"text-gray-900\">2<",
                                "href=\"/app/applicants/" + share + "/"})
    EXPECT_NE(card.find(shown), std::string::npos) << shown << "\n" << card;
  // The nested object arrives with b before a; sorting its members by name would swap them.
  EXPECT_LT(card.find(">b</dt>"), card.find(">a</dt>"));  // in the bureau's order

  auto pdf = pdfOf(A, share);
  ASSERT_EQ(pdf.status, 200) << pdf.body;
  EXPECT_EQ(pdf.headers.Get("Content-Type"), "application/pdf");
  const auto read = pdftest::inspect(pdf.body);
  EXPECT_EQ(read.check, 0);
  for (const char* text : {"CREDIT REPORT", "Jane Doe", "712", "complete", "15 Jun 2025", "referenceId", "keep"})
    EXPECT_NE(read.text.find(text), std::string::npos) << text << "\n" << read.text;

  // Another landlord, with a share of the same applicant but no order of its own, sees none of it;
  // nor does anyone through the first landlord's share.
  EXPECT_EQ(pdfOf(B, shareB).status, 404);
  // Owning some share of the applicant is not enough: the id in the path must be the caller's own
  // share.
  EXPECT_EQ(pdfOf(B, share).status, 404);
  EXPECT_EQ(t.view(B, shareB).body.find("data-credit-report"), std::string::npos);
  // A well-formed id that matches nothing and a malformed one get the same answer.
  EXPECT_EQ(pdfOf(A, runtime::New()).status, 404);
  EXPECT_EQ(pdfOf(A, "not-an-id").status, 404);
  // Once that landlord pays too, the stored report is theirs to read as well.
  ASSERT_EQ(t.order(B, shareB).status, 303);
  // The session id is read back from the order, since it differs from the one the first landlord's
  // order received.
  t.pay.setSession(t.sessionOf(B, jane), "paid");
  t.view(B, shareB);
  EXPECT_EQ(pdfOf(B, shareB).status, 200);
}

// The order: the checkout it creates, and every refusal before money is asked for.
template <class Env>
void ordering() {
  Credit<Env> t;
  const std::string A = t.env.ownerA, B = t.env.ownerB;
  const auto jane = t.applicant();
  const auto share = t.share(jane, A, 1);
  const std::string back = "/app/applicants/" + share + "?flash=";

  auto res = t.order(A, share);
  EXPECT_EQ(res.status, 303);
  EXPECT_EQ(t.flashOf(res), t.pay.origin() + "/pay/cs_test_1");
  // Until payment the stripe_charge_id column holds the checkout session's id; the empty field
  // after it is the refund.
  EXPECT_EQ(t.orderRow(A, jane), "pending_payment|cs_test_1||2000");
  auto created = t.pay.requests("POST", "/v1/checkout/sessions");
  ASSERT_EQ(created.size(), 1u);
  const auto form = http::ParseQuery(created[0].body);
  EXPECT_EQ(form.Get("success_url"),
            "https://tallowbrook.test/app/applicants/" + share + "?flash=flash.credit_check_ordered");
  EXPECT_EQ(form.Get("cancel_url"),
            "https://tallowbrook.test/app/applicants/" + share + "?flash=ERR:flash.payment_cancelled");
  EXPECT_EQ(form.Get("metadata[owner_id]"), A);
  EXPECT_EQ(form.Get("metadata[profile_id]"), jane);
  // Read from the database so that the check holds for whatever address the environment gave this
  // owner.
  std::string ownerEmail;
  t.db().QueryRowNoRLS("SELECT COALESCE(email, '') FROM owners WHERE id = $1", {A}).TryScan(ownerEmail);
  EXPECT_EQ(form.Get("customer_email"), ownerEmail);
  // While the first order awaits payment, a second one goes back to the applicant page, and the
  // next check shows that no second checkout session was created.
  EXPECT_EQ(t.flashOf(t.order(A, share)), back + "flash.credit_check_pending_exists");
  EXPECT_EQ(t.pay.requests("POST", "/v1/checkout/sessions").size(), 1u);

  // Refusals: the answer, and no order left behind.
  struct Case {
    const char* name;
    // Runs just before the order is placed, and may also break the configuration or a fake that
    // the other cases share.
    std::function<std::string()> setup;  // gives the share id to order on
    // Restores what setup broke; left null when setup changed nothing shared.
    std::function<void()> undo;
    std::string want;  // "404" or the flash
  };
  // Makes a new applicant for each case. Jane already has an order awaiting payment, which could
  // be answered with the pending flash instead of the refusal being tested.
  const auto other = [&](bool consent) {
    return t.share(t.applicant("j" + runtime::New().substr(0, 8) + "@example.com", consent), A, 1);
  };
  // A copy, not a reference, so the undo steps can put back the values that a setup cleared.
  auto keep = t.cfg;
  const std::vector<Case> cases = {
      {"short id", [&] { return share.substr(1); }, nullptr, "404"},
      {"hyphen out of place",
       [&] {
         // Position 8 of a UUID's text is its first hyphen. Swapping it with the next character
         // keeps the length and the set of characters, so a check of those alone would let this id
         // pass.
         std::string s = share;
         std::swap(s[8], s[9]);
         return s;
       },
       nullptr, "404"},
      {"revoked", [&] { return t.share(jane, A, 1, "tenant", true); }, nullptr, "404"},
      {"expired", [&] { return t.share(jane, A, 1, "tenant", false, true); }, nullptr, "404"},
      {"awaiting the applicant", [&] { return t.share(jane, A, 1, "landlord"); }, nullptr, "404"},
      {"another landlord's share", [&] { return t.share(jane, B, 1); }, nullptr, "404"},
      {"never consented", [&] { return other(false); }, nullptr, "ERR:flash.credit_check_no_consent"},
      {"withdrawn 61 s ago",
       [&] {
         auto s = other(true);
         std::string prof;
         t.db()
             .QueryRowNoRLS("SELECT CAST(tenant_profile_id AS TEXT) FROM profile_shares WHERE id = $1", {s})
             .TryScan(prof);
         // One second past kConsentGrace; the 60 second case after the loop tests the other side
         // of the limit.
         t.withdrawn(prof, std::chrono::seconds(61));
         return s;
       },
       nullptr, "ERR:flash.credit_check_no_consent"},
      {"no secret key",
       [&] {
         // The checkout client stays in place here, and the next case does the reverse, so each
         // condition is shown to refuse the order by itself.
         t.cfg.StripeSecretKey.clear();
         return other(true);
       },
       [&] { t.cfg = keep; }, "ERR:flash.payments_not_configured"},
      {"no checkout client",
       [&] {
         t.h.Payments.reset();
         return other(true);
       },
       [&] { t.h.Payments = stripe::NewHTTPCheckout(t.pay.origin(), "sk_test_fake"); },
       "ERR:flash.payments_not_configured"},
      {"no bureau client",
       [&] {
         t.h.Centrix.reset();
         return other(true);
       },
       [&] { t.h.Centrix = centrix::NewHTTPClient(t.bureau.origin(), "centrix-key"); },
       "ERR:flash.payments_not_configured"},
      {"no product",
       [&] {
         t.cfg.StripePrices.clear();
         return other(true);
       },
       [&] { t.cfg = keep; }, "ERR:flash.product_not_configured"},
      {"checkout refused",
       [&] {
         // This refusal comes from the payment service and not from a check made beforehand, so
         // the unchanged order count shows that a failed checkout leaves no row.
         t.pay.setMode("create-fail");
         return other(true);
       },
       [&] { t.pay.setMode("ok"); }, "ERR:flash.credit_check_error"},
  };
  const long long before = t.orders();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string s = k.setup();
    auto r = t.order(A, s);
    // Undone right after the call, before any check, so the next case starts from a working setup.
    if (k.undo) k.undo();
    if (k.want == "404") {
      EXPECT_EQ(r.status, 404);
      EXPECT_EQ(r.body, "404 page not found");
    } else {
      EXPECT_EQ(t.flashOf(r), "/app/applicants/" + s + "?flash=" + k.want);
    }
    EXPECT_EQ(t.orders(), before);
  }
  // A withdrawal 60 s ago still lets the order through (the enquiry itself checks again).
  auto s60 = other(true);
  std::string p60;
  t.db().QueryRowNoRLS("SELECT CAST(tenant_profile_id AS TEXT) FROM profile_shares WHERE id = $1", {s60}).TryScan(p60);
  t.withdrawn(p60, std::chrono::seconds(60));
  EXPECT_EQ(t.order(A, s60).status, 303);
  // Compares the 16 characters of "pending_payment|" and leaves out the session number, which
  // depends on how many sessions came before.
  EXPECT_EQ(t.orderRow(A, p60).substr(0, 16), "pending_payment|");
}

// Settlement on the next view: the enquiry, the stored report, the mail, reuse for a second
// landlord, and each failure after payment refunded.
template <class Env>
void settlement() {
  Credit<Env> t;
  const std::string A = t.env.ownerA, B = t.env.ownerB;
  const auto jane = t.applicant();
  const auto share = t.share(jane, A, 1);
  ASSERT_EQ(t.order(A, share).status, 303);
  // Still open: nothing moves.
  t.view(A, share);
  EXPECT_EQ(t.orderRow(A, jane), "pending_payment|cs_test_1||2000");
  // Two views of the paid session at once run one enquiry.
  t.pay.setSession("cs_test_1", "paid");
  {
    // Both threads call the settlement directly, without the page handler, so they compete for the
    // same paid order.
    std::thread a([&] { checkAndActivateLLCreditCheck(t.h, A, jane); });
    std::thread b([&] { checkAndActivateLLCreditCheck(t.h, A, jane); });
    // Both must be joined before the block ends: destroying a joinable std::thread terminates the
    // program.
    a.join();
    b.join();
  }
  // This view also waits for the enquiry that the threads set off; counting enquiries before it
  // could be too early.
  auto page = t.view(A, share);
  EXPECT_EQ(page.status, 200);
  ASSERT_EQ(t.bureau.enquiries(), 1u);
  EXPECT_EQ(t.bureau.requests()[0].body,
            R"({"dateOfBirth":"1990-05-01","email":"jane@example.com","firstName":"Jane","lastName":"Doe"})");
  // The top-level reference id is gone and the remaining members are in name order, while the
  // nested object keeps both its own referenceId and its order, b before a.
  EXPECT_EQ(t.cached(jane), R"({"detail":{"referenceId":"keep","b":1,"a":2},"score":712,"status":"complete"})");
  // Settlement replaced the session id with the payment intent, which is what a later refund is
  // made against.
  EXPECT_EQ(t.orderRow(A, jane), "ready|pi_1||2000");
  auto mails = t.smtp.messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("Subject: Credit report ready"), std::string::npos);
  EXPECT_NE(applicantcases::mailText(mails[0]).find("https://tallowbrook.test/app/applicants/" + share),
            std::string::npos);
  EXPECT_NE(t.view(A, share).body.find("Credit report ready"), std::string::npos);
  // With a ready report, a repeat order by the same landlord is turned away instead of being
  // charged again.
  EXPECT_EQ(t.flashOf(t.order(A, share)), "/app/applicants/" + share + "?flash=flash.credit_check_already_have");

  // A second landlord within 30 days: paid, ready at once with the stored report, no enquiry, no mail.
  const auto shareB = t.share(jane, B, 1);
  ASSERT_EQ(t.order(B, shareB).status, 303);
  t.pay.setSession(t.sessionOf(B, jane), "paid-expanded");
  t.view(B, shareB);
  EXPECT_EQ(t.orderRow(B, jane).substr(0, 6), "ready|");
  EXPECT_EQ(t.bureau.enquiries(), 1u);
  EXPECT_EQ(t.smtp.messages().size(), 1u);

  // Failures after payment, each with its refund.
  struct Case {
    const char* name;
    const char* sessionState;
    std::function<void(const std::string& prof)> before;  // after the order, before the view
    std::function<void()> after;
    bool enquiry;   // whether the bureau is asked
    bool refunded;  // refund_id "re_…"
  };
  const std::vector<Case> cases = {
      {"withdrawn after payment", "paid", [&](const std::string& p) { t.withdrawn(p, std::chrono::seconds(1)); },
       nullptr, false, true},
      {"bureau 500", "paid", [&](const std::string&) { t.bureau.setMode("error500"); }, [&] { t.bureau.setMode("ok"); },
       true, true},
      {"paid without a payment intent", "paid-no-intent", [&](const std::string&) { t.bureau.setMode("bad-json"); },
       [&] { t.bureau.setMode("ok"); }, true, false},
      {"refund refused", "paid",
       [&](const std::string&) {
         // Two faults at once: the enquiry fails and then so does its refund. The order must still
         // end as failed, with an empty refund id.
         t.bureau.setMode("created");
         t.pay.setMode("refund-fail");
       },
       [&] {
         t.bureau.setMode("ok");
         t.pay.setMode("ok");
       },
       true, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // A new applicant for each case, so no stored report can answer the order in place of an
    // enquiry.
    const auto prof = t.applicant(std::string("x") + runtime::New().substr(0, 8) + "@example.com");
    const auto s = t.share(prof, A, 1);
    ASSERT_EQ(t.order(A, s).status, 303);
    const std::string session = t.sessionOf(A, prof);
    t.pay.setSession(session, k.sessionState);
    // The fakes keep their records across cases, so the checks below compare against these counts
    // and not against fixed numbers.
    const size_t enquiries = t.bureau.enquiries(), refunds = t.pay.requests("POST", "/v1/refunds").size();
    k.before(prof);
    t.view(A, s);
    // Safe to reset here because the view has already waited for the background enquiry; resetting
    // earlier could let a late enquiry succeed.
    if (k.after) k.after();
    EXPECT_EQ(t.bureau.enquiries(), enquiries + (k.enquiry ? 1 : 0));
    const std::string row = t.orderRow(A, prof);
    EXPECT_EQ(row.substr(0, 7), "failed|") << row;
    // The fake gives a session and its payment intent the same number. Dropping the 8 characters
    // of "cs_test_" turns cs_test_3 into pi_3.
    const std::string pi = "pi_" + session.substr(8);
    if (k.refunded) {
      EXPECT_NE(row.find("|" + pi + "|re_"), std::string::npos) << row;
      auto refundCalls = t.pay.requests("POST", "/v1/refunds");
      ASSERT_EQ(refundCalls.size(), refunds + 1);
      EXPECT_EQ(refundCalls.back().body, "payment_intent=" + pi + "&reason=requested_by_customer");
    } else {
      // Two bars directly before the amount mean that the refund column is empty, whatever the
      // charge column holds.
      EXPECT_EQ(row.substr(row.size() - 6), "||2000") << row;
    }
    EXPECT_EQ(t.cached(prof), "");  // a failed enquiry leaves no report
  }
  // Still the one mail for Jane's report: no failed order has sent any.
  EXPECT_EQ(t.smtp.messages().size(), 1u);

  // Database faults never keep money without a report: a cache row that cannot be made fails and
  // refunds the paid order; a session id that cannot be stored drops the order before payment.
  {
    const auto prof = t.applicant("cachefault@example.com");
    const auto s = t.share(prof, A, 1);
    // Ordered and paid through the real store, so the fault strikes only at settlement.
    ASSERT_EQ(t.order(A, s).status, 303);
    const std::string session = t.sessionOf(A, prof);
    t.pay.setSession(session, "paid");
    const size_t enquiries = t.bureau.enquiries();
    FaultyStore faulty(t.db(), "INSERT INTO credit_report_cache");
    t.h.DB = &faulty;
    t.view(A, s);
    // The handler holds a plain pointer to a local object, so it must be pointed back before the
    // block ends. The view above has waited for its background tasks, which might otherwise still
    // be using the faulty store.
    t.h.DB = t.env.db();
    EXPECT_EQ(t.bureau.enquiries(), enquiries);
    EXPECT_NE(t.orderRow(A, prof).find("failed|pi_" + session.substr(8) + "|re_"), std::string::npos)
        << t.orderRow(A, prof);

    const auto prof2 = t.applicant("sessionfault@example.com");
    const auto s2 = t.share(prof2, A, 1);
    FaultyStore noSession(t.db(), "SET stripe_charge_id = $3 WHERE id = $1 AND owner_id = $2");
    // Matches the statement that stores the session id on the order. Without that id no later view
    // could look up the payment, so the order is dropped and the landlord is not sent to pay.
    t.h.DB = &noSession;
    auto r = t.order(A, s2);
    t.h.DB = t.env.db();
    EXPECT_EQ(t.flashOf(r), "/app/applicants/" + s2 + "?flash=ERR:flash.credit_check_error");
    EXPECT_EQ(t.orderRow(A, prof2), "");
  }

  // Sessions that ended unpaid delete the order; one that cannot be read is left for later.
  for (const char* state : {"expired", "complete-unpaid", "500"}) {
    SCOPED_TRACE(state);
    const auto prof = t.applicant(std::string("y") + runtime::New().substr(0, 8) + "@example.com");
    const auto s = t.share(prof, A, 1);
    ASSERT_EQ(t.order(A, s).status, 303);
    t.pay.setSession(t.sessionOf(A, prof), state);
    t.view(A, s);
    // A session that cannot be read may yet turn out to be paid, so its order is kept for a later
    // view.
    if (std::string(state) == "500") EXPECT_EQ(t.orderRow(A, prof).substr(0, 16), "pending_payment|");
    else EXPECT_EQ(t.orderRow(A, prof), "");
  }
  // Owner B's view never settles A's order.
  const auto prof = t.applicant("z@example.com");
  // Both owners share the same profile, so a settlement that looked up orders by profile alone
  // would pick up A's order on B's view.
  const auto sA = t.share(prof, A, 1), sB = t.share(prof, B, 1);
  ASSERT_EQ(t.order(A, sA).status, 303);
  t.pay.setSession(t.sessionOf(A, prof), "paid");
  t.view(B, sB);
  EXPECT_EQ(t.orderRow(A, prof).substr(0, 16), "pending_payment|");
}

// The sweep: a paid order whose report has not come after 30 minutes is failed and refunded.
template <class Env>
void sweep() {
  Credit<Env> t;
  const std::string A = t.env.ownerA;
  // Writes the rows of a paid order directly, since one placed through the checkout would carry
  // the present time and could not be made 31 minutes old.
  auto paidOrder = [&](std::chrono::minutes ago, const char* pi) {
    const auto prof = t.applicant(std::string(pi) + "@example.com");
    // Both ids are made up front because the request row names its cache row.
    const std::string cache = runtime::New(), request = runtime::New();
    const auto at = t.now() - ago;
    t.db().WithAdmin([&](store::Querier& q) {
      q.Exec(
          "INSERT INTO credit_report_cache (id, tenant_profile_id, requested_at, expires_at) VALUES ($1::uuid, $2::uuid, $3, $4)",
          {cache, prof, at, at + std::chrono::hours(24 * 30)});
      q.Exec(
          "INSERT INTO credit_report_requests (id, cache_id, tenant_profile_id, owner_id, stripe_charge_id, amount_cents, "
          "status, requested_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5, 2000, 'pending_report', $6)",
          {request, cache, prof, A, pi, at});
    });
    return prof;
  };
  // One minute on either side of kReportTimeout: 31 minutes is swept and 29 is left alone.
  const auto stale = paidOrder(std::chrono::minutes(31), "pi_91");
  const auto fresh = paidOrder(std::chrono::minutes(29), "pi_92");
  EXPECT_EQ(SweepStaleCreditChecks(t.h), 1);
  EXPECT_EQ(t.orderRow(A, stale), "failed|pi_91|re_1|2000");
  EXPECT_EQ(t.orderRow(A, fresh), "pending_report|pi_92||2000");
  EXPECT_EQ(SweepStaleCreditChecks(t.h), 0);
  // A failed order is never failed (or refunded) twice.
  std::string id;
  t.db().WithAdmin([&](store::Querier& q) {
    q.QueryRow("SELECT CAST(id AS TEXT) FROM credit_report_requests WHERE tenant_profile_id = $1", {stale}).TryScan(id);
  });
  // Called directly on an order that has already failed; the refund count below must stay at the
  // single refund made by the sweep.
  failCreditRequest(t.h, id, "again");
  EXPECT_EQ(t.pay.requests("POST", "/v1/refunds").size(), 1u);
}

// The applicant's consent page and its log.
template <class Env>
void consent() {
  // The plain landlord setup is enough here, as saving consent is tested without the bureau,
  // payment or mail fakes.
  Landlord<Env> t;
  const auto p = t.profile("Jane Doe", "jane@example.com");
  auto save = [&](std::vector<std::pair<std::string, std::string>> form) {
    http::Request req;
    req.method = "POST";
    http::SetTarget(req, "/nz/apply/profile/consent");
    http::Values v;
    v.Add("_csrf", std::string(64, 'c'));
    for (auto& [k, val] : form) v.Add(k, val);
    req.headers.Add("Content-Type", "application/x-www-form-urlencoded");
    req.body = v.Encode();
    req.ctx.profileID = p;
    req.ctx.locale = "en";
    req.ctx.clientIP = "203.0.113.9";
    http::Response res;
    UIApplicantConsentUpdate(t.h, req, res);
    return res.headers.Get("Location");
  };
  auto page = [&] {
    http::Request req;
    req.method = "GET";
    http::SetTarget(req, "/apply/credit?flash=flash.consent_saved");
    req.ctx.profileID = p;
    req.ctx.locale = "en";
    req.ctx.csrfToken = std::string(64, 'c');
    http::Response res;
    UIApplicantCreditPage(t.h, req, res);
    return res.body;
  };
  auto log = [&] {
    std::string out;
    t.db().WithAdmin([&](store::Querier& q) {
      // Rows written by one save can share a timestamp, so the type breaks the tie; descending
      // order puts credit_check before background_check. The CASE gives 1 or 0 on either database,
      // whatever its own form of a boolean.
      auto rows = q.Query(
          "SELECT consent_type, CASE WHEN consented THEN 1 ELSE 0 END, ip_address FROM applicant_consent_log "
          "WHERE tenant_profile_id = $1 ORDER BY created_at, consent_type DESC",
          {p});
      while (rows.Next()) {
        std::string type, ip;
        int given = 0;
        rows.Scan(type, given, ip);
        out += type + "=" + std::to_string(given) + "@" + ip + ";";
      }
    });
    return out;
  };
  EXPECT_EQ(page().find("checked"), std::string::npos);
  struct Step {
    std::vector<std::pair<std::string, std::string>> form;
    // Just the rows this step adds; an empty string means that nothing changed and so nothing is
    // logged.
    std::string addedToLog;
  };
  // Traced in order: both given adds two rows; the same form again adds none; leaving out the
  // credit box withdraws it and logs that alone; in the last step "on" and "11" do not count as
  // given, so background is withdrawn while credit, already withdrawn, adds no row.
  const std::vector<Step> steps = {
      {{{"consent_credit_check", "1"}, {"consent_background_check", "1"}},
       "credit_check=1@203.0.113.9;background_check=1@203.0.113.9;"},
      {{{"consent_credit_check", "1"}, {"consent_background_check", "1"}}, ""},
      {{{"consent_background_check", "1"}}, "credit_check=0@203.0.113.9;"},
      {{{"consent_credit_check", "on"}, {"consent_background_check", "11"}}, "background_check=0@203.0.113.9;"},
  };
  std::string expected;
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    // Moves the clock on so that each step's rows sort after those of the step before.
    t.env.clock.Advance(std::chrono::seconds(1));
    EXPECT_EQ(save(steps[i].form), "/apply/credit?flash=flash.consent_saved");
    // The whole log is compared each time, so a step that altered or removed earlier rows would
    // fail too.
    expected += steps[i].addedToLog;
    EXPECT_EQ(log(), expected);
  }
  // The last step left both consents withdrawn, so the two ticked boxes counted below come from
  // this save.
  save({{"consent_credit_check", "1"}, {"consent_background_check", "1"}});
  const std::string body = page();
  EXPECT_NE(body.find("Consent preferences saved."), std::string::npos);
  EXPECT_EQ(applicantcases::count(body, " checked"), 2);
  EXPECT_NE(body.find("action=\"/apply/profile/consent\""), std::string::npos);
}

}  // namespace creditcases
}  // namespace handler
