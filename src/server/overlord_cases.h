// The operator console through the whole landlord router, cloud edition, on either database:
// sign-in with the code step, the guard, the first operator, the audit trail, the team, the
// operator's own second factor, badges, dashboard figures, inboxes, bug reports, help videos, the
// feature board's update and the clean-up of test accounts.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "auth/stored_secrets.h"
#include "auth/token.h"
#include "auth/totp.h"
#include "handler/auth/passwords.h"
#include "handler/overlord/console.h"
#include "handler/scheduled_jobs.h"
#include "handler/settings/settings.h"
#include "http/url.h"
#include "kept/platform_totals.h"
#include "ledger/ledger.h"
#include "ledger/money_fixture_testing.h"
#include "ledger/money_seed_testing.h"
#include "mailer/smtp_server_testing.h"
#include "middleware/ratelimit.h"
#include "rent/changes.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/stop_signal.h"
#include "server/router.h"
#include "store/store.h"
#include "store/testing/write_scopes.h"
#include "templates/help_videos.h"

namespace overlordtest {

inline const std::string kSecret = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f6071";
inline const std::string kCSRF(64, 'c');
inline const std::string kTOTP = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

inline runtime::TimePoint at(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
  using namespace std::chrono;
  return sys_days(year_month_day(year(y), month(m), day(d))) + hours(hh) + minutes(mm) + seconds(ss);
}

inline size_t occurrences(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size())) ++n;
  return n;
}

// A store whose statements naming one of `missing` reach the database with that table's name
// changed to one that does not exist: the database itself refuses them (on PostgreSQL the
// transaction is aborted as by any failing statement), with no change to the schema.
struct TablesMissing final : store::Store {
  store::Store& inner;
  std::vector<std::string> missing;
  TablesMissing(store::Store& s, std::vector<std::string> tables) : inner(s), missing(std::move(tables)) {}
  std::string rewrite(std::string_view sql) const {
    std::string out(sql);
    for (const auto& t : missing) out = std::regex_replace(out, std::regex("\\b" + t + "\\b"), t + "_not_there");
    return out;
  }
  struct Q final : store::Querier {
    const TablesMissing& s;
    store::Querier& q;
    Q(const TablesMissing& s, store::Querier& q) : s(s), q(q) {}
    std::int64_t Exec(std::string_view sql, store::Args args) override { return q.Exec(s.rewrite(sql), args); }
    store::Rows Query(std::string_view sql, store::Args args) override { return q.Query(s.rewrite(sql), args); }
    store::SingleRow QueryRow(std::string_view sql, store::Args args) override {
      return q.QueryRow(s.rewrite(sql), args);
    }
    const std::string& OwnerID() const override { return q.OwnerID(); }
    const std::string& ProfileID() const override { return q.ProfileID(); }
  };
  std::int64_t ExecNoRLS(std::string_view sql, store::Args args) override {
    return inner.ExecNoRLS(rewrite(sql), args);
  }
  void Ping() override { inner.Ping(); }
  store::Rows QueryNoRLS(std::string_view sql, store::Args args) override {
    return inner.QueryNoRLS(rewrite(sql), args);
  }
  store::SingleRow QueryRowNoRLS(std::string_view sql, store::Args args) override {
    return inner.QueryRowNoRLS(rewrite(sql), args);
  }
  void wrap(store::ScopeFn& fn, store::Querier& q) const {
    Q w(*this, q);
    fn(w);
  }
  void WithAdmin(store::ScopeFn fn) override {
    inner.WithAdmin([&](store::Querier& q) { wrap(fn, q); });
  }
  void WithOwner(std::string_view id, store::ScopeFn fn) override {
    inner.WithOwner(id, [&](store::Querier& q) { wrap(fn, q); });
  }
  void WithOwnerRead(std::string_view id, store::ScopeFn fn) override {
    inner.WithOwnerRead(id, [&](store::Querier& q) { wrap(fn, q); });
  }
  void WithOwnerTx(std::string_view id, store::TxOptions o, store::ScopeFn fn) override {
    inner.WithOwnerTx(id, o, [&](store::Querier& q) { wrap(fn, q); });
  }
  void WithProfile(std::string_view id, store::ScopeFn fn) override {
    inner.WithProfile(id, [&](store::Querier& q) { wrap(fn, q); });
  }
};

inline std::string setCookie(const http::Response& r, const std::string& name) {
  for (auto& v : r.headers.Values("Set-Cookie"))
    if (v.rfind(name + "=", 0) == 0) return v;
  return "";
}

inline std::string cookieValue(const std::string& setCookieLine) {
  auto eq = setCookieLine.find('=');
  return setCookieLine.substr(eq + 1, setCookieLine.find(';') - eq - 1);
}

struct Console {
  store::Store& db;
  runtime::Config cfg;
  runtime::FakeClock clock{runtime::TimePoint(std::chrono::seconds(1111111109))};
  handler::Handler h;
  http::HandlerFunc site;
  std::string host;  // the request host; the application domain when empty

  explicit Console(store::Store& store, bool selfHosted = false, std::string trusted = "") : db(store) {
    cfg.AppEnv = selfHosted ? "self-hosted" : "prod";
    cfg.AppDomain = selfHosted ? "tallowbrook" : "app.tallowbrook.nz";
    cfg.SecretKey = kSecret;
    cfg.TrustedProxies = std::move(trusted);
    h.DB = &db;
    h.Cfg = &cfg;
    h.Clock = &clock;
    site = server::buildRouter(cfg, h);
  }

  // Each call starts with empty rate limiters unless keepLimits is set.
  http::Response call(const std::string& method, const std::string& target, const std::string& cookies = "",
                      std::string body = "", std::vector<std::pair<std::string, std::string>> headers = {},
                      bool keepLimits = false) {
    if (!keepLimits) middleware::ResetRateLimiters();
    http::Request req;
    req.method = method;
    http::SetTarget(req, target);
    req.host = host.empty() ? cfg.AppDomain : host;
    req.remoteAddr = "127.0.0.1:50000";
    req.tls = true;
    req.headers.Add("Cookie", "tb_csrf=" + kCSRF + (cookies.empty() ? "" : "; " + cookies));
    req.headers.Add("X-CSRF-Token", kCSRF);
    req.headers.Add("Accept-Language", "en-NZ");
    for (auto& [k, v] : headers) req.headers.Add(k, v);
    if (!body.empty() && req.headers.Get("Content-Type").empty())
      req.headers.Add("Content-Type", "application/x-www-form-urlencoded");
    req.body = std::move(body);
    http::Response res;
    site(req, res);
    // What the request left to the background (a session's last use, an audit row) is written
    // before the next step, as it is by the time a person clicks again.
    EXPECT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(10)));
    return res;
  }

  std::string addOperator(const std::string& email, const std::string& password, bool super,
                          const std::string& totpSecret = "") {
    std::string id = runtime::New();
    db.ExecNoRLS(
        "INSERT INTO admin_users (id, email, password_hash, full_name, is_superadmin, totp_enabled, totp_secret) "
        "VALUES ($1::uuid, $2, $3, $4, $5, $6, $7)",
        {id, email, handler::hashPassword(password), "Op " + email, super, !totpSecret.empty(),
         totpSecret.empty() ? std::string() : auth::SealTOTPSecret(totpSecret, kSecret)});
    logins[id] = {email, password, totpSecret};
    return id;
  }

  // What the test knows of each operator it made: to sign in through the pages.
  struct Login {
    std::string email, password, totpSecret;
  };
  std::map<std::string, Login> logins;
  // Console sessions already signed in, with when they started and were last handed out.
  struct Held {
    std::string cookie;
    runtime::TimePoint started, used;
  };
  std::map<std::string, Held> held;

  // Signs the operator in through the pages: the password, then a code of its second factor on
  // the code step, or (an operator without one) on the enrolment page, whose key the test reads
  // off the page. Answers the "tb_admin=..." cookie, or "" with a failure recorded.
  std::string signIn(const std::string& adminID) {
    auto it = logins.find(adminID);
    if (it == logins.end()) {
      ADD_FAILURE() << "no sign-in known for operator " << adminID;
      return "";
    }
    Login& op = it->second;
    auto pw = call("POST", "/overlord/login", "", form2({{"email", op.email}, {"password", op.password}}));
    const std::string pendingLine = setCookie(pw, "tb_admin_2fa");
    const std::string step = pw.headers.Get("Location");
    if (pendingLine.empty() || (step != "/overlord/login/2fa" && step != "/overlord/login/enrol")) {
      ADD_FAILURE() << "password step refused for " << op.email << ": " << pw.status << " " << step;
      return "";
    }
    const std::string pending = "tb_admin_2fa=" + cookieValue(pendingLine);
    if (step == "/overlord/login/enrol") {
      auto page = call("GET", step, pending);
      std::smatch m;
      if (!std::regex_search(page.body, m, std::regex("id=\"totp-secret\"[^>]*>([A-Z2-7]{32})<"))) {
        ADD_FAILURE() << "enrolment page shows no key for " << op.email;
        return "";
      }
      op.totpSecret = m[1];
    }
    // The code of this step may have been taken by an earlier sign-in at the same time: the next
    // step's code is accepted too.
    for (int ahead : {0, 1}) {
      const std::string code = auth::TOTPCode(op.totpSecret, auth::TOTPStep(clock.Now()) + ahead);
      auto r = call("POST", step, pending, form2({{"totp_code", code}}));
      const std::string line = setCookie(r, "tb_admin");
      if (r.status == 303 && !line.empty() && line.find("Max-Age=0") == std::string::npos) {
        held[adminID] = {"tb_admin=" + cookieValue(line), clock.Now(), clock.Now()};
        // The sign-in's audit entry is written before the test goes on counting.
        EXPECT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(10)));
        return held[adminID].cookie;
      }
    }
    ADD_FAILURE() << "code step refused for " << op.email;
    return "";
  }

  // The operator's console session: the one held while it has not idled or aged out, else a new
  // sign-in through the pages.
  std::string session(const std::string& adminID) {
    auto it = held.find(adminID);
    const auto now = clock.Now();
    if (it != held.end() && now >= it->second.used && now - it->second.used < std::chrono::minutes(50) &&
        now - it->second.started < std::chrono::hours(11)) {
      it->second.used = now;
      return it->second.cookie;
    }
    return signIn(adminID);
  }
  // Forgets a held session (after the test ended it).
  void forget(const std::string& adminID) { held.erase(adminID); }

  static std::string form2(const std::vector<std::pair<std::string, std::string>>& kv) {
    std::string s;
    for (const auto& [k, v] : kv) s += (s.empty() ? "" : "&") + k + "=" + http::QueryEscape(v);
    return s;
  }

  std::int64_t count(const std::string& sql, store::Args args = {}) {
    std::int64_t n = -1;
    db.WithAdmin([&](store::Querier& q) { q.QueryRow(sql, args).Scan(n); });
    return n;
  }
};

