/*
 * Pins the exact output of Signer and checks how it creates, reloads and refuses key files. The
 * known-answer tests build a signer from a fixed seed and compare whole strings, which works
 * because Ed25519 signing is deterministic. The signed text joins hash, nonce and time with "|",
 * so a signature verifies only with the same three values. The file tests work in a temporary
 * folder and check one signer's output with another loaded from the same file.
 */
#include "runtime/signer.h"

#include <gtest/gtest.h>

#include <chrono>

#include "runtime/encoding.h"
#include "runtime/files.h"
#include "runtime/runtime_testing.h"

using runtime::Signer;
using runtime::TimePoint;
using runtime::testutil::TempDir;
using namespace std::chrono;

namespace {
// RFC 8032 test 1 key.
const std::string kSeedHex = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
const std::string kHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string kNonce = "00112233445566778899aabbccddeeff";

// Reads two digits at a time, so "9d61" becomes the bytes 0x9d and 0x61; a pair without hex
// digits, such as "zz", makes std::stoi throw.
std::string unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

TimePoint at(int64_t unixSeconds, int64_t nanos) {
  return TimePoint(duration_cast<TimePoint::duration>(seconds(unixSeconds) + nanoseconds(nanos)));
}

// 2025-03-01T02:03:04Z
constexpr int64_t kMarch1 = 1740794584;

// Runs fn and hands back the text of what it threw. The fallback text lets a comparison fail with
// a readable message when nothing was thrown.
std::string signerErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}
}  // namespace

TEST(Signer, KnownAnswer) {
  auto signer = Signer::FromSeed(unhex(kSeedHex));
  EXPECT_EQ(signer->PublicKeyBase64(), "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=");
  EXPECT_EQ(signer->Fingerprint(), "21fe31dfa154a261626bf854046fd2271b7bed4b6abe45aa58877ef47f9721b9");

  TimePoint t = at(kMarch1, 123450789);
  // 123450789 ns is cut to 123450 microseconds, and the trailing zero goes too, which leaves
  // ".12345".
  EXPECT_EQ(Signer::Message(kHash, kNonce, t), kHash + "|" + kNonce + "|2025-03-01T02:03:04.12345Z");
  const std::string want = "lmQTFlFZGJU6o1d3n2TGU9A8iTwLOfjp/Owngsun3HKZ5XYfbTG/RVFaXQP+0pyKT0o6YQCnyI6qUyfugMh4BQ==";
  EXPECT_EQ(signer->SignMessage(kHash, kNonce, t), want);

  EXPECT_TRUE(signer->Verify(kHash, kNonce, want, t));
  EXPECT_TRUE(signer->Verify(kHash, kNonce, want, at(kMarch1, 123450000)))
      << "digits below the microsecond do not count";
  // 123451000 ns is one microsecond later, so the signed text ends in ".123451Z" and no longer
  // matches.
  EXPECT_FALSE(signer->Verify(kHash, kNonce, want, at(kMarch1, 123451000)));
  EXPECT_FALSE(signer->Verify("f" + kHash.substr(1), kNonce, want, t));
  EXPECT_FALSE(signer->Verify(kHash, "1" + kNonce.substr(1), want, t));
  // A 64-byte signature ends in "==". With "A=" there instead, the text decodes to 65 bytes whose
  // first 64 are still the right ones, so only the length gives it away.
  EXPECT_FALSE(signer->Verify(kHash, kNonce, want.substr(0, 86) + "A=", t));
  EXPECT_FALSE(signer->Verify(kHash, kNonce, "not base64!", t));
  EXPECT_FALSE(signer->Verify(kHash, kNonce, "", t));
  EXPECT_FALSE(signer->Verify(kHash, kNonce, runtime::base64Encode(std::string(63, 'a')), t));
}

