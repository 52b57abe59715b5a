// The loopback fake of the listing site, on the application's own HTTP server.
#include "trademe/testing/fake_trademe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "http/request.h"
#include "http/response.h"
#include "http/server.h"
#include "trademe/oauth.h"

namespace trademefake {
namespace {

using json = nlohmann::json;

// Answers the client's OAuth and API calls over a real loopback socket. The server runs on its own
// thread and passes requests to handle(), which records the request, picks a route by method and
// path, waits there if the endpoint is held, checks the header and then sends a scripted answer or
// the default one. The test thread changes scripts, holds and default values meanwhile, so that
// state is guarded by mu_, and cv_ wakes held calls. An endpoint name given to script() or hold()
// must be one of the constants the routes use.
void answer(http::Response& res, int status, const std::string& body, const char* type = "application/json") {
  res.status = status;
  if (!body.empty()) res.headers.Set("Content-Type", type);
  res.body = body;
}

bool allDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool nonceShape(const std::string& s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool base64Shape(const std::string& s) {
  // Padded base64 comes in groups of four characters, so other lengths fail before the characters
  // are looked at.
  if (s.empty() || s.size() % 4 != 0) return false;
  size_t pad = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '=') {
      ++pad;
      continue;
    }
    // Once a "=" has been seen, only more "=" may follow: "QUI=" passes, "QQ=A" fails at the "A".
    if (pad > 0) return false;
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
      return false;
  }
  // "A===" gets through the loop with three pads and is rejected here.
  return pad <= 2;
}

}  // namespace

FakeTradeMe::FakeTradeMe(std::string consumerKey, std::string consumerSecret, std::string callback)
    : key_(std::move(consumerKey)), secret_(std::move(consumerSecret)), callback_(std::move(callback)) {
  http::ServerOptions o;
  o.address = "127.0.0.1";
  // Port 0 lets the system choose a free port, so several fakes can run side by side; origin()
  // reports the one chosen.
  o.port = 0;
  o.tls = false;
  o.ioThreads = 1;
  // A held call blocks inside its handler, so more than one worker is needed for other requests to
  // be answered meanwhile.
  o.workerThreads = 4;
  srv_ = std::make_unique<http::Server>(o, [this](http::Request& req, http::Response& res) { handle(req, res); });
  // Listening before the thread starts means the address is usable as soon as the constructor
  // returns.
  srv_->Listen();
  loop_ = std::thread([this] { srv_->Serve(); });
}