inline std::string form(const std::vector<std::pair<std::string, std::string>>& kv) {
  std::string s;
  for (const auto& [k, v] : kv) s += (s.empty() ? "" : "&") + k + "=" + http::QueryEscape(v);
  return s;
}

// ---- sign-in ----

inline void RunSignIn(store::Store& db) {
  Console c(db);
  const std::string ops = c.addOperator("ops@example.test", "pw", true, kTOTP);

  auto password = [&](const std::string& email, const std::string& pw) {
    return c.call("POST", "/overlord/login", "", form({{"email", email}, {"password", pw}}));
  };
  // Refusals look alike: unknown address, other letter case, wrong password.
  for (auto [email, pw] : std::vector<std::pair<std::string, std::string>>{{"OPS@example.test", "pw"},
                                                                           {"nobody@example.test", "pw"},
                                                                           {"ops@example.test", "pw "}}) {
    auto r = password(email, pw);
    EXPECT_EQ(r.status, 200) << email;
    EXPECT_NE(r.body.find("Invalid email or password"), std::string::npos) << email;
    EXPECT_EQ(setCookie(r, "tb_admin"), "");
  }

  auto startCodeStep = [&] {
    auto r = password("  ops@example.test ", "pw");
    EXPECT_EQ(r.status, 303);
    EXPECT_EQ(r.headers.Get("Location"), "/overlord/login/2fa");
    const std::string pending = setCookie(r, "tb_admin_2fa");
    EXPECT_NE(pending.find("Max-Age=300"), std::string::npos) << pending;
    EXPECT_NE(pending.find("SameSite=Strict"), std::string::npos) << pending;
    EXPECT_EQ(setCookie(r, "tb_admin"), "");
    return "tb_admin_2fa=" + cookieValue(pending);
  };
  auto code = [&](const std::string& cookie, const std::string& value) {
    return c.call("POST", "/overlord/login/2fa", cookie, form({{"totp_code", value}}));
  };
  auto lastLogin = [&] {
    return c.count("SELECT COUNT(*) FROM admin_users WHERE id = $1::uuid AND last_login_at IS NOT NULL", {ops});
  };

  std::string pending = startCodeStep();
  EXPECT_EQ(lastLogin(), 0);
  auto ok = code(pending, " 081804 ");
  EXPECT_EQ(ok.status, 303);
  EXPECT_EQ(ok.headers.Get("Location"), "/overlord/");
  EXPECT_NE(setCookie(ok, "tb_admin").find("Max-Age=43200; HttpOnly; Secure; SameSite=Strict"), std::string::npos)
      << setCookie(ok, "tb_admin");
  EXPECT_EQ(setCookie(ok, "tb_admin_2fa"), "tb_admin_2fa=; Path=/; Max-Age=0");
  EXPECT_EQ(lastLogin(), 1);
  // The same code once more, even with the pending cookie kept: refused.
  auto replay = code(pending, "081804");
  EXPECT_EQ(replay.status, 200);
  EXPECT_NE(replay.body.find("Invalid code - please try again"), std::string::npos);

  // The steps either side are accepted (each on a fresh sign-in of an operator with no step used).
  for (const char* neighbour : {"731029", "050471"}) {
    db.ExecNoRLS("UPDATE admin_users SET totp_last_step = NULL WHERE id = $1::uuid", {ops});
    auto r = code(startCodeStep(), neighbour);
    EXPECT_EQ(r.status, 303) << neighbour;
    EXPECT_EQ(r.headers.Get("Location"), "/overlord/") << neighbour;
  }
  // Two steps away, malformed, and the sixth wrong code ends the step.
  db.ExecNoRLS("UPDATE admin_users SET totp_last_step = NULL WHERE id = $1::uuid", {ops});
  pending = startCodeStep();
  for (const char* wrong : {"266759", "150727", "123 456", "08180", "0818044"}) {
    auto r = code(pending, wrong);
    EXPECT_EQ(r.status, 200) << wrong;
    EXPECT_NE(r.body.find("Invalid code - please try again"), std::string::npos) << wrong;
  }
  auto sixth = code(pending, "081804");
  EXPECT_EQ(sixth.status, 303);
  EXPECT_EQ(sixth.headers.Get("Location"), "/overlord/login");
  // A new password step opens a new code step.
  auto again = code(startCodeStep(), "081804");
  EXPECT_EQ(again.headers.Get("Location"), "/overlord/");

  // No pending cookie, or one six minutes old: back to the password.
  EXPECT_EQ(code("", "081804").headers.Get("Location"), "/overlord/login");
  const std::string old = startCodeStep();
  c.clock.Advance(std::chrono::minutes(6));
  EXPECT_EQ(code(old, "081804").headers.Get("Location"), "/overlord/login");

  // Sign-out without a session still expires the cookie.
  auto out = c.call("POST", "/overlord/logout");
  EXPECT_EQ(out.status, 303);
  EXPECT_EQ(out.headers.Get("Location"), "/overlord/login");
  EXPECT_NE(setCookie(out, "tb_admin").find("Max-Age=0"), std::string::npos);

  // An operator without a second factor is sent to enrol one; no console page opens before a code
  // of it is confirmed.
  const std::string plainID = c.addOperator("plain@example.test", "secret", false);
  auto plain = password("plain@example.test", "secret");
  EXPECT_EQ(plain.headers.Get("Location"), "/overlord/login/enrol");
  EXPECT_EQ(setCookie(plain, "tb_admin"), "");
  const std::string enrolCookie = "tb_admin_2fa=" + cookieValue(setCookie(plain, "tb_admin_2fa"));
  for (const char* path : {"/overlord/", "/overlord/owners", "/overlord/totp/setup"})
    EXPECT_EQ(c.call("GET", path, enrolCookie).headers.Get("Location"), "/overlord/login") << path;
  EXPECT_EQ(c.call("GET", "/overlord/login/enrol").headers.Get("Location"), "/overlord/login");
  auto enrolPage = c.call("GET", "/overlord/login/enrol", enrolCookie);
  ASSERT_EQ(enrolPage.status, 200);
  EXPECT_EQ(enrolPage.headers.Get("Cache-Control"), "no-store");
  std::smatch key;
  ASSERT_TRUE(std::regex_search(enrolPage.body, key, std::regex("id=\"totp-secret\"[^>]*>([A-Z2-7]{32})<")));
  EXPECT_NE(enrolPage.body.find("data-uri=\"otpauth://totp/TallowBrook%20Overlord:plain@example.test?"),
            std::string::npos);
  const std::string plainKey = key[1];
  // The key stays the attempt's own: a reload (or another tab) shows the same one.
  auto reloaded = c.call("GET", "/overlord/login/enrol", enrolCookie);
  ASSERT_EQ(reloaded.status, 200);
  EXPECT_NE(reloaded.body.find(plainKey), std::string::npos);
  std::string pendingStored;
  db.QueryRowNoRLS("SELECT totp_pending_secret FROM admin_users WHERE id = $1::uuid", {plainID}).Scan(pendingStored);
  EXPECT_TRUE(auth::IsSealedTOTPSecret(pendingStored));
  EXPECT_EQ(pendingStored.find(plainKey), std::string::npos);
  auto wrongEnrol = c.call("POST", "/overlord/login/enrol", enrolCookie, form({{"totp_code", "000000"}}));
  EXPECT_EQ(wrongEnrol.status, 200);
  EXPECT_NE(wrongEnrol.body.find("Invalid code - please try again"), std::string::npos);
  EXPECT_NE(wrongEnrol.body.find(plainKey), std::string::npos);  // the same key to confirm
  EXPECT_EQ(setCookie(wrongEnrol, "tb_admin"), "");
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM admin_users WHERE id = $1::uuid AND totp_enabled", {plainID}), 0);
  // A new sign-in attempt gets a key of its own; the earlier attempt's key no longer confirms, and
  // the first load's key of this attempt does after a reload.
  {
    const std::string otherID = c.addOperator("second-try@example.test", "secret", false);
    const std::string first =
        "tb_admin_2fa=" + cookieValue(setCookie(password("second-try@example.test", "secret"), "tb_admin_2fa"));
    std::smatch k1, k2;
    const std::string page1 = c.call("GET", "/overlord/login/enrol", first).body;
    ASSERT_TRUE(std::regex_search(page1, k1, std::regex("id=\"totp-secret\"[^>]*>([A-Z2-7]{32})<")));
    const std::string second =
        "tb_admin_2fa=" + cookieValue(setCookie(password("second-try@example.test", "secret"), "tb_admin_2fa"));
    const std::string page2 = c.call("GET", "/overlord/login/enrol", second).body;
    ASSERT_TRUE(std::regex_search(page2, k2, std::regex("id=\"totp-secret\"[^>]*>([A-Z2-7]{32})<")));
    EXPECT_NE(k1[1].str(), k2[1].str());
    EXPECT_NE(c.call("GET", "/overlord/login/enrol", second).body.find(k2[1].str()), std::string::npos);
    auto stale = c.call("POST", "/overlord/login/enrol", second,
                        form({{"totp_code", auth::TOTPCode(k1[1].str(), auth::TOTPStep(c.clock.Now()))}}));
    EXPECT_NE(stale.body.find("Invalid code - please try again"), std::string::npos);
    auto ok = c.call("POST", "/overlord/login/enrol", second,
                     form({{"totp_code", auth::TOTPCode(k2[1].str(), auth::TOTPStep(c.clock.Now()))}}));
    EXPECT_EQ(ok.headers.Get("Location"), "/overlord/");
    EXPECT_EQ(
        c.count("SELECT COUNT(*) FROM admin_users WHERE id = $1::uuid AND totp_enabled AND totp_pending_secret = ''",
                {otherID}),
        1);
  }
  auto enrolled = c.call("POST", "/overlord/login/enrol", enrolCookie,
                         form({{"totp_code", auth::TOTPCode(plainKey, auth::TOTPStep(c.clock.Now()))}}));
  EXPECT_EQ(enrolled.headers.Get("Location"), "/overlord/");
  const std::string plainSession = setCookie(enrolled, "tb_admin");
  EXPECT_NE(plainSession.find("Max-Age=43200"), std::string::npos);
  EXPECT_EQ(c.call("GET", "/overlord/", "tb_admin=" + cookieValue(plainSession)).status, 200);
  // Enrolled: the next sign-in asks for a code, and the enrolment page opens no more.
  auto next = password("plain@example.test", "secret");
  EXPECT_EQ(next.headers.Get("Location"), "/overlord/login/2fa");
  EXPECT_EQ(c.call("GET", "/overlord/login/enrol", "tb_admin_2fa=" + cookieValue(setCookie(next, "tb_admin_2fa")))
                .headers.Get("Location"),
            "/overlord/login");
  std::string stored;
  db.QueryRowNoRLS("SELECT totp_secret FROM admin_users WHERE id = $1::uuid", {plainID}).Scan(stored);
  EXPECT_TRUE(auth::IsSealedTOTPSecret(stored));
  EXPECT_EQ(stored.find(plainKey), std::string::npos);
  // Each complete sign-in left one entry, the enrolment in its sign-in's.
  ASSERT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(10)));
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM audit_log WHERE action = 'sign_in' AND admin_id = $1::uuid AND "
                    "details LIKE '%enrolled%'",
                    {plainID}),
            1);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM audit_log WHERE admin_id = $1::uuid", {plainID}), 1);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM audit_log WHERE action = 'sign_in' AND admin_id = $1::uuid", {ops}), 4);

  // Each operator's pages name that operator, as its session's read finds the name, whose change
  // shows at the next page.
  const std::string other = c.addOperator("other@example.test", "pw2", false, kTOTP);
  for (const auto& [id, name] :
       {std::pair<std::string, std::string>{ops, "Op ops@example.test"}, {other, "Op other@example.test"}}) {
    auto page = c.call("GET", "/overlord/audit", c.session(id));
    EXPECT_EQ(page.status, 200) << name;
    EXPECT_NE(page.body.find("truncate\">" + name + "</p>"), std::string::npos) << name;
  }
  db.ExecNoRLS("UPDATE admin_users SET full_name = 'Renamed Operator' WHERE id = $1::uuid", {other});
  EXPECT_NE(c.call("GET", "/overlord/audit", c.session(other)).body.find("truncate\">Renamed Operator</p>"),
            std::string::npos);
}

