/*
 * Sends requests built in memory through the CSRF middleware and checks what the handler and the
 * browser would see. csrfServe turns a Req into an http::Request, runs CSRFProtectWithDomain
 * around a handler that answers a small body, and returns the outcome as a Served. The first test
 * follows the cookie's life, and the second walks a table of methods, paths and token placements.
 * The last two call csrfHiddenField and JSONCSRFGuard directly, without that middleware in front,
 * so they put the cookie or the token on the request themselves.
 */
#include "middleware/csrf.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

using namespace middleware;

namespace {

// 32 letters and 32 digits make 64 lower-case hex digits, so isCSRFToken accepts it and the
// middleware keeps it instead of making a fresh one. A value of another length or in upper case
// would be replaced, and the cases that echo it back would fail.
const std::string kTok = std::string(32, 'a') + std::string(32, '0');

// What came out of one run. When the middleware answers by itself, reached stays false and
// ctxToken stays empty, because only the handler fills them.
struct Served {
  http::Response res;
  bool reached = false;
  std::string ctxToken;
  // The whole header value with its attributes, so tests can compare Domain, Max-Age and Secure as
  // well; empty when the answer sets no tb_csrf.
  std::string cookie() const {
    for (auto& v : res.headers.Values("Set-Cookie"))
      if (v.rfind("tb_csrf=", 0) == 0) return v;
    return {};
  }
  // Cuts out the token alone: 8 is the length of "tb_csrf=", so "tb_csrf=ab; Path=/" has its
  // semicolon at 10 and gives 10 - 8 = 2 characters, "ab". Call it only when a cookie was written,
  // since substr(8) throws std::out_of_range on an empty string.
  std::string cookieValue() const {
    std::string c = cookie();
    return c.substr(8, c.find(';') - 8);
  }
};

// A request in short form. Designated initialisers must follow the order of these fields, so a new
// field belongs where the existing cases still compile; whatever a case omits keeps its default, a
// plain GET of "/".
struct Req {
  std::string method = "GET";
  std::string target = "/";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool tls = false;
  // What the handler answers: a page unless a test says otherwise.
  std::string answerType = "text/html; charset=utf-8";
};

// Builds the middleware anew for each call, so two calls share nothing but what the request itself
// carries. The body goes in raw with its headers: finding _csrf in a form or multipart body is
// left to the code under test.
Served csrfServe(const Req& in, const std::string& domain = "tallowbrook") {
  http::Request req;
  req.method = in.method;
  http::SetTarget(req, in.target);
  req.tls = in.tls;
  req.body = in.body;
  for (auto& [k, v] : in.headers) req.headers.Add(k, v);
  Served s;
  auto mw = CSRFProtectWithDomain(domain);
  // The content type is set inside the handler, so whether the answer is a page, and so gets the
  // cookie, is known only once the handler has run this far.
  mw(req, s.res, [&](http::Request& r, http::Response& res) {
    s.reached = true;
    // Read while the handler runs, which shows that the token is ready in time for a page to put
    // it in its forms.
    s.ctxToken = r.ctx.csrfToken;
    res.headers.Set("Content-Type", in.answerType);
    res.body = "<p>x</p>";
  });
  return s;
}

}  // namespace

