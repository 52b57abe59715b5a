// Detached CMS signatures with a P-256 key derived from a seed and its self-issued certificate.
#include "runtime/cms.h"

#include <openssl/cms.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/kdf.h>
#include <openssl/param_build.h>
#include <openssl/sha.h>

#include <stdexcept>
#include <vector>

#include "runtime/ids.h"
#include "runtime/ossl.h"
#include "runtime/sha256.h"

namespace runtime {

using namespace ossl;

namespace {

using Cms = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo_free>>;
using Group = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP_free>>;
using Point = std::unique_ptr<EC_POINT, Deleter<EC_POINT_free>>;
using BnCtx = std::unique_ptr<BN_CTX, Deleter<BN_CTX_free>>;
using ParamBld = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM_free>>;
using Kdf = std::unique_ptr<EVP_KDF, Deleter<EVP_KDF_free>>;
using KdfCtx = std::unique_ptr<EVP_KDF_CTX, Deleter<EVP_KDF_CTX_free>>;

// Being noreturn, it lets callers use a handle right after its check without a further branch.
[[noreturn]] void fail(const std::string& step, const char* fallback) {
  throw std::runtime_error("cms: " + step + ": " + lastError(fallback));
}

// Gives 32 bytes, the size of a P-256 scalar, without a salt: the same seed and info give the same
// output, and a different info gives an unrelated one.
std::string hkdf(std::string_view seed, std::string_view info) {
  Kdf kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  KdfCtx ctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
  if (!ctx) fail("derive", "HKDF unavailable");
  char digest[] = "SHA256";
  // The parameters hold pointers, not copies, so digest, seed and info have to stay alive until
  // EVP_KDF_derive returns. The const_casts only satisfy the signature; the derivation reads the
  // bytes.
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
                         OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(seed.data()),
                                                           seed.size()),
                         OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()),
                                                           info.size()),
                         OSSL_PARAM_construct_end()};
  std::string out(32, '\0');
  if (EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), out.size(), params) != 1)
    fail("derive", "HKDF failed");
  return out;
}

// The P-256 key pair whose private scalar comes from the seed: the first HKDF output (by counter)
// that lies in [1, n).
Pkey deriveP256(std::string_view seed) {
  Group group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  BnCtx bnctx(BN_CTX_new());
  if (!group || !bnctx) fail("derive", "P-256 unavailable");
  const BIGNUM* order = EC_GROUP_get0_order(group.get());
  Bignum d;
  // Out-of-range outputs are dropped rather than reduced modulo n, which would favour some
  // scalars. Since n is just below 2^256, counter 0 nearly always succeeds.
  for (int counter = 0; counter < 256 && !d; ++counter) {
    // This text and the counter's decimal form are part of the key's definition: changing either
    // gives every seed a new key and a new fingerprint.
    std::string bytes = hkdf(seed, "tallowbrook document cms p-256 " + std::to_string(counter));
    Bignum candidate(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), nullptr));
    OPENSSL_cleanse(bytes.data(), bytes.size());
    if (candidate && !BN_is_zero(candidate.get()) && BN_cmp(candidate.get(), order) < 0) d = std::move(candidate);
  }
  if (!d) fail("derive", "no scalar in range");
  Point pub(EC_POINT_new(group.get()));
  // The public point is d × G; the certificate and the fingerprint both need it, so it goes into
  // the key together with the scalar.
  if (!pub || EC_POINT_mul(group.get(), pub.get(), d.get(), nullptr, nullptr, bnctx.get()) != 1)
    fail("derive", "point");
  // Uncompressed form: one format byte, then 32 bytes each for x and y.
  unsigned char pubBytes[65];
  size_t pubLen =
      EC_POINT_point2oct(group.get(), pub.get(), POINT_CONVERSION_UNCOMPRESSED, pubBytes, sizeof pubBytes, bnctx.get());
  if (pubLen != sizeof pubBytes) fail("derive", "point encoding");
  ParamBld bld(OSSL_PARAM_BLD_new());
  if (!bld || OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) != 1 ||
      OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get()) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, pubBytes, pubLen) != 1)
    fail("derive", "parameters");
  // Until this call the builder keeps only a pointer to d and copies the number here, so d must
  // not be cleared any earlier.
  Params params(OSSL_PARAM_BLD_to_param(bld.get()));
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* raw = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_KEYPAIR, params.get()) != 1)
    fail("derive", "key");
  BN_clear(d.get());
  return Pkey(raw);
}

