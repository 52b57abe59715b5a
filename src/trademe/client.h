// The listing site (Trade Me): the three OAuth steps, the signed API calls and the public locality
// list, each one HTTP exchange. Client is the interface the handlers use; NewHTTPClient sends over
// libcurl with a 20-second limit on every call. No answer (refused, timed out, unreadable) is a
// Reply with status 0 and the reason in error; an answer of any status comes back as it is.
#pragma once
#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace runtime {
struct Config;
}

namespace trademe {

// The site's three bases, each with its scheme: OAuth, API (ending "/v1") and web.
struct Endpoints {
  std::string oauth, api, web;
};
// The production set, or the sandbox set when cfg.TradeSandbox is on.
Endpoints EndpointsFor(const runtime::Config& cfg);

// A live listing's page: production "<web>/a/<id>", sandbox "<web>/Browse/Listing.aspx?id=<id>".
std::string ListingURL(const runtime::Config& cfg, const std::string& listingID);

inline constexpr std::chrono::milliseconds kCallTimeout{20000};
// The limit new Settings take: kCallTimeout, unless a test of a call the site holds open set a
// shorter one (it waits the whole limit).
std::chrono::milliseconds CallTimeout();
void SetCallTimeout(std::chrono::milliseconds limit);

struct Settings {
  std::string consumerKey, consumerSecret;
  Endpoints endpoints;
  std::chrono::milliseconds timeout = CallTimeout();
};
Settings SettingsFor(const runtime::Config& cfg);

struct Reply {
  long status = 0;  // 0: no answer
  std::string body;
  std::map<std::string, std::string> headers;  // by lower-case name
  std::string error;
};

class Client {
 public:
  virtual ~Client() = default;
  // POST <oauth>/Oauth/RequestToken?scope=MyTradeMeRead,MyTradeMeWrite, no body, the
  // request-token header with the callback.
  virtual Reply RequestToken(const std::string& callback) = 0;
  // POST <oauth>/Oauth/AccessToken, no body, signed with the request token's secret.
  virtual Reply AccessToken(const std::string& requestToken, const std::string& requestTokenSecret,
                            const std::string& verifier) = 0;
  // <api><path> signed with the access token; Accept application/json; with a body, its
  // Content-Type.
  virtual Reply Call(const std::string& method, const std::string& path, const std::string& token,
                     const std::string& tokenSecret, const std::string& body = "",
                     const std::string& contentType = "") = 0;
  // GET <api>/Localities.json, Accept application/json, no Authorization.
  virtual Reply Localities() = 0;

  // <oauth>/Oauth/Authorize?oauth_token=<qenc(token)>: where the browser authorises.
  virtual std::string AuthorizeURL(const std::string& requestToken) const = 0;
};

std::unique_ptr<Client> NewHTTPClient(Settings s);

}  // namespace trademe
