// Signing in and out of the self-hosted instance, seen from outside: the lockout, the session and
// device cookies, the login record, the pepper migration of an old password hash, the landing
// page, sign-out, the JSON sign-in and the sign-in page of a browser that is still signed in.
#include <crypt.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "instance.h"
#include "mailer/smtp_server_testing.h"
#include "runtime/encoding.h"

using namespace tbtest;

namespace {

const std::string kAuthSecret = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9";
const std::string kPassword = "Str0ng pass!";

std::string cookieValue(const HttpResult& r, const std::string& name) {
  std::string out;
  for (auto& v : r.Headers("Set-Cookie"))
    if (v.rfind(name + "=", 0) == 0) out = v.substr(name.size() + 1, v.find(';') - name.size() - 1);
  return out;  // the last one written wins, as in a browser
}

std::vector<std::string> authSetCookies(const HttpResult& r, const std::string& name) {
  std::vector<std::string> out;
  for (auto& v : r.Headers("Set-Cookie"))
    if (v.rfind(name + "=", 0) == 0) out.push_back(v);
  return out;
}

std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  CURL* c = curl_easy_init();
  for (auto& [k, v] : fields) {
    char* e = curl_easy_escape(c, v.data(), static_cast<int>(v.size()));
    if (!out.empty()) out += '&';
    out += k + "=" + e;
    curl_free(e);
  }
  curl_easy_cleanup(c);
  return out;
}

// A plain (unpeppered) bcrypt hash, as accounts made before the pepper have; a low cost keeps
// the test quick and the server verifies any cost.
std::string plainHash(const std::string& pw) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  EXPECT_NE(crypt_gensalt_rn("$2b$", 4, nullptr, 0, salt, sizeof salt), nullptr);
  crypt_data data{};
  return crypt_r(pw.c_str(), salt, &data);
}

class DB {
 public:
  explicit DB(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    sqlite3_busy_timeout(db_, 10000);
  }
  ~DB() { sqlite3_close(db_); }
  void exec(const std::string& sql) {
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << sql;
    sqlite3_free(err);
  }
  std::string one(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    std::string out = "<none>";
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    if (st && sqlite3_step(st) == SQLITE_ROW) {
      auto t = sqlite3_column_text(st, 0);
      out = t ? reinterpret_cast<const char*>(t) : "NULL";
    }
    sqlite3_finalize(st);
    return out;
  }
  // Polls (bounded) until the query answers want; returns the last answer.
  std::string eventually(const std::string& sql, const std::string& want) {
    std::string got;
    for (int i = 0; i < 100 && (got = one(sql)) != want; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return got;
  }

 private:
  sqlite3* db_ = nullptr;
};

struct Browser {
  Instance& in;
  std::string from;  // the client's address (the system's choice when empty)
  std::string csrf;
  std::map<std::string, std::string> jar;