inline void RunGuardAndFirstAdmin(store::Store& db) {
  Console c(db);
  for (const char* path : {"/overlord/audit", "/overlord/", "/overlord/nav-badges", "/overlord/support"}) {
    auto r = c.call("GET", path);
    EXPECT_EQ(r.status, 303) << path;
    EXPECT_EQ(r.headers.Get("Location"), "/overlord/login") << path;
  }
  // The seed password follows the account rule.
  try {
    handler::EnsureFirstAdmin(db, "seed@example.test", "a");
    ADD_FAILURE() << "a weak seed password was taken";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "seed password: Password must be at least 10 characters");
  }
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM admin_users"), 0);
  handler::EnsureFirstAdmin(db, "seed@example.test", "Seed-password-1");
  handler::EnsureFirstAdmin(db, "seed@example.test", "Seed-password-1");
  handler::EnsureFirstAdmin(db, "other@example.test", "x");
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM admin_users"), 1);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM admin_users WHERE email = 'seed@example.test' AND full_name = email AND "
                    "is_superadmin AND NOT totp_enabled AND created_by IS NULL"),
            1);
  std::string seed;
  db.QueryRowNoRLS("SELECT id::text FROM admin_users").Scan(seed);
  c.logins[seed] = {"seed@example.test", "Seed-password-1", ""};  // enrols its factor at the first sign-in
  auto ok = c.call("GET", "/overlord/audit", c.session(seed));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.headers.Get("Cache-Control"), "no-store");
  EXPECT_EQ(setCookie(ok, "tb_admin"), "");  // never renewed
  auto bare = c.call("GET", "/overlord", c.session(seed));
  EXPECT_EQ(bare.status, 302);
  EXPECT_EQ(bare.headers.Get("Location"), "/overlord/");
  // A sign-in page answers whatever cookies come with it.
  EXPECT_EQ(c.call("GET", "/overlord/login", c.session(seed)).status, 200);
  EXPECT_EQ(c.call("GET", "/overlord/login/2fa").status, 200);
  // A removed operator is signed out on the next request.
  db.ExecNoRLS("DELETE FROM admin_users WHERE id = $1::uuid", {seed});
  EXPECT_EQ(c.call("GET", "/overlord/audit", c.session(seed)).headers.Get("Location"), "/overlord/login");
}

// ---- audit, team, own factor ----

