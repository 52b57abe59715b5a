// Tests of the signed tokens: layout, kinds and keys, expiry, algorithms.
#include "auth/token.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

using namespace auth;
using namespace std::chrono;

namespace {
// Thirty-two characters. Tests append a character to get another secret, and one cuts it to 31 to
// get a proper prefix.
const std::string kTokenSecret = "0123456789abcdef0123456789abcdef";
const std::string kTokenOwner = "6f1c2e1a-3b4d-4c5e-8f60-718293a4b5c6";
// The times written out in the claim strings below are offsets from this value, such as 1750028800
// for 28800 seconds later, so changing it means changing them too.
constexpr std::int64_t kNow = 1750000000;

runtime::FakeClock clockAt(std::int64_t unix) { return runtime::FakeClock(runtime::TimePoint(seconds(unix))); }

// Splits at every dot and keeps empty pieces: "a.b." gives "a", "b" and "", and a text without a
// dot comes back as one part. The size of the result therefore shows how many dots there were.
std::vector<std::string> parts(const std::string& tok) {
  std::vector<std::string> out;
  size_t i = 0;
  while (true) {
    size_t d = tok.find('.', i);
    // At the last piece d is npos, which substr takes as "up to the end"; otherwise the count is
    // the distance to the next dot.
    out.push_back(tok.substr(i, d == std::string::npos ? d : d - i));
    if (d == std::string::npos) break;
    i = d + 1;
  }
  return out;
}

// A token with the given header and claims, signed under the kind's key.
std::string forge(const std::string& header, const std::string& claims, TokenKind kind = TokenKind::Session,
                  const std::string& secret = kTokenSecret) {
  // The signature covers the two encoded parts with the dot between them, not the JSON itself.
  std::string input = Base64URLRaw(header) + "." + Base64URLRaw(claims);
  // Because the signature is right for the chosen kind and secret, a refusal of a forged token
  // comes from its header or claims.
  return input + "." + Base64URLRaw(HmacSHA256(KeyFor(kind, secret), input));
}
}  // namespace

TEST(Token, SessionLayoutHeaderAndClaimsInOrder) {
  auto clock = clockAt(kNow);
  std::string tok = SignToken(kTokenOwner, kTokenSecret, 0, clock);
  auto p = parts(tok);
  ASSERT_EQ(p.size(), 3u);
  for (const auto& s : p) EXPECT_EQ(s.find('='), std::string::npos);
  // The decoded text is compared whole, so the order of the members and the absence of spaces
  // count as well as the values.
  EXPECT_EQ(*DecodeBase64URLRaw(p[0]), R"({"alg":"HS256","typ":"JWT"})");
  // The expiry is 1750000000 + 28800. No session start was given, so ss equals iat, and the
  // default generation of 0 adds no sg claim.
  EXPECT_EQ(*DecodeBase64URLRaw(p[1]),
            R"({"sub":")" + kTokenOwner + R"(","exp":1750028800,"iat":1750000000,"ss":1750000000})");

  // A given session start is kept while iat and exp follow the clock.
  auto p2 = parts(SignToken(kTokenOwner, kTokenSecret, 1700000000, clock));
  auto claims = nlohmann::json::parse(*DecodeBase64URLRaw(p2[1]));
  EXPECT_EQ(claims["ss"], 1700000000);
  EXPECT_EQ(claims["iat"], kNow);
  EXPECT_EQ(claims["exp"], kNow + 28800);

  auto v = VerifyTokenWithIssuedAt(SignToken(kTokenOwner, kTokenSecret, 1700000000, clock), kTokenSecret, clock);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->ownerID, kTokenOwner);
  EXPECT_EQ(v->sessionStart, 1700000000);
  EXPECT_EQ(v->issuedAt, runtime::TimePoint(seconds(kNow)));
}

