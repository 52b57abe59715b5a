// The site's traffic defences from outside, on the cloud edition (plain HTTP on 127.0.0.1, SQLite)
// and the self-hosted edition: rate limits with their 429 page and flush, the sign-in form's
// anti-spam, and the lockout of a guessing address.
#include <crypt.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <strings.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>
#include <tuple>

#include "auth/token.h"
#include "instance.h"
#include "mailer/smtp_server_testing.h"
#include "store/testing/testdb.h"

using namespace tbtest;

namespace {

const std::string kTrafficSecret = "0a15473bdef6f62723b31bfdb08f520f7bcf1f301bab67860fa5b7d5138420d6";
const std::string kTrafficOwnerA = "11111111-1111-4111-8111-111111111111";
const std::string kTrafficOwnerB = "22222222-2222-4222-8222-222222222222";

std::string trafficSql(const std::string& path, const std::string& stmt) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return "<open failed>";
  sqlite3_busy_timeout(db, 10000);
  std::string out = "<none>";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, stmt.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    out = sqlite3_errmsg(db);
  } else {
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      // The text belongs to the statement and dies with sqlite3_finalize, so it is copied into the
      // string before that.
      out = t ? reinterpret_cast<const char*>(t) : "";
    } else if (rc != SQLITE_DONE) {
      out = sqlite3_errmsg(db);
    }
  }
  // After a failed prepare the statement is still null, and finalizing null does nothing, so both
  // branches can share this clean-up.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// libcurl may call this several times for one body and passes bytes without a closing zero, hence
// the append by length. Returning any other count than the one received would make libcurl abort
// the transfer.
size_t trafficCollect(char* p, size_t s, size_t n, void* u) {
  static_cast<std::string*>(u)->append(p, s * n);
  return s * n;
}

// A status of 0 means that no complete HTTP answer came. Set-Cookie lines have a list of their own
// because the map keeps one value for a name, and an answer may set several cookies.
struct TrafficAnswer {
  long status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // lower-case names, last value
  std::vector<std::string> setCookies;
};

// A cloud node: plain HTTP on 127.0.0.1 with a SQLite database file.
struct TrafficCloudNode {
  // Members are initialised in the order they are declared: the directory, database path and port
  // must stay above the instance, whose initialiser reads them.
  std::string dir = TempDir("tb-traffic");
  std::string dbPath = dir + "/cloud.db";
  int port = FreePort();
  Instance in;
  explicit TrafficCloudNode(std::map<std::string, std::string> extra = {}, std::string appEnv = "test")
      : in([&] {
          // Its database starts migrated: these tests are about the running server.
          storetest::CopyMigratedDatabase(dbPath);
          Options o;
          o.env = {{"APP_ENV", appEnv},
                   {"DATABASE_URL", "sqlite:" + dbPath},
                   {"SECRET_KEY", kTrafficSecret},
                   {"APP_DOMAIN", "tallowbrook.test"},
                   {"PORT", std::to_string(port)},
                   {"LISTEN_ADDRESS", "127.0.0.1"}};
          // Entries from the caller are applied last, so a test can replace a default as well as
          // add a setting.
          for (auto& [k, v] : extra) o.env[k] = v;
          // The constructor waits by itself through call(), which sends the node's own Host
          // header.
          o.waitHealthy = false;
          return o;
        }()) {
    StartOnFreePort(in, "PORT", port, [&] { return call("GET", "/healthz").status != 0; });
    // An EXPECT, because gtest's fatal assertions return from the function and cannot be used in a
    // constructor.
    EXPECT_EQ(call("GET", "/healthz").status, 200) << in.Output();
  }
  // Makes one request on a fresh curl handle, so no cookie or connection carries over and a test
  // must pass its cookies as header lines. On a refused connection or after the 20-second limit
  // the status stays 0.
  TrafficAnswer call(const std::string& method, const std::string& path, std::vector<std::string> headers = {},
                     const std::string& body = "") {
    TrafficAnswer a;
    CURL* c = curl_easy_init();
    curl_slist* h = nullptr;
    bool hasHost = false;
    for (auto& line : headers) {
      h = curl_slist_append(h, line.c_str());
      if (strncasecmp(line.c_str(), "Host:", 5) == 0) hasHost = true;
    }
    if (!hasHost) h = curl_slist_append(h, "Host: tallowbrook.test");
    // libcurl keeps only the pointer and measures the text itself, so the body must outlive
    // curl_easy_perform and may hold no zero byte.
    if (method == "POST") curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    // CURLOPT_CUSTOMREQUEST changes only the method word; without this option curl would wait for
    // a body that a HEAD answer never carries.
    if (method == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(c, CURLOPT_URL, ("http://127.0.0.1:" + std::to_string(port) + path).c_str());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, trafficCollect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &a.body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, tbtest::CollectHeaderLine<TrafficAnswer>);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &a);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
    if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
    // The handle refers to the header list during the transfer, so the list is freed only after
    // curl_easy_perform.
    curl_slist_free_all(h);
    curl_easy_cleanup(c);
    return a;
  }
  // Sets the counters back to zero so that a test can count from its first request. The route
  // answers 204 under APP_ENV "test" and 404 under "prod".
  void flush() { ASSERT_EQ(call("POST", "/testing/flush-rate-limits").status, 204); }
};

