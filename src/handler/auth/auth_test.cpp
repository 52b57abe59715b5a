// Tests of the sign-in handlers against a real database: password sign-in and lockout, session
// issue, the second factor, sign-out, the JSON sign-in, recovery and acting for another account.
#include "handler/auth/auth.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <thread>

#include "auth/recovery.h"
#include "auth/stored_secrets.h"
#include "auth/token.h"
#include "auth/totp.h"
#include "handler/auth/passwords.h"
#include "http/url.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/testing/testdb.h"

using namespace handler;
using namespace std::chrono;

namespace {

// Used both as the app's SecretKey and by the tests when they sign tokens or pepper passwords
// themselves. The two must be the same value, or a token put in the jar by hand would not verify
// in the handlers.
const std::string kSecret(64, 's');
const std::string kPassword = "Str0ng pass!";
const std::string kCSRF(64, 'c');

// The options keep a pointer to the clock, not a copy, so the clock must outlive the database
// opened with them. Env ensures this by declaring clock before db.
store::SQLiteOptions withClock(const runtime::Clock& c) {
  store::SQLiteOptions o;
  o.clock = &c;
  return o;
}

// What a handler wrote, with short readers for the assertions. The handler fills res directly, so
// headers and cookies are seen in the order they were added.
struct Answer {
  http::Response res;
  std::vector<std::string> setCookies() const { return res.headers.Values("Set-Cookie"); }
  std::string location() const { return res.headers.Get("Location"); }
  bool has(std::string_view text) const { return res.body.find(text) != std::string::npos; }
  // The Set-Cookie lines of one cookie name.
  std::vector<std::string> cookies(std::string_view name) const {
    // The "=" added to the name stops a longer cookie name with the same beginning from matching.
    // Order is kept, since some tests check that a clear comes before the new value.
    std::vector<std::string> out;
    for (auto& c : setCookies())
      if (c.starts_with(std::string(name) + "=")) out.push_back(c);
    return out;
  }
};

// One handler set-up with its own database, fake time and browser. The order of the members
// matters: clock, db, cfg and h are built before auth, which is handed h, and are destroyed after
// it. The callbacks given to Auth capture this, so an Env has to stay where it was built; the
// mutex member already rules out copying and moving.
struct Env {
  // Time stands still until a test advances it. The start is 2025-06-15T15:06:40Z, which the
  // recovery mail test expects to read in the mail.
  runtime::FakeClock clock{runtime::TimePoint(seconds(1750000000))};
  storetest::TestDB db{withClock(clock)};
  runtime::Config cfg;
  Handler h;
  std::vector<std::array<std::string, 3>> mails;
  std::mutex mailMu;
  std::unique_ptr<Auth> auth;
  // One value per name, whatever Domain or Path the cookie had. Entries do not age with the fake
  // clock, so a test can still send a token that has expired.
  std::map<std::string, std::string> jar;  // the browser's cookies, by name
  // Copied into each request made by call(). With true the expected cookies carry Secure; the
  // sign-out test turns it off and expects them without.
  bool tls = true;
  // Goes into both remoteAddr and ctx.clientIP. Password lockout is counted per address, so
  // changing this between calls acts as a second visitor.
  std::string client = "127.0.0.9";  // the address requests come from
  // The wait callback records the pause and returns at once, so no real time passes and the fake
  // clock does not move either.
  std::vector<milliseconds> waits;   // the pauses the sign-in asked for

  // selfHosted picks between the two values of AppEnv the tests use. With withMail false,
  // svc.sendMail stays empty, which stands for an installation that has no mail.
  explicit Env(bool selfHosted, std::string domain = "tallowbrook", bool withMail = true) {
    cfg.AppEnv = selfHosted ? "self-hosted" : "prod";
    cfg.AppDomain = std::move(domain);
    cfg.SecretKey = kSecret;
    // The handler gets pointers to this Env's own members. They are set before Auth is built
    // below, so it starts with a complete handler.
    h.Cfg = &cfg;
    h.DB = &db.db();
    h.Clock = &clock;
    AuthServices svc;
    svc.wait = [this](milliseconds d) { waits.push_back(d); };
    if (withMail)
      svc.sendMail = [this](const std::string& to, const std::string& subject, const std::string& body) {
        std::lock_guard lock(mailMu);
        mails.push_back({to, subject, body});
      };
    auth = std::make_unique<Auth>(h, std::move(svc));
  }

  // Adds an owner with kPassword and a verified email, and returns the id. extraSet is raw SQL
  // pasted after the last assignment, so it must begin with a comma: ", account_type = 'pm'" gives
  // "... email_verified_at = '2025-01-01 00:00:00', account_type = 'pm' WHERE id = $1".
  std::string addOwner(const std::string& email, bool peppered, const std::string& extraSet = "") {
    std::string id = db.AddOwner(email);
    // The hash and the password_peppered flag have to agree: a peppered owner gets the hash of the
    // peppered password and flag 1, another the hash of the plain one and flag 0. A mismatch would
    // make the right password fail.
    std::string hash = hashPassword(peppered ? handler::pepperPassword(kSecret, kPassword) : kPassword);
    db->ExecNoRLS(
        "UPDATE owners SET password_hash = $2, password_peppered = $3, email_verified_at = '2025-01-01 00:00:00'" +
            extraSet + " WHERE id = $1",
        {id, hash, peppered ? 1 : 0});
    return id;
  }

