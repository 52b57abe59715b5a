// Registration, told once and run on SQLite and on PostgreSQL: the form's checks, a new account
// with its verification mail (a real SMTP server on loopback), re-registration of an unverified
// address, the link's page and its button, the resend, the property-manager form, a team
// invitation taken up, and the owner JSON API. A test file defines its Env (db(), ownerA, ownerB,
// clock) before including this.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>

#include "antispam/antispam.h"
#include "auth/input_rules.h"
#include "auth/signed_link.h"
#include "handler/auth/auth.h"
#include "handler/auth/owners_api.h"
#include "handler/auth/passwords.h"
#include "handler/auth/register.h"
#include "handler/properties/property_transfer.h"
#include "http/url.h"
#include "mailer/smtp_server_testing.h"
#include "runtime/encoding.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace handler {
namespace registercases {

using ::testing::HasSubstr;
using ::testing::Not;

// Goes into cfg.SecretKey and is also used directly for anti-spam challenges and prefill tokens,
// so a token a test makes is checked by the handlers under the same key.
inline const std::string kSecret(64, 's');
// request() places this in the request context and the forms post it as _csrf, so the two halves
// agree without a page being fetched first.
inline const std::string kCSRF(64, 'c');
inline const std::string kDomain = "tb.example.test";
// Written with the apostrophe as its HTML entity, because Page::has searches the raw response body
// and decodes nothing.
inline const std::string kNeutral = "If that email is registered, we&#39;ve sent a new verification link.";
using Fn = void (*)(Handler&, http::Request&, http::Response&);
using Fields = std::vector<std::pair<std::string, std::string>>;

// One handler's answer, with helpers that search its raw text. A missing alert or cookie reads as
// an empty string, so comparing with "" asserts that none was sent.
struct Page {
  http::Response res;
  bool has(std::string_view s) const { return res.body.find(s) != std::string::npos; }
  // Takes the text from the alert's opening tag up to the next angle bracket. Entities stay
  // encoded, and markup inside the message would cut it short there.
  std::string alert() const {
    std::smatch m;
    static const std::regex re(R"re(role="alert">([^<]*)<)re");
    return std::regex_search(res.body, m, re) ? m[1].str() : "";
  }
  // Returns the whole Set-Cookie line, attributes included, so a test can look for Max-Age or
  // HttpOnly as well as the value. With several lines for one name the first wins.
  std::string cookie(const std::string& name) const {
    for (auto& line : res.headers.Values("Set-Cookie"))
      if (line.rfind(name + "=", 0) == 0) return line;
    return "";
  }
};

// The anti-spam fields a browser would post with a fresh form.
inline Fields solvedAntispam(const runtime::Clock& clock) {
  // The challenge is drawn from the test's clock and the shared secret; the loop below then finds
  // the number that belongs to this one token, so the pair must be posted together.
  const std::string tok = antispam::Challenge(kSecret, clock);
  for (long n = 0;; ++n) {
    const std::string text = tok + ":" + std::to_string(n);
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
    // Two leading zero bytes are 16 zero bits, which one hash in 65,536 has on average. The count
    // runs up from 0 without a limit and ends at the first n that fits, usually within a fraction
    // of a second.
    if (d[0] == 0 && d[1] == 0) return {{"_tok", tok}, {"_pow", std::to_string(n)}};
  }
}

// The plain-text body of a mail.
inline std::string mailBody(const std::string& msg) {
  // Reads the first base64 part only: from its transfer-encoding header the search goes on to the
  // blank line that ends the part's headers. A mail without such a part gives an empty string.
  size_t p = msg.find("Content-Transfer-Encoding: base64");
  if (p == std::string::npos) return "";
  p = msg.find("\r\n\r\n", p);
  std::string clean;
  // Base64 in a mail is wrapped over several lines, so the line breaks are dropped before
  // decoding.
  for (char c : msg.substr(p + 4))
    if (c != '\r' && c != '\n') clean += c;
  // A hyphen is not in the standard base64 alphabet, so the first double hyphen can only be the
  // start of a multipart boundary. Everything from there on is cut, or the decoding would fail on
  // it.
  if (size_t dash = clean.find("--"); dash != std::string::npos) clean.resize(dash);
  return runtime::base64Decode(clean).value_or("");
}

// One installation with one browser: a database, a loopback mail server, the handler's
// configuration and a cookie jar. The handler h keeps pointers to cfg and to env's clock, so a
// change to s.cfg or a clock advance in the middle of a test takes effect on the next call. For
// the same reason a Site must stay at the address where it was built.
template <class Env>
struct Site {
  // Declared first, so it is built before the other members and destroyed after them; the store
  // and clock that h points to outlive h.
  Env env;
  mailtest::SMTPServer smtp;
  runtime::Config cfg;
  Handler h;
  // Cookie values by name, exactly as the server sent them and so still query-escaped. A test that
  // plants a cookie here must write it escaped too.
  std::map<std::string, std::string> jar;
  // How many of the mail server's messages newMails has already handed out.
  size_t mailsSeen = 0;

  // The flag changes two things at once: the edition, and whether registrations are open. A
  // self-hosted Site therefore serves both the closed-registration tests and the invitation links
  // that answer 404.
  explicit Site(bool selfHosted = false) {
    cfg.AppEnv = selfHosted ? "self-hosted" : "test";
    cfg.AppDomain = kDomain;
    cfg.SecretKey = kSecret;
    cfg.RegistrationsEnabled = !selfHosted;
    cfg.SMTPHost = "127.0.0.1";
    cfg.SMTPPort = smtp.port();
    cfg.SMTPFrom = "noreply@tb.example.test";
    h.Cfg = &cfg;
    h.DB = env.db();
    h.Clock = &env.clock;
    // The tests post a form right after drawing its challenge, without moving the clock, so the
    // minimum age has to be zero. It is set through a free function, not on this handler.
    antispam::SetMinAge(std::chrono::milliseconds(0));
  }
  // Verification mails are sent by background tasks. The wait runs before any member is destroyed,
  // so no such task is left working while the mail server, the configuration and the store go
  // away.
  ~Site() { WaitForVerificationMails(); }
  store::Store& db() { return *env.db(); }