// Covers a visitor without a cookie, one with a valid cookie, one with a malformed cookie, and
// answers that are not pages.
TEST(CSRF, CookieIsIssuedAndRenewed) {
  Served first = csrfServe({});
  EXPECT_TRUE(first.reached);
  std::string v = first.cookieValue();
  EXPECT_TRUE(RE2::FullMatch(v, "[0-9a-f]{64}")) << first.cookie();
  EXPECT_EQ(first.ctxToken, v);
  // The full string pins the attributes and their order. Domain gets a leading dot, Secure is
  // missing because the request is neither TLS nor forwarded as https, and HttpOnly is missing
  // because page script has to read the token.
  EXPECT_EQ(first.cookie(), "tb_csrf=" + v + "; Path=/; Domain=.tallowbrook; Max-Age=86400; SameSite=Strict");
  EXPECT_NE(csrfServe({}).cookieValue(), v) << "each new visitor gets a fresh token";

  // A valid cookie is sent back unchanged; over TLS or behind an https proxy it is Secure.
  Served again = csrfServe({.headers = {{"Cookie", "tb_csrf=" + kTok}}, .tls = true}, "");
  // The empty domain argument leaves the Domain attribute out altogether, and tls alone is enough
  // for Secure.
  EXPECT_EQ(again.cookie(), "tb_csrf=" + kTok + "; Path=/; Max-Age=86400; Secure; SameSite=Strict");
  EXPECT_EQ(
      csrfServe({.headers = {{"Cookie", "tb_csrf=" + kTok}, {"X-Forwarded-Proto", "https"}}}).cookie().find("Secure") !=
          std::string::npos,
      true);
  // The forwarded scheme is compared exactly: "https" counts and "HTTPS" does not.
  EXPECT_EQ(csrfServe({.headers = {{"X-Forwarded-Proto", "HTTPS"}}}).cookie().find("Secure"), std::string::npos);

  // Anything but 64 lower-case hex digits is replaced.
  for (std::string bad : {kTok.substr(1), kTok + "a", std::string(64, 'A'), std::string(63, 'a') + "g"}) {
    // The four values have 63 digits, 65 digits, 64 upper-case letters, and 64 characters ending
    // in g, so length, case and alphabet are each tried on their own.
    Served s = csrfServe({.headers = {{"Cookie", "tb_csrf=" + bad}}});
    EXPECT_NE(s.cookieValue(), bad);
    EXPECT_TRUE(isCSRFToken(s.cookieValue()));
  }

  // Only pages carry it: static files, JSON answers and redirects go without.
  for (std::string type : {"application/json", "text/css; charset=utf-8", "image/png"}) {
    // No cookie comes in here, so the token in the context is a fresh one even though this answer
    // does not hand it to the browser.
    Served s = csrfServe({.answerType = type});
    EXPECT_TRUE(s.reached);
    EXPECT_FALSE(s.ctxToken.empty()) << "the request still has its token";
    EXPECT_EQ(s.cookie(), "") << type;
  }
}

