// Sign-in with Google against the loopback fake of Google, told once and run on SQLite and on
// PostgreSQL: the start and its cookies, the callback's refusals, a new account, a Google-only
// account relinked, a password account left alone, the second factor, connecting and
// the applicant path, One Tap with forged and foreign tokens, and the edition that
// has no Google sign-in. A test file defines its Env (db(), ownerA, ownerB, clock) first.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "auth/cookies.h"
#include "auth/input_rules.h"
#include "auth/stored_secrets.h"
#include "auth/token.h"
#include "auth/totp.h"
#include "handler/auth/auth.h"
#include "http/url.h"
#include "middleware/acl.h"
#include "middleware/csrf.h"
#include "oidc/oidc.h"
#include "oidc/testing/fake_google.h"
#include "store/store.h"

namespace handler {
namespace googlecases {

using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::json;

inline const std::string kSecret(64, 's');
inline const std::string kCSRF(64, 'c');
inline const std::string kDomain = "tallowbrook.test";
inline const std::string kClient = "client-1.apps.googleusercontent.com";

struct Page {
  http::Response res;
  bool has(std::string_view s) const { return res.body.find(s) != std::string::npos; }
  std::string location() const { return res.headers.Get("Location"); }
  // The last Set-Cookie of the name (a session cookie follows its host-only clearing copy).
  std::string cookie(const std::string& name) const {
    std::string out;
    for (auto& line : res.headers.Values("Set-Cookie"))
      if (line.rfind(name + "=", 0) == 0) out = line;
    return out;
  }
  json body() const { return json::parse(res.body, nullptr, false); }
};

enum class Edition { Cloud, SelfHosted };

template <class Env>
struct Site {
  Env env;
  oidcfake::FakeGoogle fake{kClient, "secret-1", &env.clock};
  runtime::Config cfg;
  Handler h;
  std::unique_ptr<Auth> auth;
  std::map<std::string, std::string> jar;

  explicit Site(Edition e = Edition::Cloud, bool withSecret = true) {
    cfg.AppEnv = e == Edition::SelfHosted ? "self-hosted" : "test";
    cfg.AppDomain = kDomain;
    cfg.SecretKey = kSecret;
    cfg.RegistrationsEnabled = true;
    cfg.GoogleClientID = kClient;
    cfg.GoogleClientSecret = withSecret ? "secret-1" : "";
    h.Cfg = &cfg;
    h.DB = env.db();
    h.Clock = &env.clock;
    oidc::Settings s;
    s.clientID = cfg.GoogleClientID;
    s.clientSecret = cfg.GoogleClientSecret;
    s.discoveryURL = fake.discoveryURL();
    s.clock = &env.clock;
    h.Google = oidc::NewHTTPClient(s);
    auth = std::make_unique<Auth>(h, AuthServices{});
  }
  ~Site() { auth->WaitForBackground(); }
  store::Store& db() { return *env.db(); }

  Page call(void (Auth::*m)(http::Request&, http::Response&), const std::string& method, const std::string& target,
            const std::string& body = "", const std::string& contentType = "") {
    http::Request req;
    req.method = method;
    http::SetTarget(req, target);
    req.host = cfg.AppDomain;
    req.tls = true;
    req.remoteAddr = "127.0.0.9:5555";
    req.ctx.clientIP = "127.0.0.9";
    req.ctx.csrfToken = kCSRF;
    req.ctx.locale = "en";
    std::string cookie;
    for (auto& [k, v] : jar) cookie += (cookie.empty() ? "" : "; ") + k + "=" + v;
    if (!cookie.empty()) req.headers.Add("Cookie", cookie);
    if (!contentType.empty()) req.headers.Add("Content-Type", contentType);
    req.body = body;
    Page p;
    ((*auth).*m)(req, p.res);
    for (auto& line : p.res.headers.Values("Set-Cookie")) {
      auto eq = line.find('='), semi = line.find(';');
      std::string name = line.substr(0, eq), value = line.substr(eq + 1, semi - eq - 1);
      if (value.empty() || line.find("Max-Age=0") != std::string::npos) jar.erase(name);
      else jar[name] = value;
    }
    return p;
  }