  // Runs the handler directly, without a router, and then folds the cookies of the answer into the
  // jar so that the next call sends them back. Path parameters come from params alone and are
  // never parsed out of target; that is why tests can pass a target such as /verify-email/x with
  // the real token in params.
  Page call(Fn f, const std::string& method, const std::string& target, const Fields& form = {},
            const Fields& params = {}, const std::string& ownerID = "") {
    http::Request req = request(method, target, form, params, ownerID);
    Page p;
    f(h, req, p.res);
    for (auto& line : p.res.headers.Values("Set-Cookie")) {
      // For "tb_invite_email=bob%40example.nz; Path=/" eq is 15 and semi is 32, so the value is
      // the 16 characters from position 16. Without a semicolon semi is npos, the length becomes
      // huge, and substr stops at the end of the line.
      auto eq = line.find('='), semi = line.find(';');
      std::string name = line.substr(0, eq), value = line.substr(eq + 1, semi - eq - 1);
      // A Max-Age of zero is how a server deletes a cookie, so the entry leaves the jar. Other
      // attributes, such as path and a positive lifetime, are not modelled: a cookie stays until
      // the server clears it or the test does.
      if (line.find("Max-Age=0") != std::string::npos) jar.erase(name);
      else jar[name] = value;
    }
    return p;
  }
  // The request a browser with this jar sends.
  http::Request request(const std::string& method, const std::string& target, const Fields& form = {},
                        const Fields& params = {}, const std::string& ownerID = "") {
    http::Request req;
    req.method = method;
    http::SetTarget(req, target);
    req.host = kDomain;
    req.tls = true;
    req.remoteAddr = "127.0.0.9:5555";
    // The handler is called directly, so the context values it reads (client address, CSRF token,
    // locale, signed-in owner) are filled in by hand here.
    req.ctx.clientIP = "127.0.0.9";
    req.ctx.csrfToken = kCSRF;
    req.ctx.locale = "en";
    req.ctx.ownerID = ownerID;
    req.params = params;
    std::string cookie;
    // Joins the jar into one Cookie header, for example "a=1; b=2". The values go back as they
    // came, without a second escaping.
    for (auto& [k, v] : jar) cookie += (cookie.empty() ? "" : "; ") + k + "=" + v;
    if (!cookie.empty()) req.headers.Add("Cookie", cookie);
    // Only a call with form fields gets a body and a content type; a POST with an empty form is
    // sent bare.
    if (!form.empty()) {
      http::Values v;
      for (auto& [k, val] : form) v.Add(k, val);
      req.headers.Add("Content-Type", "application/x-www-form-urlencoded");
      // The encoding carries line breaks and bytes that are not valid UTF-8 through to the
      // handler, which the refusal cases for the address and the name depend on.
      req.body = v.Encode();
    }
    return req;
  }
  // A JSON call stays apart from the browser: it sends no cookies and no CSRF token, and cookies
  // in the answer do not reach the jar. The target is the same for every handler, since f is
  // called directly.
  Page json(Fn f, const std::string& method, const std::string& body, const std::string& ownerID = "") {
    http::Request req;
    req.method = method;
    http::SetTarget(req, "/owners");
    req.host = kDomain;
    req.ctx.ownerID = ownerID;
    req.body = body;
    Page p;
    f(h, req, p.res);
    return p;
  }

  // Fills in a complete, valid form with the password repeated as its confirmation, then applies
  // extra on top. The target is the landlord form's even when f is the property-manager handler,
  // because f alone decides which code runs.
  Page registerAs(Fn f, const std::string& email, const std::string& name, const std::string& pw, Fields extra = {},
                  bool terms = true) {
    Fields form = {{"_csrf", kCSRF}, {"email", email}, {"full_name", name}, {"password", pw}, {"confirm_password", pw}};
    // A browser leaves an unticked box out of the post altogether, so terms = false sends no
    // field, not an empty one.
    if (terms) form.push_back({"agree_terms", "on"});
    for (auto& kv : solvedAntispam(env.clock)) form.push_back(kv);
    for (auto& kv : extra) {
      // An extra field overwrites the one of the same name, and only an unknown name is appended.
      // {"password", "x"} would change the password but leave its confirmation, while
      // {"reg_country", "AU"} adds a field. Appending blindly would post two values under one
      // name.
      bool replaced = false;
      for (auto& f2 : form)
        if (f2.first == kv.first) f2.second = kv.second, replaced = true;
      if (!replaced) form.push_back(kv);
    }
    return call(f, "POST", "/app/auth/register", form);
  }
  // Sends the address as given, with no trimming or lower-casing, so the handler's own normalising
  // is what gets tested.
  Page resend(const std::string& email) {
    return call(UIResendVerification, "POST", "/resend-verification", {{"email", email}, {"_csrf", kCSRF}});
  }