// Each case runs one request and expects one of three ends: the handler is reached, a 303 to a
// given address, or the JSON API's 403.
TEST(CSRF, UnsafeRequestsOnCheckedPathsMustEchoTheToken) {
  const std::string cookie = "tb_csrf=" + kTok;
  const std::string form = "application/x-www-form-urlencoded";
  struct Case {
    const char* name;
    Req req;
    const char* redirect;  // nullptr: the handler is reached; "403": the JSON refusal
  };
  // Without a Referer the way back is the path minus its last segment: /app/properties/123/edit
  // gives /app/properties/123, while /contact has a single slash and stays whole. Sign-in and
  // console paths go to their login page instead. flashErr is joined with ? or, when the Referer
  // already has a query, with &. In the wrong-field case kTok.substr(1) + "b" is still 64 hex
  // digits, so it is the comparison that refuses it and not the format.
  std::vector<Case> cases = {
      {"no token, no referer: cut at last slash",
       {.method = "POST", .target = "/app/properties/123/edit", .headers = {{"Cookie", cookie}}},
       "/app/properties/123?flashErr=auth.session_expired"},
      {"single-slash path is not cut",
       {.method = "POST", .target = "/contact"},
       "/contact?flashErr=auth.session_expired"},
      {"sign-in posts go back to the login page",
       {.method = "POST", .target = "/app/auth/login", .headers = {{"Cookie", cookie}, {"X-CSRF-Token", "nope"}}},
       "/login?flashErr=auth.session_expired"},
      {"applicant sign-in",
       {.method = "POST", .target = "/apply/auth/login"},
       "/apply/login?flashErr=auth.session_expired"},
      {"applicant sign-in under /au",
       {.method = "POST", .target = "/au/apply/auth/login"},
       "/apply/login?flashErr=auth.session_expired"},
      {"applicant contact under /nz",
       {.method = "POST", .target = "/nz/apply/contact"},
       "/nz/apply?flashErr=auth.session_expired"},
      {"console",
       {.method = "POST", .target = "/overlord/owners/x/lock"},
       "/overlord/login?flashErr=auth.session_expired"},
      {"referer with a query gets &",
       {.method = "POST",
        .target = "/app/x",
        .headers = {{"Referer", "https://tallowbrook/app/tenancies?status=active"}}},
       "https://tallowbrook/app/tenancies?status=active&flashErr=auth.session_expired"},
      {"DELETE is checked",
       {.method = "DELETE", .target = "/app/properties/1"},
       "/app/properties?flashErr=auth.session_expired"},
      {"PUT is checked",
       {.method = "PUT", .target = "/app/properties/1"},
       "/app/properties?flashErr=auth.session_expired"},
      {"reset-password is checked",
       {.method = "POST", .target = "/reset-password"},
       "/reset-password?flashErr=auth.session_expired"},
      {"reset-password with a token too",
       {.method = "POST", .target = "/reset-password/tok"},
       "/reset-password?flashErr=auth.session_expired"},
      {"wizard commit is checked",
       {.method = "POST", .target = "/new-tenancy/commit"},
       "/new-tenancy?flashErr=auth.session_expired"},
      {"wizard property post",
       {.method = "POST", .target = "/new-tenancy/property"},
       "/new-tenancy?flashErr=auth.session_expired"},
      {"wizard tenant post",
       {.method = "POST", .target = "/new-tenancy/tenant"},
       "/new-tenancy?flashErr=auth.session_expired"},
      {"end-tenancy pick",
       {.method = "POST", .target = "/end-tenancy/tenancy"},
       "/end-tenancy?flashErr=auth.session_expired"},
      {"send-arrears-notice pick",
       {.method = "POST", .target = "/send-arrears-notice/tenancy"},
       "/send-arrears-notice?flashErr=auth.session_expired"},
      {"every other path too",
       {.method = "POST", .target = "/new-tenancy/other"},
       "/new-tenancy?flashErr=auth.session_expired"},
      {"a tradesperson's job post",
       {.method = "POST", .target = "/tradie/jobs/1/quote"},
       "/tradie/jobs/1?flashErr=auth.session_expired"},
      {"a PATCH anywhere",
       {.method = "PATCH", .target = "/esign/tok/viewed"},
       "/esign/tok?flashErr=auth.session_expired"},
      {"an exemption: a signed webhook", {.method = "POST", .target = "/xero/webhook"}, nullptr},
      {"an exemption: the machine API", {.method = "POST", .target = "/api/sh/heartbeat"}, nullptr},
      {"an exemption: one-click unsubscribe", {.method = "POST", .target = "/unsub/tok"}, nullptr},
      {"an exemption is exact",
       {.method = "POST", .target = "/xero/webhook/x"},
       "/xero/webhook?flashErr=auth.session_expired"},
      {"unsubscribe link's POST is checked",
       {.method = "POST", .target = "/notifications/unsubscribe/abc"},
       "/notifications/unsubscribe?flashErr=auth.session_expired"},
      {"legacy unsubscribe POST is checked",
       {.method = "POST", .target = "/notifications/unsubscribe"},
       "/notifications?flashErr=auth.session_expired"},
      {"a management invitation's answer is checked",
       {.method = "POST", .target = "/accept-management/abc/accept"},
       "/accept-management/abc?flashErr=auth.session_expired"},
      {"the JSON API with its content type",
       {.method = "POST", .target = "/properties", .headers = {{"Content-Type", "application/json"}}},
       nullptr},
      {"the JSON API with the header",
       {.method = "DELETE", .target = "/tenancies/1", .headers = {{"Cookie", cookie}, {"X-CSRF-Token", kTok}}},
       nullptr},
      {"the JSON API refuses a form",
       {.method = "POST", .target = "/properties", .headers = {{"Content-Type", form}}},
       "403"},
      {"the JSON API's profile",
       {.method = "PUT", .target = "/owners/me", .headers = {{"Content-Type", "text/plain"}}},
       "403"},
      {"the JSON sign-in", {.method = "POST", .target = "/auth/login"}, "403"},
      {"GET never", {.method = "GET", .target = "/app/properties"}, nullptr},
      {"HEAD never", {.method = "HEAD", .target = "/app/properties"}, nullptr},
      {"OPTIONS never", {.method = "OPTIONS", .target = "/app/properties"}, nullptr},
      {"form field",
       {.method = "POST",
        .target = "/app/x",
        .headers = {{"Cookie", cookie}, {"Content-Type", form}},
        .body = "_csrf=" + kTok},
       nullptr},
      {"query field", {.method = "POST", .target = "/app/x?_csrf=" + kTok, .headers = {{"Cookie", cookie}}}, nullptr},
      {"header",
       {.method = "POST", .target = "/app/x", .headers = {{"Cookie", cookie}, {"X-CSRF-Token", kTok}}},
       nullptr},
      {"empty field, right header",
       {.method = "POST",
        .target = "/app/x",
        .headers = {{"Cookie", cookie}, {"Content-Type", form}, {"X-CSRF-Token", kTok}},
        .body = "_csrf="},
       nullptr},
      {"wrong field is not rescued by the header",
       {.method = "POST",
        .target = "/app/x/y",
        .headers = {{"Cookie", cookie}, {"Content-Type", form}, {"X-CSRF-Token", kTok}},
        .body = "_csrf=" + kTok.substr(1) + "b"},
       "/app/x?flashErr=auth.session_expired"},
      {"multipart field",
       {.method = "POST",
        .target = "/app/x",
        .headers = {{"Cookie", cookie}, {"Content-Type", "multipart/form-data; boundary=B"}},
        .body = "--B\r\nContent-Disposition: form-data; name=\"_csrf\"\r\n\r\n" + kTok + "\r\n--B--\r\n"},
       nullptr},
      {"a token without the cookie fails (fresh token made)",
       {.method = "POST", .target = "/app/x/y", .headers = {{"X-CSRF-Token", kTok}}},
       "/app/x?flashErr=auth.session_expired"},
  };
  for (const auto& c : cases) {
    Served s = csrfServe(c.req);
    // The pointer is tested before the string is built, because std::string must not be made from
    // the nullptr that marks a pass.
    if (c.redirect && std::string(c.redirect) == "403") {
      EXPECT_FALSE(s.reached) << c.name;
      EXPECT_EQ(s.res.status, 403) << c.name;
      EXPECT_EQ(s.res.headers.Get("Content-Type"), "application/json") << c.name;
    } else if (c.redirect) {
      EXPECT_FALSE(s.reached) << c.name;
      // A 303 makes the browser fetch the target with GET, so the refused POST, PUT or DELETE is
      // not sent again.
      EXPECT_EQ(s.res.status, 303) << c.name;
      EXPECT_EQ(s.res.headers.Get("Location"), c.redirect) << c.name;
    } else {
      // Location is printed on failure because it shows which way back a wrongly refused request
      // was given.
      EXPECT_TRUE(s.reached) << c.name << " " << s.res.headers.Get("Location");
    }
    // A page answered writes the cookie; the refusal's redirect does not.
    EXPECT_EQ(s.cookie().empty(), c.redirect != nullptr) << c.name;
  }
}

