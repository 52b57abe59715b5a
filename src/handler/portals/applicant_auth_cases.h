// Applicant accounts, told once and run on SQLite and on PostgreSQL: registration with its mail (a
// real SMTP server on loopback), re-registration of an unconfirmed address, the link's page and
// button, the resend's wait, sign-in and sign-out, the invitation link and the invitations a
// confirmed address claims, the forgotten password, the guessing limits of every path that
// checks a password, and the operator's new password ending the sessions. A test file defines its
// Env (db(), clock) before including this.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <map>
#include <regex>

#include "antispam/antispam.h"
#include "auth/input_rules.h"
#include "auth/stored_secrets.h"
#include "auth/token.h"
#include "handler/auth/passwords.h"
#include "handler/auth/reset_tokens.h"
#include "handler/input.h"
#include "handler/inspections/tenant_signup.h"
#include "handler/overlord/console.h"
#include "handler/portals/applicant_auth.h"
#include "handler/portals/applicant_home.h"
#include "handler/portals/apply_invite.h"
#include "handler/public/pending_actions.h"
#include "handler/tradies/tradie_invite.h"
#include "http/url.h"
#include "jurisdiction/detect_testing.h"
#include "mailer/smtp_server_testing.h"
#include "middleware/session_auth.h"
#include "reputation/envelope.h"
#include "reputation/identity.h"
#include "runtime/encoding.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace handler {
namespace applicantcases {

using ::testing::HasSubstr;
using ::testing::Not;

inline const std::string kSecret(64, 's');
inline const std::string kCSRF(64, 'c');
inline const std::string kDomain = "tallowbrook.test";
using Fn = void (*)(Handler&, http::Request&, http::Response&);
using Fields = std::vector<std::pair<std::string, std::string>>;

struct Page {
  http::Response res;
  bool has(std::string_view s) const { return res.body.find(s) != std::string::npos; }
  std::string cookie(const std::string& name) const {
    for (auto& line : res.headers.Values("Set-Cookie"))
      if (line.rfind(name + "=", 0) == 0) return line;
    return "";
  }
  std::string location() const { return res.headers.Get("Location"); }
};

inline Fields solvedAntispam(const runtime::Clock& clock) {
  const std::string tok = antispam::Challenge(kSecret, clock);
  for (long n = 0;; ++n) {
    const std::string text = tok + ":" + std::to_string(n);
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
    if (d[0] == 0 && d[1] == 0) return {{"_tok", tok}, {"_pow", std::to_string(n)}};
  }
}

// The plain-text body of a mail.
inline std::string mailBody(const std::string& msg) {
  size_t p = msg.find("Content-Transfer-Encoding: base64");
  if (p == std::string::npos) return "";
  p = msg.find("\r\n\r\n", p);
  std::string clean;
  for (char c : msg.substr(p + 4))
    if (c != '\r' && c != '\n') clean += c;
  if (size_t dash = clean.find("--"); dash != std::string::npos) clean.resize(dash);
  return runtime::base64Decode(clean).value_or("");
}

template <class Env>
struct Portal {
  Env env;
  mailtest::SMTPServer smtp;
  runtime::Config cfg;
  Handler h;
  std::map<std::string, std::string> jar;
  size_t mailsSeen = 0;
  std::string country = "NZ";          // the jurisdiction code of requests
  std::string clientIP = "127.0.0.9";  // the client address the chain decided

  Portal() {
    cfg.AppEnv = "test";
    cfg.AppDomain = kDomain;
    cfg.SecretKey = kSecret;
    cfg.SMTPHost = "127.0.0.1";
    cfg.SMTPPort = smtp.port();
    cfg.SMTPFrom = "noreply@tallowbrook.test";
    h.Cfg = &cfg;
    h.DB = env.db();
    h.Clock = &env.clock;
    antispam::SetMinAge(std::chrono::milliseconds(0));
  }
  ~Portal() { runtime::WaitForBackgroundTasks(std::chrono::seconds(20)); }
  store::Store& db() { return *env.db(); }