  // The mails that arrived since the last call.
  std::vector<std::string> newMails() {
    // The wait has to come before the server is read: a mail still on its way would be missed now
    // and turn up in a later, unrelated check.
    WaitForVerificationMails();
    auto all = smtp.messages();
    // The server returns its whole history, so the part already seen is skipped: with mailsSeen at
    // 1 and three messages, the second and third are returned. The min keeps the start of the
    // range from passing the end of the list.
    std::vector<std::string> out(all.begin() + static_cast<long>(std::min(mailsSeen, all.size())), all.end());
    mailsSeen = all.size();
    return out;
  }
  // Takes everything after /verify-email/ up to the next white space, from the decoded body. A
  // mail without a link gives an empty string.
  static std::string linkToken(const std::string& mail) {
    std::smatch m;
    const std::string body = mailBody(mail);
    static const std::regex re(R"(/verify-email/(\S+))");
    return std::regex_search(body, m, re) ? m[1].str() : "";
  }
  std::string one(const std::string& sql, store::Args args = {}) {
    std::optional<std::string> v;
    if (!db().QueryRowNoRLS(sql, args).TryScan(v)) return "<none>";
    return v ? *v : "NULL";
  }
  // The same in the operator's scope (row-level security hides owner-scoped rows elsewhere).
  std::string admin(const std::string& sql, store::Args args = {}) {
    std::string out = "<none>";
    db().WithAdmin([&](store::Querier& q) {
      std::optional<std::string> v;
      if (q.QueryRow(sql, args).TryScan(v)) out = v ? *v : "NULL";
    });
    return out;
  }
  // The column name is joined into the statement because a placeholder can stand only for a value;
  // the address is bound. The match is exact, so finding a row under the lower-case address also
  // proves that the address was stored in that form.
  std::string col(const std::string& email, const std::string& column) {
    return one("SELECT " + column + "::text FROM owners WHERE email = $1", {email});
  }
};

// The form's refusals, in order: the first failing check shows, nothing is stored or mailed.
template <class Env>
void formChecks() {
  Site<Env> s;
  // Ten characters with upper case, lower case and digits: just the minimum length and three of
  // the four character kinds, so in the other cases the password is never the reason for a
  // refusal.
  const std::string ok = "Abcdefgh12";
  struct Case {
    std::string name, email, fullName, pw, pw2;
    bool terms;
    std::string want;
  };
  // The sizes sit just past a limit: 251 letters plus "@b.nz" make 256 bytes, the name has 201,
  // and "Aa1!" plus 69 letters make 73. The row with a space in the address also has a wrong
  // confirmation, which shows that the address is checked first. In the mismatch row the second
  // password differs only by a trailing space, so passwords must not be trimmed.
  const std::vector<Case> cases = {
      {"blank name", "a@b.nz", "   ", ok, ok, true, "All fields are required"},
      {"invalid address before mismatch", "a b@c.nz", "Jo", ok, "x", true, "Please enter a valid email address"},
      {"CR/LF in the address", "a@b.nz\r\nBcc:x@y.z", "Jo", ok, ok, true, "Please enter a valid email address"},
      {"long address", std::string(251, 'a') + "@b.nz", "Jo", ok, ok, true, "Please enter a valid email address"},
      {"long name", "a@b.nz", std::string(201, 'n'), ok, ok, true, "Name is too long"},
      {"unreadable name", "a@b.nz", "Jo\xFF\xFE", ok, ok, true,
       "Full name: holds characters that could not be read. Please type it again."},
      {"terms", "a@b.nz", "Jo", ok, ok, false,
       "You must agree to the Terms and Conditions and Privacy Policy to create an account"},
      {"mismatch", "a@b.nz", "Jo", ok, ok + " ", true, "Passwords do not match"},
      {"rule", "a@b.nz", "Jo", "abcdefghij", "abcdefghij", true,
       "Password must use at least 3 of: uppercase, lowercase, number, special character"},
      {"73 bytes", "a@b.nz", "Jo", "Aa1!" + std::string(69, 'x'), "Aa1!" + std::string(69, 'x'), true,
       "Password must be at most 72 bytes"},
  };
  for (const auto& c : cases) {
    Fields form = {{"_csrf", kCSRF},
                   {"email", c.email},
                   {"full_name", c.fullName},
                   {"password", c.pw},
                   {"confirm_password", c.pw2}};
    if (c.terms) form.push_back({"agree_terms", "on"});
    // Each case solves a fresh challenge. Without it the answer would be the anti-spam refusal,
    // and the check the case is about would not show.
    for (auto& kv : solvedAntispam(s.env.clock)) form.push_back(kv);
    Page p = s.call(UIRegister, "POST", "/app/auth/register", form);
    // A refused form comes back as an ordinary page with status 200, so only the alert tells which
    // check failed.
    EXPECT_EQ(p.res.status, 200) << c.name;
    EXPECT_EQ(p.alert(), c.want) << c.name;
  }
  // Without the anti-spam fields: "Please try again.".
  Page bare = s.call(
      UIRegister, "POST", "/app/auth/register",
      {{"email", "a@b.nz"}, {"full_name", "Jo"}, {"password", ok}, {"confirm_password", ok}, {"agree_terms", "on"}});
  EXPECT_EQ(bare.alert(), "Please try again.");
  // A prefill cookie binds the form to its address.
  s.jar["tb_invite_email"] = "bound%40example.nz";
  EXPECT_THAT(s.registerAs(UIRegister, "other@example.nz", "Jo", ok).alert(), HasSubstr("bound to a specific email"));
  s.jar.clear();
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM owners WHERE email IN ('a@b.nz', 'other@example.nz')"), "0");
  EXPECT_TRUE(s.newMails().empty());
}

// A new account: stored normalised and unverified with a hashed 24-hour token, its own alias and
// its arrival channel; the mail carries the token whose fingerprint is stored.
template <class Env>
void newAccountAndMail() {
  Site<Env> s;
  // Taken before the post, as the base from which the token's expiry is measured below.
  const auto start = s.env.clock.Now();
  // The spaces and capitals in the address are deliberate: every lookup below uses the trimmed,
  // lower-case form and would find no row otherwise.
  Page p = s.registerAs(UIRegister, " Jo@Example.NZ ", "Jo Bloggs", "Abcdefgh12", {{"reg_country", "AU"}});
  EXPECT_EQ(p.res.status, 200);
  EXPECT_TRUE(p.has("Verify your email"));
  EXPECT_TRUE(p.has("<strong>jo@example.nz</strong>"));
  EXPECT_EQ(s.col("jo@example.nz", "country"), "AU");
  // The form sends only a country; for AU the jurisdiction is stored as QLD, while the second
  // account below, which sends none, gets NZ.
  EXPECT_EQ(s.col("jo@example.nz", "jurisdiction"), "QLD");
  EXPECT_EQ(s.col("jo@example.nz", "signup_source"), "direct");
  EXPECT_EQ(s.col("jo@example.nz", "account_type"), "landlord");
  EXPECT_EQ(s.col("jo@example.nz", "email_verified_at"), "NULL");
  EXPECT_NE(s.col("jo@example.nz", "terms_agreed_at"), "NULL");
  EXPECT_TRUE(std::regex_match(s.col("jo@example.nz", "email_alias"), std::regex("[a-z]{4}")));
  auto exp = store::ParseTime(s.col("jo@example.nz", "email_verify_expires_at"));
  ASSERT_TRUE(exp);
  // Rounding to whole seconds absorbs any fraction lost when the time is stored as text; the
  // expected span is 86,400 seconds.
  EXPECT_EQ(std::chrono::round<std::chrono::seconds>(*exp - start).count(), 24 * 3600);
  EXPECT_TRUE(p.cookie("tb_signup_ctx").find("Max-Age=0") != std::string::npos) << "the attribution was read";

  auto mails = s.newMails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_THAT(mails[0], HasSubstr("Subject: Verify your email - TallowBrook"));
  const std::string body = mailBody(mails[0]);
  EXPECT_TRUE(body.starts_with("Hi Jo Bloggs,\n\nPlease verify your email address")) << body;
  // The exact length pins the whole text of the mail. It depends on the greeting name, the domain
  // and the token's 44 characters, so changing any of these in the test, or the wording of the
  // mail, changes this number.
  EXPECT_EQ(body.size(), 313u) << body;
  EXPECT_TRUE(body.ends_with("\n - TallowBrook\nhttps://tb.example.test")) << body;
  const std::string token = Site<Env>::linkToken(mails[0]);
  EXPECT_EQ(token.size(), 44u);
  // The database holds the SHA-256 hex of the token's text as it appears in the link, not of any
  // decoded form. The usable token is found only in the mail.
  EXPECT_EQ(s.col("jo@example.nz", "email_verify_token"), auth::sha256Hex(token));

  // Two accounts never share an alias.
  s.registerAs(UIRegister, "second@example.nz", "Sam", "Abcdefgh12");
  EXPECT_NE(s.col("second@example.nz", "email_alias"), s.col("jo@example.nz", "email_alias"));
  EXPECT_EQ(s.col("second@example.nz", "jurisdiction"), "NZ");

  // A verified address: the same page, nothing mailed or changed.
  s.newMails();
  // Verifies the account directly in the database. The mails were collected just before, so the
  // later check for an empty list concerns only the repeated registration and not the second
  // account's mail.
  s.db().ExecNoRLS("UPDATE owners SET email_verified_at = NOW() WHERE email = 'jo@example.nz'");
  const std::string hash = s.col("jo@example.nz", "password_hash");
  // Both the name and the password differ from the stored ones, so an overwrite of either would
  // show in the comparisons below.
  Page again = s.registerAs(UIRegister, "jo@example.nz", "Mallory", "Zyxwvuts99");
  EXPECT_TRUE(again.has("<strong>jo@example.nz</strong>"));
  EXPECT_EQ(s.col("jo@example.nz", "password_hash"), hash);
  EXPECT_EQ(s.col("jo@example.nz", "full_name"), "Jo Bloggs");
  EXPECT_TRUE(s.newMails().empty());

  // Scheduled for deletion: refused with the support address.
  s.db().ExecNoRLS("UPDATE owners SET deletion_requested_at = NOW() WHERE email = 'second@example.nz'");
  // This account is still unverified and would normally be refreshed by a new submission, so the
  // pending deletion has to be tested before that step. The support address is built from the
  // application domain.
  EXPECT_THAT(s.registerAs(UIRegister, "second@example.nz", "Sam", "Abcdefgh12").alert(),
              HasSubstr("scheduled for deletion. Please contact support@tb.example.test to reactivate."));
}

// Two submissions for one unverified address: the second replaces the first whole, so only its
// link verifies and only its password signs in afterwards.
template <class Env>
void reRegistrationAndLink() {
  Site<Env> s;
  s.registerAs(UIRegister, "p@example.nz", "First", "Firstpass11");
  // at(0) throws when no mail came, which ends the test there instead of reading past the end of
  // the list.
  const std::string t1 = Site<Env>::linkToken(s.newMails().at(0));
  s.registerAs(UIRegister, "p@example.nz", "Second", "Secondpass22");
  const std::string t2 = Site<Env>::linkToken(s.newMails().at(0));
  ASSERT_NE(t1, t2);
  EXPECT_EQ(s.col("p@example.nz", "full_name"), "Second");
  EXPECT_TRUE(checkPasswordHash(s.col("p@example.nz", "password_hash"), "Secondpass22"));
  EXPECT_FALSE(checkPasswordHash(s.col("p@example.nz", "password_hash"), "Firstpass11"));

  // The token travels in params, as the router would supply it; the x in the target is a
  // placeholder.
  auto get = [&](const std::string& t) { return s.call(UIVerifyEmail, "GET", "/verify-email/x", {}, {{"token", t}}); };
  auto post = [&](const std::string& t) {
    return s.call(UIVerifyEmailConfirm, "POST", "/verify-email/x", {{"_csrf", kCSRF}}, {{"token", t}});
  };
  // The second submission replaced the stored digest, so the first token no longer matches any
  // account, although its 24 hours are far from over.
  EXPECT_THAT(get(t1).alert(), "Verification link is invalid or expired.");
  EXPECT_THAT(post(t1).alert(), "Verification link is invalid or expired.");
  // GET shows the button and changes nothing.
  Page page = get(t2);
  EXPECT_TRUE(page.has("action=\"/verify-email/" + t2 + "\""));
  EXPECT_TRUE(page.has(">Verify email</button>"));
  EXPECT_EQ(s.col("p@example.nz", "email_verified_at"), "NULL");
  // The same link with its token in the query string instead of the path. The token is escaped
  // because it may hold characters that have a meaning there.
  EXPECT_EQ(s.call(UIVerifyEmail, "GET", "/verify-email?token=" + http::QueryEscape(t2)).has(">Verify email</button>"),
            true);
  EXPECT_EQ(s.call(UIVerifyEmail, "GET", "/verify-email").alert(), "Invalid verification link.");
  Page done = post(t2);
  EXPECT_EQ(done.res.status, 303);
  EXPECT_EQ(done.res.headers.Get("Location"), "/login?flash=OK%3AEmail+verified%21+Please+log+in.");
  EXPECT_NE(s.col("p@example.nz", "email_verified_at"), "NULL");
  // Verifying clears the stored digest. That makes the link good for one use: the second post of
  // t2 below finds no account.
  EXPECT_EQ(s.col("p@example.nz", "email_verify_token"), "NULL");
  EXPECT_EQ(post(t2).alert(), "Verification link is invalid or expired.");

  // An expired link of a pending account: its GET says so and offers the resend.
  s.registerAs(UIRegister, "late@example.nz", "Late", "Abcdefgh12");
  const std::string t3 = Site<Env>::linkToken(s.newMails().at(0));
  // Exactly the token's lifetime: the expiry equals the clock's time at this point and already
  // counts as expired, so a link works only strictly before it.
  s.env.clock.Advance(std::chrono::hours(24));
  Page expired = get(t3);
  EXPECT_EQ(expired.alert(), "Verification link has expired.");
  EXPECT_TRUE(expired.has("<strong>late@example.nz</strong>"));
  // The page tells an expired link from an unknown one, but the button gives one message for both.
  EXPECT_EQ(post(t3).alert(), "Verification link is invalid or expired.");
}

// The resend answers every address alike and keeps its five-minute wait silently.
template <class Env>
void resend() {
  Site<Env> s;
  s.registerAs(UIRegister, "pending@example.nz", "P", "Abcdefgh12");
  s.registerAs(UIRegister, "done@example.nz", "D", "Abcdefgh12");
  s.db().ExecNoRLS("UPDATE owners SET email_verified_at = NOW() WHERE email = 'done@example.nz'");
  s.newMails();
  // 4 minutes 30 seconds is just inside the five-minute wait, which began with the mail sent at
  // registration.
  s.env.clock.Advance(std::chrono::minutes(4) + std::chrono::seconds(30));
  // One address is pending, one verified and one unknown, and the first is written with capitals
  // and a trailing space. All three must get the same page, so the answer does not tell which of
  // them has an account.
  for (const std::string e : {"Pending@Example.nz ", "done@example.nz", "nobody@example.nz"}) {
    Page p = s.resend(e);
    EXPECT_EQ(p.res.status, 200);
    EXPECT_TRUE(p.has(kNeutral)) << e;
    EXPECT_EQ(p.alert(), "") << e;
  }
  EXPECT_TRUE(s.newMails().empty()) << "4 min 30 s after the last mail: none yet";
  // Now six minutes after the registration mail but only 90 seconds after the silent attempt. That
  // a mail goes out shows that an attempt within the wait does not start the wait again.
  s.env.clock.Advance(std::chrono::seconds(90));
  EXPECT_TRUE(s.resend("pending@example.nz").has(kNeutral));
  auto mails = s.newMails();
  ASSERT_EQ(mails.size(), 1u);
  // The resend draws a new token and replaces the stored digest, so the link of the registration
  // mail stops working.
  EXPECT_EQ(s.col("pending@example.nz", "email_verify_token"), auth::sha256Hex(Site<Env>::linkToken(mails[0])));
  // Spaces alone trim to nothing; only this input gets an alert, and it says nothing about any
  // account.
  EXPECT_EQ(s.resend("  ").alert(), "Email is required.");
}

// An account someone else made (an agent its manager created) signs in before its address is
// verified: the link goes out as the page says; within the resend wait no second one, and the page
// still speaks of the first; without a transport the page says none went; once verified the agent
// lands on its own workspace.
template <class Env>
void firstSignInMailsTheLink() {
  Site<Env> s;
  Auth auth(s.h, AuthServices{});
  s.registerAs(UIRegister, "new.agent@example.nz", "Ana Agent", "Abcdefgh12");
  // Turns a normal registration into an agent account that has never been mailed a link. The
  // password from the form stays, so the sign-in below gets as far as the verification step.
  s.db().ExecNoRLS(
      "UPDATE owners SET account_type = 'agent', email_verify_token = NULL, email_verify_expires_at = NULL "
      "WHERE email = 'new.agent@example.nz'");
  s.newMails();
  // Builds the request itself because UILogin is a member of Auth and does not fit the Fn type.
  // Cookies in the answer are therefore not put into the jar, and each sign-in starts from the
  // same state.
  auto signIn = [&] {
    http::Request req =
        s.request("POST", "/app/auth/login", {{"email", "New.Agent@example.nz"}, {"password", "Abcdefgh12"}});
    Page p;
    auth.UILogin(req, p.res);
    return p;
  };
  const std::string sent = "We sent a verification link to";
  Page first = signIn();
  EXPECT_TRUE(first.has(sent)) << first.res.body;
  auto mails = s.newMails();
  ASSERT_EQ(mails.size(), 1u);
  const std::string token = Site<Env>::linkToken(mails[0]);
  // Signing in stored a fresh digest in the column emptied above, and it belongs to the mailed
  // link.
  EXPECT_EQ(s.col("new.agent@example.nz", "email_verify_token"), auth::sha256Hex(token));
  // Two minutes are within the wait: the second sign-in sends nothing, yet may still speak of the
  // first mail, because that one did go out.
  s.env.clock.Advance(std::chrono::minutes(2));
  EXPECT_TRUE(signIn().has(sent));
  EXPECT_TRUE(s.newMails().empty()) << "within the resend wait";
  // A transport that refuses the mail: nothing claimed, and the unsent link's digest withdrawn, so
  // the next sign-in within the wait does not speak of it either.
  s.cfg.SMTPPort = "1";
  // Seven minutes after the first mail the wait is over, so this sign-in really tries to send and
  // meets the port where the test server does not listen.
  s.env.clock.Advance(std::chrono::minutes(5));
  Page refused = signIn();
  EXPECT_FALSE(refused.has(sent)) << refused.res.body;
  EXPECT_TRUE(refused.has("we could not send a verification link just now"));
  EXPECT_EQ(s.col("new.agent@example.nz", "email_verify_token"), "NULL");
  // The clock has not moved since the failed attempt. Had the digest been kept, this sign-in would
  // count as within the wait and claim a mail that was never delivered.
  EXPECT_FALSE(signIn().has(sent));
  // The port is put right again, so in the next step the empty host is the only thing wrong with
  // the transport.
  s.cfg.SMTPPort = s.smtp.port();
  // No transport: nothing claimed, the resend offered.
  s.cfg.SMTPHost.clear();
  s.env.clock.Advance(std::chrono::minutes(5));
  Page none = signIn();
  EXPECT_FALSE(none.has(sent));
  EXPECT_TRUE(none.has("we could not send a verification link just now"));
  EXPECT_TRUE(none.has("action=\"/resend-verification\""));
  // Verified, the agent's first sign-in leads to its own workspace.
  s.db().ExecNoRLS("UPDATE owners SET email_verified_at = NOW() WHERE email = 'new.agent@example.nz'");
  EXPECT_EQ(signIn().res.headers.Get("Location"), "/app/agent/");
  runtime::WaitForBackgroundTasks(std::chrono::seconds(20));  // the sign-in's record, before the store goes
}

// The property-manager form: its own account type and source, the same core.
template <class Env>
void pmRegistration() {
  Site<Env> s;
  Page p = s.registerAs(UIPMPublicRegister, "PM@Example.nz", "Pat Manager", "Abcdefgh12");
  EXPECT_TRUE(p.has("<strong>pm@example.nz</strong>"));
  EXPECT_EQ(s.col("pm@example.nz", "account_type"), "pm");
  EXPECT_EQ(s.col("pm@example.nz", "signup_source"), "pm_subdomain");
  // An empty string, not a null: col() would return "NULL" for the latter.
  EXPECT_EQ(s.col("pm@example.nz", "signup_referrer"), "");
  EXPECT_EQ(s.col("pm@example.nz", "country"), "NZ");
  EXPECT_EQ(s.newMails().size(), 1u);
  Page bare = s.call(UIPMPublicRegister, "POST", "/register",
                     {{"email", "x@example.nz"},
                      {"full_name", "X"},
                      {"password", "Abcdefgh12"},
                      {"confirm_password", "Abcdefgh12"},
                      {"agree_terms", "on"}});
  EXPECT_EQ(bare.alert(), "Please try again.");
  // The refusal has to show the property-manager form again and not the landlord one, although
  // both share the same checks.
  EXPECT_TRUE(bare.has("id=\"pm-register-form\""));
  // Here the message for the unticked box is shorter than on the landlord form, where it ends in
  // "to create an account".
  EXPECT_EQ(s.registerAs(UIPMPublicRegister, "y@example.nz", "Y", "Abcdefgh12", {}, false).alert(),
            "You must agree to the Terms and Conditions and Privacy Policy");
  EXPECT_EQ(s.col("x@example.nz", "id"), "<none>");
}

// A team invitation: taken up by a new account of its address only, for its inviting account only.
template <class Env>
void invitation() {
  Site<Env> s;
  const std::string code(64, 'b'), otherCode(64, 'd');
  // Writes the invitation straight into the table in the operator's scope. Only the digest of the
  // code is stored, so the tests keep the plain code to present it later.
  auto invite = [&](const std::string& owner, const std::string& email, const std::string& c) {
    s.db().WithAdmin([&](store::Querier& q) {
      q.Exec(
          "INSERT INTO owner_invitations (id, owner_id, email, role, token_hash, expires_at) VALUES ($1::uuid, "
          "$2::uuid, $3, 'viewer', $4, $5)",
          {runtime::New(), owner, email, auth::sha256Hex(c),
           store::FormatTime(s.env.clock.Now() + std::chrono::hours(24))});
    });
  };
  invite(s.env.ownerA, "bob@example.nz", code);
  invite(s.env.ownerB, "carol@example.nz", otherCode);
  // Another address presenting A's code: registered, but granted nothing.
  s.registerAs(UIRegister, "eve@example.nz", "Eve", "Abcdefgh12", {{"invite", code}});
  const std::string eve = s.col("eve@example.nz", "id");
  EXPECT_EQ(s.admin("SELECT COUNT(*)::text FROM owner_access WHERE user_id = $1::uuid", {eve}), "0");
  // The wrong address must not use up the invitation either; it stays open for Bob's registration
  // below.
  EXPECT_EQ(s.admin("SELECT COUNT(*)::text FROM owner_invitations WHERE accepted_at IS NOT NULL"), "0");

  // The invitation was made out to the lower-case address and this one has a capital, so the
  // comparison works on the normalised address.
  s.registerAs(UIRegister, "Bob@Example.nz", "Bob", "Abcdefgh12", {{"invite", code}});
  const std::string bob = s.col("bob@example.nz", "id");
  EXPECT_EQ(
      s.admin(
          "SELECT role FROM owner_access WHERE owner_id = $1::uuid AND user_id = $2::uuid AND accepted_at IS NOT NULL",
          {s.env.ownerA, bob}),
      "viewer");
  // A count of exactly one shows that the code granted access to owner A's account alone; the
  // grant checked above is the only one Bob holds.
  EXPECT_EQ(s.admin("SELECT COUNT(*)::text FROM owner_access WHERE user_id = $1::uuid", {bob}), "1");
  EXPECT_NE(s.admin("SELECT accepted_at::text FROM owner_invitations WHERE email = 'bob@example.nz'"), "NULL");
  EXPECT_EQ(s.admin("SELECT accepted_at::text FROM owner_invitations WHERE email = 'carol@example.nz'"), "NULL");
}

// The invitation link: its refusals, a new address sent to registration, and an existing account
// that accepts by the page's button (the link itself changes nothing).
template <class Env>
void invitationLanding() {
  Site<Env> s;
  const std::string bobCode(64, 'e'), aCode(64, 'f'), oldCode(64, '1');
  // All invitations here come from owner B. The lifetime is added to the clock's time, so a
  // negative one makes an invitation that has already expired.
  auto invite = [&](const std::string& email, const std::string& c, std::chrono::hours life) {
    s.db().WithAdmin([&](store::Querier& q) {
      q.Exec(
          "INSERT INTO owner_invitations (id, owner_id, email, role, token_hash, expires_at) VALUES ($1::uuid, "
          "$2::uuid, $3, 'viewer', $4, $5)",
          {runtime::New(), s.env.ownerB, email, auth::sha256Hex(c), store::FormatTime(s.env.clock.Now() + life)});
    });
  };
  invite("bob@example.nz", bobCode, std::chrono::hours(24));
  invite("A@example.com", aCode, std::chrono::hours(24));
  invite("old@example.nz", oldCode, std::chrono::hours(-1));
  auto land = [&](const std::string& c) { return s.call(UIInvitePage, "GET", "/invite/" + c, {}, {{"token", c}}); };

  Page bob = land(bobCode);
  EXPECT_EQ(bob.res.status, 302);
  EXPECT_EQ(bob.res.headers.Get("Location"), "/register?invite=" + bobCode + "&email=bob%40example.nz");
  // This code was never stored, so it gets a different message from the expired one below, whose
  // row is still found.
  EXPECT_EQ(land(std::string(64, '9')).alert(), "This invitation link is no longer valid.");
  EXPECT_EQ(land(oldCode).alert(), "This invitation has expired. Please ask the landlord to send a new one.");

  // An existing account (in another letter case): the page asks, the button grants.
  Page ask = land(aCode);
  EXPECT_TRUE(ask.has("action=\"/invite/" + aCode + "\""));
  // Counts the whole table, so it relies on nothing else in this test having granted access before
  // the button is pressed.
  EXPECT_EQ(s.admin("SELECT COUNT(*)::text FROM owner_access"), "0");
  Page accepted = s.call(UIInviteAccept, "POST", "/invite/" + aCode, {{"_csrf", kCSRF}}, {{"token", aCode}});
  EXPECT_EQ(accepted.res.status, 303);
  EXPECT_EQ(accepted.res.headers.Get("Location"),
            "/login?flash=" +
                http::QueryEscape("OK:Invitation accepted! Sign in to access the shared account as viewer."));
  EXPECT_EQ(s.admin("SELECT role FROM owner_access WHERE owner_id = $1::uuid AND user_id = $2::uuid",
                    {s.env.ownerB, s.env.ownerA}),
            "viewer");
  std::string n = "0";
  // The notification belongs to the invited account, owner A, and is read in that owner's scope;
  // its link leads to the account switcher, where the new access can be used.
  s.db().WithOwnerRead(s.env.ownerA, [&](store::Querier& q) {
    q.QueryRow("SELECT COUNT(*)::text FROM notifications WHERE owner_id = $1::uuid AND link = '/app/switch-account'",
               {s.env.ownerA})
        .Scan(n);
  });
  EXPECT_EQ(n, "1");
  EXPECT_EQ(land(aCode).alert(), "This invitation has already been accepted.");

  // With a prefill token, the cookies are set before the landing.
  const std::string tok = auth::invitePrefillToken(kSecret, "bob@example.nz", "Bob", s.env.clock);
  // Path parameters carry the real code and token here. The redirect and the cookie are checked
  // together, since the same answer must deliver both.
  Page pre = s.call(UIInvitePageWithPrefill, "GET", "/invite/x/y", {}, {{"token", bobCode}, {"prefillToken", tok}});
  EXPECT_EQ(pre.res.status, 302);
  // The semicolon at the end of the expected text marks the end of the value, so extra characters
  // after the address would fail the check.
  EXPECT_THAT(pre.cookie("tb_invite_email"), HasSubstr("tb_invite_email=bob%40example.nz;"));

  Site<Env> sh(true);
  // The code exists nowhere, and on an open edition it would bring the page that says the link is
  // no longer valid. The 404 therefore comes from the edition.
  EXPECT_EQ(sh.call(UIInvitePageWithPrefill, "GET", "/invite/abc/def", {}, {{"token", "abc"}, {"prefillToken", "def"}})
                .res.status,
            404);
  EXPECT_EQ(sh.call(UIInvitePage, "GET", "/invite/abc", {}, {{"token", "abc"}}).res.status, 404);
}

// A property transferred to an address without an account: a pending account (no password) takes
// it and its link's page changes nothing; the POST sets name and password and signs in; the link
// then no longer works. A decline (its page's button) removes the pending account and hands the
// property back, telling the sender.
template <class Env>
void activation() {
  Site<Env> s;
  // Creates a property in which owner A is both the owner and the title owner, so the decline can
  // be checked for giving back both. The id is returned for the transfer.
  auto property = [&](const std::string& line1) {
    std::string id = runtime::New();
    s.db().WithOwner(s.env.ownerA, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO properties (id, owner_id, title_owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, "
          "$2::uuid, $3, 'Napier')",
          {id, s.env.ownerA, line1});
    });
    return id;
  };
  // The line break in the pattern matters: the mail also holds the same link followed by /decline,
  // and only the activation link ends right after its 64 hex digits.
  auto linkOf = [](const std::string& mail) {
    std::smatch m;
    const std::string body = mailBody(mail);
    static const std::regex re(R"(/activate/([0-9a-f]{64})\n)");
    return std::regex_search(body, m, re) ? m[1].str() : "";
  };
  // Looks the property up by its address line, which each test property has to itself, and in the
  // operator's scope, because the row changes owner during the test.
  auto ownerOf = [&](const std::string& address) {
    return s.admin("SELECT owner_id::text FROM properties WHERE address_line1 = $1", {address});
  };

