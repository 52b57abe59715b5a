/*
 * Tests request parsing (targets, cookies, hosts, forms, multipart bodies) and, beside it,
 * Set-Cookie formatting and clearing and the redaction of logged targets. The tests fill the
 * fields of Request and Response by hand and call the parsers directly, so no server or socket
 * takes part. They share no state and can run in any order. The last one gives the same bytes to
 * two requests, once as a string and once as a file, and uses the in-memory parse as the reference
 * for the other.
 */
#include "http/request.h"

#include <gtest/gtest.h>

#include "http/cookie.h"
#include "http/response.h"
#include "http/url.h"

using namespace http;

TEST(Request, TargetQueryAndCookies) {
  Request r;
  r.method = "GET";
  // The repeated key shows that Query gives the first value, "rent" and not "x". In q the plus
  // becomes a space, and %26 is decoded only after the pairs are split, so its ampersand stays
  // inside the value.
  ASSERT_TRUE(SetTarget(r, "/app/properties?sort=rent&q=a+b%26c&empty=&sort=x"));
  EXPECT_EQ(r.path, "/app/properties");
  EXPECT_EQ(r.Query("sort"), "rent");
  EXPECT_EQ(r.Query("q"), "a b&c");
  // A key with nothing after its '=' still counts as present.
  EXPECT_TRUE(r.QueryValues().Has("empty"));
  // "zz" is not a pair of hex digits, so the whole target is refused, as an empty one is.
  EXPECT_FALSE(SetTarget(r, "/bad%zz"));
  EXPECT_FALSE(SetTarget(r, ""));

  r.headers.Add("Cookie", "tb_lang=mi; tb_session=\"abc\"");
  // Add leaves the first Cookie header in place, so the lookup has to cover both headers. The
  // quotes around abc are not part of the value.
  r.headers.Add("Cookie", "tb_csrf=ff");
  EXPECT_EQ(r.Cookie("tb_lang").value_or(""), "mi");
  EXPECT_EQ(r.Cookie("tb_session").value_or(""), "abc");
  EXPECT_EQ(r.Cookie("tb_csrf").value_or(""), "ff");
  EXPECT_FALSE(r.Cookie("nope"));
}

TEST(Request, HostAndRemoteSplitting) {
  struct Case {
    const char* in;
    const char* host;
    const char* port;
  };
  // The colons inside the brackets do not split the host, and the brackets themselves are dropped.
  // A host without a port must leave the port empty.
  for (auto c : std::initializer_list<Case>{
           {"pm.tallowbrook:8443", "pm.tallowbrook", "8443"},
           {"tallowbrook", "tallowbrook", ""},
           {"[::1]:8443", "::1", "8443"},
           {"127.0.0.1:5", "127.0.0.1", "5"},
       }) {
    std::string port;
    EXPECT_EQ(SplitHostPort(c.in, &port), c.host);
    EXPECT_EQ(port, c.port);
  }
}

TEST(Request, FormsUrlEncodedAndMultipart) {
  Request r;
  r.method = "POST";
  SetTarget(r, "/x?name=fromquery&only=q");
  r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  r.body = "name=Jo+Bloggs&_csrf=ab";
  // The body wins over the query for a name both carry; "only", which the body lacks, falls back
  // to the query.
  EXPECT_EQ(r.FormValue("name"), "Jo Bloggs");
  EXPECT_EQ(r.FormValue("only"), "q");
  EXPECT_EQ(r.PostForm().Get("_csrf"), "ab");

  Request m;
  m.method = "POST";
  SetTarget(m, "/upload");
  m.headers.Set("Content-Type", "multipart/form-data; boundary=XyZ");
  // The file's data holds a blank line of its own, so only the first blank line of a part may end
  // its headers. The line break before a delimiter belongs to the delimiter, hence data that stops
  // at "end". The escaped quotes in the filename must not end it early.
  m.body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nLease\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a \\\"b\\\".pdf\"\r\n"
      "Content-Type: application/pdf\r\n\r\n%PDF-1\r\n\r\nend\r\n--XyZ--\r\n";
  EXPECT_EQ(m.FormValue("title"), "Lease");
  const FilePart* f = m.File("file");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->filename, "a \"b\".pdf");
  EXPECT_EQ(f->contentType, "application/pdf");
  EXPECT_EQ(f->data, "%PDF-1\r\n\r\nend");
}

