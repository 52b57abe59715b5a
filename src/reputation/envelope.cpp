// The payment-reputation envelope with OpenSSL 3: P-256 ECDH, HKDF-SHA256, AES-256-GCM, Ed25519.
#include "reputation/envelope.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <utf8proc.h>

#include <memory>

#include "runtime/encoding.h"
#include "runtime/sha256.h"

namespace reputation {
namespace {

// Builds and opens signed, encrypted envelopes, and hashes e-mail addresses. Sealing signs the
// payload, encrypts payload and signature under a key agreed between an ephemeral key and the
// recipient's key, and puts the ephemeral public key and nonce in front in clear. Opening repeats
// the agreement from the recipient's side and undoes those steps in reverse. SealPomrelPayload and
// sealWith differ in where keys and nonce come from and share seal. Several helpers throw a bare
// cause, to which the caller adds the failing step. Apart from OpenSSL's error queue nothing is
// kept between calls.
constexpr size_t kPointSize = 65, kNonceSize = 12, kTagSize = 16, kSigSize = 64, kKeySize = 32;
constexpr size_t kMinEnvelope = 1 + kPointSize + kNonceSize + kSigSize;  // 142: shorter is refused at once
// Sealer and opener must feed the same label into the key derivation. With another value the
// opener gets a different AES key, and existing envelopes fail at the tag check.
constexpr std::string_view kInfo = "pomrel-v1";

std::string sslError() {
  // Reports the oldest queued error, then empties the queue, so that a later failure on this
  // thread does not report a leftover from this one.
  unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return "unknown error";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

// Being a type and not a function pointer, the deleter lets a PKey be declared empty. The sealing
// and opening functions rely on that: they declare the key first and assign it inside a try block.
struct PKeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using PKey = std::unique_ptr<EVP_PKEY, PKeyFree>;
struct CtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct MDFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct CipherFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Gives the same bytes under the pointer type OpenSSL takes, without a copy. The result is not
// zero-terminated, so the length has to be passed beside it, and it lives no longer than the bytes
// behind the view.
const unsigned char* u(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// A P-256 key from its public point (and its scalar, when given); the point must lie on the curve.
PKey p256Key(std::string_view point, std::string_view scalar) {
  std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> g(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1),
                                                        &EC_GROUP_free);
  std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> p(EC_POINT_new(g.get()), &EC_POINT_free);
  // Decoding the point fails for coordinates that do not satisfy the curve equation, so a foreign
  // ephemeral key is refused here, before it can meet a private key in derive.
  if (!g || !p || EC_POINT_oct2point(g.get(), p.get(), u(point), point.size(), nullptr) != 1)
    throw Error("invalid P-256 point: " + sslError());
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> bld(OSSL_PARAM_BLD_new(), &OSSL_PARAM_BLD_free);
  // The builder keeps a pointer to the number and copies it only in OSSL_PARAM_BLD_to_param. It is
  // therefore declared out here, to outlive the if block below, and is wiped when freed.
  std::unique_ptr<BIGNUM, decltype(&BN_clear_free)> d(nullptr, &BN_clear_free);
  OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
  OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
  // An empty scalar means a public key: no private part is pushed, and the import below asks for
  // EVP_PKEY_PUBLIC_KEY instead of a key pair.
  if (!scalar.empty()) {
    d.reset(BN_bin2bn(u(scalar), int(scalar.size()), nullptr));
    OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get());
  }
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(bld.get()), &OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* out = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &out, scalar.empty() ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEYPAIR, params.get()) != 1)
    throw Error("P-256 key: " + sslError());
  return PKey(out);
}

