// A loopback fake of RealMe's OpenID Connect service for tests: discovery, a key set of one RSA key
// (kid "k1"), the authorisation endpoint (302 back with a code), the token endpoint with its PKCE
// check, and RS256 ID tokens with RealMe's identity claims. Modes script failures; codes can be
// issued without a browser.
#pragma once
#include <nlohmann/json.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/clock.h"

namespace http {
class Server;
struct Request;
struct Response;
}  // namespace http

namespace oidcfake {

class FakeRealMe {
 public:
  // Modes: "" (normal), "discovery500", "jwks500", "jwks_ec_only", "jwks_padded_n", "token400",
  // "token_no_id_token", "token_string_expires", "unknown_kid".
  explicit FakeRealMe(std::string clientID = "realme-client", std::string clientSecret = "realme-secret",
                      const runtime::Clock* clock = nullptr);
  ~FakeRealMe();

  std::string origin() const;  // "http://127.0.0.1:port", also the issuer
  std::string tokenURL() const { return origin() + "/token"; }
  std::string authorizeURL() const { return origin() + "/authorize"; }

  void setMode(std::string mode);
  // A code for a challenge and nonce whose token carries the identity claims (and any extra ones).
  std::string issueCode(const std::string& challenge, const std::string& nonce, const nlohmann::json& claims);
  // The claims the authorisation endpoint's codes carry.
  void setClaims(nlohmann::json claims);
  // "METHOD path" of each request, in order.
  std::vector<std::string> requests() const;
  int count(const std::string& methodAndPath) const;

 private:
  struct Code {
    std::string challenge, nonce;
    nlohmann::json claims;
  };
  void handle(http::Request& req, http::Response& res);
  std::string mint(const nlohmann::json& claims, const std::string& kid) const;

  std::string clientID_, clientSecret_;
  const runtime::Clock* clock_;
  std::shared_ptr<void> key_;  // EVP_PKEY
  std::string n_, e_;
  mutable std::mutex mu_;
  std::string mode_;
  nlohmann::json claims_;
  std::map<std::string, Code> codes_;
  std::vector<std::string> requests_;
  std::unique_ptr<http::Server> srv_;
  std::thread loop_;
};

}  // namespace oidcfake
