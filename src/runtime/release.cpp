// Release signatures over platform, version and digest, with OpenSSL's Ed25519.
#include "runtime/release.h"

#include <openssl/pem.h>

#include <array>
#include <stdexcept>

#include "runtime/buildinfo.h"
#include "runtime/ossl.h"

namespace runtime {

// Signing and checking of releases meet in one text: ReleaseMessage builds it, Ed25519SignWithPEM
// signs it and Ed25519Verify checks it, so both sides need the same bytes. Keys enter as PEM and
// are reduced to OpenSSL handles or raw bytes; BuiltInReleaseKey yields the 32-byte form that
// Ed25519Verify takes. Signing reports failure by throwing, while the key reader and the check
// answer with nullopt or false.
std::string ReleaseMessage(std::string_view platform, std::string_view version, std::string_view sha256Hex) {
  std::string digest(sha256Hex);
  // Folding A-F makes "AB12" and "ab12" give the same message, so the case of the digest cannot
  // break a signature. Other characters pass unchanged.
  for (char& c : digest)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  std::string out = "tallowbrook-release-v1|";
  out.append(platform).append("|").append(version).append("|").append(digest);
  return out;
}

std::string_view HostPlatform() {
#if defined(__x86_64__)
  return "linux-amd64";
#elif defined(__aarch64__)
  return "linux-arm64";
#else
#error "no release platform name for this architecture"
#endif
}

std::optional<std::string> PlatformOfReleaseFile(std::string_view fileName) {
  static constexpr std::array<std::string_view, 5> kPlatforms = {"windows-amd64", "linux-amd64", "linux-arm64",
                                                                 "darwin-arm64", "darwin-amd64"};
  for (std::string_view p : kPlatforms) {
    std::string name = "tallowbrook-" + std::string(p);
    if (p.starts_with("windows")) name += ".exe";
    // The whole name must match: "tallowbrook-windows-amd64" without ".exe" gives nullopt, and so
    // does a name with a folder in front.
    if (fileName == name) return std::string(p);
  }
  return std::nullopt;
}

std::optional<std::string> Ed25519PublicKeyFromPEM(std::string_view pem) {
  if (pem.empty()) return std::nullopt;
  ossl::Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return std::nullopt;
  ossl::Pkey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  // A failed parse leaves entries in the thread's error queue; left there, they would surface in a
  // later, unrelated lastError.
  ERR_clear_error();
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return std::nullopt;
  unsigned char raw[32];
  size_t len = sizeof raw;
  if (EVP_PKEY_get_raw_public_key(key.get(), raw, &len) != 1 || len != sizeof raw) return std::nullopt;
  return std::string(reinterpret_cast<char*>(raw), len);
}

std::optional<std::string> BuiltInReleaseKey() { return Ed25519PublicKeyFromPEM(buildinfo::kReleasePublicKey); }

bool Ed25519Verify(std::string_view publicKey, std::string_view message, std::string_view sig) {
  if (publicKey.size() != 32 || sig.size() != 64) return false;
  ossl::Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                             reinterpret_cast<const unsigned char*>(publicKey.data()),
                                             publicKey.size()));
  ossl::MdCtx ctx(EVP_MD_CTX_new());
  // The digest argument is null because Ed25519 does its own hashing. A bad signature can return 0
  // or a negative value, so only 1 counts as success.
  bool ok = key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
            EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                             reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  ERR_clear_error();
  return ok;
}

std::string Ed25519SignWithPEM(std::string_view privatePEM, std::string_view message) {
  ossl::Bio bio(BIO_new_mem_buf(privatePEM.data(), static_cast<int>(privatePEM.size())));
  ossl::Pkey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
    throw std::runtime_error("release: " + ossl::lastError("the key file holds no Ed25519 private key"));
  ossl::MdCtx ctx(EVP_MD_CTX_new());
  unsigned char sig[64];
  // On input len is the buffer's capacity, on return the signature's length.
  size_t len = sizeof sig;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
    throw std::runtime_error("release: sign: " + ossl::lastError("signing failed"));
  return std::string(reinterpret_cast<char*>(sig), len);
}

}  // namespace runtime
