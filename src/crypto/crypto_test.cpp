// Field encryption: formats, round trips, tampering and argument checks.
#include "crypto/crypto.h"

#include <gtest/gtest.h>

#include <functional>

namespace crypto {
namespace {

// Exercises the sealing, key derivation and stream functions through their public calls. Failing
// calls go through failure, which turns a crypto::Error into its message, so the wording of the
// messages is tested along with the fact of the throw. The stream test feeds in-memory files to
// EncryptStream and DecryptStream and opens the sealed text with Decrypt, which ties the two forms
// to one format. Fixed answers for scrypt and HKDF pin the derivations, because a changed
// parameter would leave existing sealed values unreadable.
const std::string kKey(32, 'k');

// Catches crypto::Error and its subclasses only; another exception type escapes and fails the test
// by itself.
std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "no failure";
}

TEST(FieldEncryption, RoundTripAndFormat) {
  for (std::string plain : {std::string(), std::string("bank token"), std::string(1000, 'x')}) {
    std::string sealed = Encrypt(plain, kKey);
    // Nonce and tag add 28 bytes and hex doubles the total, so an empty text seals to 56
    // characters and the 10 bytes of "bank token" to 76.
    EXPECT_EQ(sealed.size(), 2 * (12 + plain.size() + 16));
    EXPECT_EQ(sealed.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(Decrypt(sealed, kKey), plain);
  }
  std::string sealed = Encrypt("same", kKey);
  EXPECT_NE(sealed, Encrypt("same", kKey));  // random nonce
  std::string upper = sealed;
  for (auto& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(Decrypt(upper, kKey), "same");
}

TEST(FieldEncryption, RefusesTamperingAndBadInput) {
  std::string sealed = Encrypt("secret value", kKey);
  // Each hex digit holds 4 bits, and a step of 7 shares no factor with 4, so the flips reach all
  // four bit positions of a digit. The 80 digits here cover nonce, ciphertext and tag.
  for (size_t bit = 0; bit < sealed.size() * 4; bit += 7) {
    std::string t = sealed;
    size_t pos = bit / 4;
    // Flipping one bit always gives a different valid digit, such as a (10) to b (11), so the
    // refusal comes from the tag and not from the hex reader.
    int v = std::stoi(t.substr(pos, 1), nullptr, 16) ^ (1 << (bit % 4));
    t[pos] = "0123456789abcdef"[v];
    EXPECT_EQ(failure([&] { Decrypt(t, kKey); }).rfind("crypto: decrypt:", 0), 0u) << bit;
  }
  EXPECT_EQ(failure([&] { Decrypt(sealed, std::string(32, 'j')); }).rfind("crypto: decrypt:", 0), 0u);
  // 22 digits are 11 bytes, one less than a nonce. The next two texts hold a whole nonce but no
  // full tag (12 and 27 bytes) and fail as decryption errors instead.
  EXPECT_EQ(failure([&] { Decrypt(std::string(22, 'a'), kKey); }), "crypto: ciphertext too short");
  EXPECT_EQ(failure([&] { Decrypt(std::string(24, 'a'), kKey); }).rfind("crypto: decrypt:", 0), 0u);
  EXPECT_EQ(failure([&] { Decrypt(std::string(54, 'a'), kKey); }).rfind("crypto: decrypt:", 0), 0u);
  EXPECT_EQ(failure([&] { Decrypt("zz" + sealed.substr(2), kKey); }).rfind("crypto: hex decode:", 0), 0u);
  for (size_t n : {16, 31, 33}) {
    std::string key(n, 'k');
    EXPECT_EQ(failure([&] { Encrypt("x", key); }), "crypto: key must be exactly 32 bytes");
    // The key is checked before the text is read, so a bad key is reported even when the text is
    // not hex.
    EXPECT_EQ(failure([&] { Decrypt("not even hex", key); }), "crypto: key must be exactly 32 bytes");
  }
  EXPECT_THROW(Encrypt("x", "short"), InvalidKey);
}

TEST(FieldEncryption, ScryptKeys) {
  // Both arguments are bad here, which fixes the order of the checks: pass phrase first, then
  // salt.
  EXPECT_EQ(failure([] { DeriveScryptKey("", ""); }), "crypto: empty passphrase");
  EXPECT_EQ(failure([] { DeriveScryptKey("pass", "1234567"); }), "crypto: salt too short");
  std::string k = DeriveScryptKey("pass", "12345678");
  EXPECT_EQ(k.size(), 32u);
  EXPECT_EQ(k, DeriveScryptKey("pass", "12345678"));
  EXPECT_NE(k, DeriveScryptKey("pass", "12345679"));
  std::string salt = NewSalt();
  EXPECT_EQ(salt.size(), 16u);
  EXPECT_NE(salt, NewSalt());
  EXPECT_EQ(Decrypt(Encrypt("backup", k), k), "backup");
  // A known answer: the backup file's key derivation as any scrypt implementation computes it.
  std::string known = DeriveScryptKey("p", std::string(16, 's'));
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : known) hex += {kHex[c >> 4], kHex[c & 15]};
  EXPECT_EQ(hex, "5abebcf41963f518cb1472aba8c364ce4e64b5e29a2689a0de1b69e77fea2286");
}

// Streams of several sizes (empty, one piece, across piece boundaries) seal to the hex text
// Decrypt opens, and open back, stopping at a line feed; a changed byte or a short text fails.
TEST(FieldEncryption, StreamsMatchTheWholeTextForm) {
  auto run = [](const std::string& input, auto fn) {
    std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "rb");
    // fmemopen may refuse a buffer of size zero, so empty input is read from an empty temporary
    // file.
    if (input.empty()) in = std::tmpfile();
    char* buf = nullptr;
    size_t len = 0;
    std::FILE* out = open_memstream(&buf, &len);
    std::string err;
    try {
      fn(in, out);
    } catch (const Error& e) {
      err = e.what();
    }
    std::fclose(in);
    // open_memstream sets buf and len reliably only on a flush or close, so the close must come
    // before the text is copied. The buffer then belongs to the caller and is freed.
    std::fclose(out);
    std::string text(buf, len);
    std::free(buf);
    return std::make_pair(text, err);
  };
  for (size_t size : {size_t(0), size_t(1), size_t(65536), size_t(200001)}) {
    std::string plain(size, '\0');
    // The pattern runs through all 256 byte values, including zero and, at index 1, a line feed (1
    // * 7 + 3 = 10).
    for (size_t i = 0; i < size; ++i) plain[i] = char(i * 7 + 3);
    auto [hex, err] = run(plain, [](std::FILE* i, std::FILE* o) { EncryptStream(i, o, kKey); });
    ASSERT_EQ(err, "") << size;
    EXPECT_EQ(hex.size(), 2 * size + 56) << size;
    EXPECT_EQ(Decrypt(hex, kKey), plain) << size;
    auto [back, err2] = run(hex + "\ntrailing", [](std::FILE* i, std::FILE* o) { DecryptStream(i, o, kKey); });
    EXPECT_EQ(err2, "") << size;
    EXPECT_EQ(back, plain) << size;
    std::string bad = hex;
    // Digit 30 lies past the 24 digits of the nonce: in the tag for sizes 0 and 1, in the
    // ciphertext for the larger ones.
    bad[30] = bad[30] == '0' ? '1' : '0';
    EXPECT_EQ(run(bad, [](std::FILE* i, std::FILE* o) { DecryptStream(i, o, kKey); }).second,
              "crypto: decrypt: message authentication failed")
        << size;
    EXPECT_EQ(run(hex, [](std::FILE* i, std::FILE* o) { DecryptStream(i, o, std::string(32, 'x')); }).second,
              "crypto: decrypt: message authentication failed")
        << size;
  }
  EXPECT_EQ(run("00ff", [](std::FILE* i, std::FILE* o) { DecryptStream(i, o, kKey); }).second,
            "crypto: ciphertext too short");
  // The position counts hex characters from zero, so the z after 40 digits is reported at 40.
  EXPECT_EQ(run(std::string(40, 'a') + "z", [](std::FILE* i, std::FILE* o) { DecryptStream(i, o, kKey); }).second,
            "crypto: hex decode: invalid byte at 40");
}

}  // namespace
}  // namespace crypto

TEST(HKDF, KnownAnswerAndPurposeSeparation) {
  // RFC 5869 test case 3 (no salt, no info), first 32 bytes of the output.
  std::string ikm(22, '\x0b');
  std::string key = crypto::DeriveHKDFKey(ikm, "");
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : key) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  EXPECT_EQ(hex, "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d");
  EXPECT_NE(crypto::DeriveHKDFKey("secret", "a"), crypto::DeriveHKDFKey("secret", "b"));
  std::string tk = crypto::TokenKeyFromSecret("0123456789abcdef0123456789abcdef");
  EXPECT_EQ(tk.size(), 64u);
  EXPECT_EQ(tk, crypto::TokenKeyFromSecret("0123456789abcdef0123456789abcdef"));
  EXPECT_THROW(crypto::DeriveHKDFKey("", "x"), crypto::Error);
}
