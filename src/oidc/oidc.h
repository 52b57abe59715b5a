// An OpenID Connect client for signing in with an outside identity provider (Google): the
// authorisation address, the code exchange, and the one check of an ID token that every sign-in
// path runs before it trusts a claim. The HTTP implementation reads the provider's discovery
// document and keys, each cached as its Cache-Control allows.
#pragma once
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/clock.h"

namespace oidc {

inline constexpr std::string_view kGoogleDiscoveryURL = "https://accounts.google.com/.well-known/openid-configuration";
inline constexpr std::string_view kGoogleGSIClientURL = "https://accounts.google.com/gsi/client";

// A refused token, a failed exchange or an unreachable provider. The message is the reason, for
// the log; it never holds the token.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A token that verifies but whose profile cannot be used: no subject, no address, or an address
// the provider has not verified.
class ProfileError : public Error {
 public:
  enum class Kind { Incomplete, Unverified };
  ProfileError(Kind k, const std::string& msg) : Error(msg), kind(k) {}
  Kind kind;
};

// The claims of a verified ID token that the sign-in uses. The address is as the token gives it.
struct Identity {
  std::string sub, email, name;
};

struct AuthRequest {
  std::string redirectURI, state, nonce;
};

class Client {
 public:
  virtual ~Client() = default;
  // The provider's authorisation endpoint with the query access_type=online, client_id, nonce,
  // redirect_uri, response_type=code, scope "openid email profile" and state, in that order.
  virtual std::string AuthorizationURL(const AuthRequest& r) = 0;
  // The authorisation-code grant at the token endpoint (client id and secret in the form body):
  // the ID token of a successful answer. Throws Error otherwise.
  virtual std::string ExchangeCode(std::string_view code, std::string_view redirectURI) = 0;
  // The one check of an ID token: RS256 only, a key of the provider's set by kid (RSA of 2048 bits
  // or more), iss the discovery issuer, aud the client id (an array only with azp the client id),
  // exp ahead and iat not ahead (with the leeway), nonce equal to expectedNonce. Throws Error for
  // a refused token, ProfileError for an empty sub or email or an email_verified other than true.
  virtual Identity VerifyIDToken(std::string_view idToken, std::string_view expectedNonce) = 0;
};

struct Settings {
  std::string clientID, clientSecret;
  std::string discoveryURL = std::string(kGoogleDiscoveryURL);
  std::chrono::milliseconds timeout{10000};
  std::chrono::seconds leeway{60};
  // Keys of a kid the cached set lacks are fetched again at most this often.
  std::chrono::seconds unknownKidRefetch{60};
  const runtime::Clock* clock = nullptr;  // the system clock when null
};

// The HTTP client. The discovery address and every endpoint it names must be https, or http on a
// loopback host (127.0.0.1, [::1], localhost); another one fails every call with Error.
std::shared_ptr<Client> NewHTTPClient(Settings s);

// True for an https URL, or an http URL whose host is loopback.
bool AllowedURL(std::string_view url);

// Seconds a response may be kept by its Cache-Control value: max-age capped at 24 hours; 0 for
// no-store, no-cache or no max-age.
long long CacheSeconds(std::string_view cacheControl);

}  // namespace oidc
