/*
 * Checks signed tokens, invite references, short codes and masked addresses through their public
 * functions. The token tests run on a fake clock, so the second at which a token stops passing is
 * set exactly instead of waited for. Several compare against complete literal tokens, which pins
 * the encoding, the expiry arithmetic and the MAC together: a change to any of them shows up as a
 * different string. Refused tokens are told apart by the text of the exception, so those reasons
 * are part of what is tested.
 */
#include "auth/signed_link.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "auth/token.h"

using namespace auth;

namespace {
runtime::TimePoint signedLinkAt(std::int64_t s) { return runtime::TimePoint(std::chrono::seconds(s)); }
// Gives the reason of a SignedLinkError, or an empty string when f returns normally, so a token
// wrongly accepted shows as a mismatch. Other exception types pass through and fail the test.
std::string refusal(const std::function<void()>& f) {
  try {
    f();
  } catch (const SignedLinkError& e) {
    return e.what();
  }
  return "";
}
}  // namespace

TEST(SignedLink, PrefillTokenOfKnownValues) {
  // Thirty days are 2592000 seconds, so a token made at 1764633600 carries the expiry 1767225600
  // seen in the literal below.
  runtime::FakeClock clock(signedLinkAt(1764633600));
  const std::string tok = invitePrefillToken("s3cret", "  Jo@Example.NZ ", " Jo Bloggs ", clock);
  EXPECT_EQ(tok,
            "cHJlZmlsbDpqb0BleGFtcGxlLm56fEpvIEJsb2dncw.1767225600."
            "554a4b22d3085701146f23e288f806e5757d347f04d4c99cd76ade1f00714e37");
  clock.Set(signedLinkAt(1767225600));  // the expiry second still passes
  Prefill p = verifyInvitePrefillToken("s3cret", tok, clock);
  EXPECT_EQ(p.email, "jo@example.nz");
  EXPECT_EQ(p.name, "Jo Bloggs");
  clock.Set(signedLinkAt(1767225601));
  EXPECT_EQ(refusal([&] { verifyInvitePrefillToken("s3cret", tok, clock); }), "token expired");
}

TEST(SignedLink, Refusals) {
  runtime::FakeClock clock(signedLinkAt(1764633600));
  const std::string good = pmSignedToken("s3cret", "prefill:a@b.c|", 60, clock);
  const std::string mac = good.substr(good.rfind('.') + 1);
  // The rows follow the order of the checks. The extra "0" makes the hex length odd, "zz" replaces
  // the signed payload, and ".xyz" is not hex. The rows after the "other" secret are correctly
  // signed and fail later, on payload or expiry; a lifetime of -1 puts the expiry one second
  // before now.
  const std::pair<std::string, std::string> cases[] = {
      {"a.b", "bad token format"},
      {"a.b.c.d", "bad token format"},
      {good + "0", "bad token mac"},
      {"zz." + good.substr(good.find('.') + 1), "bad token mac"},
      {good.substr(0, good.rfind('.')) + ".xyz", "bad token mac"},
      {pmSignedToken("other", "prefill:a@b.c|", 60, clock), "bad token mac"},
      {pmSignedToken("s3cret", "prefill:a@b.c", 60, clock), "prefill: bad payload format"},
      {pmSignedToken("s3cret", "claim:x|y", 60, clock), "prefill: wrong token kind"},
      {pmSignedToken("s3cret", "prefill:a@b.c|x", -1, clock), "token expired"},
  };
  for (const auto& [tok, want] : cases)
    EXPECT_EQ(refusal([&] { verifyInvitePrefillToken("s3cret", tok, clock); }), want) << tok;
  // A name holding "|" keeps it; an empty name stays empty.
  EXPECT_EQ(verifyInvitePrefillToken("s3cret", pmSignedToken("s3cret", "prefill:a@b.c|J|B", 60, clock), clock).name,
            "J|B");
  EXPECT_EQ(verifyInvitePrefillToken("s3cret", good, clock).name, "");
  (void)mac;
}

TEST(SignedLink, InviteReferences) {
  EXPECT_EQ(InviteRefToken("tenant@example.nz", "ll@example.nz", "s3cret"), "8ea9b8afcf02");
  EXPECT_EQ(InviteRefPath("tenant@example.nz", "ll@example.nz", "s3cret"), "8ea9b8/afcf02");
  // The address is hashed without normalizing, so callers must pass the same spelling each time to
  // get the same reference.
  EXPECT_NE(refHash("Tenant@example.nz", "s3cret"), refHash("tenant@example.nz", "s3cret"));
}

