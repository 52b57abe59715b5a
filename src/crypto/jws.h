// RSA signatures of JSON Web Signatures: a public key from a JWK's modulus and exponent, and the
// check of a signature made with RS256, PS256 or PS512. Shared by every JWT this system checks.
#pragma once
#include <memory>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace crypto {

using PublicKey = std::shared_ptr<EVP_PKEY>;

// The RSA public key of a JWK's "n" and "e" (base64url without padding). Throws crypto::Error
// ("jwks: ...") on missing or undecodable members or when OpenSSL refuses them.
PublicKey RSAPublicKeyFromJWK(std::string_view n, std::string_view e);

// The size of the key's modulus in bits.
int KeyBits(const PublicKey& key);

// True when sig is a valid signature of input under key with the algorithm named (RS256: PKCS #1
// v1.5 with SHA-256; PS256 and PS512: PSS with that digest and a salt of the digest's length).
// Any other algorithm name is false.
bool VerifyRSASignature(EVP_PKEY* key, std::string_view alg, std::string_view input, std::string_view sig);

}  // namespace crypto