  Page start(const std::string& query = "") { return call(&Auth::UIGoogleAuth, "GET", "/auth/google" + query); }
  // Google's answer to the authorisation the start redirected to: the callback's path and query.
  std::string consent(const Page& started) {
    std::string loc = fake.authorize(started.location());
    const std::string prefix = "https://" + kDomain;
    EXPECT_EQ(loc.rfind(prefix, 0), 0u) << loc;
    return loc.substr(prefix.size());
  }
  Page callback(const std::string& target) { return call(&Auth::UIGoogleCallback, "GET", target); }
  Page signInAs(const oidcfake::Identity& id, const std::string& query = "") {
    fake.setIdentity(id);
    return callback(consent(start(query)));
  }

  Page nonce() { return call(&Auth::UIGoogleOneTapNonce, "GET", "/auth/google/onetap/nonce"); }
  // The One Tap post of a token minted by Google for this browser's nonce (overrides as given).
  std::string oneTapToken(const oidcfake::Identity& id, const json& overrides = json::object(),
                          const std::string& alg = "RS256", const std::string& kid = "") {
    std::string n = nonce().body().value("nonce", "");
    return fake.mint(fake.claims(id, n, overrides), alg, kid);
  }
  Page oneTap(const std::string& credential) {
    return call(&Auth::UIGoogleOneTap, "POST", "/auth/google/onetap", json{{"credential", credential}}.dump(),
                "application/json");
  }