// The field is built from the request's cookie alone: nothing fills req.ctx.csrfToken here, and
// the token still appears.
TEST(CSRF, HiddenFieldReadsTheIncomingCookie) {
  http::Request none;
  EXPECT_EQ(csrfHiddenField(none), "");
  http::Request with;
  with.headers.Add("Cookie", "tb_csrf=" + kTok);
  EXPECT_EQ(csrfHiddenField(with), "<input type=\"hidden\" name=\"_csrf\" value=\"" + kTok + "\">");
  http::Request bad;
  // This value would close the attribute and open a tag. It is not 64 hex digits, so the field is
  // left out entirely and none of it reaches the markup.
  bad.headers.Add("Cookie", "tb_csrf=\"><script>");
  EXPECT_EQ(csrfHiddenField(bad), "");
}

// Runs the guard alone on one path, so method, content type and header are the only things that
// vary.
TEST(JSONCSRFGuard, UnsafeMethodsNeedJSONOrTheToken) {
  // The word TOKEN in header stands for kTok, which the loop puts in its place; other text is sent
  // literally, and "" means the header is not sent.
  struct Case {
    const char* method;
    const char* contentType;
    const char* header;
    bool pass;
  };
  // "Application/JSON; charset=utf-8" passes, so case and parameters of the media type do not
  // matter. A DELETE without a content type is refused until it brings the token.
  std::vector<Case> cases = {
      {"GET", "", "", true},
      {"POST", "application/json", "", true},
      {"POST", "Application/JSON; charset=utf-8", "", true},
      {"POST", "text/plain", "", false},
      {"POST", "application/x-www-form-urlencoded", "", false},
      {"POST", "text/plain", "wrong", false},
      {"POST", "text/plain", "TOKEN", true},
      {"DELETE", "", "", false},
      {"DELETE", "", "TOKEN", true},
  };
  for (const auto& c : cases) {
    http::Request req;
    req.method = c.method;
    http::SetTarget(req, "/properties/1");
    // CSRFProtectWithDomain normally fills this in before the guard runs; here the test does it,
    // or the header would have nothing to match.
    req.ctx.csrfToken = kTok;
    if (*c.contentType) req.headers.Set("Content-Type", c.contentType);
    if (*c.header) req.headers.Set("X-CSRF-Token", std::string(c.header) == "TOKEN" ? kTok : c.header);
    http::Response res;
    bool reached = false;
    JSONCSRFGuard()(req, res, [&](http::Request&, http::Response&) { reached = true; });
    EXPECT_EQ(reached, c.pass) << c.method << " " << c.contentType << " " << c.header;
    // Status and type are checked only for refusals, since the handler of a passing case sets
    // neither.
    if (!c.pass) {
      EXPECT_EQ(res.status, 403);
      EXPECT_EQ(res.headers.Get("Content-Type"), "application/json");
    }
  }
}
