// The listing site's client against the loopback fake: what goes on the wire for each call, and
// the calls that get no answer (refused, held past the time limit).
#include "trademe/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/config.h"
#include "trademe/testing/fake_trademe.h"

namespace trademe {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

constexpr const char* kCallback = "https://tallowbrook.test/callback/trademe";

// One fake origin stands for all three bases, told apart by path. The secret holds a space and an
// ampersand so that the tests show its encoding: "a b&c" must be signed as "a+b%26c".
Settings at(const std::string& origin, std::chrono::milliseconds timeout = kCallTimeout) {
  Settings s;
  s.consumerKey = "ck";
  s.consumerSecret = "a b&c";
  s.endpoints = {origin, origin + "/v1", origin + "/web"};
  s.timeout = timeout;
  return s;
}

TEST(TradeClient, EachCallOnTheWire) {
  trademefake::FakeTradeMe fake("ck", "a b&c", kCallback);
  auto c = NewHTTPClient(at(fake.origin()));

  Reply rt = c->RequestToken(kCallback);
  EXPECT_EQ(rt.status, 200) << rt.body;
  EXPECT_EQ(rt.body, "oauth_token=RT&oauth_token_secret=RTS&oauth_callback_confirmed=true");
  auto seen = fake.requests("/Oauth/RequestToken");
  // ASSERT rather than EXPECT, since seen[0] below would be out of range if nothing had arrived.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].query, "scope=MyTradeMeRead,MyTradeMeWrite");
  EXPECT_EQ(seen[0].body, "");
  // libcurl would by itself label a POST as form data; an empty type shows that send held this
  // back.
  EXPECT_EQ(seen[0].contentType, "");
  // The signature is the consumer secret, "&", then the token secret. No token exists yet, so it
  // ends at the "&". The timestamp and nonce change on each run and are matched by shape only.
  EXPECT_THAT(seen[0].authorization,
              MatchesRegex(
                  "OAuth oauth_consumer_key=\"ck\", oauth_signature_method=\"PLAINTEXT\", oauth_timestamp=\"[0-9]+\", "
                  "oauth_nonce=\"[0-9a-f]{32}\", oauth_signature=\"a\\+b%26c&\", "
                  "oauth_callback=\"https%3A%2F%2Ftallowbrook.test%2Fcallback%2Ftrademe\""));
  // The space in the token becomes "+", as in a form-encoded query.
  EXPECT_EQ(c->AuthorizeURL("R T"), fake.origin() + "/Oauth/Authorize?oauth_token=R+T");

  Reply acc = c->AccessToken("RT", "RTS", "V");
  EXPECT_EQ(acc.status, 200) << acc.body;
  EXPECT_THAT(acc.body, HasSubstr("oauth_token=AT&oauth_token_secret=ATS&member_id=4242&nickname=Jo+B"));

  struct Case {
    std::string method, path, body, contentType;
    long status;
  } cases[] = {
      {"POST", "/Photos.json", R"({"PhotoData":"AAEC"})", "application/json", 201},
      {"POST", "/Selling.json", R"({"Category":"1"})", "application/json", 400},
      {"DELETE", "/Listings/987654/Withdraw.json", "", "", 200},
  };
  // The cases cover a body that is accepted, a 400 that must come back as an ordinary answer, and
  // a DELETE with neither body nor type.
  for (const auto& k : cases) {
    // Forgets the earlier requests, so that the count of one below belongs to this case alone.
    fake.clear();
    Reply r = c->Call(k.method, k.path, "AT", "ATS", k.body, k.contentType);
    EXPECT_EQ(r.status, k.status) << k.path << " " << r.body;
    auto s = fake.requests(k.path);
    ASSERT_EQ(s.size(), 1u) << k.path;
    EXPECT_EQ(s[0].method, k.method);
    EXPECT_EQ(s[0].body, k.body);
    EXPECT_EQ(s[0].contentType, k.contentType);
    EXPECT_EQ(s[0].accept, "application/json");
    // Here the access token's secret follows the "&", giving "a+b%26c&ATS". The leading ".*"
    // passes over the fields that vary.
    EXPECT_THAT(s[0].authorization, MatchesRegex(".*oauth_signature=\"a\\+b%26c&ATS\", oauth_token=\"AT\""));
  }

  fake.clear();
  Reply loc = c->Localities();
  EXPECT_EQ(loc.status, 200);
  EXPECT_EQ(loc.body, trademefake::kSampleLocalities);
  auto l = fake.requests("/Localities.json");
  ASSERT_EQ(l.size(), 1u);
  EXPECT_FALSE(l[0].hasAuthorization);
  EXPECT_EQ(l[0].accept, "application/json");
}

TEST(TradeClient, NoAnswerIsStatusZero) {
  // The client is a temporary, gone by the end of this line; the Reply is returned by value and
  // outlives it.
  auto refused = NewHTTPClient(at(trademefake::FakeTradeMe::RefusingOrigin()))->RequestToken(kCallback);
  EXPECT_EQ(refused.status, 0);
  EXPECT_FALSE(refused.error.empty());

  trademefake::FakeTradeMe fake("ck", "a b&c", kCallback);
  fake.hold(trademefake::kLocalities);
  // The fake is released only after this call has returned, so it is the client's own 300 ms limit
  // that ends the wait.
  auto held = NewHTTPClient(at(fake.origin(), std::chrono::milliseconds(300)))->Localities();
  fake.release();
  EXPECT_EQ(held.status, 0);
  // Leaves out the first letter, so the check holds for "Timeout" and "timeout" alike.
  EXPECT_THAT(held.error, HasSubstr("imeout"));
}

TEST(TradeClient, SettingsPickTheSiteAndItsLinks) {
  runtime::Config cfg;
  cfg.TradeOAuthURL = "http://p-oauth";
  cfg.TradeAPIURL = "http://p-api/v1";
  cfg.TradeWebURL = "http://p-web";
  cfg.TradeSandboxOAuthURL = "http://s-oauth";
  cfg.TradeSandboxAPIURL = "http://s-api/v1";
  cfg.TradeSandboxWebURL = "http://s-web";
  EXPECT_EQ(SettingsFor(cfg).endpoints.api, "http://p-api/v1");
  EXPECT_EQ(ListingURL(cfg, "555"), "http://p-web/a/555");
  // Holds as long as no test in the same process has left another limit set through
  // SetCallTimeout.
  EXPECT_EQ(SettingsFor(cfg).timeout, std::chrono::milliseconds(20000));
  // The same cfg is switched over: the endpoints are worked out again on each call, so the links
  // change at once.
  cfg.TradeSandbox = true;
  EXPECT_EQ(SettingsFor(cfg).endpoints.oauth, "http://s-oauth");
  EXPECT_EQ(ListingURL(cfg, "555"), "http://s-web/Browse/Listing.aspx?id=555");
}

}  // namespace
}  // namespace trademe