// The exact length check keeps the envelope's fixed offsets true: 65 bytes is the 0x04 marker plus
// two 32-byte coordinates. A compressed P-256 point would come out as 33 bytes and be refused.
std::string encodedPoint(EVP_PKEY* k) {
  std::string out(kPointSize, '\0');
  size_t len = 0;
  if (EVP_PKEY_get_octet_string_param(k, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                      reinterpret_cast<unsigned char*>(out.data()), out.size(), &len) != 1 ||
      len != kPointSize)
    throw Error("encode public key: " + sslError());
  return out;
}

// Runs ECDH between one side's private key and the other side's public key. Both must be on the
// same curve; a P-384 peer is refused when it is set. The error carries the bare cause, since
// sealing and opening each add their own prefix.
std::string derive(EVP_PKEY* priv, EVP_PKEY* peer) {
  std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, priv, nullptr));
  size_t len = 0;
  // The call without a buffer asks for the secret's length, 32 bytes for P-256. The second call
  // below fills the buffer and may lower len, hence the resize.
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer) != 1 ||
      EVP_PKEY_derive(ctx.get(), nullptr, &len) != 1)
    throw Error(sslError());
  std::string secret(len, '\0');
  if (EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(secret.data()), &len) != 1) throw Error(sslError());
  secret.resize(len);
  return secret;
}

PKey ed25519Private(std::string_view key) {
  if (key.size() != 32 && key.size() != 64) throw Error("pomrel seal: machine key must be 32 or 64 bytes");
  // Only the first 32 bytes, the seed, are read. OpenSSL computes the public half from them, so
  // the 32-byte and 64-byte forms of one key give the same signatures.
  EVP_PKEY* k = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, u(key), 32);
  if (!k) throw Error("pomrel seal: machine key: " + sslError());
  return PKey(k);
}

std::string sign(EVP_PKEY* key, std::string_view msg) {
  std::unique_ptr<EVP_MD_CTX, MDFree> md(EVP_MD_CTX_new());
  std::string sig(kSigSize, '\0');
  size_t len = sig.size();
  // Ed25519 hashes internally, so no digest may be named, and the message has to go through the
  // one-shot call in a single piece.
  if (!md || EVP_DigestSignInit(md.get(), nullptr, nullptr, nullptr, key) != 1 ||
      EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(sig.data()), &len, u(msg), msg.size()) != 1)
    throw Error("pomrel seal: sign: " + sslError());
  return sig;
}

// A key of the wrong length, a failed setup and a wrong signature all give false, not an
// exception, which leaves the message to the caller.
bool verify(std::string_view pub, std::string_view msg, std::string_view sig) {
  if (pub.size() != 32) return false;
  PKey k(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, u(pub), pub.size()));
  std::unique_ptr<EVP_MD_CTX, MDFree> md(EVP_MD_CTX_new());
  bool ok = k && md && EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, k.get()) == 1 &&
            EVP_DigestVerify(md.get(), u(sig), sig.size(), u(msg), msg.size()) == 1;
  // A rejected signature can leave entries in OpenSSL's error queue. They are dropped here so that
  // the next sslError does not report them.
  ERR_clear_error();
  return ok;
}