  TransferResult r = transferProperty(s.h, nullptr, s.env.ownerA, property("1 Main St"), "new@x.nz");
  EXPECT_TRUE(r.mailed);
  auto mails = s.newMails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_THAT(mails[0], HasSubstr("Subject: A rental property has been transferred to you - TallowBrook"));
  const std::string token = linkOf(mails[0]);
  ASSERT_EQ(token.size(), 64u);
  EXPECT_THAT(mailBody(mails[0]), HasSubstr("/activate/" + token + "/decline"));
  const std::string pending = s.col("new@x.nz", "id");
  EXPECT_EQ(s.col("new@x.nz", "password_hash"), "NULL");
  // The property moves as soon as it is transferred and does not wait for the new owner to
  // activate the account.
  EXPECT_EQ(ownerOf("1 Main St"), pending);

  Page page = s.call(UIActivatePage, "GET", "/activate/x", {}, {{"token", token}});
  EXPECT_TRUE(page.has("value=\"new@x.nz\""));
  EXPECT_TRUE(page.has("action=\"/activate/" + token + "\""));
  // Activation links are kept among the password reset tokens. One unused row after the GET shows
  // that opening the page does not spend the link.
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM password_reset_tokens WHERE owner_id = $1::uuid AND used_at IS NULL",
                  {pending}),
            "1");
  auto submit = [&](const std::string& name, const std::string& pw, const std::string& pw2) {
    Fields form = {
        {"_csrf", kCSRF}, {"full_name", name}, {"password", pw}, {"confirm_password", pw2}, {"agree_terms", "on"}};
    for (auto& kv : solvedAntispam(s.env.clock)) form.push_back(kv);
    return s.call(UIActivateSubmit, "POST", "/activate/x", form, {{"token", token}});
  };
  EXPECT_EQ(submit("  ", "Abcdefgh12", "Abcdefgh12").alert(), "Full name is required.");
  // This form breaks two rules, a weak password and a wrong confirmation, and the password rule is
  // reported. The order is the reverse of the registration form's, where the mismatch comes first.
  EXPECT_EQ(submit("Nell", "abcdefghij", "x").alert(),
            "Password must use at least 3 of: uppercase, lowercase, number, special character");
  EXPECT_EQ(submit("Nell", "Abcdefgh12", "Abcdefgh13").alert(), "Passwords do not match.");
  Page done = submit(" Nell New ", "Abcdefgh12", "Abcdefgh12");
  EXPECT_EQ(done.res.status, 303);
  EXPECT_EQ(done.res.headers.Get("Location"), "/app/?flash=flash.welcome");
  // Activation signs the new owner in at once, so the answer carries a session cookie and leads
  // into the application instead of to the login page.
  EXPECT_NE(done.cookie("tb_session"), "");
  EXPECT_EQ(s.col("new@x.nz", "full_name"), "Nell New");
  EXPECT_TRUE(checkPasswordHash(s.col("new@x.nz", "password_hash"), "Abcdefgh12"));
  // The pending account itself becomes the active one and keeps its id, so the property needs no
  // second move.
  EXPECT_EQ(ownerOf("1 Main St"), pending);
  EXPECT_EQ(s.call(UIActivatePage, "GET", "/activate/x", {}, {{"token", token}}).res.headers.Get("Location"),
            "/login?flash=flash.activation_link_expired");
  // The link was spent above. A second post with a valid form changes no password and is sent to
  // the login page like the GET.
  EXPECT_EQ(submit("Eve", "Zyxwvuts99", "Zyxwvuts99").res.headers.Get("Location"),
            "/login?flash=flash.activation_link_expired");

  // A decline: the page asks, its button removes the account and returns the property.
  transferProperty(s.h, nullptr, s.env.ownerA, property("2 Side St"), "no@x.nz");
  const std::string t2 = linkOf(s.newMails().at(0));
  // The id is noted now because the row is gone after the decline; it is needed to show that
  // merely opening the decline page left the property where it was.
  const std::string gone = s.col("no@x.nz", "id");
  Page ask = s.call(UIActivateDeclinePage, "GET", "/activate/x/decline", {}, {{"token", t2}});
  EXPECT_TRUE(ask.has("action=\"/activate/" + t2 + "/decline\""));
  EXPECT_EQ(ownerOf("2 Side St"), gone);
  Page declined = s.call(UIActivateDecline, "POST", "/activate/x/decline", {{"_csrf", kCSRF}}, {{"token", t2}});
  EXPECT_TRUE(declined.has("Transfer declined"));
  EXPECT_EQ(s.col("no@x.nz", "id"), "<none>");
  EXPECT_EQ(ownerOf("2 Side St"), s.env.ownerA);
  // The transfer is undone in both columns, the owner and the title owner, not only in the one
  // that ownerOf reads.
  EXPECT_EQ(s.admin("SELECT title_owner_id::text FROM properties WHERE address_line1 = '2 Side St'"), s.env.ownerA);
  auto told = s.newMails();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_THAT(told[0], HasSubstr("Subject: Property transfer declined - TallowBrook"));
  EXPECT_THAT(told[0], HasSubstr("a@example.com"));
  // Declining removed the pending account, so pressing the button again finds no valid link and
  // ends at the login page.
  EXPECT_EQ(s.call(UIActivateDecline, "POST", "/activate/x/decline", {{"_csrf", kCSRF}}, {{"token", t2}})
                .res.headers.Get("Location"),
            "/login?flash=flash.link_expired");
  // The activated account cannot be declined.
  EXPECT_EQ(
      s.call(UIActivateDeclinePage, "GET", "/x", {}, {{"token", std::string(64, 'z')}}).res.headers.Get("Location"),
      "/login?flash=flash.link_expired");
}

