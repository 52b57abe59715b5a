// Field encryption for values kept in the database or exported: a pass-phrase key (scrypt), salts,
// and AES-256-GCM sealing into lower-case hex of nonce || ciphertext || tag (no associated data).
#pragma once
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace crypto {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A key that is not exactly 32 bytes.
class InvalidKey : public Error {
 public:
  InvalidKey() : Error("crypto: key must be exactly 32 bytes") {}
};

inline constexpr size_t kKeySize = 32;
inline constexpr size_t kSaltSize = 16;
inline constexpr size_t kNonceSize = 12;
inline constexpr size_t kTagSize = 16;

// scrypt (N = 32768, r = 8, p = 1) of the pass phrase and salt: 32 key bytes.
// Fails on an empty pass phrase ("crypto: empty passphrase") or a salt under 8 bytes.
std::string DeriveScryptKey(std::string_view passphrase, std::string_view salt);
// HKDF-SHA256 of a secret with a purpose label (no salt): 32 key bytes. Keys for different
// purposes derived from the one instance secret are independent of each other.
std::string DeriveHKDFKey(std::string_view secret, std::string_view purpose);
// The key that seals stored outside-service tokens (bank feeds, bond service, accounting
// service), derived from the instance's secret key; lower-case hex of 32 bytes.
std::string TokenKeyFromSecret(std::string_view secret);
// 16 random bytes from the system's cryptographic source.
std::string NewSalt();
// Seals plaintext under a 32-byte key with a fresh random nonce; returns lower-case hex.
std::string Encrypt(std::string_view plaintext, std::string_view key);
// Opens a text made by Encrypt (hex in either case). Wrong key or altered text: "crypto: decrypt: ...".
std::string Decrypt(std::string_view hexText, std::string_view key);

// Encrypt and Decrypt over streams, for texts too large to hold: reads `in` to its end and writes
// exactly the hex text Encrypt would return for those bytes; returns the number of hex characters.
std::uint64_t EncryptStream(std::FILE* in, std::FILE* out, std::string_view key);
// Reads a hex text made by Encrypt (or EncryptStream) from `in` up to its end or a line feed, and
// writes the opened bytes to `out`. The bytes reach `out` before the tag is checked: on a throw
// ("crypto: decrypt: ..."), what was written is not to be used.
void DecryptStream(std::FILE* in, std::FILE* out, std::string_view key);

}  // namespace crypto