// Returns the first match, which suits tb_csrf. The session cookie can be set twice in one answer,
// so SignInLockout looks for the last one itself.
std::string trafficCookieValue(const TrafficAnswer& a, const std::string& name) {
  for (const auto& c : a.setCookies)
    if (c.rfind(name + "=", 0) == 0) return c.substr(name.size() + 1, c.find(';') - name.size() - 1);
  return "";
}

TEST(RateLimits, CloudCountsPerAddressRouteAndOwner) {
  TrafficCloudNode node;
  node.flush();
  for (int i = 0; i < 60; ++i) ASSERT_EQ(node.call("GET", "/robots.txt?x").status, 200);  // uncounted
  // With the sixty above, these ninety requests come before the first counted /login; the full
  // sixty must still be available there, so none of them may use up that allowance.
  for (const char* p : {"/static/actions.js", "/healthz", "/api/sh/heartbeat"})
    for (int i = 0; i < 30; ++i) ASSERT_NE(node.call(i % 2 ? "GET" : "POST", p).status, 429) << p;
  for (int i = 0; i < 60; ++i) ASSERT_EQ(node.call("GET", "/login").status, 200) << i;
  // The 61st view within the minute, the first over the limit of 60.
  TrafficAnswer refused = node.call("GET", "/login");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.headers["retry-after"], "60");
  EXPECT_NE(refused.body.find("Too many requests"), std::string::npos);
  // Without trusted proxies a forwarding header changes nothing.
  EXPECT_EQ(node.call("GET", "/login", {"X-Forwarded-For: 5.6.7.8"}).status, 429);
  // The refusal ends with the flush, with no need to wait out the Retry-After time.
  node.flush();
  EXPECT_EQ(node.call("GET", "/login").status, 200);

  // The 11th sign-in post in ten minutes, across the form and the second-factor post.
  node.flush();
  const std::string csrf = trafficCookieValue(node.call("GET", "/login"), "tb_csrf");
  const std::vector<std::string> hs = {"Cookie: tb_csrf=" + csrf, "Content-Type: application/x-www-form-urlencoded"};
  // Even turns post to the sign-in form and odd turns to the second factor, five each. The next
  // form post is only the sixth on its own path but the eleventh in all, so its 429 shows the
  // shared count; the JSON sign-in after it is refused as well.
  for (int i = 0; i < 10; ++i)
    ASSERT_NE(node.call("POST", i % 2 ? "/app/auth/2fa" : "/app/auth/login", hs, "_csrf=" + csrf).status, 429) << i;
  EXPECT_EQ(node.call("POST", "/app/auth/login", hs, "_csrf=" + csrf).status, 429);
  EXPECT_EQ(node.call("POST", "/auth/login", {"Content-Type: application/json"}, "{}").status, 429);
  EXPECT_EQ(node.in.Stop(), 0) << node.in.Output();
}