  void signInCookie(const std::string& owner) { jar["tb_session"] = auth::SignToken(owner, kSecret, 0, env.clock); }
  std::string sessionOwner() {
    auto it = jar.find("tb_session");
    if (it == jar.end()) return "";
    return auth::VerifyToken(it->second, kSecret, env.clock).value_or("");
  }
  std::string one(const std::string& sql, store::Args args = {}) {
    std::optional<std::string> v;
    if (!db().QueryRowNoRLS(sql, args).TryScan(v)) return "<none>";
    return v ? *v : "NULL";
  }
  long long count(const std::string& sql, store::Args args = {}) {
    long long n = -1;
    db().QueryRowNoRLS(sql, args).Scan(n);
    return n;
  }
  void setPassword(const std::string& owner) {
    db().ExecNoRLS("UPDATE owners SET password_hash = 'x' WHERE id = $1::uuid", {owner});
  }
  void link(const std::string& owner, const std::string& sub) {
    db().ExecNoRLS("UPDATE owners SET google_id = $2, google_email = 'g@example.com' WHERE id = $1::uuid",
                   {owner, sub});
  }
};

inline oidcfake::Identity identity(std::string sub, std::string email, std::string name = "Gee Person") {
  oidcfake::Identity id;
  id.sub = std::move(sub);
  id.email = std::move(email);
  id.name = std::move(name);
  return id;
}

// The cookie a landing from a podcast's campaign leaves for the sign-up.
inline std::string attributionCookie() {
  return auth::Base64URLRaw(R"({"r":"https://radio.example/","us":"podcast","uc":"spring"})");
}

// The editions without Google sign-in: 501, no cookie, the inert loader, 503 JSON.
template <class Env>
void notConfigured() {
  Site<Env> s(Edition::SelfHosted);
  for (auto m : {&Auth::UIGoogleAuth, &Auth::UIGoogleCallback}) {
    Page p = s.call(m, "GET", "/auth/google");
    EXPECT_EQ(p.res.status, 501);
    EXPECT_EQ(p.res.body, "Google sign-in is not available.");
    EXPECT_TRUE(p.res.headers.Values("Set-Cookie").empty());
  }
  Page js = s.call(&Auth::UIGoogleOneTapJS, "GET", "/auth/google/onetap.js");
  EXPECT_EQ(js.res.body, "// google one tap not configured\n");
  EXPECT_EQ(js.res.body.size(), 33u);
  EXPECT_EQ(js.res.headers.Get("Cache-Control"), "public, max-age=300");
  for (Page p : {s.nonce(), s.oneTap("x")}) {
    EXPECT_EQ(p.res.status, 503);
    EXPECT_EQ(p.body(), (json{{"action", "error"}, {"message", "google not configured"}}));
  }

  // A client id without its secret: no redirect flow, but One Tap works.
  Site<Env> noSecret(Edition::Cloud, false);
  EXPECT_EQ(noSecret.start().res.status, 501);
  EXPECT_EQ(noSecret.nonce().res.status, 200);
  Page loader = noSecret.call(&Auth::UIGoogleOneTapJS, "GET", "/auth/google/onetap.js");
  EXPECT_THAT(loader.res.body, HasSubstr("clientId: \"" + kClient + "\""));
  EXPECT_THAT(loader.res.body, HasSubstr("/auth/google/onetap/nonce"));
}

// The start: the flow cookies and the exact address at Google.
template <class Env>
void start() {
  Site<Env> s;
  Page p = s.start();
  ASSERT_EQ(p.res.status, 302);
  const std::string state = s.jar["tb_oauth_state"], nonce = s.jar["tb_oauth_nonce"];
  EXPECT_EQ(state.size(), 22u);
  EXPECT_EQ(nonce.size(), 22u);
  EXPECT_EQ(p.location(), s.fake.origin() + "/o/oauth2/v2/auth?access_type=online&client_id=" + kClient +
                              "&nonce=" + auth::oauthNonceHash(nonce) +
                              "&redirect_uri=https%3A%2F%2Ftallowbrook.test%2Fcallback%2Fgoogle&response_type=code"
                              "&scope=openid+email+profile&state=" +
                              state);
  for (const char* c : {"tb_oauth_state", "tb_oauth_mode", "tb_oauth_nonce"}) {
    EXPECT_THAT(p.cookie(c), HasSubstr("Max-Age=300")) << c;
    EXPECT_THAT(p.cookie(c), HasSubstr("Domain=tallowbrook.test")) << c;
    EXPECT_THAT(p.cookie(c), HasSubstr("HttpOnly")) << c;
  }
  EXPECT_EQ(s.jar["tb_oauth_mode"], "login");
  s.start("?mode=Applicant");
  EXPECT_EQ(s.jar["tb_oauth_mode"], "login");
  s.start("?mode=applicant&mode=register");
  EXPECT_EQ(s.jar["tb_oauth_mode"], "applicant");
  // A signed-in landlord's login flow carries the connect marker; an applicant flow drops it.
  s.signInCookie(s.env.ownerA);
  s.start();
  EXPECT_EQ(auth::VerifyPendingToken(s.jar["tb_oauth_connect"], kSecret, s.env.clock).value_or(""), s.env.ownerA);
  s.start("?mode=pm_register");
  EXPECT_EQ(s.jar.count("tb_oauth_connect"), 0u);
}

// A new identity opens a verified Google-only account with an alias and signs in.
template <class Env>
void newAccount() {
  Site<Env> s;
  Page p = s.signInAs(identity("sub-new", " New@Example.test "));
  EXPECT_EQ(p.res.status, 303);
  EXPECT_EQ(p.location(), "/app/");
  EXPECT_THAT(p.cookie("tb_session"), HasSubstr("Max-Age=28800"));
  EXPECT_THAT(p.cookie("tb_device"), HasSubstr("Max-Age=1209600"));
  const std::string id = s.one("SELECT id::text FROM owners WHERE google_id = 'sub-new'");
  EXPECT_EQ(s.sessionOwner(), id);
  EXPECT_EQ(s.one("SELECT email || '|' || google_email FROM owners WHERE id = $1::uuid", {id}),
            "new@example.test|new@example.test");
  EXPECT_EQ(s.one("SELECT password_hash FROM owners WHERE id = $1::uuid", {id}), "NULL");
  EXPECT_EQ(s.one("SELECT CASE WHEN email_verified_at IS NULL THEN 'no' ELSE 'yes' END FROM owners WHERE id = $1::uuid",
                  {id}),
            "yes");
  EXPECT_EQ(
      s.one("SELECT COALESCE(account_type, '') || '|' || COALESCE(signup_source, '') || '|' || full_name FROM owners "
            "WHERE id = $1::uuid",
            {id}),
      "landlord|direct|Gee Person");
  EXPECT_EQ(s.one("SELECT email_alias FROM owners WHERE id = $1::uuid", {id}).size(), 4u);
  s.auth->WaitForBackground();
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM login_events WHERE owner_id = $1 AND method = 'google'", {id}), 1);
  // The flow cookies are spent.
  for (const char* c : {"tb_oauth_state", "tb_oauth_mode", "tb_oauth_nonce"}) EXPECT_EQ(s.jar.count(c), 0u) << c;

  // The landing's attribution cookie is read by the sign-up that opens the account, and spent.
  s.jar.clear();
  s.jar["tb_signup_ctx"] = attributionCookie();
  Page attributed = s.signInAs(identity("sub-utm", "utm@example.test"));
  EXPECT_EQ(attributed.location(), "/app/");
  EXPECT_EQ(
      s.one("SELECT signup_source || '|' || signup_utm_source || '|' || signup_utm_campaign || '|' || signup_referrer "
            "FROM owners WHERE google_id = 'sub-utm'"),
      "utm_podcast|podcast|spring|https://radio.example/");
  EXPECT_EQ(s.jar.count("tb_signup_ctx"), 0u);

  // Signing in again finds the linked account; a property-manager sign-up opens a "pm" account.
  s.jar.clear();
  EXPECT_EQ(s.signInAs(identity("sub-new", "other@example.test")).location(), "/app/");
  EXPECT_EQ(s.sessionOwner(), id);
  s.jar.clear();
  EXPECT_EQ(s.signInAs(identity("sub-pm", "pm@example.test"), "?mode=pm_register").location(), "/app/pm/");
  EXPECT_EQ(s.one("SELECT account_type FROM owners WHERE google_id = 'sub-pm'"), "pm");

  // Registrations closed: the closed page, and no row.
  s.cfg.RegistrationsEnabled = false;
  s.jar.clear();
  Page closed = s.signInAs(identity("sub-closed", "closed@example.test"));
  EXPECT_EQ(closed.res.status, 200);
  EXPECT_TRUE(closed.has("Registrations closed"));
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM owners WHERE email = 'closed@example.test'"), 0);
}

// The callback's refusals: no state, a cancelled consent, another flow's nonce, an unverified
// address; none writes a row or signs anyone in.
template <class Env>
void refusals() {
  Site<Env> s;
  const long long owners = s.count("SELECT COUNT(*) FROM owners");
  std::string target = s.consent(s.start());
  s.jar.erase("tb_oauth_state");
  const int tokenCalls = s.fake.tokenCalls();
  Page p = s.callback(target);
  EXPECT_TRUE(p.has("Google sign-in timed out. Please try again.")) << p.res.body;
  EXPECT_EQ(s.fake.tokenCalls(), tokenCalls);

  Page started = s.start();
  s.fake.denyNext();
  p = s.callback(s.consent(started));
  EXPECT_TRUE(p.has("Google sign-in failed. Please try again."));

  started = s.start();
  s.jar["tb_oauth_nonce"] = "AAECAwQFBgcICQoLDA0ODw";  // another flow's nonce cookie
  p = s.callback(s.consent(started));
  EXPECT_TRUE(p.has("Google sign-in failed. Please try again."));

  oidcfake::Identity unverified = identity("sub-u", "u@example.test");
  unverified.emailVerified = false;
  p = s.signInAs(unverified);
  EXPECT_TRUE(p.has("Could not retrieve Google profile. Please try again."));

  // The same code twice: Google refuses the used one.
  s.fake.setIdentity(identity("sub-r", "r@example.test"));
  started = s.start();
  target = s.consent(started);
  const std::string state = s.jar["tb_oauth_state"], nonce = s.jar["tb_oauth_nonce"];
  s.callback(target);
  s.jar["tb_oauth_state"] = state;
  s.jar["tb_oauth_nonce"] = nonce;
  s.jar.erase("tb_session");
  p = s.callback(target);
  EXPECT_TRUE(p.has("Google sign-in failed. Please try again."));
  EXPECT_EQ(s.jar.count("tb_session"), 0u);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM owners"), owners + 1);  // the one good sign-in above
}

// Existing accounts: a password account is left alone, a Google-only one is relinked, one with a
// second factor waits for it, a pending deletion and a suspension are refused; A's identity never
// signs in B.
template <class Env>
void existingAccounts() {
  Site<Env> s;
  const std::string a = s.env.ownerA, b = s.env.ownerB;
  s.setPassword(a);
  Page p = s.signInAs(identity("sub-a", "A@example.com"));
  EXPECT_TRUE(p.has("Google account not linked. Please sign in with your password and connect Google in Settings."));
  EXPECT_EQ(s.one("SELECT google_id FROM owners WHERE id = $1::uuid", {a}), "NULL");
  EXPECT_EQ(s.jar.count("tb_session"), 0u);

  // B has no password: its address links it to the identity, which then signs in B only.
  p = s.signInAs(identity("sub-b", " b@EXAMPLE.com"));
  EXPECT_EQ(p.location(), "/app/");
  EXPECT_EQ(s.sessionOwner(), b);
  EXPECT_EQ(s.one("SELECT google_id || '|' || google_email FROM owners WHERE id = $1::uuid", {b}),
            "sub-b|b@example.com");
  s.link(a, "sub-a");
  s.jar.clear();
  s.signInAs(identity("sub-a", "b@example.com"));
  EXPECT_EQ(s.sessionOwner(), a);

  // The second factor: a pending cookie, no session, the code counters untouched.
  s.db().ExecNoRLS("UPDATE owners SET totp_enabled = TRUE, failed_totp_attempts = 2 WHERE id = $1::uuid", {a});
  s.jar.clear();
  p = s.signInAs(identity("sub-a", "a@example.com"));
  EXPECT_EQ(p.res.status, 303);
  EXPECT_EQ(p.location(), "/login/2fa");
  EXPECT_THAT(p.cookie("tb_2fa_pending"), HasSubstr("Max-Age=300"));
  EXPECT_EQ(s.jar.count("tb_session"), 0u);
  EXPECT_EQ(s.count("SELECT failed_totp_attempts FROM owners WHERE id = $1::uuid", {a}), 2);
  // With this account's remembered device it signs in at once.
  s.jar.clear();
  s.jar["tb_device"] = auth::SignDeviceToken(a, kSecret, s.env.clock);
  EXPECT_EQ(s.signInAs(identity("sub-a", "a@example.com")).location(), "/app/");
  EXPECT_EQ(s.sessionOwner(), a);

  s.db().ExecNoRLS("UPDATE owners SET deletion_requested_at = NOW() WHERE id = $1::uuid", {b});
  s.jar.clear();
  p = s.signInAs(identity("sub-b", "b@example.com"));
  EXPECT_TRUE(p.has("This account is scheduled for deletion. Contact support to reactivate."));
  EXPECT_EQ(s.jar.count("tb_session"), 0u);
  s.db().ExecNoRLS("UPDATE owners SET deletion_requested_at = NULL, locked_at = NOW() WHERE id = $1::uuid", {b});
  p = s.signInAs(identity("sub-b", "b@example.com"));
  EXPECT_TRUE(p.has("This account has been suspended. Contact support for assistance."));
  EXPECT_EQ(s.jar.count("tb_session"), 0u);
}

// Connecting Google to the signed-in account, and the identity of another account refused.
template <class Env>
void connect() {
  Site<Env> s;
  const std::string a = s.env.ownerA, b = s.env.ownerB;
  s.setPassword(a);
  s.link(b, "sub-b");
  s.signInCookie(a);
  Page p = s.signInAs(identity("sub-b", "B@example.com"));
  EXPECT_EQ(p.res.status, 303);
  EXPECT_EQ(p.location(), "/app/settings?flash=flash.google_already_linked");
  EXPECT_EQ(s.one("SELECT COALESCE(google_id, 'none') FROM owners WHERE id = $1::uuid", {a}), "none");
  EXPECT_EQ(s.one("SELECT google_id FROM owners WHERE id = $1::uuid", {b}), "sub-b");
  EXPECT_EQ(s.sessionOwner(), a);

  p = s.signInAs(identity("sub-a", " A.Google@Example.com "));
  EXPECT_EQ(p.location(), "/app/settings?flash=flash.google_connected");
  EXPECT_EQ(s.one("SELECT google_id || '|' || google_email || '|' || email FROM owners WHERE id = $1::uuid", {a}),
            "sub-a|a.google@example.com|a@example.com");
  // The session expired meanwhile: the connect marker of the start still names the account.
  s.db().ExecNoRLS("UPDATE owners SET google_id = NULL WHERE id = $1::uuid", {a});
  Page started = s.start();
  s.jar.erase("tb_session");
  p = s.callback(s.consent(started));
  EXPECT_EQ(p.location(), "/app/settings?flash=flash.google_connected");
  EXPECT_EQ(s.one("SELECT google_id FROM owners WHERE id = $1::uuid", {a}), "sub-a");

  // The shared read-only demo account: a visitor's Google identity is not linked to it, by its
  // session or by the start's connect marker.
  const std::string demo(middleware::kDemoOwnerID);
  s.db().ExecNoRLS("INSERT INTO owners (id, email, full_name) VALUES ($1::uuid, 'demo@example.test', 'Demo')", {demo});
  s.signInCookie(demo);
  p = s.signInAs(identity("sub-visitor", "visitor@example.test"));
  EXPECT_EQ(p.res.status, 303);
  EXPECT_EQ(p.location(), "/app/?flashErr=flash.demo_read_only");
  started = s.start();
  s.jar.erase("tb_session");
  p = s.callback(s.consent(started));
  EXPECT_EQ(p.location(), "/app/?flashErr=flash.demo_read_only");
  EXPECT_EQ(s.one("SELECT COALESCE(google_id, 'none') FROM owners WHERE id = $1::uuid", {demo}), "none");
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM owners WHERE google_id = 'sub-visitor'"), 0);
}

// The applicant flow: a verified profile, the portal cookie and its home; no account.
template <class Env>
void applicant() {
  Site<Env> s;
  s.signInCookie(s.env.ownerA);  // a landlord session in the same browser is left alone
  const long long owners = s.count("SELECT COUNT(*) FROM owners");
  Page p = s.signInAs(identity("sub-ap", " Ap@Example.test "), "?mode=applicant");
  EXPECT_EQ(p.res.status, 302);
  EXPECT_EQ(p.location(), "https://apply.tallowbrook.test/apply/dashboard");
  EXPECT_THAT(p.cookie("tb_applicant"), HasSubstr("Max-Age=3900"));
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM owners"), owners);
  EXPECT_EQ(
      s.one("SELECT email || '|' || google_email || '|' || google_id FROM tenant_profiles WHERE google_id = 'sub-ap'"),
      "ap@example.test|ap@example.test|sub-ap");
  EXPECT_EQ(s.one("SELECT CASE WHEN email_verified_at IS NULL THEN 'no' ELSE 'yes' END FROM tenant_profiles "
                  "WHERE google_id = 'sub-ap'"),
            "yes");
  EXPECT_EQ(s.one("SELECT google_id FROM owners WHERE id = $1::uuid", {s.env.ownerA}), "NULL");
  // Again: the same profile.
  s.signInAs(identity("sub-ap", "changed@example.test"), "?mode=applicant");
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM tenant_profiles"), 1);
}

// One Tap: the nonce, forged and foreign tokens, the audience of a new account, the account states.
template <class Env>
void oneTap() {
  Site<Env> s;
  const long long owners = s.count("SELECT COUNT(*) FROM owners");
  Page n = s.nonce();
  EXPECT_EQ(n.res.headers.Get("Cache-Control"), "no-store");
  EXPECT_EQ(n.body()["nonce"], auth::oauthNonceHash(s.jar["tb_oauth_nonce"]));
  EXPECT_THAT(n.cookie("tb_oauth_nonce"), HasSubstr("Max-Age=300"));

  EXPECT_EQ(s.oneTap("   ").res.status, 400);
  EXPECT_EQ(s.oneTap("   ").body()["message"], "missing credential");

  const oidcfake::Identity id = identity("sub-tap", "Tap@Example.test");
  const long long now = std::chrono::duration_cast<std::chrono::seconds>(s.env.clock.Now().time_since_epoch()).count();
  struct Case {
    const char* name;
    json overrides;
    std::string alg = "RS256", kid;
    int status = 401;
  };
  for (const Case& c : std::vector<Case>{
           {"alg none", {}, "none"},
           {"HS256 keyed with the public key", {}, "HS256"},
           {"unknown kid", {}, "RS256", "kid-unknown"},
           {"Google's issuer against the fake", {{"iss", "https://accounts.google.com"}}},
           {"another audience", {{"aud", "other-client"}, {"azp", "other-client"}}},
           {"expired 61 s ago", {{"exp", now - 61}}},
           {"another flow's nonce", {{"nonce", "XSYR1aTdK0Cyd9_bXs9bSYGRUNfVxi9O75YMsMJNsgw"}}},
           {"email not verified", {{"email_verified", false}}},
           {"no email", {{"email", ""}}, "RS256", "", 400},
       }) {
    Page p = s.oneTap(s.oneTapToken(id, c.overrides, c.alg, c.kid));
    EXPECT_EQ(p.res.status, c.status) << c.name << ": " << p.res.body;
    EXPECT_EQ(p.body()["action"], "error") << c.name;
    EXPECT_EQ(s.jar.count("tb_session"), 0u) << c.name;
  }
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM owners"), owners);
  // A good token posted twice: the nonce cookie is spent by the first.
  const std::string good = s.oneTapToken(id);
  s.jar["tb_aud"] = "PM";
  Page ok = s.oneTap(good);
  EXPECT_EQ(ok.body(), (json{{"action", "login"}, {"redirect", "/app/"}, {"created", true}})) << ok.res.body;
  const std::string created = s.sessionOwner();
  EXPECT_EQ(s.one("SELECT account_type || '|' || email || '|' || google_id FROM owners WHERE id = $1::uuid", {created}),
            "landlord|tap@example.test|sub-tap");
  s.auth->WaitForBackground();
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM login_events WHERE owner_id = $1 AND method = 'google'", {created}), 1);
  s.jar.erase("tb_session");
  EXPECT_EQ(s.oneTap(good).res.status, 401);
  // Signed in: no prompt.
  s.signInCookie(created);
  EXPECT_EQ(s.nonce().body(), (json{{"action", "none"}}));
  s.jar.erase("tb_session");
  // The same identity again: signed in, not created.
  EXPECT_EQ(s.oneTap(s.oneTapToken(id)).body(), (json{{"action", "login"}, {"redirect", "/app/"}}));

  // A new landlord from a campaign: the attribution is kept with the account.
  s.jar.clear();
  s.jar["tb_signup_ctx"] = attributionCookie();
  EXPECT_EQ(s.oneTap(s.oneTapToken(identity("sub-utm", "utm@example.test"))).body()["created"], true);
  EXPECT_EQ(s.one("SELECT signup_source || '|' || signup_utm_campaign FROM owners WHERE google_id = 'sub-utm'"),
            "utm_podcast|spring");
  EXPECT_EQ(s.jar.count("tb_signup_ctx"), 0u);

  // The second factor: One Tap leaves the account waiting for its code at /login/2fa, the code
  // counters untouched; the code then completes the sign-in. A remembered device skips the step.
  s.jar.clear();
  s.link(s.env.ownerB, "sub-2fa");
  const std::string secret = "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP";
  s.db().ExecNoRLS(
      "UPDATE owners SET totp_enabled = TRUE, totp_secret = $2, failed_totp_attempts = 2 WHERE id = $1::uuid",
      {s.env.ownerB, auth::SealTOTPSecret(secret, kSecret)});
  Page pending = s.oneTap(s.oneTapToken(identity("sub-2fa", "b@example.com")));
  EXPECT_EQ(pending.body(), (json{{"action", "login"}, {"redirect", "/login/2fa"}})) << pending.res.body;
  EXPECT_THAT(pending.cookie("tb_2fa_pending"), HasSubstr("Max-Age=300"));
  EXPECT_EQ(s.jar.count("tb_session"), 0u);
  EXPECT_EQ(s.count("SELECT failed_totp_attempts FROM owners WHERE id = $1::uuid", {s.env.ownerB}), 2);
  Page coded = s.call(&Auth::UILoginTOTP, "POST", "/app/auth/2fa",
                      "totp_code=" + auth::TOTPCode(secret, auth::TOTPStep(s.env.clock.Now())),
                      "application/x-www-form-urlencoded");
  EXPECT_EQ(coded.res.status, 303);
  EXPECT_EQ(s.sessionOwner(), s.env.ownerB);
  EXPECT_EQ(s.jar.count("tb_2fa_pending"), 0u);
  s.jar.erase("tb_session");
  s.jar["tb_device"] = auth::SignDeviceToken(s.env.ownerB, kSecret, s.env.clock);
  EXPECT_EQ(s.oneTap(s.oneTapToken(identity("sub-2fa", "b@example.com"))).body(),
            (json{{"action", "login"}, {"redirect", "/app/"}}));
  EXPECT_EQ(s.sessionOwner(), s.env.ownerB);
  s.db().ExecNoRLS("UPDATE owners SET totp_enabled = FALSE, google_id = NULL WHERE id = $1::uuid", {s.env.ownerB});

  // A new address with the tenant audience: an applicant profile and the portal.
  s.jar.clear();
  s.jar["tb_aud"] = "tenant";
  Page ap = s.oneTap(s.oneTapToken(identity("sub-t", "t@example.test")));
  EXPECT_EQ(ap.body(), (json{{"action", "login"},
                             {"redirect", "https://apply.tallowbrook.test/apply/dashboard"},
                             {"created", true}}));
  EXPECT_THAT(ap.cookie("tb_applicant"), HasSubstr("Max-Age=3900"));
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM owners WHERE email = 't@example.test'"), 0);

  // A password account is not signed in by its address; a pending deletion is refused.
  s.jar.clear();
  s.setPassword(s.env.ownerA);
  EXPECT_EQ(s.oneTap(s.oneTapToken(identity("sub-x", "a@example.com"))).body(),
            (json{{"action", "signup"}, {"redirect", "/login?flashErr=flash.google_not_linked"}}));
  EXPECT_EQ(s.one("SELECT google_id FROM owners WHERE id = $1::uuid", {s.env.ownerA}), "NULL");
  s.link(s.env.ownerB, "sub-b");
  s.db().ExecNoRLS("UPDATE owners SET deletion_requested_at = NOW() WHERE id = $1::uuid", {s.env.ownerB});
  EXPECT_EQ(s.oneTap(s.oneTapToken(identity("sub-b", "b@example.com"))).res.status, 403);
  EXPECT_EQ(s.jar.count("tb_session"), 0u);

  // Registrations closed: a new landlord goes to the redirect flow, nothing is created.
  s.cfg.RegistrationsEnabled = false;
  EXPECT_EQ(s.oneTap(s.oneTapToken(identity("sub-c", "c@example.test"))).body(),
            (json{{"action", "signup"}, {"redirect", "/auth/google?mode=register"}}));
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM owners WHERE email = 'c@example.test'"), 0);

  // Every token above was checked against one fetch of Google's keys.
  EXPECT_EQ(s.fake.jwksFetches(), 1);

  // The post's guard: a form without the token is refused before the handler.
  http::Request req;
  req.method = "POST";
  req.headers.Add("Content-Type", "application/x-www-form-urlencoded");
  req.body = "credential=x";
  req.ctx.csrfToken = kCSRF;
  http::Response res;
  bool reached = false;
  middleware::JSONCSRFGuard()(req, res, [&](http::Request&, http::Response&) { reached = true; });
  EXPECT_FALSE(reached);
  EXPECT_EQ(res.status, 403);
}

}  // namespace googlecases
}  // namespace handler