  // Runs one handler method directly, with no router or middleware in between. What those would
  // supply is therefore set by hand: the client address and CSRF token in ctx, and route
  // parameters through params, which the caller must pass even when the target path already
  // contains the value.
  Answer call(void (Auth::*m)(http::Request&, http::Response&), const std::string& method, const std::string& target,
              const std::vector<std::pair<std::string, std::string>>& form = {},
              const std::vector<std::pair<std::string, std::string>>& headers = {},
              const std::vector<std::pair<std::string, std::string>>& params = {}) {
    http::Request req;
    req.method = method;
    http::SetTarget(req, target);
    req.host = cfg.AppDomain;
    req.tls = tls;
    req.remoteAddr = client + ":5555";
    req.ctx.clientIP = client;
    req.ctx.csrfToken = kCSRF;
    req.params = params;
    // Joins the jar into a single header such as "tb_device=a; tb_session=b", in name order
    // because the jar is a sorted map. An empty jar sends no Cookie header.
    std::string cookie;
    for (auto& [k, v] : jar) cookie += (cookie.empty() ? "" : "; ") + k + "=" + v;
    if (!cookie.empty()) req.headers.Add("Cookie", cookie);
    for (auto& [k, v] : headers) req.headers.Add(k, v);
    // An empty form leaves out both the body and the Content-Type. Encode escapes the values, so
    // spaces, tabs and newlines in a test value reach the handler unchanged.
    if (!form.empty()) {
      http::Values v;
      for (auto& [k, val] : form) v.Add(k, val);
      req.headers.Add("Content-Type", "application/x-www-form-urlencoded");
      req.body = v.Encode();
    }
    Answer a;
    ((*auth).*m)(req, a.res);
    // Keep what the browser would keep: the last write of each name wins.
    for (auto& line : a.setCookies()) {
      // For "tb_session=abc; Path=/" eq is 10 and semi is 14, so the value is the 3 characters
      // from position 11. With no ";" semi is npos, and substr then runs to the end of the line.
      auto eq = line.find('='), semi = line.find(';');
      std::string name = line.substr(0, eq), value = line.substr(eq + 1, semi - eq - 1);
      // Lines are applied in order. A sign-in sends a host-only clear of tb_session followed by
      // the new cookie, so the name is erased first and then stored with the new value.
      if (line.find("Max-Age=0") != std::string::npos) jar.erase(name);
      else jar[name] = value;
    }
    return a;
  }

  // The destructor body runs before the members are destroyed. Background work still running could
  // use the database or push to mails, so it has to finish here.
  ~Env() { auth->WaitForBackground(); }

  // Posts the password form through the jar, so cookies from an earlier sign-in, such as a
  // remembered device, go along. An empty next leaves the field out rather than sending it empty.
  Answer signIn(const std::string& email, const std::string& password, const std::string& next = "") {
    std::vector<std::pair<std::string, std::string>> form = {{"email", email}, {"password", password}};
    if (!next.empty()) form.push_back({"next", next});
    return call(&Auth::UILogin, "POST", "/app/auth/login", form);
  }

  // The query must give one integer column, as count(*) does.
  long long count(const std::string& sql, store::Args args = {}) {
    long long n = 0;
    db->QueryRowNoRLS(sql, args).Scan(n);
    return n;
  }
  // Waits (bounded) for a background insert to show up.
  long long eventually(const std::string& sql, store::Args args, long long want) {
    // Polls in real time, up to 200 times 10 ms, so about 2 seconds, and stops as soon as the
    // count equals want. On a mismatch the last count is returned, so the caller's assertion
    // prints it.
    long long n = 0;
    for (int i = 0; i < 200 && (n = count(sql, args)) != want; ++i) std::this_thread::sleep_for(milliseconds(10));
    return n;
  }
};

// Matched as part of the page body. kLockedMsg serves as a negative check: it must not show up for
// a locked address.
constexpr std::string_view kInvalid = "Invalid email or password";
constexpr std::string_view kLockedMsg =
    "Account temporarily locked due to too many failed attempts. Try again in 15 minutes.";

}  // namespace

// The fifth failure locks, yet its answer looks like the four before it. The test then separates
// the parts of the lock: same address, other address, and after the time has run out.
TEST(AuthLogin, LockoutAfterFiveFailuresAndResetByTheRightPassword) {
  Env e(true);
  e.addOwner("jo@example.com", true);
  for (int i = 0; i < 5; ++i) {
    auto a = e.signIn("jo@example.com", "wrong");
    EXPECT_EQ(a.res.status, 200);
    EXPECT_TRUE(a.has(kInvalid)) << i;
  }
  // Locked: the right password gets the wrong password's answer, so nobody learns the address exists.
  auto locked = e.signIn("jo@example.com", kPassword);
  EXPECT_EQ(locked.res.status, 200);
  EXPECT_TRUE(locked.has(kInvalid));
  EXPECT_FALSE(locked.has(kLockedMsg));
  EXPECT_TRUE(locked.cookies("tb_session").empty());
  // An unknown address gets the same answer as a wrong password.
  EXPECT_TRUE(e.signIn("nobody@example.com", kPassword).has(kInvalid));
  // The lock is the address's: from another one the right password works, after a pause.
  EXPECT_TRUE(e.waits.empty());
  // The five failures still weigh on the account here: the sign-in passes but is held for one
  // second. The waits list covers all attempts so far, so the equality below also shows that the
  // refused ones asked for no pause.
  e.client = "198.51.100.4";
  EXPECT_EQ(e.signIn("jo@example.com", kPassword).res.status, 303);
  EXPECT_EQ(e.waits, std::vector<milliseconds>{seconds(1)});
  // After the lock, the right password works from the first address too.
  e.client = "127.0.0.9";
  // The clock has not moved since the fifth failure, so this is exactly 15 minutes later: at that
  // instant the lock is already over.
  e.clock.Advance(minutes(15));
  EXPECT_EQ(e.signIn("jo@example.com", kPassword).res.status, 303);

  // Four failures are one short of the lock, so the fifth try may still succeed, and it sets the
  // counter back to 0. The spaces and capitals in the address show that the form trims and
  // lowercases it before the lookup.
  e.addOwner("four@example.com", true);
  for (int i = 0; i < 4; ++i) e.signIn("four@example.com", "wrong");
  auto ok = e.signIn("  Four@Example.com ", kPassword);
  EXPECT_EQ(ok.res.status, 303);
  EXPECT_EQ(e.count("SELECT failed_login_attempts FROM owners WHERE email = 'four@example.com'"), 0);
}

