// Tests of the locale middleware on requests: the context it fills, the tb_lang cookie and Vary.
#include "i18n/middleware.h"

#include <gtest/gtest.h>

#include "i18n/i18n.h"

namespace i18n {
namespace {

struct Result {
  std::string locale, path;
  http::Response res;
};

// Sends one GET through the middleware and returns what the handler saw along with the response.
// An empty cookie or accept argument leaves that header out altogether, so the request looks like
// one that never had it.
Result serve(std::string_view target, std::string_view cookie = "", std::string_view accept = "",
             std::string_view host = "tallowbrook", std::string_view sharedDomain = "") {
  http::Request req;
  req.method = "GET";
  req.host = std::string(host);
  EXPECT_TRUE(http::SetTarget(req, target));
  if (!cookie.empty()) req.headers.Add("Cookie", cookie);
  if (!accept.empty()) req.headers.Add("Accept-Language", accept);
  Result r;
  // The handler copies the context into r while it runs, which shows that locale and path were set
  // before the handler was called.
  auto h = http::Chain({Middleware(std::string(sharedDomain))}, [&](http::Request& q, http::Response& res) {
    r.locale = q.ctx.locale;
    r.path = q.ctx.requestPath;
    res.Write(T(q.ctx.locale, "btn.save"));
  });
  h(req, r.res);
  return r;
}

TEST(LocaleMiddleware, ChoosesLocaleAndRemembersAnExplicitChoice) {
  // The query value decodes to " ZH-TW ". Trimming and lower-casing give "zh-tw", the "zh-" prefix
  // maps it to "zh-cn", and it outranks the mi cookie.
  auto r = serve("/app/properties?lang=%20ZH-TW%20", "tb_lang=mi");
  EXPECT_EQ(r.locale, "zh-cn");
  EXPECT_EQ(r.path, "/app/properties");
  EXPECT_EQ(r.res.headers.Values("Set-Cookie"),
            std::vector<std::string>{"tb_lang=zh-cn; Path=/; Max-Age=31536000; HttpOnly; Secure; SameSite=Lax"});

  // "mi-NZ" is no supported code, as only "mi" and "mri" match, so the next item decides. A locale
  // taken from the header is not stored.
  r = serve("/", "", "mi-NZ, en;q=0.5");
  EXPECT_EQ(r.locale, "en");
  EXPECT_FALSE(r.res.headers.Has("Set-Cookie"));

  // "fr" normalises to "", which is written to the cookie, and the locale then comes from the old
  // cookie before the header's zh is tried.
  r = serve("/?lang=fr", "tb_lang=mi", "zh");
  EXPECT_EQ(r.locale, "mi");  // the request still reads the cookie it came with
  EXPECT_EQ(r.res.headers.Get("Set-Cookie"), "tb_lang=; Path=/; Max-Age=31536000; HttpOnly; Secure; SameSite=Lax");

  r = serve("/?lang=pseudo");
  EXPECT_EQ(r.res.body, pseudoTransform("Save"));

  r = serve("/plain");
  EXPECT_EQ(r.locale, "en");
  EXPECT_FALSE(r.res.headers.Has("Set-Cookie"));
}

TEST(LocaleMiddleware, CookieDomainOnlyUnderTheSharedDomain) {
  // The port is dropped first; "pm.tallowbrook.nz" then ends with ".tallowbrook.nz" and gets the
  // shared Domain.
  auto r = serve("/?lang=mi", "", "", "pm.tallowbrook.nz:8443", "tallowbrook.nz");
  EXPECT_EQ(r.res.headers.Get("Set-Cookie"),
            "tb_lang=mi; Path=/; Domain=.tallowbrook.nz; Max-Age=31536000; HttpOnly; Secure; "
            "SameSite=Lax");
  r = serve("/?lang=mi", "", "", "other.example", "tallowbrook.nz");
  EXPECT_EQ(r.res.headers.Get("Set-Cookie").find("Domain"), std::string::npos);
}

TEST(LocaleMiddleware, VaryAlwaysNamesCookieOnce) {
  http::Request req;
  req.method = "GET";
  ASSERT_TRUE(http::SetTarget(req, "/"));
  http::Response res;
  res.headers.Add("Vary", "Accept-Encoding");
  // Called directly rather than through serve, so that the response can hold a Vary line
  // beforehand. The second addVary finds "Cookie" and adds no duplicate.
  Middleware("")(req, res, [](http::Request&, http::Response&) {});
  EXPECT_EQ(res.headers.Values("Vary"), (std::vector<std::string>{"Accept-Encoding", "Cookie"}));

  http::Response replaced;
  // Set throws away the "Cookie" added before the handler ran; only the call after next puts it
  // back.
  Middleware("")(req, replaced, [](http::Request&, http::Response& res) { res.headers.Set("Vary", "Origin"); });
  EXPECT_EQ(replaced.headers.Values("Vary"), (std::vector<std::string>{"Origin", "Cookie"}));
}

TEST(SetLangCookie, WritesOnlySupportedCodes) {
  http::Request req;
  req.host = "tallowbrook";
  http::Response res;
  // The whole text has to match a code, so a code followed by cookie attributes matches none, and
  // no part of the input reaches the header.
  SetLangCookie(res, req, "mi; Domain=evil.example", "");
  EXPECT_EQ(res.headers.Get("Set-Cookie"), "tb_lang=; Path=/; Max-Age=31536000; HttpOnly; Secure; SameSite=Lax");
}

}  // namespace
}  // namespace i18n