TEST(Token, ImpersonationCarriesAdministratorAndConsoleSession) {
  auto clock = clockAt(kNow);
  auto p = parts(SignImpersonateToken(kTokenOwner, "admin-1", "sess-1", kTokenSecret, clock));
  // Impersonation lasts 900 seconds, hence 1750000900.
  EXPECT_EQ(*DecodeBase64URLRaw(p[1]),
            R"({"sub":")" + kTokenOwner + R"(","exp":1750000900,"iat":1750000000,"imp":"admin-1","as":"sess-1"})");
  auto v = VerifyImpersonateToken(SignImpersonateToken(kTokenOwner, "admin-1", "sess-1", kTokenSecret, clock),
                                  kTokenSecret, clock);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->ownerID, kTokenOwner);
  EXPECT_EQ(v->adminID, "admin-1");
  EXPECT_EQ(v->adminSession, "sess-1");
  // A good signature without imp, or without the console session, is still refused.
  EXPECT_FALSE(VerifyImpersonateToken(forge(R"({"alg":"HS256","typ":"JWT"})",
                                            R"({"sub":"o","exp":1750000900,"as":"s"})", TokenKind::Impersonate),
                                      kTokenSecret, clock));
  // The mirror of the case above: imp is there and as is not, so each of the two claims is shown
  // to be required by itself.
  EXPECT_FALSE(VerifyImpersonateToken(forge(R"({"alg":"HS256","typ":"JWT"})",
                                            R"({"sub":"o","exp":1750000900,"imp":"a"})", TokenKind::Impersonate),
                                      kTokenSecret, clock));
  // So is an operator's applicant session that names no console session.
  EXPECT_FALSE(VerifyApplicantClaims(forge(R"({"alg":"HS256","typ":"JWT"})",
                                           R"({"sub":"p","exp":1750000900,"imp":"a"})", TokenKind::Applicant),
                                     kTokenSecret, clock));
  // The accepted counterpart of the refusal above: with both claims present, they come back as the
  // operator and the console session.
  auto a = VerifyApplicantClaims(SignApplicantOperatorToken("p", "admin-1", "sess-1", kTokenSecret, clock),
                                 kTokenSecret, clock);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->operatorID, "admin-1");
  EXPECT_EQ(a->adminSession, "sess-1");
}

TEST(Token, EachKindVerifiesOnlyAsItselfAndOnlyUnderItsSecret) {
  auto clock = clockAt(kNow);
  using Verify = std::function<bool(const std::string&, const std::string&)>;
  // One row per kind: a token its signer made, and a check that reduces its verifier's answer to
  // yes or no so that verifiers with different result types fit one table.
  struct Kind {
    const char* name;
    std::string token;
    Verify verify;
  };
  // Every token has the same subject, secret and clock, so a token accepted by another row's
  // verifier would mean the kinds are not kept apart. The lambdas hold the clock by reference and
  // must not outlive it.
  std::vector<Kind> kinds = {
      {"session", SignToken(kTokenOwner, kTokenSecret, 0, clock),
       [&](auto& t, auto& s) { return VerifyToken(t, s, clock).has_value(); }},
      {"pending", SignPendingToken(kTokenOwner, kTokenSecret, clock),
       [&](auto& t, auto& s) { return VerifyPendingToken(t, s, clock).has_value(); }},
      {"device", SignDeviceToken(kTokenOwner, kTokenSecret, clock),
       [&](auto& t, auto& s) { return VerifyDeviceToken(t, s, clock).has_value(); }},
      {"admin pending", SignPendingAdminToken(kTokenOwner, kTokenSecret, clock),
       [&](auto& t, auto& s) { return VerifyPendingAdminToken(t, s, clock).has_value(); }},
      {"impersonate", SignImpersonateToken(kTokenOwner, "adm", "sess", kTokenSecret, clock),
       [&](auto& t, auto& s) { return VerifyImpersonateToken(t, s, clock).has_value(); }},
      {"applicant", SignApplicantToken(kTokenOwner, kTokenSecret, clock),
       [&](auto& t, auto& s) { return VerifyApplicantToken(t, s, clock).has_value(); }},
  };
  // Every token meets every verifier, 36 pairs for six rows, and only the six on the diagonal may
  // pass. The address comparison finds the diagonal, so both loops must take the rows by
  // reference. A new row is checked against all the others without more code.
  for (const auto& signer : kinds)
    for (const auto& verifier : kinds)
      EXPECT_EQ(verifier.verify(signer.token, kTokenSecret), &signer == &verifier)
          << signer.name << " token checked as " << verifier.name;
  for (const auto& k : kinds) EXPECT_FALSE(k.verify(k.token, kTokenSecret + "x")) << k.name << " under another secret";
}

