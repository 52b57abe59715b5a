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

// The bcrypt cost of the hashes the product makes.
inline constexpr int kPasswordHashCost = 12;

// A new bcrypt hash ("$2b$12$...") of the text. Throws PasswordError above 72 bytes.
std::string hashPassword(std::string_view text);

// The cost hashPassword uses: kPasswordHashCost. The test executables lower it to bcrypt's least
// (4) at start, since a hash at cost 12 takes a quarter of a second of CPU and their cases make
// hundreds; a case about the stored hash itself puts the product's cost back for its length
// (ScopedPasswordHashCost). Nothing in the product calls the setter.
void setPasswordHashCost(int cost);
int passwordHashCost();
class ScopedPasswordHashCost {
 public:
  explicit ScopedPasswordHashCost(int cost) : prev_(passwordHashCost()) { setPasswordHashCost(cost); }
  ~ScopedPasswordHashCost() { setPasswordHashCost(prev_); }
  ScopedPasswordHashCost(const ScopedPasswordHashCost&) = delete;
  ScopedPasswordHashCost& operator=(const ScopedPasswordHashCost&) = delete;

 private:
  int prev_;
};

// Whether the bcrypt hash ($2a$, $2b$ or $2y$) was made from the text. A text over 72 bytes, or a
// hash that is no bcrypt hash, never matches.
bool checkPasswordHash(std::string_view hash, std::string_view text);

// One bcrypt comparison against a fixed hash of an unknown text, result ignored: an unknown
// address, an account without a password and a locked one then cost as much time as a wrong
// password.
void dummyPasswordCompare(std::string_view password);

}  // namespace handler
