// The request frame seen from outside: host dispatch, the landlord router's inline answers and
// first-run redirect, the shared routes, locale negotiation, CSRF and the security headers.
#include <gtest/gtest.h>
#include <re2/re2.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "instance.h"
#include "static/static.h"

using namespace tbtest;

namespace {

// Writes an owner row straight into the running server's database file, as the self-hosted edition
// keeps it under its data directory. gtest's ASSERT macros need a function returning void, and a
// failed one leaves only this helper: the calling test goes on.
void addOwner(const Instance& in) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((in.DataDir() + "/tallowbrook.db").c_str(), &db), SQLITE_OK);
  // The server may hold the database's lock at this moment, so the insert waits up to ten seconds
  // for it instead of failing at once with SQLITE_BUSY.
  sqlite3_busy_timeout(db, 10000);
  char* err = nullptr;
  int rc = sqlite3_exec(db,
                        "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES "
                        "('0b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11', 'owner@example.com', 'Owner', 'NZ')",
                        nullptr, nullptr, &err);
  // The message belongs to SQLite, so it is copied before it is freed. It stays null when the
  // insert succeeds, and a std::string must not be built from null. The result is asserted last,
  // so that the handle is closed on failure too.
  std::string msg = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << msg;
}

// Returns the whole Set-Cookie value, attributes included, of the first cookie with this name, or
// an empty string when the answer sets none. The "=" in the prefix keeps a name from matching a
// longer one that begins with it.
std::string cookie(const HttpResult& r, const std::string& name) {
  for (auto& v : r.Headers("Set-Cookie"))
    if (v.rfind(name + "=", 0) == 0) return v;
  return {};
}

// A refused token is answered with a redirect carrying a flash key, not with an error status, so a
// 303 alone does not tell a refusal from an ordinary redirect after a post.
bool csrfRefused(const HttpResult& r) {
  return r.status == 303 && r.Header("Location").find("flashErr=auth.session_expired") != std::string::npos;
}

// Vary can be sent as several fields or as one comma-separated list, so each field is searched for
// the name.
bool varyCookie(const HttpResult& r) {
  for (auto& v : r.Headers("Vary"))
    if (v.find("Cookie") != std::string::npos) return true;
  return false;
}

}  // namespace

// Starts an instance of its own, because the fixture below adds an owner to its database before
// its tests run.
TEST(FirstRun, EveryGetGoesToSetupUntilTheFirstOwnerExists) {
  Instance in;
  in.Start();
  for (auto path : {"/app/", "/static/logo.png"}) {
    auto r = in.Get(path);
    EXPECT_EQ(r.status, 302) << path << r.error;
    EXPECT_EQ(r.Header("Location"), "/setup") << path;
  }
  // A post is not sent to setup. What it gets instead is left open here.
  EXPECT_NE(in.Request("POST", "/app/properties").Header("Location"), "/setup");
  EXPECT_EQ(in.Get("/healthz").status, 200) << "the health check answers during the first run";

  // The server is not restarted: the row inserted behind its back has to end the redirect on the
  // next request, and the logo refused above is then served.
  addOwner(in);
  auto home = in.Get("/");
  EXPECT_EQ(home.status, 302);
  EXPECT_EQ(home.Header("Location"), "/app/");
  EXPECT_EQ(in.Get("/static/logo.png").status, 200);
}

// One server is started for the whole suite and shared by its tests, so a test must not leave
// behind state that another would trip over. The owner is added up front, since otherwise the
// redirect to setup would hide the answers under test.
class Frame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    in_ = new Instance();
    in_->Start();
    addOwner(*in_);
  }
  static void TearDownTestSuite() {
    delete in_;
    in_ = nullptr;
  }
  // Names the host in the Host header only; the request still goes to the suite's one instance, so
  // the header is what picks the router.
  static HttpResult onHost(const std::string& host, const std::string& path, const std::string& method = "GET") {
    return in_->Request(method, path, {{"Host", host}});
  }
  static Instance* in_;
};
Instance* Frame::in_ = nullptr;