// The pages: the closed edition, the prefill link's cookies and the form they fill.
template <class Env>
void pages() {
  {
    // The closed Site lives in a block of its own and is gone, with its background work finished,
    // before the open one is built.
    Site<Env> closed(true);
    // The query carries a campaign parameter, which makes the cookie check below meaningful: a
    // closed page must not record where a visitor came from.
    for (Fn f : {UIRegisterPage, UIRegisterWithRefPage, UIPMPublicRegisterPage}) {
      Page p = closed.call(f, "GET", "/register?utm_source=x", {}, {{"token", "x"}});
      EXPECT_TRUE(p.has("Registrations closed"));
      EXPECT_EQ(p.cookie("tb_signup_ctx"), "");
    }
    Page post = closed.registerAs(UIRegister, "a@b.nz", "A", "Abcdefgh12");
    EXPECT_TRUE(post.has("Registrations closed"));
    EXPECT_EQ(closed.col("a@b.nz", "id"), "<none>");
    // The body is not even JSON, yet the answer is 403 and not 400: the closed state is checked
    // before the body is read.
    Page api = closed.json(RegisterOwner, "POST", "garbage");
    EXPECT_EQ(api.res.status, 403);
    EXPECT_EQ(api.res.body, "{\"error\":\"registrations are currently closed\"}\n");
  }
  Site<Env> s;
  // The capitals and the angle brackets are there to be followed through: the address must come
  // out lower-cased and the name escaped in the form.
  const std::string tok = auth::invitePrefillToken(kSecret, "Jo@Example.nz", "Jo <Bloggs>", s.env.clock);
  Page pre = s.call(UIRegisterPrefillOnly, "GET", "/register/prefill/" + tok, {}, {{"token", tok}});
  EXPECT_EQ(pre.res.status, 303);
  EXPECT_EQ(pre.res.headers.Get("Location"), "/register");
  const std::string c = pre.cookie("tb_invite_email");
  EXPECT_EQ(c.substr(0, c.find(';')), "tb_invite_email=jo%40example.nz");
  // 2,592,000 seconds are 30 days.
  for (auto attr : {"; Path=/", "; Max-Age=2592000", "; Secure", "; HttpOnly", "; SameSite=Lax"})
    EXPECT_THAT(c, HasSubstr(attr));
  // The jar sends the two prefill cookies back. The address cannot be edited in the form, in
  // keeping with the check that binds a submission to it, while the page offers a link to clear
  // the prefill.
  Page form = s.call(UIRegisterPage, "GET", "/register");
  EXPECT_TRUE(form.has("value=\"jo@example.nz\" readonly"));
  EXPECT_TRUE(form.has("value=\"Jo &lt;Bloggs&gt;\""));
  EXPECT_TRUE(form.has("href=\"/register?clear_prefill=1\""));
  Page cleared = s.call(UIRegisterPage, "GET", "/register?clear_prefill=1");
  EXPECT_EQ(cleared.res.status, 303);
  // The answer expires both cookies, and call() removed them from the jar for that reason.
  EXPECT_TRUE(s.jar.empty());
  EXPECT_EQ(s.call(UIRegisterPrefillOnly, "GET", "/register/prefill/x.y.z", {}, {{"token", "x.y.z"}})
                .cookie("tb_invite_email"),
            "");
  // The sign-up link with a prefill token: with a code the invitation's, else the plain one.
  EXPECT_THAT(flywheelInviteURL(s.h, "C0DE", "R@x.nz", "Ref"),
              ::testing::StartsWith("https://tb.example.test/invite/C0DE/"));
  const std::string plain = flywheelInviteURL(s.h, "", "R@x.nz", "Ref");
  ASSERT_THAT(plain, ::testing::StartsWith("https://tb.example.test/register/prefill/"));
  // Cuts the token out after the last slash and verifies it, which also shows that the address in
  // it was lower-cased.
  EXPECT_EQ(auth::verifyInvitePrefillToken(kSecret, plain.substr(plain.rfind('/') + 1), s.env.clock).email, "r@x.nz");
  s.cfg.AppDomain.clear();
  EXPECT_EQ(flywheelInviteURL(s.h, "", "R@x.nz", "Ref"), "");
  s.cfg.AppDomain = kDomain;
  // The jar is empty by now, so the address can come only from the query, as it does after the
  // redirect from an invitation link.
  Page inv = s.call(UIRegisterPage, "GET", "/register?invite=abc&email=bob%40example.nz");
  EXPECT_TRUE(inv.has("name=\"invite\" value=\"abc\""));
  EXPECT_TRUE(inv.has("This email was specified by the landlord who invited you."));
  EXPECT_TRUE(inv.has("name=\"_tok\""));
}