TEST(Token, ExpiryIsExactToTheSecond) {
  auto signing = clockAt(kNow);
  std::string tok = SignPendingToken(kTokenOwner, kTokenSecret, signing);
  // Checks the same token at a chosen moment; the temporary clock lives until the call has
  // returned.
  auto at = [&](runtime::TimePoint t) {
    return VerifyPendingToken(tok, kTokenSecret, runtime::FakeClock(t)).has_value();
  };
  const runtime::TimePoint exp(seconds(kNow + 300));
  // The token holds strictly before its expiry: at 1750000299.999 it passes, and at 1750000300 it
  // is already refused.
  EXPECT_TRUE(at(exp - milliseconds(1)));
  EXPECT_FALSE(at(exp));
  EXPECT_FALSE(at(exp + seconds(1)));
}

TEST(Token, RefusesForeignAlgorithmsMalformedAndIncompleteTokens) {
  auto clock = clockAt(kNow);
  // Claims good for another 100 seconds at the test's clock, so expiry is not what refuses the
  // tokens built on them.
  const std::string good = R"({"sub":"o","exp":1750000100})";
  struct Case {
    const char* name;
    std::string token;
  };
  std::string hs256 = forge(R"({"alg":"HS256","typ":"JWT"})", good);
  auto p = parts(hs256);
  // The forged rows are correctly signed under the session key and each has one defect in header
  // or claims. The other rows break the signature or the layout instead.
  std::vector<Case> bad = {
      {"none", Base64URLRaw(R"({"alg":"none","typ":"JWT"})") + "." + Base64URLRaw(good) + "."},
      {"RS256 header", forge(R"({"alg":"RS256","typ":"JWT"})", good)},
      {"HS512 header", forge(R"({"alg":"HS512","typ":"JWT"})", good)},
      {"no alg", forge(R"({"typ":"JWT"})", good)},
      {"no exp", forge(R"({"alg":"HS256"})", R"({"sub":"o"})")},
      {"empty sub", forge(R"({"alg":"HS256"})", R"({"sub":"","exp":1750000100})")},
      {"numeric sub", forge(R"({"alg":"HS256"})", R"({"sub":7,"exp":1750000100})")},
      {"future nbf", forge(R"({"alg":"HS256"})", R"({"sub":"o","exp":1750000100,"nbf":1750000050})")},
      {"claims not an object", forge(R"({"alg":"HS256"})", R"(["o"])")},
      {"padded signature", hs256 + "="},
      {"two parts", p[0] + "." + p[1]},
      {"four parts", hs256 + ".x"},
      {"tampered claims", p[0] + "." + Base64URLRaw(R"({"sub":"p","exp":1750000100})") + "." + p[2]},
      {"empty", ""},
  };
  // The control: the well-formed token must pass, or the refusals below would prove nothing.
  ASSERT_TRUE(VerifyToken(hs256, kTokenSecret, clock));
  for (const auto& c : bad) EXPECT_FALSE(VerifyToken(c.token, kTokenSecret, clock)) << c.name;
  // A not-before time already reached is fine; the issue time is not checked.
  EXPECT_TRUE(
      VerifyToken(forge(R"({"alg":"HS256"})", R"({"sub":"o","exp":1750000100,"nbf":1749999999,"iat":1900000000})"),
                  kTokenSecret, clock));
}