// Hashes the public key rather than the certificate, whose randomised signature changes with each
// derivation, so the fingerprint stays the same for a seed. Returns an empty string when the key
// cannot be encoded; Derive catches that through its length check.
std::string spkiFingerprint(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  int len = i2d_PUBKEY(key, &der);
  if (len <= 0) return {};
  unsigned char digest[SHA256_DIGEST_LENGTH];
  runtime::Sha256(der, static_cast<size_t>(len), digest);
  OPENSSL_free(der);
  return Hex(std::string_view(reinterpret_cast<char*>(digest), sizeof digest));
}

// The certificate is passed as both issuer and subject because it issues itself. X509_add_ext
// stores a copy, so ext may be freed on return.
void addExt(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  Extension ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) fail("certificate", "extension");
}

// Returns the first common name, or an empty string when there is none. The length comes from the
// ASN.1 value, not from a terminating zero, and the pointers belong to cert, so nothing is freed
// here.
std::string commonNameOf(X509* cert) {
  X509_NAME* name = X509_get_subject_name(cert);
  int idx = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (idx < 0) return {};
  ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, idx));
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                     static_cast<size_t>(ASN1_STRING_length(data)));
}

}  // namespace

struct CmsKey::Impl {
  Pkey key;
  X509Ptr cert;
};

// The fingerprint is computed once here, so KeyFingerprint can hand out a reference without
// calling OpenSSL. The body reads impl_, as the parameter has been moved from.
CmsKey::CmsKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  fingerprint_ = spkiFingerprint(impl_->key.get());
}
// Defined here because unique_ptr needs the complete Impl to destroy it, and the header only
// declares it.
CmsKey::~CmsKey() = default;

// Builds the certificate in a fixed order: key, fields, issuer, extensions and last the signature,
// which covers all the others. Any change after signing would make it invalid.
std::unique_ptr<CmsKey> CmsKey::Derive(std::string_view seed, std::string_view commonName) {
  auto impl = std::make_unique<Impl>();
  impl->key = deriveP256(seed);
  impl->cert.reset(X509_new());
  X509* cert = impl->cert.get();
  if (!cert) fail("certificate", "allocation");
  // Fixed fields, so the certificate is the same on every node and at every start but for its
  // own (randomised) signature: a serial from the key, a validity of 2024 to 2049.
  std::string fp = spkiFingerprint(impl->key.get());
  Bignum serial;
  BIGNUM* s = nullptr;
  // Fifteen hex digits are 60 bits, so the serial is positive and fits in 8 bytes. BN_hex2bn
  // allocates s, which serial then owns.
  if (fp.size() < 16 || BN_hex2bn(&s, fp.substr(0, 15).c_str()) == 0) fail("certificate", "serial");
  serial.reset(s);
  X509_NAME* name = X509_get_subject_name(cert);
  // The length of −1 below makes OpenSSL look for a terminating zero, which a string_view need not
  // have, hence the copy. OpenSSL refuses a CN of more than 64 characters, and Derive then throws.
  const std::string cn(commonName);
  // name points into cert, so adding entries edits the subject in place. The issuer is copied from
  // it and therefore has to be set after both entries.
  if (X509_set_version(cert, X509_VERSION_3) != 1 || !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)) ||
      ASN1_TIME_set_string_X509(X509_getm_notBefore(cert), "20240101000000Z") != 1 ||
      ASN1_TIME_set_string_X509(X509_getm_notAfter(cert), "20491231235959Z") != 1 ||
      X509_set_pubkey(cert, impl->key.get()) != 1 ||
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1,
                                 0) != 1 ||
      X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("TallowBrook"), -1,
                                 -1, 0) != 1 ||
      X509_set_issuer_name(cert, name) != 1)
    fail("certificate", "fields");
  addExt(cert, NID_basic_constraints, "critical,CA:FALSE");
  addExt(cert, NID_key_usage, "critical,digitalSignature,nonRepudiation");
  addExt(cert, NID_ext_key_usage, "emailProtection");
  // "hash" is computed from the certificate's public key, so X509_set_pubkey must have run before.
  addExt(cert, NID_subject_key_identifier, "hash");
  // Returns the signature's length on success, not 1, hence the test for <= 0.
  if (X509_sign(cert, impl->key.get(), EVP_sha256()) <= 0) fail("certificate", "signing failed");
  return std::unique_ptr<CmsKey>(new CmsKey(std::move(impl)));
}