// GCM with a 12-byte nonce, no associated data; the tag follows the ciphertext.
std::string gcmSeal(std::string_view key, std::string_view nonce, std::string_view plain) {
  std::unique_ptr<EVP_CIPHER_CTX, CipherFree> c(EVP_CIPHER_CTX_new());
  // No nonce length is set, so OpenSSL reads its GCM default of 12 bytes. Callers must pass at
  // least that many, and a 32-byte key.
  if (!c || EVP_EncryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, u(key), u(nonce)) != 1)
    throw Error("pomrel seal: aes: " + sslError());
  std::string out(plain.size() + kTagSize, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int len = 0, fin = 0;
  // The ciphertext is as long as the plaintext and the final step adds no bytes, so the tag goes
  // at plain.size(). It can be fetched only after that final step. A 69-byte payload with its
  // signature is 133 bytes and gives 149.
  if (EVP_EncryptUpdate(c.get(), o, &len, u(plain), int(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(c.get(), o + len, &fin) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, int(kTagSize), o + plain.size()) != 1)
    throw Error("pomrel seal: gcm: " + sslError());
  return out;
}

std::string gcmOpen(std::string_view key, std::string_view nonce, std::string_view sealed) {
  // Without this check the subtraction below would wrap around for input shorter than a tag.
  if (sealed.size() < kTagSize) throw Error("pomrel open: decrypt: message authentication failed");
  std::unique_ptr<EVP_CIPHER_CTX, CipherFree> c(EVP_CIPHER_CTX_new());
  if (!c || EVP_DecryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, u(key), u(nonce)) != 1)
    throw Error("pomrel open: aes: " + sslError());
  const size_t n = sealed.size() - kTagSize;
  std::string plain(n, '\0');
  int len = 0, fin = 0;
  // The control call takes a non-const pointer, so the tag is copied out of the read-only view.
  std::string tag(sealed.substr(n));
  // The tag must be set before the final step, which compares it. Until that step succeeds the
  // decrypted bytes are unauthenticated, so plain is returned only after it; a wrong key, nonce,
  // ciphertext or tag ends in the same message.
  if (EVP_DecryptUpdate(c.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, u(sealed), int(n)) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag.data()) != 1 ||
      EVP_DecryptFinal_ex(c.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &fin) != 1) {
    ERR_clear_error();
    throw Error("pomrel open: decrypt: message authentication failed");
  }
  return plain;
}

// The recipient's key from the first PEM block of a certificate, whatever its label.
PKey pubKeyFromCertPEM(std::string_view certPEM) {
  auto block = runtime::firstPemBlock(certPEM);
  if (!block) throw Error("no PEM block found");
  // The d2i call moves the pointer it is given, so it gets this copy. The block must stay alive
  // until parsing is done.
  const unsigned char* p = u(block->bytes);
  std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, long(block->bytes.size())), &X509_free);
  if (!cert) throw Error("parse cert: " + sslError());
  // X509_get_pubkey hands out its own reference, so the key stays valid after the certificate is
  // freed on return.
  PKey key(X509_get_pubkey(cert.get()));
  // Checks the key family, not the curve. A key on another curve passes here and is refused later
  // in derive, under the ecdh step.
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC)
    throw Error("cert public key does not support ECDH (expected EC key)");
  return key;
}

PKey privKeyFromPEM(std::string_view privPEM) {
  auto block = runtime::firstPemBlock(privPEM);
  if (!block) throw Error("no PEM block found");
  const unsigned char* p = u(block->bytes);
  std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)> p8(
      d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, long(block->bytes.size())), &PKCS8_PRIV_KEY_INFO_free);
  if (!p8) throw Error("parse PKCS8: " + sslError());
  PKey key(EVP_PKCS82PKEY(p8.get()));
  if (!key) throw Error("parse PKCS8: " + sslError());
  // PKCS#8 can hold other key types as well. An RSA key parses without error and is turned away
  // here with its type name in the message.
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC) {
    const char* name = EVP_PKEY_get0_type_name(key.get());
    throw Error(std::string("expected EC private key, got ") + (name ? name : "unknown key"));
  }
  return key;
}

