// The listing site's client over libcurl: one exchange per call, a bounded time and body, no
// redirects followed, the answer's headers kept by lower-case name.
#include "trademe/client.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

#include "http/curl_capture.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "trademe/oauth.h"

namespace trademe {
namespace {

// 20 x 1,048,576 = 20,971,520 bytes. It is a template argument of the body collector below, so it
// must stay a compile-time constant.
constexpr size_t kMaxBody = 20u << 20;

// Called afresh for each signed request, so no two share a Stamp: whole seconds since the clock's
// epoch, and a new random nonce.
Stamp stamp() {
  Stamp s;
  s.timestamp =
      std::chrono::duration_cast<std::chrono::seconds>(runtime::SystemClock().Now().time_since_epoch()).count();
  s.nonce = randomNonce();
  return s;
}

// Holds only its Settings. Each call builds its own curl handle in send, so calls share no
// connection, cookies or other curl state.
class HTTPClient final : public Client {
 public:
  explicit HTTPClient(Settings s) : s_(std::move(s)) {}

  Reply RequestToken(const std::string& callback) override {
    // The signature is PLAINTEXT, made from the secrets alone, so the scope in the query plays no
    // part in it.
    return send("POST", s_.endpoints.oauth + "/Oauth/RequestToken?scope=MyTradeMeRead,MyTradeMeWrite",
                {"Authorization: " + requestTokenHeader(s_.consumerKey, s_.consumerSecret, callback, stamp())}, "");
  }

  Reply AccessToken(const std::string& requestToken, const std::string& requestTokenSecret,
                    const std::string& verifier) override {
    return send("POST", s_.endpoints.oauth + "/Oauth/AccessToken",
                {"Authorization: " + accessTokenHeader(s_.consumerKey, s_.consumerSecret, requestToken,
                                                       requestTokenSecret, verifier, stamp())},
                "");
  }

  Reply Call(const std::string& method, const std::string& path, const std::string& token,
             const std::string& tokenSecret, const std::string& body, const std::string& contentType) override {
    std::vector<std::string> h = {"Authorization: " +
                                      tradePlainAuth(s_.consumerKey, s_.consumerSecret, token, tokenSecret, stamp()),
                                  "Accept: application/json"};
    // An empty contentType adds no header here, and send then keeps libcurl from supplying one of
    // its own.
    if (!contentType.empty()) h.push_back("Content-Type: " + contentType);
    // The path is appended as it stands, so it must begin with a slash: "/v1" and "/Photos.json"
    // give "/v1/Photos.json".
    return send(method, s_.endpoints.api + path, h, body);
  }

  Reply Localities() override {
    return send("GET", s_.endpoints.api + "/Localities.json", {"Accept: application/json"}, "");
  }

  std::string AuthorizeURL(const std::string& requestToken) const override {
    return s_.endpoints.oauth + "/Oauth/Authorize?oauth_token=" + qenc(requestToken);
  }

 private:
  Reply send(const std::string& method, const std::string& url, const std::vector<std::string>& headers,
             const std::string& body) const {
    Reply a;
    // The handle is freed on every return; the header list is not owned by it and is freed by hand
    // after the transfer.
    std::unique_ptr<CURL, void (*)(CURL*)> c(curl_easy_init(), curl_easy_cleanup);
    if (!c) {
      a.error = "curl init failed";
      return a;
    }
    // No "Expect: 100-continue", and no Content-Type libcurl would add to a bodiless POST.
    curl_slist* hdrs = curl_slist_append(nullptr, "Expect:");
    bool typed = false;
    for (const auto& h : headers) {
      // libcurl copies the string into the list, but the list itself must live until the transfer
      // ends.
      hdrs = curl_slist_append(hdrs, h.c_str());
      if (h.rfind("Content-Type:", 0) == 0) typed = true;
    }
    if (!typed) hdrs = curl_slist_append(hdrs, "Content-Type:");
    curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
    if (method == "GET") {
      curl_easy_setopt(c.get(), CURLOPT_HTTPGET, 1L);
    } else {
      // This changes only the method word. It is the POSTFIELDS option below that makes libcurl
      // send a body, so a DELETE with an empty body goes without one, while an empty POST or PUT
      // still states a length of 0.
      curl_easy_setopt(c.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
      if (method == "POST" || method == "PUT" || !body.empty()) {
        // libcurl keeps this pointer without copying, so body must outlive the perform call. The
        // size is given explicitly, so a zero byte does not cut the body short.
        curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      }
    }
    curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, hdrs);
    curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, &http::CurlCollectBody<kMaxBody>);
    curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &a.body);
    curl_easy_setopt(c.get(), CURLOPT_HEADERFUNCTION, &http::CurlCollectHeader);
    curl_easy_setopt(c.get(), CURLOPT_HEADERDATA, &a.headers);
    // Covers the whole exchange, connecting included. libcurl reads 0 as no limit at all, so a
    // zero or negative timeout becomes 1 ms.
    curl_easy_setopt(c.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, s_.timeout.count())));
    // Keeps libcurl from using signals for its timeouts, which is unsafe with several threads.
    curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    CURLcode rc = curl_easy_perform(c.get());
    curl_slist_free_all(hdrs);
    // Reached only when the exchange itself fails. A 400 or 500 is still CURLE_OK and returns
    // below with its status and body. What had arrived before a failure is dropped, so a partial
    // body is not taken for an answer.
    if (rc != CURLE_OK) {
      a.error = curl_easy_strerror(rc);
      a.body.clear();
      a.headers.clear();
      return a;
    }
    curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &a.status);
    return a;
  }

  Settings s_;
};

}  // namespace

namespace {
// Atomic, so one thread may change the limit while others build Settings.
std::atomic<long long> callTimeoutMs{kCallTimeout.count()};
}  // namespace

std::chrono::milliseconds CallTimeout() { return std::chrono::milliseconds(callTimeoutMs.load()); }
// Affects only Settings created afterwards; a client already built keeps the timeout it was given.
void SetCallTimeout(std::chrono::milliseconds limit) { callTimeoutMs.store(limit.count()); }

Endpoints EndpointsFor(const runtime::Config& cfg) {
  // Filled by position: OAuth, API, web, in the order Endpoints declares them.
  if (cfg.TradeSandbox) return {cfg.TradeSandboxOAuthURL, cfg.TradeSandboxAPIURL, cfg.TradeSandboxWebURL};
  return {cfg.TradeOAuthURL, cfg.TradeAPIURL, cfg.TradeWebURL};
}

std::string ListingURL(const runtime::Config& cfg, const std::string& listingID) {
  const Endpoints e = EndpointsFor(cfg);
  if (cfg.TradeSandbox) return e.web + "/Browse/Listing.aspx?id=" + listingID;
  return e.web + "/a/" + listingID;
}

// The timeout is not set here: it comes from the member's default, which reads CallTimeout() as s
// is created.
Settings SettingsFor(const runtime::Config& cfg) {
  Settings s;
  s.consumerKey = cfg.TradeConsumerKey;
  s.consumerSecret = cfg.TradeConsumerSecret;
  s.endpoints = EndpointsFor(cfg);
  return s;
}

std::unique_ptr<Client> NewHTTPClient(Settings s) { return std::make_unique<HTTPClient>(std::move(s)); }

}  // namespace trademe
