// The document signer: the instance's Ed25519 key, kept as a 32-byte seed in an
// "ED25519 PRIVATE KEY" PEM file, signing "hash|nonce|time" messages over document hashes.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/clock.h"

namespace runtime {

class CmsKey;

struct SignResult {
  std::string Signature;    // standard base64 of the 64-byte signature (88 characters)
  std::string Nonce;        // 32 lower-case hex characters
  TimePoint SignedAt;       // the signing instant at full clock precision
  std::string Fingerprint;  // the signer's fingerprint
};

enum class KeyFileMissing { Fail, Generate };

// Immutable once built; shared by all requests without a lock.
class Signer {
 public:
  // Loads the key file, or creates it (mode 0600, no folder created) when it does not exist and
  // ifMissing is Generate. Throws std::runtime_error with texts starting "signing: ".
  static std::unique_ptr<Signer> LoadFromFile(const std::string& path,
                                              KeyFileMissing ifMissing = KeyFileMissing::Generate);
  // A signer for a 32-byte seed. Throws std::invalid_argument on another length.
  static std::unique_ptr<Signer> FromSeed(std::string_view seed);

  ~Signer();
  Signer(const Signer&) = delete;
  Signer& operator=(const Signer&) = delete;

  // Signs documentHash with a fresh random nonce at the clock's current time.
  SignResult Sign(std::string_view documentHash, const Clock& clock = SystemClock()) const;
  // The base64 signature of the message built from the three parts.
  std::string SignMessage(std::string_view documentHash, std::string_view nonce, TimePoint signedAt) const;
  // Whether signature (standard base64) signs the message built from the three parts. Never throws.
  bool Verify(std::string_view documentHash, std::string_view nonce, std::string_view signature,
              TimePoint signedAt) const;
  // The same with the key whose fingerprint a stored signature names: the current key or a retired
  // one; an unknown or empty fingerprint is checked against the current key.
  bool Verify(std::string_view documentHash, std::string_view nonce, std::string_view signature, TimePoint signedAt,
              std::string_view fingerprint) const;

  // Keys that signed in the past and still verify what they signed: the text of a retired-keys file,
  // one standard base64 32-byte public key a line (blank lines and lines starting "#" skipped).
  // Called while the signer is built, before it is shared. Returns how many keys were taken; a
  // line that is no key throws std::invalid_argument naming its number.
  size_t AddRetiredKeys(std::string_view text);

  // The P-256 key derived from this key's seed, with its self-issued certificate, that signs the
  // CMS signatures embedded in generated PDFs (made on first use). Throws std::runtime_error.
  const CmsKey& DocumentCmsKey() const;

  // Lower-case hex SHA-256 of the 32 public-key bytes.
  const std::string& Fingerprint() const { return fingerprint_; }
  // Standard base64 of the 32 public-key bytes (44 characters).
  std::string PublicKeyBase64() const;

  // The signed bytes: hash, "|", nonce, "|", the time in UTC truncated to microseconds in RFC 3339
  // form with trailing zeros of the fraction dropped, e.g. "h|n|2025-03-01T02:03:04.1234Z".
  static std::string Message(std::string_view documentHash, std::string_view nonce, TimePoint signedAt);

 private:
  struct Keys;
  explicit Signer(std::unique_ptr<Keys> keys);
  std::unique_ptr<Keys> keys_;
  std::string fingerprint_;
  struct Retired {
    std::string pub;  // 32 bytes
    std::string fingerprint;
  };
  std::vector<Retired> retired_;
  mutable std::once_flag cmsOnce_;
  mutable std::unique_ptr<CmsKey> cms_;
};

}  // namespace runtime
