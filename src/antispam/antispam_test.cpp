// The anti-spam checks of a posted form: token age and signature, honeypot, proof of work.
#include "antispam/antispam.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <gtest/gtest.h>

namespace antispam {
namespace {

const std::string kSecret = "form-secret-0123456789abcdef0123456789";
// A fixed instant at which the tests issue their tokens, so every age below is exact and no test
// has to wait.
const runtime::TimePoint kT0 = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours(9);

// The first answer whose digest begins with two zero bytes, as the browser's script finds it.
std::string solve(const std::string& tok) {
  // The loop has no upper bound; it takes about 65,536 hashes on average.
  for (long n = 0;; ++n)
    if (verifyPoW(tok, std::to_string(n))) return std::to_string(n);
}

// The form text is used as the body unescaped, which suits tokens of hex digits and points and
// answers of decimal digits.
http::Request posted(const std::string& form) {
  http::Request r;
  r.method = "POST";
  r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  r.body = form;
  return r;
}

// The rows share one token and one answer. Only the first row passes every check and so spends the
// token in the process-wide store; the later rows fail before Verify reaches Spend, so their order
// after it does not matter.
TEST(Antispam, VerifyTellsEachFault) {
  runtime::FakeClock clock(kT0);
  const std::string tok = Challenge(kSecret, clock);
  const std::string pow = solve(tok);
  // Well formed but signed under a different secret, so it gets as far as the signature comparison
  // and no further.
  const std::string other = Challenge("another-secret-0123456789abcdef01234", clock);
  // An answer whose digest begins with one zero byte only.
  std::string oneZero;
  // About one digest in 256 begins with a zero byte, so this search is short. Requiring the second
  // byte to be nonzero keeps out an answer that would pass.
  for (long n = 0; oneZero.empty(); ++n) {
    std::string text = tok + ":" + std::to_string(n);
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
    if (d[0] == 0 && d[1] != 0) oneZero = std::to_string(n);
  }
  struct Case {
    std::string form;
    std::chrono::milliseconds after;
    std::string want;
  } cases[] = {
      {"_tok=" + tok + "&_pow=" + pow, std::chrono::seconds(3), ""},
      {"_tok=" + tok + "&_pow=" + pow, std::chrono::seconds(1), "token: submitted after only 1s (min 2s)"},
      {"_tok=" + tok + "&_pow=" + pow, std::chrono::milliseconds(1500), "token: submitted after only 1.5s (min 2s)"},
      {"_tok=" + tok + "&_pow=" + pow, std::chrono::minutes(31), "token: token expired after 31m0s"},
      {"hp=x&_tok=" + tok + "&_pow=" + pow, std::chrono::seconds(3), "honeypot triggered"},
      {"hp=x&_tok=junk", std::chrono::seconds(3), "honeypot triggered"},
      {"_tok=" + other + "&_pow=" + pow, std::chrono::seconds(3), "token: bad signature"},
      {"_tok=nopoints&_pow=1", std::chrono::seconds(3), "token: malformed"},
      {"_tok=&_pow=1", std::chrono::seconds(3), "token: malformed"},
      {"_tok=" + tok, std::chrono::seconds(3), "proof-of-work invalid or missing"},
      {"_tok=" + tok + "&_pow=" + oneZero, std::chrono::seconds(3), "proof-of-work invalid or missing"},
  };
  for (const auto& c : cases) {
    // The token was issued at kT0, so a second clock set to kT0 plus the offset gives exactly that
    // age.
    runtime::FakeClock later(kT0 + c.after);
    EXPECT_EQ(Verify(posted(c.form), kSecret, later), c.want) << c.form;
  }
  // A token passes once: replayed, even by another form, it is refused.
  runtime::FakeClock later(kT0 + std::chrono::seconds(5));
  // Five seconds lies within the age limits and the answer is right, so the spent store is the
  // only check left to refuse it.
  EXPECT_EQ(Verify(posted("_tok=" + tok + "&_pow=" + pow), kSecret, later), "token: already used");
  EXPECT_EQ(Verify(posted("name=x&_tok=" + tok + "&_pow=" + pow), kSecret, later), "token: already used");
  // A fresh token passes, and its failed checks spend nothing.
  const std::string fresh = Challenge(kSecret, clock);
  // Without an answer, Verify returns before Spend. The next line shows this by passing with the
  // same token.
  EXPECT_EQ(Verify(posted("_tok=" + fresh), kSecret, later), "proof-of-work invalid or missing");
  EXPECT_EQ(Verify(posted("_tok=" + fresh + "&_pow=" + solve(fresh)), kSecret, later), "");
}

// Calls verifyToken directly, which leaves the honeypot, the proof of work and the spent store out
// of these checks.
TEST(Antispam, TokenShapeAndTimestampFaults) {
  runtime::FakeClock clock(kT0);
  const std::string tok = Challenge(kSecret, clock);
  // An assertion that stops the test, since the lines below cut the token at its points.
  ASSERT_EQ(std::count(tok.begin(), tok.end(), '.'), 2);
  // A SHA-256 MAC has 32 bytes, written as two hex digits each.
  EXPECT_EQ(tok.substr(tok.rfind('.') + 1).size(), 64u);
  EXPECT_EQ(tok.substr(tok.find('.') + 1, 16).size(), 16u);
  // A non-hex timestamp under a correct signature.
  const std::string payload = "zz.0011223344556677";
  // The MAC is computed with OpenSSL here because the signing helper is private to antispam.cpp.
  // This also checks the lower-case hex encoding independently of that helper.
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), kSecret.data(), static_cast<int>(kSecret.size()),
       reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), mac, &len);
  std::string hex;
  for (unsigned i = 0; i < len; ++i) hex += fmt::format("{:02x}", mac[i]);
  // Reaching the timestamp fault shows that the signature was accepted first.
  EXPECT_EQ(verifyToken(kSecret, payload + "." + hex, kT0), "bad timestamp");
  // Two digits in place of 64: refused on length, before any bytes are compared.
  EXPECT_EQ(verifyToken(kSecret, payload + ".00", kT0), "bad signature");
  // A fourth point stays inside the signature part.
  EXPECT_EQ(verifyToken(kSecret, tok + ".x", kT0 + std::chrono::seconds(3)), "bad signature");
  // A clock running behind gives a negative age, refused as too young.
  EXPECT_EQ(verifyToken(kSecret, tok, kT0 - std::chrono::milliseconds(250)), "submitted after only -250ms (min 2s)");
  // Exactly 30 minutes still passes, because only an age above the maximum is expired.
  EXPECT_EQ(verifyToken(kSecret, tok, kT0 + std::chrono::minutes(30)), "");
}

