// A loopback fake of Google's OpenID Connect service for tests, answering as Google documents it:
// discovery (issuer = the fake's base), a key set of two RSA keys with Cache-Control, the
// authorisation endpoint (302 back with code and state, or error=access_denied), the token
// endpoint (used, foreign or wrong-redirect codes: 400 invalid_grant; a wrong secret: 401
// invalid_client) and ID tokens with Google's claims. Hooks script the identity, mint tokens with
// chosen claims, alg and kid, rotate the keys and count fetches. /gsi/client serves a stand-in of
// Google's Identity Services library whose prompt offers a token minted for initialize's nonce.
#pragma once
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/clock.h"

namespace http {
class Server;
class Values;
struct Request;
struct Response;
}  // namespace http

namespace oidcfake {

using json = nlohmann::json;

struct Identity {
  std::string sub = "110169484474386276334";
  std::string email = "new@example.test";
  std::string name = "New Person";
  json emailVerified = true;
};

class FakeGoogle {
 public:
  // clock: the time of minted tokens (the system clock when null).
  explicit FakeGoogle(std::string clientID = "test-client.apps.googleusercontent.com",
                      std::string clientSecret = "test-secret", const runtime::Clock* clock = nullptr);
  ~FakeGoogle();

  std::string origin() const;  // "http://127.0.0.1:port", also the issuer
  std::string discoveryURL() const { return origin() + "/.well-known/openid-configuration"; }
  std::string gsiClientURL() const { return origin() + "/gsi/client"; }

  // What the authorisation endpoint answers for the address (a URL the client built): the
  // Location of its 302, without a browser.
  std::string authorize(const std::string& authorizationURL);

  // The identity the next authorisations and One Tap prompts sign in as.
  void setIdentity(Identity id);
  // The next authorisation answers error=access_denied.
  void denyNext();
  // Replaces both keys with new ones (new kids).
  void rotateKeys();
  int jwksFetches() const { return jwks_.load(); }
  int discoveryFetches() const { return discovery_.load(); }
  int tokenCalls() const { return token_.load(); }
  int prompts() const { return prompts_.load(); }

  // Google's claims for the identity: iss, azp, aud, sub, email, email_verified, name, iat, exp
  // (one hour), nonce; then the overrides (a null value removes a claim).
  json claims(const Identity& id, const std::string& nonce, const json& overrides = json::object()) const;
  // A token of the claims signed RS256 with the first key, or as asked: alg "none" (no signature),
  // "HS256" keyed with the first key's public PEM, or another kid in the header.
  std::string mint(const json& claims, const std::string& alg = "RS256", const std::string& kid = "") const;
  std::string publicKeyPEM() const;
  const std::string& clientID() const { return clientID_; }

 private:
  struct Key;
  struct Code {
    std::string clientID, redirectURI, nonce;
    Identity id;
    bool used = false;
  };
  void handle(http::Request& req, http::Response& res);
  std::string authorizeQuery(const http::Values& q);
  std::string gsiScript() const;

  std::string clientID_, clientSecret_;
  const runtime::Clock* clock_;
  mutable std::mutex mu_;
  std::vector<std::shared_ptr<Key>> keys_;
  Identity identity_;
  bool deny_ = false;
  std::map<std::string, Code> codes_;
  std::atomic<int> jwks_{0}, discovery_{0}, token_{0}, prompts_{0};
  int keyGeneration_ = 0;
  std::unique_ptr<http::Server> srv_;
  std::thread loop_;
};

}  // namespace oidcfake
