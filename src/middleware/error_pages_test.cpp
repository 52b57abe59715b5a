// Error pages for browsers, JSON and htmx left alone; cookies made host-only off the domain.
#include "middleware/error_pages.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace middleware {
namespace {

// Runs a single middleware around h, with no router or recoverer, so the response shows that
// middleware's work alone. Changes it makes to req stay visible to the caller.
http::Response errorPagesServe(const http::Middleware& m, http::Request& req, const http::HandlerFunc& h) {
  http::Response res;
  m(req, res, h);
  return res;
}

// Each case varies method, Accept, htmx, status and the handler's type, and says whether a page
// must replace the answer. The status has to survive in both outcomes.
TEST(ErrorPages, BrowsersGetPagesOthersKeepTheAnswer) {
  struct Case {
    const char* method;
    const char* accept;
    bool hx;
    int status;
    const char* type;  // of the handler's answer
    bool page;
  };
  const Case cases[] = {
      {"GET", "text/html,application/xhtml+xml,*/*;q=0.8", false, 404, "text/plain; charset=utf-8", true},
      {"GET", "text/html", false, 405, "", true},  // the router's empty 405
      {"POST", "text/html", false, 422, "text/plain; charset=utf-8", true},
      {"GET", "text/html", false, 500, "text/plain; charset=utf-8", true},
      {"GET", "text/html", false, 200, "text/plain; charset=utf-8", false},
      {"GET", "text/html", false, 303, "", false},
      {"GET", "application/json", false, 404, "text/plain; charset=utf-8", false},
      {"GET", "*/*", false, 404, "text/plain; charset=utf-8", false},  // curl
      {"GET", "text/html", false, 404, "application/json", false},
      {"GET", "text/html", true, 404, "text/plain; charset=utf-8", false},  // htmx swaps its own errors
      {"HEAD", "text/html", false, 404, "text/plain; charset=utf-8", false},
  };
  for (const auto& c : cases) {
    http::Request req;
    req.method = c.method;
    http::SetTarget(req, "/nowhere");
    req.headers.Set("Accept", c.accept);
    if (c.hx) req.headers.Set("HX-Request", "true");
    http::Response res = errorPagesServe(ErrorPages(), req, [&](http::Request&, http::Response& r) {
      r.status = c.status;
      // An empty type leaves the header unset, which ErrorPages treats like plain text.
      if (*c.type) r.headers.Set("Content-Type", c.type);
      // The 405 and 303 cases have no body, so the 405 also shows that a page is made when there
      // is no message to put in it.
      if (c.status != 405 && c.status != 303) r.body = "tenancy <not> found\n";
    });
    std::string what = std::string(c.method) + " " + c.accept + " " + std::to_string(c.status) + " " + c.type;
    EXPECT_EQ(res.status, c.status) << what;
    if (!c.page) {
      // The marker is lower case as html::ErrorPage writes it; finding it would mean that an
      // answer meant to stay was replaced.
      EXPECT_EQ(res.body.find("<!doctype html>"), std::string::npos) << what;
      continue;
    }
    EXPECT_EQ(res.headers.Get("Content-Type"), "text/html; charset=utf-8") << what;
    // rfind with position 0 matches only at the very start, so nothing may come before the
    // doctype.
    EXPECT_EQ(res.body.rfind("<!doctype html><html lang=\"en\"", 0), 0u) << what;
    EXPECT_NE(res.body.find("<title>"), std::string::npos) << what;
    EXPECT_NE(res.body.find("href=\"/\""), std::string::npos) << "a way back: " << what;
    // A client error shows the handler's message (escaped); a server error never does.
    EXPECT_EQ(res.body.find("tenancy &lt;not&gt; found") != std::string::npos, c.status == 404 || c.status == 422)
        << what;
  }
}

// Writes cookies in both ways a handler can, straight into the headers and through SetCookie, and
// looks at them during and after the handler.
TEST(HostOnlyCookies, DomainDroppedOnlyOffTheSiteDomain) {
  struct Case {
    const char* host;
    bool keepsDomain;
  };
  // The first three match with a port, in mixed case and as a subdomain. The others are an IPv4
  // address, an IPv6 address in brackets and a name that only ends in the same letters, which must
  // not count as a subdomain.
  const Case cases[] = {
      {"tallowbrook:8443", true},  {"TallowBrook", true}, {"apply.tallowbrook:8443", true},
      {"127.0.1.120:8443", false}, {"[::1]:8443", false}, {"eviltallowbrook", false},
  };
  for (const auto& c : cases) {
    http::Request req;
    http::SetTarget(req, "/login");
    req.host = c.host;
    // The cookies as they stand while the handler runs: what the head of an answer it streams carries.
    std::vector<std::string> during;
    http::Response res =
        errorPagesServe(HostOnlyCookiesOffDomain("tallowbrook"), req, [&](http::Request&, http::Response& r) {
          r.headers.Add("Set-Cookie",
                        "tb_csrf=ab; Path=/; Domain=.tallowbrook; Max-Age=86400; Secure; SameSite=Strict");
          r.headers.Add("Set-Cookie", "tb_lang=mi; Path=/");
          // Clears the session without a Domain and then sets it with one. In a browser these are
          // two different cookies unless the second becomes host-only as well.
          r.SetCookie({.name = "tb_session", .value = "", .path = "/", .maxAge = -1});
          r.SetCookie({.name = "tb_session", .value = "tok", .path = "/", .domain = "tallowbrook", .maxAge = 60});
          // Taken at the end of the handler, before the middleware rewrites the finished headers,
          // so it shows what SetCookie did by itself under hostOnlyCookies.
          during = r.headers.Values("Set-Cookie");
        });
    auto cookies = res.headers.Values("Set-Cookie");
    // ASSERT stops the test here, since the checks below index up to 3. Four cookies in and four
    // out also shows that none is merged or lost.
    ASSERT_EQ(cookies.size(), 4u) << c.host;
    ASSERT_EQ(during.size(), 4u) << c.host;
    if (c.keepsDomain) {
      EXPECT_EQ(cookies[0], "tb_csrf=ab; Path=/; Domain=.tallowbrook; Max-Age=86400; Secure; SameSite=Strict")
          << c.host;
    } else {
      // Only the Domain part goes; the other attributes keep their order and spacing.
      EXPECT_EQ(cookies[0], "tb_csrf=ab; Path=/; Max-Age=86400; Secure; SameSite=Strict") << c.host;
    }
    EXPECT_EQ(cookies[1], "tb_lang=mi; Path=/") << c.host;
    // The session's clear, then its new value: off the domain both host-only, already while the
    // handler runs, so a browser there keeps the new value.
    EXPECT_EQ(cookies[2].find("Domain"), std::string::npos) << c.host << ": " << cookies[2];
    EXPECT_TRUE(cookies[3].starts_with("tb_session=tok;")) << c.host << ": " << cookies[3];
    EXPECT_EQ(cookies[3].find("Domain=") != std::string::npos, c.keepsDomain) << c.host << ": " << cookies[3];
    // The same expectation as for the finished answer, because a streamed head is already sent
    // when the middleware gets its second turn.
    EXPECT_EQ(during[3].find("Domain=") != std::string::npos, c.keepsDomain) << c.host << ": " << during[3];
  }
}

}  // namespace
}  // namespace middleware
