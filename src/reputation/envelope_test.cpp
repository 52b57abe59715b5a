// The payment-reputation envelope: a known answer with fixed keys and nonce, round trips through a
// certificate and a PKCS#8 key, the open checks in their order with their messages, the fingerprint.
#include "reputation/envelope.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <functional>
#include <memory>

namespace reputation {
namespace {

// Tests the envelope from the outside, through its public functions. The helpers make OpenSSL
// keys, certificates and PEM text in memory, so no fixture files are needed. One test pins exact
// bytes from constant inputs; another uses fresh keys and damages one part of an envelope at a
// time, comparing the error text to learn which check stopped it. The last covers the e-mail
// fingerprint.
std::string hex(std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) out += {kHex[c >> 4], kHex[c & 15]};
  return out;
}

// Returns text in either case, so a call that wrongly succeeds shows up as "no failure" in the
// comparison. Exceptions other than Error pass through to the test framework.
std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "no failure";
}

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Turns a raw scalar into an OpenSSL key pair, so that privatePEM can write the fixed recipient
// key in the form OpenPomrelPayload reads.
PKey p256(std::string_view scalar) {
  const std::string point = publicPoint(scalar);
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> bld(OSSL_PARAM_BLD_new(), &OSSL_PARAM_BLD_free);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> d(BN_bin2bn(reinterpret_cast<const unsigned char*>(scalar.data()),
                                                          int(scalar.size()), nullptr),
                                                &BN_free);
  OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
  OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
  OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get());
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(bld.get()), &OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr),
                                                                  &EVP_PKEY_CTX_free);
  EVP_PKEY* out = nullptr;
  EVP_PKEY_fromdata_init(ctx.get());
  EVP_PKEY_fromdata(ctx.get(), &out, EVP_PKEY_KEYPAIR, params.get());
  return PKey(out, &EVP_PKEY_free);
}

std::string privatePEM(EVP_PKEY* k) {
  std::unique_ptr<BIO, decltype(&BIO_free)> b(BIO_new(BIO_s_mem()), &BIO_free);
  // With no cipher given the key is written unencrypted, as a plain PKCS#8 block.
  PEM_write_bio_PKCS8PrivateKey(b.get(), k, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(b.get(), &data);
  // The data pointer belongs to the memory BIO, so the text is copied before the BIO is freed on
  // return.
  return std::string(data, size_t(n));
}

// A self-signed certificate carrying the key (only its public key matters here).
std::string certPEM(EVP_PKEY* k) {
  std::unique_ptr<X509, decltype(&X509_free)> x(X509_new(), &X509_free);
  // X.509 counts versions from zero, so 2 stands for version 3.
  X509_set_version(x.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(x.get()), 3600);
  X509_set_pubkey(x.get(), k);
  X509_NAME* name = X509_get_subject_name(x.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("pomrel"), -1, -1, 0);
  // Issuer and subject are the same name, as a self-signed certificate requires.
  X509_set_issuer_name(x.get(), name);
  // Ed25519 signs without a separate digest, so it gets null; the EC and RSA keys sign with
  // SHA-256.
  X509_sign(x.get(), k, EVP_PKEY_get_base_id(k) == EVP_PKEY_ED25519 ? nullptr : EVP_sha256());
  std::unique_ptr<BIO, decltype(&BIO_free)> b(BIO_new(BIO_s_mem()), &BIO_free);
  PEM_write_bio_X509(b.get(), x.get());
  char* data = nullptr;
  long n = BIO_get_mem_data(b.get(), &data);
  return std::string(data, size_t(n));
}

// Takes the seed's first 32 bytes and lets OpenSSL compute the public half, which is the form
// OpenPomrelPayload expects for the sending machine.
std::string edPublic(std::string_view seed) {
  PKey k(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(seed.data()),
                                      32),
         &EVP_PKEY_free);
  std::string pub(32, '\0');
  size_t len = pub.size();
  EVP_PKEY_get_raw_public_key(k.get(), reinterpret_cast<unsigned char*>(pub.data()), &len);
  return pub;
}