TEST(Cookie, SetCookieFormat) {
  Cookie c{
      .name = "tb_csrf", .value = "ab12", .path = "/", .maxAge = 86400, .secure = true, .sameSite = SameSite::Strict};
  EXPECT_EQ(FormatSetCookie(c), "tb_csrf=ab12; Path=/; Max-Age=86400; Secure; SameSite=Strict");
  // The semicolon is dropped from the value, where it would start a new attribute: "x;y" is
  // written as "xy". A negative maxAge is written as Max-Age=0.
  Cookie d{.name = "tb_session", .value = "x;y", .path = "/", .maxAge = -1, .httpOnly = true};
  EXPECT_EQ(FormatSetCookie(d), "tb_session=xy; Path=/; Max-Age=0; HttpOnly");
}

// A clearing cookie takes back the earlier values of its name in the same answer (a session the
// middleware renewed before the handler signed out), keeps other cookies and other domains'
// clears, and a later value written after it stands.
TEST(Cookie, ClearingTakesBackEarlierValues) {
  auto cookie = [](std::string name, std::string value, std::string domain, int maxAge) {
    return Cookie{
        .name = std::move(name), .value = std::move(value), .path = "/", .domain = std::move(domain), .maxAge = maxAge};
  };
  Response res;
  res.SetCookie(cookie("tb_session", "", "", -1));
  res.SetCookie(cookie("tb_session", "renewed", "app.test", 3600));
  res.SetCookie(cookie("tb_csrf", "keep", "", 3600));
  res.SetCookie(cookie("tb_session_x", "keep", "", 3600));
  // Added as a raw header, so the clear below must recognise it by reading the header text back.
  res.headers.Add("Set-Cookie", "tb_session=old; Path=/; Domain=.app.test; Max-Age=60");
  // Takes back the first clear (same domain and path) and both live tb_session values, whatever
  // their domain. The two clears that follow name other domains, so they leave this one standing.
  // tb_session_x stays because names are compared whole.
  res.SetCookie(cookie("tb_session", "", "", -1));
  res.SetCookie(cookie("tb_session", "", ".app.test", -1));
  res.SetCookie(cookie("tb_session", "", "test", -1));
  const std::vector<std::string> want = {"tb_csrf=keep; Path=/; Max-Age=3600",
                                         "tb_session_x=keep; Path=/; Max-Age=3600", "tb_session=; Path=/; Max-Age=0",
                                         "tb_session=; Path=/; Domain=.app.test; Max-Age=0",
                                         "tb_session=; Path=/; Domain=test; Max-Age=0"};
  EXPECT_EQ(res.headers.Values("Set-Cookie"), want);
  // A positive maxAge removes nothing, so the three clears stay and the list grows by one.
  res.SetCookie(cookie("tb_session", "fresh", "", 60));
  EXPECT_EQ(res.headers.Values("Set-Cookie").back(), "tb_session=fresh; Path=/; Max-Age=60");
  EXPECT_EQ(res.headers.Values("Set-Cookie").size(), want.size() + 1);
}

