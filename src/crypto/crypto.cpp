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

// Reports the oldest entry in the thread's OpenSSL error queue and then empties the queue, so that
// leftovers are not blamed on a later, unrelated failure.
std::string sslError() {
  unsigned long e = ERR_get_error();
  if (e == 0) return "unknown error";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  ERR_clear_error();
  return buf;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The returned pointer owns the context, so the many throws in its callers need no cleanup code.
CipherCtx newCtx() {
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) throw Error("crypto: new cipher: " + sslError());
  return ctx;
}

// Both letter cases are accepted, although the encrypting functions write lower case. Any other
// character gives -1, which callers must test before shifting.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The result depends only on the passphrase, the salt and the cost numbers below, so the salt must
// be stored to derive the same key again. Text encrypted under a key cannot be read once any of
// these changes.
std::string DeriveScryptKey(std::string_view passphrase, std::string_view salt) {
  if (passphrase.empty()) throw Error("crypto: empty passphrase");
  if (salt.size() < 8) throw Error("crypto: salt too short");
  // EVP_KDF with the parameters given directly: EVP_PBE_scrypt's default memory limit (32 MiB)
  // refuses N = 32768, r = 8, which needs 32 MiB plus overhead.
  std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "SCRYPT", nullptr), &EVP_KDF_free);
  if (!kdf) throw Error("crypto: scrypt: " + sslError());
  std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> kctx(EVP_KDF_CTX_new(kdf.get()), &EVP_KDF_CTX_free);
  if (!kctx) throw Error("crypto: scrypt: " + sslError());
  // scrypt needs about 128 * N * r bytes: 128 * 32768 * 8 is 33554432, exactly 32 MiB before
  // overhead. The 64 MiB limit leaves room for that; raising n or r may need a higher limit as
  // well.
  uint64_t n = 32768;
  uint32_t r = 8, p = 1;
  uint64_t maxmem = 64ull * 1024 * 1024;
  // The array stores pointers, not copies, so n, r, p, maxmem and both inputs must stay alive
  // until the derive call. The casts only satisfy the constructors' non-const parameters.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, const_cast<char*>(passphrase.data()),
                                        passphrase.size()),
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

// The result is the lower-case hex of nonce, ciphertext and tag, in that order, which is the
// layout Decrypt and DecryptStream take apart. GCM ciphertext is as long as the plaintext, so the
// text has 2 * (kNonceSize + plaintext size + kTagSize) characters. Encrypting the same text twice
// gives different results because the nonce is new each time.
std::string Encrypt(std::string_view plaintext, std::string_view key) {
  if (key.size() != kKeySize) throw InvalidKey();
  auto ctx = newCtx();
  unsigned char nonce[kNonceSize];
  // GCM loses its protection if a nonce is used twice with one key, so it is drawn afresh for each
  // message and never taken from the caller.
  if (RAND_bytes(nonce, sizeof nonce) != 1) throw Error("crypto: nonce: " + sslError());
  // The first call only selects the cipher. The nonce length has to be set before the nonce itself
  // is handed over, which is why key and nonce follow in a second call.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonceSize), nullptr) != 1)
    throw Error("crypto: new gcm: " + sslError());
  if (EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nonce) != 1)
    throw Error("crypto: new cipher: " + sslError());
  std::string out(kNonceSize + plaintext.size() + kTagSize, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  std::copy(nonce, nonce + kNonceSize, o);
  int len = 0, fin = 0;
  // The order is fixed: the tag covers the whole message and can be read only after the final
  // call. It goes directly behind the ciphertext.
  if (EVP_EncryptUpdate(ctx.get(), o + kNonceSize, &len, reinterpret_cast<const unsigned char*>(plaintext.data()),
                        int(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), o + kNonceSize + len, &fin) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kTagSize), o + kNonceSize + plaintext.size()) != 1)
    throw Error("crypto: encrypt: " + sslError());
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(out.size() * 2);
  // Each byte gives two digits, high half first: 63 becomes "3f".
  for (unsigned char c : out) {
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  return hex;
}

