// RSA signatures of JSON Web Signatures (RFC 7515, 7518) over OpenSSL 3.
#include "crypto/jws.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <optional>

#include "crypto/crypto.h"

namespace crypto {
namespace {

// Builds RSA public keys from base64url numbers and checks signatures with them through OpenSSL.
// The decoder turns each JWK member into big-endian bytes, which become big numbers, then a
// parameter list, then a key owned by a shared pointer. Bad key material throws Error, while a
// signature check that cannot be completed returns false, so callers handle the two differently.
std::optional<std::string> unbase64url(std::string_view s) {
  std::string t(s);
  for (char& c : t) {
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
    else if (c == '+' || c == '/' || c == '=') return std::nullopt;
  }
  // Four characters carry three bytes, so a remainder of one character holds only 6 bits and
  // cannot end a byte.
  if (t.size() % 4 == 1) return std::nullopt;
  while (t.size() % 4) t += '=';
  std::string out(t.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(t.data()), static_cast<int>(t.size()));
  if (n < 0) return std::nullopt;
  size_t pad = 0;
  for (size_t i = t.size(); i > 0 && t[i - 1] == '='; --i) ++pad;
  // EVP_DecodeBlock counts padding as zero bytes: "AQ" becomes "AQ==", gives 3 bytes, and loses 2
  // here to leave the single byte 1.
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

}  // namespace

PublicKey RSAPublicKeyFromJWK(std::string_view nText, std::string_view eText) {
  auto n = unbase64url(nText), e = unbase64url(eText);
  if (!n || !e || n->empty() || e->empty()) throw Error("jwks: key without n or e");
  std::unique_ptr<BIGNUM, void (*)(BIGNUM*)> bn(BN_bin2bn(reinterpret_cast<const unsigned char*>(n->data()),
                                                          static_cast<int>(n->size()), nullptr),
                                                BN_free);
  std::unique_ptr<BIGNUM, void (*)(BIGNUM*)> be(BN_bin2bn(reinterpret_cast<const unsigned char*>(e->data()),
                                                          static_cast<int>(e->size()), nullptr),
                                                BN_free);
  // The builder keeps pointers to the pushed numbers until OSSL_PARAM_BLD_to_param runs, so bn and
  // be must outlive that call.
  std::unique_ptr<OSSL_PARAM_BLD, void (*)(OSSL_PARAM_BLD*)> bld(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
  if (!bn || !be || !bld || OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, bn.get()) != 1 ||
      OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, be.get()) != 1)
    throw Error("jwks: openssl failed");
  std::unique_ptr<OSSL_PARAM, void (*)(OSSL_PARAM*)> params(OSSL_PARAM_BLD_to_param(bld.get()), OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr),
                                                             EVP_PKEY_CTX_free);
  EVP_PKEY* key = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
    throw Error("jwks: not an RSA key");
  // The shared pointer takes ownership of the key and releases it with EVP_PKEY_free.
  return PublicKey(key, EVP_PKEY_free);
}

int KeyBits(const PublicKey& key) { return key ? EVP_PKEY_get_bits(key.get()) : 0; }

bool VerifyRSASignature(EVP_PKEY* key, std::string_view alg, std::string_view input, std::string_view sig) {
  // The accepted names are listed here, so the algorithm a token claims cannot select anything
  // else.
  if (!key || (alg != "RS256" && alg != "PS256" && alg != "PS512")) return false;
  const EVP_MD* md = alg == "PS512" ? EVP_sha512() : EVP_sha256();
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> c(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_PKEY_CTX* pctx = nullptr;
  // pctx is owned by the digest context and must not be freed separately. The padding calls need
  // it, so they follow this one.
  if (!c || EVP_DigestVerifyInit(c.get(), &pctx, md, nullptr, key) != 1) return false;
  if (alg != "RS256" && (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1 ||
                         EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_DIGEST) != 1))
    return false;
  // OpenSSL returns 0 for a mismatch and may return a negative value for an error; comparing with
  // 1 makes both false.
  return EVP_DigestVerify(c.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                          reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
}

}  // namespace crypto