// The JSON API: the mended registration, and one's own record only.
template <class Env>
void ownersAPI() {
  Site<Env> s;
  EXPECT_EQ(s.json(RegisterOwner, "POST", "{").res.status, 400);
  EXPECT_EQ(s.json(RegisterOwner, "POST", "{}").res.body, "{\"error\":\"email, full_name, and password required\"}\n");
  Page weak = s.json(RegisterOwner, "POST", R"({"email":"api@example.nz","full_name":"Api","password":"short"})");
  EXPECT_EQ(weak.res.status, 422);
  EXPECT_THAT(weak.res.body, HasSubstr("Password must be at least 10 characters"));
  EXPECT_EQ(s.json(RegisterOwner, "POST", R"({"email":"x","full_name":"Api","password":"Abcdefgh12"})").res.status,
            422);
  // Shows what the reader tolerates: a key in another letter case, spaces around the address, and
  // an empty phone number.
  Page ok = s.json(RegisterOwner, "POST",
                   R"({"Email":" API@Example.nz ","full_name":"Api","password":"Abcdefgh12","phone":""})");
  ASSERT_EQ(ok.res.status, 201) << ok.res.body;
  // The ordered variant keeps the keys as they were sent. The plain json type sorts them, and the
  // check of their order below would then prove nothing.
  auto j = nlohmann::ordered_json::parse(ok.res.body);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_THAT(keys, ::testing::ElementsAre("id", "email", "full_name", "phone", "country", "tax_type", "tax_rate_pct",
                                           "totp_enabled", "email_alias", "created_at", "updated_at", "account_type",
                                           "pm_directory_listed"));
  EXPECT_EQ(j["email"], "api@example.nz");
  // The answer leaves the alias empty although one has been drawn; the check on the database below
  // finds its four letters.
  EXPECT_EQ(j["email_alias"], "");
  EXPECT_EQ(s.col("api@example.nz", "email_verified_at"), "NULL");
  EXPECT_TRUE(std::regex_match(s.col("api@example.nz", "email_alias"), std::regex("[a-z]{4}")));
  EXPECT_EQ(s.newMails().size(), 1u);
  Page dup = s.json(RegisterOwner, "POST", R"({"email":"api@example.nz","full_name":"Api","password":"Abcdefgh12"})");
  EXPECT_EQ(
      s.json(RegisterOwner, "POST", R"({"email":"A@example.com","full_name":"A","password":"Abcdefgh12"})").res.status,
      409)
      << "an address held in another letter case";
  EXPECT_EQ(dup.res.status, 409);
  EXPECT_EQ(dup.res.body, "{\"error\":\"Email already registered\"}\n");

  // GET and PUT /owners/me: the session's owner alone.
  const std::string b = s.col("b@example.com", "full_name");
  Page me = s.json(GetMe, "GET", "", s.env.ownerA);
  ASSERT_EQ(me.res.status, 200);
  EXPECT_EQ(nlohmann::json::parse(me.res.body)["id"], s.env.ownerA);
  EXPECT_THAT(me.res.body, HasSubstr("\"email_alias\":\"\""));
  EXPECT_THAT(me.res.body, HasSubstr("\"tax_rate_pct\":0"));
  // The body names owner B's id while the session is owner A's. The id has to be ignored: A's
  // record changes, and B's name is compared afterwards.
  Page put =
      s.json(UpdateMe, "PUT", R"({"full_name":" Alice A ","phone":"021","id":")" + s.env.ownerB + "\"}", s.env.ownerA);
  ASSERT_EQ(put.res.status, 200) << put.res.body;
  EXPECT_EQ(nlohmann::json::parse(put.res.body)["full_name"], "Alice A");
  EXPECT_EQ(s.col("b@example.com", "full_name"), b);
  EXPECT_EQ(s.json(UpdateMe, "PUT", "{}", s.env.ownerA).res.status, 422);
  // The phone and business number are bounded by the reader on both posts: 422 naming the field.
  const std::string longPhone(100'000, '1');
  // One oversized request: update chooses between the PUT and the registration, and field is the
  // name the 422 answer must give.
  struct Refused {
    bool update;
    std::string body, field;
  };
  for (const auto& c : std::vector<Refused>{
           {false, R"({"email":"p@example.nz","full_name":"P","password":"Abcdefgh12","phone":")" + longPhone + "\"}",
            "phone"},
           {true, R"({"full_name":"Alice A","nzbn":")" + std::string(21, '9') + "\"}", "nzbn"},
           {true, R"({"full_name":"Alice A","phone":")" + longPhone + "\"}", "phone"}}) {
    Page refused = c.update ? s.json(UpdateMe, "PUT", c.body, s.env.ownerA) : s.json(RegisterOwner, "POST", c.body);
    EXPECT_EQ(refused.res.status, 422) << c.field;
    EXPECT_EQ(nlohmann::json::parse(refused.res.body)["field"], c.field);
  }
  EXPECT_EQ(s.col("p@example.nz", "email"), "<none>");
  // Still the phone number set by the successful PUT above, so the refused updates wrote nothing,
  // not even in part.
  EXPECT_EQ(nlohmann::json::parse(s.json(GetMe, "GET", "", s.env.ownerA).res.body)["phone"], "021");
  // A freshly made id belongs to no account, so a session whose owner no longer exists gets 404
  // and not an empty record.
  EXPECT_EQ(s.json(GetMe, "GET", "", runtime::New()).res.status, 404);
}

}  // namespace registercases
}  // namespace handler
