// Tests of the authentication cookies.
#include "auth/cookies.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "auth/token.h"

using namespace auth;
using ::testing::ElementsAre;

namespace {
const std::string kSecret = "secret-secret-secret";
const std::string kOwner = "6f1c2e1a-3b4d-4c5e-8f60-718293a4b5c6";

// Gives the Set-Cookie lines in the order they were written, which the tests on clearing depend
// on.
std::vector<std::string> setCookies(const http::Response& res) { return res.headers.Values("Set-Cookie"); }
}  // namespace

TEST(Cookies, AncestorDomains) {
  EXPECT_TRUE(AncestorDomains("").empty());
  EXPECT_TRUE(AncestorDomains("tallowbrook").empty());
  EXPECT_EQ(AncestorDomains("b.c"), std::vector<std::string>({".b.c"}));
  // Four labels give three domains, longest first; the bare ".c" must not appear.
  EXPECT_EQ(AncestorDomains("x.a.b.c"), std::vector<std::string>({".x.a.b.c", ".a.b.c", ".b.c"}));
  // The session cookie's own single-label domain is added for clearing.
  EXPECT_EQ(SessionCookieDomains("tallowbrook"), std::vector<std::string>({".tallowbrook"}));
  EXPECT_EQ(SessionCookieDomains("a.b"), std::vector<std::string>({".a.b"}));
  EXPECT_TRUE(SessionCookieDomains("").empty());
}

TEST(Cookies, SecureOnlyForTLSOrExactForwardedHTTPS) {
  struct Case {
    bool tls;
    const char* xfp;
    bool secure;
  };
  // A null xfp leaves the header out altogether. "HTTPS" and "https, http" fail because the
  // comparison is exact, with no case folding and no list parsing.
  for (auto c : std::initializer_list<Case>{{true, nullptr, true},
                                            {false, "https", true},
                                            {false, "HTTPS", false},
                                            {false, "https, http", false},
                                            {false, nullptr, false}}) {
    http::Request req;
    req.tls = c.tls;
    if (c.xfp) req.headers.Set("X-Forwarded-Proto", c.xfp);
    EXPECT_EQ(IsSecureRequest(req), c.secure) << c.tls << " " << (c.xfp ? c.xfp : "-");
  }
}

TEST(Cookies, SessionCookieHostOnlyOrOnTheDomainAfterAHostOnlyClear) {
  http::Request req;
  http::Response none;
  SetSessionCookie(none, req, kOwner, kSecret, "");
  auto one = setCookies(none);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].find("Domain"), std::string::npos);
  // The token differs from run to run, so only the attributes after it are compared. 28800 seconds
  // are eight hours.
  EXPECT_NE(one[0].find("; Path=/; Max-Age=28800; HttpOnly; SameSite=Lax"), std::string::npos) << one[0];

  // From here on the request counts as TLS, so both cookies below must carry Secure.
  req.tls = true;
  http::Response dom;
  SetSessionCookie(dom, req, kOwner, kSecret, "a.b", 1700000000);
  auto two = setCookies(dom);
  ASSERT_EQ(two.size(), 2u);
  // The clearing copy has to come first and has no Domain; its value is empty, so the whole line
  // can be compared.
  EXPECT_EQ(two[0], "tb_session=; Path=/; Max-Age=0; HttpOnly; Secure; SameSite=Lax");
  EXPECT_NE(two[1].find("; Path=/; Domain=a.b; Max-Age=28800; HttpOnly; Secure; SameSite=Lax"), std::string::npos)
      << two[1];
  // "tb_session=" is 11 characters long, so the token starts at index 11 and its length is the
  // position of the first ";" minus 11.
  std::string token = two[1].substr(std::string("tb_session=").size(), two[1].find(';') - 11);
  auto v = VerifyTokenWithIssuedAt(token, kSecret);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->ownerID, kOwner);
  // The start passed to SetSessionCookie must come back out of the token unchanged, not replaced
  // by the time of signing.
  EXPECT_EQ(v->sessionStart, 1700000000);
}