  std::string cookieHeader() const {
    std::string c;
    for (auto& [k, v] : jar) c += (c.empty() ? "" : "; ") + k + "=" + v;
    return c;
  }
  void keep(const HttpResult& r) {
    for (auto& line : r.Headers("Set-Cookie")) {
      auto eq = line.find('='), semi = line.find(';');
      std::string name = line.substr(0, eq), value = line.substr(eq + 1, semi - eq - 1);
      if (line.find("Max-Age=0") != std::string::npos) jar.erase(name);
      else jar[name] = value;
    }
  }
  HttpResult get(const std::string& path) {
    auto r = in.Request("GET", path, {{"Cookie", cookieHeader()}}, "", from);
    keep(r);
    return r;
  }
  HttpResult post(const std::string& path, std::vector<std::pair<std::string, std::string>> form) {
    if (jar.count("tb_csrf") == 0) get("/login");
    form.push_back({"_csrf", jar["tb_csrf"]});
    auto r =
        in.Request("POST", path, {{"Content-Type", "application/x-www-form-urlencoded"}, {"Cookie", cookieHeader()}},
                   formEncode(form), from);
    keep(r);
    return r;
  }
  HttpResult signIn(const std::string& email, const std::string& pw, const std::string& next = "") {
    std::vector<std::pair<std::string, std::string>> f = {{"email", email}, {"password", pw}};
    if (!next.empty()) f.push_back({"next", next});
    return post("/app/auth/login", f);
  }
};

// A running instance with two owners that have unpeppered passwords.
struct Site {
  Instance in;
  std::unique_ptr<DB> db;
  std::string jo, sam;
  explicit Site(std::map<std::string, std::string> env = {})
      : in([&] {
          Options o;
          o.migrated = true;
          o.env = std::move(env);
          o.env["TALLOWBROOK_SECRET_KEY"] = kAuthSecret;
          return o;
        }()) {
    in.Start();
    db = std::make_unique<DB>(in.DataDir() + "/tallowbrook.db");
    jo = "11111111-1111-4111-8111-111111111111";
    sam = "22222222-2222-4222-8222-222222222222";
    for (auto [id, email] : {std::pair{jo, "jo@example.com"}, std::pair{sam, "sam@example.com"}})
      db->exec("INSERT INTO owners (id, email, full_name, password_hash) VALUES ('" + id + "', '" + email +
               "', 'Owner', '" + plainHash(kPassword) + "')");
  }
};

constexpr const char* kInvalid = "Invalid email or password";
constexpr const char* kLocked = "Account temporarily locked due to too many failed attempts. Try again in 15 minutes.";

}  // namespace

TEST(SignIn, LockoutSessionCookiesLoginRecordAndPepperMigration) {
  Site s;
  Browser jo{s.in, "127.0.0.2"};
  for (int i = 0; i < 5; ++i) {
    auto r = jo.signIn("jo@example.com", "wrong password");
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.body.find(kInvalid), std::string::npos) << i;
  }
  auto locked = jo.signIn("jo@example.com", kPassword);
  EXPECT_EQ(locked.status, 200);
  // A locked account answers as a wrong password does: the answer does not tell the address exists.
  EXPECT_NE(locked.body.find(kInvalid), std::string::npos);
  EXPECT_EQ(locked.body.find(kLocked), std::string::npos);
  EXPECT_TRUE(authSetCookies(locked, "tb_session").empty());
  EXPECT_NE(jo.signIn("nobody@example.com", kPassword).body.find(kInvalid), std::string::npos);

  Browser b{s.in, "127.0.0.3"};  // another client: the sign-in limit counts per address
  for (int i = 0; i < 4; ++i) b.signIn("sam@example.com", "wrong password");
  auto ok = b.signIn(" Sam@Example.com", kPassword, "/app/tenancies");
  EXPECT_EQ(ok.status, 303);
  EXPECT_EQ(ok.Header("Location"), "/app/tenancies");
  auto session = authSetCookies(ok, "tb_session");
  ASSERT_EQ(session.size(), 2u);
  EXPECT_EQ(session[0], "tb_session=; Path=/; Max-Age=0; HttpOnly; Secure; SameSite=Lax");
  EXPECT_NE(session[1].find("; Path=/; Domain=tallowbrook; Max-Age=28800; HttpOnly; Secure; SameSite=Lax"),
            std::string::npos);
  // The token: HS256 header, base64url without padding.
  const std::string token = cookieValue(ok, "tb_session");
  EXPECT_EQ(token.substr(0, token.find('.')), "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9");
  EXPECT_EQ(token.find('='), std::string::npos);
  auto device = authSetCookies(ok, "tb_device");
  ASSERT_EQ(device.size(), 1u);
  EXPECT_NE(device[0].find("Max-Age=1209600; HttpOnly; Secure; SameSite=Lax"), std::string::npos);

  EXPECT_EQ(s.db->one("SELECT failed_login_attempts || '/' || password_peppered FROM owners WHERE id = '" + s.sam +
                      "'"),
            "0/1");
  EXPECT_EQ(s.db->eventually("SELECT count(*) FROM login_events WHERE owner_id = '" + s.sam +
                                 "' AND method = 'password'",
                             "1"),
            "1");

  // The migrated hash keeps working; untrusted landing pages are ignored.
  for (const char* next : {"//evil.example", "/\\evil.example", "https://evil.example"}) {
    auto again = b.signIn("sam@example.com", kPassword, next);
    EXPECT_EQ(again.status, 303) << next;
    EXPECT_EQ(again.Header("Location"), "/app/") << next;
  }

  // A browser still signed in is sent into the application from the sign-in page.
  auto page = b.get("/login?next=/app/x");
  EXPECT_EQ(page.status, 303);
  EXPECT_EQ(page.Header("Location"), "/app/");
}