inline void RunAuditAndTeam(store::Store& db) {
  Console c(db, false, "127.0.0.0/8,10.0.0.0/8");
  const std::string boss = c.addOperator("boss@example.test", "pw", true);
  const std::string helper = c.addOperator("helper@example.test", "pw", false);

  // Team: only a super-admin manages it.
  EXPECT_EQ(c.call("GET", "/overlord/admins", c.session(helper)).headers.Get("Location"), "/overlord/");
  EXPECT_EQ(c.call("POST", "/overlord/admins", c.session(helper), form({{"email", "x@example.test"}}))
                .headers.Get("Location"),
            "/overlord/");
  auto forbidden = c.call("DELETE", "/overlord/admins/" + boss, c.session(helper));
  EXPECT_EQ(forbidden.status, 403);
  EXPECT_NE(forbidden.body.find("forbidden"), std::string::npos);
  std::string upper = boss;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  auto self = c.call("DELETE", "/overlord/admins/" + upper, c.session(boss));
  EXPECT_EQ(self.status, 400);
  EXPECT_NE(self.body.find("cannot delete yourself"), std::string::npos);
  EXPECT_EQ(c.call("DELETE", "/overlord/admins/" + boss.substr(1), c.session(boss)).status, 404);
  EXPECT_EQ(c.call("DELETE", "/overlord/admins/g" + boss.substr(1), c.session(boss)).status, 404);

  // Creation from a loopback proxy that forwards the client's address.
  auto created = c.call("POST", "/overlord/admins", c.session(boss),
                        form({{"email", " new@example.test "},
                              {"full_name", "New Op"},
                              {"password", "Strong-pass-12"},
                              {"is_superadmin", "yes"}}),
                        {{"X-Forwarded-For", "203.0.113.7, 10.0.0.2"}});
  EXPECT_EQ(created.headers.Get("Location"), "/overlord/admins?flash=Admin+created");
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM admin_users WHERE email = 'new@example.test' AND NOT is_superadmin AND "
                    "created_by = $1::uuid AND last_login_at IS NULL",
                    {boss}),
            1);
  // A duplicate goes to the red banner; a password over 72 bytes is refused with its reason.
  auto dup = c.call("POST", "/overlord/admins", c.session(boss),
                    form({{"email", "new@example.test"}, {"full_name", "Again"}, {"password", "Strong-pass-12"}}));
  EXPECT_EQ(dup.headers.Get("Location"),
            "/overlord/admins?flashErr=Could+not+create+admin+%28email+may+already+exist%29");
  auto dupPage = c.call("GET", dup.headers.Get("Location"),
                        c.session(boss) + "; tb_flash=" + cookieValue(setCookie(dup, "tb_flash")));
  EXPECT_NE(dupPage.body.find(
                "role=\"alert\" class=\"mx-4 mt-4 rounded-lg bg-red-50 border border-red-200 text-red-800 "
                "text-sm p-3\">Could not create admin (email may already exist)"),
            std::string::npos);
  auto longPw =
      c.call("POST", "/overlord/admins", c.session(boss),
             form({{"email", "long@example.test"}, {"full_name", "Long"}, {"password", std::string(73, 'p')}}));
  EXPECT_EQ(longPw.status, 400);
  EXPECT_NE(longPw.body.find("Password must be at most 72 bytes"), std::string::npos);
  EXPECT_EQ(
      c.call("POST", "/overlord/admins", c.session(boss),
             form({{"email", "max@example.test"}, {"full_name", "Max"}, {"password", "Aa1" + std::string(69, 'p')}}))
          .headers.Get("Location"),
      "/overlord/admins?flash=Admin+created");
  // The account password rule: "a", and a long password of one kind of character, are refused.
  for (auto [pw, why] : std::vector<std::pair<std::string, std::string>>{
           {"a", "Password must be at least 10 characters"},
           {"pppppppppppppp", "Password must use at least 3 of: uppercase, lowercase, number, special character"}}) {
    auto weak = c.call("POST", "/overlord/admins", c.session(boss),
                       form({{"email", "weak@example.test"}, {"full_name", "Weak"}, {"password", pw}}));
    EXPECT_EQ(weak.status, 400) << pw;
    EXPECT_NE(weak.body.find(why), std::string::npos) << pw;
  }
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM admin_users WHERE email = 'weak@example.test'"), 0);
  auto missing = c.call("POST", "/overlord/admins", c.session(boss),
                        form({{"email", "a@example.test"}, {"full_name", " "}, {"password", "x"}}));
  EXPECT_NE(missing.body.find("Email, name, and password are required"), std::string::npos);

  auto page = c.call("GET", "/overlord/admins", c.session(boss)).body;
  EXPECT_NE(page.find("(you)"), std::string::npos);
  EXPECT_NE(page.find("data-overlord=\"overlordDeleteAdmin\" data-arg=\"" + helper + "\""), std::string::npos);
  EXPECT_EQ(page.find("data-arg=\"" + boss + "\""), std::string::npos);
  EXPECT_NE(page.find(">Never<"), std::string::npos);

  // Deleting: an unknown but well-formed id answers 200 too.
  EXPECT_EQ(c.call("DELETE", "/overlord/admins/" + helper, c.session(boss)).status, 200);
  EXPECT_EQ(c.call("DELETE", "/overlord/admins/00000000-0000-4000-8000-00000000ABCD", c.session(boss)).status, 200);
  ASSERT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(10)));
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM admin_users WHERE id = $1::uuid", {helper}), 0);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM audit_log WHERE action = 'create_admin' AND target_type = 'admin_user' AND "
                    "target_id IS NULL AND ip = '203.0.113.7' AND admin_id = $1::uuid",
                    {boss}),
            1);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM audit_log WHERE action = 'delete_admin' AND target_id = $1::uuid", {helper}),
            1);

  // The page: newest 200 of 201, New Zealand time, the deleted operator's id in place of a name.
  db.ExecNoRLS("DELETE FROM audit_log");
  db.ExecNoRLS(
      "INSERT INTO audit_log (id, admin_id, action, target_type, target_id, details, ip, created_at) "
      "VALUES ($1::uuid, $2::uuid, 'create_admin', 'admin_user', NULL, $3, '10.1.1.1', $4)",
      {runtime::New(), boss, std::string("{\"email\":\"<b>x</b>\"}"), at(2026, 3, 5, 1, 7, 9)});
  db.ExecNoRLS(
      "INSERT INTO audit_log (id, admin_id, action, target_type, target_id, created_at) "
      "VALUES ($1::uuid, $2::uuid, 'delete_admin', 'admin_user', $2::uuid, $3)",
      {runtime::New(), helper, at(2026, 7, 1)});
  for (int i = 0; i < 199; ++i)
    db.ExecNoRLS("INSERT INTO audit_log (id, admin_id, action, created_at) VALUES ($1::uuid, $2::uuid, 'unlock', $3)",
                 {runtime::New(), boss, at(2025, 1, 1) + std::chrono::minutes(i)});
  auto audit = c.call("GET", "/overlord/audit", c.session(boss)).body;
  EXPECT_EQ(occurrences(audit, "<tr>"), 201u);  // the head row and 200 entries
  EXPECT_NE(audit.find(">2026-03-05 14:07:09<"), std::string::npos);
  EXPECT_NE(audit.find(">2026-07-01 12:00:00<"), std::string::npos);
  EXPECT_NE(audit.find("&lt;b&gt;x&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(audit.find("<b>x</b>"), std::string::npos);
  EXPECT_NE(audit.find(">" + helper + "<"), std::string::npos);
  EXPECT_EQ(audit.find("2025-01-01 13:00:00"), std::string::npos);  // the oldest of 201
  EXPECT_EQ(c.call("GET", "/overlord/audit", c.session(boss)).status, 200);
}

inline void RunOwnSecondFactor(store::Store& db) {
  Console c(db);
  const std::string op = c.addOperator("me@example.test", "pw", false, kTOTP);
  std::regex uri(
      "data-uri=\"(otpauth://totp/TallowBrook%20Overlord:me@example\\.test\\?algorithm=SHA1&amp;digits=6&amp;"
      "issuer=TallowBrook%20Overlord&amp;period=30&amp;secret=([A-Z2-7]{32}))\"");
  auto keyShown = [&] {
    auto setup = c.call("GET", "/overlord/totp/setup", c.session(op));
    EXPECT_EQ(setup.status, 200);
    EXPECT_EQ(setup.headers.Get("Cache-Control"), "no-store");
    std::smatch m;
    EXPECT_TRUE(std::regex_search(setup.body, m, uri)) << setup.body;
    return m.empty() ? std::string() : m[2].str();
  };
  auto codeOf = [&](const std::string& secret) { return auth::TOTPCode(secret, auth::TOTPStep(c.clock.Now())); };
  // A key left unconfirmed too long is replaced on the next load, and its codes no longer confirm;
  // until then a reload shows the same key again, so the app that scanned it keeps working.
  const std::string stale = keyShown();
  ASSERT_FALSE(stale.empty());
  c.clock.Advance(handler::kPendingOperatorKeyLife - std::chrono::seconds(1));
  EXPECT_EQ(keyShown(), stale);
  c.clock.Advance(std::chrono::seconds(1));
  const std::string fresh = keyShown();
  EXPECT_NE(fresh, stale);
  auto old = c.call("POST", "/overlord/totp/confirm", c.session(op), form({{"totp_code", codeOf(stale)}}));
  EXPECT_NE(old.body.find("Invalid code - please try again"), std::string::npos);
  c.clock.Advance(std::chrono::seconds(30));
  EXPECT_EQ(keyShown(), fresh);
  // The factor in force still signs in until the new key is confirmed.
  auto signIn = [&](const std::string& secret) {
    auto p = c.call("POST", "/overlord/login", "", form({{"email", "me@example.test"}, {"password", "pw"}}));
    auto r = c.call("POST", "/overlord/login/2fa", "tb_admin_2fa=" + cookieValue(setCookie(p, "tb_admin_2fa")),
                    form({{"totp_code", codeOf(secret)}}));
    return r.headers.Get("Location");
  };
  c.clock.Advance(std::chrono::seconds(30));
  EXPECT_EQ(signIn(kTOTP), "/overlord/");
  c.clock.Advance(std::chrono::seconds(30));
  // A wrong code keeps the key set up; the page has no QR code then.
  auto wrong = c.call("POST", "/overlord/totp/confirm", c.session(op), form({{"totp_code", "12345"}}));
  EXPECT_NE(wrong.body.find("Invalid code - please try again"), std::string::npos);
  EXPECT_EQ(wrong.body.find("data-uri"), std::string::npos);
  auto confirmed =
      c.call("POST", "/overlord/totp/confirm", c.session(op), form({{"totp_code", " " + codeOf(fresh) + " "}}));
  EXPECT_EQ(confirmed.headers.Get("Location"), "/overlord/?flash=Two-factor+authentication+enabled");
  c.logins[op].totpSecret = fresh;
  c.clock.Advance(std::chrono::seconds(30));
  EXPECT_EQ(signIn(kTOTP), "");  // the old key no longer signs in (the code page again)
  EXPECT_EQ(signIn(fresh), "/overlord/");
  std::string stored;
  db.QueryRowNoRLS("SELECT totp_secret FROM admin_users WHERE id = $1::uuid", {op}).Scan(stored);
  EXPECT_TRUE(auth::IsSealedTOTPSecret(stored));
  EXPECT_EQ(stored.find(fresh), std::string::npos);

  // Turning it off needs a current code.
  c.clock.Advance(std::chrono::seconds(30));
  for (const std::string& bad : {std::string(""), std::string("000000"), codeOf(kTOTP)}) {
    auto r = c.call("POST", "/overlord/totp/disable", c.session(op), form({{"totp_code", bad}}));
    EXPECT_EQ(r.headers.Get("Location"), "/overlord/?flashErr=Invalid+code+-+two-factor+authentication+stays+on")
        << bad;
  }
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM admin_users WHERE id = $1::uuid AND totp_enabled", {op}), 1);
  const std::string before = c.session(op);
  auto off = c.call("POST", "/overlord/totp/disable", before, form({{"totp_code", codeOf(fresh)}}));
  // Turning it off ends every session of the operator: the next sign-in enrols a new key.
  EXPECT_EQ(off.headers.Get("Location"), "/overlord/login");
  EXPECT_NE(setCookie(off, "tb_admin").find("Max-Age=0"), std::string::npos);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM admin_users WHERE id = $1::uuid AND NOT totp_enabled AND totp_secret = ''",
                    {op}),
            1);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM admin_sessions WHERE admin_id = $1::uuid", {op}), 0);
  EXPECT_EQ(c.call("GET", "/overlord/", before).headers.Get("Location"), "/overlord/login");
  c.forget(op);
  auto plain = c.call("POST", "/overlord/login", "", form({{"email", "me@example.test"}, {"password", "pw"}}));
  EXPECT_EQ(plain.headers.Get("Location"), "/overlord/login/enrol");
  ASSERT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(10)));
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM audit_log WHERE action IN ('enable_admin_totp', 'disable_admin_totp') AND "
                    "target_id = $1::uuid",
                    {op}),
            2);
}

// ---- badges and dashboard ----

inline std::string seedOwner(store::Store& db, const std::string& email, const std::string& accountType = "landlord",
                             std::optional<runtime::TimePoint> created = std::nullopt) {
  std::string id = runtime::New();
  db.ExecNoRLS("INSERT INTO owners (id, email, full_name, account_type, created_at) VALUES ($1::uuid, $2, $3, $4, $5)",
               {id, email, "Owner " + email, accountType, created.value_or(at(2020, 1, 1))});
  return id;
}

// A property with a tenancy (no end) and its tenant, in the owner's account; returns the tenancy.
inline std::string seedTenancy(store::Store& db, const std::string& owner,
                               std::vector<std::pair<std::string, std::int64_t>> rents) {
  std::string prop = runtime::New(), tenant = runtime::New(), tenancy = runtime::New();
  db.WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '1 Test St', 'Wellington')",
        {prop, owner});
    q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Tenant')", {tenant, owner});
    q.Exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $2::uuid, $3::uuid, "
        "$4::uuid, '2025-01-01')",
        {tenancy, owner, prop, tenant});
    for (auto& [date, cents] : rents) moneyseed::rent(q, owner, prop, date, cents);
  });
  return tenancy;
}

inline void seedTransaction(store::Store& db, const std::string& owner, const std::string& tenancy,
                            const std::string& date, std::int64_t cents, const std::string& status, bool matchRow) {
  ledger::NewLine line;
  line.TxnDate = date;
  line.AmountCents = cents;
  db.WithAdmin([&](store::Querier& q) {
    if (matchRow) {
      ASSERT_TRUE(ledger::RecordPayment(q, owner, line, ledger::MatchTo{tenancy}, ledger::Repeat::Store));
    } else {
      line.MatchStatus = status;
      ledger::RecordLine(q, owner, line, ledger::Repeat::Store);
    }
  });
}