// Reverses Encrypt and returns the plaintext only after the tag has been verified. An exception
// therefore means that the caller has received none of it.
std::string Decrypt(std::string_view hexText, std::string_view key) {
  if (key.size() != kKeySize) throw InvalidKey();
  if (hexText.size() % 2 != 0) throw Error("crypto: hex decode: odd length");
  std::string raw(hexText.size() / 2, '\0');
  for (size_t i = 0; i < raw.size(); ++i) {
    int hi = hexValue(hexText[2 * i]), lo = hexValue(hexText[2 * i + 1]);
    // The position given is that of the pair's first digit, even when the second one is the bad
    // one.
    if (hi < 0 || lo < 0) throw Error("crypto: hex decode: invalid byte at " + std::to_string(2 * i));
    raw[i] = char(hi << 4 | lo);
  }
  auto ctx = newCtx();
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonceSize), nullptr) != 1)
    throw Error("crypto: new gcm: " + sslError());
  if (raw.size() < kNonceSize) throw Error("crypto: ciphertext too short");
  // An empty plaintext still has a nonce and a tag, so exactly that length passes. These two
  // checks also keep the subtraction for ctLen from wrapping around.
  if (raw.size() < kNonceSize + kTagSize) throw Error("crypto: decrypt: message authentication failed");
  auto* r = reinterpret_cast<unsigned char*>(raw.data());
  size_t ctLen = raw.size() - kNonceSize - kTagSize;
  if (EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), r) != 1)
    throw Error("crypto: new cipher: " + sslError());
  std::string plain(ctLen, '\0');
  int len = 0, fin = 0;
  // The expected tag must be set before the final call, which does the comparison. A wrong key and
  // an altered byte end in the same message, and the error queue is cleared so that nothing from
  // here turns up in a later report.
  if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, r + kNonceSize, int(ctLen)) !=
          1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kTagSize), r + kNonceSize + ctLen) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &fin) != 1) {
    ERR_clear_error();
    throw Error("crypto: decrypt: message authentication failed");
  }
  return plain;
}

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The caller lends buf so that its memory is reused from chunk to chunk. With n of 0 nothing is
// written, and a short write throws.
void writeHex(std::FILE* out, const unsigned char* p, size_t n, std::string& buf) {
  buf.resize(n * 2);
  for (size_t i = 0; i < n; ++i) {
    buf[2 * i] = kHexDigits[p[i] >> 4];
    buf[2 * i + 1] = kHexDigits[p[i] & 15];
  }
  if (n && std::fwrite(buf.data(), 1, buf.size(), out) != buf.size()) throw Error("crypto: encrypt: write failed");
}

}  // namespace

// Produces the same layout as Encrypt while holding one chunk at a time, reading from the current
// position of in to its end. The return value is the number of hex characters written, with no
// newline added. Neither file is flushed or closed, so that remains with the caller.
std::uint64_t EncryptStream(std::FILE* in, std::FILE* out, std::string_view key) {
  if (key.size() != kKeySize) throw InvalidKey();
  auto ctx = newCtx();
  unsigned char nonce[kNonceSize];
  if (RAND_bytes(nonce, sizeof nonce) != 1) throw Error("crypto: nonce: " + sslError());
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonceSize), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nonce) != 1)
    throw Error("crypto: new cipher: " + sslError());
  std::string hex;
  std::uint64_t total = 0;
  // The nonce goes out first because DecryptStream needs it before it can decrypt the first byte.
  writeHex(out, nonce, kNonceSize, hex);
  total += 2 * kNonceSize;
  // 64 KiB are read at a time; the 32 extra bytes are spare room for the cipher's output.
  std::string plain(1 << 16, '\0'), sealed(plain.size() + 32, '\0');
  auto* sp = reinterpret_cast<unsigned char*>(sealed.data());
  for (;;) {
    size_t n = std::fread(plain.data(), 1, plain.size(), in);
    if (n == 0) {
      // A read of 0 bytes can mean the end or an error. Without this test a failed read would end
      // in a valid tag over a shortened message.
      if (std::ferror(in)) throw Error("crypto: encrypt: read failed");
      break;
    }
    int len = 0;
    if (EVP_EncryptUpdate(ctx.get(), sp, &len, reinterpret_cast<const unsigned char*>(plain.data()), int(n)) != 1)
      throw Error("crypto: encrypt: " + sslError());
    writeHex(out, sp, size_t(len), hex);
    total += 2 * std::uint64_t(len);
  }
  int fin = 0;
  // The tag exists only once all the input has been processed, so it is the last thing written.
  unsigned char tag[kTagSize];
  if (EVP_EncryptFinal_ex(ctx.get(), sp, &fin) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kTagSize), tag) != 1)
    throw Error("crypto: encrypt: " + sslError());
  writeHex(out, sp, size_t(fin), hex);
  writeHex(out, tag, kTagSize, hex);
  return total + 2 * std::uint64_t(fin) + 2 * kTagSize;
}