TEST(SignIn, SignOutClearsTheCookiesAndTheJSONSignIn) {
  Site s;
  Browser b{s.in};
  ASSERT_EQ(b.signIn("jo@example.com", kPassword).status, 303);
  ASSERT_TRUE(b.jar.count("tb_session"));
  auto out = b.post("/app/auth/logout", {});
  EXPECT_EQ(out.status, 303);
  EXPECT_EQ(out.Header("Location"), "/login");
  for (const char* name : {"tb_session", "tb_device", "tb_oauth_connect", "tb_acting_as", "tb_2fa_pending"}) {
    auto c = authSetCookies(out, name);
    // The /app group's session check renews tb_session before sign-out expires it: the last two count.
    if (std::string(name) == "tb_session" && c.size() == 4) c.erase(c.begin(), c.begin() + 2);
    ASSERT_EQ(c.size(), 2u) << name;
    EXPECT_EQ(c[0], std::string(name) + "=; Path=/; Max-Age=0; HttpOnly; Secure; SameSite=Lax");
    EXPECT_EQ(c[1], std::string(name) + "=; Path=/; Domain=tallowbrook; Max-Age=0; HttpOnly; Secure; SameSite=Lax");
  }
  EXPECT_FALSE(b.jar.count("tb_session"));
  EXPECT_EQ(b.get("/login").status, 200);

  auto api = s.in.Request("POST", "/auth/login", {{"Content-Type", "application/json"}},
                          R"({"email":"jo@example.com","password":")" + kPassword + "\"}");
  EXPECT_EQ(api.status, 200);
  EXPECT_EQ(api.body, "{\"owner_id\":\"" + s.jo + "\"}\n");
  EXPECT_FALSE(cookieValue(api, "tb_session").empty());
  auto bad = s.in.Request("POST", "/auth/login", {{"Content-Type", "application/json"}}, "[]");
  EXPECT_EQ(bad.status, 400);
  auto bye = s.in.Request("POST", "/auth/logout", {{"Content-Type", "application/json"}});
  EXPECT_EQ(bye.status, 204);
  EXPECT_EQ(authSetCookies(bye, "tb_session").size(), 2u);
}

