// Detached CMS (PKCS #7) signatures for documents that carry their signature inside them (a PDF's
// signature field): a P-256 key derived from the document signing key's seed, with a certificate
// it issues itself, signs; anyone checks a signature with the certificate it carries.
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace runtime {

// The P-256 key and its self-issued certificate. Immutable; shared without a lock.
class CmsKey {
 public:
  // The key derived from a 32-byte seed (HKDF-SHA256, so every node holding the seed has the same
  // key) and a certificate naming commonName. Throws std::runtime_error ("cms: ...").
  static std::unique_ptr<CmsKey> Derive(std::string_view seed, std::string_view commonName);
  ~CmsKey();
  CmsKey(const CmsKey&) = delete;
  CmsKey& operator=(const CmsKey&) = delete;

  // The DER of a detached SignedData over data: SHA-256, signed attributes (content type, digest,
  // signing time), the certificate included. Throws std::runtime_error ("cms: sign: ...").
  std::string SignDetached(std::string_view data) const;
  // Lower-case hex SHA-256 of the certificate's SubjectPublicKeyInfo (DER).
  const std::string& KeyFingerprint() const { return fingerprint_; }
  // The certificate as DER.
  std::string CertificateDER() const;

 private:
  struct Impl;
  explicit CmsKey(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::string fingerprint_;
};

struct DetachedCheck {
  bool Valid = false;          // one signer, whose signature and digest match data
  std::string SignerName;      // the signer certificate's common name
  std::string KeyFingerprint;  // as CmsKey::KeyFingerprint of the signer's certificate
};

// Checks a detached SignedData (DER; trailing zero padding allowed) over data with the
// certificate it carries; the certificate's issuer is not checked. Never throws.
DetachedCheck VerifyDetached(std::string_view der, std::string_view data);

}  // namespace runtime
