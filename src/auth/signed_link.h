// Expiring signed links without server state: the base64url payload, the expiry in Unix seconds
// and the hex HMAC-SHA256 of the two under the secret key, joined by ".". Token kinds made with the
// same key are told apart by their payload's prefix.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/clock.h"

namespace auth {

// A token that does not verify; what() is the reason: "bad token format", "bad token mac",
// "bad token exp", "token expired" or "bad token payload" (or a caller's own payload reason).
class SignedLinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The token of payload, valid for lifetimeSeconds from the clock's now.
std::string pmSignedToken(std::string_view secret, std::string_view payload, std::int64_t lifetimeSeconds,
                          const runtime::Clock& clock = runtime::SystemClock());
// The payload of a valid token; throws SignedLinkError. The expiry second itself still passes.
std::string pmVerifySignedToken(std::string_view secret, std::string_view token,
                                const runtime::Clock& clock = runtime::SystemClock());

// A short random code for codes kept on the server (a profile claim's): 8 characters of
// a-z, A-Z and 0-9, each a uniform draw from the system's cryptographic source (rejection sampling,
// never a byte modulo 62). Throws std::runtime_error when the source fails.
std::string generateShortToken();

// An address masked for a visitor who must prove they own it: the first byte, "***" and everything
// from the first "@" ("ab@x.nz" -> "a***@x.nz"); "***" alone when there is no "@" or it is the
// first or second character.
std::string obscureEmail(std::string_view address);

// Invitation prefill tokens: the signed token of "prefill:" + address (trimmed, lower-cased) + "|"
// + name (trimmed), valid 30 days. Verifying gives back the address (up to the first "|") and the
// name; a token of another kind fails with "prefill: wrong token kind", one without "|" with
// "prefill: bad payload format".
inline constexpr std::int64_t kPrefillLifetime = 2592000;
struct Prefill {
  std::string email, name;
};
std::string invitePrefillToken(std::string_view secret, std::string_view email, std::string_view name,
                               const runtime::Clock& clock = runtime::SystemClock());
Prefill verifyInvitePrefillToken(std::string_view secret, std::string_view token,
                                 const runtime::Clock& clock = runtime::SystemClock());

// Invite references: the first 6 hex digits of HMAC-SHA256 of the address (as given) under the
// secret key plus ":invite-ref"; the token joins the tenant's and the landlord's (12 characters),
// the path form puts "/" between them.
std::string refHash(std::string_view email, std::string_view secretKey);
std::string InviteRefToken(std::string_view tenantEmail, std::string_view landlordEmail, std::string_view secretKey);
std::string InviteRefPath(std::string_view tenantEmail, std::string_view landlordEmail, std::string_view secretKey);

}  // namespace auth