TEST(Signer, MessageTimeForm) {
  struct Case {
    int64_t nanos;
    const char* want;
  };
  // Fractions are cut, not rounded, to microseconds: 999 ns vanishes together with its point, and
  // 123456789 ns ends in ".123456". Trailing zeros are dropped, so 100000000 ns is ".1".
  for (auto c : std::initializer_list<Case>{{0, "2025-03-01T02:03:04Z"},
                                            {999, "2025-03-01T02:03:04Z"},
                                            {100000000, "2025-03-01T02:03:04.1Z"},
                                            {1000, "2025-03-01T02:03:04.000001Z"},
                                            {123456789, "2025-03-01T02:03:04.123456Z"}}) {
    EXPECT_EQ(Signer::Message("h", "n", at(kMarch1, c.nanos)), std::string("h|n|") + c.want);
  }
}

TEST(Signer, SignUsesFreshNonceAndClock) {
  auto signer = Signer::FromSeed(unhex(kSeedHex));
  runtime::FakeClock clock(at(kMarch1, 5));
  runtime::SignResult a = signer->Sign(kHash, clock);
  // One microsecond is the smallest step that shows in the signed time: "04Z" becomes
  // "04.000001Z".
  clock.Advance(microseconds(1));
  runtime::SignResult b = signer->Sign(kHash, clock);
  EXPECT_EQ(a.Nonce.size(), 32u);
  EXPECT_EQ(a.Nonce.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a.Nonce, b.Nonce);
  EXPECT_NE(a.Signature, b.Signature);
  EXPECT_EQ(a.Signature.size(), 88u);
  EXPECT_EQ(a.SignedAt, at(kMarch1, 5));
  EXPECT_EQ(a.Fingerprint, signer->Fingerprint());
  EXPECT_TRUE(signer->Verify(kHash, a.Nonce, a.Signature, a.SignedAt));
  EXPECT_TRUE(signer->Verify(kHash, b.Nonce, b.Signature, b.SignedAt));
  // Each signature is bound to its own nonce, so mixing the two must fail.
  EXPECT_FALSE(signer->Verify(kHash, a.Nonce, b.Signature, b.SignedAt));
}

TEST(Signer, MissingKeyFileIsCreatedPrivateAndReloads) {
  TempDir tmp;
  std::string path = tmp / "signing.key";
  // Without a second argument a missing file is not an error: a new key is made and written.
  auto first = Signer::LoadFromFile(path);
  EXPECT_EQ(runtime::testutil::fileMode(path), 0600);
  std::string pem = runtime::readFile(path);
  auto block = runtime::firstPemBlock(pem);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->type, "ED25519 PRIVATE KEY");
  EXPECT_EQ(block->bytes.size(), 32u);
  EXPECT_EQ(pem.find("-----BEGIN", 1), std::string::npos) << "exactly one block";
  EXPECT_EQ(pem.find(':'), std::string::npos) << "no headers";

  // Fail mode shows that the key is read back from the file, since a missing file would now throw.
  auto again = Signer::LoadFromFile(path, runtime::KeyFileMissing::Fail);
  EXPECT_EQ(again->Fingerprint(), first->Fingerprint());
  EXPECT_EQ(again->PublicKeyBase64(), Signer::FromSeed(block->bytes)->PublicKeyBase64());
  auto r = first->Sign("doc");
  EXPECT_TRUE(again->Verify("doc", r.Nonce, r.Signature, r.SignedAt));
}