// Sign-out ends the session on the server, not only in the browser: a copy of the cookie taken
// before is turned away by the pages (303 to /login) and by the JSON API (401). The JSON API's
// sign-out does the same. Wrong passwords from a stranger's address end no session: they lock
// that address out of the account, while the owner signs in from another.
TEST(SignIn, SignOutEndsTheSessionOnTheServer) {
  Site s;
  auto copyIsRefused = [&](const std::string& cookie, const std::string& why) {
    auto page = s.in.Request("GET", "/app/properties", {{"Cookie", "tb_session=" + cookie}});
    EXPECT_EQ(page.status, 303) << why;
    EXPECT_EQ(page.Header("Location").rfind("/login", 0), 0u) << why << ": " << page.Header("Location");
    auto api = s.in.Request("GET", "/properties", {{"Cookie", "tb_session=" + cookie}});
    EXPECT_EQ(api.status, 401) << why;
  };

  Browser b{s.in}, other{s.in};
  ASSERT_EQ(b.signIn("jo@example.com", kPassword).status, 303);
  ASSERT_EQ(other.signIn("jo@example.com", kPassword).status, 303);
  const std::string copy = b.jar["tb_session"];
  EXPECT_EQ(s.in.Request("GET", "/properties", {{"Cookie", "tb_session=" + copy}}).status, 200);
  EXPECT_EQ(b.get("/app/properties").status, 200);
  EXPECT_EQ(b.post("/app/auth/logout", {}).status, 303);
  copyIsRefused(copy, "page sign-out");
  EXPECT_EQ(other.get("/app/properties").status, 303);  // every session of the account ended

  // A new sign-in works, and the tab in a next is no way off the site.
  auto again = b.signIn("jo@example.com", kPassword, "/\t/evil.example");
  EXPECT_EQ(again.status, 303);
  EXPECT_EQ(again.Header("Location"), "/app/");
  EXPECT_EQ(b.get("/app/properties").status, 200);

  auto api = s.in.Request("POST", "/auth/login", {{"Content-Type", "application/json"}},
                          R"({"email":"sam@example.com","password":")" + kPassword + "\"}");
  ASSERT_EQ(api.status, 200);
  const std::string apiCookie = cookieValue(api, "tb_session");
  EXPECT_EQ(s.in.Request("GET", "/properties", {{"Cookie", "tb_session=" + apiCookie}}).status, 200);
  EXPECT_EQ(s.in.Request("POST", "/auth/logout",
                         {{"Content-Type", "application/json"}, {"Cookie", "tb_session=" + apiCookie}})
                .status,
            204);
  copyIsRefused(apiCookie, "JSON sign-out");

  // Someone guessing the password from address A: six wrong passwords, then even the right one,
  // get the usual answer; the owner's open session works on, and the owner signs in from B.
  Browser guesser{s.in, "127.0.0.66"};
  for (int i = 0; i < 6; ++i)
    EXPECT_NE(guesser.signIn("jo@example.com", "wrong").body.find(kInvalid), std::string::npos) << i;
  auto refused = guesser.signIn("jo@example.com", kPassword);
  EXPECT_EQ(refused.status, 200);
  EXPECT_NE(refused.body.find(kInvalid), std::string::npos);
  EXPECT_TRUE(authSetCookies(refused, "tb_session").empty());
  EXPECT_EQ(b.get("/app/properties").status, 200) << "the open session is not ended";
  Browser owner{s.in, "127.0.0.77"};
  EXPECT_EQ(owner.signIn("jo@example.com", kPassword).status, 303);
  EXPECT_EQ(owner.get("/app/properties").status, 200);
}

// The sign-in limit per client address holds on an instance too: the 11th sign-in post within
// ten minutes from one address is refused, another address is not.
TEST(SignIn, TheSignInLimitCountsPerAddress) {
  Site s;
  auto from = [&](const std::string& address) { return Browser{s.in, address}; };
  for (int i = 0; i < 10; ++i) ASSERT_NE(from("127.0.0.8").signIn("jo@example.com", "wrong").status, 429) << i;
  EXPECT_EQ(from("127.0.0.8").signIn("jo@example.com", kPassword).status, 429);
  EXPECT_EQ(from("127.0.0.9").signIn("sam@example.com", kPassword).status, 303);
}

// Secrets an older version (or a hand) left in the clear are sealed or hashed at the next start:
// the second-factor secret, and a share link's token (the link mailed before still opens).
TEST(StartUp, ClearSecretsAreSealedAtTheNextStart) {
  Site s;
  const std::string token = "clear-token-of-an-older-version-0123456789a";
  s.db->exec("UPDATE owners SET totp_secret = 'GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ', totp_enabled = 1 WHERE id = '" +
             s.jo + "'");
  s.db->exec(
      "INSERT INTO owner_shares (id, owner_id, recipient_email, role, share_token, expires_at) VALUES "
      "('33333333-3333-4333-8333-333333333333', '" +
      s.jo + "', 'r@example.com', 'viewer', '" + token + "', '2099-01-01 00:00:00')");
  ASSERT_EQ(s.in.Stop(), 0);
  s.in.Start();
  EXPECT_EQ(s.db->one("SELECT substr(totp_secret, 1, 6) FROM owners WHERE id = '" + s.jo + "'"), "totp1:");
  EXPECT_EQ(s.db->one("SELECT COUNT(*) FROM owners WHERE totp_secret LIKE '%GEZDGNBV%'"), "0");
  EXPECT_EQ(s.db->one("SELECT length(share_token) || '/' || (share_token = '" + token + "') FROM owner_shares"),
            "64/0");
  EXPECT_EQ(s.in.Get("/share/" + token).status, 200) << "the link mailed before still opens";
  EXPECT_EQ(s.in.Get("/share/" + token + "x").status, 404);
}