TEST(RateLimits, TrustedProxyAddressesAndOwnersCountApart) {
  TrafficCloudNode node(std::map<std::string, std::string>{{"TRUSTED_PROXIES", "127.0.0.0/8"}});
  ASSERT_EQ(trafficSql(node.dbPath, "INSERT INTO owners (id, email, full_name) VALUES ('" + kTrafficOwnerA +
                                        "', 'a@ex.com', 'A'), ('" + kTrafficOwnerB + "', 'b@ex.com', 'B')"),
            "<none>");
  node.flush();
  for (int i = 0; i < 60; ++i) ASSERT_EQ(node.call("GET", "/login", {"X-Forwarded-For: 1.2.3.4"}).status, 200);
  EXPECT_EQ(node.call("GET", "/login", {"X-Forwarded-For: 1.2.3.4"}).status, 429);
  EXPECT_EQ(node.call("GET", "/login", {"X-Forwarded-For: 5.6.7.8"}).status, 200);

  // Owner A's 61st application request in a minute, each from another address.
  node.flush();
  const std::string cookieA = "Cookie: tb_session=" + auth::SignToken(kTrafficOwnerA, kTrafficSecret);
  for (int i = 0; i < 60; ++i) {
    TrafficAnswer a =
        node.call("GET", "/app/notifications/count", {cookieA, "X-Forwarded-For: 10.1.0." + std::to_string(i)});
    ASSERT_NE(a.status, 429) << i;
  }
  EXPECT_EQ(node.call("GET", "/app/notifications/count", {cookieA, "X-Forwarded-For: 10.2.0.1"}).status, 429);
  // Owner B, from yet another unused address, is still served: the limit follows the owner in the
  // session.
  EXPECT_NE(node.call("GET", "/app/notifications/count",
                      {"Cookie: tb_session=" + auth::SignToken(kTrafficOwnerB, kTrafficSecret),
                       "X-Forwarded-For: 10.2.0.2"})
                .status,
            429);
  EXPECT_EQ(node.in.Stop(), 0) << node.in.Output();
}

// The self-hosted edition limits the sign-in posts per address as the cloud does, and nothing
// else: a run of 40 sign-ins in a minute from one address is refused after the tenth.
TEST(RateLimits, FlushOnlyUnderTestAndOnlyTheSignInLimitSelfHosted) {
  TrafficCloudNode prod({}, "prod");
  EXPECT_EQ(prod.call("POST", "/testing/flush-rate-limits", {"Accept-Language: en"}).status, 404);
  EXPECT_EQ(prod.in.Stop(), 0);

  Instance sh(Options{.migrated = true});
  sh.Start();
  // One view more than the cloud allows for the same page, and none is refused.
  for (int i = 0; i < 61; ++i) ASSERT_NE(sh.Get("/login").status, 429) << i;
  // A form post as the sign-in page makes it (once an account exists): its CSRF cookie and field.
  ASSERT_EQ(trafficSql(sh.DataDir() + "/tallowbrook.db",
                       "INSERT INTO owners (id, email, full_name) VALUES ('" + kTrafficOwnerA + "', 'a@ex.com', 'A')"),
            "<none>");
  std::string csrf;
  auto loginPage = sh.Get("/login");
  // There is no break, so the last tb_csrf cookie wins; 8 is the length of "tb_csrf=".
  for (const auto& c : loginPage.Headers("Set-Cookie"))
    if (c.rfind("tb_csrf=", 0) == 0) csrf = c.substr(8, c.find(';') - 8);
  ASSERT_FALSE(csrf.empty()) << loginPage.status << " " << loginPage.Headers("Set-Cookie").size();
  const std::vector<std::pair<std::string, std::string>> form = {{"Cookie", "tb_csrf=" + csrf},
                                                                 {"Content-Type", "application/x-www-form-urlencoded"}};
  const std::string body = "email=nobody%40example.com&password=x&_csrf=" + csrf;
  int refused = 0;
  for (int i = 0; i < 40; ++i) {
    // The last argument is the address the request comes from, which keeps these posts apart from
    // the later one from 127.0.0.6.
    const long status = sh.Request("POST", "/app/auth/login", form, body, "127.0.0.5").status;
    // The total below could also be reached with refusals in the wrong places; this check fixes
    // the first ten as the ones let through.
    if (i < 10) {
      EXPECT_NE(status, 429) << i;
    }
    refused += status == 429;
  }
  // 40 posts less the 10 allowed leave 30 refused.
  EXPECT_EQ(refused, 30);
  // The form shown again after a failed sign-in, not a 429, so the count belongs to the address.
  EXPECT_EQ(sh.Request("POST", "/app/auth/login", form, body, "127.0.0.6").status, 200) << "another address";
  EXPECT_EQ(sh.Request("POST", "/testing/flush-rate-limits").status, 404);
}