// What logs keep of a target: no token of its route, in the path or in a query.
TEST(URL, RedactTarget) {
  const std::string tok(64, 'a'), two(32, 'b');
  const std::vector<std::string> one{tok}, both{tok, two};
  struct Case {
    std::string in;
    std::vector<std::string> tokens;
    std::string want;
  };
  // Two rules meet here: a path segment equal to a listed token becomes [token], while the value
  // of certain query keys becomes an ellipsis even with no token listed. Keys are matched whole
  // and decoded but printed as received, so %74oken is caught and "codes" is not. A path inside
  // "next" is written unescaped only when something in it was redacted.
  const std::vector<Case> cases = {
      {"/reset-password/" + tok, one, "/reset-password/[token]"},
      {"/reset-password/" + tok + "?flashErr=auth.session_expired", one,
       "/reset-password/[token]?flashErr=auth.session_expired"},
      {"/reset-password?token=" + tok, {}, "/reset-password?token=\u2026"},
      {"/reset-password?a=1&%74oken=" + tok + "&token=", {}, "/reset-password?a=1&%74oken=\u2026&token=\u2026"},
      {"/reset-password", one, "/reset-password"},
      {"/reset-password/", one, "/reset-password/"},
      {"/app/properties?page=2", {}, "/app/properties?page=2"},
      {"/api/internal/postcode-next?n=5&secret=" + tok, {}, "/api/internal/postcode-next?n=5&secret=\u2026"},
      {"/internal/docs/k?inline=1&sig=" + tok, {}, "/internal/docs/k?inline=1&sig=\u2026"},
      // A team invitation for a new address lands on the sign-up form with its code.
      {"/register?invite=" + two + "&email=a%40b.nz", {}, "/register?invite=\u2026&email=a%40b.nz"},
      {"/p/kowhai?sent=1&ctok=" + two, {}, "/p/kowhai?sent=1&ctok=\u2026"},
      {"/app/xero/callback?code=" + two + "&state=" + tok, {}, "/app/xero/callback?code=\u2026&state=\u2026"},
      {"/app/trademe/callback?oauth_token=" + two + "&oauth_verifier=" + tok,
       {},
       "/app/trademe/callback?oauth_token=\u2026&oauth_verifier=\u2026"},
      {"/app/properties?invited=1&codes=2", {}, "/app/properties?invited=1&codes=2"},
      {"/esign/" + tok + "/download", one, "/esign/[token]/download"},
      {"/apply/share/" + tok + "/full/" + two + "/doc/d1", both, "/apply/share/[token]/full/[token]/doc/d1"},
      // The segment as received may be escaped; the token is the decoded value.
      {"/nz/apply/verify-email/%61" + tok.substr(1), one, "/nz/apply/verify-email/[token]"},
      // A segment that is not the token stays, though it looks like one.
      {"/i/" + two, one, "/i/" + two},
      {"/i/", {""}, "/i/"},
      // A path of the site carried in the query is kept as its own target.
      {"/login?next=%2Ftransfer%2F" + tok, one, "/login?next=/transfer/[token]"},
      {"/login?next=/transfer/" + tok + "&x=1", one, "/login?next=/transfer/[token]&x=1"},
      {"/login?next=%2Fapp%2Fproperties", one, "/login?next=%2Fapp%2Fproperties"},
      {"/login?next=%2Freset%3Ftoken%3D" + two, {}, "/login?next=/reset?token=\u2026"},
      {"/login?next=//elsewhere/" + tok, one, "/login?next=//elsewhere/" + tok},
  };
  for (const auto& c : cases) EXPECT_EQ(http::RedactTarget(c.in, c.tokens), c.want) << c.in;
}

// A multipart body on disk is read as the same body in memory is, its files left as ranges of the
// file: whatever the part's size, wherever the delimiter falls against the reader's 1 MiB pieces.
TEST(Request, MultipartOnDiskReadsAsInMemory) {
  // The file's data starts 109 bytes into the body, so n = 1048575 ends 108 bytes past the first
  // MiB and the data itself crosses a piece boundary.
  for (size_t n : {size_t(0), size_t(1), size_t(1 << 20) - 1, size_t(1 << 20) + 3, size_t(2 << 20) + 7}) {
    std::string data(n, '\0');
    // The period of 23 does not divide 1 MiB: the byte at offset 1048576 is 'g', not 'a', so a
    // piece read twice or skipped shows up. Letters alone can never form a delimiter.
    for (size_t i = 0; i < n; ++i) data[i] = char('a' + i % 23);
    const std::string body =
        "preamble\r\n--B0\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x.zip\"\r\n"
        "Content-Type: application/zip\r\n\r\n" +
        data + "\r\n--B0\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nkept\r\n--B0--\r\n";
    Request mem, disk;
    for (Request* r : {&mem, &disk}) {
      r->method = "POST";
      r->headers.Set("Content-Type", "multipart/form-data; boundary=B0");
    }
    mem.body = body;
    auto f = BodyFile::Create("");
    f->Append(body.data(), body.size());
    disk.bodyFile = f;
    ASSERT_NE(mem.File("f"), nullptr);
    ASSERT_NE(disk.File("f"), nullptr) << n;
    const FilePart& p = *disk.File("f");
    ASSERT_TRUE(p.file);
    EXPECT_TRUE(p.data.empty());
    EXPECT_EQ(p.Size(), n);
    std::string back(p.size, '\0');
    // Cutting the string to the count ReadAt returns makes a short read fail the comparison.
    back.resize(p.file->ReadAt(p.offset, back.data(), back.size()));
    // Compared inside EXPECT_TRUE so that a failure prints n and not strings of up to 2 MiB.
    EXPECT_TRUE(back == mem.File("f")->data && back == data) << n;
    EXPECT_EQ(p.filename, "x.zip");
    EXPECT_EQ(p.contentType, "application/zip");
    EXPECT_EQ(disk.FormValue("note"), "kept") << n;
    EXPECT_EQ(mem.FormValue("note"), "kept");
    EXPECT_EQ(disk.BodySize(), body.size());
  }
}
