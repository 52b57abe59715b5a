// A loopback fake of Tenancy Services' bond API and its identity provider, for tests, answering as
// the service documents them: the authorisation endpoint (302 back to redirect_uri with state and
// code, or error and error_description), the token endpoint (authorisation-code, refresh and
// client-credentials grants under HTTP Basic client authentication), and the gateway's bond API
// under "/sandbox" and "/gateway" (lodgements as a multipart field, lodgement status, registration,
// refunds), each call checked for its bearer token (a user's, or the application's own token of the
// client-credentials grant) and subscription key. Every request is recorded;
// answers can be scripted per endpoint, one at a time.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace http {
class Server;
struct Request;
struct Response;
}  // namespace http

namespace bondfake {

struct Recorded {
  std::string method, path, query;
  std::string authorization, subscriptionKey, contentType;
  std::string body;
  std::string lodgements;                                    // the "lodgements" field of a multipart lodgement
  std::vector<std::pair<std::string, std::string>> headers;  // every field as received
};

class FakeBond {
 public:
  FakeBond(std::string clientID = "bond-client", std::string clientSecret = "bond-secret",
           std::string subscriptionKey = "bond-key");
  ~FakeBond();

  std::string origin() const;  // "http://127.0.0.1:port", the gateway origin
  std::string authorizeURL() const { return origin() + "/tb-b2c/oauth2/v2.0/authorize"; }
  std::string tokenURL() const { return origin() + "/tb-b2c/oauth2/v2.0/token"; }

  // The Location the authorisation endpoint answers for a URL the client built, without a browser.
  std::string authorize(const std::string& authorizationURL);

  // The next answer of one endpoint: "token", "lodgements", "status", "registration", "refunds".
  // The body is sent as JSON text as given; an answer of the API carries the header
  // "Request-Id: <n>" besides its Content-Type.
  void script(const std::string& endpoint, int status, std::string body);
  // The next authorisation answers error=access_denied with this description.
  void denyNext(std::string description);
  // The token lifetime (seconds) of the next grants.
  void setExpiresIn(long long seconds);

  // Requests so far (control requests under /_test excluded), optionally only those whose path
  // ends with the suffix.
  std::vector<Recorded> requests(const std::string& pathSuffix = "") const;
  void clear();
  // The access tokens the fake has issued to users (the last is current).
  std::vector<std::string> issuedAccessTokens() const;

 private:
  struct Scripted {
    int status;
    std::string body;
  };
  void handle(http::Request& req, http::Response& res);
  void api(http::Request& req, http::Response& res, const std::string& rest);
  void token(http::Request& req, http::Response& res);
  void control(http::Request& req, http::Response& res);
  std::string authorizeQuery(const std::string& rawQuery);
  bool next(const std::string& endpoint, Scripted& out);
  std::string issueTokens(std::string& refresh);

  std::string clientID_, clientSecret_, subscriptionKey_;
  mutable std::mutex mu_;
  std::vector<Recorded> log_;
  std::map<std::string, std::vector<Scripted>> scripted_;
  std::map<std::string, bool> codes_;    // issued codes, true once used
  std::map<std::string, bool> refresh_;  // issued refresh tokens, true once used
  std::vector<std::string> access_;
  std::string denyDescription_;
  bool deny_ = false;
  long long expiresIn_ = 3600;
  int seq_ = 0, lodgeSeq_ = 0, regSeq_ = 0, refundSeq_ = 0;
  std::unique_ptr<http::Server> srv_;
  std::thread loop_;
};

}  // namespace bondfake
