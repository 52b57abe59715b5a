// Actions held until their e-mail is confirmed, told once and run on SQLite and on PostgreSQL:
// creation with its hourly shares and its mail (a real SMTP server on loopback), the link's page
// and its one release through a kind registered here, the releaser's transaction, and the account
// opened from a confirmed enquiry. A test file defines its Env (db(), clock) before including this.
#pragma once
#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "auth/signed_link.h"
#include "handler/portals/applicant_auth_cases.h"
#include "runtime/log.h"

namespace handler {
namespace pendingcases {

using applicantcases::Portal;
using ::testing::HasSubstr;

inline constexpr std::string_view kTestKind = "test_echo";
// The test kind: writes a waitlist row inside the claim's transaction, then fails when asked to
// (after its write); after the commit it answers "released <address>".
inline std::atomic<bool> failRelease{false};
inline std::atomic<int> releases{0};
inline void registerTestKind() {
  registerPendingKind(std::string(kTestKind), {[](Handler&, store::Querier& tx, http::Request&, http::Response& res,
                                                  const std::string& payload) -> PendingAfterCommit {
                                                 auto j = nlohmann::json::parse(payload);
                                                 tx.Exec("INSERT INTO waitlist_signups (email) VALUES ($1)",
                                                         {j.value("w", "")});
                                                 res.body = "half-written";
                                                 if (failRelease.load())
                                                   throw std::runtime_error("test releaser refused");
                                                 ++releases;
                                                 return [w = j.value("w", "")](http::Request&, http::Response& res) {
                                                   res.status = 200;
                                                   res.body = "released " + w;
                                                 };
                                               },
                                               "verify.confirm_generic", "verify.confirm_title"});
  // A kind the confirm page knows but nothing can carry out.
  registerPendingKind("test_no_releaser", {nullptr, "verify.confirm_generic", "verify.confirm_title"});
}

template <class Env>
struct Site : Portal<Env> {
  Site() { registerTestKind(); }
  std::string create(const std::string& email, const std::string& ip, const std::string& payload = R"({"w":"w@x.nz"})",
                     std::string kind = std::string(kTestKind), PendingCreated want = PendingCreated::Created) {
    std::string id;
    EXPECT_EQ(createPendingAction(this->h, {kind, email, ip, payload, "Confirm your request", "Press the button."},
                                  &id),
              want);
    return id;
  }
  std::string tokenOf(const std::string& id) {
    const std::string link = pendingActionLink(this->h, id);
    return link.substr(link.rfind('/') + 1);
  }
  applicantcases::Page get(const std::string& tok) {
    return this->call(UIVerifyActionConfirm, "GET", "/confirm/" + tok, {}, {{"token", tok}});
  }
  applicantcases::Page post(const std::string& tok) {
    return this->call(UIVerifyActionRelease, "POST", "/confirm/" + tok, {}, {{"token", tok}});
  }
  applicantcases::Page spinup(const std::string& tok) {
    return this->call(UIVerifyActionSpinup, "POST", "/confirm/" + tok + "/spinup", {}, {{"token", tok}});
  }
  std::string pendingOf(const std::string& id) {
    return this->one(
        "SELECT CASE WHEN consumed_at IS NULL THEN 'pending' ELSE 'consumed' END FROM "
        "pending_verified_actions WHERE id = $1",
        {id});
  }
};

// The log lines written while f runs.
template <class F>
std::string loggedBy(F&& f) {
  std::string text;
  logging::SetCapture(&text);
  try {
    f();
  } catch (...) {
    logging::SetCapture(nullptr);
    throw;
  }
  logging::SetCapture(nullptr);
  return text;
}

inline int linesWith(const std::string& text, std::string_view what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

template <class Env>
void creationAndShares() {
  Site<Env> s;
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(s.create(" Alice@Example.com ", "198.51.100.1"));
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM pending_verified_actions WHERE verify_email = 'alice@example.com'"), "3");
  auto mails = s.newMails();
  ASSERT_EQ(mails.size(), 3u);
  // The mails go out on background tasks, in any order: each link in one of them.
  std::string all;
  for (auto& m : mails) {
    EXPECT_THAT(m, HasSubstr("Subject: Confirm your request"));
    all += applicantcases::mailBody(m) + "\n";
  }
  for (auto& id : ids) EXPECT_THAT(all, HasSubstr("https://tallowbrook.test/confirm/" + s.tokenOf(id) + "\n"));
  // The fourth for the address within the hour: the same answer, nothing stored or sent, one line
  // in the log.
  std::string log = loggedBy([&] {
    EXPECT_EQ(s.create("alice@example.com", "198.51.100.2", R"({"w":"w@x.nz"})", std::string(kTestKind),
                       PendingCreated::Limited),
              "");
  });
  EXPECT_EQ(linesWith(log, "createPendingAction: rate limited"), 1) << log;
  EXPECT_EQ(linesWith(log, "per=email"), 1) << log;
  EXPECT_TRUE(s.newMails().empty());
  // Eight from one client address over several addresses, the ninth dropped.
  for (int i = 0; i < 8; ++i) s.create("p" + std::to_string(i) + "@example.com", "203.0.113.5");
  EXPECT_EQ(s.newMails().size(), 8u);
  log = loggedBy([&] {
    EXPECT_EQ(s.create("p9@example.com", "203.0.113.5", R"({"w":"w@x.nz"})", std::string(kTestKind),
                       PendingCreated::Limited),
              "");
  });
  EXPECT_EQ(linesWith(log, "createPendingAction: rate limited"), 1) << log;
  EXPECT_EQ(linesWith(log, "per=ip"), 1) << log;
  EXPECT_TRUE(s.newMails().empty());
  // An hour later both shares are free again.
  s.env.clock.Advance(std::chrono::minutes(61));
  EXPECT_NE(s.create("p9@example.com", "203.0.113.5"), "");
  EXPECT_NE(s.create("alice@example.com", ""), "");
  EXPECT_EQ(s.newMails().size(), 2u);
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM pending_verified_actions"), "13");
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM pending_verified_actions WHERE created_ip IS NULL"), "1");
  // Addresses that could carry a header of their own, or are none, store nothing.
  for (std::string bad : {"a@b.nz\r\nBcc: x@y.nz", "a@b.nz\nx", "no-at-sign", "", "a b@c.nz"})
    EXPECT_THROW(createPendingAction(s.h, {std::string(kTestKind), bad, "", "{}", "s", "i"}), std::runtime_error)
        << bad;
  // Self-hosted without a public address: not configured, nothing stored.
  s.cfg.AppEnv = "self-hosted";
  s.cfg.PublicBaseURL.clear();
  s.create("solo@example.com", "", R"({"w":"w@x.nz"})", std::string(kTestKind), PendingCreated::NotConfigured);
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM pending_verified_actions WHERE verify_email = 'solo@example.com'"), "0");
  // With one, the link starts there.
  s.cfg.PublicBaseURL = "https://home.example.nz";
  const std::string id = s.create("solo@example.com", "");
  EXPECT_EQ(pendingActionLink(s.h, id).rfind("https://home.example.nz/confirm/", 0), 0u);
  s.newMails();
}

template <class Env>
void confirmAndRelease() {
  Site<Env> s;
  releases = 0;
  failRelease = false;
  const std::string id = s.create("bob@example.com", "");
  const std::string tok = s.tokenOf(id);
  for (int i = 0; i < 2; ++i) {
    auto g = s.get(tok);
    EXPECT_EQ(g.res.status, 200);
    EXPECT_TRUE(g.has("Confirm your enquiry"));
    EXPECT_TRUE(g.has("action=\"/confirm/" + html::Escape(tok) + "\""));
    EXPECT_FALSE(g.has("/spinup"));
  }
  EXPECT_EQ(s.pendingOf(id), "pending");
  // A failing releaser: 500, its write rolled back with the claim, the link still live.
  failRelease = true;
  auto f = s.post(tok);
  EXPECT_EQ(f.res.status, 500);
  EXPECT_EQ(f.res.body, "Something went wrong completing that. Please try again later.");
  EXPECT_EQ(s.pendingOf(id), "pending");
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM waitlist_signups"), "0");
  failRelease = false;
  auto ok = s.post(tok);
  EXPECT_EQ(ok.res.status, 200);
  EXPECT_EQ(ok.res.body, "released w@x.nz");
  EXPECT_EQ(releases.load(), 1);
  EXPECT_EQ(s.pendingOf(id), "consumed");
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM waitlist_signups"), "1");
  for (auto& p : {s.post(tok), s.get(tok)}) {
    EXPECT_EQ(p.res.status, 200);
    EXPECT_TRUE(p.has("This link is no longer valid"));
  }
  EXPECT_EQ(releases.load(), 1);
  // Two posts of one link at once: one release.
  const std::string id2 = s.create("carol@example.com", "", R"({"w":"c@x.nz"})");
  const std::string tok2 = s.tokenOf(id2);
  std::vector<applicantcases::Page> pages(2);
  {
    std::vector<std::thread> ts;
    for (int i = 0; i < 2; ++i)
      ts.emplace_back([&, i] {
        http::Request req = s.request("POST", "/confirm/" + tok2, {}, {{"token", tok2}});
        UIVerifyActionRelease(s.h, req, pages[i].res);
      });
    for (auto& t : ts) t.join();
  }
  EXPECT_EQ(releases.load(), 2);
  EXPECT_EQ(int(pages[0].has("released c@x.nz")) + int(pages[1].has("released c@x.nz")), 1);
  EXPECT_EQ(int(pages[0].has("This link is no longer valid")) + int(pages[1].has("This link is no longer valid")), 1);
  // A demo link, a forged one, an expired one: the expired page.
  const std::string demo = auth::pmSignedToken(applicantcases::kSecret, "demo", 86400, s.env.clock);
  std::string forged = tok2;
  forged.back() = forged.back() == 'a' ? 'b' : 'a';
  for (const std::string& t : {demo, forged, std::string("nope")}) {
    EXPECT_TRUE(s.get(t).has("This link is no longer valid")) << t;
    EXPECT_TRUE(s.post(t).has("This link is no longer valid")) << t;
  }
  const std::string late = s.create("dan@example.com", "");
  s.env.clock.Advance(std::chrono::hours(24) + std::chrono::seconds(1));
  EXPECT_TRUE(s.get(s.tokenOf(late)).has("This link is no longer valid"));
  // A kind nothing can carry out: 500, still pending.
  const std::string none = s.create("erin@example.com", "", "{}", "test_no_releaser");
  auto n = s.post(s.tokenOf(none));
  EXPECT_EQ(n.res.status, 500);
  EXPECT_EQ(n.res.body, "Something went wrong completing that. Please try again later.");
  EXPECT_EQ(s.pendingOf(none), "pending");
  s.newMails();
}

template <class Env>
void enquiryPageAndSpinup() {
  Site<Env> s;
  registerPendingKind(std::string(kPMEnquiryKind), {[](Handler&, store::Querier&, http::Request&, http::Response& res,
                                                       const std::string&) -> PendingAfterCommit {
                                                      res.body = "enquiry sent";
                                                      return {};
                                                    },
                                                    "pm.enquiry.confirm_blurb", "verify.confirm_title"});
  auto enquiry = [&](const std::string& typed, const std::string& clicked, const std::string& role,
                     const std::string& pm = "") {
    return s.create(clicked, "", encodePMEnquiryPayload({pm, " Lee Landlord ", typed, role}),
                    std::string(kPMEnquiryKind));
  };
  // The page: the property manager's name on the button, the offer by role.
  const std::string a = enquiry("lee@example.nz", "Lee@Example.nz", "landlord", "Harbour <PM>");
  auto page = s.get(s.tokenOf(a));
  EXPECT_TRUE(page.has("Confirm and send to Harbour &lt;PM&gt;"));
  EXPECT_TRUE(page.has("Click below to send your enquiry to this property manager."));
  EXPECT_TRUE(page.has("action=\"/confirm/" + html::Escape(s.tokenOf(a)) + "/spinup\""));
  EXPECT_TRUE(page.has("Create a free TallowBrook account"));
  EXPECT_TRUE(page.has("href=\"/terms\"") && page.has("href=\"/privacy\""));
  const std::string other = enquiry("x@example.nz", "x@example.nz", "investor");
  auto plainPage = s.get(s.tokenOf(other));
  EXPECT_TRUE(plainPage.has("Confirm and send<"));
  EXPECT_FALSE(plainPage.has("/spinup"));
  // A spin-up post for a role offered no account leaves the link unspent.
  EXPECT_TRUE(s.spinup(s.tokenOf(other)).has("This link is no longer valid"));
  EXPECT_EQ(s.pendingOf(other), "pending");
  const std::string tenantPage = enquiry("t@example.nz", "t@example.nz", "tenant");
  EXPECT_TRUE(s.get(s.tokenOf(tenantPage)).has("Create a free tenant profile"));
  s.newMails();

  // Landlord spin-up: the account is for the address that clicked, not the one typed.
  const std::string typedElsewhere = enquiry("someone-else@example.nz", " New@Landlord.NZ ", "landlord");
  s.newMails();
  auto sent = s.spinup(s.tokenOf(typedElsewhere));
  EXPECT_EQ(sent.res.status, 200);
  EXPECT_TRUE(sent.has("Check your email"));
  EXPECT_TRUE(sent.has(
      "We have sent <strong>new@landlord.nz</strong> a link to set your password and start using TallowBrook."));
  EXPECT_EQ(
      s.one("SELECT COUNT(*)::text FROM owners WHERE lower(email) IN ('new@landlord.nz', 'someone-else@example.nz')"),
      "1");
  EXPECT_EQ(s.one("SELECT account_type || '|' || signup_source || '|' || full_name || '|' || "
                  "CASE WHEN email_verified_at IS NULL THEN 'unverified' ELSE 'verified' END || '|' || "
                  "CASE WHEN terms_agreed_at IS NULL THEN 'no terms' ELSE 'terms' END || '|' || "
                  "CASE WHEN password_hash IS NULL THEN 'no password' ELSE 'password' END FROM owners WHERE email = $1",
                  {"new@landlord.nz"}),
            "landlord|pm_enquiry_spinup|Lee Landlord|verified|terms|no password");
  auto mails = s.newMails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_THAT(mails[0], HasSubstr("new@landlord.nz"));
  EXPECT_TRUE(
      std::regex_search(applicantcases::mailBody(mails[0]) + mails[0], std::regex("/reset-password/[0-9a-f]{64}")));
  EXPECT_EQ(s.pendingOf(typedElsewhere), "consumed");
  EXPECT_TRUE(s.spinup(s.tokenOf(typedElsewhere)).has("This link is no longer valid"));
  EXPECT_TRUE(s.post(s.tokenOf(typedElsewhere)).has("This link is no longer valid"));

  // An existing owner in another letter case: nothing new, "Welcome back".
  const std::string again = enquiry("x", "NEW@landlord.nz", "landlord");
  s.newMails();
  auto back = s.spinup(s.tokenOf(again));
  EXPECT_TRUE(back.has("Welcome back"));
  EXPECT_TRUE(back.has("<title>Check your email"));
  EXPECT_TRUE(
      back.has("You already have an account. We have sent <strong>new@landlord.nz</strong> a link to sign in."));
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM owners WHERE lower(email) = 'new@landlord.nz'"), "1");

  // Tenant spin-up: a verified profile, the applicant's set-password mail.
  const std::string tenant = enquiry("t@example.nz", "tia@example.nz", "tenant");
  s.newMails();
  auto t = s.spinup(s.tokenOf(tenant));
  EXPECT_TRUE(t.has("a link to set your password and open your TallowBrook Apply profile."));
  EXPECT_NE(s.profileCol("tia@example.nz", "email_verified_at"), "NULL");
  EXPECT_EQ(s.profileCol("tia@example.nz", "password_hash"), "NULL");
  auto tm = s.newMails();
  ASSERT_EQ(tm.size(), 1u);
  EXPECT_THAT(tm[0], HasSubstr("Subject: Reset your TallowBrook Apply password"));

  // A spin-up post for an inspection sign-up: the expired page, the action still pending.
  registerInspectionTenantSignup();
  const std::string insp =
      s.create("insp@example.nz", "", R"({"inspection_id":"i","tenancy_id":"","email":"insp@example.nz"})",
               std::string(kInspectionSignupKind));
  auto refused = s.spinup(s.tokenOf(insp));
  EXPECT_TRUE(refused.has("This link is no longer valid"));
  EXPECT_EQ(s.pendingOf(insp), "pending");
  // Its page has the kind's own heading.
  auto ip = s.get(s.tokenOf(insp));
  EXPECT_TRUE(ip.has("Create your tenant account"));
  EXPECT_FALSE(ip.has("Confirm your enquiry"));
  s.newMails();
}

}  // namespace pendingcases
}  // namespace handler