  http::Request request(const std::string& method, const std::string& target, const Fields& form,
                        const Fields& params) {
    http::Request req;
    req.method = method;
    http::SetTarget(req, target);
    req.host = "apply." + kDomain;
    req.tls = true;
    req.remoteAddr = "127.0.0.9:5555";
    req.ctx.clientIP = clientIP;
    req.ctx.csrfToken = kCSRF;
    req.ctx.locale = "en";
    if (country != "NZ") req.host = "apply-au." + kDomain;
    jurisdiction::DetectAsTheChainDoes(req);
    req.params = params;
    std::string cookie;
    for (auto& [k, v] : jar) cookie += (cookie.empty() ? "" : "; ") + k + "=" + v;
    if (!cookie.empty()) req.headers.Add("Cookie", cookie);
    if (!form.empty()) {
      http::Values v;
      for (auto& [k, val] : form) v.Add(k, val);
      req.headers.Add("Content-Type", "application/x-www-form-urlencoded");
      req.body = v.Encode();
    }
    return req;
  }
  void keepCookies(const Page& p) {
    for (auto& line : p.res.headers.Values("Set-Cookie")) {
      auto eq = line.find('='), semi = line.find(';');
      std::string name = line.substr(0, eq), value = line.substr(eq + 1, semi - eq - 1);
      if (line.find("Max-Age=0") != std::string::npos) jar.erase(name);
      else jar[name] = value;
    }
  }
  Page call(Fn f, const std::string& method, const std::string& target, const Fields& form = {},
            const Fields& params = {}) {
    http::Request req = request(method, target, form, params);
    Page p;
    f(h, req, p.res);
    keepCookies(p);
    return p;
  }
  // Through the signed-in group's guard, as the router runs it.
  Page signedIn(Fn f, const std::string& method, const std::string& target, const Fields& form = {}) {
    http::Request req = request(method, target, form, {});
    Page p;
    auto guard = middleware::NewApplicantAuth(&db(), kSecret, kDomain, env.clock);
    guard(req, p.res, [&](http::Request& r, http::Response& w) { f(h, r, w); });
    keepCookies(p);
    return p;
  }
  Fields withSpam(Fields form) {
    form.push_back({"_csrf", kCSRF});
    for (auto& kv : solvedAntispam(env.clock)) form.push_back(kv);
    return form;
  }
  Page registerAs(const std::string& name, const std::string& email, const std::string& pw,
                  const std::string& confirm = "\x01") {
    return call(UIApplicantRegister, "POST", "/apply/auth/register",
                withSpam({{"full_name", name},
                          {"email", email},
                          {"password", pw},
                          {"confirm_password", confirm == "\x01" ? pw : confirm}}));
  }
  Page tradieRegister(const std::string& email, const std::string& pw) {
    const std::string token = tradieInviteToken(kSecret, email, "Tradie", env.clock);
    return call(UITradieRegister, "POST", "/tradie/register",
                withSpam({{"token", token}, {"full_name", "Tradie"}, {"password", pw}, {"confirm_password", pw}}));
  }
  Page login(const std::string& email, const std::string& pw, const std::string& next = "") {
    Fields f = {{"email", email}, {"password", pw}};
    if (!next.empty()) f.push_back({"next", next});
    return call(UIApplicantLogin, "POST", "/apply/auth/login", withSpam(f));
  }
  std::vector<std::string> newMails() {
    runtime::WaitForBackgroundTasks(std::chrono::seconds(20));
    auto all = smtp.messages();
    std::vector<std::string> out(all.begin() + static_cast<long>(std::min(mailsSeen, all.size())), all.end());
    mailsSeen = all.size();
    return out;
  }
  static std::string linkToken(const std::string& mail, const std::string& path) {
    std::smatch m;
    const std::string body = mailBody(mail);
    const std::regex re(path + R"(([0-9a-f]+))");
    return std::regex_search(body, m, re) ? m[1].str() : "";
  }
  std::string one(const std::string& sql, store::Args args = {}) {
    std::optional<std::string> v;
    if (!db().QueryRowNoRLS(sql, args).TryScan(v)) return "<none>";
    return v ? *v : "NULL";
  }
  std::string profileCol(const std::string& email, const std::string& column) {
    return one("SELECT " + column + "::text FROM tenant_profiles WHERE lower(email) = $1", {email});
  }
  // Registers and confirms an applicant; the jar is left without a session.
  std::string confirmedProfile(const std::string& name, const std::string& email, const std::string& pw) {
    registerAs(name, email, pw);
    auto mails = newMails();
    EXPECT_EQ(mails.size(), 1u);
    const std::string tok = mails.empty() ? "" : linkToken(mails.back(), "/apply/verify-email/");
    auto p =
        call(UIApplicantVerifyEmailConfirm, "POST", "/apply/verify-email/" + tok, {{"_csrf", kCSRF}}, {{"token", tok}});
    EXPECT_TRUE(p.has("Your email has been verified!"));
    return profileCol(email, "id");
  }
};

// The form's refusals, in order; nothing is stored or mailed.
template <class Env>
void formChecks() {
  Portal<Env> s;
  struct Case {
    std::string name, email, pw, confirm, message;
  };
  const Case cases[] = {
      {"Ann", "ann@example.com", "Abcdefgh1", "Abcdefgh1", "Password must be at least 10 characters"},
      {"Ann", "ann@example.com", "abcdefgh12", "abcdefgh12",
       "Password must use at least 3 of: uppercase, lowercase, number, special character"},
      {"Ann", "ann@example.com", "Abcdefgh12", "Abcdefgh12 ", "Passwords do not match."},
      {"   ", "ann@example.com", "Abcdefgh12", "Abcdefgh12", "All fields are required."},
      {"Ann", "a b@c.nz", "Abcdefgh12", "Abcdefgh12", "Email: enter an e-mail address such as name@example.com."},
      {std::string(201, 'n'), "ann@example.com", "Abcdefgh12", "Abcdefgh12",
       "Full name: at most 200 characters, please."},
      {"Ann \xC3\x28", "ann@example.com", "Abcdefgh12", "Abcdefgh12",
       "Full name: holds characters that could not be read. Please type it again."},
  };
  for (const auto& c : cases) {
    auto p = s.registerAs(c.name, c.email, c.pw, c.confirm);
    EXPECT_EQ(p.res.status, 422) << c.message;
    // The address as typed comes back, the password never; unreadable bytes are not drawn back.
    EXPECT_TRUE(p.has("value=\"" + html::Escape(c.email) + "\"")) << c.message;
    EXPECT_FALSE(p.has(c.pw)) << c.message;
    EXPECT_TRUE(input::ValidUTF8(p.res.body)) << c.message;
    EXPECT_TRUE(p.has("role=\"alert\"")) << c.message;
    EXPECT_TRUE(p.has(html::Escape(c.message))) << c.message << "\n" << p.res.body.substr(0, 300);
    EXPECT_TRUE(p.has("id=\"register-form\"")) << c.message;
  }
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM tenant_profiles"), "0");
  EXPECT_TRUE(s.newMails().empty());
  // A post the anti-spam check refuses.
  auto spam = s.call(UIApplicantRegister, "POST", "/apply/auth/register",
                     {{"_csrf", kCSRF},
                      {"full_name", "Ann"},
                      {"email", "ann@example.com"},
                      {"password", "Abcdefgh12"},
                      {"confirm_password", "Abcdefgh12"}});
  EXPECT_TRUE(spam.has("Please try again."));
  // Without a mail transport nothing is stored and the page says the mail could not go.
  s.cfg.SMTPHost.clear();
  auto noMail = s.registerAs("Ann", "ann@example.com", "Abcdefgh12");
  EXPECT_TRUE(noMail.has("We could not send the e-mail. Please try again later."));
  EXPECT_FALSE(noMail.has("Check your email"));
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM tenant_profiles"), "0");
}

// A new account on the Australian host: the stored row, the one mail, no session.
template <class Env>
void newAccountAndMail() {
  handler::ScopedPasswordHashCost productCost(handler::kPasswordHashCost);  // the stored hash is checked
  Portal<Env> s;
  s.country = "NSW";  // an Australian request, as the apply-au host makes it
  const auto before = s.env.clock.Now();
  auto p = s.registerAs(" Bob ", " Bob@Example.COM ", "Abcdefgh12");
  EXPECT_EQ(p.res.status, 200);
  EXPECT_TRUE(p.has("Check your email"));
  EXPECT_TRUE(p.has("bob@example.com"));
  EXPECT_EQ(p.cookie("tb_applicant"), "");
  EXPECT_EQ(s.profileCol("bob@example.com", "full_name"), "Bob");
  EXPECT_EQ(s.profileCol("bob@example.com", "email"), "bob@example.com");
  EXPECT_EQ(s.profileCol("bob@example.com", "country"), "AU");
  EXPECT_EQ(s.profileCol("bob@example.com", "password_hash").substr(0, 7), "$2b$12$");
  auto expiry = store::ParseTime(s.profileCol("bob@example.com", "email_verify_expires_at"));
  ASSERT_TRUE(expiry);
  EXPECT_EQ(std::chrono::round<std::chrono::seconds>(*expiry - before).count(), 172800);
  auto mails = s.newMails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_THAT(mails[0], HasSubstr("Subject: Verify your TallowBrook applicant account"));
  const std::string tok = s.linkToken(mails[0], "/apply/verify-email/");
  ASSERT_EQ(tok.size(), 64u);
  EXPECT_EQ(s.profileCol("bob@example.com", "email_verify_token"), auth::sha256Hex(tok));
  EXPECT_EQ(mailBody(mails[0]),
            "Hi Bob,\n\nWelcome to TallowBrook! Please verify your email address:\n\n"
            "https://apply.tallowbrook.test/apply/verify-email/" +
                tok + "\n\nThis link expires in 48 hours.\n\n - TallowBrook");
}

// Re-registering an unconfirmed address takes it over; a confirmed one is only signed in.
template <class Env>
void reRegistrationAndVerification() {
  Portal<Env> s;
  s.registerAs("P One", "pat@example.com", "FirstPass11");
  const std::string tok1 = s.linkToken(s.newMails().at(0), "/apply/verify-email/");
  s.env.clock.Advance(std::chrono::seconds(5));
  s.registerAs("P Two", "PAT@example.com", "SecondPass22");
  const std::string tok2 = s.linkToken(s.newMails().at(0), "/apply/verify-email/");
  EXPECT_EQ(s.profileCol("pat@example.com", "full_name"), "P Two");
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM tenant_profiles"), "1");
  // Only the newest link; the GET writes nothing, however often.
  EXPECT_TRUE(s.call(UIApplicantVerifyEmail, "GET", "/apply/verify-email/" + tok1, {}, {{"token", tok1}})
                  .has("This verification link is invalid or has expired."));
  for (int i = 0; i < 2; ++i) {
    auto g = s.call(UIApplicantVerifyEmail, "GET", "/apply/verify-email/" + tok2, {}, {{"token", tok2}});
    EXPECT_TRUE(g.has("action=\"/apply/verify-email/" + tok2 + "\""));
    EXPECT_TRUE(g.has("Confirm your e-mail address"));
  }
  EXPECT_EQ(s.profileCol("pat@example.com", "email_verified_at"), "NULL");
  // The payment record an instance reported for the address waits until the address is proven:
  // registering it links nothing.
  const std::string digest = reputation::EmailSHA256("pat@example.com");
  std::string reported;
  s.db().WithAdmin(
      [&](store::Querier& q) { reported = reputation::UpsertIdentityByEmail(q, digest, s.env.clock.Now()); });
  auto identities = [&](const std::string& email) {
    std::vector<std::string> out;
    s.db().WithAdmin([&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT id::text || ' ' || COALESCE(profile_id::text, 'none') FROM tenant_reputation_identities "
          "WHERE email_sha256 = $1",
          {reputation::EmailSHA256(email)});
      while (rows.Next()) rows.Scan(out.emplace_back());
    });
    return out;
  };
  EXPECT_EQ(identities("pat@example.com"), std::vector<std::string>{reported + " none"});
  auto confirm = [&](const std::string& tok) {
    return s.call(UIApplicantVerifyEmailConfirm, "POST", "/apply/verify-email/" + tok, {{"_csrf", kCSRF}},
                  {{"token", tok}});
  };
  EXPECT_TRUE(confirm(tok1).has("This verification link is invalid or has expired."));
  EXPECT_TRUE(confirm(tok2).has("Your email has been verified!"));
  EXPECT_TRUE(confirm(tok2).has("This verification link is invalid or has expired."));
  EXPECT_NE(s.profileCol("pat@example.com", "email_verified_at"), "NULL");
  // Confirmed: the address's one identity is the applicant's; an address never reported gets one.
  EXPECT_EQ(identities("pat@example.com"),
            std::vector<std::string>{reported + " " + s.profileCol("pat@example.com", "id")});
  s.confirmedProfile("Kim", "kim@example.com", "Abcdefgh12");
  const auto kim = identities("kim@example.com");
  ASSERT_EQ(kim.size(), 1u);
  EXPECT_EQ(kim[0].substr(kim[0].find(' ') + 1), s.profileCol("kim@example.com", "id"));
  // The second registrant's password signs in, the first's does not.
  EXPECT_TRUE(s.login("pat@example.com", "FirstPass11").has("Invalid email or password."));
  auto in = s.login("pat@example.com", "SecondPass22");
  EXPECT_EQ(in.res.status, 303);
  s.jar.clear();
  // A confirmed address: the right password signs in, a wrong one sees the neutral page, no mail.
  auto again = s.registerAs("Whoever", "pat@example.com", "SecondPass22");
  EXPECT_EQ(again.res.status, 303);
  EXPECT_EQ(again.location(), "/apply/dashboard");
  EXPECT_NE(again.cookie("tb_applicant"), "");
  s.jar.clear();
  auto wrong = s.registerAs("Whoever", "pat@example.com", "OtherPass33");
  EXPECT_TRUE(wrong.has("Check your email"));
  EXPECT_EQ(wrong.cookie("tb_applicant"), "");
  EXPECT_EQ(s.profileCol("pat@example.com", "full_name"), "P Two");
  EXPECT_TRUE(s.newMails().empty());
}