// Follows one successful sign-in to all its results: the two cookies, the rows written afterwards,
// and the page the owner lands on. Later sign-ins reuse the same jar.
TEST(AuthLogin, SessionIssueCookiesLandingAndLoginEvent) {
  Env e(true);
  const std::string id = e.addOwner("jo@example.com", true);
  auto a = e.signIn("jo@example.com", kPassword);
  EXPECT_EQ(a.res.status, 303);
  EXPECT_EQ(a.location(), "/app/");
  auto session = a.cookies("tb_session");
  ASSERT_EQ(session.size(), 2u);  // the host-only clear, then the cookie on the application domain
  // Max-Age is in seconds: 28800 is 8 hours for the session, and the 1209600 checked below is 14
  // days for the remembered device.
  EXPECT_NE(session[1].find("; Path=/; Domain=tallowbrook; Max-Age=28800; HttpOnly; Secure; SameSite=Lax"),
            std::string::npos)
      << session[1];
  // The jar holds the second Set-Cookie line, the real token. Its start time equals the fake
  // clock's first value because nothing has advanced it.
  auto claims = auth::VerifyTokenWithIssuedAt(e.jar["tb_session"], kSecret, e.clock);
  ASSERT_TRUE(claims);
  EXPECT_EQ(claims->ownerID, id);
  EXPECT_EQ(claims->sessionStart, 1750000000);
  auto device = a.cookies("tb_device");
  ASSERT_EQ(device.size(), 1u);
  EXPECT_NE(device[0].find("; Path=/; Max-Age=1209600; HttpOnly; Secure; SameSite=Lax"), std::string::npos);
  // The event is written in the background and may not be there when the response returns, so the
  // row is polled for instead of counted once.
  EXPECT_EQ(e.eventually("SELECT count(*) FROM login_events WHERE owner_id = $1 AND method = 'password' AND "
                         "ip = '127.0.0.9'",
                         {id}, 1),
            1);
  // The account keeps the time of its latest sign-in, for the operator's list.
  EXPECT_EQ(e.eventually("SELECT count(*) FROM owners o WHERE o.id = $1 AND o.last_login_at = "
                         "(SELECT MAX(l.created_at) FROM login_events l WHERE l.owner_id = o.id)",
                         {id}, 1),
            1);

  // With the remembered device from the first sign-in, the next one is recorded as "device".
  e.signIn("jo@example.com", kPassword);
  // The jar sent back the tb_device cookie from the first sign-in, which is what changes the
  // recorded method.
  EXPECT_EQ(e.eventually("SELECT count(*) FROM login_events WHERE owner_id = $1 AND method = 'device'", {id}, 1), 1);

  // next is followed when it is a path on this site, and otherwise replaced by the default page.
  // "//evil" names another host, and browsers read a backslash as a slash and drop tabs, so
  // "/\evil" and "/<tab>/evil.example" would lead there too. A raw newline or other control
  // character is refused as well. "%09" passes because it is still three plain characters, not a
  // tab.
  struct Case {
    const char* next;
    const char* landing;
  };
  for (auto c : std::initializer_list<Case>{{"/app/tenancies", "/app/tenancies"},
                                            {"//evil", "/app/"},
                                            {"/\\evil", "/app/"},
                                            {"https://x", "/app/"},
                                            {"app/x", "/app/"},
                                            {"/\t/evil.example", "/app/"},
                                            {"/app/\nSet-Cookie:x=1", "/app/"},
                                            {"/app\\..\\x", "/app/"},
                                            {"/app/x\x7f", "/app/"},
                                            {"/app/x?a=%09", "/app/x?a=%09"},
                                            {"/", "/"}})
    EXPECT_EQ(e.signIn("jo@example.com", kPassword, c.next).location(), c.landing) << c.next;

  // With no next given, the landing page depends on account_type: 'pm' goes to /app/pm/, 'agent'
  // to /app/agent/, and jo's unchanged type to /app/.
  e.addOwner("pm@example.com", true, ", account_type = 'pm'");
  EXPECT_EQ(e.signIn("pm@example.com", kPassword).location(), "/app/pm/");
  // An agent of a manager's team lands on its own workspace.
  e.addOwner("agent@example.com", true, ", account_type = 'agent'");
  EXPECT_EQ(e.signIn("agent@example.com", kPassword).location(), "/app/agent/");

  // An owner with a subdomain is moved to it through the signing-in page.
  e.addOwner("acme@example.com", true, ", account_type = 'pm', subdomain = 'acme'");
  // This answer is a 200 page whose script moves the browser on, not a 303. The target joins the
  // subdomain, the application domain and the page for the account type.
  auto sub = e.signIn("acme@example.com", kPassword);
  EXPECT_EQ(sub.res.status, 200);
  EXPECT_TRUE(sub.has("window.location.href=\"https://acme.tallowbrook/app/pm/\""));
}

// An owner stored with a plain hash is moved to a peppered one during a successful sign-in, the
// moment when the password itself is at hand.
TEST(AuthLogin, SelfHostedPepperMigration) {
  Env e(true);
  const std::string id = e.addOwner("old@example.com", false);
  EXPECT_EQ(e.signIn("old@example.com", kPassword).res.status, 303);
  std::string hash;
  long long peppered = 0;
  // Flag and hash are both checked because they have to change together. A flag of 1 beside the
  // old hash would shut the owner out, which the second sign-in below would also reveal.
  e.db->QueryRowNoRLS("SELECT password_hash, password_peppered FROM owners WHERE id = $1", {id}).Scan(hash, peppered);
  EXPECT_EQ(peppered, 1);
  EXPECT_TRUE(checkPasswordHash(hash, handler::pepperPassword(kSecret, kPassword)));
  EXPECT_EQ(e.signIn("old@example.com", kPassword).res.status, 303);
}

// Each owner differs from a normal one in a single state and uses the right password, so the
// refusal can come from that state alone.
TEST(AuthLogin, AccountStatesAndFailedReadsRefuse) {
  Env cloud(false, "example.nz");
  const std::string unverified = cloud.addOwner("u@example.com", false);
  // addOwner fills in the verification time, so it has to be taken away again for this owner.
  cloud.db->ExecNoRLS("UPDATE owners SET email_verified_at = NULL WHERE id = $1", {unverified});
  auto v = cloud.signIn("u@example.com", kPassword);
  EXPECT_TRUE(v.has("Please verify your email before signing in."));
  EXPECT_TRUE(v.has("action=\"/resend-verification\""));
  cloud.addOwner("s@example.com", false, ", locked_at = '2025-01-01 00:00:00'");
  EXPECT_TRUE(cloud.signIn("s@example.com", kPassword).has("This account has been suspended."));
  cloud.addOwner("d@example.com", false, ", deletion_requested_at = '2025-01-01 00:00:00'");
  EXPECT_TRUE(cloud.signIn("d@example.com", kPassword).has("This account is scheduled for deletion."));
  // Checked after all three refusals: none of them left a session cookie in the browser.
  EXPECT_TRUE(cloud.jar.find("tb_session") == cloud.jar.end());

  // A database that cannot tell the account's state refuses the sign-in.
  cloud.addOwner("ok@example.com", false);
  // With the column renamed, a query that names locked_at fails while the owner row and its
  // password stay intact. The sign-in must then be refused rather than treated as not suspended.
  cloud.db->ExecNoRLS("ALTER TABLE owners RENAME COLUMN locked_at TO locked_at_gone");
  cloud.db->ResetStatements();
  auto broken = cloud.signIn("ok@example.com", kPassword);
  EXPECT_EQ(broken.res.status, 200);
  EXPECT_TRUE(broken.cookies("tb_session").empty());
}

