// Expiring signed tokens ("payload.expiry.mac") and the signed links of the local document store,
// which bind one object key and one method to an expiry.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace localdocs {

using TimePoint = std::chrono::system_clock::time_point;

// The payload in base64url without padding, ".", the expiry in whole Unix seconds, ".", and the
// lower-case hex HMAC-SHA256 of the text before the second "." keyed by the secret.
std::string SignedToken(std::string_view secret, std::string_view payload, TimePoint expiry);

// The payload of a token whose form and MAC are right (MAC compared in constant time) and whose
// expiry second is not before now; nothing otherwise.
std::optional<std::string> VerifySignedToken(std::string_view secret, std::string_view token, TimePoint now);

// What a link allows: reading the object, or writing it.
enum class LinkMethod { Get, Put };

// The token of a link to the object key for the method.
std::string SignLink(std::string_view secret, LinkMethod method, std::string_view key, TimePoint expiry);
// Whether token is a live link token for exactly this key and method.
bool VerifyLink(std::string_view secret, LinkMethod method, std::string_view key, std::string_view token,
                TimePoint now);

}  // namespace localdocs
