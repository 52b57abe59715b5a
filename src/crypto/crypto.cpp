// Field encryption with OpenSSL 3: scrypt through EVP_KDF, AES-256-GCM through EVP_CIPHER.
#include "crypto/crypto.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <memory>

namespace crypto {
namespace {

std::string sslError() {
  unsigned long e = ERR_get_error();
  if (e == 0) return "unknown error";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  ERR_clear_error();
  return buf;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtx newCtx() {
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) throw Error("crypto: new cipher: " + sslError());
  return ctx;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string DeriveScryptKey(std::string_view passphrase, std::string_view salt) {
  if (passphrase.empty()) throw Error("crypto: empty passphrase");
  if (salt.size() < 8) throw Error("crypto: salt too short");
  // EVP_KDF with the parameters given directly: EVP_PBE_scrypt's default memory limit (32 MiB)
  // refuses N = 32768, r = 8, which needs 32 MiB plus overhead.
  std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "SCRYPT", nullptr), &EVP_KDF_free);
  if (!kdf) throw Error("crypto: scrypt: " + sslError());
  std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> kctx(EVP_KDF_CTX_new(kdf.get()), &EVP_KDF_CTX_free);
  if (!kctx) throw Error("crypto: scrypt: " + sslError());
  uint64_t n = 32768;
  uint32_t r = 8, p = 1;
  uint64_t maxmem = 64ull * 1024 * 1024;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, const_cast<char*>(passphrase.data()), passphrase.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()), salt.size()),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_N, &n),
      OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_R, &r),
      OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_P, &p),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_MAXMEM, &maxmem),
      OSSL_PARAM_construct_end(),
  };
  std::string key(kKeySize, '\0');
  if (EVP_KDF_derive(kctx.get(), reinterpret_cast<unsigned char*>(key.data()), key.size(), params) != 1)
    throw Error("crypto: scrypt: " + sslError());
  return key;
}

std::string NewSalt() {
  std::string salt(kSaltSize, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), int(salt.size())) != 1)
    throw Error("crypto: salt: " + sslError());
  return salt;
}

std::string Encrypt(std::string_view plaintext, std::string_view key) {
  if (key.size() != kKeySize) throw InvalidKey();
  auto ctx = newCtx();
  unsigned char nonce[kNonceSize];
  if (RAND_bytes(nonce, sizeof nonce) != 1) throw Error("crypto: nonce: " + sslError());
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonceSize), nullptr) != 1)
    throw Error("crypto: new gcm: " + sslError());
  if (EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nonce) != 1)
    throw Error("crypto: new cipher: " + sslError());
  std::string out(kNonceSize + plaintext.size() + kTagSize, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  std::copy(nonce, nonce + kNonceSize, o);
  int len = 0, fin = 0;
  if (EVP_EncryptUpdate(ctx.get(), o + kNonceSize, &len, reinterpret_cast<const unsigned char*>(plaintext.data()),
                        int(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), o + kNonceSize + len, &fin) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kTagSize), o + kNonceSize + plaintext.size()) != 1)
    throw Error("crypto: encrypt: " + sslError());
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(out.size() * 2);
  for (unsigned char c : out) {
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  return hex;
}

std::string Decrypt(std::string_view hexText, std::string_view key) {
  if (key.size() != kKeySize) throw InvalidKey();
  if (hexText.size() % 2 != 0) throw Error("crypto: hex decode: odd length");
  std::string raw(hexText.size() / 2, '\0');
  for (size_t i = 0; i < raw.size(); ++i) {
    int hi = hexValue(hexText[2 * i]), lo = hexValue(hexText[2 * i + 1]);
    if (hi < 0 || lo < 0) throw Error("crypto: hex decode: invalid byte at " + std::to_string(2 * i));
    raw[i] = char(hi << 4 | lo);
  }
  auto ctx = newCtx();
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonceSize), nullptr) != 1)
    throw Error("crypto: new gcm: " + sslError());
  if (raw.size() < kNonceSize) throw Error("crypto: ciphertext too short");
  if (raw.size() < kNonceSize + kTagSize) throw Error("crypto: decrypt: message authentication failed");
  auto* r = reinterpret_cast<unsigned char*>(raw.data());
  size_t ctLen = raw.size() - kNonceSize - kTagSize;
  if (EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), r) != 1)
    throw Error("crypto: new cipher: " + sslError());
  std::string plain(ctLen, '\0');
  int len = 0, fin = 0;
  if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, r + kNonceSize, int(ctLen)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kTagSize), r + kNonceSize + ctLen) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &fin) != 1) {
    ERR_clear_error();
    throw Error("crypto: decrypt: message authentication failed");
  }
  return plain;
}

std::string DeriveHKDFKey(std::string_view secret, std::string_view purpose) {
  if (secret.empty()) throw Error("crypto: hkdf: empty secret");
  std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), &EVP_KDF_free);
  if (!kdf) throw Error("crypto: hkdf: not available");
  std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> kctx(EVP_KDF_CTX_new(kdf.get()), &EVP_KDF_CTX_free);
  std::string key(kKeySize, '\0');
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(secret.data()), secret.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(purpose.data()), purpose.size()),
      OSSL_PARAM_construct_end(),
  };
  if (!kctx || EVP_KDF_derive(kctx.get(), reinterpret_cast<unsigned char*>(key.data()), key.size(), params) != 1)
    throw Error("crypto: hkdf: derive failed");
  return key;
}

std::string TokenKeyFromSecret(std::string_view secret) {
  static const char* digits = "0123456789abcdef";
  std::string raw = DeriveHKDFKey(secret, "tallowbrook:token-encryption");
  std::string hex;
  for (unsigned char c : raw) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

}  // namespace crypto