TEST(Signer, BadKeyFilesAreRefused) {
  TempDir tmp;
  std::string path = tmp / "signing.key";
  EXPECT_EQ(signerErrorOf([&] { Signer::LoadFromFile(path, runtime::KeyFileMissing::Fail); }),
            "signing: read key: No such file or directory");
  EXPECT_FALSE(runtime::fileExists(path));
  // rfind with position 0 tests for a prefix; the rest is the system's own error text.
  EXPECT_EQ(signerErrorOf([&] { Signer::LoadFromFile(tmp / "no-dir/signing.key"); }).rfind("signing: write key: ", 0),
            0u);

  struct Case {
    std::string content;
    std::string want;
  };
  for (const auto& c : std::vector<Case>{
           {"hello\n", "signing: invalid PEM"},
           {runtime::encodePem("PRIVATE KEY", std::string(32, 's')), "signing: unexpected PEM type \"PRIVATE KEY\""},
           {runtime::encodePem("ED25519 PRIVATE KEY", std::string(31, 's')),
            "signing: key block holds 31 bytes, want a 32-byte seed"},
           {runtime::encodePem("ED25519 PRIVATE KEY", std::string(64, 's')),
            "signing: key block holds 64 bytes, want a 32-byte seed"},
       }) {
    // Loading in the default mode could create a key, so the bytes are compared afterwards to show
    // that the bad file stayed as it was.
    runtime::writeFile(path, c.content);
    EXPECT_EQ(signerErrorOf([&] { Signer::LoadFromFile(path); }), c.want);
    EXPECT_EQ(runtime::readFile(path), c.content) << "an existing file is never replaced";
  }

  // Text before and after the block is skipped; the fingerprint is the one KnownAnswer expects for
  // this seed.
  runtime::writeFile(path, "comment before the key\n" + runtime::encodePem("ED25519 PRIVATE KEY", unhex(kSeedHex)) +
                               "trailing");
  EXPECT_EQ(Signer::LoadFromFile(path)->Fingerprint(),
            "21fe31dfa154a261626bf854046fd2271b7bed4b6abe45aa58877ef47f9721b9");
}

// The published check of the product's key form: seed 0x01..0x20 over the empty document.
TEST(Signer, SeedOneToThirtyTwoKnownAnswer) {
  std::string seed;
  for (int i = 1; i <= 32; ++i) seed += char(i);
  EXPECT_EQ(runtime::base64Encode(seed), "AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=");
  auto s = Signer::FromSeed(seed);
  EXPECT_EQ(s->PublicKeyBase64(), "ebVWLo/mVPlAeLES6KmLp5AfhTrmlb7X4OORC60ElmQ=");
  EXPECT_EQ(s->Fingerprint(), "65b60673d6ed884bf01c2c222d82ada0740f29ac3355d6a925c81f17f47a27b8");
  // 2025-03-05T01:07:09.123456Z
  TimePoint t = at(1741136829, 123456000);
  EXPECT_EQ(s->SignMessage(kHash, kNonce, t),
            "n795zD4JqCug78v309vwFsu+736k+AFOO0XQw6M87I131IF5UQIPyKDfSzTLnxOWt2uwFgOeKw20uOWgArXtAg==");
}

// A replaced key keeps verifying what it signed once its public key is listed as retired; the
// stored fingerprint picks the key, and an unknown one is tried against the current key.
TEST(Signer, RetiredKeysVerifyTheirOwnSignatures) {
  std::string oldSeed(32, '\x07'), newSeed(32, '\x09');
  auto old = Signer::FromSeed(oldSeed);
  auto now = Signer::FromSeed(newSeed);
  TimePoint t = at(kMarch1, 0);
  std::string sig = old->SignMessage(kHash, kNonce, t);
  // Naming the old fingerprint does not help until its public key has been listed.
  EXPECT_FALSE(now->Verify(kHash, kNonce, sig, t, old->Fingerprint()));
  // The comment, the blank line, the leading spaces and the "\r" are passed over, so just one key
  // is counted.
  EXPECT_EQ(now->AddRetiredKeys("# replaced 2026\n\n  " + old->PublicKeyBase64() + "\r\n"), 1u);
  EXPECT_TRUE(now->Verify(kHash, kNonce, sig, t, old->Fingerprint()));
  EXPECT_FALSE(now->Verify(kHash, kNonce, sig, t, "unknown")) << "an unknown fingerprint uses the current key";
  EXPECT_FALSE(now->Verify(kHash, "1" + kNonce.substr(1), sig, t, old->Fingerprint()));
  std::string mine = now->SignMessage(kHash, kNonce, t);
  EXPECT_TRUE(now->Verify(kHash, kNonce, mine, t, now->Fingerprint()));
  EXPECT_TRUE(now->Verify(kHash, kNonce, mine, t, ""));
  EXPECT_NE(signerErrorOf([&] { now->AddRetiredKeys("ok\nnot-a-key\n"); }).find("line 1"), std::string::npos);
}