// The resend: a wait of five minutes from the last link, a new mail after it.
template <class Env>
void resend() {
  Portal<Env> s;
  s.registerAs("Rae", "rae@example.com", "Abcdefgh12");
  s.newMails();
  s.login("rae@example.com", "Abcdefgh12");
  ASSERT_TRUE(s.jar.count("tb_applicant"));
  s.env.clock.Advance(std::chrono::seconds(290));
  auto early = s.signedIn(UIApplicantResendVerifyEmail, "POST", "/apply/resend-verify-email", {{"_csrf", kCSRF}});
  EXPECT_EQ(early.location(), "/apply/dashboard?flashErr=flash.resend_cooldown");
  EXPECT_TRUE(s.newMails().empty());
  s.env.clock.Advance(std::chrono::seconds(20));
  auto ok = s.signedIn(UIApplicantResendVerifyEmail, "POST", "/apply/resend-verify-email", {{"_csrf", kCSRF}});
  EXPECT_EQ(ok.location(), "/apply/dashboard?flash=flash.verify_email_resent");
  auto mails = s.newMails();
  ASSERT_EQ(mails.size(), 1u);
  const std::string tok = s.linkToken(mails[0], "/apply/verify-email/");
  EXPECT_EQ(tok.size(), 64u);
  EXPECT_EQ(s.profileCol("rae@example.com", "email_verify_token"), auth::sha256Hex(tok));
}

