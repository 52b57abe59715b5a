/*
 * Runs UISetLanguage over a table of requests and compares the status, the Location and the whole
 * Set-Cookie text with what each row expects. A row picks one of two configurations, the route's
 * locale, the host and the Referer, and gets a fresh handler, request and response, so no row
 * depends on another. The comparisons are exact, so a change in the order of cookie attributes or
 * in how the query is re-encoded fails here too.
 */
#include "handler/language.h"

#include <gtest/gtest.h>

using namespace handler;

TEST(UISetLanguage, StoresASupportedChoiceAndReturnsToThePage) {
  runtime::Config cloud;
  cloud.AppEnv = "prod";
  cloud.AppDomain = "tallowbrook.nz";
  runtime::Config sh;
  // Self-hosted, langCookieDomain gives an empty domain, so the expected cookie has no Domain
  // attribute although AppDomain is set and equals the host.
  sh.AppEnv = "self-hosted";
  sh.AppDomain = "tallowbrook";
  struct Case {
    const runtime::Config* cfg;
    const char* locale;
    const char* host;
    const char* referer;
    const char* cookie;  // "" when none is written
    const char* location;
  };
  std::vector<Case> cases = {
      {&sh, "ZH-hant", "tallowbrook", "", "tb_lang=zh-cn; Path=/; Max-Age=31536000; HttpOnly; Secure; SameSite=Lax",
       "/"},
      {&cloud, "mi", "www.tallowbrook.nz:443", "https://www.tallowbrook.nz/app/x?z=1&lang=en&a=2#top",
       "tb_lang=mi; Path=/; Domain=.tallowbrook.nz; Max-Age=31536000; HttpOnly; Secure; SameSite=Lax",
       "https://www.tallowbrook.nz/app/x?a=2&z=1#top"},
      {&cloud, "fr", "tallowbrook.nz", "http://tallowbrook.nz/faq?lang=fr", "", "http://tallowbrook.nz/faq"},
      {&cloud, "en", "tallowbrook.nz", "/relative/page",
       "tb_lang=en; Path=/; Domain=.tallowbrook.nz; Max-Age=31536000; HttpOnly; Secure; SameSite=Lax", "/"},
      // An address of the request's own host that does not parse is followed as it stands.
      {&cloud, "en", "other.example", "https://other.example/%zz?lang=en",
       "tb_lang=en; Path=/; Max-Age=31536000; HttpOnly; Secure; SameSite=Lax", "https://other.example/%zz?lang=en"},
      // Another site is never followed, however it is dressed up.
      {&cloud, "en", "other.example", "https://x.example/%zz?lang=en",
       "tb_lang=en; Path=/; Max-Age=31536000; HttpOnly; Secure; SameSite=Lax", "/"},
      {&cloud, "zh", "tallowbrook.nz", "https://evil.example/x",
       "tb_lang=zh-cn; Path=/; Domain=.tallowbrook.nz; Max-Age=31536000; HttpOnly; Secure; SameSite=Lax", "/"},
      {&cloud, "fr", "tallowbrook.nz", "https://tallowbrook.nz@evil.example/x", "", "/"},
      {&cloud, "fr", "tallowbrook.nz", "https://eviltallowbrook.nz/x", "", "/"},
      {&cloud, "fr", "tallowbrook.nz", "https://tallowbrook.nz.evil.example/x", "", "/"},
      {&cloud, "fr", "tallowbrook.nz", "javascript://tallowbrook.nz/%0aalert(1)", "", "/"},
      // The application's subdomains are this site too, with or without a port.
      {&cloud, "fr", "tallowbrook.nz", "https://Apply.TallowBrook.nz:8443/apply/?lang=mi", "",
       "https://Apply.TallowBrook.nz:8443/apply/"},
  };
  for (const auto& c : cases) {
    Handler h;
    h.Cfg = c.cfg;
    http::Request req;
    http::SetTarget(req, std::string("/set-language/") + c.locale);
    // No router runs here, so the locale the handler reads with Param is put in by hand.
    req.params = {{"locale", c.locale}};
    req.host = c.host;
    // An empty referer leaves the header unset, which must lead to "/".
    if (*c.referer) req.headers.Set("Referer", c.referer);
    http::Response res;
    UISetLanguage(h, req, res);
    EXPECT_EQ(res.status, 303) << c.locale;
    EXPECT_EQ(res.headers.Get("Location"), c.location) << c.referer;
    // For an unsupported locale such as fr the row holds "", which is what Get must give when no
    // cookie was written.
    EXPECT_EQ(res.headers.Get("Set-Cookie"), c.cookie) << c.locale;
  }
}