std::string CmsKey::SignDetached(std::string_view data) const {
  Bio in(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
  if (!in) fail("sign", "buffer");
  // CMS_DETACHED leaves data out of the result; CMS_BINARY keeps OpenSSL from converting line
  // endings, which would change the digest of a binary document. The signing time and ECDSA's
  // random value make two signatures over the same data differ.
  Cms cms(CMS_sign(impl_->cert.get(), impl_->key.get(), nullptr, in.get(), CMS_DETACHED | CMS_BINARY));
  if (!cms) fail("sign", "CMS_sign failed");
  unsigned char* der = nullptr;
  int len = i2d_CMS_ContentInfo(cms.get(), &der);
  if (len <= 0) fail("sign", "encoding");
  std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(len));
  OPENSSL_free(der);
  return out;
}

std::string CmsKey::CertificateDER() const {
  unsigned char* der = nullptr;
  int len = i2d_X509(impl_->cert.get(), &der);
  if (len <= 0) fail("certificate", "encoding");
  std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(len));
  OPENSSL_free(der);
  return out;
}

// Each early return gives the default result, with Valid false and both texts empty, so unreadable
// input looks the same to the caller as a signature that does not match.
DetachedCheck VerifyDetached(std::string_view der, std::string_view data) {
  DetachedCheck out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  // Reads one DER value and ignores what follows it, which is why zero padding after the signature
  // does no harm. The call advances p, so der itself is left alone.
  Cms cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
  // A structure that carries its own content is refused, so that the answer is about data and
  // nothing else.
  if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed || CMS_is_detached(cms.get()) != 1) {
    // A failed parse leaves entries in the thread's OpenSSL error queue, where a later, unrelated
    // error report could pick them up.
    ERR_clear_error();
    return out;
  }
  STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
  // With exactly one signer, the name and fingerprint returned belong to the signature that was
  // checked.
  if (!infos || sk_CMS_SignerInfo_num(infos) != 1) return out;
  Bio content(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
  if (!content) return out;
  const bool ok =
      CMS_verify(cms.get(), nullptr, nullptr, content.get(), nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1;
  ERR_clear_error();
  if (!ok) return out;
  // OpenSSL knows the signers' certificates only once CMS_verify has matched them, so this has to
  // come after it.
  STACK_OF(X509)* signers = CMS_get0_signers(cms.get());
  if (signers && sk_X509_num(signers) == 1) {
    X509* cert = sk_X509_value(signers, 0);
    out.Valid = true;
    out.SignerName = commonNameOf(cert);
    out.KeyFingerprint = spkiFingerprint(X509_get0_pubkey(cert));
  }
  // The list belongs to the caller but the certificates in it to cms, so only the list is freed.
  sk_X509_free(signers);
  return out;
}

}  // namespace runtime