// The expected hex strings in KnownAnswer were computed from these values, so changing a byte here
// breaks them.
const std::string kRecipient(32, '\x11'), kEphemeral(32, '\x22'), kNonce(12, '\x33'), kSeed(32, '\x44');
const std::string kPayload = R"({"v":1,"mid":"","ts":"2026-01-01T00:00:00Z","periods":null,"tt":null})";

TEST(PomrelEnvelope, KnownAnswer) {
  ASSERT_EQ(kPayload.size(), 69u);
  const std::string ephemPub = publicPoint(kEphemeral);
  const std::string secret = ecdhSecret(kEphemeral, publicPoint(kRecipient));
  EXPECT_EQ(hex(secret), "ccf2743b21ad4c33bac9175d5fa790d80adc066f9047fcdf3bff48c59765ae6c");
  // Both sides must reach one secret: ephemeral scalar with recipient point, and recipient scalar
  // with ephemeral point. Opening depends on this.
  EXPECT_EQ(secret, ecdhSecret(kRecipient, ephemPub));
  EXPECT_EQ(hex(deriveKey(secret, ephemPub)), "ea6a486b3ab3c71803dfa48bba913093b48cb8d5975e72a6e91b5fb2721607a1");
  const std::string sealed = sealWith(kPayload, kSeed, publicPoint(kRecipient), kEphemeral, kNonce);
  // 69 bytes of payload plus the 158 of overhead.
  ASSERT_EQ(sealed.size(), 227u);
  EXPECT_EQ(sealed[0], '\x01');
  EXPECT_EQ(sealed.substr(1, 65), ephemPub);
  EXPECT_EQ(sealed.substr(66, 12), kNonce);
  // The tag is the last 16 bytes, from 227 - 16 = 211. It depends on the key, the nonce and the
  // whole ciphertext, so this comparison covers the encrypted part too.
  EXPECT_EQ(hex(sealed.substr(211)), "af4811ac7770c209ef2ac3f09b7bd979");
  // The 64-byte machine key form (seed then public half) seals the same.
  EXPECT_EQ(sealWith(kPayload, kSeed + edPublic(kSeed), publicPoint(kRecipient), kEphemeral, kNonce), sealed);

  // The fixed envelope is also opened through the PEM route, which ties the pinned bytes to the
  // real opening code.
  auto priv = p256(kRecipient);
  EXPECT_EQ(OpenPomrelPayload(sealed, privatePEM(priv.get()), edPublic(kSeed)), kPayload);
}