// Sign-in: the address in any case, where next may lead, the cookie; sign-out ends the session.
template <class Env>
void loginAndLogout() {
  Portal<Env> s;
  s.confirmedProfile("Alice", "alice@example.com", "Abcdefgh12");
  s.jar.clear();
  auto in = s.login(" ALICE@Example.com ", "Abcdefgh12", "/apply/shares");
  EXPECT_EQ(in.res.status, 303);
  EXPECT_EQ(in.location(), "/apply/shares");
  const std::string c = in.cookie("tb_applicant");
  EXPECT_THAT(c, HasSubstr("Max-Age=3900"));
  EXPECT_THAT(c, Not(HasSubstr("Domain")));
  s.jar.clear();
  EXPECT_EQ(s.login("alice@example.com", "Abcdefgh12", "/tradie/jobs").location(), "/tradie/jobs");
  for (std::string next :
       {"/apply", "/au/apply/shares", "https://evil.example/apply/", "/tradie", "//evil.example/tradie/", ""}) {
    s.jar.clear();
    EXPECT_EQ(s.login("alice@example.com", "Abcdefgh12", next).location(), "/apply/dashboard") << next;
  }
  s.jar.clear();
  auto wrong = s.login("alice@example.com", "Abcdefgh13");
  EXPECT_TRUE(wrong.has("Invalid email or password."));
  EXPECT_EQ(wrong.cookie("tb_applicant"), "");
  // A signed-in visitor of the sign-in or registration page goes to the dashboard.
  s.login("alice@example.com", "Abcdefgh12");
  EXPECT_EQ(s.call(UIApplicantLoginPage, "GET", "/apply/login?next=/apply/shares").location(), "/apply/dashboard");
  EXPECT_EQ(s.call(UIApplicantRegisterPage, "GET", "/apply/register").location(), "/apply/dashboard");
  const std::string old = s.jar["tb_applicant"];
  auto out = s.signedIn(UIApplicantLogout, "POST", "/apply/auth/logout", {{"_csrf", kCSRF}});
  EXPECT_EQ(out.location(), "/apply/login");
  EXPECT_FALSE(s.jar.count("tb_applicant"));
  s.jar["tb_applicant"] = old;
  auto replay = s.signedIn(UIApplicantResendVerifyEmail, "POST", "/apply/resend-verify-email", {{"_csrf", kCSRF}});
  EXPECT_EQ(replay.location(), "/apply/login");
}