inline void RunDashboardAndBadges(store::Store& db) {
  Console c(db);
  c.clock.Set(at(2026, 3, 10));  // 13:00 on 10 March in New Zealand
  const std::string op = c.addOperator("dash@example.test", "pw", true);

  // An empty platform.
  auto emptyPage = c.call("GET", "/overlord/", c.session(op));
  ASSERT_EQ(emptyPage.status, 200);
  EXPECT_NE(emptyPage.body.find("No signups in period"), std::string::npos);
  EXPECT_NE(emptyPage.body.find("No owners yet"), std::string::npos);
  EXPECT_NE(emptyPage.body.find("text-gray-500\">-</p>"), std::string::npos);
  EXPECT_EQ(emptyPage.body.find("width:"), std::string::npos);
  // Tools: a form only for a route this site serves.
  EXPECT_NE(emptyPage.body.find("action=\"/overlord/clean-test-users\""), std::string::npos);
  EXPECT_NE(emptyPage.body.find("action=\"/overlord/seed-demo\""), std::string::npos);
  // The listing site's places: a console post whose answer the dashboard shows.
  EXPECT_NE(emptyPage.body.find("action=\"/overlord/trademe/seed-locations\""), std::string::npos);
  EXPECT_EQ(c.call("POST", "/overlord/trademe/seed-locations").headers.Get("Location"), "/overlord/login");
  auto seedPlaces = c.call("POST", "/overlord/trademe/seed-locations", c.session(op));
  EXPECT_EQ(seedPlaces.status, 303);
  const std::string placesTarget = seedPlaces.headers.Get("Location");
  EXPECT_EQ(placesTarget, "/overlord/?flashErr=TradeMe+not+configured+(TRADEME_CONSUMER_KEY+unset)");
  EXPECT_NE(c.call("GET", placesTarget, c.session(op) + "; tb_flash=" + cookieValue(setCookie(seedPlaces, "tb_flash")))
                .body.find("TradeMe not configured (TRADEME_CONSUMER_KEY unset)"),
            std::string::npos);
  EXPECT_EQ(emptyPage.body.find("TEST ENVIRONMENT"), std::string::npos);
  EXPECT_EQ(
      c.call("GET", "/overlord/nav-badges", c.session(op)).body,
      "<span id=\"badge-owners\" hx-swap-oob=\"true\"></span><span id=\"badge-applicants\" hx-swap-oob=\"true\"></span>"
      "<span id=\"badge-support\" hx-swap-oob=\"true\"></span><span id=\"badge-bugs\" hx-swap-oob=\"true\"></span>"
      "<span id=\"badge-bounces\" hx-swap-oob=\"true\"></span>");

  const std::string land = seedOwner(db, "land@example.com", "landlord", at(2026, 3, 2, 1));
  seedOwner(db, "pm@example.com", "pm", at(2026, 2, 20));
  seedOwner(db, "agent@example.com", "agent");
  db.ExecNoRLS(
      "INSERT INTO owners (id, email, full_name, account_type, created_at) VALUES ($1::uuid, 'demo@example.com', "
      "'Demo', 'landlord', $2)",
      {"00000000-0000-0000-0000-000000000001", at(2020, 1, 1)});
  const std::string tenancy = seedTenancy(db, land, {{"2026-01-01", 45000}, {"2026-03-11", 52000}});
  for (int i = 0; i < 4; ++i) seedTransaction(db, land, tenancy, "2025-06-01", 1000, "matched", true);
  seedTransaction(db, land, tenancy, "2026-03-01", 150000, "matched", true);
  seedTransaction(db, land, tenancy, "2026-02-07", -5000, "matched", true);
  seedTransaction(db, land, tenancy, "2026-02-07", 100000, "matched", true);
  seedTransaction(db, land, tenancy, "2026-03-01", 700, "ignored", false);
  for (int i = 0; i < 2; ++i) seedTransaction(db, land, tenancy, "2026-03-01", 900, "unmatched", false);
  seedTransaction(db, land, tenancy, "2026-03-01", -900, "expense", false);

  auto s = handler::overlordStats(db, c.clock.Now());
  EXPECT_EQ(s.TotalOwners, 4);
  EXPECT_EQ(s.CloudLandlords, 2);  // the landlord and the demo account
  EXPECT_EQ(s.PMAccounts, 1);
  EXPECT_EQ(s.TotalTransactions, 11);
  EXPECT_EQ(s.MatchedTransactions, 7);
  EXPECT_EQ(s.IgnoredTransactions, 1);
  EXPECT_EQ(s.UnmatchedTransactions, 3);
  EXPECT_EQ(s.TotalRentReceived30DaysCents, 150000);
  EXPECT_EQ(s.TotalRentDue30DaysCents, 192857);
  EXPECT_EQ(s.ActiveTenancies, 1);
  ASSERT_EQ(s.SignupsByWeek.size(), 2u);
  EXPECT_EQ(s.SignupsByWeek[0].Week, "16 Feb");
  EXPECT_EQ(s.SignupsByWeek[1].Week, "02 Mar");
  auto page = c.call("GET", "/overlord/", c.session(op)).body;
  EXPECT_NE(page.find(">72%<"), std::string::npos);
  EXPECT_NE(page.find("Expected: $1,928"), std::string::npos);
  EXPECT_NE(page.find(">$1,500<"), std::string::npos);
  EXPECT_NE(page.find("style=\"width:77%\""), std::string::npos);
  EXPECT_EQ(page.find("No owners yet"), std::string::npos);
  // A weekly rent of 10 cents adds 42 cents.
  seedTenancy(db, land, {{"2026-01-01", 10}});
  EXPECT_EQ(handler::overlordStats(db, c.clock.Now()).TotalRentDue30DaysCents, 192857 + 42);

  // Badges: the demo account is not counted; unread messages of both kinds add up.
  db.WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO public_contact_messages (id, name, email, subject, message) VALUES ($1::uuid, 'P', 'p@example.com', "
        "'S', 'M'), ($2::uuid, 'Q', 'q@example.com', 'S', 'M')",
        {runtime::New(), runtime::New()});
    q.Exec("INSERT INTO bug_reports (id, owner_id, description) VALUES ($1::uuid, $2::uuid, 'broken')",
           {runtime::New(), land});
  });
  const std::string badges = c.call("GET", "/overlord/nav-badges", c.session(op)).body;
  EXPECT_NE(badges.find(
                "<span id=\"badge-owners\" hx-swap-oob=\"true\" class=\"inline-flex items-center justify-center px-1.5 "
                "py-0.5 text-xs font-bold bg-red-700 text-white rounded-full min-w-[20px]\">3</span>"),
            std::string::npos)
      << badges;
  EXPECT_NE(badges.find("min-w-[20px]\">2</span><span id=\"badge-bugs\""), std::string::npos) << badges;
  EXPECT_NE(badges.find("<span id=\"badge-bounces\" hx-swap-oob=\"true\"></span>"), std::string::npos);

  // A figure or count whose statement fails reads 0; the others stand.
  TablesMissing failing(db, {"transaction_matches", "tenant_profiles"});
  auto broken = handler::overlordStats(failing, c.clock.Now());
  store::Store* real = c.h.DB;
  c.h.DB = &failing;
  const std::string brokenBadges = c.call("GET", "/overlord/nav-badges", c.session(op)).body;
  c.h.DB = real;
  EXPECT_EQ(broken.TotalRentReceived30DaysCents, 0);
  EXPECT_EQ(broken.TotalTransactions, 11);
  EXPECT_EQ(broken.MatchedTransactions, 7);
  EXPECT_EQ(broken.TotalRentDue30DaysCents, 192899);
  EXPECT_EQ(broken.SignupsByWeek.size(), 2u);
  EXPECT_NE(brokenBadges.find(">3</span><span id=\"badge-applicants\" hx-swap-oob=\"true\"></span>"), std::string::npos)
      << brokenBadges;
  EXPECT_NE(brokenBadges.find(">2</span><span id=\"badge-bugs\""), std::string::npos) << brokenBadges;
}

// The transaction counts over rows of every age: today, on the days one and two years back (where
// the dashboard's reading splits the ledger) and the days before them, long ago and in the future,
// each status counted once; with the table unreadable the three figures read 0 together.
inline void RunDashboardTransactionAges(store::Store& db) {
  Console c(db);
  c.clock.Set(at(2026, 3, 10));  // 13:00 on 10 March in New Zealand
  const std::string land = seedOwner(db, "ages@example.com");
  const std::string tenancy = seedTenancy(db, land, {{"2025-01-01", 45000}});
  struct Row {
    const char* date;
    const char* status;
  };
  for (const Row& r : {Row{"2026-03-10", "matched"}, Row{"2025-03-10", "ignored"}, Row{"2025-03-09", "matched"},
                       Row{"2024-03-10", "expense"}, Row{"2024-03-09", "unmatched"}, Row{"2019-07-01", "matched"},
                       Row{"2019-07-01", "ignored"}, Row{"2026-04-01", "unmatched"}, Row{"2024-03-11", "unmatched"}})
    seedTransaction(db, land, tenancy, r.date, 1000, r.status, std::string(r.status) == "matched");
  auto s = handler::overlordStats(db, c.clock.Now());
  EXPECT_EQ(s.TotalTransactions, 9);
  EXPECT_EQ(s.MatchedTransactions, 3);
  EXPECT_EQ(s.IgnoredTransactions, 2);
  EXPECT_EQ(s.UnmatchedTransactions, 4);
  EXPECT_EQ(s.TotalOwners, 1);

  TablesMissing failing(db, {"transactions"});
  auto broken = handler::overlordStats(failing, c.clock.Now());
  EXPECT_EQ(broken.TotalTransactions, 0);
  EXPECT_EQ(broken.MatchedTransactions, 0);
  EXPECT_EQ(broken.IgnoredTransactions, 0);
  EXPECT_EQ(broken.TotalRentReceived30DaysCents, 0);
  EXPECT_EQ(broken.TotalOwners, 1);
  EXPECT_EQ(broken.ActiveTenancies, 1);
}