TEST_F(Frame, HostDispatch) {
  EXPECT_EQ(onHost("listings.tallowbrook", "/robots.txt").status, 404);
  // Host names are compared as written: the lower-case name reaches the listings host, which has
  // no robots.txt, while the upper-case one matches no special host and gets the landlord's.
  auto robots = onHost("LISTINGS.tallowbrook", "/robots.txt");
  EXPECT_EQ(robots.status, 200);
  EXPECT_EQ(robots.Header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_NE(robots.body.find("User-agent: *\nAllow: /\nDisallow: /app/\n"), std::string::npos) << robots.body;
  // The property-manager router has neither the landlord robots nor the service worker.
  EXPECT_EQ(onHost("pm.tallowbrook:8443", "/robots.txt").status, 404);
  // The port in the Host header does not get in the way of the match.
  EXPECT_EQ(onHost("pm.tallowbrook:8443", "/sw.js").status, 404);
  EXPECT_EQ(onHost("pm.tallowbrook:8443", "/favicon.ico").status, 200);

  for (auto host : {"tallowbrook", "apply.tallowbrook", "apply-au.tallowbrook", "pm.tallowbrook",
                    "listings.tallowbrook", "directory.tallowbrook"}) {
    auto r = onHost(host, "/.well-known/traffic-advice");
    EXPECT_EQ(r.status, 200) << host << r.error;
    EXPECT_EQ(r.body, "{}");
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    EXPECT_EQ(r.Header("Cache-Control"), "public, max-age=86400");
    auto missing = onHost(host, "/static/nope.js");
    EXPECT_EQ(missing.status, 404) << host;
    // A missing static file carries the same one-year caching header as a found one.
    EXPECT_EQ(missing.Header("Cache-Control"), "public, max-age=31536000, immutable");
  }
  // Applicant accounts and the tenant portal live in the cloud: the self-hosted apply host serves
  // none of their pages.
  for (auto path : {"/apply/login", "/apply/register", "/apply/i/0123456789abcdef0123456789abcdef", "/au/apply/login",
                    "/apply/forgot-password", "/apply/my-tenancy", "/apply/maintenance", "/nz/apply/neighbourhood",
                    "/au/apply/inspections/0123abcd-0123-4567-89ab-0123456789ab"})
    EXPECT_EQ(onHost("apply.tallowbrook", path).status, 404) << path;
  // The property-manager directory is the cloud's: its host and its old address lead nowhere here.
  EXPECT_EQ(onHost("directory.tallowbrook", "/").status, 404);
  EXPECT_EQ(onHost("tallowbrook", "/property-managers").status, 404);
}

TEST_F(Frame, LandlordInlineAnswers) {
  struct Case {
    const char* path;
    long status;
    const char* location;
  };
  // The query survives the added slash: "/au?x=1" becomes "/au/?x=1". With no query,
  // "/app/auth/login" still ends in a bare "?". An empty location means that the answer has no
  // Location header.
  for (auto c : {Case{"/", 302, "/app/"}, Case{"/au?x=1", 302, "/au/?x=1"}, Case{"/find-a-pm", 404, ""},
                 Case{"/nz/login", 302, "/login"}, Case{"/app/auth/login", 303, "/login?"}}) {
    auto r = in_->Get(c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.Header("Location"), c.location) << c.path;
  }
  auto sw = in_->Get("/sw.js");
  EXPECT_EQ(sw.status, 200);
  EXPECT_EQ(sw.Header("Content-Type"), "application/javascript");
  EXPECT_EQ(sw.Header("Cache-Control"), "no-cache");
  // The placeholder must have been filled in when the script was served, while the expression that
  // builds the cache name from VERSION stays in it.
  EXPECT_EQ(sw.body.find("{{VERSION}}"), std::string::npos);
  EXPECT_NE(sw.body.find("'tb-static-' + VERSION"), std::string::npos);

  auto manifest = in_->Get("/static/manifest.json");
  EXPECT_EQ(manifest.Header("Content-Type"), "application/json");
  EXPECT_NE(manifest.body.find("\"start_url\": \"/app/\""), std::string::npos);
}

// The large files a page loads, fetched over TLS as a browser asks for them: each form the server
// offers (as it is, gzip, brotli) arrives whole, byte for byte the form carried in the executable,
// with the headers of that form; a repeat with the validator it was given is answered 304 with no
// body, a HEAD names the length a GET sends, and a range from the middle on is cut from the file as
// it is. Sizes from one TLS record to past what the server sends in one system call.
TEST_F(Frame, StaticFilesArriveWholeInEachEncodingOverTLS) {
  struct Coding {
    const char* accept;  // the Accept-Encoding sent ("": none)
    std::string coding;  // what the answer is encoded with
  };
  // Brotli wins over gzip even when it is listed last, and "br;q=0" rules it out, leaving gzip.
  const Coding codings[] = {
      {"", ""}, {"gzip", "gzip"}, {"br", "br"}, {"gzip, deflate, br", "br"}, {"br;q=0, gzip", "gzip"}};
  for (std::string name : {"shell.js", "htmx.min.js", "tailwind.min.css", "leaflet.js"}) {
    const embed::File* plain = staticfiles::Find(name);
    ASSERT_NE(plain, nullptr) << name;
    const std::string path = "/static/" + name;
    std::vector<std::string> etags;
    for (const Coding& c : codings) {
      // The expected form is picked by the coding this case should get, not by what the answer
      // claims, so a wrong choice by the server shows up in the bytes.
      const embed::File* form = c.coding == "br"     ? staticfiles_br::Find(name + ".br")
                                : c.coding == "gzip" ? staticfiles_gz::Find(name + ".gz")
                                                     : plain;
      ASSERT_NE(form, nullptr) << name << " " << c.coding;
      std::vector<std::pair<std::string, std::string>> asked;
      // An empty Accept-Encoding header is not the same request as none, so the first case leaves
      // it out.
      if (*c.accept) asked.push_back({"Accept-Encoding", c.accept});
      const std::string what = name + " (Accept-Encoding: " + c.accept + ")";

      auto r = in_->Request("GET", path, asked);
      ASSERT_EQ(r.status, 200) << what << r.error;
      EXPECT_EQ(r.body.size(), form->data.size()) << what;
      // Compared inside EXPECT_TRUE so that a mismatch does not print two whole files.
      EXPECT_TRUE(r.body == form->data) << what << ": the bytes differ from the file's";
      EXPECT_EQ(r.Header("Content-Length"), std::to_string(form->data.size())) << what;
      EXPECT_EQ(r.Header("Content-Encoding"), c.coding) << what;
      EXPECT_EQ(r.Header("Content-Type"),
                name.ends_with(".css") ? "text/css; charset=utf-8" : "text/javascript; charset=utf-8")
          << what;
      EXPECT_EQ(r.Header("Cache-Control"), "public, max-age=31536000, immutable") << what;
      EXPECT_EQ(r.Header("Accept-Ranges"), "bytes") << what;
      std::vector<std::string> vary = r.Headers("Vary");
      EXPECT_NE(std::find(vary.begin(), vary.end(), "Accept-Encoding"), vary.end()) << what;
      EXPECT_NE(r.Header("Content-Security-Policy"), "") << what;
      const std::string etag = r.Header("ETag");
      EXPECT_TRUE(RE2::FullMatch(etag, "\"[0-9a-f]{16}(-br|-gzip)?\"")) << what << ": " << etag;
      etags.push_back(c.coding + " " + etag);

      auto again = asked;
      again.push_back({"If-None-Match", etag});
      auto same = in_->Request("GET", path, again);
      EXPECT_EQ(same.status, 304) << what << same.error;
      EXPECT_EQ(same.body, "") << what;
      EXPECT_EQ(same.Header("ETag"), etag) << what;

      auto head = in_->Request("HEAD", path, asked);
      EXPECT_EQ(head.status, 200) << what << head.error;
      EXPECT_EQ(head.body, "") << what;
      EXPECT_EQ(head.Header("Content-Length"), std::to_string(form->data.size())) << what;
      EXPECT_EQ(head.Header("ETag"), etag) << what;
    }
    // One validator per form: a form's is never another's.
    std::sort(etags.begin(), etags.end());
    // Five requests yield three forms, as gzip and brotli are each asked for twice. Removing
    // repeats of "coding etag" leaves three entries, and dropping the coding must still leave
    // three: two forms sharing a validator would leave two.
    etags.erase(std::unique(etags.begin(), etags.end()), etags.end());
    std::set<std::string> distinct;
    for (const auto& e : etags) distinct.insert(e.substr(e.find(' ') + 1));
    EXPECT_EQ(distinct.size(), etags.size()) << name;

    const size_t from = plain->data.size() / 2;
    // Encodings are offered, yet the part must come unencoded, because the offset counts bytes of
    // the plain file. For a file of 1,001 bytes the range starts at 500 and brings 501 bytes.
    auto part =
        in_->Request("GET", path, {{"Accept-Encoding", "gzip, br"}, {"Range", "bytes=" + std::to_string(from) + "-"}});
    EXPECT_EQ(part.status, 206) << name << part.error;
    EXPECT_EQ(part.Header("Content-Encoding"), "") << name;
    EXPECT_TRUE(part.body == plain->data.substr(from)) << name << ": " << part.body.size() << " bytes from " << from;
  }
}

TEST_F(Frame, LocaleCookieAndVary) {
  // The value arrives as " ZH-TW " and is trimmed, lower-cased and mapped to zh-cn before it is
  // stored. The route is a shared one with no page of its own, so the choice is kept wherever it
  // is made.
  auto r = in_->Get("/.well-known/traffic-advice?lang=%20ZH-TW%20");
  EXPECT_EQ(cookie(r, "tb_lang"), "tb_lang=zh-cn; Path=/; Max-Age=31536000; HttpOnly; Secure; SameSite=Lax");
  // A redirect, a missing page, a static file and the health check all have to vary on the cookie.
  for (auto path : {"/", "/no/such/page", "/static/logo.png", "/healthz"})
    EXPECT_TRUE(varyCookie(in_->Get(path))) << path;
  EXPECT_TRUE(varyCookie(onHost("apply.tallowbrook", "/favicon.ico")));
}

TEST_F(Frame, CSRFDoubleSubmit) {
  // Pages carry the token's cookie; static files and health answers do not.
  for (auto path : {"/favicon.ico", "/static/logo.png", "/healthz"})
    EXPECT_EQ(cookie(in_->Get(path), "tb_csrf"), "") << path;
  auto first = in_->Get("/login");
  std::string c = cookie(first, "tb_csrf");
  // "tb_csrf=" is 8 characters long and the token after it 64. The full comparison below also pins
  // the attributes: without HttpOnly, a page's script can read the token and send it back in a
  // header.
  std::string tok = c.substr(8, 64);
  EXPECT_TRUE(RE2::FullMatch(tok, "[0-9a-f]{64}")) << c;
  EXPECT_EQ(c, "tb_csrf=" + tok + "; Path=/; Domain=.tallowbrook; Max-Age=86400; Secure; SameSite=Strict");

  auto noToken = in_->Request("POST", "/app/properties/123/edit");
  EXPECT_EQ(noToken.status, 303);
  // The refusal leads back to the property's page, with "/edit" dropped.
  EXPECT_EQ(noToken.Header("Location"), "/app/properties/123?flashErr=auth.session_expired");

  std::vector<std::pair<std::string, std::string>> h = {{"Cookie", "tb_csrf=" + tok},
                                                        {"X-CSRF-Token", tok},
                                                        {"Content-Type", "application/x-www-form-urlencoded"}};
  // The form field outranks the header: a wrong field is refused although header and cookie agree.
  // An empty field counts as absent, so the next post passes on its header.
  EXPECT_TRUE(csrfRefused(in_->Request("POST", "/app/properties/123/edit", h, "_csrf=" + std::string(64, 'f'))));
  EXPECT_FALSE(csrfRefused(in_->Request("POST", "/app/properties/123/edit", h, "_csrf=")));
  EXPECT_TRUE(csrfRefused(in_->Request("POST", "/reset-password")));
  EXPECT_TRUE(csrfRefused(in_->Request("POST", "/reset-password/tok"))) << "every path's posts are checked";
}

TEST_F(Frame, SecurityHeadersAndBodyLimit) {
  auto r = in_->Get("/no/such/page");
  EXPECT_EQ(r.Header("X-Frame-Options"), "DENY");
  EXPECT_EQ(r.Header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(r.Header("Referrer-Policy"), "strict-origin-when-cross-origin");
  EXPECT_EQ(r.Header("Permissions-Policy"), "camera=(), microphone=(), geolocation=()");
  // Only the start of the policy is fixed; its other directives may change without touching this
  // test.
  EXPECT_EQ(r.Header("Content-Security-Policy").rfind("default-src 'self'; ", 0), 0u);
  EXPECT_EQ(r.Header("Strict-Transport-Security"), "max-age=63072000; includeSubDomains");

  // 10 << 20 is 10,485,760 bytes, exactly the limit, which is still accepted; one byte more is
  // answered 413. The first post carries no token, so it is only checked for not being refused by
  // size.
  std::string body(10 << 20, 'a');
  EXPECT_NE(in_->Request("POST", "/contact", {}, body).status, 413);
  body.push_back('a');
  auto big = in_->Request("POST", "/contact", {}, body);
  EXPECT_EQ(big.status, 413) << big.error;
}
