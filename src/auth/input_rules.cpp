// The account input rules.
#include "auth/input_rules.h"

#include <openssl/sha.h>

#include "auth/token.h"
#include "runtime/ids.h"
#include "runtime/sha256.h"

namespace auth {

std::optional<std::string> validatePassword(std::string_view pw, PasswordHashing hashing) {
  if (pw.size() < 10) return std::string(kPasswordTooShort);
  if (hashing == PasswordHashing::Raw && pw.size() > kMaxPasswordBytes) return std::string(kPasswordTooLong);
  bool upper = false, lower = false, digit = false, other = false;
  for (unsigned char c : pw) {
    // Every byte of a multi-byte character is outside ASCII: it marks "special" as the character does.
    if (c >= 'A' && c <= 'Z') upper = true;
    else if (c >= 'a' && c <= 'z') lower = true;
    else if (c >= '0' && c <= '9') digit = true;
    else other = true;
  }
  if (int(upper) + int(lower) + int(digit) + int(other) < 3) return std::string(kPasswordClasses);
  return std::nullopt;
}

bool isValidEmail(std::string_view email) {
  if (email.size() > kMaxEmailBytes) return false;
  for (unsigned char c : email)
    if (c <= 0x20 || c == 0x7f) return false;
  size_t at = email.rfind('@');
  if (at == std::string_view::npos || at == 0 || at == email.size() - 1) return false;
  std::string_view domain = email.substr(at + 1);
  return domain.find('.') != std::string_view::npos && domain.front() != '.' && domain.back() != '.';
}

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view ws = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

std::string normalizeEmail(std::string_view raw) {
  std::string s(trimSpace(raw));
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string_view cutUTF8(std::string_view s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  size_t n = maxBytes;
  // Step back over continuation bytes to the start of the character that would be split.
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

std::string randomToken() {
  std::string bytes(32, '\0');
  runtime::RandomBytes(bytes.data(), bytes.size());
  return Base64URLRaw(bytes) + "=";
}

std::string randomState() {
  std::string bytes(16, '\0');
  runtime::RandomBytes(bytes.data(), bytes.size());
  return Base64URLRaw(bytes);
}

std::string oauthNonceHash(std::string_view cookieValue) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  runtime::Sha256(cookieValue, d);
  return Base64URLRaw(std::string_view(reinterpret_cast<const char*>(d), sizeof d));
}

std::string sha256Hex(std::string_view s) { return runtime::Sha256Hex(s); }

}  // namespace auth