// The common part of both sealing functions. The nonce must already be 12 bytes, since it is
// appended as given and the opener reads it by position.
std::string seal(std::string_view payload, std::string_view shPrivKey, EVP_PKEY* recipient, EVP_PKEY* ephem,
                 std::string_view nonce) {
  const std::string ephemPub = encodedPoint(ephem);
  std::string secret;
  try {
    secret = derive(ephem, recipient);
  } catch (const Error& e) {
    throw Error(std::string("pomrel seal: ecdh: ") + e.what());
  }
  std::string key;
  try {
    // The salt is exactly the 65 bytes written into the header, so the opener can take it from the
    // envelope and reach the same key.
    key = deriveKey(secret, ephemPub);
  } catch (const Error& e) {
    throw Error(std::string("pomrel seal: hkdf: ") + e.what());
  }
  PKey signer = ed25519Private(shPrivKey);
  std::string plain(payload);
  // The signature covers the payload alone and is encrypted with it, so the signer can be checked
  // only after decryption.
  plain += sign(signer.get(), payload);
  std::string out;
  out.reserve(1 + kPointSize + kNonceSize + plain.size() + kTagSize);
  // Offsets in the result: version at 0, ephemeral point at 1 to 65, nonce at 66 to 77, ciphertext
  // and tag from 78. A 69-byte payload gives 78 + 133 + 16 = 227 bytes.
  out += '\x01';
  out += ephemPub;
  out += nonce;
  out += gcmSeal(key, nonce, plain);
  return out;
}

}  // namespace

std::string deriveKey(std::string_view sharedSecret, std::string_view ephemPubBytes) {
  std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), &EVP_KDF_free);
  if (!kdf) throw Error(sslError());
  std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf.get()), &EVP_KDF_CTX_free);
  if (!ctx) throw Error(sslError());
  // The parameter constructor takes a non-const char pointer, hence a local array. The const_casts
  // below serve the same signatures; these entries are inputs to the derivation.
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(sharedSecret.data()),
                                        sharedSecret.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(ephemPubBytes.data()),
                                        ephemPubBytes.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(kInfo.data()), kInfo.size()),
      OSSL_PARAM_construct_end(),
  };
  std::string key(kKeySize, '\0');
  if (EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char*>(key.data()), key.size(), params) != 1)
    throw Error(sslError());
  return key;
}

std::string publicPoint(std::string_view privScalar) {
  std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> g(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1),
                                                        &EC_GROUP_free);
  std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> p(EC_POINT_new(g.get()), &EC_POINT_free);
  std::unique_ptr<BIGNUM, decltype(&BN_clear_free)> d(BN_bin2bn(u(privScalar), int(privScalar.size()), nullptr),
                                                      &BN_clear_free);
  std::string out(kPointSize, '\0');
  // Multiplies the curve's generator by the scalar. A zero scalar gives the point at infinity,
  // which encodes to one byte, so the length comparison turns it into an error.
  if (!g || !p || !d || EC_POINT_mul(g.get(), p.get(), d.get(), nullptr, nullptr, nullptr) != 1 ||
      EC_POINT_point2oct(g.get(), p.get(), POINT_CONVERSION_UNCOMPRESSED, reinterpret_cast<unsigned char*>(out.data()),
                         out.size(), nullptr) != kPointSize)
    throw Error("P-256 public point: " + sslError());
  return out;
}

std::string ecdhSecret(std::string_view privScalar, std::string_view peerPoint) {
  // p256Key needs a public point even for a private key, so it is computed from the scalar first.
  PKey priv = p256Key(publicPoint(privScalar), privScalar);
  PKey peer = p256Key(peerPoint, {});
  return derive(priv.get(), peer.get());
}

std::string sealWith(std::string_view payload, std::string_view shPrivKey, std::string_view recipientPoint,
                     std::string_view ephemScalar, std::string_view nonce) {
  // Checked before any key work because the cipher reads 12 bytes whatever the view's length, and
  // a longer nonce would shift the ciphertext.
  if (nonce.size() != kNonceSize) throw Error("pomrel seal: nonce: must be 12 bytes");
  PKey recipient = p256Key(recipientPoint, {});
  PKey ephem = p256Key(publicPoint(ephemScalar), ephemScalar);
  return seal(payload, shPrivKey, recipient.get(), ephem.get(), nonce);
}