// The sign-in form solves its proof of work in the browser; a post without it is shown the form
// again, and one with it signs in.
TEST(Antispam, CloudSignInNeedsTheFormsFields) {
  TrafficCloudNode node;
  node.flush();
  TrafficAnswer page = node.call("GET", "/login");
  ASSERT_EQ(page.status, 200);
  // Holds form fields ready to append to a body, with the page's token and the solved proof of
  // work; it is empty if the page offers no token.
  const std::string spam = AntispamForm(page.body);
  ASSERT_FALSE(spam.empty()) << "the sign-in page has no anti-spam token";
  EXPECT_NE(page.body.find("/static/antispam.js"), std::string::npos);
  const std::string csrf = trafficCookieValue(page, "tb_csrf");
  const std::vector<std::string> hs = {"Cookie: tb_csrf=" + csrf, "Content-Type: application/x-www-form-urlencoded"};
  const std::string form = "email=nobody%40ex.com&password=x&_csrf=" + csrf;
  TrafficAnswer bare = node.call("POST", "/app/auth/login", hs, form);
  EXPECT_EQ(bare.status, 200);
  EXPECT_NE(bare.body.find("Please try again"), std::string::npos);
  // The same solved fields are sent with the honeypot field hp filled in, so hp alone causes this
  // refusal. They are accepted in the next post, which shows that the refusal did not use them up.
  TrafficAnswer honey = node.call("POST", "/app/auth/login", hs, form + "&hp=me&" + spam);
  EXPECT_NE(honey.body.find("Please try again"), std::string::npos);
  TrafficAnswer solved = node.call("POST", "/app/auth/login", hs, form + "&" + spam);
  EXPECT_EQ(solved.body.find("Please try again"), std::string::npos);
  // No owner exists, so this message proves that the post got past the anti-spam check as far as
  // the password check.
  EXPECT_NE(solved.body.find("Invalid email or password"), std::string::npos) << solved.body.substr(0, 300);
  EXPECT_EQ(node.in.Stop(), 0) << node.in.Output();
  EXPECT_NE(node.in.Output().find("UILogin: antispam rejected"), std::string::npos);
}

// Someone guessing an owner's password from address A (behind the load balancer): six wrong
// passwords, then the right one, all get the usual answer; the owner's open session from B works
// on, and the owner signs in from B again.
TEST(SignInLockout, CloudLocksTheGuessingAddressOutNotTheOwner) {
  TrafficCloudNode node(std::map<std::string, std::string>{{"TRUSTED_PROXIES", "127.0.0.0/8"}});
  const std::string password = "Str0ng pass!";
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // 4 is the lowest cost bcrypt takes, which keeps the many password checks of this test quick.
  // With null random bytes the library draws its own.
  ASSERT_NE(crypt_gensalt_rn("$2b$", 4, nullptr, 0, salt, sizeof salt), nullptr);
  crypt_data data{};
  // crypt_r wants its data zeroed before first use and returns a pointer into it, so the hash is
  // copied into a string.
  const std::string hash = crypt_r(password.c_str(), salt, &data);
  ASSERT_EQ(trafficSql(node.dbPath,
                       "INSERT INTO owners (id, email, full_name, password_hash, email_verified_at) VALUES ('" +
                           kTrafficOwnerA + "', 'a@ex.com', 'A', '" + hash + "', '2025-01-01 00:00:00')"),
            "<none>");
  node.flush();
  // Each attempt loads a new sign-in page from the same forwarded address and uses that page's
  // CSRF and anti-spam values. The password goes into the body as given, so callers pass it
  // already form-encoded.
  auto signIn = [&](const std::string& from, const std::string& pw) {
    const std::string via = "X-Forwarded-For: " + from;
    TrafficAnswer page = node.call("GET", "/login", {via});
    const std::string csrf = trafficCookieValue(page, "tb_csrf");
    return node.call("POST", "/app/auth/login",
                     {via, "Cookie: tb_csrf=" + csrf, "Content-Type: application/x-www-form-urlencoded"},
                     "email=a%40ex.com&password=" + pw + "&_csrf=" + csrf + "&" + AntispamForm(page.body));
  };
  // "Str0ng+pass%21" decodes to the password stored above: "+" is a space and "%21" is "!".
  const std::string right = "Str0ng+pass%21", a = "203.0.113.50", b = "198.51.100.2";
  // The owner signs in before any guessing, so that an open session exists when address A gets
  // locked.
  TrafficAnswer owner = signIn(b, right);
  ASSERT_EQ(owner.status, 303) << owner.body.substr(0, 300);
  std::string session = "Cookie: tb_session=";  // the last one written (the first clears a host-only copy)
  // Later matches overwrite earlier ones, and cutting at ';' leaves name and value without the
  // attributes.
  for (const auto& c : owner.setCookies)
    if (c.rfind("tb_session=", 0) == 0) session = "Cookie: " + c.substr(0, c.find(';'));
  // Together with the correct password below, A makes seven sign-in posts, under the ten that
  // bring a 429, so the rate limit plays no part here.
  for (int i = 0; i < 6; ++i) {
    TrafficAnswer wrong = signIn(a, "wrong");
    EXPECT_EQ(wrong.status, 200) << i;
    EXPECT_NE(wrong.body.find("Invalid email or password"), std::string::npos) << i;
  }
  // The right password gets the page of a wrong one, so the answer does not tell the guesser that
  // the address is locked or that the password was found.
  TrafficAnswer refused = signIn(a, right);
  EXPECT_EQ(refused.status, 200);
  EXPECT_NE(refused.body.find("Invalid email or password"), std::string::npos);
  // The page alone could hide a sign-in that worked, so the answer must not set a session cookie
  // either.
  for (const auto& c : refused.setCookies) EXPECT_NE(c.rfind("tb_session=", 0), 0u) << c;
  TrafficAnswer open = node.call("GET", "/app/notifications/count", {session, "X-Forwarded-For: " + b});
  EXPECT_EQ(open.status, 200) << "the open session works on: " << open.headers["location"];
  // The same owner and password succeed from B, so the lock does not cover the account as a whole.
  EXPECT_EQ(signIn(b, right).status, 303);
  EXPECT_EQ(node.in.Stop(), 0) << node.in.Output();
}

