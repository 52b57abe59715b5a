// Account passwords: the self-hosted pepper and bcrypt hashes
// (cost 12, through libxcrypt). Hashing takes a noticeable fraction of a second: call it from a
// request's worker or a background task, never from a network thread.
#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace handler {

// bcrypt reads at most 72 bytes; a longer password would silently share a hash with its prefix.
inline constexpr std::size_t kMaxBcryptPasswordBytes = 72;

// Hashing failed (a password over 72 bytes, or the hashing library refused).
class PasswordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The account rule itself is auth::validatePassword (auth/input_rules.h).

// The text that the self-hosted edition hashes instead of the password: standard base64 (44
// characters) of HMAC-SHA256 keyed with the secret key over the password's bytes.
std::string pepperPassword(std::string_view secretKey, std::string_view password);

// A new bcrypt hash ("$2b$12$...") of the text. Throws PasswordError above 72 bytes.
std::string hashPassword(std::string_view text);

// Whether the bcrypt hash ($2a$, $2b$ or $2y$) was made from the text. A text over 72 bytes, or a
// hash that is no bcrypt hash, never matches.
bool checkPasswordHash(std::string_view hash, std::string_view text);

}  // namespace handler