// Plaintext is written to out as it is decrypted, while the tag can be checked only at the end.
// What out holds therefore counts only if this returns normally; after an exception the caller has
// to discard it.
void DecryptStream(std::FILE* in, std::FILE* out, std::string_view key) {
  if (key.size() != kKeySize) throw InvalidKey();
  // Bytes are decoded as they come; the last 16 are held back as the tag candidate.
  std::string pending;  // decoded bytes not yet given to the cipher
  unsigned char nonce[kNonceSize];
  size_t haveNonce = 0;
  auto ctx = newCtx();
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonceSize), nullptr) != 1)
    throw Error("crypto: new gcm: " + sslError());
  std::string text(1 << 17, '\0'), plain;
  // Counts characters over all reads, so that an error names the position in the whole input and
  // not in the current chunk.
  std::uint64_t at = 0;
  // Holds the first digit of an unfinished pair, or -1 if there is none. It lives outside the read
  // loop so that a pair split between two reads is still joined.
  int half = -1;
  bool done = false;
  // Where the tag starts is unknown until the input ends, so the newest 16 bytes always wait. With
  // 100 bytes pending, 84 are decrypted and 16 stay; with 16 or fewer nothing happens.
  auto feed = [&] {
    if (pending.size() <= kTagSize) return;
    size_t n = pending.size() - kTagSize;
    plain.resize(n + 32);
    int len = 0;
    if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                          reinterpret_cast<const unsigned char*>(pending.data()), int(n)) != 1)
      throw Error("crypto: decrypt: " + sslError());
    if (len && std::fwrite(plain.data(), 1, size_t(len), out) != size_t(len))
      throw Error("crypto: decrypt: write failed");
    pending.erase(0, n);
  };
  while (!done) {
    size_t n = std::fread(text.data(), 1, text.size(), in);
    if (n == 0) {
      if (std::ferror(in)) throw Error("crypto: decrypt: read failed");
      break;
    }
    for (size_t i = 0; i < n; ++i, ++at) {
      // A newline ends the message, and anything after it in this chunk is dropped. A carriage
      // return gets no such treatment and is rejected as an invalid byte.
      if (text[i] == '\n') {
        done = true;
        break;
      }
      int v = hexValue(text[i]);
      if (v < 0) throw Error("crypto: hex decode: invalid byte at " + std::to_string(at));
      if (half < 0) {
        half = v;
        continue;
      }
      unsigned char b = static_cast<unsigned char>(half << 4 | v);
      half = -1;
      if (haveNonce < kNonceSize) {
        nonce[haveNonce++] = b;
        // The key and nonce are set once, when the last nonce byte arrives. Bytes reach pending
        // only after that, so feed never runs the cipher without them.
        if (haveNonce == kNonceSize &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                               nonce) != 1)
          throw Error("crypto: new cipher: " + sslError());
        continue;
      }
      pending += char(b);
    }
    // This also runs after a newline has stopped the inner loop, so the bytes before it are still
    // decrypted.
    feed();
  }
  if (half >= 0) throw Error("crypto: hex decode: odd length");
  if (haveNonce < kNonceSize) throw Error("crypto: ciphertext too short");
  // The last feed left at most kTagSize bytes, so whatever passes this check is exactly the tag.
  if (pending.size() < kTagSize) throw Error("crypto: decrypt: message authentication failed");
  int fin = 0;
  plain.resize(32);
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kTagSize), pending.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &fin) != 1) {
    ERR_clear_error();
    throw Error("crypto: decrypt: message authentication failed");
  }
  if (fin && std::fwrite(plain.data(), 1, size_t(fin), out) != size_t(fin))
    throw Error("crypto: decrypt: write failed");
}

// The purpose goes in as HKDF's info input, so one secret yields unrelated keys for different
// purposes, and the same pair always yields the same key. Unlike scrypt this has no deliberate
// cost, so the secret must already be hard to guess; passphrases belong in DeriveScryptKey.
std::string DeriveHKDFKey(std::string_view secret, std::string_view purpose) {
  if (secret.empty()) throw Error("crypto: hkdf: empty secret");
  std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), &EVP_KDF_free);
  if (!kdf) throw Error("crypto: hkdf: not available");
  std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> kctx(EVP_KDF_CTX_new(kdf.get()), &EVP_KDF_CTX_free);
  std::string key(kKeySize, '\0');
  // A writable array because the constructor takes a char pointer; the size 0 passed with it tells
  // OpenSSL to measure the string itself.
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(secret.data()), secret.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(purpose.data()), purpose.size()),
      OSSL_PARAM_construct_end(),
  };
  // The context is tested here, before its first use, so a failed allocation and a failed
  // derivation share one message.
  if (!kctx || EVP_KDF_derive(kctx.get(), reinterpret_cast<unsigned char*>(key.data()), key.size(), params) != 1)
    throw Error("crypto: hkdf: derive failed");
  return key;
}

// Returns the key as hex, twice kKeySize characters long. Encrypt and Decrypt compare the length
// with kKeySize and would throw InvalidKey for this text, so it must be decoded to raw bytes
// first.
std::string TokenKeyFromSecret(std::string_view secret) {
  static const char* digits = "0123456789abcdef";
  // The purpose string is part of the derivation: changing a single character gives a different
  // key, and what was encrypted under the old one can no longer be decrypted.
  std::string raw = DeriveHKDFKey(secret, "tallowbrook:token-encryption");
  std::string hex;
  for (unsigned char c : raw) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

}  // namespace crypto
