// The ID-token check against the loopback fake of Google: every forged or foreign token is
// refused, a good one gives its identity, keys and discovery are fetched once while cached and
// again for a rotated key, the code exchange refuses used, foreign and mis-addressed codes.
#include <gtest/gtest.h>

#include "auth/input_rules.h"
#include "http/url.h"
#include "oidc/oidc.h"
#include "oidc/testing/fake_google.h"

namespace {

using oidcfake::FakeGoogle;
using json = nlohmann::json;

// Runs the real HTTP client against a local fake provider, with both reading one fake clock, so
// that expiry and refetch limits are tested by moving time and not by waiting. The tests mint
// tokens or obtain codes from the fake, pass them to the client, and count the fetches the fake
// saw. The order of the members matters: the fake takes the clock's address, and make() needs the
// fake's discovery address and the clock, so client has to come last.
struct Env {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  FakeGoogle fake{"client-1", "secret-1", &clock};
  std::shared_ptr<oidc::Client> client = make("client-1", "secret-1");
  // Each call gives a client with an empty cache of its own, so a test can set other credentials
  // against the same fake.
  std::shared_ptr<oidc::Client> make(std::string id, std::string secret) {
    oidc::Settings s;
    s.clientID = std::move(id);
    s.clientSecret = std::move(secret);
    s.discoveryURL = fake.discoveryURL();
    s.clock = &clock;
    return oidc::NewHTTPClient(s);
  }
};

TEST(OIDC, NonceIsTheHashOfTheCookie) {
  EXPECT_EQ(auth::oauthNonceHash("AAECAwQFBgcICQoLDA0ODw"), "XSYR1aTdK0Cyd9_bXs9bSYGRUNfVxi9O75YMsMJNsgw");
  const std::string s = auth::randomState();
  // 22 characters is what 16 bytes come to in unpadded base64url: 128 bits at 6 a character,
  // rounded up.
  EXPECT_EQ(s.size(), 22u);
  EXPECT_EQ(s.find_first_of("=+/"), std::string::npos);
}

TEST(OIDC, AllowedURLsAndCacheLifetimes) {
  EXPECT_TRUE(oidc::AllowedURL("https://accounts.google.com/x"));
  EXPECT_TRUE(oidc::AllowedURL("http://127.0.0.1:9/x"));
  EXPECT_TRUE(oidc::AllowedURL("http://localhost/x"));
  EXPECT_TRUE(oidc::AllowedURL("http://[::1]:80/"));
  EXPECT_FALSE(oidc::AllowedURL("http://accounts.google.com/x"));
  // The host merely begins with a loopback address, which a prefix comparison would let through.
  EXPECT_FALSE(oidc::AllowedURL("http://127.0.0.1.evil.test/x"));
  EXPECT_FALSE(oidc::AllowedURL("ftp://127.0.0.1/"));
  EXPECT_EQ(oidc::CacheSeconds("public, max-age=21600, must-revalidate"), 21600);
  EXPECT_EQ(oidc::CacheSeconds("max-age=9999999"), 86400);
  EXPECT_EQ(oidc::CacheSeconds("no-store"), 0);
  EXPECT_EQ(oidc::CacheSeconds(""), 0);
}

// The whole string is compared, which pins the order of the parameters as well as the escaping of
// the redirect address, such as ':' to %3A.
TEST(OIDC, AuthorizationURLHasTheQueryInOrder) {
  Env e;
  std::string url = e.client->AuthorizationURL({"https://tb.test/callback/google", "STATE", "NONCE"});
  EXPECT_EQ(url,
            e.fake.origin() +
                "/o/oauth2/v2/auth?access_type=online&client_id=client-1&nonce=NONCE&redirect_uri=https%3A%2F%2Ftb."
                "test%2Fcallback%2Fgoogle&response_type=code&scope=openid+email+profile&state=STATE");
}

TEST(OIDC, RefusedTokens) {
  Env e;
  oidcfake::Identity id;
  const std::string nonce = "n-1";
  // A good token first: the check passes and gives the identity as the token holds it.
  oidc::Identity got = e.client->VerifyIDToken(e.fake.mint(e.fake.claims(id, nonce)), nonce);
  EXPECT_EQ(got.sub, id.sub);
  EXPECT_EQ(got.email, id.email);
  EXPECT_EQ(got.name, id.name);

  // The fake clock stands still, so the cases one second either side of the 60 s leeway give the
  // same result however slowly the test runs.
  const long long now = std::chrono::duration_cast<std::chrono::seconds>(e.clock.Now().time_since_epoch()).count();
  // One change to an otherwise good token. A null override leaves the client no string or number
  // to read, so it counts as a missing claim. profile marks the cases that must end in
  // ProfileError rather than a plain Error.
  struct Case {
    const char* name;
    json overrides;
    std::string alg = "RS256", kid;
    bool profile = false;
  };
  const std::vector<Case> cases = {
      {"alg none", {}, "none"},
      {"HS256 keyed with the public key", {}, "HS256"},
      {"unknown kid", {}, "RS256", "kid-unknown"},
      {"Google's issuer against the fake", {{"iss", "https://accounts.google.com"}}},
      {"no issuer", {{"iss", nullptr}}},
      {"another audience", {{"aud", "client-2"}, {"azp", "client-2"}}},
      {"an audience array without azp", {{"aud", json::array({"client-1", "client-2"})}, {"azp", nullptr}}},
      {"azp of another client", {{"azp", "client-2"}}},
      {"expired 61 s ago", {{"exp", now - 61}}},
      {"issued 61 s ahead", {{"iat", now + 61}}},
      {"no exp", {{"exp", nullptr}}},
      {"another flow's nonce", {{"nonce", "n-2"}}},
      {"no nonce", {{"nonce", nullptr}}},
      {"email_verified false", {{"email_verified", false}}, "RS256", "", true},
      {"email_verified as text", {{"email_verified", "true"}}, "RS256", "", true},
      {"no email", {{"email", ""}}, "RS256", "", true},
      {"no sub", {{"sub", nullptr}}, "RS256", "", true},
  };
  for (const auto& c : cases) {
    const std::string token = e.fake.mint(e.fake.claims(id, nonce, c.overrides), c.alg, c.kid);
    // ProfileError derives from Error, so its handler has to stand first or the plain one would
    // take both kinds.
    try {
      e.client->VerifyIDToken(token, nonce);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const oidc::ProfileError&) {
      EXPECT_TRUE(c.profile) << c.name << ": a profile error";
    } catch (const oidc::Error& err) {
      EXPECT_FALSE(c.profile) << c.name << ": " << err.what();
    }
  }
  // Within the leeway: expired 59 s ago, an audience array with azp, issued 59 s ahead.
  for (const json& o : {json{{"exp", now - 59}}, json{{"aud", json::array({"client-2", "client-1"})}},
                        json{{"iat", now + 59}}, json{{"iss", e.fake.origin()}}})
    EXPECT_NO_THROW(e.client->VerifyIDToken(e.fake.mint(e.fake.claims(id, nonce, o)), nonce)) << o.dump();
  // A tampered payload under a good signature.
  std::string good = e.fake.mint(e.fake.claims(id, nonce));
  std::string forged = good;
  // Changes one character of the payload and leaves the header and signature as they were minted.
  forged[forged.find('.') + 5] ^= 1;
  EXPECT_THROW(e.client->VerifyIDToken(forged, nonce), oidc::Error);
  EXPECT_THROW(e.client->VerifyIDToken("a.b", nonce), oidc::Error);
  // The token itself is good; it is the empty expected nonce that must be refused.
  EXPECT_THROW(e.client->VerifyIDToken(good, ""), oidc::Error);
}

TEST(OIDC, KeysAreFetchedOnceWhileCachedAndAgainForARotatedKey) {
  Env e;
  oidcfake::Identity id;
  // Twenty separately minted tokens share one key and one discovery document, so each is
  // downloaded once.
  for (int i = 0; i < 20; ++i) e.client->VerifyIDToken(e.fake.mint(e.fake.claims(id, "n")), "n");
  EXPECT_EQ(e.fake.jwksFetches(), 1);
  EXPECT_EQ(e.fake.discoveryFetches(), 1);
  e.fake.rotateKeys();
  // Within a minute of the last fetch an unknown kid is refused without a fetch.
  EXPECT_THROW(e.client->VerifyIDToken(e.fake.mint(e.fake.claims(id, "n")), "n"), oidc::Error);
  EXPECT_EQ(e.fake.jwksFetches(), 1);
  // One second past the default refetch limit of 60 s. The first of the five tokens below triggers
  // the fetch and the other four find the new key in the cache, which brings the count to 2.
  e.clock.Advance(std::chrono::seconds(61));
  for (int i = 0; i < 5; ++i) e.client->VerifyIDToken(e.fake.mint(e.fake.claims(id, "n")), "n");
  EXPECT_EQ(e.fake.jwksFetches(), 2);
  // Past the key set's max-age it is fetched again.
  e.clock.Advance(std::chrono::hours(7));
  e.client->VerifyIDToken(e.fake.mint(e.fake.claims(id, "n")), "n");
  EXPECT_EQ(e.fake.jwksFetches(), 3);
}

TEST(OIDC, CodeExchange) {
  Env e;
  // A code the fake issued for this client and address, spent once.
  const std::string redirect = "https://tb.test/callback/google";
  std::string loc = e.fake.authorize(e.client->AuthorizationURL({redirect, "st", "nn"}));
  // The code is read from the query of the address the provider redirects to, as a callback
  // handler would do.
  const std::string code = http::ParseQuery(loc.substr(loc.find('?') + 1)).Get("code");
  ASSERT_FALSE(code.empty()) << loc;
  EXPECT_THROW(e.client->ExchangeCode(code, "https://other.test/callback/google"), oidc::Error);
  // A fresh code, so the exchange below does not depend on what the refused one did to the first
  // code.
  loc = e.fake.authorize(e.client->AuthorizationURL({redirect, "st", "nn"}));
  const std::string code2 = http::ParseQuery(loc.substr(loc.find('?') + 1)).Get("code");
  oidc::Identity id = e.client->VerifyIDToken(e.client->ExchangeCode(code2, redirect), "nn");
  EXPECT_EQ(id.email, "new@example.test");
  // The same code and address that have just succeeded must fail the second time.
  EXPECT_THROW(e.client->ExchangeCode(code2, redirect), oidc::Error);
  e.fake.denyNext();
  loc = e.fake.authorize(e.client->AuthorizationURL({redirect, "st", "nn"}));
  // A refusal by the user comes back as an error in the redirect, with the state still attached
  // and no exchange involved.
  EXPECT_NE(loc.find("error=access_denied&state=st"), std::string::npos) << loc;
  // An empty code is refused before the client sends anything.
  EXPECT_THROW(e.client->ExchangeCode("", "https://tb.test/callback/google"), oidc::Error);
  try {
    e.client->ExchangeCode("4/0Anever-issued", "https://tb.test/callback/google");
    ADD_FAILURE() << "an unknown code was accepted";
  } catch (const oidc::Error& err) {
    // The provider's error code has to reach the message, since that tells a bad code from bad
    // credentials.
    EXPECT_NE(std::string(err.what()).find("invalid_grant"), std::string::npos) << err.what();
  }
  // The code is as unknown as before, but the answer changes to invalid_client: the fake judges
  // the credentials before the code.
  auto wrongSecret = e.make("client-1", "nope");
  try {
    wrongSecret->ExchangeCode("4/0Anever-issued", "https://tb.test/callback/google");
    ADD_FAILURE() << "a wrong secret was accepted";
  } catch (const oidc::Error& err) {
    EXPECT_NE(std::string(err.what()).find("invalid_client"), std::string::npos) << err.what();
  }
}

// Creating the client succeeds, because the address is checked when a call first needs the
// discovery document; that call throws without sending a request.
TEST(OIDC, RefusesADiscoveryAddressThatIsNotHTTPS) {
  Env e;
  oidc::Settings s;
  s.clientID = "client-1";
  s.discoveryURL = "http://accounts.google.test/.well-known/openid-configuration";
  auto c = oidc::NewHTTPClient(s);
  EXPECT_THROW(c->AuthorizationURL({"https://tb.test/callback/google", "s", "n"}), oidc::Error);
}

}  // namespace
