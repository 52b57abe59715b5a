// Time-based one-time passwords (RFC 6238: HMAC-SHA1, 6 digits, 30-second steps) through liboath:
// new authenticator keys and the code check that tells which time step a code belongs to, so the
// caller can refuse a step already used.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/clock.h"

namespace auth {

inline constexpr int kTOTPStepSeconds = 30;
inline constexpr std::string_view kTOTPIssuer = "TallowBrookNZ";

struct TOTPKey {
  std::string secret;  // base32, upper case, no padding (32 characters)
  std::string uri;     // otpauth://totp/TallowBrookNZ:<email>?algorithm=SHA1&digits=6&issuer=...&period=30&secret=...
};

// A new authenticator key for the account e-mail (20 random bytes). Throws std::runtime_error
// "generate TOTP: <cause>" for an empty e-mail or a failing random source.
TOTPKey totpGenerateSecret(std::string_view email);
// The same under another issuer name (the operator console's "TallowBrook Overlord").
TOTPKey totpGenerateSecret(std::string_view email, std::string_view issuer);
// The key of an existing secret: the secret and its otpauth address for the e-mail and issuer.
TOTPKey totpKeyOf(std::string secretBase32, std::string_view email, std::string_view issuer);

// The 30-second step of a time: Unix seconds divided by 30.
std::int64_t TOTPStep(runtime::TimePoint t);

// The code of a step for a base32 secret; empty when the secret does not decode.
std::string TOTPCode(std::string_view secretBase32, std::int64_t step);

// The step whose code equals the 6-character code, among the step of `now` and the steps just
// before and after it; nothing for a wrong or malformed code or an undecodable secret.
std::optional<std::int64_t> MatchTOTPStep(std::string_view secretBase32, std::string_view code, runtime::TimePoint now);

}  // namespace auth