// The invitation link, and the shares a confirmed address brings.
template <class Env>
void invitation() {
  Portal<Env> s;
  const std::string owner = s.one("SELECT id::text FROM owners WHERE email = 'a@example.com'");
  const std::string tok(32, 'a'), tok2(32, 'b'), tok3(32, 'c');
  s.db().ExecNoRLS(
      "INSERT INTO invite_refs (token, tenant_email, tenant_name, landlord_email, landlord_name) VALUES "
      "($1, 'Carol@Example.com', 'Carol', 'A@example.com', 'Lana <L>'), "
      "($2, 'carol@example.com', 'Carol', 'a@example.com', 'Lana'), "
      "($3, 'carol@example.com', 'Carol', 'nobody@example.com', 'Nobody')",
      {tok, tok2, tok3});
  // Rows of links mailed before tokens were kept as hashes: the start-up step hashes them, and
  // their links keep working.
  EXPECT_EQ(auth::HashClearShareTokens(s.db()), 3);
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM invite_refs WHERE token IN ($1, $2, $3)", {tok, tok2, tok3}), "0");
  auto page = s.call(UIApplicantInviteRegister, "GET", "/apply/i/" + tok, {}, {{"token", tok}});
  EXPECT_EQ(page.res.status, 200);
  EXPECT_TRUE(page.has("Lana &lt;L&gt;"));
  EXPECT_TRUE(page.has("value=\"Carol@Example.com\" readonly"));
  EXPECT_EQ(s.call(UIApplicantInviteRegister, "GET", "/apply/i/" + std::string(32, 'f'), {},
                   {{"token", std::string(32, 'f')}})
                .location(),
            "/apply/register");
  s.registerAs("Carol", "Carol@Example.com", "Abcdefgh12");
  // Registering claims nothing: the address is not yet confirmed.
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM profile_shares"), "0");
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM invite_refs WHERE used_at IS NULL"), "3");
  EXPECT_EQ(s.call(UIApplicantInviteRegister, "GET", "/apply/i/" + tok, {}, {{"token", tok}}).location(),
            "/apply/login?next=/apply/shares");
  const std::string vt = s.linkToken(s.newMails().at(0), "/apply/verify-email/");
  s.call(UIApplicantVerifyEmailConfirm, "POST", "/apply/verify-email/" + vt, {{"_csrf", kCSRF}}, {{"token", vt}});
  const std::string profile = s.profileCol("carol@example.com", "id");
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM invite_refs WHERE used_at IS NULL"), "0");
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM profile_shares"), "1");
  EXPECT_EQ(s.one("SELECT owner_id::text FROM profile_shares WHERE tenant_profile_id = $1::uuid", {profile}), owner);
  EXPECT_EQ(s.one("SELECT initiated_by || ' ' || share_type FROM profile_shares"), "tenant internal");
  EXPECT_TRUE(std::regex_match(s.one("SELECT share_token FROM profile_shares"), std::regex("[0-9a-f]{64}")));
  auto exp = store::ParseTime(s.one("SELECT expires_at::text FROM profile_shares"));
  ASSERT_TRUE(exp);
  EXPECT_EQ(std::chrono::round<std::chrono::hours>(*exp - s.env.clock.Now()).count(), 24 * 30);
  // The landlord sign-up link of a share's recipient: the address's half twice, recorded once.
  const std::string url = buildRegisterURL(s.h, "Rec@Example.com", "Rec");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(url, m, std::regex("https://tallowbrook\\.test/register/r/([0-9a-f]{6})\\1")));
  EXPECT_EQ(buildRegisterURL(s.h, "Rec@Example.com", "Other"), url);
  EXPECT_EQ(
      s.one("SELECT tenant_email || '|' || tenant_name || '|' || landlord_email FROM invite_refs WHERE token = $1",
            {auth::ShareTokenHash(url.substr(url.rfind('/') + 1))}),
      "Rec@Example.com|Rec|Rec@Example.com");
}