// The cloud's forgotten-password form: anti-spam fields, the honeypot, and five requests an hour
// per address, views and posts counted together.
TEST(Antispam, CloudForgotPasswordFormAndItsLimit) {
  // Declared before the node because the node needs its port, and because locals are destroyed in
  // reverse order: the mail server is still there while the node shuts down.
  mailtest::SMTPServer smtp;
  TrafficCloudNode node(
      {{"SMTP_HOST", "127.0.0.1"}, {"SMTP_PORT", smtp.port()}, {"SMTP_FROM", "noreply@tallowbrook.test"}});
  ASSERT_EQ(trafficSql(node.dbPath,
                       "INSERT INTO owners (id, email, full_name) VALUES ('" + kTrafficOwnerA + "', 'a@ex.com', 'A')"),
            "<none>");
  node.flush();
  TrafficAnswer page = node.call("GET", "/forgot-password");
  ASSERT_EQ(page.status, 200);
  const std::string spam = AntispamForm(page.body);
  ASSERT_FALSE(spam.empty()) << "the forgot-password page has no anti-spam token";
  const std::string csrf = trafficCookieValue(page, "tb_csrf");
  const std::vector<std::string> hs = {"Cookie: tb_csrf=" + csrf, "Content-Type: application/x-www-form-urlencoded"};
  const std::string form = "email=A%40ex.com&_csrf=" + csrf;
  EXPECT_NE(node.call("POST", "/forgot-password", hs, form).body.find("Please try again."), std::string::npos);
  EXPECT_NE(node.call("POST", "/forgot-password", hs, form + "&hp=me&" + spam).body.find("Please try again."),
            std::string::npos);
  TrafficAnswer sent = node.call("POST", "/forgot-password", hs, form + "&" + spam);
  EXPECT_NE(sent.body.find("Check your email"), std::string::npos) << sent.body.substr(0, 300);
  // One mail after three posts: the two refused by the anti-spam check sent nothing.
  EXPECT_EQ(smtp.deliveries(1).size(), 1u);
  // The fifth counted request: one view, three posts and this view. The post that follows is the
  // sixth and gets the 429, although its fields are those accepted before.
  EXPECT_EQ(node.call("GET", "/forgot-password").status, 200);
  TrafficAnswer refused = node.call("POST", "/forgot-password", hs, form + "&" + spam);
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.headers["retry-after"], "60");
  EXPECT_EQ(node.call("GET", "/forgot-password").status, 429);
  EXPECT_EQ(node.call("GET", "/reset-password").status, 200);  // the link's page has no limit of its own
  EXPECT_EQ(node.in.Stop(), 0);
  EXPECT_NE(node.in.Output().find("UIForgotPassword: antispam rejected"), std::string::npos);
}

// The test databases in the MaxMind format, written by Debian's MaxMind::DB::Writer.
std::string mmdbDir() {
  // A static local is initialised once per process, so the Perl script runs a single time however
  // many tests ask for the directory.
  static std::string dir = [] {
    std::string d = TempDir("tb-mmdb");
    // Without TB_SOURCE_DIR the script is looked for under the current directory, which must then
    // be the source root.
    const char* src = std::getenv("TB_SOURCE_DIR");
    EXPECT_EQ(std::system(
                  ("/usr/bin/perl " + std::string(src ? src : ".") + "/tests/geo/write_test_mmdb.pl " + d).c_str()),
              0);
    return d;
  }();
  return dir;
}

