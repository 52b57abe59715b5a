// Country detection, the request context and the middleware.
#include <gtest/gtest.h>

#include "jurisdiction/context.h"
#include "jurisdiction/detect.h"

namespace jurisdiction {
namespace {

// Each row goes through all four ways of asking, so the order of the rules and the handling of the
// default are checked on the same inputs.
TEST(Detect, Rules) {
  struct Row {
    const char* host;
    const char* path;
    const char* header;
    const char* param;
    const char* want;
    // Differs from want only in rows where path, host, header and parameter all leave the country
    // open, such as "/australia" or the header "au".
    const char* wantWithDefaultAU;
  };
  // Several rows set rules against each other: "tallowbrook.au" stays "AU" against an "NZ" header,
  // and "foo.nz" stays "NZ" against an "AU" one, yet the path "/au" beats the host "foo.nz:443".
  const Row rows[] = {
      {"x.com.au:8443", "/", "", "", "AU", "AU"},
      {"X.COM.AU", "/", "", "", "AU", "AU"},
      {"tallowbrook.au", "/", "NZ", "NZ", "AU", "AU"},
      {"au.tallowbrook.nz", "/", "", "", "AU", "AU"},
      {"apply-au.tallowbrook.nz", "/", "", "", "AU", "AU"},
      {"foo.nz", "/", "AU", "AU", "NZ", "NZ"},
      {"foo.nz:443", "/au", "", "", "AU", "AU"},
      {"localhost", "/au", "", "", "AU", "AU"},
      {"localhost", "/au/x", "", "", "AU", "AU"},
      {"localhost", "/australia", "", "", "NZ", "AU"},
      {"localhost", "/aux/au", "", "", "NZ", "AU"},
      {"localhost", "/", "AU", "", "AU", "AU"},
      {"localhost", "/", "NZ", "AU", "NZ", "NZ"},
      {"localhost", "/", "au", "", "NZ", "AU"},
      {"localhost", "/", " AU", "", "NZ", "AU"},
      {"localhost", "/", "", "AU", "AU", "AU"},
      {"localhost", "/", "XX", "NZ", "NZ", "NZ"},
      {"localhost:8080", "/", "", "", "NZ", "AU"},
      {"", "", "", "", "NZ", "AU"},
      {"au.example.com:80", "/", "", "", "AU", "AU"},
      {"[::1]:8443", "/", "", "", "NZ", "AU"},
  };
  for (const Row& r : rows) {
    DetectInput in{r.host, r.path, r.header, r.param};
    EXPECT_EQ(detectCountry(in), r.want) << r.host << " " << r.path << " " << r.header << " " << r.param;
    EXPECT_EQ(detectCountryWithDefault(in, "AU"), r.wantWithDefaultAU) << r.host << " " << r.path;
    EXPECT_EQ(detectCountryWithDefault(in, "au"), r.want) << "only an exact default counts";
    // "NZ" is also the last fallback, so configuring it must change no row.
    EXPECT_EQ(detectCountryWithDefault(in, "NZ"), r.want);
  }
}

// Addresses are compared, not contents: the context has to hand back the registry's own record,
// not a copy.
TEST(Context, WithoutDetectionMeansNewZealand) {
  http::RequestContext ctx;
  EXPECT_EQ(&FromContext(ctx), &GetByCode("NZ"));
  EXPECT_EQ(CountryFromContext(ctx), "NZ");
  EXPECT_TRUE(IsNZ(ctx));
  EXPECT_FALSE(IsAU(ctx));

  // Victoria's code differs from its country, which shows that CountryFromContext answers "AU" and
  // not "VIC".
  WithJurisdiction(ctx, GetByCode("VIC"));
  EXPECT_EQ(&FromContext(ctx), &GetByCode("VIC"));
  EXPECT_EQ(CountryFromContext(ctx), "AU");
  EXPECT_FALSE(IsNZ(ctx));
  EXPECT_TRUE(IsAU(ctx));
}

TEST(Middleware, TagsTheRequestBeforeTheNextHandler) {
  struct Row {
    const char* host;
    const char* target;
    const char* header;
    // Empty picks the middleware without a default.
    std::string defaultCountry;
    const char* want;
  };
  // Detection settles only the country, so every Australian row ends at Queensland's record,
  // "QLD".
  const Row rows[] = {
      {"x.com.au:8443", "/app/properties", "", "", "QLD"},
      {"tallowbrook", "/au/pricing", "", "", "QLD"},
      {"tallowbrook", "/?country=AU", "", "", "QLD"},
      {"tallowbrook", "/?country=NZ&country=AU", "", "", "NZ"},
      {"tallowbrook", "/", "AU", "", "QLD"},
      {"foo.nz", "/?country=AU", "AU", "AU", "NZ"},
      {"tallowbrook", "/", "", "AU", "QLD"},
      {"tallowbrook", "/", "", "", "NZ"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.host) + r.target);
    http::Request req;
    ASSERT_TRUE(http::SetTarget(req, r.target));
    req.host = r.host;
    // An empty string leaves the header off altogether, so those rows test an absent header.
    if (*r.header) req.headers.Set("X-Country", r.header);
    http::Response res;
    const Config* seen = nullptr;
    http::Middleware mw = r.defaultCountry.empty() ? DetectMiddleware() : DetectMiddlewareWithDefault(r.defaultCountry);
    // The record is read inside the next handler; a check made only afterwards would also pass if
    // the tag were set too late. If the handler is never called, seen stays null and the assertion
    // below stops the test.
    mw(req, res, [&](http::Request& q, http::Response&) { seen = q.ctx.jurisdiction; });
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->Code, r.want);
    EXPECT_EQ(&FromContext(req.ctx), seen);
  }
}

}  // namespace
}  // namespace jurisdiction