// Walks one owner through the whole second step: five wrong codes, the lock, a fresh start, one
// accepted code, its replay, and the ways the pending cookie can fail. The order matters, since
// each part builds on the counters and last used step left by the one before.
TEST(AuthTOTP, WrongCodeSequenceWindowReplayAndSuccess) {
  Env e(false, "example.nz");
  // The test keeps the secret in the clear to compute codes, while the column gets it sealed with
  // the app key.
  const std::string secret = auth::totpGenerateSecret("t@example.com").secret;
  const std::string id =
      e.addOwner("t@example.com", false,
                 ", totp_enabled = 1, totp_secret = '" + auth::SealTOTPSecret(secret, kSecret) + "'");
  // A right password gives no session yet. It gives a pending cookie and carries next along in the
  // query, with its slashes escaped as %2F.
  auto pw = e.signIn("t@example.com", kPassword, "/app/tenancies");
  EXPECT_EQ(pw.res.status, 303);
  EXPECT_EQ(pw.location(), "/login/2fa?next=%2Fapp%2Ftenancies");
  ASSERT_EQ(pw.cookies("tb_2fa_pending").size(), 1u);
  EXPECT_TRUE(pw.cookies("tb_session").empty());

  // The code d steps away from the current one. The clock is read on each call, so after an
  // Advance code(0) is the new current code.
  auto code = [&](int d) { return auth::TOTPCode(secret, auth::TOTPStep(e.clock.Now()) + d); };
  auto post = [&](const std::string& c) {
    return e.call(&Auth::UILoginTOTP, "POST", "/app/auth/2fa", {{"totp_code", c}, {"next", "/app/tenancies"}});
  };
  // Two steps ahead or behind is outside the accepted window. Each wrong entry costs one of five
  // attempts, malformed ones too: after "12345", the second, 3 remain. The link to recovery
  // appears from the third failure on.
  auto w1 = post(code(2));
  EXPECT_TRUE(w1.has("Incorrect code. Wait for the code to change and enter the new one."));
  EXPECT_FALSE(w1.has("/login/2fa/recover"));
  EXPECT_TRUE(post("12345").has("Incorrect code. You have 3 remaining attempts."));
  auto w3 = post(code(-2));
  EXPECT_TRUE(w3.has("Incorrect code. You have 2 remaining attempts."));
  EXPECT_TRUE(w3.has("href=\"/login/2fa/recover\""));
  EXPECT_TRUE(post("abcdef").has("Incorrect code. You have 1 remaining attempt."));
  // "000000" can happen to be the current code, in which case "111111" is posted so that the fifth
  // entry is still wrong.
  auto w5 = post("000000" == code(0) ? "111111" : "000000");
  EXPECT_EQ(w5.res.status, 303);
  EXPECT_EQ(w5.location(), "/login/2fa/recover");
  // Locked: even the right code goes to recovery.
  EXPECT_EQ(post(code(0)).location(), "/login/2fa/recover");

  // A fresh password step resets the counters; a code one step ahead is accepted once.
  e.clock.Advance(minutes(15));
  e.signIn("t@example.com", kPassword, "/app/tenancies");
  // Kept as a string because the same code is posted again below. The spaces put around it in the
  // next line must be trimmed by the handler.
  const std::string ahead = code(1);
  auto ok = post(" " + ahead + " ");
  EXPECT_EQ(ok.res.status, 303);
  EXPECT_EQ(ok.location(), "/app/tenancies");
  // The pending cookie has done its work and is cleared, which also removes it from the jar. The
  // replay check therefore has to sign a new one.
  EXPECT_EQ(ok.cookies("tb_2fa_pending"), std::vector<std::string>{"tb_2fa_pending=; Path=/; Max-Age=0"});
  EXPECT_EQ(ok.cookies("tb_session").size(), 2u);
  EXPECT_EQ(e.eventually("SELECT count(*) FROM login_events WHERE owner_id = $1 AND method = 'totp'", {id}, 1), 1);

  // The same code again, with a new pending cookie, is a replay and is refused; so is the
  // previous step's code once a later step was used.
  e.jar["tb_2fa_pending"] = auth::SignPendingToken(id, kSecret, e.clock);
  // The clock has not moved, so this code is still inside the window and is refused purely because
  // its step was used. code(0) belongs to an earlier step than the used one, so it is refused too.
  EXPECT_TRUE(post(ahead).has("Incorrect code."));
  EXPECT_TRUE(post(code(0)).has("Incorrect code."));

  // Without a pending cookie, or with an expired one: back to the start.
  e.jar.erase("tb_2fa_pending");
  EXPECT_EQ(post(code(0)).location(), "/login");
  e.jar["tb_2fa_pending"] = auth::SignPendingToken(id, kSecret, e.clock);
  // At exactly 300 seconds the pending token no longer counts. The code is computed after the
  // advance and so is right for the new time, leaving the token's age as the reason for the
  // refusal.
  e.clock.Advance(seconds(300));
  EXPECT_EQ(post(code(0)).location(), "/login");

  // A failed attempt that cannot be counted takes no further guess: the lockout fails closed.
  e.jar["tb_2fa_pending"] = auth::SignPendingToken(id, kSecret, e.clock);
  // The trigger makes updates of the failure counter abort. A TEMP trigger exists just on the
  // connection that created it, so this relies on the handler's update using the same one.
  e.db->ExecNoRLS(
      "CREATE TEMP TRIGGER totp_count_fails BEFORE UPDATE OF failed_totp_attempts ON owners "
      "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
  // Two codes were refused since the last success, so the limit of five is not reached. The
  // redirect comes from the failed count itself.
  auto uncounted = post("abcdef");
  EXPECT_EQ(uncounted.res.status, 303);
  EXPECT_EQ(uncounted.location(), "/login/2fa/recover");
}

// A stored secret that does not open (altered, or put in the clear by hand) checks no code: the
// right code is refused and the owner is sent on to recovery.
TEST(AuthTOTP, ASecretThatDoesNotOpenRefusesTheSignIn) {
  const std::string secret = auth::totpGenerateSecret("t@example.com").secret;
  std::string altered = auth::SealTOTPSecret(secret, kSecret);
  // Swaps the last character for one that surely differs: '0' becomes '1', anything else becomes
  // '0'.
  altered.back() = altered.back() == '0' ? '1' : '0';
  // A new Env for each value, so the second starts with no failed attempts and an empty jar.
  for (const std::string& stored : {altered, secret}) {
    Env e(false, "example.nz");
    e.addOwner("t@example.com", false, ", totp_enabled = 1, totp_secret = '" + stored + "'");
    ASSERT_EQ(e.signIn("t@example.com", kPassword).location(), "/login/2fa");
    // The code is right for the real secret. The first try goes straight to recovery, without the
    // "Incorrect code" page that a wrong code would get.
    auto res = e.call(&Auth::UILoginTOTP, "POST", "/app/auth/2fa",
                      {{"totp_code", auth::TOTPCode(secret, auth::TOTPStep(e.clock.Now()))}});
    EXPECT_EQ(res.location(), "/login/2fa/recover") << stored;
    EXPECT_TRUE(res.cookies("tb_session").empty()) << stored;
  }
}

// No code is posted in this test, so it is enough to look at where the password step leads.
TEST(AuthTOTP, RememberedDeviceSkipsTheStepAndSelfHostedNeverAsks) {
  Env e(false, "example.nz");
  const std::string id = e.addOwner("t@example.com", false, ", totp_enabled = 1, totp_secret = 'GEZDGNBVGY3TQOJQ'");
  // A device token counts for the owner it was signed for. The same kind of token for another id,
  // tried next, leaves the second step in place.
  e.jar["tb_device"] = auth::SignDeviceToken(id, kSecret, e.clock);
  EXPECT_EQ(e.signIn("t@example.com", kPassword).location(), "/app/");
  e.jar["tb_device"] = auth::SignDeviceToken("someone-else", kSecret, e.clock);
  EXPECT_EQ(e.signIn("t@example.com", kPassword).location(), "/login/2fa");

  // The column says the second factor is on, but a self-hosted installation goes straight to the
  // application.
  Env sh(true);
  sh.addOwner("t@example.com", true, ", totp_enabled = 1, totp_secret = 'GEZDGNBVGY3TQOJQ'");
  EXPECT_EQ(sh.signIn("t@example.com", kPassword).location(), "/app/");
}

// The whole list of Set-Cookie lines is compared, so their order and number count as well as their
// content: five names, each cleared twice, make ten lines.
TEST(AuthSignOut, ClearsEveryCookieOnEveryDomainLevel) {
  const std::vector<std::string> names = {"tb_session", "tb_device", "tb_oauth_connect", "tb_acting_as",
                                          "tb_2fa_pending"};
  for (std::string domain : {"tallowbrook", "a.b"}) {
    Env e(true, domain);
    e.tls = false;
    auto a = e.call(&Auth::UILogout, "POST", "/app/auth/logout", {}, {{"HX-Request", "true"}});
    EXPECT_EQ(a.res.status, 303);
    EXPECT_EQ(a.location(), "/login");
    std::vector<std::string> want;
    // Browsers treat a host-only cookie and one with a Domain as two different cookies, even under
    // the same name. Clearing one leaves the other, hence the pair for each name.
    for (auto& n : names) {
      want.push_back(n + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Lax");
      want.push_back(n + "=; Path=/; Domain=" + domain + "; Max-Age=0; HttpOnly; SameSite=Lax");
    }
    EXPECT_EQ(a.setCookies(), want) << domain;
  }
  Env e(true, "example.nz");
  // Leaving impersonation clears its one cookie, on the application domain, and goes back to
  // /overlord/. Secure is present here because this Env keeps tls on.
  auto x = e.call(&Auth::UIExitImpersonate, "POST", "/app/auth/exit-impersonate");
  EXPECT_EQ(x.location(), "/overlord/");
  EXPECT_EQ(x.setCookies(),
            std::vector<std::string>{
                "tb_impersonate=; Path=/; Domain=example.nz; Max-Age=0; HttpOnly; Secure; SameSite=Lax"});
}

// The sign-in page first looks at the session cookie: a live one redirects, while an outdated or
// suspended one is cleared and the form is shown. The second half checks which message the query
// gives.
TEST(AuthLoginPage, SessionRedirectSuspensionAndMessages) {
  Env e(true, "a.b.c");
  const std::string id = e.addOwner("jo@example.com", true);
  e.jar["tb_session"] = auth::SignToken(id, kSecret, 0, e.clock);
  // Someone already signed in goes to the default page; the next in the query is not followed
  // here.
  auto in = e.call(&Auth::UILoginPage, "GET", "/login?next=/app/x");
  EXPECT_EQ(in.res.status, 303);
  EXPECT_EQ(in.location(), "/app/");
  // An htmx request gets the target in HX-Redirect. A plain redirect would be followed inside the
  // background request instead of moving the whole page.
  auto hx = e.call(&Auth::UILoginPage, "GET", "/login", {}, {{"HX-Request", "true"}});
  EXPECT_EQ(hx.res.headers.Get("HX-Redirect"), "/app/");

  // Signed out elsewhere (the generation moved on): the cookie, say one renewed by a request
  // still in flight at sign-out, no longer counts, and the form is shown.
  e.db->ExecNoRLS("UPDATE owners SET session_generation = session_generation + 1 WHERE id = $1", {id});
  auto out = e.call(&Auth::UILoginPage, "GET", "/login");
  EXPECT_EQ(out.res.status, 200);
  EXPECT_THAT(out.cookies("tb_session"),
              ::testing::Contains("tb_session=; Path=/; Max-Age=0; HttpOnly; Secure; SameSite=Lax"));
  // The answer above cleared the cookie from the jar, so a new token is signed and the generation
  // put back. The next refusal then comes from locked_at alone.
  e.db->ExecNoRLS("UPDATE owners SET session_generation = 0 WHERE id = $1", {id});
  e.jar["tb_session"] = auth::SignToken(id, kSecret, 0, e.clock);

  e.db->ExecNoRLS("UPDATE owners SET locked_at = '2025-01-01 00:00:00' WHERE id = $1", {id});
  auto susp = e.call(&Auth::UILoginPage, "GET", "/login");
  EXPECT_EQ(susp.res.status, 200);
  // For a.b.c the cookie is cleared on a.b.c and on b.c, but not on the bare last label, and then
  // without a Domain. ElementsAre also fixes the order and allows no further line.
  EXPECT_THAT(susp.cookies("tb_session"),
              ::testing::ElementsAre(::testing::HasSubstr("Domain=a.b.c; Max-Age=0"),
                                     ::testing::HasSubstr("Domain=b.c; Max-Age=0"),
                                     "tb_session=; Path=/; Max-Age=0; HttpOnly; Secure; SameSite=Lax"));

  // The cases fix the precedence: locked wins over flashErr, and flashErr over flash. Known keys
  // are replaced by their text, with "OK:" in front for a success message; other text is shown as
  // it came, with "+" decoded to a space.
  struct Case {
    const char* query;
    const char* shown;
  };
  for (auto c : std::initializer_list<Case>{
           {"?locked=1&flashErr=x", "This account has been suspended. Contact support for assistance."},
           {"?flashErr=auth.session_expired&flash=flash.email_verified", "Session expired. Please try again."},
           {"?flash=flash.account_already_setup", "OK:Account already set up. Please sign in."},
           {"?flash=Some+plain+text.", "Some plain text."},
           {"?flash=", ""}}) {
    http::Request req;
    http::SetTarget(req, std::string("/login") + c.query);
    EXPECT_EQ(Auth::loginFlashErr(req), c.shown) << c.query;
  }
  // With no session cookie the form is shown. The "OK:" prefix turns into role="status" and is not
  // printed, and next reaches the hidden field decoded.
  e.jar.clear();
  auto page = e.call(&Auth::UILoginPage, "GET", "/login?flash=OK:flash.email_verified&next=%2Fapp%2Fx%3Fa%3D1");
  EXPECT_TRUE(page.has("role=\"status\">Email verified! Please log in.</div>"));
  EXPECT_TRUE(page.has("name=\"next\" value=\"/app/x?a=1\""));
}

// The JSON sign-in answers with status codes and small bodies instead of pages and redirects, but
// sets the same pair of session cookie lines and locks after five failures too.
TEST(AuthAPI, JSONSignInAndSignOut) {
  Env e(true, "a.b");
  const std::string id = e.addOwner("jo@example.com", true);
  // Builds a bare request, without the jar, TLS or a client address. All attempts therefore come
  // from the same unset address and count towards one lock.
  auto login = [&](const std::string& body) {
    http::Request req;
    req.method = "POST";
    http::SetTarget(req, "/auth/login");
    req.body = body;
    Answer a;
    e.auth->Login(req, a.res);
    return a;
  };
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {"[1]", 400, "invalid JSON"},
           {R"({"email":5,"password":"x"})", 400, "invalid JSON"},
           {R"({"email":"jo@example.com"})", 422, "email and password required"},
           {R"({"email":"Jo@example.com","password":")" + kPassword + "\"}", 401, "invalid credentials"},
           {R"({"email":"jo@example.com","password":"nope"})", 401, "invalid credentials"},
       }) {
    auto a = login(c.body);
    EXPECT_EQ(a.res.status, c.status) << c.body;
    EXPECT_EQ(a.res.body, "{\"error\":\"" + c.error + "\"}\n") << c.body;
  }
  auto ok = login(R"({"email":"jo@example.com","password":")" + kPassword + "\"}");
  EXPECT_EQ(ok.res.status, 200);
  EXPECT_EQ(ok.res.body, "{\"owner_id\":\"" + id + "\"}\n");
  EXPECT_EQ(ok.cookies("tb_session").size(), 2u);
  // The API remembers no device, so there is no tb_device line.
  EXPECT_TRUE(ok.cookies("tb_device").empty());

  // Failed sign-ins are logged without the full address.
  std::string logged;
  // The log writes into this local string until the capture is set back to nullptr, which has to
  // happen before the string goes out of scope.
  logging::SetCapture(&logged);
  login(R"({"email":"jo@example.com","password":"nope"})");
  logging::SetCapture(nullptr);
  EXPECT_NE(logged.find("login failed"), std::string::npos);
  EXPECT_EQ(logged.find("jo@example.com"), std::string::npos) << logged;

  // With the logged attempt above, these four make five failures since the successful sign-in,
  // which locks the address. The answer stays the same as for a wrong password.
  for (int i = 0; i < 4; ++i) login(R"({"email":"jo@example.com","password":"nope"})");
  auto locked = login(R"({"email":"jo@example.com","password":")" + kPassword + "\"}");
  EXPECT_EQ(locked.res.status, 401);
  EXPECT_EQ(locked.res.body, "{\"error\":\"invalid credentials\"}\n");

  // This request has no TLS set, so Secure is missing from the expected lines. Unlike the page
  // sign-out, this one clears tb_session alone and answers 204 with no redirect.
  http::Request req;
  req.method = "POST";
  Answer out;
  e.auth->Logout(req, out.res);
  EXPECT_EQ(out.res.status, 204);
  EXPECT_EQ(
      out.setCookies(),
      (std::vector<std::string>{
          "tb_session=; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0; HttpOnly; SameSite=Lax",
          "tb_session=; Path=/; Domain=a.b; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0; HttpOnly; SameSite=Lax"}));
}