TEST(HostRule, SelfHostedAdmitsItsOwnAndItsPublicHostOnly) {
  Instance sh([] {
    Options o;
    o.migrated = true;
    // Capitals, a port and a trailing slash are there on purpose: the table below expects plain
    // "inst.example" to be admitted from this URL.
    o.env = {{"TALLOWBROOK_PUBLIC_URL", "https://Inst.Example:8443/"}};
    return o;
  }());
  sh.Start();
  const std::string port = std::to_string(sh.Port());
  for (auto [host, path, forbidden] :
       {std::tuple{"evil.example", "/login", true}, std::tuple{"localhost", "/login", true},
        std::tuple{"127.0.0.1", "/login", true}, std::tuple{"127.0.1.120", "/login", false},
        std::tuple{"evil.example", "/healthz", false}, std::tuple{"inst.example", "/login", false}}) {
    HttpResult r = sh.Request("GET", path, {{"Host", host}});
    EXPECT_EQ(r.status == 403, forbidden) << host << path << " " << r.status;
    if (forbidden) {
      EXPECT_EQ(r.body, "Forbidden\n");
    }
  }
  // Host names are compared without regard to case, and a port after the name is allowed.
  EXPECT_NE(sh.Request("GET", "/login", {{"Host", "TALLOWBROOK:" + port}}).status, 403);

  // Every browser of an instance is a loopback client: dead links never ban its owner.
  ASSERT_EQ(trafficSql(sh.DataDir() + "/tallowbrook.db",
                       "INSERT INTO owners (id, email, full_name) VALUES ('" + kTrafficOwnerA + "', 'a@ex.com', 'A')"),
            "<none>");
  // 25 is more than the twenty 404 answers that ban a forwarded address in ScannerBan. The owner
  // row above is needed for the 404, since an instance without one redirects to its set-up.
  for (int i = 0; i < 25; ++i) ASSERT_EQ(sh.Get("/no-such-page-" + std::to_string(i)).status, 404);
  EXPECT_NE(sh.Get("/login").status, 403);
}

TEST(HostRule, CloudDomainAndSubdomains) {
  TrafficCloudNode node;
  EXPECT_NE(node.call("GET", "/login", {"Host: x.tallowbrook.test"}).status, 403);
  // This host begins with the site's domain but ends in another, so a check for the domain as a
  // mere prefix would admit it.
  TrafficAnswer other = node.call("GET", "/login", {"Host: tallowbrook.testx.com"});
  EXPECT_EQ(other.status, 403);
  EXPECT_EQ(other.body, "Forbidden\n");
  EXPECT_EQ(node.in.Stop(), 0) << node.in.Output();
}

TEST(ScannerBan, TwentyNotFoundAnswersFromAForwardedAddress) {
  TrafficCloudNode node(std::map<std::string, std::string>{{"TRUSTED_PROXIES", "127.0.0.0/8"}});
  node.flush();
  const std::string scanner = "X-Forwarded-For: 203.0.113.9";
  // One short of the ban, so that the next check can show the address is still served.
  for (int i = 0; i < 19; ++i)
    ASSERT_EQ(node.call("GET", "/wp-login-" + std::to_string(i) + ".php", {scanner}).status, 404);
  EXPECT_EQ(node.call("GET", "/login", {scanner}).status, 200) << "19 do not ban";
  // The ban takes effect after the answer that completes the count: this request still gets its
  // 404, and the following one is refused.
  EXPECT_EQ(node.call("GET", "/.env", {scanner}).status, 404) << "the 20th is answered";
  TrafficAnswer banned = node.call("GET", "/login", {scanner});
  EXPECT_EQ(banned.status, 403);
  EXPECT_EQ(banned.body, "Forbidden\n");
  // Even the health check, which the Host rule leaves open, is closed to a banned address.
  EXPECT_EQ(node.call("GET", "/healthz", {scanner}).status, 403) << "anywhere";
  EXPECT_EQ(node.call("GET", "/login", {"X-Forwarded-For: 203.0.113.10"}).status, 200);
  // The same kind of misses, 25 of them, but under a crawler's User-Agent; the answers do not
  // matter, only that the address can still open /login afterwards.
  for (int i = 0; i < 25; ++i)
    node.call("GET", "/x-" + std::to_string(i),
              {"X-Forwarded-For: 203.0.113.11", "User-Agent: Mozilla/5.0 (compatible; AhrefsBot/7.0)"});
  EXPECT_EQ(node.call("GET", "/login", {"X-Forwarded-For: 203.0.113.11"}).status, 200)
      << "known crawlers are not counted";
  EXPECT_EQ(node.in.Stop(), 0) << node.in.Output();
  EXPECT_NE(node.in.Output().find("GeoBlocker: scanner banned"), std::string::npos);
}