// The ledger figures as the scheduled job works them out, against the same figures counted from
// every bank line and match, after each kind of change: lines of two accounts added one and several a
// statement, in the owner's scope and the operator's; statuses, amounts, dates and accounts
// changed (one row and many a statement, and a change of no counted column); matches added, moved
// to another credit and removed; matched credits deleted with their matches and before them.
inline void RunDashboardKeptLedgerTotals(store::Store& db) {
  Console c(db);
  c.clock.Set(at(2026, 3, 10));
  const std::string a = seedOwner(db, "kept-a@example.com"), b = seedOwner(db, "kept-b@example.com");
  const std::string ta = seedTenancy(db, a, {{"2025-01-01", 45000}}), tb = seedTenancy(db, b, {{"2025-01-01", 30000}});
  struct Figures {
    std::int64_t total, matched, ignored, received;
    bool operator==(const Figures&) const = default;
  };
  const std::string from = handler::dashboardWindows(c.clock.Now()).days30Ago;
  auto counted = [&] {
    Figures f{};
    db.WithAdmin([&](store::Querier& q) {
      q.QueryRow(
           "SELECT COUNT(*), COUNT(*) FILTER (WHERE match_status = 'matched'), COUNT(*) FILTER (WHERE match_status "
           "= 'ignored'), (SELECT COALESCE(SUM(t.amount_cents * (SELECT COUNT(*) FROM transaction_matches m WHERE "
           "m.transaction_id = t.id)), 0) FROM transactions t WHERE t.amount_cents > 0 AND t.txn_date >= $1::date) "
           "FROM transactions",
           {from})
          .Scan(f.total, f.matched, f.ignored, f.received);
    });
    return f;
  };
  auto check = [&](const char* step) {
    kept::KeepPlatformLedgerTotals(db, c.clock.Now(), from);
    const auto s = handler::overlordStats(db, c.clock.Now());
    const Figures kept{s.TotalTransactions, s.MatchedTransactions, s.IgnoredTransactions,
                       s.TotalRentReceived30DaysCents};
    const Figures want = counted();
    EXPECT_EQ(kept, want) << step << ": kept " << kept.total << "/" << kept.matched << "/" << kept.ignored << "/"
                          << kept.received << ", counted " << want.total << "/" << want.matched << "/" << want.ignored
                          << "/" << want.received;
    EXPECT_EQ(s.UnmatchedTransactions, want.total - want.matched - want.ignored) << step;
  };
  std::vector<std::string> ids;
  for (int i = 0; i < 8; ++i) ids.push_back(runtime::New());
  auto match = [&](store::Querier& q, const std::string& owner, const std::string& txn, const std::string& tenancy) {
    EXPECT_TRUE(ledger::Match(q, owner, txn, ledger::MatchTo{tenancy}, ledger::Rematch::OnlyUnmatched));
  };
  auto line = [&](const std::string& id, const char* date, std::int64_t cents, const char* status = "unmatched") {
    ledger::NewLine l;
    l.ID = id;
    l.TxnDate = date;
    l.AmountCents = cents;
    l.MatchStatus = status;
    return l;
  };
  check("empty");
  db.WithOwner(a, [&](store::Querier& q) {
    // Several lines in one statement, then one at a time.
    ledger::RecordLines(q, a,
                        {line(ids[0], "2026-03-01", 45000), line(ids[1], "2026-02-20", 45000),
                         line(ids[2], "2025-11-01", 45000), line(ids[3], "2026-03-05", 1200, "ignored")},
                        ledger::Repeat::Store);
    for (int i = 0; i < 3; ++i) match(q, a, ids[i], ta);
    ledger::RecordLine(q, a, line(ids[4], "2026-03-08", -8000, "expense"), ledger::Repeat::Store);
  });
  db.WithAdmin([&](store::Querier& q) {
    ledger::RecordLines(q, b, {line(ids[5], "2026-03-02", 30000), line(ids[6], "2026-03-09", 30000)},
                        ledger::Repeat::Store);
  });
  check("added");
  db.WithOwner(b, [&](store::Querier& q) { match(q, b, ids[5], tb); });
  check("matched");
  db.WithOwner(a, [&](store::Querier& q) {
    EXPECT_TRUE(ledger::EditLine(q, a, ids[0], {.AmountCents = 46000}));     // a matched credit's amount
    EXPECT_TRUE(ledger::EditLine(q, a, ids[2], {.TxnDate = "2026-03-03"}));  // into the window
    EXPECT_TRUE(ledger::EditLine(q, a, ids[1], {.TxnDate = "2025-12-01"}));  // out of it
    moneyfixture::everyLineDescribedInOneStatement(q, a, "Rent");            // nothing counted changes
    moneyfixture::smallLinesIgnoredOrPutBackInOneStatement(q, a, 2000);
  });
  check("updated");
  db.WithAdmin([&](store::Querier& q) {
    // A line moved to the other account, and a match moved to another credit.
    EXPECT_TRUE(ledger::MoveToOwner(q, a, ids[3], b, ""));
    moneyfixture::matchMovedToAnotherLine(q, ids[5], ids[6]);
  });
  check("moved");
  db.WithOwner(a, [&](store::Querier& q) {
    EXPECT_TRUE(ledger::Unmatch(q, a, ids[0]));             // the match first
    moneyfixture::lineRemovedBeforeItsMatch(q, a, ids[2]);  // a matched credit with its match in place
  });
  check("deleted");
  db.WithAdmin([&](store::Querier& q) { moneyfixture::everyLineOfTwoAccountsRemovedInOneStatement(q, a, b); });
  check("all gone");
}

// The property and tenancy figures as the scheduled job works them out, against the same figures
// counted from every tenancy and rent schedule row, on days before, inside and after the changes'
// dates, after each kind of change: properties, tenancies and schedule rows of two accounts added
// one and several a statement (ended, ending, open, a schedule row backdated before and one dated
// after the others), in the owner's scope and the operator's; ends set, moved and cleared, rents and
// dates changed; a tenancy and a schedule row moved to another property and a tenancy to the other
// account; schedule rows, tenancies and a property (with its rows) deleted. Between runs the
// dashboard shows the last run's figures and the time they are as of; the job's run of ten minutes
// is made by one node of two.
inline void RunDashboardKeptTenancyTotals(store::Store& db) {
  Console c(db);
  const std::string a = seedOwner(db, "kept-ta@example.com"), b = seedOwner(db, "kept-tb@example.com");
  struct Figures {
    std::int64_t properties, tenancies, active, due;
    bool operator==(const Figures&) const = default;
  };
  const std::vector<runtime::TimePoint> days = {at(2024, 6, 1),  at(2025, 12, 15), at(2026, 1, 20), at(2026, 2, 18),
                                                at(2026, 3, 10), at(2026, 4, 2),   at(2026, 6, 30), at(2028, 1, 1)};
  auto counted = [&](runtime::TimePoint now) {
    const auto w = handler::dashboardWindows(now);
    Figures f{};
    db.WithAdmin([&](store::Querier& q) {
      q.QueryRow(
           "SELECT (SELECT COUNT(*) FROM properties), (SELECT COUNT(*) FROM tenancies), (SELECT COUNT(*) FROM "
           "tenancies WHERE end_date IS NULL OR end_date >= $1::date), (SELECT COALESCE(SUM(CAST(rs.weekly_rent_cents "
           "AS BIGINT) * 30 / 7), 0) FROM tenancies tn JOIN rent_schedule rs ON rs.property_id = tn.property_id AND "
           "rs.effective_date = (SELECT MAX(r2.effective_date) FROM rent_schedule r2 WHERE r2.property_id = "
           "tn.property_id AND r2.effective_date <= $1::date) WHERE tn.end_date IS NULL OR tn.end_date >= $2::date)",
           {w.today, w.days30Ago})
          .Scan(f.properties, f.tenancies, f.active, f.due);
    });
    return f;
  };
  auto check = [&](const char* step) {
    for (const auto now : days) {
      const auto w = handler::dashboardWindows(now);
      kept::KeepPlatformTenancyTotals(db, now, w.today, w.days30Ago);
      const auto s = handler::overlordStats(db, now);
      const Figures kept{s.TotalProperties, s.TotalTenancies, s.ActiveTenancies, s.TotalRentDue30DaysCents};
      const Figures want = counted(now);
      EXPECT_EQ(kept, want) << step << " on " << handler::dashboardWindows(now).today << ": kept " << kept.properties
                            << "/" << kept.tenancies << "/" << kept.active << "/" << kept.due << ", counted "
                            << want.properties << "/" << want.tenancies << "/" << want.active << "/" << want.due;
    }
  };
  std::vector<std::string> props, tens, rents;
  for (int i = 0; i < 5; ++i) props.push_back(runtime::New());
  for (int i = 0; i < 8; ++i) tens.push_back(runtime::New());
  for (int i = 0; i < 10; ++i) rents.push_back(runtime::New());
  const std::string tenantA = runtime::New(), tenantB = runtime::New();
  // A rent from a date through the rent service; `id` takes the row's id.
  auto rent = [](store::Querier& q, std::string& id, const std::string& owner, const std::string& prop,
                 const char* date, std::int64_t cents) { id = moneyseed::rent(q, owner, prop, date, cents); };
  check("empty");
  db.WithOwner(a, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $4::uuid, '1 Kept St', 'Nelson'), "
        "($2::uuid, $4::uuid, '2 Kept St', 'Nelson'), ($3::uuid, $4::uuid, '3 Kept St', 'Nelson')",
        {props[0], props[1], props[2], a});
    q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Tenant A')", {tenantA, a});
    // Several schedule rows a statement, then one backdated before them and one dated after.
    moneyfixture::rentRowsInOneStatement(q, {{rents[0], a, props[0], "2025-06-01", 45000},
                                             {rents[1], a, props[0], "2026-02-01", 48000},
                                             {rents[2], a, props[1], "2025-01-01", 30001}});
    q.Exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date) VALUES "
        "($1::uuid, $5::uuid, $6::uuid, $7::uuid, '2025-01-01', NULL), "
        "($2::uuid, $5::uuid, $6::uuid, $7::uuid, '2024-01-01', '2026-02-10'), "
        "($3::uuid, $5::uuid, $8::uuid, $7::uuid, '2025-03-01', '2026-03-01'), "
        "($4::uuid, $5::uuid, $9::uuid, $7::uuid, '2026-05-01', NULL)",
        {tens[0], tens[1], tens[2], tens[3], a, props[0], tenantA, props[1], props[2]});
    rent(q, rents[3], a, props[0], "2024-03-01", 40000);
    rent(q, rents[4], a, props[0], "2026-04-01", 52000);
    rent(q, rents[5], a, props[2], "2026-05-01", 61000);
  });
  db.WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $3::uuid, '4 Kept St', 'Nelson'), "
        "($2::uuid, $3::uuid, '5 Kept St', 'Nelson')",
        {props[3], props[4], b});
    q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Tenant B')", {tenantB, b});
    rent(q, rents[6], b, props[3], "2025-09-01", 35000);
    q.Exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date) VALUES "
        "($1::uuid, $3::uuid, $4::uuid, $5::uuid, '2025-09-01', '2026-06-15'), "
        "($2::uuid, $3::uuid, $4::uuid, $5::uuid, '2023-01-01', '2025-08-31')",
        {tens[4], tens[5], b, props[3], tenantB});
  });
  check("added");
  db.WithOwner(a, [&](store::Querier& q) {
    q.Exec("UPDATE tenancies SET end_date = '2026-03-20' WHERE id = $1::uuid", {tens[0]});  // an end set
    q.Exec("UPDATE tenancies SET end_date = NULL WHERE id = $1::uuid", {tens[2]});          // an end cleared
    q.Exec("UPDATE tenancies SET end_date = '2026-01-05' WHERE id = $1::uuid", {tens[1]});  // an end moved
    EXPECT_EQ(moneyseed::rentCorrected(q, a, props[0], "2026-02-01", 47000, std::nullopt), rents[1]);
    moneyfixture::rentRowMoved(q, a, rents[1], "2026-04-15");  // past its neighbour
    moneyfixture::everyRentRowRaisedInOneStatement(q, a, 7);
    moneyfixture::everyRentRowNoted(q, a, "reviewed");  // nothing counted changes
    q.Exec("UPDATE tenancies SET notes = 'kept' WHERE owner_id = $1::uuid", {a});
  });
  check("updated");
  db.WithAdmin([&](store::Querier& q) {
    // A tenancy and a schedule row moved to another property; a tenancy to the other account.
    q.Exec("UPDATE tenancies SET property_id = $2::uuid WHERE id = $1::uuid", {tens[0], props[2]});
    moneyfixture::rentRowMovedToProperty(q, a, rents[3], props[1]);
    q.Exec("UPDATE tenancies SET owner_id = $2::uuid, property_id = $3::uuid, tenant_id = $4::uuid WHERE id = $1::uuid",
           {tens[2], b, props[4], tenantB});
    rent(q, rents[7], b, props[4], "2026-01-01", 25000);
    // Several tenancies' ends in one statement.
    q.Exec(
        "UPDATE tenancies SET end_date = CASE id WHEN $1::uuid THEN NULL ELSE '2026-02-28'::date END "
        "WHERE id IN ($1::uuid, $2::uuid)",
        {tens[4], tens[5]});
  });
  check("moved");
  db.WithOwner(a, [&](store::Querier& q) {
    moneyfixture::rentRowRemoved(q, a, rents[0]);
    rent::DeletePropertySchedule(q, a, props[2]);  // several rows a statement
    q.Exec("DELETE FROM tenancies WHERE id = $1::uuid", {tens[1]});
  });
  check("deleted");
  db.WithAdmin([&](store::Querier& q) {
    q.Exec("DELETE FROM tenancies WHERE property_id = $1::uuid", {props[0]});
    rent::DeletePropertySchedule(q, a, props[0]);
    q.Exec("DELETE FROM properties WHERE id = $1::uuid", {props[0]});
  });
  check("property deleted");
  db.WithAdmin([&](store::Querier& q) {
    q.Exec("DELETE FROM tenancies WHERE owner_id IN ($1::uuid, $2::uuid)", {a, b});
    moneyfixture::everyRentRowRemovedInOneStatement(q, a, b);
    q.Exec("DELETE FROM properties WHERE owner_id IN ($1::uuid, $2::uuid)", {a, b});
  });
  check("all gone");

  // The scheduled job on two nodes at 13:04 and 13:07 on 10 March: the first makes the run of those
  // ten minutes, the second finds it made. Until the next run the page shows that run's figures
  // and its time.
  c.clock.Set(at(2026, 3, 10, 0, 4));
  const std::string op = c.addOperator("kept-totals@example.test", "pw", true);
  db.WithOwner(a, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '6 Kept St', 'Nelson')",
        {props[0], a});
  });
  Console other(db);
  other.clock.Set(at(2026, 3, 10, 0, 7));
  handler::ScheduledJobs(c.h, scheduler::Edition::Cloud).KeepPlatformTotals(runtime::StopSignal());
  db.WithOwner(a, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '7 Kept St', 'Nelson')",
        {props[1], a});
  });
  handler::ScheduledJobs(other.h, scheduler::Edition::Cloud).KeepPlatformTotals(runtime::StopSignal());
  EXPECT_EQ(handler::overlordStats(db, other.clock.Now()).TotalProperties, 1);
  auto page = c.call("GET", "/overlord/", c.session(op)).body;
  EXPECT_NE(page.find("Properties, tenancies, transactions and rent as of 13:04 on 10 Mar 2026 (New Zealand time)"),
            std::string::npos);
  // The next ten minutes' run counts the second property.
  other.clock.Set(at(2026, 3, 10, 0, 11));
  handler::ScheduledJobs(other.h, scheduler::Edition::Cloud).KeepPlatformTotals(runtime::StopSignal());
  EXPECT_EQ(handler::overlordStats(db, other.clock.Now()).TotalProperties, 2);
  EXPECT_NE(c.call("GET", "/overlord/", c.session(op)).body.find("as of 13:11 on 10 Mar 2026"), std::string::npos);
}