std::string SealPomrelPayload(std::string_view payload, std::string_view shPrivKey, std::string_view docCertPEM) {
  PKey recipient;
  try {
    recipient = pubKeyFromCertPEM(docCertPEM);
  } catch (const Error& e) {
    throw Error(std::string("pomrel seal: parse doc cert: ") + e.what());
  }
  // A new key pair for each call gives each envelope its own AES key, so sealing one payload twice
  // gives different bytes. The private half is dropped on return; the recipient needs just the
  // public half from the header.
  PKey ephem(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!ephem) throw Error("pomrel seal: generate ephemeral key: " + sslError());
  std::string nonce(kNonceSize, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), int(nonce.size())) != 1)
    throw Error("pomrel seal: nonce: " + sslError());
  return seal(payload, shPrivKey, recipient.get(), ephem.get(), nonce);
}

std::string OpenPomrelPayload(std::string_view sealed, std::string_view docPrivKeyPEM, std::string_view shPubKey) {
  // The shortest length let through is 143. An envelope from seal has at least 158 bytes, so
  // lengths of 143 to 157 get past this line but cannot hold a full signature and tag.
  if (sealed.size() < kMinEnvelope + 1) throw Error("pomrel open: sealed data too short");
  // Through unsigned char, a first byte of 0xFF is reported as version 255 and not as a
  // sign-extended number.
  const unsigned version = static_cast<unsigned char>(sealed[0]);
  if (version != 1) throw Error("pomrel open: unknown version " + std::to_string(version));
  PKey priv;
  try {
    priv = privKeyFromPEM(docPrivKeyPEM);
  } catch (const Error& e) {
    throw Error(std::string("pomrel open: parse doc priv key: ") + e.what());
  }
  const std::string_view ephemPub = sealed.substr(1, kPointSize);
  PKey peer;
  try {
    peer = p256Key(ephemPub, {});
  } catch (const Error& e) {
    throw Error(std::string("pomrel open: parse ephemeral pub: ") + e.what());
  }
  std::string secret;
  try {
    secret = derive(priv.get(), peer.get());
  } catch (const Error& e) {
    throw Error(std::string("pomrel open: ecdh: ") + e.what());
  }
  std::string key;
  try {
    key = deriveKey(secret, ephemPub);
  } catch (const Error& e) {
    throw Error(std::string("pomrel open: hkdf: ") + e.what());
  }
  std::string plain =
      gcmOpen(key, sealed.substr(1 + kPointSize, kNonceSize), sealed.substr(1 + kPointSize + kNonceSize));
  // Reached only with a valid tag, so it catches an envelope correctly encrypted but with fewer
  // than 64 bytes inside. It also keeps the subtraction below from wrapping.
  if (plain.size() < kSigSize) throw Error("pomrel open: plaintext too short for signature");
  const std::string_view payload = std::string_view(plain).substr(0, plain.size() - kSigSize);
  if (!verify(shPubKey, payload, std::string_view(plain).substr(plain.size() - kSigSize)))
    throw Error("pomrel open: signature verification failed");
  // The payload is a view into plain, which ends with this function, so the caller gets a copy.
  return std::string(payload);
}

std::string EmailSHA256(std::string_view email) {
  // Every letter in Unicode lower case, nothing trimmed; invalid bytes kept as they are.
  std::string lower;
  for (size_t i = 0; i < email.size();) {
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(u(email.substr(i)), static_cast<utf8proc_ssize_t>(email.size() - i), &cp);
    // Zero or a negative result means no valid character starts here. One byte is copied and
    // skipped, so the loop moves on even through broken UTF-8.
    if (n <= 0) {
      lower += email[i++];
      continue;
    }
    utf8proc_uint8_t buf[4];
    // Lower-casing maps one code point to one code point, and UTF-8 needs at most four bytes for
    // it. The bytes C3 89 (É) are read as U+00C9, become U+00E9 and are written as C3 A9.
    auto m = utf8proc_encode_char(utf8proc_tolower(cp), buf);
    lower.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(m));
    i += static_cast<size_t>(n);
  }
  return runtime::Sha256Hex(lower);
}

}  // namespace reputation