// A thread remembers the tokens it verified; a remembered token answers only for its exact text,
// kind and secret, and its times are checked on every use.
TEST(Token, RepeatedVerificationStaysStrict) {
  auto clock = clockAt(kNow);
  const std::string tok = SignToken(kTokenOwner, kTokenSecret, 0, clock);
  ASSERT_TRUE(VerifyToken(tok, kTokenSecret, clock));
  // The same question again, so that a token verified earlier on this thread is covered as well as
  // a new one.
  ASSERT_TRUE(VerifyToken(tok, kTokenSecret, clock));
  auto p = parts(tok);
  std::string sig = p[2];
  // The swap always gives a different character, and both choices are in the base64url alphabet,
  // so the text still decodes to 32 bytes and only the comparison can refuse it. A change in the
  // last character might touch only leftover bits.
  sig[10] = sig[10] == 'A' ? 'B' : 'A';
  struct Case {
    const char* name;
    std::string token;
    std::string secret;
  };
  for (const Case& c : std::vector<Case>{
           {"one signature character changed", p[0] + "." + p[1] + "." + sig, kTokenSecret},
           {"another owner's claims under the signature",
            p[0] + "." + Base64URLRaw(R"({"sub":"x","exp":1750028800})") + "." + p[2], kTokenSecret},
           {"a byte added", tok + "A", kTokenSecret},
           {"another secret", tok, kTokenSecret + "x"},
           {"a prefix of the secret", tok, kTokenSecret.substr(0, 31)},
       })
    EXPECT_FALSE(VerifyToken(c.token, c.secret, clock)) << c.name;
  EXPECT_FALSE(VerifyPendingToken(tok, kTokenSecret, clock)) << "the same text as another kind";
  // This clock stands exactly at the expiry, 28800 seconds after signing.
  EXPECT_FALSE(VerifyToken(tok, kTokenSecret, clockAt(kNow + kSessionLifetime))) << "expired";
  // Going back to the signing time shows that the refusals above left no mark on the good token.
  EXPECT_TRUE(VerifyToken(tok, kTokenSecret, clock)) << "still good at its own time";

  const std::string notYet = forge(R"({"alg":"HS256"})", R"({"sub":"o","exp":1750000100,"nbf":1750000050})");
  // The order matters: the token first passes ten seconds after its not-before time, then must
  // fail with the clock set back, so an earlier success cannot stand in for the time check.
  ASSERT_TRUE(VerifyToken(notYet, kTokenSecret, clockAt(kNow + 60)));
  EXPECT_FALSE(VerifyToken(notYet, kTokenSecret, clock)) << "before its not-before time";

  // More tokens than a thread keeps, each twice, and on another thread.
  std::vector<std::string> many;
  // The clock is the same for all, so the differing owner ids are what make the 300 tokens
  // distinct.
  for (int i = 0; i < 300; ++i) many.push_back(SignToken("owner-" + std::to_string(i), kTokenSecret, 0, clock));
  // In the second round each token returns after the 299 others, and the answer must still be its
  // own owner.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 300; ++i) EXPECT_EQ(VerifyToken(many[i], kTokenSecret, clock), "owner-" + std::to_string(i));
  // Joined at once, so the locals captured by reference outlive the thread. Destroying a thread
  // that was not joined would end the program.
  std::thread([&] {
    EXPECT_EQ(VerifyToken(many[7], kTokenSecret, clock), "owner-7");
    EXPECT_FALSE(VerifyToken(p[0] + "." + p[1] + "." + sig, kTokenSecret, clock));
  }).join();
}

TEST(Token, Base64URLRawRoundTripsAndIsStrict) {
  // Lengths 0 to 4 cover every remainder modulo 3, and the last string has bytes above 0x7f.
  for (std::string s : {"", "f", "fo", "foo", "foob", "\xff\xfe\xfd"})
    EXPECT_EQ(*DecodeBase64URLRaw(Base64URLRaw(s)), s);
  // The bits 11111011 11111111 split into 62, 63 and 60, which gives the two characters where
  // base64url differs from plain base64.
  EXPECT_EQ(Base64URLRaw("\xfb\xff"), "-_8");
  EXPECT_FALSE(DecodeBase64URLRaw("Zg=="));
  // "Zg" is the encoding of "f". "Zh" differs only in the four bits left over after that byte, so
  // accepting it would give one value two spellings.
  EXPECT_FALSE(DecodeBase64URLRaw("Zh"));  // non-zero leftover bits
  EXPECT_FALSE(DecodeBase64URLRaw("a+b/"));
}

// Known answers (RFC 4231 style), each key asked twice so the kept keyed context is reused, and
// more keys than a thread keeps.
TEST(HmacSHA256, KnownAnswersWithKeptKeys) {
  auto hex = [](const std::string& raw) {
    static const char* d = "0123456789abcdef";
    std::string out;
    // The byte is taken as unsigned because a negative char would index before the table; 0xf7
    // becomes "f7".
    for (unsigned char c : raw) out += std::string{d[c >> 4], d[c & 15]};
    return out;
  };
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(hex(HmacSHA256("key", "The quick brown fox jumps over the lazy dog")),
              "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
    EXPECT_EQ(hex(HmacSHA256("", "")), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
    EXPECT_EQ(hex(HmacSHA256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // Ten other keys come between the two rounds, so the second round asks for the earlier keys
    // after these. Only the length of the raw result is checked here.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(HmacSHA256("k" + std::to_string(k), "x").size(), 32u);
  }
}
