// Account passwords: pepper and bcrypt.
#include "handler/auth/passwords.h"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "runtime/encoding.h"

namespace handler {

std::string pepperPassword(std::string_view secretKey, std::string_view password) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  HMAC(EVP_sha256(), secretKey.data(), static_cast<int>(secretKey.size()),
       reinterpret_cast<const unsigned char*>(password.data()), password.size(), mac, &len);
  return runtime::base64Encode(std::string_view(reinterpret_cast<char*>(mac), len));
}

namespace {
std::atomic<int> hashCost{kPasswordHashCost};
}  // namespace

void setPasswordHashCost(int cost) { hashCost.store(cost); }
int passwordHashCost() { return hashCost.load(); }

std::string hashPassword(std::string_view text) {
  if (text.size() > kMaxBcryptPasswordBytes) throw PasswordError("password: longer than 72 bytes");
  if (text.find('\0') != std::string_view::npos) throw PasswordError("password: contains a NUL byte");
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // With no random bytes given, libxcrypt takes them from the system's random source.
  if (!crypt_gensalt_rn("$2b$", hashCost.load(), nullptr, 0, setting, sizeof setting))
    throw PasswordError(std::string("password: salt: ") + std::strerror(errno));
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  std::string pw(text);
  const char* out = crypt_r(pw.c_str(), setting, data.get());
  OPENSSL_cleanse(pw.data(), pw.size());
  if (!out || out[0] == '*') throw PasswordError("password: bcrypt failed");
  std::string hash(out);
  OPENSSL_cleanse(data.get(), sizeof(crypt_data));
  return hash;
}

bool checkPasswordHash(std::string_view hash, std::string_view text) {
  if (text.size() > kMaxBcryptPasswordBytes || text.find('\0') != std::string_view::npos) return false;
  if (!(hash.starts_with("$2a$") || hash.starts_with("$2b$") || hash.starts_with("$2y$"))) return false;
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  std::string pw(text), setting(hash);
  const char* out = crypt_r(pw.c_str(), setting.c_str(), data.get());
  OPENSSL_cleanse(pw.data(), pw.size());
  bool ok =
      out && out[0] != '*' && std::strlen(out) == hash.size() && CRYPTO_memcmp(out, hash.data(), hash.size()) == 0;
  OPENSSL_cleanse(data.get(), sizeof(crypt_data));
  return ok;
}

// A cost-12 bcrypt hash of a random text that was thrown away: comparing against it costs what a
// wrong password costs, so an unknown address cannot be told apart by the time taken.
constexpr std::string_view kDummyHash = "$2b$12$qsKvj5tGFh3h771QR7ysD.x6kAfM5Foo9jSexE7PhCb383nNV72f6";

void dummyPasswordCompare(std::string_view password) { (void)checkPasswordHash(kDummyHash, password); }

}  // namespace handler

// Called by the test executables' main when this file is linked into one (a weak reference there).
extern "C" void tb_lower_password_hash_cost_for_tests() { handler::setPasswordHashCost(4); }
