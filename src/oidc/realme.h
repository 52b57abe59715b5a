// RealMe, New Zealand's identity service, as an OpenID Connect provider: the authorisation address
// with PKCE (S256) and a nonce, the code exchange, and the check of its RS256 ID token against the
// key set found through the discovery document, cached per issuer (fresh for an hour, used up to
// a day when a new set holds no usable key or the discovery document cannot be read).
#pragma once
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "oidc/oidc.h"
#include "runtime/clock.h"

namespace oidc {

struct RealMeSettings {
  std::string clientID, clientSecret, issuerURL, authorizeURL, tokenURL, callbackURL;
  std::chrono::milliseconds timeout{15000};  // one budget for a return's requests
  const runtime::Clock* clock = nullptr;     // the system clock when null
};

// All but the secret are set.
bool realMeEnabled(const RealMeSettings& s);

// n random bytes as base64url without padding.
std::string randomURLSafe(size_t bytes);
// base64url(SHA-256(verifier)) without padding: the S256 challenge.
std::string pkceChallenge(std::string_view verifier);
// Where the discovery document is read: before "/oauth2/" of the token address plus
// "/v2.0/.well-known/openid-configuration" when it holds one after its first character, else the
// issuer (one trailing "/" removed) plus "/.well-known/openid-configuration".
std::string realMeDiscoveryURL(std::string_view tokenURL, std::string_view issuer);
// The authorisation address, its query in ascending order of names.
std::string realMeAuthorizeURL(const RealMeSettings& s, std::string_view state, std::string_view nonce,
                               std::string_view challenge);

struct RealMeClaims {
  std::string sub, fit, acr, givenName, middleName, familyName, birthdate, gender;
  bool nameDisputed = false, birthdateDisputed = false, genderDisputed = false;
};
// "name", "birthdate", "gender" as disputed, in that order.
std::vector<std::string> disputedFieldList(const RealMeClaims& c);

// The ID token of the token endpoint's answer to the code. Throws Error with the status and body
// of a refusal, or the reason an answer cannot be read.
std::string realMeTokenExchange(const RealMeSettings& s, std::string_view code, std::string_view verifier);
// The claims of a token signed RS256 by a key of the issuer's set (a kid the set lacks is looked
// for in one fresh set), iss equal to the issuer, aud holding the client id, exp ahead and nbf not
// ahead (no leeway), the nonce, and a subject. Throws Error otherwise.
RealMeClaims verifyRealMeIDToken(const RealMeSettings& s, std::string_view idToken, std::string_view nonce);

// Forgets the cached key sets (tests).
void resetRealMeKeyCache();

}  // namespace oidc
