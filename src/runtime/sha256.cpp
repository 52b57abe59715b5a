/*
 * Computes SHA-256 digests with one OpenSSL method shared by the process and one context per
 * thread. The array and hexadecimal forms both end in the overload that fills a caller's buffer.
 */
#include "runtime/sha256.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>

namespace runtime {

void Sha256(std::string_view data, unsigned char* out) {
  static EVP_MD* const method = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  thread_local const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned int len = 0;
  // Initialising resets the context, so whatever an earlier digest left in it does not matter.
  if (method && ctx && EVP_DigestInit_ex2(ctx.get(), method, nullptr) == 1 &&
      EVP_DigestUpdate(ctx.get(), data.data(), data.size()) == 1 && EVP_DigestFinal_ex(ctx.get(), out, &len) == 1 &&
      len == SHA256_DIGEST_LENGTH)
    return;
  // Without a context of its own (out of memory), the one-call form.
  if (!SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out))
    throw std::runtime_error("sha256: digest failed");
}

std::array<unsigned char, 32> Sha256(std::string_view data) {
  std::array<unsigned char, 32> out{};
  Sha256(data, out.data());
  return out;
}

std::string Sha256Hex(std::string_view data) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto md = Sha256(data);
  std::string out;
  out.reserve(2 * md.size());
  // High half first: byte 0xba gives 'b', then 'a'.
  for (unsigned char c : md) out += {kHex[c >> 4], kHex[c & 15]};
  return out;
}

}  // namespace runtime