TEST(SignedLink, ConfirmationAndDemoTokensOfKnownValues) {
  runtime::FakeClock clock(signedLinkAt(1700000000 - 86400));
  struct Vector {
    const char* payload;
    const char* token;
  };
  for (auto v :
       {Vector{"pa:3f1c2a9e-0000-4000-8000-000000000001",
               "cGE6M2YxYzJhOWUtMDAwMC00MDAwLTgwMDAtMDAwMDAwMDAwMDAx.1700000000."
               "6d5279bcc71498d657f7d0adce523d758410792d3a8b09fc69a4c7fba1c85659"},
        Vector{"demo", "ZGVtbw.1700000000.a1301e626d638be5e527b5a67ee78fafaba4fe4733fc4692588890bb2a63053b"}}) {
    // The clock is set again for each vector because the previous pass left it beyond the expiry.
    clock.Set(signedLinkAt(1700000000 - 86400));
    EXPECT_EQ(pmSignedToken("test-secret", v.payload, 86400, clock), v.token);
    clock.Set(signedLinkAt(1700000000));
    EXPECT_EQ(pmVerifySignedToken("test-secret", v.token, clock), v.payload);
    clock.Set(signedLinkAt(1700000001));
    EXPECT_EQ(refusal([&] { pmVerifySignedToken("test-secret", v.token, clock); }), "token expired");
  }
}

TEST(SignedLink, ConsentTokenOfKnownValues) {
  runtime::FakeClock clock(signedLinkAt(1767225600 - 86400));
  const std::string tok = pmSignedToken("s3cret", "consent:0b6e8a5c-1111-4222-8333-444455556666", 86400, clock);
  EXPECT_EQ(tok,
            "Y29uc2VudDowYjZlOGE1Yy0xMTExLTQyMjItODMzMy00NDQ0NTU1NTY2NjY.1767225600."
            "01e26cb7769eb0670b7476de9ca3bc97c15665d458395af52897b51104a7a5e7");
  clock.Set(signedLinkAt(1767225600));
  EXPECT_EQ(pmVerifySignedToken("s3cret", tok, clock), "consent:0b6e8a5c-1111-4222-8333-444455556666");
  clock.Set(signedLinkAt(1767225601));
  EXPECT_EQ(refusal([&] { pmVerifySignedToken("s3cret", tok, clock); }), "token expired");
  clock.Set(signedLinkAt(1767225600));
  std::string changed = tok;
  // Choosing between two letters guarantees a real change whatever stood there. Index 3 lies in
  // the payload part, and the MAC check rejects it before any decoding.
  changed[3] = changed[3] == 'A' ? 'B' : 'A';
  EXPECT_EQ(refusal([&] { pmVerifySignedToken("s3cret", changed, clock); }), "bad token mac");
}

TEST(ShortToken, EightCharactersOfTheAlphabetAndNoRepeats) {
  std::set<std::string> seen;
  std::set<char> chars;
  for (int i = 0; i < 2000; ++i) {
    const std::string t = generateShortToken();
    ASSERT_EQ(t.size(), 8u);
    for (char c : t) {
      // std::isalnum is undefined for negative values, which a plain char may hold, hence the
      // cast.
      ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << t;
      chars.insert(c);
    }
    seen.insert(t);
  }
  // There are 62 to the power of 8 codes, about 218 trillion, so a repeat among 2000 has a chance
  // of roughly one in a hundred million.
  EXPECT_EQ(seen.size(), 2000u);
  EXPECT_EQ(chars.size(), 62u);  // every character turns up in 16,000 draws
}

TEST(ObscureEmail, HintKeepsFirstCharacterAndDomain) {
  const std::pair<std::string, std::string> cases[] = {
      {"ab@x.nz", "a***@x.nz"},
      {"a@x.nz", "***"},
      {"@x.nz", "***"},
      {"office", "***"},
      {"office@example.nz", "o***@example.nz"},
      {"Office@X.nz", "O***@X.nz"},
      {"", "***"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(obscureEmail(in), want) << in;
}