TEST(GeoRules, CountryAndHostingNetworkFromTestDatabases) {
  const std::string dir = mmdbDir();
  TrafficCloudNode node(std::map<std::string, std::string>{{"TRUSTED_PROXIES", "127.0.0.0/8"},
                                                           {"GEOIP_PATH", dir + "/country.mmdb"},
                                                           {"ALLOWED_COUNTRIES", "NZ,AU"},
                                                           {"GEOIP_ASN_PATH", dir + "/asn.mmdb"},
                                                           {"HOSTING_ASN_MODE", "enforce"}});
  ASSERT_EQ(trafficSql(node.dbPath,
                       "INSERT INTO owners (id, email, full_name) VALUES ('" + kTrafficOwnerA + "', 'a@ex.com', 'A')"),
            "<none>");
  node.flush();
  // The probe results are read first, so a database that did not load shows up here and not just
  // as odd answers further down.
  TrafficAnswer health = node.call("GET", "/healthz");
  EXPECT_NE(health.body.find("\"geoip_probe\":\"ok\""), std::string::npos) << health.body;
  EXPECT_NE(health.body.find("\"asn_probe\":\"ok:enforce\""), std::string::npos) << health.body;

  TrafficAnswer foreign = node.call("GET", "/login", {"X-Forwarded-For: 5.6.7.8"});
  EXPECT_EQ(foreign.status, 403);
  EXPECT_EQ(foreign.body, "This service is only available in New Zealand and select countries.\n");
  // The address refused just above gets through with a search engine's User-Agent, so the country
  // rule makes an exception for it.
  EXPECT_EQ(node.call("GET", "/login",
                      {"X-Forwarded-For: 5.6.7.8", "User-Agent: Mozilla/5.0 (compatible; Googlebot/2.1)"})
                .status,
            200);
  EXPECT_EQ(node.call("GET", "/login", {"X-Forwarded-For: 10.20.30.40"}).status, 200) << "private addresses pass";
  EXPECT_EQ(node.call("GET", "/login", {"X-Forwarded-For: 1.2.3.4"}).status, 200);
  TrafficAnswer au = node.call("GET", "/", {"X-Forwarded-For: 1.2.3.4"});
  EXPECT_EQ(au.status, 302);
  EXPECT_EQ(au.headers["location"], "/au/") << "Australian visitors start on the Australian home";

  // An allowed country inside a hosting network: only a session that verifies passes.
  EXPECT_EQ(node.call("GET", "/login", {"X-Forwarded-For: 3.3.3.3"}).body,
            "This service is only available in New Zealand and select countries.\n")
      << "the country rule comes first";
  TrafficCloudNode hosting(std::map<std::string, std::string>{{"TRUSTED_PROXIES", "127.0.0.0/8"},
                                                              {"GEOIP_ASN_PATH", dir + "/asn.mmdb"},
                                                              {"HOSTING_ASN_MODE", "enforce"}});
  ASSERT_EQ(trafficSql(hosting.dbPath,
                       "INSERT INTO owners (id, email, full_name) VALUES ('" + kTrafficOwnerA + "', 'a@ex.com', 'A')"),
            "<none>");
  // A session cookie that is merely present does not help; its value must verify, as the signed
  // one in the next request does.
  EXPECT_EQ(hosting.call("GET", "/login", {"X-Forwarded-For: 3.3.3.3", "Cookie: tb_session=x"}).status, 403);
  EXPECT_NE(hosting
                .call("GET", "/app/notifications/count",
                      {"X-Forwarded-For: 3.3.3.3",
                       "Cookie: tb_session=" + auth::SignToken(kTrafficOwnerA, kTrafficSecret)})
                .status,
            403);
  // An address outside the hosting networks needs no session at all.
  EXPECT_EQ(hosting.call("GET", "/login", {"X-Forwarded-For: 122.56.1.1"}).status, 200);
  EXPECT_EQ(node.in.Stop(), 0) << node.in.Output();
  EXPECT_EQ(hosting.in.Stop(), 0);
}