// A forgotten password, end to end: the mailed link on the instance's own address, the new
// password, and the browser signed in before the reset signed out on its next request. No token
// reaches the log.
TEST(PasswordReset, MailedLinkSetsThePasswordAndEndsEarlierSessions) {
  mailtest::SMTPServer smtp;
  Site s({{"SMTP_HOST", "127.0.0.1"}, {"SMTP_PORT", smtp.port()}, {"SMTP_FROM", "noreply@tallowbrook.test"}});
  Browser before{s.in}, b{s.in};
  ASSERT_EQ(before.signIn("jo@example.com", kPassword).status, 303);
  ASSERT_EQ(before.get("/app/properties").status, 200);

  auto page = b.get("/forgot-password");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("action=\"/forgot-password\""), std::string::npos);
  auto sent = b.post("/forgot-password", {{"email", " Jo@Example.com "}});
  ASSERT_EQ(sent.status, 200);
  EXPECT_NE(sent.body.find("Check your email"), std::string::npos);
  auto mails = smtp.deliveries(1);
  ASSERT_EQ(mails.size(), 1u);
  const std::string& msg = mails[0].Data;
  size_t p = msg.find("Content-Type: text/plain");
  ASSERT_NE(p, std::string::npos);
  p = msg.find("\r\n\r\n", p) + 4;
  std::string b64, text;
  for (char c : msg.substr(p, msg.find("--", p) - p))
    if (c != '\r' && c != '\n') b64 += c;
  text = runtime::base64Decode(b64).value_or("");
  const std::string prefix = s.in.BaseURL() + "/reset-password/";
  p = text.find(prefix);
  ASSERT_NE(p, std::string::npos) << text;
  const std::string token = text.substr(p + prefix.size(), 64);

  auto form = b.get("/reset-password/" + token);
  ASSERT_EQ(form.status, 200);
  EXPECT_NE(form.body.find("value=\"" + token + "\""), std::string::npos);
  const std::string fresh = "N3w password!";
  auto done = b.post("/reset-password", {{"token", token}, {"password", fresh}, {"password2", fresh}});
  EXPECT_NE(done.body.find("Password updated!"), std::string::npos);

  auto signedOut = before.get("/app/properties");
  EXPECT_EQ(signedOut.status, 303);
  EXPECT_EQ(signedOut.Header("Location").rfind("/login", 0), 0u) << signedOut.Header("Location");
  EXPECT_EQ(b.signIn("jo@example.com", kPassword).status, 200);
  EXPECT_EQ(b.signIn("jo@example.com", fresh).status, 303);
  EXPECT_EQ(s.db->one("SELECT password_peppered FROM owners WHERE email = 'jo@example.com'"), "1");

  // The page-view log keeps the visits without their tokens: the reset link, and a signing and an
  // inspection link opened from the same browser.
  const std::string link(43, 'Q');
  b.get("/esign/" + link);
  b.get("/i/" + link + "?flash=x");
  EXPECT_EQ(
      s.db->eventually("SELECT COUNT(*) FROM page_views WHERE path IN ('/reset-password/[token]', '/esign/[token]', "
                       "'/i/[token]')",
                       "3"),
      "3");
  EXPECT_EQ(s.db->one("SELECT COUNT(*) FROM page_views WHERE path LIKE '%" + token + "%' OR referer LIKE '%" + token +
                      "%' OR path LIKE '%" + link + "%' OR referer LIKE '%" + link + "%'"),
            "0");

  s.in.Stop();
  const std::string out = s.in.Output();
  EXPECT_EQ(out.find(token), std::string::npos);
  EXPECT_NE(out.find("/reset-password/[token]"), std::string::npos);
}