// The minimum age is shared by the whole process, so the test sets it back to the 2 seconds that
// the messages expected in other tests name.
TEST(Antispam, MinimumAgeZeroPassesAtOnce) {
  runtime::FakeClock clock(kT0);
  SetMinAge(std::chrono::milliseconds(0));
  const std::string tok = Challenge(kSecret, clock);
  // The age is 0, and 0 is not below a minimum of 0.
  EXPECT_EQ(verifyToken(kSecret, tok, kT0), "");
  SetMinAge(std::chrono::seconds(2));
  EXPECT_EQ(verifyToken(kSecret, tok, kT0), "submitted after only 0s (min 2s)");
}

// Looks for separate fragments, so the block's layout may change without breaking the test; the
// attributes listed may not.
TEST(Antispam, HiddenFieldsCarryTheTokenAndScript) {
  EXPECT_EQ(HiddenFields("").str(), "");
  const std::string page = HiddenFields("abc.def.0123").str();
  for (const char* want : {"<!-- antispam: honeypot -->", "name=\"hp\"", "tabindex=\"-1\"", "aria-hidden=\"true\"",
                           "id=\"antispam-tok\" value=\"abc.def.0123\"", "id=\"antispam-pow\"", "id=\"antispam-ts\"",
                           "/static/antispam.js"})
    EXPECT_NE(page.find(want), std::string::npos) << want;
}

TEST(Antispam, DurationsPrintWithTheirUnits) {
  using namespace std::chrono;
  EXPECT_EQ(formatDuration(milliseconds(0)), "0s");
  EXPECT_EQ(formatDuration(milliseconds(250)), "250ms");
  EXPECT_EQ(formatDuration(milliseconds(1500)), "1.5s");
  // All three fraction digits stay here, while 1500 above loses its trailing zeros.
  EXPECT_EQ(formatDuration(milliseconds(1234)), "1.234s");
  EXPECT_EQ(formatDuration(minutes(31)), "31m0s");
  EXPECT_EQ(formatDuration(hours(1) + minutes(2) + seconds(3)), "1h2m3s");
}

}  // namespace
}  // namespace antispam