// Follows recovery from its threshold through a spent link to a passed one. Fake time matters
// throughout: pending tokens have to be signed again after a long advance, and the daily limit
// lifts once the clock has moved.
TEST(AuthRecovery, LinkQuestionsLimitsAndSuccess) {
  Env e(false, "example.nz");
  const std::string id = e.addOwner("r@example.com", false,
                                    ", totp_enabled = 1, totp_secret = 'GEZDGNBVGY3TQOJQ', "
                                    "full_name = 'Rua Tane', failed_totp_attempts = 2");
  e.jar["tb_2fa_pending"] = auth::SignPendingToken(id, kSecret, e.clock);
  // Two failed codes are too few and lead back to the code page. Three open recovery, the same
  // count at which the code page starts to show the link.
  EXPECT_EQ(e.call(&Auth::UITOTPRecoveryStart, "GET", "/login/2fa/recover").location(), "/login/2fa");
  e.db->ExecNoRLS("UPDATE owners SET failed_totp_attempts = 3 WHERE id = $1", {id});

  auto sent = e.call(&Auth::UITOTPRecoveryStart, "GET", "/login/2fa/recover");
  EXPECT_TRUE(sent.has("A recovery link has been sent to <strong>r@example.com</strong>."));
  // A second visit while the link lives sends nothing new.
  EXPECT_TRUE(e.call(&Auth::UITOTPRecoveryStart, "GET", "/login/2fa/recover").has("Recovery email sent"));
  // Waits up to a second for the first mail, then 50 ms more, so that an unwanted second mail
  // would have time to arrive before the count is checked.
  for (int i = 0; i < 100 && e.mails.size() < 1; ++i) std::this_thread::sleep_for(milliseconds(10));
  std::this_thread::sleep_for(milliseconds(50));
  ASSERT_EQ(e.mails.size(), 1u);
  EXPECT_EQ(e.mails[0][1], "Security alert: Account recovery requested - TallowBrook");
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(e.mails[0][2], m, std::regex("https://example\\.nz/login/2fa/recover/verify/([0-9a-f]{64})")));
  // Copied out at once, because a match result just points into the mail's text, and the vector of
  // mails may move its strings as it grows.
  const std::string token = m[1];
  EXPECT_NE(e.mails[0][2].find("  IP address: 127.0.0.9\n  Time: 2025-06-15T15:06:40Z\n  Failed TOTP attempts: 3"),
            std::string::npos);

  // Full name only: not enough to ask.
  e.jar.clear();
  auto open = [&] {
    return e.call(&Auth::UITOTPRecoveryVerify, "GET", "/login/2fa/recover/verify/" + token, {}, {}, {{"token", token}});
  };
  EXPECT_TRUE(open().has("Not enough account data to verify your identity."));
  // A property gives the second fact. With the name that makes two questions, answered in the
  // fields q0 and q1.
  e.db->ExecNoRLS(
      "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1, $2, '12 Main Street', 'Town')",
      {runtime::New(), id});
  auto qs = open();
  EXPECT_TRUE(qs.has("What is the full name on your account?"));
  EXPECT_TRUE(qs.has("What is one of your property addresses?"));
  EXPECT_TRUE(qs.has("name=\"q1\""));

  auto submit = [&](const std::string& q0, const std::string& q1) {
    return e.call(&Auth::UITOTPRecoverySubmit, "POST", "/login/2fa/recover/verify",
                  {{"token", token}, {"q0", q0}, {"q1", q1}});
  };
  // Both answers must be right, so one of two is a failed set. Each of the three refused sets
  // scores one, and merely opening the link in between costs nothing.
  EXPECT_TRUE(submit("rua tane", "12").has("Your answers did not match (1 of 2 correct, need 2)."));
  EXPECT_TRUE(submit("rua tane", "Main Road").has("(1 of 2 correct, need 2)"));
  EXPECT_TRUE(open().has("What is the full name on your account?"));  // the link still opens
  EXPECT_TRUE(submit("rua  tane", "12 main").has("(1 of 2 correct, need 2)"));
  // The third failed answer set spent the link: even right answers are too late.
  EXPECT_TRUE(submit("Rua Tane", "12 Main").has("This recovery link has expired. Please start over."));
  // Still three rows: the late submission after the link was spent is not recorded as a further
  // failure.
  EXPECT_EQ(e.count("SELECT count(*) FROM totp_recovery_attempts WHERE owner_id = $1 AND NOT success", {id}), 3);

  // Three judged attempts in 24 hours: no new link.
  e.jar["tb_2fa_pending"] = auth::SignPendingToken(id, kSecret, e.clock);
  EXPECT_TRUE(e.call(&Auth::UITOTPRecoveryStart, "GET", "/login/2fa/recover").has("Too many recovery attempts."));

  // A day later a new link passes with two right answers.
  e.clock.Advance(hours(25));
  e.jar["tb_2fa_pending"] = auth::SignPendingToken(id, kSecret, e.clock);
  e.call(&Auth::UITOTPRecoveryStart, "GET", "/login/2fa/recover");
  for (int i = 0; i < 100 && e.mails.size() < 2; ++i) std::this_thread::sleep_for(milliseconds(10));
  ASSERT_EQ(e.mails.size(), 2u);
  ASSERT_TRUE(std::regex_search(e.mails[1][2], m, std::regex("verify/([0-9a-f]{64})")));
  const std::string token2 = m[1];
  // Here the token comes in the query, with no route parameter set.
  e.call(&Auth::UITOTPRecoveryVerify, "GET", "/login/2fa/recover/verify?token=" + token2);
  auto pass = e.call(&Auth::UITOTPRecoverySubmit, "POST", "/login/2fa/recover/verify",
                     {{"token", token2}, {"q0", "RUA TANE"}, {"q1", "12 Main Street, Town"}});
  // Passing signs the owner in and leads to the settings page. The query below gives 1 only if all
  // traces are gone together: second factor off, secret and token NULL, counter 0.
  EXPECT_EQ(pass.res.status, 303);
  EXPECT_EQ(pass.location(), "/app/settings?flash=flash.totp_reset");
  EXPECT_EQ(pass.cookies("tb_session").size(), 2u);
  EXPECT_EQ(e.count("SELECT count(*) FROM owners WHERE id = $1 AND NOT totp_enabled AND totp_secret IS NULL AND "
                    "failed_totp_attempts = 0 AND totp_recovery_token IS NULL",
                    {id}),
            1);
  // A link that has passed is used up as well. A submission with no token at all goes to the start
  // instead.
  EXPECT_TRUE(e.call(&Auth::UITOTPRecoverySubmit, "POST", "/login/2fa/recover/verify",
                     {{"token", token2}, {"q0", "Rua Tane"}, {"q1", "12 Main"}})
                  .has("This recovery link has expired. Please start over."));
  EXPECT_EQ(e.call(&Auth::UITOTPRecoverySubmit, "POST", "/login/2fa/recover/verify/x", {{"q0", "a"}}).location(),
            "/login");
}