// The console's pages that only read open no writing scope: on the self-hosted database they read
// on a reader while an import or a sign-in holds the writer.
inline void RunReadOnlyPages(store::Store& db) {
  storetest::WriteScopeCounter counted(db);
  Console c(counted);
  c.clock.Set(at(2026, 3, 10));
  const std::string op = c.addOperator("reader@example.test", "pw", true);
  const std::string owner = seedOwner(db, "read-owner@example.com");
  seedTransaction(db, owner, seedTenancy(db, owner, {{"2026-01-01", 45000}}), "2026-03-01", 45000, "matched", true);
  const std::string profile = runtime::New();
  db.ExecNoRLS("INSERT INTO tenant_profiles (id, email, full_name) VALUES ($1::uuid, 'pat@example.com', 'Pat')",
               {profile});
  for (const std::string& path : std::vector<std::string>{
           "/overlord/", "/overlord/nav-badges", "/overlord/audit", "/overlord/support", "/overlord/bug-reports",
           "/overlord/sh/surveys", "/overlord/feedback", "/overlord/analytics", "/overlord/usage",
           "/overlord/email-bounces", "/overlord/blog-stats", "/overlord/owners", "/overlord/owners/" + owner,
           "/overlord/applicants", "/overlord/applicants/" + profile, "/overlord/emails", "/overlord/scheduler"}) {
    const std::string cookie = c.session(op);  // signing in writes; the pages must not
    counted.writes = 0;
    const auto res = c.call("GET", path, cookie);
    EXPECT_EQ(res.status, 200) << path;
    EXPECT_EQ(counted.writes, 0) << path;
  }
}

// The account list's sign-up sources and property counts, and an account's property and tenancy
// counts, as the scheduled job "platform totals" last counted them: counted on read before its
// first run and for an account it has not seen; between runs the last run's; after the next run
// the new figures.
inline void RunAccountCountsAsTheJobLastCounted(store::Store& db) {
  Console c(db);
  c.clock.Set(at(2026, 3, 10));
  const std::string op = c.addOperator("counts@example.test", "pw", true);
  const std::string a = seedOwner(db, "counts-a@example.com"), b = seedOwner(db, "counts-b@example.com");
  db.ExecNoRLS("UPDATE owners SET signup_source = 'blog' WHERE id IN ($1::uuid, $2::uuid)", {a, b});
  seedTenancy(db, a, {{"2026-01-01", 45000}});
  seedTenancy(db, a, {{"2026-01-01", 46000}});
  seedTenancy(db, b, {{"2026-01-01", 47000}});
  const std::string cookie = c.session(op);
  // The owner's row of the list (its properties) and the account page's counts.
  const auto listed = [&](const std::string& email) {
    const std::string body = c.call("GET", "/overlord/owners?q=" + email, cookie).body;
    std::smatch cell;
    if (!std::regex_search(body, cell, std::regex(email + "</p></td><td[^>]*>(\\d+)</td>")))
      return std::string("<not listed>");
    return cell[1].str();
  };
  const auto sources = [&] {
    const std::string body = c.call("GET", "/overlord/owners", cookie).body;
    const auto at = body.find("title=\"blog\"");
    if (at == std::string::npos) return std::string("<none>");
    const auto count = body.find("<span class=\"w-12 text-gray-800\">", at);
    const auto from = body.find('>', count) + 1;
    return body.substr(from, body.find('<', from) - from);
  };
  const auto detail = [&](const std::string& owner) {
    const std::string body = c.call("GET", "/overlord/owners/" + owner, cookie).body;
    std::smatch properties, tenancies;
    if (!std::regex_search(body, properties, std::regex("Properties \\((\\d+)\\)")) ||
        !std::regex_search(body, tenancies, std::regex("Tenancies</dt><dd[^>]*>(\\d+)<")))
      return std::string("<missing>");
    return properties[1].str() + "/" + tenancies[1].str();
  };
  EXPECT_EQ(listed("counts-a@example.com"), "2") << "before any run: counted on read";
  EXPECT_EQ(sources(), "2");
  EXPECT_EQ(detail(a), "2/2");
  kept::KeepPlatformAccountCounts(db, at(2026, 3, 10));
  seedTenancy(db, a, {{"2026-02-01", 48000}});
  const std::string late = seedOwner(db, "counts-late@example.com");
  db.ExecNoRLS("UPDATE owners SET signup_source = 'blog' WHERE id = $1::uuid", {late});
  seedTenancy(db, late, {{"2026-02-01", 49000}});
  EXPECT_EQ(listed("counts-a@example.com"), "2") << "between runs: the last run's count";
  EXPECT_EQ(detail(a), "2/2");
  EXPECT_EQ(sources(), "2");
  EXPECT_EQ(listed("counts-late@example.com"), "1") << "an account the run did not see: counted on read";
  EXPECT_EQ(detail(late), "1/1");
  kept::KeepPlatformAccountCounts(db, at(2026, 3, 10, 1));
  EXPECT_EQ(listed("counts-a@example.com"), "3");
  EXPECT_EQ(detail(a), "3/3");
  EXPECT_EQ(sources(), "3");
  EXPECT_EQ(detail(b), "1/1");
  db.WithAdmin([&](store::Querier& q) {
    std::int64_t rows = 0;
    q.QueryRow("SELECT COUNT(*) FROM platform_account_counts").Scan(rows);
    std::int64_t owners = 0;
    q.QueryRow("SELECT COUNT(*) FROM owners").Scan(owners);
    EXPECT_EQ(rows, owners) << "one row an account, the last run's replaced";
  });
}

// ---- inboxes, bug reports, help videos, board, clean-up ----

