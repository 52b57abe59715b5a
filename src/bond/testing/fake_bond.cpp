// The loopback fake of the bond API and its identity provider.
#include "bond/testing/fake_bond.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "http/request.h"
#include "http/response.h"
#include "http/server.h"
#include "http/url.h"
#include "runtime/encoding.h"

namespace bondfake {
namespace {

using json = nlohmann::json;

// Returns nothing, so the void handlers can write "return answer(...)" to reply and leave in one
// step.
void answer(http::Response& res, int status, const std::string& body) {
  res.status = status;
  res.headers.Set("Content-Type", "application/json; charset=utf-8");
  res.body = body;
}

}  // namespace

// Once the constructor returns, the port is bound and origin() can be used. The server's callback
// holds this pointer, so the object must stay at one address while it serves.
FakeBond::FakeBond(std::string clientID, std::string clientSecret, std::string subscriptionKey)
    : clientID_(std::move(clientID)),
      clientSecret_(std::move(clientSecret)),
      subscriptionKey_(std::move(subscriptionKey)) {
  http::ServerOptions o;
  o.address = "127.0.0.1";
  // Port 0 lets the system pick a free port, so several fakes can run side by side; origin() reads
  // the chosen one back.
  o.port = 0;
  o.tls = false;
  o.ioThreads = 1;
  o.workerThreads = 4;
  srv_ = std::make_unique<http::Server>(o, [this](http::Request& req, http::Response& res) { handle(req, res); });
  // Listening comes before the thread starts, so a client that connects straight away finds the
  // port open.
  srv_->Listen();
  loop_ = std::thread([this] { srv_->Serve(); });
}

// Serve() has to end before the join can return, hence the shutdown first. Destroying a thread
// that is still joinable would end the process.
FakeBond::~FakeBond() {
  srv_->Shutdown(std::chrono::milliseconds(500));
  loop_.join();
}

std::string FakeBond::origin() const { return "http://127.0.0.1:" + std::to_string(srv_->Port()); }

// Answers queue up per endpoint and are served oldest first. The names looked up are "token",
// "lodgements", "status", "registration" and "refunds"; an answer under another name is never
// served.
void FakeBond::script(const std::string& endpoint, int status, std::string body) {
  std::lock_guard lock(mu_);
  scripted_[endpoint].push_back({status, std::move(body)});
}

void FakeBond::denyNext(std::string description) {
  std::lock_guard lock(mu_);
  deny_ = true;
  denyDescription_ = std::move(description);
}

// Applies to token pairs issued from now on; the client-credentials answer keeps its own fixed
// 3600.
void FakeBond::setExpiresIn(long long seconds) {
  std::lock_guard lock(mu_);
  expiresIn_ = seconds;
}

// Matches the end of the path, without the query, so "/refunds" finds both stages; an empty suffix
// matches every request. The entries are copies, which the caller can read while the server goes
// on logging.
std::vector<Recorded> FakeBond::requests(const std::string& suffix) const {
  std::lock_guard lock(mu_);
  std::vector<Recorded> out;
  for (const auto& r : log_)
    if (suffix.empty() ||
        (r.path.size() >= suffix.size() && r.path.compare(r.path.size() - suffix.size(), suffix.size(), suffix) == 0))
      out.push_back(r);
  return out;
}

// Empties the log alone: scripted answers, issued codes and tokens, and the counters stay as they
// are.
void FakeBond::clear() {
  std::lock_guard lock(mu_);
  log_.clear();
}

std::vector<std::string> FakeBond::issuedAccessTokens() const {
  std::lock_guard lock(mu_);
  return access_;
}

// Takes the oldest scripted answer off the endpoint's queue, or returns false and leaves out
// untouched. It locks mu_ itself, so callers must not hold the lock.
bool FakeBond::next(const std::string& endpoint, Scripted& out) {
  std::lock_guard lock(mu_);
  auto it = scripted_.find(endpoint);
  if (it == scripted_.end() || it->second.empty()) return false;
  out = it->second.front();
  it->second.erase(it->second.begin());
  return true;
}

// Gives the redirect target directly, without an HTTP request, so nothing is added to the log.
std::string FakeBond::authorize(const std::string& url) {
  size_t q = url.find('?');
  return authorizeQuery(q == std::string::npos ? "" : url.substr(q + 1));
}

std::string FakeBond::authorizeQuery(const std::string& raw) {
  const http::Values q = http::ParseQuery(raw);
  const std::string redirect = q.Get("redirect_uri"), state = q.Get("state");
  // A redirect URI that already has a query is extended with "&": "x" becomes "x?state=...", but
  // "x?a=1" becomes "x?a=1&state=...".
  const std::string sep = redirect.find('?') == std::string::npos ? "?" : "&";
  std::lock_guard lock(mu_);
  // A denial is used up by one request and comes before the client check, so the next request is
  // judged normally.
  if (deny_) {
    deny_ = false;
    return redirect + sep + "error=access_denied&error_description=" + http::QueryEscape(denyDescription_) +
           "&state=" + http::QueryEscape(state);
  }
  if (q.Get("client_id") != clientID_ || q.Get("p") != "b2c_1a_api_consent_susi")
    return redirect + sep +
           "error=unauthorized_client&error_description=unknown+client&state=" + http::QueryEscape(state);
  const std::string code = "code-" + std::to_string(++seq_);
  // False means not yet exchanged; token() sets it to true on first use.
  codes_[code] = false;
  return redirect + sep + "state=" + http::QueryEscape(state) + "&code=" + http::QueryEscape(code);
}

// Returns the JSON answer and also puts the new refresh token into the argument. Both tokens share
// one number from the counter that numbers the codes, so the pair after code-1 is access-2 and
// refresh-2.
std::string FakeBond::issueTokens(std::string& refresh) {
  // Called with mu_ held.
  const int n = ++seq_;
  const std::string access = "access-" + std::to_string(n);
  refresh = "refresh-" + std::to_string(n);
  access_.push_back(access);
  refresh_[refresh] = false;
  return json{{"access_token", access},
              {"refresh_token", refresh},
              {"token_type", "Bearer"},
              {"expires_in", expiresIn_}}
      .dump();
}

// Credentials are checked before the script is consulted, so a request with a wrong secret gets
// 401 and leaves the scripted answer for the next one.
void FakeBond::token(http::Request& req, http::Response& res) {
  if (req.Header("Authorization") != "Basic " + runtime::base64Encode(clientID_ + ":" + clientSecret_))
    return answer(res, 401, R"({"error":"invalid_client"})");
  Scripted s;
  if (next("token", s)) return answer(res, s.status, s.body);
  const http::Values f = http::ParseQuery(req.body);
  const std::string grant = f.Get("grant_type");
  // Locked just now because next() above takes the same lock. It is then held through issueTokens,
  // so two requests cannot both spend one code or refresh token.
  std::lock_guard lock(mu_);
  std::string refresh;
  if (grant == "authorization_code") {
    auto it = codes_.find(f.Get("code"));
    if (it == codes_.end() || it->second) return answer(res, 400, R"({"error":"invalid_grant"})");
    it->second = true;
    return answer(res, 200, issueTokens(refresh));
  }
  if (grant == "refresh_token") {
    auto it = refresh_.find(f.Get("refresh_token"));
    if (it == refresh_.end() || it->second) return answer(res, 400, R"({"error":"invalid_grant"})");
    // A refresh token works once, and its replacement comes in the answer. The old one is marked
    // first because issueTokens adds to the same map.
    it->second = true;
    return answer(res, 200, issueTokens(refresh));
  }
  // This token is not added to the issued list; api() accepts it by its fixed value.
  if (grant == "client_credentials")
    return answer(res, 200, json{{"access_token", "app-token"}, {"expires_in", 3600}}.dump());
  answer(res, 400, R"({"error":"unsupported_grant_type"})");
}

// Checks the token, then the subscription key, then the route, where a scripted answer goes before
// the built-in one. The first block ends early to release mu_, which next() needs.
void FakeBond::api(http::Request& req, http::Response& res, const std::string& rest) {
  {
    std::lock_guard lock(mu_);
    // handle() has already logged this request, so with no others in flight the first one gets
    // "1".
    res.headers.Set("Request-Id", std::to_string(log_.size()));
    const std::string auth = req.Header("Authorization");
    bool known = auth == "Bearer app-token";
    // Every access token issued so far is accepted, so a refresh does not end the earlier one.
    for (const auto& a : access_) known = known || auth == "Bearer " + a;
    if (!known) return answer(res, 401, R"({"statusCode":401,"message":"Unauthorized"})");
  }
  if (req.Header("Ocp-Apim-Subscription-Key") != subscriptionKey_)
    return answer(res, 401, R"({"statusCode":401,"message":"Access denied due to invalid subscription key."})");
  Scripted s;
  if (req.method == "POST" && rest == "/lodgements") {
    // A scripted answer is given whatever the body holds; the check for a missing or empty field
    // applies to unscripted requests.
    if (next("lodgements", s)) return answer(res, s.status, s.body);
    if (req.PostForm().Get("lodgements").empty()) return answer(res, 400, R"({"message":"lodgements is required"})");
    std::lock_guard lock(mu_);
    return answer(res, 202, json{{"submissionId", "SUB-" + std::to_string(++lodgeSeq_)}}.dump());
  }
  // No lodgement is kept for lookup, so a status has to be scripted, or the answer is 404.
  if (req.method == "GET" && rest.starts_with("/lodgements/")) {
    if (next("status", s)) return answer(res, s.status, s.body);
    return answer(res, 404, R"({"message":"Lodgement request not found"})");
  }
  if (req.method == "POST" && rest == "/registration") {
    if (next("registration", s)) return answer(res, s.status, s.body);
    std::lock_guard lock(mu_);
    return answer(res, 201, json{{"submissionId", "REG-" + std::to_string(++regSeq_)}}.dump());
  }
  if (req.method == "POST" && rest == "/refunds") {
    if (next("refunds", s)) return answer(res, s.status, s.body);
    std::lock_guard lock(mu_);
    return answer(res, 202, json{{"submissionId", "REF-" + std::to_string(++refundSeq_)}}.dump());
  }
  answer(res, 404, R"({"message":"Resource not found"})");
}

// The process form's control requests: the recorded requests, scripted answers, a clear.
void FakeBond::control(http::Request& req, http::Response& res) {
  if (req.path == "/_test/requests") {
    json arr = json::array();
    // requests() takes the lock itself, so none is held here.
    for (const auto& r : requests(req.Query("suffix")))
      arr.push_back({{"method", r.method},
                     {"path", r.path},
                     {"query", r.query},
                     {"body", r.body},
                     {"lodgements", r.lodgements},
                     {"authorization", r.authorization}});
    return answer(res, 200, arr.dump());
  }
  if (req.path == "/_test/script" && req.method == "POST") {
    // With exceptions turned off, malformed text parses to a discarded value, which is not an
    // object and so gets 400.
    auto j = json::parse(req.body, nullptr, false);
    if (!j.is_object()) return answer(res, 400, "{}");
    // "body" is a string holding the answer's text, not nested JSON; a script without a status or
    // body answers 200 with "{}".
    script(j.value("endpoint", ""), j.value("status", 200), j.value("body", "{}"));
    return answer(res, 204, "");
  }
  if (req.path == "/_test/clear" && req.method == "POST") {
    clear();
    return answer(res, 204, "");
  }
  answer(res, 404, "{}");
}

// Control requests branch off before the logging and so never appear in the log. Others are logged
// before they are judged, so refused ones can be inspected too.
void FakeBond::handle(http::Request& req, http::Response& res) {
  if (req.path.starts_with("/_test/")) return control(req, res);
  // Filled by position; the empty string is the lodgements field, set below for multipart posts.
  Recorded r{req.method,
             req.path,
             req.rawQuery,
             req.Header("Authorization"),
             req.Header("Ocp-Apim-Subscription-Key"),
             req.Header("Content-Type"),
             req.body,
             "",
             req.headers.Fields()};
  if (req.method == "POST" && req.Header("Content-Type").starts_with("multipart/form-data"))
    r.lodgements = req.PostForm().Get("lodgements");
  {
    // The lock covers just the append, since the handlers below lock mu_ again.
    std::lock_guard lock(mu_);
    log_.push_back(r);
  }
  if (req.path == "/tb-b2c/oauth2/v2.0/authorize") {
    res.status = 302;
    res.headers.Set("Location", authorizeQuery(req.rawQuery));
    return;
  }
  if (req.path == "/tb-b2c/oauth2/v2.0/token" && req.method == "POST") return token(req, res);
  // Both stages behave alike. Cutting off the base turns
  // "/sandbox/tenancy-services/tenancy-bond/v3/refunds" into "/refunds", the form api() compares.
  for (const char* stage : {"/sandbox", "/gateway"}) {
    const std::string base = std::string(stage) + "/tenancy-services/tenancy-bond/v3";
    if (req.path.starts_with(base)) return api(req, res, req.path.substr(base.size()));
  }
  answer(res, 404, R"({"message":"Resource not found"})");
}

}  // namespace bondfake