// Three failures meet the threshold, so the missing mail service is what stops recovery. No token
// may be stored, since nobody could receive its link.
TEST(AuthRecovery, NoMailNoLink) {
  Env e(false, "example.nz", false);
  const std::string id = e.addOwner("r@example.com", false, ", totp_enabled = 1, failed_totp_attempts = 3");
  e.jar["tb_2fa_pending"] = auth::SignPendingToken(id, kSecret, e.clock);
  auto a = e.call(&Auth::UITOTPRecoveryStart, "GET", "/login/2fa/recover");
  EXPECT_TRUE(a.has("Account recovery by email is not available."));
  EXPECT_EQ(e.count("SELECT count(*) FROM owners WHERE totp_recovery_token IS NOT NULL"), 0);
}

// An owner_access row lets user_id open the account owner_id. The grant for x is accepted; the one
// for y has no accepted_at and must not count until it has.
TEST(AuthSwitchAccount, SwitchLeaveAndClearNeedAnAcceptedGrant) {
  Env e(true);
  const std::string me = e.db.AddOwner("me@example.com");
  const std::string x = e.db.AddOwner("x@example.com");
  const std::string y = e.db.AddOwner("y@example.com");
  e.db->ExecNoRLS(
      "INSERT INTO owner_access (owner_id, user_id, role, accepted_at) VALUES ($1, $2, 'manager', '2025-01-01')",
      {x, me});
  e.db->ExecNoRLS("INSERT INTO owner_access (owner_id, user_id, role) VALUES ($1, $2, 'viewer')", {y, me});
  // Env's call() cannot set the signed-in identity, so requests are built here. When acting,
  // ownerID is the account being acted for and actingAsUser the real user. Set-Cookie lines are
  // not copied into the jar.
  auto as = [&](void (Auth::*m)(http::Request&, http::Response&), const std::string& method, const std::string& path,
                const std::vector<std::pair<std::string, std::string>>& form, const std::string& actingFor = "") {
    http::Request req;
    req.method = method;
    http::SetTarget(req, path);
    req.tls = true;
    req.ctx.ownerID = actingFor.empty() ? me : actingFor;
    if (!actingFor.empty()) req.ctx.actingAsUser = me;
    std::string cookie;
    for (auto& [k, v] : e.jar) cookie += (cookie.empty() ? "" : "; ") + k + "=" + v;
    if (!cookie.empty()) req.headers.Add("Cookie", cookie);
    if (!form.empty()) {
      http::Values v;
      for (auto& [k, val] : form) v.Add(k, val);
      req.headers.Add("Content-Type", "application/x-www-form-urlencoded");
      req.body = v.Encode();
    }
    Answer a;
    ((*e.auth).*m)(req, a.res);
    return a;
  };
  auto ok = as(&Auth::UISwitchAccountSet, "POST", "/app/switch-account", {{"owner_id", x}});
  EXPECT_EQ(ok.location(), "/app/");
  EXPECT_EQ(ok.setCookies(),
            std::vector<std::string>{"tb_acting_as=" + x + "; Path=/; Max-Age=86400; HttpOnly; Secure; SameSite=Lax"});
  // Three refusals: a grant not yet accepted, one's own id, for which there is no grant, and a
  // value that is no id at all. Each leads back to the choice page without touching the cookie.
  for (const std::string& refused : {y, me, std::string("not-a-uuid")}) {
    auto no = as(&Auth::UISwitchAccountSet, "POST", "/app/switch-account", {{"owner_id", refused}});
    EXPECT_EQ(no.location(), "/app/switch-account") << refused;
    EXPECT_TRUE(no.setCookies().empty()) << refused;
  }
  // While acting for x, the grant checked is still the signed-in user's.
  EXPECT_EQ(as(&Auth::UISwitchAccountSet, "POST", "/app/switch-account", {{"owner_id", x}}, x).location(), "/app/");
  EXPECT_EQ(as(&Auth::UISwitchAccountSet, "POST", "/app/switch-account", {}).location(), "/app/switch-account");

  auto page = as(&Auth::UISwitchAccountPage, "GET", "/app/switch-account", {}, x);
  EXPECT_EQ(page.res.status, 200);
  EXPECT_NE(page.res.body.find("action=\"/app/switch-account/clear\""), std::string::npos);
  EXPECT_NE(page.res.body.find("Owner x@example.com"), std::string::npos);
  EXPECT_EQ(page.res.body.find("Owner y@example.com"), std::string::npos);  // not accepted

  // Set by hand, since as() does not fill the jar. The browser is now acting for x.
  e.jar["tb_acting_as"] = x;
  // Leaving y while acting for x removes y's grant but must keep the cookie, which belongs to x.
  // Leaving x itself, next, clears it.
  auto leaveOther = as(&Auth::UISwitchAccountLeave, "POST", "/app/switch-account/leave", {{"owner_id", y}}, x);
  EXPECT_EQ(leaveOther.location(), "/app/switch-account?flash=flash.access_removed");
  EXPECT_TRUE(leaveOther.setCookies().empty());
  auto leave = as(&Auth::UISwitchAccountLeave, "POST", "/app/switch-account/leave", {{"owner_id", x}}, x);
  EXPECT_EQ(leave.setCookies(),
            std::vector<std::string>{"tb_acting_as=; Path=/; Max-Age=0; HttpOnly; Secure; SameSite=Lax"});
  // Both rows are gone, including the one for y that was never accepted. Switching to x right
  // after is refused, so the grant is looked up anew each time.
  EXPECT_EQ(e.count("SELECT count(*) FROM owner_access WHERE user_id = $1", {me}), 0);
  EXPECT_EQ(as(&Auth::UISwitchAccountSet, "POST", "/app/switch-account", {{"owner_id", x}}).location(),
            "/app/switch-account");
  auto clear = as(&Auth::UISwitchAccountClear, "POST", "/app/switch-account/clear", {});
  EXPECT_EQ(clear.location(), "/app/");
  EXPECT_EQ(clear.setCookies().size(), 1u);
}