FakeTradeMe::~FakeTradeMe() {
  {
    // The flag is set under the mutex so that a held call cannot test it, miss the change and then
    // go to sleep.
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  // Held calls are woken before this, as otherwise they could wait far longer than the 500 ms
  // given here. The join must follow while srv_ still exists, because the thread is running inside
  // it.
  srv_->Shutdown(std::chrono::milliseconds(500));
  loop_.join();
}

std::string FakeTradeMe::origin() const { return "http://127.0.0.1:" + std::to_string(srv_->Port()); }

std::string FakeTradeMe::RefusingOrigin() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("fake trademe: socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  // getsockname writes the port the system picked back into the address, in network byte order,
  // hence the ntohs below.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("fake trademe: bind");
  }
  ::close(fd);  // bound, never listened on: connections are refused
  return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

void FakeTradeMe::script(const std::string& endpoint, int status, std::string body) {
  std::lock_guard lock(mu_);
  // Answers queue up per endpoint and next() takes them from the front, one per call.
  scripted_[endpoint].push_back({status, std::move(body)});
}

void FakeTradeMe::hold(const std::string& endpoint) {
  std::lock_guard lock(mu_);
  // This is a flag and not a count, so two holds before a call still hold one call.
  held_[endpoint] = true;
}

void FakeTradeMe::release() {
  {
    std::lock_guard lock(mu_);
    // A counter lets one release free every call waiting at that moment, while a later hold
    // compares against the new number. A release with nobody waiting is not saved up.
    ++release_;
  }
  cv_.notify_all();
}

void FakeTradeMe::setListingId(long long id) {
  std::lock_guard lock(mu_);
  listingID_ = id;
}

void FakeTradeMe::setLocalities(std::string body) {
  std::lock_guard lock(mu_);
  localities_ = std::move(body);
}

void FakeTradeMe::setCallbackBase(std::string base) {
  std::lock_guard lock(mu_);
  callbackBase_ = std::move(base);
}

void FakeTradeMe::setNickname(std::string nickname) {
  std::lock_guard lock(mu_);
  nickname_ = std::move(nickname);
}

// Returns copies in order of arrival, so the result stays valid while further requests are logged
// or the log is cleared.
std::vector<Seen> FakeTradeMe::requests(const std::string& suffix) const {
  std::lock_guard lock(mu_);
  std::vector<Seen> out;
  for (const auto& r : log_)
    if (suffix.empty() || r.path.ends_with(suffix)) out.push_back(r);
  return out;
}

void FakeTradeMe::clear() {
  std::lock_guard lock(mu_);
  // Only the log is emptied; pending scripts, holds and configured values stay.
  log_.clear();
}

bool FakeTradeMe::next(const std::string& endpoint, Scripted& out) {
  std::lock_guard lock(mu_);
  auto it = scripted_.find(endpoint);
  // A used-up queue stays in the map, so an empty one counts the same as none. In both cases out
  // is left untouched.
  if (it == scripted_.end() || it->second.empty()) return false;
  out = it->second.front();
  it->second.erase(it->second.begin());
  return true;
}

void FakeTradeMe::waitIfHeld(const std::string& endpoint) {
  std::unique_lock lock(mu_);
  auto it = held_.find(endpoint);
  if (it == held_.end() || !it->second) return;
  // Cleared before waiting, so a second call to the same endpoint goes straight through while the
  // first is still held.
  it->second = false;
  const int seen = release_;
  // Waiting gives up the mutex, so other requests and release() can proceed. With release_ at 0 on
  // entry, one release() makes it 1 and ends the wait. After 60 seconds the call carries on to its
  // normal answer, so a forgotten release cannot block it forever.
  cv_.wait_for(lock, std::chrono::seconds(60), [&] { return stopping_ || release_ != seen; });
}

// "" when the header holds exactly these parameters in this order, each with the wanted value (a
// parameter without one is checked for its shape); else what is wrong.
std::string FakeTradeMe::checkHeader(const std::string& header, const std::vector<std::string>& order,
                                     const std::map<std::string, std::string>& want) const {
  if (!header.starts_with("OAuth ")) return "not an OAuth header";
  std::vector<std::pair<std::string, std::string>> params;
  std::string rest = header.substr(6);
  while (!rest.empty()) {
    size_t eq = rest.find("=\"");
    if (eq == std::string::npos) return "malformed parameter";
    size_t close = rest.find('"', eq + 2);
    if (close == std::string::npos) return "unterminated value";
    // For oauth_token="RT" eq is 11 and close is 15, so the value starts at 13 and is 15 - 11 - 2
    // = 2 characters long.
    params.emplace_back(rest.substr(0, eq), rest.substr(eq + 2, close - eq - 2));
    rest = rest.substr(close + 1);
    if (rest.empty()) break;
    if (!rest.starts_with(", ")) return "parameters not separated by \", \"";
    rest = rest.substr(2);
  }
  // Must come before the loop below, which indexes params by positions in order.
  if (params.size() != order.size()) return "wrong parameter count";
  for (size_t i = 0; i < order.size(); ++i) {
    const auto& [name, value] = params[i];
    if (name != order[i]) return "parameter " + std::to_string(i + 1) + " is " + name + ", want " + order[i];
    // Timestamp and nonce differ from call to call, so their form is checked instead of a value.
    // Other values are compared as sent, without decoding, so the wanted ones must already be
    // encoded.
    if (name == "oauth_timestamp") {
      if (!allDigits(value)) return "bad timestamp";
    } else if (name == "oauth_nonce") {
      if (!nonceShape(value)) return "bad nonce";
    } else if (auto it = want.find(name); it != want.end() && value != it->second) {
      return name + " is " + value;
    }
  }
  return "";
}

void FakeTradeMe::handle(http::Request& req, http::Response& res) {
  {
    // Recorded before any routing, so a held, rejected or unknown request also shows up in
    // requests(). The block ends the lock before the routes run, because waitIfHeld() and next()
    // take the same non-recursive mutex.
    Seen s{req.method,
           req.path,
           req.rawQuery,
           req.Header("Authorization"),
           req.Header("Content-Type"),
           req.Header("Accept"),
           req.headers.Has("Authorization"),
           req.body};
    std::lock_guard lock(mu_);
    log_.push_back(std::move(s));
  }
  const std::string auth = req.Header("Authorization");
  // The part of the signature shared by all steps; later steps append their token secret, so "cs"
  // gives "cs&" here and "cs&ATS" for the API.
  const std::string sig = trademe::qenc(secret_) + "&";
  Scripted sc;

  if (req.method == "POST" && req.path == "/Oauth/RequestToken") {
    waitIfHeld(kRequestToken);
    // The raw query is compared, so a comma sent as "%2C" is refused.
    if (req.rawQuery != "scope=MyTradeMeRead,MyTradeMeWrite")
      return answer(res, 400, "oauth_problem=scope", "text/plain");
    if (!req.body.empty()) return answer(res, 400, "oauth_problem=body", "text/plain");
    const std::string bad = checkHeader(auth,
                                        {"oauth_consumer_key", "oauth_signature_method", "oauth_timestamp",
                                         "oauth_nonce", "oauth_signature", "oauth_callback"},
                                        {{"oauth_consumer_key", key_},
                                         {"oauth_signature_method", "PLAINTEXT"},
                                         {"oauth_signature", sig},
                                         {"oauth_callback", trademe::qenc(callback_)}});
    if (!bad.empty()) return answer(res, 401, "oauth_problem=" + bad, "text/plain");
    // Scripts are consulted after the checks, so a wrong header still gets its 401 and leaves the
    // scripted answer queued for a later call.
    if (next(kRequestToken, sc)) return answer(res, sc.status, sc.body, "text/plain");
    return answer(res, 200, "oauth_token=RT&oauth_token_secret=RTS&oauth_callback_confirmed=true", "text/plain");
  }
  if (req.method == "GET" && req.path == "/Oauth/Authorize") {
    if (req.Query("oauth_token") != "RT") return answer(res, 400, "unknown request token", "text/plain");
    std::string target = callback_;
    {
      std::lock_guard lock(mu_);
      const size_t path = target.find('/', target.find("://") + 3);
      if (!callbackBase_.empty() && path != std::string::npos) target = callbackBase_ + target.substr(path);
    }
    res.status = 302;
    res.headers.Set("Location", target + "?oauth_token=RT&oauth_verifier=V");
    return;
  }
  if (req.method == "POST" && req.path == "/Oauth/AccessToken") {
    waitIfHeld(kAccessToken);
    // Passes only if the client carried over the token and secret from the request-token answer
    // and the verifier from the redirect.
    const std::string bad = checkHeader(auth,
                                        {"oauth_consumer_key", "oauth_token", "oauth_verifier",
                                         "oauth_signature_method", "oauth_timestamp", "oauth_nonce", "oauth_signature"},
                                        {{"oauth_consumer_key", key_},
                                         {"oauth_token", "RT"},
                                         {"oauth_verifier", "V"},
                                         {"oauth_signature_method", "PLAINTEXT"},
                                         {"oauth_signature", sig + trademe::qenc("RTS")}});
    if (!bad.empty()) return answer(res, 401, "oauth_problem=" + bad, "text/plain");
    if (next(kAccessToken, sc)) return answer(res, sc.status, sc.body, "text/plain");
    std::string nick;
    {
      std::lock_guard lock(mu_);
      nick = nickname_;
    }
    std::string body = "oauth_token=AT&oauth_token_secret=ATS&member_id=4242";
    // The answer is form-encoded, so "Jo B" goes out as "Jo+B".
    if (!nick.empty()) body += "&nickname=" + trademe::qenc(nick);
    return answer(res, 200, body, "text/plain");
  }

  // Matched ahead of the signed routes, because this list must be asked for without an
  // Authorization header.
  if (req.path == "/v1/Localities.json" && req.method == "GET") {
    waitIfHeld(kLocalities);
    if (req.headers.Has("Authorization")) return answer(res, 400, R"({"ErrorDescription":"no credentials here"})");
    if (next(kLocalities, sc)) return answer(res, sc.status, sc.body);
    std::lock_guard lock(mu_);
    return answer(res, 200, localities_);
  }

  // The signed API.
  if (req.path.starts_with("/v1/")) {
    // Worked out once here but acted on inside each route, after any hold. An unknown path under
    // /v1/ therefore ends in the 404 whatever its header.
    const std::string bad = checkHeader(auth,
                                        {"oauth_consumer_key", "oauth_signature_method", "oauth_timestamp",
                                         "oauth_nonce", "oauth_signature", "oauth_token"},
                                        {{"oauth_consumer_key", key_},
                                         {"oauth_signature_method", "PLAINTEXT"},
                                         {"oauth_signature", sig + trademe::qenc("ATS")},
                                         {"oauth_token", "AT"}});
    const bool jsonAccept = req.Header("Accept") == "application/json";
    if (req.method == "POST" && req.path == "/v1/Photos.json") {
      waitIfHeld(kPhoto);
      if (!bad.empty()) return answer(res, 401, R"({"ErrorDescription":"Invalid signature"})");
      // Comes before the media type and body checks, so a scripted answer does not depend on the
      // payload.
      if (next(kPhoto, sc)) return answer(res, sc.status, sc.body);
      if (!jsonAccept || req.Header("Content-Type") != "application/json")
        return answer(res, 415, "unsupported media type", "text/plain");
      // With exceptions turned off, invalid JSON gives a discarded value, which is not an object
      // and so ends in the 400 below.
      auto j = json::parse(req.body, nullptr, false);
      if (!j.is_object() || j.size() != 1 || !j.contains("PhotoData") || !j["PhotoData"].is_string() ||
          !base64Shape(j["PhotoData"].get<std::string>()))
        return answer(res, 400, "PhotoData must be standard base64", "text/plain");
      std::lock_guard lock(mu_);
      // Ids count up from 123, so successive photos can be told apart; the lock keeps parallel
      // uploads from sharing one.
      return answer(res, 201, json{{"PhotoId", nextPhoto_++}}.dump());
    }
    if (req.method == "POST" && req.path == "/v1/Selling.json") {
      waitIfHeld(kSelling);
      if (!bad.empty()) return answer(res, 401, R"({"ErrorDescription":"Invalid signature"})");
      if (next(kSelling, sc)) return answer(res, sc.status, sc.body);
      if (!jsonAccept || req.Header("Content-Type") != "application/json")
        return answer(res, 415, "unsupported media type", "text/plain");
      auto j = json::parse(req.body, nullptr, false);
      // The object test has to come first, since value() throws on other JSON types.
      if (!j.is_object() || j.value("Category", "") != "4233" || j.value("Duration", "") != "Fourteen" ||
          !j.contains("Attributes") || !j["Attributes"].is_array() || j["Attributes"].size() != 7 ||
          !j.contains("Suburb") || !j["Suburb"].is_number_integer())
        return answer(res, 400, R"({"Success":false,"Description":"invalid listing"})");
      std::lock_guard lock(mu_);
      return answer(res, 200, json{{"Success", true}, {"ListingId", listingID_}}.dump());
    }
    // Any listing id is accepted between the two fixed parts of the path.
    if (req.method == "DELETE" && req.path.starts_with("/v1/Listings/") && req.path.ends_with("/Withdraw.json")) {
      waitIfHeld(kWithdraw);
      if (!bad.empty()) return answer(res, 401, R"({"ErrorDescription":"Invalid signature"})");
      if (!req.body.empty()) return answer(res, 400, "no body expected", "text/plain");
      if (next(kWithdraw, sc)) return answer(res, sc.status, sc.body);
      return answer(res, 200, R"({"Success":true})");
    }
  }
  // Also reached when a known path is called with the wrong method.
  answer(res, 404, "not found", "text/plain");
}

}  // namespace trademefake