TEST(Cookies, ClearEverywhereReachesTheSelfHostedDomainCopy) {
  http::Request req;
  http::Response self;
  // A single-label name has no ancestor domains, so the second line exists only because
  // SessionCookieDomains adds the name itself.
  ClearEverywhere(self, req, kSessionCookie, "tallowbrook");
  EXPECT_THAT(setCookies(self),
              ElementsAre("tb_session=; Path=/; Max-Age=0; HttpOnly; SameSite=Lax",
                          "tb_session=; Path=/; Domain=tallowbrook; Max-Age=0; HttpOnly; SameSite=Lax"));
  http::Response three;
  // Any cookie name can be cleared this way: the host-only line comes first, then a.b.c, then b.c,
  // and none for c alone.
  ClearEverywhere(three, req, kDeviceCookie, "a.b.c");
  EXPECT_THAT(setCookies(three), ElementsAre("tb_device=; Path=/; Max-Age=0; HttpOnly; SameSite=Lax",
                                             "tb_device=; Path=/; Domain=a.b.c; Max-Age=0; HttpOnly; SameSite=Lax",
                                             "tb_device=; Path=/; Domain=b.c; Max-Age=0; HttpOnly; SameSite=Lax"));
}

TEST(Cookies, ApplicantAdminPendingAndDeviceCookies) {
  http::Request req;
  http::Response res;
  ClearApplicantCookie(res, req);
  auto c = setCookies(res);
  // With no domain the host-only clear is written once, not twice.
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0], "tb_applicant=; Path=/; Max-Age=0; HttpOnly; SameSite=Lax");

  http::Response app;
  SetApplicantCookie(app, req, "profile-1", kSecret, "example.nz");
  // 3900 seconds are 65 minutes; the domain is written as it was given, without a dot.
  EXPECT_NE(setCookies(app)[0].find("Domain=example.nz; Max-Age=3900"), std::string::npos);
  http::Response adm;
  SetAdminCookie(adm, req, "session-secret");
  // The secret is written as it stands, not signed or wrapped, and this is the one cookie here
  // with SameSite=Strict.
  EXPECT_EQ(setCookies(adm)[0], "tb_admin=session-secret; Path=/; Max-Age=43200; HttpOnly; SameSite=Strict");
  EXPECT_EQ(http::FormatSetCookie(pendingCookie("t", req)),
            "tb_2fa_pending=t; Path=/; Max-Age=300; HttpOnly; SameSite=Lax");
  // 1209600 seconds are 14 days of 86400, against 300 seconds for the pending cookie above.
  EXPECT_EQ(http::FormatSetCookie(deviceCookie("t", req)),
            "tb_device=t; Path=/; Max-Age=1209600; HttpOnly; SameSite=Lax");
}

TEST(Cookies, KnownDeviceNeedsTheFirstDeviceCookieForThatOwner) {
  // Both tokens are properly signed with the same key, so only the owner they name can tell them
  // apart.
  const std::string mine = SignDeviceToken(kOwner, kSecret);
  const std::string other = SignDeviceToken("someone-else", kSecret);
  struct Case {
    std::string cookie;
    bool known;
  };
  // With two device cookies only the first is looked at, so the owner's own token in second place
  // does not help. A pending token for the right owner and under the same key is refused too: the
  // kind of token counts, not just its signature.
  for (const auto& c : std::vector<Case>{{"", false},
                                         {"tb_device=" + mine, true},
                                         {"tb_device=" + other, false},
                                         {"tb_device=" + other + "; tb_device=" + mine, false},
                                         {"tb_device=" + SignPendingToken(kOwner, kSecret), false},
                                         {"tb_device=garbage", false}}) {
    http::Request req;
    if (!c.cookie.empty()) req.headers.Set("Cookie", c.cookie);
    EXPECT_EQ(isKnownDevice(req, kOwner, kSecret), c.known) << c.cookie;
  }
}

TEST(Cookies, ExtractSubdomain) {
  struct Case {
    const char* host;
    const char* want;
  };
  // The first case covers lower-casing and port removal together. The empty results cover "www",
  // the bare domain, two labels, and a hyphen at either end; a hyphen inside, as in "a-1", is
  // allowed.
  for (auto c : std::initializer_list<Case>{{"Acme.Example.NZ:8443", "acme"},
                                            {"acme.example.nz", "acme"},
                                            {"www.example.nz", ""},
                                            {"example.nz", ""},
                                            {"a.b.example.nz", ""},
                                            {"acme-.example.nz", ""},
                                            {"-acme.example.nz", ""},
                                            {"a-1.example.nz", "a-1"},
                                            {"", ""}})
    EXPECT_EQ(ExtractSubdomain(c.host, "example.nz"), c.want) << c.host;
  // 250 characters plus the 11 of ".example.nz" make 261, over the 255 allowed for the whole host.
  EXPECT_EQ(ExtractSubdomain(std::string(250, 'a') + ".example.nz", "example.nz"), "");
  // With no application domain there is nothing to be a subdomain of, so a well-formed host gives
  // an empty label too.
  EXPECT_EQ(ExtractSubdomain("acme.tallowbrook", ""), "");
}
