// The PLAINTEXT headers against the exact strings the listing site reads.
#include "trademe/oauth.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace trademe {
namespace {

// Pins the encoder, the nonce and the three header builders to literal expected text, so a change
// in parameter order, separators or escaping fails here. The cases call the functions directly,
// with no server involved.
TEST(TradeOAuth, QueryEncoding) {
  struct Case {
    std::string in, out;
  } cases[] = {{"a b&c", "a+b%26c"},
               {"AZaz09-_.~", "AZaz09-_.~"},
               {"/:?=+", "%2F%3A%3F%3D%2B"},
               {"\xC4\x81", "%C4%81"},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(qenc(c.in), c.out) << c.in;
}

TEST(TradeOAuth, NonceIs32LowerHex) {
  std::string n = randomNonce();
  // An assertion that ends the test, because an empty nonce from a failed random source would pass
  // the character check below.
  ASSERT_EQ(n.size(), 32u);
  EXPECT_EQ(n.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(randomNonce(), n);
}

TEST(TradeOAuth, HeadersInTheSitesOrder) {
  // A fixed stamp makes the whole header predictable, so it can be compared as one string.
  const Stamp s{1740000000, "0123456789abcdef0123456789abcdef"};
  EXPECT_EQ(requestTokenHeader("ck", "a b&c", "https://tallowbrook.nz/callback/trademe", s),
            "OAuth oauth_consumer_key=\"ck\", oauth_signature_method=\"PLAINTEXT\", oauth_timestamp=\"1740000000\", "
            "oauth_nonce=\"0123456789abcdef0123456789abcdef\", oauth_signature=\"a+b%26c&\", "
            "oauth_callback=\"https%3A%2F%2Ftallowbrook.nz%2Fcallback%2Ftrademe\"");
  EXPECT_EQ(
      accessTokenHeader("ck", "a b&c", "RT", "R/S", "V", s),
      "OAuth oauth_consumer_key=\"ck\", oauth_token=\"RT\", oauth_verifier=\"V\", oauth_signature_method=\"PLAINTEXT\", "
      "oauth_timestamp=\"1740000000\", oauth_nonce=\"0123456789abcdef0123456789abcdef\", "
      "oauth_signature=\"a+b%26c&R%2FS\"");
  EXPECT_EQ(tradePlainAuth("ck", "cs", "AT", "ATS", s),
            "OAuth oauth_consumer_key=\"ck\", oauth_signature_method=\"PLAINTEXT\", oauth_timestamp=\"1740000000\", "
            "oauth_nonce=\"0123456789abcdef0123456789abcdef\", oauth_signature=\"cs&ATS\", oauth_token=\"AT\"");
  // Without a token: five parameters, no oauth_token.
  std::string bare = tradePlainAuth("ck", "cs", "", "", s);
  EXPECT_EQ(bare.find("oauth_token"), std::string::npos);
  // Each parameter adds one "=" and none of these values contains one, so the count of "=" is the
  // count of parameters.
  EXPECT_EQ(std::count(bare.begin(), bare.end(), '='), 5);
}

}  // namespace
}  // namespace trademe