TEST(PomrelEnvelope, SealsThroughACertificateAndOpensInOrder) {
  PKey recipient(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free);
  const std::string cert = certPEM(recipient.get()), priv = privatePEM(recipient.get());
  const std::string pub = edPublic(kSeed);

  // Empty payload: 158 bytes, opens back to nothing; every seal differs.
  const std::string empty = SealPomrelPayload("", kSeed, cert);
  EXPECT_EQ(empty.size(), kEnvelopeOverhead);
  EXPECT_EQ(OpenPomrelPayload(empty, priv, pub), "");
  // Same payload, key and certificate, yet different bytes, because the ephemeral key and nonce
  // are drawn anew.
  EXPECT_NE(SealPomrelPayload("", kSeed, cert), empty);
  std::string big = "{\"periods\":[";
  // A thousand entries of 42 bytes with their commas and brackets make 43013 bytes, many cipher
  // blocks long.
  for (int i = 0; i < 1000; ++i) big += std::string(i ? "," : "") + R"({"e":"ab","d":"2026-01-01","p":true,"l":0})";
  big += "]}";
  EXPECT_EQ(OpenPomrelPayload(SealPomrelPayload(big, kSeed, cert), priv, pub), big);

  const std::string sealed = SealPomrelPayload(kPayload, kSeed, cert);
  // An empty key or machine argument stands for the right one, so each call names just the part it
  // spoils. An empty key itself cannot be passed this way.
  auto open = [&](std::string env, std::string key = "", std::string machine = "") {
    return failure([&] { OpenPomrelPayload(env, key.empty() ? priv : key, machine.empty() ? pub : machine); });
  };
  // The version byte is a valid 1 here, so length alone causes the refusal; 142 is one byte under
  // the shortest accepted size.
  EXPECT_EQ(open(std::string(142, '\x01')), "pomrel open: sealed data too short");
  std::string v2 = sealed;
  v2[0] = 2;
  // The private key is empty and could not be parsed, so getting the version message shows that
  // the version is checked before the key.
  EXPECT_EQ(failure([&] { OpenPomrelPayload(v2, "", pub); }), "pomrel open: unknown version 2");
  // 150 bytes with a valid ephemeral key pass the length check and fail at decryption.
  EXPECT_EQ(open(sealed.substr(0, 150)), "pomrel open: decrypt: message authentication failed");
  EXPECT_EQ(open(sealed, "not a key").rfind("pomrel open: parse doc priv key: no PEM block found", 0), 0u);
  // Offsets 66 and 70 lie in the nonce, 100 in the ciphertext, and the last byte in the tag.
  // Flipping one bit in any of them must fail authentication.
  for (size_t at : {size_t(66), size_t(70), size_t(100), sealed.size() - 1}) {
    std::string bad = sealed;
    bad[at] ^= 1;
    EXPECT_EQ(open(bad), "pomrel open: decrypt: message authentication failed") << at;
  }
  std::string badPoint = sealed;
  // Byte 10 lies in the point's X coordinate (bytes 2 to 33). With Y unchanged the point is
  // practically certain to leave the curve, so the failure comes at parsing and not at decryption.
  badPoint[10] ^= 1;
  EXPECT_EQ(open(badPoint).rfind("pomrel open: parse ephemeral pub: ", 0), 0u) << open(badPoint);
  // Another machine's signature opens up to the signature check.
  const std::string other = SealPomrelPayload(kPayload, std::string(32, '\x55'), cert);
  EXPECT_EQ(open(other), "pomrel open: signature verification failed");
  // The same envelope opens with the matching public key, so the refusal above came from the
  // signer alone.
  EXPECT_EQ(OpenPomrelPayload(other, priv, edPublic(std::string(32, '\x55'))), kPayload);

  // Keys of the wrong kind.
  PKey ed(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
  PKey rsa(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048)), &EVP_PKEY_free);
  PKey p384(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384"), &EVP_PKEY_free);
  EXPECT_EQ(failure([&] { SealPomrelPayload("x", kSeed, certPEM(ed.get())); }),
            "pomrel seal: parse doc cert: cert public key does not support ECDH (expected EC key)");
  EXPECT_EQ(failure([&] { SealPomrelPayload("x", kSeed, certPEM(rsa.get())); }),
            "pomrel seal: parse doc cert: cert public key does not support ECDH (expected EC key)");
  // P-384 is an EC key and passes the certificate check, then fails when the curves meet in ECDH.
  // Only the prefix is compared, as the rest is OpenSSL's wording.
  EXPECT_EQ(failure([&] { SealPomrelPayload("x", kSeed, certPEM(p384.get())); }).rfind("pomrel seal: ecdh: ", 0), 0u);
  EXPECT_EQ(failure([&] { SealPomrelPayload("x", kSeed, "junk"); }), "pomrel seal: parse doc cert: no PEM block found");
  EXPECT_EQ(open(sealed, privatePEM(rsa.get())), "pomrel open: parse doc priv key: expected EC private key, got RSA");
}

TEST(PomrelEnvelope, TenantFingerprint) {
  EXPECT_EQ(EmailSHA256("Jane@Example.NZ"), "8cd6cba1ac7d1eeb921f38c7047bb48f6662947145035ada2e84fa9967df6011");
  EXPECT_EQ(EmailSHA256("Jane@Example.NZ"), EmailSHA256("jane@example.nz"));
  // A trailing space gives another digest, so callers that want trimming must do it before
  // hashing.
  EXPECT_NE(EmailSHA256("jane@example.nz "), EmailSHA256("jane@example.nz"));
  // Letters beyond ASCII are lowered too.
  EXPECT_EQ(EmailSHA256("\xC3\x89MILE@example.nz"), EmailSHA256("\xC3\xA9mile@example.nz"));
}

}  // namespace
}  // namespace reputation