// The forgotten password: one page for every address, the newest link only, the landlord's link
// refused, older sessions signed out.
template <class Env>
void forgottenPassword() {
  Portal<Env> s;
  s.confirmedProfile("Jo", "jo@example.com", "Abcdefgh12");
  s.jar.clear();
  s.login("jo@example.com", "Abcdefgh12");
  const std::string session = s.jar["tb_applicant"];
  s.jar.clear();
  auto ask = [&](const std::string& email) {
    return s.call(UIApplicantForgotPasswordSubmit, "POST", "/nz/apply/forgot-password", s.withSpam({{"email", email}}));
  };
  auto unknown = ask("nobody@example.com");
  EXPECT_TRUE(unknown.has("If that address is registered"));
  EXPECT_TRUE(s.newMails().empty());
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM password_reset_tokens"), "0");
  auto known = ask(" Jo@Example.COM ");
  EXPECT_TRUE(known.has("If that address is registered"));
  auto mails = s.newMails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_THAT(mails[0], HasSubstr("Subject: Reset your TallowBrook Apply password"));
  const std::string body = mailBody(mails[0]);
  std::vector<std::string> lines;
  for (size_t at = 0; at <= body.size();) {
    size_t nl = body.find('\n', at);
    lines.push_back(body.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  ASSERT_GE(lines.size(), 7u);
  EXPECT_TRUE(
      std::regex_match(lines[6], std::regex("https://apply\\.tallowbrook\\.test/apply/reset-password/[0-9a-f]{64}")));
  const std::string first = s.linkToken(mails[0], "/apply/reset-password/");
  ask("jo@example.com");
  const std::string second = s.linkToken(s.newMails().at(0), "/apply/reset-password/");
  auto show = [&](const std::string& tok) {
    return s.call(UIApplicantResetPasswordPage, "GET", "/apply/reset-password/" + tok, {}, {{"token", tok}});
  };
  EXPECT_TRUE(show(first).has("This reset link is invalid or has expired."));
  std::string upper = second;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_FALSE(show(upper).has("role=\"alert\""));
  auto post = [&](const std::string& tok, const std::string& pw, const std::string& pw2) {
    return s.call(UIApplicantResetPasswordSubmit, "POST", "/apply/reset-password",
                  {{"_csrf", kCSRF}, {"token", tok}, {"password", pw}, {"password2", pw2}});
  };
  EXPECT_TRUE(post(upper, "short", "short").has("Password must be at least 10 characters"));
  EXPECT_TRUE(post(upper, "Abcdefgh1!", "Abcdefgh1! ").has("Passwords do not match."));
  // A password bcrypt cannot take leaves the link usable.
  EXPECT_TRUE(
      post(upper, std::string(73, 'A') + "b1", std::string(73, 'A') + "b1").has("Password must be at most 72 bytes"));
  EXPECT_TRUE(post(upper, "Abcdefgh1!", "Abcdefgh1!").has("Password updated!"));
  EXPECT_TRUE(post(upper, "Abcdefgh1!", "Abcdefgh1!").has("This reset link is invalid or has expired."));
  EXPECT_EQ(s.login("jo@example.com", "Abcdefgh1!").res.status, 303);
  // The session from before the reset has ended.
  s.jar.clear();
  s.jar["tb_applicant"] = session;
  EXPECT_EQ(s.signedIn(UIApplicantLogout, "POST", "/apply/auth/logout", {{"_csrf", kCSRF}}).location(), "/apply/login");
  EXPECT_FALSE(s.jar.count("tb_applicant"));
  // A landlord's link is not for this page, and stays usable for its own.
  const std::string owner = s.one("SELECT id::text FROM owners WHERE email = 'a@example.com'");
  ResetToken lt = generateResetToken();
  storeResetToken(s.db(), owner, lt.Hash);
  EXPECT_TRUE(post(lt.Token, "Abcdefgh1!", "Abcdefgh1!").has("This reset link is not for an Apply account."));
  EXPECT_NO_THROW(verifyResetToken(s.db(), lt.Token));
}

// Guessing: five wrong passwords from one address lock that (profile, address) pair for 15
// minutes, in which its right password answers as a wrong one and counts nothing; another address
// signs in on it at once, and another profile from the locked address too. Every path that signs
// in on a matching password counts and obeys the same lock: sign-in, the registration of a
// confirmed address, a tradesperson's registration for an existing account.
template <class Env>
void guessingLimits() {
  Portal<Env> s;
  const std::string gus = s.confirmedProfile("Gus", "gus@example.com", "Right pass 1");
  const std::string kay = s.confirmedProfile("Kay", "kay@example.com", "Right pass 2");
  s.jar.clear();
  const std::string guesser = "198.51.100.7", owner = "203.0.113.5";
  auto failures = [&](const std::string& profile, const std::string& client) {
    std::string n = "<none>";
    s.db().WithAdmin([&](store::Querier& q) {
      if (!q.QueryRow("SELECT failures::text FROM profile_login_failures WHERE tenant_profile_id = $1::uuid AND "
                      "client_key = $2",
                      {profile, client})
               .TryScan(n))
        n = "<none>";
    });
    return n;
  };
  auto refused = [&](const Page& p, std::string_view answer) {
    EXPECT_TRUE(p.has(answer)) << p.res.status << " " << p.location();
    EXPECT_EQ(p.cookie("tb_applicant"), "");
    s.jar.clear();
  };
  s.clientIP = guesser;
  for (int i = 0; i < 5; ++i)
    refused(s.login("gus@example.com", "Wrong pass " + std::to_string(i)), "Invalid email or password.");
  EXPECT_EQ(failures(gus, guesser), "5");
  refused(s.login("GUS@example.com", "Right pass 1"), "Invalid email or password.");
  refused(s.registerAs("Gus", "gus@example.com", "Right pass 1"), "Check your email");
  refused(s.tradieRegister("gus@example.com", "Right pass 1"), "already exists");
  EXPECT_EQ(failures(gus, guesser), "5");
  // Another profile from the same address is not locked.
  EXPECT_EQ(s.login("kay@example.com", "Right pass 2").res.status, 303);
  s.jar.clear();
  // The owner from another address: signed in, the guesser's pair still locked.
  s.clientIP = owner;
  auto in = s.login("gus@example.com", "Right pass 1");
  EXPECT_EQ(in.res.status, 303);
  EXPECT_NE(in.cookie("tb_applicant"), "");
  s.jar.clear();
  s.clientIP = guesser;
  refused(s.login("gus@example.com", "Right pass 1"), "Invalid email or password.");

  // Wrong passwords given to the registration form count as sign-in's do.
  for (int i = 0; i < 5; ++i)
    refused(s.registerAs("Kay", "kay@example.com", "Wrong pass " + std::to_string(i)), "Check your email");
  EXPECT_EQ(failures(kay, guesser), "5");
  refused(s.login("kay@example.com", "Right pass 2"), "Invalid email or password.");
  s.clientIP = owner;
  auto tradie = s.tradieRegister("kay@example.com", "Right pass 2");
  EXPECT_EQ(tradie.location(), "/tradie/jobs");
  EXPECT_NE(tradie.cookie("tb_applicant"), "");
  s.jar.clear();

  // After 15 minutes the pair may try again; the right password forgets its failures.
  s.env.clock.Advance(std::chrono::minutes(15) + std::chrono::seconds(1));
  s.clientIP = guesser;
  EXPECT_EQ(s.login("gus@example.com", "Right pass 1").res.status, 303);
  EXPECT_EQ(failures(gus, guesser), "<none>");
  s.jar.clear();
  // An unknown address and a profile without a password answer as a wrong password.
  refused(s.login("nobody@example.com", "Right pass 1"), "Invalid email or password.");
  s.db().ExecNoRLS("UPDATE tenant_profiles SET password_hash = NULL WHERE id = $1::uuid", {kay});
  refused(s.login("kay@example.com", "Right pass 2"), "Invalid email or password.");
}

// The operator's new password for an applicant follows the account rule and ends every session
// the applicant had open; the new password signs in, the old one no longer does.
template <class Env>
void operatorSetPassword() {
  Portal<Env> s;
  const std::string id = s.confirmedProfile("Ola", "ola@example.com", "Old pass 11");
  s.jar.clear();
  s.login("ola@example.com", "Old pass 11");
  ASSERT_TRUE(s.jar.count("tb_applicant"));
  const std::string session = s.jar["tb_applicant"];
  auto dashboard = [&] { return s.signedIn(UIApplicantDashboard, "GET", "/apply/dashboard"); };
  ASSERT_EQ(dashboard().res.status, 200);
  auto set = [&](const std::string& pw) {
    http::Request req = s.request("POST", "/overlord/applicants/" + id + "/password",
                                  {{"_csrf", kCSRF}, {"password", pw}}, {{"id", id}});
    req.host = "overlord." + kDomain;
    req.ctx.adminID = "adadadad-0000-4000-8000-00000000000a";
    Page p;
    OverlordApplicantSetPassword(s.h, req, p.res);
    return p;
  };
  const std::string back = "/overlord/applicants/" + id;
  EXPECT_EQ(set("short").location(), back + "?flashErr=" + http::QueryEscape(auth::kPasswordTooShort));
  EXPECT_EQ(set("alllowercase").location(), back + "?flashErr=" + http::QueryEscape(auth::kPasswordClasses));
  s.jar["tb_applicant"] = session;
  EXPECT_EQ(dashboard().res.status, 200);  // a refused password changes nothing
  EXPECT_EQ(set("New pass 22").location(), back + "?flash=" + http::QueryEscape("Password updated"));
  s.jar["tb_applicant"] = session;
  EXPECT_THAT(dashboard().location(), ::testing::StartsWith("/apply/login"));
  EXPECT_FALSE(s.jar.count("tb_applicant"));
  EXPECT_TRUE(s.login("ola@example.com", "Old pass 11").has("Invalid email or password."));
  EXPECT_EQ(s.login("ola@example.com", "New pass 22").res.status, 303);
  EXPECT_EQ(dashboard().res.status, 200);
}

// The dashboard's counts and banner, and the contact form: one line of subject, the stored row,
// the support mail; one profile never sees another's figures.
template <class Env>
void dashboardAndContact() {
  Portal<Env> s;
  const std::string owner = s.one("SELECT id::text FROM owners WHERE email = 'a@example.com'");
  s.registerAs("<b>x</b>", "dana@example.com", "Abcdefgh12");
  s.newMails();
  const std::string dana = s.profileCol("dana@example.com", "id");
  const std::string other = s.confirmedProfile("Olly", "olly@example.com", "Abcdefgh12");
  const std::string now = store::FormatTime(s.env.clock.Now());
  const std::string later = store::FormatTime(s.env.clock.Now() + std::chrono::hours(24));
  const std::string earlier = store::FormatTime(s.env.clock.Now() - std::chrono::hours(24));
  int n = 0;
  auto share = [&](const std::string& profile, const std::string& expires, bool revoked) {
    s.db().ExecNoRLS(
        "INSERT INTO profile_shares (tenant_profile_id, recipient_email, share_token, owner_id, expires_at, "
        "revoked_at) VALUES ($1, 'l@example.com', $2, $3, $4, $5)",
        {profile, "tok" + std::to_string(++n), owner, expires,
         revoked ? std::optional<std::string>(now) : std::nullopt});
  };
  share(dana, later, false);
  share(dana, later, true);
  share(dana, earlier, false);
  share(other, later, false);
  s.db().WithOwner(owner, [&](store::Querier& q) {
    for (std::string st : {"pending", "reviewing", "withdrawn", "rejected"})
      q.Exec("INSERT INTO tenant_applications (tenant_profile_id, owner_id, status) VALUES ($1::uuid, $2::uuid, $3)",
             {dana, owner, st});
  });
  ApplicantCounts c = readApplicantCounts(s.h, dana);
  EXPECT_EQ(c.liveShares, 1);
  EXPECT_EQ(c.openApplications, 2);
  EXPECT_FALSE(c.emailVerified);
  EXPECT_EQ(readApplicantCounts(s.h, other).liveShares, 1);
  EXPECT_EQ(readApplicantCounts(s.h, other).openApplications, 0);
  s.jar.clear();
  s.login("dana@example.com", "Abcdefgh12");
  auto d = s.signedIn(UIApplicantDashboard, "GET", "/apply/dashboard");
  EXPECT_EQ(d.res.status, 200);
  EXPECT_EQ(d.res.headers.Get("Cache-Control"), "no-store");
  EXPECT_TRUE(d.has("Welcome back, &lt;b&gt;x&lt;/b&gt;"));
  EXPECT_TRUE(d.has("action=\"/apply/resend-verify-email\""));
  EXPECT_TRUE(d.has("border-amber-300"));
  // Contact: one line of subject, the client address the chain decided, one mail to support.
  auto sent = s.signedIn(UIApplicantContactSubmit, "POST", "/apply/contact",
                         {{"_csrf", kCSRF}, {"subject", "  Rent\r\nquestion  "}, {"message", "When is rent due?"}});
  EXPECT_TRUE(sent.has("Thank you for your message."));
  EXPECT_EQ(s.one("SELECT subject FROM public_contact_messages"), "Rent question");
  EXPECT_EQ(s.one("SELECT ip_addr FROM public_contact_messages"), "127.0.0.9");
  EXPECT_EQ(s.one("SELECT email || ' ' || referrer FROM public_contact_messages"), "dana@example.com apply-portal");
  auto mails = s.newMails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_THAT(mails[0], HasSubstr("Subject: [TallowBrook Apply Contact] Rent question"));
  auto deliveries = s.smtp.deliveries();
  EXPECT_EQ(deliveries.back().Rcpts, std::vector<std::string>{"support@tallowbrook.test"});
  EXPECT_THAT(mails[0], HasSubstr("Reply-To: dana@example.com"));
  auto longMsg = s.signedIn(UIApplicantContactSubmit, "POST", "/apply/contact",
                            {{"_csrf", kCSRF}, {"subject", "x"}, {"message", std::string(5001, 'm')}});
  EXPECT_TRUE(longMsg.has("role=\"alert\""));
  EXPECT_TRUE(s.signedIn(UIApplicantContactSubmit, "POST", "/apply/contact",
                         {{"_csrf", kCSRF}, {"subject", " "}, {"message", "m"}})
                  .has("Subject and message are required"));
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM public_contact_messages"), "1");
  s.newMails();
}

// The free tenant account of an inspection results mail: the link, its page (GET writes nothing),
// the release (a verified profile without a password, the tenancy's matching record linked, a
// set-password mail), a second confirmation, an existing profile, and the hourly limit.
template <class Env>
void inspectionSignup() {
  Portal<Env> s;
  registerInspectionTenantSignup();
  const std::string owner = s.one("SELECT id::text FROM owners WHERE email = 'a@example.com'");
  const std::string prop = runtime::New(), t1 = runtime::New(), t2 = runtime::New(), t3 = runtime::New();
  const std::string tenancy = runtime::New(), other = runtime::New();
  s.db().WithOwner(owner, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '1 Main St', 'Napier')",
        {prop, owner});
    for (auto [id, name, email] :
         {std::tuple{t1, "Tia", "TENANT@x.nz"}, std::tuple{t2, "Co", "co@x.nz"}, std::tuple{t3, "Tia", "tenant@x.nz"}})
      q.Exec("INSERT INTO tenants (id, owner_id, full_name, email) VALUES ($1::uuid, $2::uuid, $3, $4)",
             {id, owner, std::string(name), std::string(email)});
    for (auto [ty, lead] : {std::pair{tenancy, t1}, std::pair{other, t3}})
      q.Exec(
          "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $2::uuid, "
          "$3::uuid, $4::uuid, '2026-01-01')",
          {ty, owner, prop, lead});
    for (auto [ty, t] : {std::pair{tenancy, t1}, std::pair{tenancy, t2}, std::pair{other, t3}})
      q.Exec(
          "INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ($1::uuid, $2::uuid, $3::uuid) "
          "ON CONFLICT DO NOTHING",
          {ty, t, owner});
  });
  EXPECT_FALSE(tenantHasProfile(s.h, "Tenant@X.nz"));
  EXPECT_TRUE(tenantHasProfile(s.h, ""));
  const std::string link = createInspectionSignupAction(s.h, "Tenant@X.nz", "Tia", "insp-1", tenancy);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(link, m, std::regex("https://tallowbrook\\.test/confirm/(\\S+)"))) << link;
  const std::string tok = m[1].str();
  // The inspection mail carries the link: the action mails nothing of its own, and a second mail
  // about the tenancy carries the same offer.
  EXPECT_TRUE(s.newMails().empty());
  EXPECT_EQ(createInspectionSignupAction(s.h, "tenant@x.nz", "Tia", "insp-1", tenancy), link);
  EXPECT_TRUE(s.newMails().empty());
  for (int i = 0; i < 2; ++i) {
    auto g = s.call(UIVerifyActionConfirm, "GET", "/confirm/" + tok, {}, {{"token", tok}});
    EXPECT_TRUE(g.has("action=\"/confirm/" + html::Escape(tok) + "\""));
  }
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM pending_verified_actions WHERE consumed_at IS NULL"), "1");
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM tenant_profiles"), "0");
  auto release = [&](const std::string& t) {
    return s.call(UIVerifyActionRelease, "POST", "/confirm/" + t, {{"_csrf", kCSRF}}, {{"token", t}});
  };
  auto done = release(tok);
  EXPECT_TRUE(done.has("Check your email"));
  EXPECT_TRUE(done.has("<strong>tenant@x.nz</strong>"));
  const std::string profile = s.profileCol("tenant@x.nz", "id");
  EXPECT_NE(s.profileCol("tenant@x.nz", "email_verified_at"), "NULL");
  EXPECT_EQ(s.profileCol("tenant@x.nz", "password_hash"), "NULL");
  auto linked = [&](const std::string& t) {
    std::string out = "<none>";
    s.db().WithAdmin([&](store::Querier& q) {
      std::optional<std::string> v;
      if (q.QueryRow("SELECT tenant_profile_id::text FROM tenants WHERE id = $1::uuid", {t}).TryScan(v))
        out = v.value_or("NULL");
    });
    return out;
  };
  EXPECT_EQ(linked(t1), profile);
  EXPECT_EQ(linked(t2), "NULL");
  EXPECT_EQ(linked(t3), "NULL");
  auto resetMails = s.newMails();
  ASSERT_EQ(resetMails.size(), 1u);
  EXPECT_THAT(resetMails[0], HasSubstr("Subject: Reset your TallowBrook Apply password"));
  EXPECT_TRUE(release(tok).has("This link is no longer valid"));
  EXPECT_TRUE(tenantHasProfile(s.h, "tenant@x.nz"));
  // A second offer for the address finds the profile.
  const std::string again = createInspectionSignupAction(s.h, "tenant@x.nz", "Tia", "insp-2", tenancy);
  s.newMails();
  EXPECT_TRUE(release(again.substr(again.rfind('/') + 1)).has("Welcome back"));
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM tenant_profiles"), "1");
  s.newMails();
  // Three actions an hour for one address: the fourth offer stores and mails nothing and carries
  // the newest live link.
  const std::string third = createInspectionSignupAction(s.h, "tenant@x.nz", "Tia", "insp-3", tenancy);
  EXPECT_TRUE(s.newMails().empty());
  const std::string fourth = createInspectionSignupAction(s.h, "tenant@x.nz", "Tia", "insp-4", tenancy);
  EXPECT_EQ(fourth, third);
  EXPECT_TRUE(s.newMails().empty());
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM pending_verified_actions"), "3");
  // A link that is not one.
  EXPECT_TRUE(s.call(UIVerifyActionConfirm, "GET", "/confirm/nope", {}, {{"token", "nope"}})
                  .has("This link is no longer valid"));
}

}  // namespace applicantcases
}  // namespace handler
