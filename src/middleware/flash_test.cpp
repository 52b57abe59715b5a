#include "middleware/flash.h"

#include <gtest/gtest.h>

#include "http/url.h"

using namespace middleware;

TEST(FlashToContext, FirstValueStoredAsReceived) {
  struct Case {
    const char* target;
    const char* want;
  };
  for (auto c :
       {Case{"/app/?flash=ERR%3Aflash.x", "ERR:flash.x"}, Case{"/app/?flash=a&flash=b", "a"}, Case{"/app/?flash=", ""},
        Case{"/app/?flashErr=auth.session_expired", ""}, Case{"/app/?flash=%25n%25s%25x%7Ca", "%n%s%x|a"},
        // A refusal's catalogue key in flashErr reads as an error; other text does not.
        Case{"/app/?flashErr=flash.demo_read_only", "ERR:flash.demo_read_only"},
        Case{"/app/?flashErr=flash.x%20Call%20us", ""}}) {
    http::Request req;
    http::SetTarget(req, c.target);
    http::Response res;
    std::string seen = "unset";
    FlashToContext()(req, res, [&](http::Request& r, http::Response&) { seen = r.ctx.flash; });
    EXPECT_EQ(seen, c.want) << c.target;
  }
}

namespace {

struct FlashServed {
  http::Response res;
  std::string flash, flashErr, rawQuery;
  std::string cookie() const {
    for (auto& v : res.headers.Values("Set-Cookie"))
      if (v.rfind("tb_flash=", 0) == 0) return v.substr(9, v.find(';') - 9);
    return {};
  }
};

// A request through SignedFlashes whose handler reads the flash values and may answer a redirect.
FlashServed flashServe(const std::string& target, const std::string& cookie = "", const std::string& redirect = "",
                       const std::string& header = "Location",
                       runtime::TimePoint now = runtime::TimePoint(std::chrono::seconds(1767000000))) {
  static runtime::FakeClock clock{now};
  clock.Set(now);
  http::Request req;
  req.method = "GET";
  http::SetTarget(req, target);
  if (!cookie.empty()) req.headers.Add("Cookie", "tb_flash=" + cookie);
  FlashServed s;
  SignedFlashes("secret", "tallowbrook.nz", clock)(req, s.res, [&](http::Request& r, http::Response& res) {
    s.flash = r.Query("flash");
    s.flashErr = r.Query("flashErr");
    s.rawQuery = r.rawQuery;
    if (!redirect.empty()) {
      res.status = 303;
      res.headers.Set(header, redirect);
    }
  });
  return s;
}

}  // namespace

TEST(SignedFlashes, OnlyKeysAndTheServersOwnSignedTextsReachTheHandler) {
  // A link's own words are removed before any handler reads them; the rest of the query stays.
  auto forged = flashServe("/login?next=%2Fapp%2F&flash=Call%200800%20123&flashErr=Your+account+is+suspended");
  EXPECT_EQ(forged.flash, "");
  EXPECT_EQ(forged.flashErr, "");
  EXPECT_EQ(forged.rawQuery, "next=%2Fapp%2F");
  // Catalogue keys pass as they are, with the error prefix too; a key with arguments is text.
  for (const char* key : {"flash.share_revoked", "ERR:flash.share_revoked"})
    EXPECT_EQ(flashServe("/app/?flash=" + http::QueryEscape(key)).flash, key);
  EXPECT_EQ(flashServe("/app/?flashErr=auth.session_expired").flashErr, "auth.session_expired");
  EXPECT_EQ(flashServe("/app/?flash=flash.no_such_key_here").flash, "");
  EXPECT_EQ(flashServe("/app/?flash=flash.bank_synced%7CCall%200800%7C1%7C1").flash, "");

  // The server's own redirect with text signs it in a short-lived HttpOnly cookie, never the URL.
  auto own = flashServe("/app/settings", "", "/app/settings?flashErr=Landlord+number+is+required#bond");
  const std::string signature = own.cookie();
  ASSERT_FALSE(signature.empty());
  EXPECT_EQ(own.res.headers.Get("Location"), "/app/settings?flashErr=Landlord+number+is+required#bond");
  const std::string setCookie = own.res.headers.Values("Set-Cookie").front();
  EXPECT_NE(setCookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(setCookie.find("Max-Age=300"), std::string::npos);
  EXPECT_NE(setCookie.find("Domain=.tallowbrook.nz"), std::string::npos);
  // A key needs no signature; htmx's redirect header is signed as the Location is.
  EXPECT_EQ(flashServe("/app/x", "", "/app/?flash=flash.share_revoked").cookie(), "");
  EXPECT_FALSE(flashServe("/app/x", "", "/app/?flash=Saved+3+rows", "HX-Redirect").cookie().empty());

  // The signed text shows in the browser that got the cookie, within its lifetime, for that text only.
  EXPECT_EQ(flashServe("/app/settings?flashErr=Landlord+number+is+required", signature).flashErr,
            "Landlord number is required");
  EXPECT_EQ(flashServe("/app/settings?flashErr=Landlord+number+is+wrong", signature).flashErr, "");
  EXPECT_EQ(flashServe("/app/settings?flash=Landlord+number+is+required", signature).flash, "")
      << "the other parameter";
  EXPECT_EQ(flashServe("/app/settings?flashErr=Landlord+number+is+required", signature, "", "Location",
                       runtime::TimePoint(std::chrono::seconds(1767000000 + 301)))
                .flashErr,
            "");
  for (std::string bad : {std::string("x"), signature + "x", "1767000000." + std::string(32, '0'), std::string()})
    EXPECT_EQ(flashServe("/app/settings?flashErr=Landlord+number+is+required", bad).flashErr, "") << bad;
  // Another secret's signature is none.
  runtime::FakeClock clock{runtime::TimePoint(std::chrono::seconds(1767000000))};
  http::Request req;
  http::SetTarget(req, "/app/settings?flashErr=Landlord+number+is+required");
  req.headers.Add("Cookie", "tb_flash=" + signature);
  http::Response res;
  std::string seen = "unset";
  SignedFlashes("other", "", clock)(req, res, [&](http::Request& r, http::Response&) { seen = r.Query("flashErr"); });
  EXPECT_EQ(seen, "");
}
