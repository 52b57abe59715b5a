// Tests of the TOTP codes and keys.
#include "auth/totp.h"

#include <gtest/gtest.h>

#include <regex>

using namespace auth;
using namespace std::chrono;

namespace {
// RFC 6238's SHA-1 test key "12345678901234567890" in base32.
const std::string kRFCSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
// Turns Unix seconds into the clock's time point, so the tests can name exact instants.
runtime::TimePoint totpAt(long long unix) { return runtime::TimePoint(seconds(unix)); }
}  // namespace

// Second 59 lies in step 59 / 30 = 1, the first of the vectors.
TEST(TOTP, CodesMatchTheRFCVectors) {
  // RFC 6238 appendix B, SHA-1, last six digits.
  EXPECT_EQ(TOTPCode(kRFCSecret, TOTPStep(totpAt(59))), "287082");
  // The leading zero must survive, so codes are compared as text.
  EXPECT_EQ(TOTPCode(kRFCSecret, TOTPStep(totpAt(1111111109))), "081804");
  EXPECT_EQ(TOTPCode(kRFCSecret, TOTPStep(totpAt(1234567890))), "005924");
  // An undecodable secret gives an empty code, not an exception.
  EXPECT_EQ(TOTPCode("not base32!", 1), "");
}

TEST(TOTP, AcceptsOneStepEitherSideAndTellsWhichStep) {
  // This instant is 25 seconds into step 58333333, so 58333332 to 58333334 are accepted.
  const auto now = totpAt(1750000015);
  const std::int64_t cur = TOTPStep(now);
  for (int d : {-1, 0, 1}) {
    auto m = MatchTOTPStep(kRFCSecret, TOTPCode(kRFCSecret, cur + d), now);
    ASSERT_TRUE(m) << d;
    EXPECT_EQ(*m, cur + d);
  }
  // Two steps away is outside the window on either side.
  for (int d : {-2, 2}) EXPECT_FALSE(MatchTOTPStep(kRFCSecret, TOTPCode(kRFCSecret, cur + d), now)) << d;
  std::string code = TOTPCode(kRFCSecret, cur);
  // Too short, too long, six letters and empty: the length check and the digit check are both
  // exercised.
  for (std::string bad : {code.substr(0, 5), code + "0", std::string("abcdef"), std::string("")})
    EXPECT_FALSE(MatchTOTPStep(kRFCSecret, bad, now)) << bad;
}

TEST(TOTP, GeneratedKeysAndURI) {
  auto a = totpGenerateSecret("jo@example.com");
  auto b = totpGenerateSecret("jo@example.com");
  EXPECT_TRUE(std::regex_match(a.secret, std::regex("[A-Z2-7]{32}")));
  EXPECT_NE(a.secret, b.secret);
  EXPECT_EQ(
      a.uri,
      "otpauth://totp/TallowBrookNZ:jo@example.com?algorithm=SHA1&digits=6&issuer=TallowBrookNZ&period=30&secret=" +
          a.secret);
  EXPECT_EQ(TOTPCode(a.secret, 5).size(), 6u);
  // The first 36 characters end just after the escaped space and "b@x".
  EXPECT_EQ(totpGenerateSecret("a b@x.nz").uri.substr(0, 36), "otpauth://totp/TallowBrookNZ:a%20b@x");
  try {
    totpGenerateSecret("");
    FAIL() << "empty e-mail accepted";
  } catch (const std::runtime_error& e) {
    // rfind with position 0 tests for a prefix, leaving the cause after it open.
    EXPECT_EQ(std::string(e.what()).rfind("generate TOTP: ", 0), 0u);
  }
}