inline void RunInboxes(store::Store& db) {
  Console c(db);
  c.clock.Set(at(2026, 3, 10));
  const std::string op = c.addOperator("inbox@example.test", "pw", false);
  const std::string owner = seedOwner(db, "owner@example.com");
  const std::string msg = runtime::New(), pub = runtime::New(), bug = runtime::New(), bare = runtime::New();
  db.WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO support_messages (id, owner_id, subject, message) VALUES ($1::uuid, $2::uuid, 'Help <me>', 'Body')",
        {msg, owner});
    q.Exec(
        "INSERT INTO public_contact_messages (id, name, email, subject, message) VALUES ($1::uuid, 'Pat', "
        "'pat@example.com', 'Question', 'Hello?')",
        {pub});
    q.Exec(
        "INSERT INTO bug_reports (id, owner_id, description, screenshot_data) VALUES ($1::uuid, $2::uuid, 'shot', $3)",
        {bug, owner, std::string("\"><script>alert(1)</script>")});
    q.Exec("INSERT INTO bug_reports (id, owner_id, description) VALUES ($1::uuid, $2::uuid, 'no shot')", {bare, owner});
  });
  const std::string s = c.session(op);
  auto list = c.call("GET", "/overlord/support", s);
  ASSERT_EQ(list.status, 200);
  EXPECT_NE(list.body.find("Help &lt;me&gt;"), std::string::npos);
  EXPECT_NE(list.body.find("owner@example.com"), std::string::npos);
  for (const char* bad : {"/overlord/support/nope/read", "/overlord/support/pub/123/delete",
                          "/overlord/bug-reports/zzzzzzzz-0000-4000-8000-000000000000/archive"})
    EXPECT_EQ(c.call("POST", bad, s).status, 404) << bad;
  EXPECT_EQ(c.call("POST", "/overlord/support/" + msg + "/read", s).status, 200);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM support_messages WHERE read_at IS NOT NULL"), 1);
  EXPECT_EQ(c.call("POST", "/overlord/support/pub/" + pub + "/read", s).status, 200);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM public_contact_messages WHERE read_at IS NOT NULL"), 1);

  // The reply goes to the sender, not the test diversion, and is recorded only once accepted.
  mailtest::SMTPOptions refuse;
  refuse.RefuseRcpts = {"pat@example.com"};
  {
    mailtest::SMTPServer smtp(refuse);
    c.cfg.AppEnv = "staging";
    c.cfg.SMTPHost = "127.0.0.1";
    c.cfg.SMTPPort = smtp.port();
    c.cfg.SMTPFrom = "noreply@tallowbrook.test";
    c.cfg.SMTPTo = "divert@tallowbrook.test";
    auto refused = c.call("POST", "/overlord/support/pub/" + pub + "/reply", s, form({{"reply", "Thanks"}}));
    EXPECT_GE(refused.status, 400);
    EXPECT_NE(refused.body.find("The reply was not sent"), std::string::npos) << refused.body;
    EXPECT_EQ(c.count("SELECT COUNT(*) FROM public_contact_messages WHERE replied_at IS NULL"), 1);
  }
  {
    mailtest::SMTPServer smtp;
    c.cfg.SMTPPort = smtp.port();
    EXPECT_EQ(c.call("POST", "/overlord/support/pub/" + pub + "/reply", s, form({{"reply", "  "}})).status, 400);
    auto sent = c.call("POST", "/overlord/support/pub/" + pub + "/reply", s, form({{"reply", " Thanks, Pat "}}));
    EXPECT_EQ(sent.status, 200);
    auto mails = smtp.deliveries(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].Rcpts, std::vector<std::string>{"pat@example.com"});
    EXPECT_EQ(
        c.count(
            "SELECT COUNT(*) FROM public_contact_messages WHERE replied_at IS NOT NULL AND reply_body = 'Thanks, Pat'"),
        1);
  }
  c.cfg.SMTPHost.clear();
  EXPECT_EQ(c.call("POST", "/overlord/support/" + msg + "/delete", s).status, 200);
  EXPECT_EQ(c.call("POST", "/overlord/support/pub/" + pub + "/delete", s).status, 200);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM support_messages") + c.count("SELECT COUNT(*) FROM public_contact_messages"),
            0);

  // Bug reports: archive sets both times; the screenshot page escapes; none answers 404.
  EXPECT_EQ(c.call("POST", "/overlord/bug-reports/" + bug + "/archive", s).headers.Get("Location"),
            "/overlord/bug-reports");
  EXPECT_EQ(
      c.count(
          "SELECT COUNT(*) FROM bug_reports WHERE id = $1::uuid AND read_at IS NOT NULL AND archived_at IS NOT NULL",
          {bug}),
      1);
  auto active = c.call("GET", "/overlord/bug-reports", s).body;
  EXPECT_NE(active.find("no shot"), std::string::npos);
  EXPECT_EQ(active.find(">shot<"), std::string::npos);
  EXPECT_NE(c.call("GET", "/overlord/bug-reports?show=archived", s).body.find(">shot<"), std::string::npos);
  auto shot = c.call("GET", "/overlord/bug-reports/" + bug + "/screenshot", s);
  EXPECT_EQ(shot.status, 200);
  EXPECT_NE(shot.body.find("src=\"&#34;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\""), std::string::npos) << shot.body;
  EXPECT_EQ(shot.body.find("<script>alert"), std::string::npos);
  EXPECT_EQ(c.call("GET", "/overlord/bug-reports/" + bare + "/screenshot", s).status, 404);
  EXPECT_EQ(c.call("POST", "/overlord/bug-reports/" + bare + "/read", s).status, 303);
  EXPECT_EQ(c.call("POST", "/overlord/bug-reports/" + bare + "/delete", s).status, 303);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM bug_reports"), 1);

  // Exit surveys: the score as n/5 or "-".
  db.WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO sh_exit_surveys (id, instance_record_id, email, q3_nps, ip_hash, q4_free) VALUES ($1::uuid, $2::uuid, "
        "'a@example.com', 4, 'h', '<i>'), ($3::uuid, $2::uuid, 'b@example.com', NULL, 'h', '')",
        {runtime::New(), runtime::New(), runtime::New()});
  });
  auto surveys = c.call("GET", "/overlord/sh/surveys", s).body;
  EXPECT_NE(surveys.find(">4/5<"), std::string::npos);
  EXPECT_NE(surveys.find(">-<"), std::string::npos);
  EXPECT_NE(surveys.find("&lt;i&gt;"), std::string::npos);

  // Help videos: the id cut from a link is stored and served at once.
  auto hv =
      c.call("POST", "/overlord/help-videos/properties", s,
             form({{"youtube_id", " https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=5 "}, {"label", " Properties "}}));
  EXPECT_EQ(hv.status, 303);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM help_videos WHERE page_key = 'properties' AND youtube_id = 'dQw4w9WgXcQ' AND "
                    "label = 'Properties'"),
            1);
  EXPECT_EQ(html::HelpVideoID("properties"), "dQw4w9WgXcQ");
  // The owner's next properties page plays it.
  auto props = c.call("GET", "/app/properties", "tb_session=" + auth::SignToken(owner, kSecret));
  EXPECT_EQ(props.status, 200);
  EXPECT_NE(props.body.find("data-video-id=\"dQw4w9WgXcQ\""), std::string::npos);
  EXPECT_EQ(c.call("POST", "/overlord/help-videos/properties", s, form({{"youtube_id", "javascript:alert(1)"}}))
                .headers.Get("Location")
                .find("?flashErr="),
            21u);
  EXPECT_EQ(html::HelpVideoID("properties"), "dQw4w9WgXcQ");
  html::ResetHelpVideos();

  // Feature board: five statuses only, 404 for no row, 303 to the console page.
  const std::string req = runtime::New();
  db.WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO feature_requests (id, owner_id, title, description, visible, moderation_note) VALUES ($1::uuid, "
        "$2::uuid, 'Dark mode', 'Please', false, 'Auto-hidden: test')",
        {req, owner});
  });
  EXPECT_NE(c.call("GET", "/overlord/feedback", s).body.find("Auto-hidden: test"), std::string::npos);
  EXPECT_EQ(c.call("POST", "/overlord/feedback/" + req, s, form({{"status", "wontfix"}})).status, 400);
  EXPECT_EQ(c.call("POST", "/overlord/feedback/" + runtime::New(), s, form({{"status", "planned"}})).status, 404);
  auto upd = c.call("POST", "/overlord/feedback/" + req, s,
                    form({{"status", "planned"}, {"admin_response", " Soon "}, {"visible", "on"}, {"title", " "}}));
  EXPECT_EQ(upd.status, 303);
  EXPECT_EQ(upd.headers.Get("Location"), "/overlord/feedback?flash=Request+updated");
  EXPECT_EQ(
      c.count("SELECT COUNT(*) FROM feature_requests WHERE status = 'planned' AND admin_response = 'Soon' AND visible "
              "AND title = 'Dark mode' AND moderation_note = 'Auto-hidden: test'"),
      1);

  // The read-only figure pages answer.
  for (const char* path : {"/overlord/analytics", "/overlord/usage", "/overlord/metrics", "/overlord/email-bounces",
                           "/overlord/help-videos"})
    EXPECT_EQ(c.call("GET", path, s).status, 200) << path;
}

inline void RunCleanTestUsers(store::Store& db) {
  Console c(db);
  const std::string op = c.addOperator("clean@example.test", "pw", false);
  std::vector<std::string> tests;
  for (const char* email : {"test-1@example.com", "test-2@example.com"}) {
    std::string id = seedOwner(db, email);
    std::string tenancy = seedTenancy(db, id, {{"2025-01-01", 50000}});
    seedTransaction(db, id, tenancy, "2025-02-01", 50000, "matched", true);
    db.WithAdmin([&](store::Querier& q) {
      q.Exec("INSERT INTO documents (id, owner_id, s3_key, filename) VALUES ($1::uuid, $2::uuid, $3, 'lease.pdf')",
             {runtime::New(), id, id + "/docs/lease.pdf"});
    });
    tests.push_back(id);
  }
  const std::string keep = seedOwner(db, "TEST-3@example.com");
  seedTenancy(db, keep, {{"2025-01-01", 40000}});
  auto r = c.call("POST", "/overlord/clean-test-users", c.session(op));
  EXPECT_EQ(r.status, 303);
  EXPECT_EQ(r.headers.Get("Location"), "/overlord/?flash=Deleted+2+test+accounts");
  for (const std::string& id : tests)
    for (std::string_view table : handler::purgeTables().byOwner)
      EXPECT_EQ(c.count("SELECT COUNT(*) FROM " + std::string(table) + " WHERE owner_id = $1::uuid", {id}), 0) << table;
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM owners WHERE email IN ('test-1@example.com', 'test-2@example.com')"), 0);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM tenancies WHERE owner_id = $1::uuid", {keep}), 1);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM owners WHERE id = $1::uuid", {keep}), 1);
}

}  // namespace overlordtest