TEST(GeoRules, ADatabaseThatFailsItsProbesIsNotUsed) {
  const std::string dir = mmdbDir();
  TrafficCloudNode node(std::map<std::string, std::string>{{"TRUSTED_PROXIES", "127.0.0.0/8"},
                                                           {"GEOIP_PATH", dir + "/country-bad.mmdb"},
                                                           {"ALLOWED_COUNTRIES", "NZ"}});
  // A failed probe leaves the node serving: the health check still answers 200 and reports the
  // trouble in its body, as "degraded" with the probe's reason.
  TrafficAnswer health = node.call("GET", "/healthz");
  EXPECT_EQ(health.status, 200);
  // The extra backslashes are part of the expected text, because quotes inside a JSON string are
  // escaped in the body.
  EXPECT_NE(health.body.find("\"geoip_probe\":\"FAIL: probe 8.8.8.8: got \\\"GB\\\", want \\\"US\\\"\""),
            std::string::npos)
      << health.body;
  EXPECT_NE(health.body.find("\"status\":\"degraded\""), std::string::npos) << health.body;
  // The previous test refused this address under a working database; here the rule is dropped
  // instead of shutting visitors out on wrong data.
  EXPECT_EQ(node.call("GET", "/login", {"X-Forwarded-For: 5.6.7.8"}).status, 200) << "the rule is off";
  EXPECT_EQ(node.in.Stop(), 0) << node.in.Output();
}

TEST(Analytics, PageViewsAndAppEventsFromOutside) {
  TrafficCloudNode node(std::map<std::string, std::string>{{"TRUSTED_PROXIES", "127.0.0.0/8"}});
  ASSERT_EQ(trafficSql(node.dbPath,
                       "INSERT INTO owners (id, email, full_name) VALUES ('" + kTrafficOwnerA + "', 'a@ex.com', 'A')"),
            "<none>");
  node.flush();
  // Two equal views from one address are expected as one row, and the HEAD request below adds
  // none, while the unknown page is recorded with its 404.
  node.call("GET", "/login", {"X-Forwarded-For: 1.2.3.4"});
  node.call("GET", "/login", {"X-Forwarded-For: 1.2.3.4"});
  node.call("GET", "/no-such-page", {"X-Forwarded-For: 1.2.3.4"});
  node.call("HEAD", "/login", {"X-Forwarded-For: 1.2.3.4"});
  node.call("GET", "/login");  // the proxy itself: the address without its port
  const std::string session = "Cookie: tb_session=" + auth::SignToken(kTrafficOwnerA, kTrafficSecret);
  node.call("GET", "/app/notifications", {session});
  // Sent with HX-Request, this request must leave no event; the expected app_events text holds the
  // notifications page alone.
  node.call("GET", "/app/badges", {session, "HX-Request: true"});
  // Rows are written after the answer has gone out, so this asks again every 50 ms, up to 100
  // times or about five seconds. It returns the last value read, so a failed check prints what was
  // really there.
  auto eventually = [&](const std::string& q, const std::string& want) {
    std::string got;
    for (int i = 0; i < 100 && (got = trafficSql(node.dbPath, q)) != want; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return got;
  };
  EXPECT_EQ(eventually("SELECT group_concat(path || ' ' || status_code || ' ' || ip_addr, ',') FROM "
                       "(SELECT * FROM page_views WHERE path IN ('/login', '/no-such-page') ORDER BY ip_addr, path)",
                       "/login 200 1.2.3.4,/no-such-page 404 1.2.3.4,/login 200 127.0.0.1"),
            "/login 200 1.2.3.4,/no-such-page 404 1.2.3.4,/login 200 127.0.0.1");
  EXPECT_EQ(eventually("SELECT group_concat(owner_id || ' ' || path) FROM app_events",
                       kTrafficOwnerA + " /app/notifications"),
            kTrafficOwnerA + " /app/notifications");
  EXPECT_EQ(node.in.Stop(), 0) << node.in.Output();
}

// Page views still queued when the instance is told to stop are written before its database
// closes, and the stop is clean.
TEST(Analytics, SelfHostedStopWritesTheQueuedPageViews) {
  Instance sh([] {
    Options o;
    o.migrated = true;
    return o;
  }());
  sh.Start();
  // A new instance sends every page to its set-up: 31 pages, each a row of its own.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(sh.Get("/page-" + std::to_string(i)).status, 302);
  ASSERT_EQ(sh.Get("/setup").status, 200);
  // The stop comes before the read, and the count is taken once with no polling, so a view dropped
  // at shutdown would lower it.
  ASSERT_EQ(sh.Stop(), 0) << sh.Output();
  // The comparison yields 1 or 0 for each row, so the sum counts the views of /setup. On an empty
  // table the sum is NULL, which makes the whole text NULL, and trafficSql would return "".
  EXPECT_EQ(trafficSql(sh.DataDir() + "/tallowbrook.db",
                       "SELECT count(*) || ' ' || sum(path = '/setup') FROM page_views"),
            "31 1");
}

}  // namespace
