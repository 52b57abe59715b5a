// The loopback fake of the accounting service: a small blocking HTTP/1.1 server, one request per
// connection.
#include "xero/testing/fake_xero.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "auth/token.h"
#include "http/url.h"

namespace xerofake {
namespace {

std::string b64std(std::string_view in) {
  std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

bool readRequest(int fd, Seen& out) {
  std::string buf;
  char chunk[8192];
  size_t headerEnd;
  while ((headerEnd = buf.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0 || buf.size() > (1u << 20)) return false;
    buf.append(chunk, static_cast<size_t>(n));
  }
  std::string head = buf.substr(0, headerEnd);
  std::string body = buf.substr(headerEnd + 4);
  size_t eol = head.find("\r\n");
  std::string line = head.substr(0, eol);
  size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
  if (sp1 == std::string::npos || sp2 == sp1) return false;
  out.method = line.substr(0, sp1);
  out.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  size_t pos = eol == std::string::npos ? head.size() : eol + 2;
  while (pos < head.size()) {
    size_t e = head.find("\r\n", pos);
    if (e == std::string::npos) e = head.size();
    std::string h = head.substr(pos, e - pos);
    if (auto c = h.find(':'); c != std::string::npos) {
      std::string v = h.substr(c + 1);
      while (!v.empty() && v.front() == ' ') v.erase(0, 1);
      out.headers[lower(h.substr(0, c))] = v;
    }
    pos = e + 2;
  }
  size_t want = 0;
  if (auto it = out.headers.find("content-length"); it != out.headers.end()) want = std::stoul(it->second);
  while (body.size() < want) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    body.append(chunk, static_cast<size_t>(n));
  }
  out.body = body.substr(0, want);
  return true;
}

void writeAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

std::string newID(int n, const char* prefix) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%08d-0000-4000-8000-%012d", prefix, n, n);
  return buf;
}

}  // namespace

std::string WebhookSignature(const std::string& key, const std::string& body) {
  return b64std(auth::HmacSHA256(key, body));
}

std::string S256(const std::string& verifier) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), d);
  return auth::Base64URLRaw(std::string_view(reinterpret_cast<char*>(d), sizeof d));
}

FakeXero::FakeXero(std::string clientID, std::string clientSecret)
    : clientID_(std::move(clientID)), clientSecret_(std::move(clientSecret)) {
  orgs_ = {{"conn-1", "tenant-1", "ORGANISATION", "My Org"}};
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listenFd_ < 0) throw std::runtime_error("fake xero: socket");
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 64) != 0)
    throw std::runtime_error("fake xero: listen");
  socklen_t len = sizeof a;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

FakeXero::~FakeXero() {
  stopping_ = true;
  stopCv_.notify_all();
  acceptor_.join();
  ::close(listenFd_);
  std::vector<std::thread> ws;
  {
    std::lock_guard lk(mu_);
    ws.swap(workers_);
  }
  for (auto& t : ws) t.join();
}

std::string FakeXero::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeXero::acceptLoop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    std::lock_guard lk(mu_);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

bool FakeXero::waitOrStop(std::chrono::milliseconds d) {
  std::unique_lock lk(mu_);
  return !stopCv_.wait_for(lk, d, [this] { return stopping_.load(); });
}

void FakeXero::serve(int fd) {
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  Seen req;
  if (readRequest(fd, req)) {
    {
      std::lock_guard lk(mu_);
      seen_.push_back(req);
    }
    Reply r = handle(req);
    if (!r.drop) {
      std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
      for (auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
      if (r.status != 204) {
        if (!r.body.empty()) out += "Content-Type: " + r.contentType + "\r\n";
        out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
      }
      out += "Connection: close\r\n\r\n";
      if (r.status != 204) out += r.body;
      writeAll(fd, out);
    }
  }
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

std::pair<std::string, std::string> FakeXero::issueTokens() {
  ++next_;
  std::string at = "at-" + std::to_string(next_), rt = "rt-" + std::to_string(next_);
  accessTokens_.insert(at);
  refreshTokens_.insert(rt);
  return {at, rt};
}

std::string FakeXero::authorize(const std::string& url) {
  auto q = url.find('?');
  if (q == std::string::npos) return "";
  http::Values v = http::ParseQuery(url.substr(q + 1));
  const std::string redirect = v.Get("redirect_uri"), state = v.Get("state");
  if (redirect.rfind("https://", 0) != 0) return "";
  std::vector<std::string> keys;
  for (auto& [k, _] : v.Pairs()) keys.push_back(k);
  const std::vector<std::string> want = {"client_id",    "code_challenge", "code_challenge_method",
                                         "redirect_uri", "response_type",  "scope",
                                         "state"};
  const std::string scope =
      "offline_access openid profile email accounting.contacts accounting.invoices accounting.banktransactions "
      "accounting.settings.read";
  std::string back = redirect;
  {
    std::lock_guard lk(mu_);
    if (!callbackBase_.empty()) {
      size_t slash = redirect.find('/', 8);
      back = callbackBase_ + (slash == std::string::npos ? "" : redirect.substr(slash));
    }
  }
  if (keys != want || v.Get("client_id") != clientID_ || v.Get("response_type") != "code" || v.Get("scope") != scope ||
      v.Get("code_challenge_method") != "S256" || v.Get("code_challenge").size() != 43 || state.size() != 22 ||
      url.find("scope=offline_access+openid+") == std::string::npos)
    return back + "?error=invalid_request&state=" + http::QueryEscape(state);
  std::lock_guard lk(mu_);
  std::string code = "code-" + std::to_string(++next_);
  codes_[code] = {redirect, v.Get("code_challenge")};
  return back + "?code=" + code + "&scope=" + http::QueryEscape(scope) + "&state=" + http::QueryEscape(state);
}

void FakeXero::setCallbackBase(std::string base) {
  std::lock_guard lk(mu_);
  callbackBase_ = std::move(base);
}

void FakeXero::script(std::vector<Fault> faults) {
  std::lock_guard lk(mu_);
  for (auto& f : faults) faults_.push_back(std::move(f));
}

void FakeXero::failNextToken(int status, std::string body) {
  std::lock_guard lk(mu_);
  tokenFaultStatus_ = status;
  tokenFaultBody_ = std::move(body);
}

void FakeXero::setOrgs(std::vector<Org> orgs) {
  std::lock_guard lk(mu_);
  orgs_ = std::move(orgs);
}

void FakeXero::refuseConnections(bool refuse) {
  std::lock_guard lk(mu_);
  refuseConnections_ = refuse;
}

void FakeXero::holdConnections(std::chrono::milliseconds d) {
  std::lock_guard lk(mu_);
  connectionsHold_ = d;
}

void FakeXero::addAccessToken(const std::string& t) {
  std::lock_guard lk(mu_);
  accessTokens_.insert(t);
}

void FakeXero::addRefreshToken(const std::string& t) {
  std::lock_guard lk(mu_);
  refreshTokens_.insert(t);
}

void FakeXero::setExpiresIn(long long seconds) {
  std::lock_guard lk(mu_);
  expiresIn_ = seconds;
}

void FakeXero::putInvoice(const json& invoice) {
  std::lock_guard lk(mu_);
  invoices_[invoice.value("InvoiceID", "")] = invoice;
}

void FakeXero::putContact(const std::string& name, const std::string& id) {
  std::lock_guard lk(mu_);
  contacts_[name] = id;
}

std::vector<Seen> FakeXero::requests() const {
  std::lock_guard lk(mu_);
  return seen_;
}

std::vector<std::string> FakeXero::posted(const std::string& resource) const {
  std::vector<std::string> out;
  for (const auto& s : requests())
    if (s.method == "POST" && s.target == "/api.xro/2.0/" + resource) out.push_back(s.body);
  return out;
}

std::vector<std::string> FakeXero::deletedConnections() const {
  std::lock_guard lk(mu_);
  return deleted_;
}

void FakeXero::clear() {
  std::lock_guard lk(mu_);
  seen_.clear();
}

FakeXero::Reply FakeXero::handle(Seen& req) {
  std::string path = req.target, query;
  if (auto q = path.find('?'); q != std::string::npos) query = path.substr(q + 1), path = path.substr(0, q);
  Reply r;
  if (req.method == "GET" && path == "/identity/connect/authorize") {
    std::string loc = authorize(origin() + req.target);
    if (loc.empty()) return Reply{400, "bad authorisation request", "text/plain"};
    r.status = 302;
    r.headers.emplace_back("Location", loc);
    return r;
  }
  if (path == "/connect/token") return token(req);
  const std::string auth = req.headers.count("authorization") ? req.headers["authorization"] : "";
  auto bearerKnown = [&] {
    std::lock_guard lk(mu_);
    return auth.rfind("Bearer ", 0) == 0 && accessTokens_.count(auth.substr(7)) > 0;
  };
  if (path == "/connections" && req.method == "GET") {
    std::chrono::milliseconds hold;
    {
      std::lock_guard lk(mu_);
      hold = connectionsHold_;
    }
    if (hold.count() > 0 && !waitOrStop(hold)) return Reply{503, "stopping", "text/plain"};
    std::lock_guard lk(mu_);
    if (refuseConnections_ || auth.rfind("Bearer ", 0) != 0 || !accessTokens_.count(auth.substr(7)))
      return Reply{401, R"({"Type":null,"Title":"Unauthorized","Status":401})"};
    json out = json::array();
    for (const auto& o : orgs_)
      out.push_back({{"id", o.id},
                     {"authEventId", "ev-1"},
                     {"tenantId", o.tenantID},
                     {"tenantType", o.tenantType},
                     {"tenantName", o.tenantName}});
    r.body = out.dump();
    return r;
  }
  if (path.rfind("/connections/", 0) == 0 && req.method == "DELETE") {
    if (!bearerKnown()) return Reply{401, R"({"Title":"Unauthorized"})"};
    std::lock_guard lk(mu_);
    deleted_.push_back(path.substr(13));
    return Reply{204, ""};
  }
  constexpr std::string_view kAPI = "/api.xro/2.0/";
  if (path.rfind(kAPI, 0) == 0) {
    int now = ++inFlight_;
    for (int m = maxInFlight_.load(); now > m && !maxInFlight_.compare_exchange_weak(m, now);) {
    }
    Reply out = api(req, path.substr(kAPI.size()), query);
    --inFlight_;
    return out;
  }
  return Reply{404, R"({"Title":"Not Found"})"};
}

FakeXero::Reply FakeXero::token(const Seen& req) {
  std::lock_guard lk(mu_);
  if (tokenFaultStatus_ != 0) {
    Reply r{tokenFaultStatus_, tokenFaultBody_};
    tokenFaultStatus_ = 0;
    return r;
  }
  auto h = [&](const char* k) {
    auto it = req.headers.find(k);
    return it == req.headers.end() ? std::string() : it->second;
  };
  if (req.method != "POST" || h("content-type") != "application/x-www-form-urlencoded")
    return Reply{400, R"({"error":"invalid_request"})"};
  if (h("authorization") != "Basic " + b64std(clientID_ + ":" + clientSecret_))
    return Reply{401, R"({"error":"invalid_client"})"};
  http::Values form = http::ParseQuery(req.body);
  std::vector<std::string> keys;
  for (auto& [k, _] : form.Pairs()) keys.push_back(k);
  const std::string grant = form.Get("grant_type");
  if (grant == "authorization_code") {
    ++exchanges_;
    const std::vector<std::string> want = {"code", "code_verifier", "grant_type", "redirect_uri"};
    auto it = codes_.find(form.Get("code"));
    if (keys != want || it == codes_.end() || it->second.redirectURI != form.Get("redirect_uri") ||
        S256(form.Get("code_verifier")) != it->second.challenge)
      return Reply{400, R"({"error":"invalid_grant"})"};
    codes_.erase(it);
  } else if (grant == "refresh_token") {
    ++refreshes_;
    const std::vector<std::string> want = {"grant_type", "refresh_token"};
    auto it = refreshTokens_.find(form.Get("refresh_token"));
    if (keys != want || it == refreshTokens_.end()) return Reply{400, R"({"error":"invalid_grant"})"};
    refreshTokens_.erase(it);  // rotated: the old one is refused from now on
  } else {
    return Reply{400, R"({"error":"unsupported_grant_type"})"};
  }
  auto [at, rt] = issueTokens();
  json body = {{"id_token", "id-" + at}, {"access_token", at},  {"expires_in", expiresIn_},
               {"token_type", "Bearer"}, {"refresh_token", rt}, {"scope", "offline_access accounting.invoices"}};
  return Reply{200, body.dump()};
}

FakeXero::Reply FakeXero::api(const Seen& req, const std::string& path, const std::string& query) {
  Fault f;
  bool faulted = false;
  {
    std::lock_guard lk(mu_);
    if (!faults_.empty()) {
      f = faults_.front();
      faults_.pop_front();
      faulted = true;
    }
  }
  if (faulted) {
    switch (f.kind) {
      case Fault::Drop: {
        Reply r;
        r.drop = true;
        return r;
      }
      case Fault::Empty204: return Reply{204, ""};
      case Fault::Delay:
        if (!waitOrStop(f.delay)) return Reply{503, "stopping", "text/plain"};
        break;
      case Fault::Status: {
        Reply r{f.status, f.body, f.status == 400 ? "application/json" : "text/plain"};
        if (!f.retryAfter.empty()) r.headers.emplace_back("Retry-After", f.retryAfter);
        if (!f.rateLimitProblem.empty()) r.headers.emplace_back("X-Rate-Limit-Problem", f.rateLimitProblem);
        return r;
      }
    }
  }
  auto h = [&](const char* k) {
    auto it = req.headers.find(k);
    return it == req.headers.end() ? std::string() : it->second;
  };
  std::lock_guard lk(mu_);
  const std::string auth = h("authorization");
  if (auth.rfind("Bearer ", 0) != 0 || !accessTokens_.count(auth.substr(7)))
    return Reply{401, R"({"Type":null,"Title":"Unauthorized","Status":401,"Detail":"TokenExpired"})"};
  bool tenantKnown = false;
  for (const auto& o : orgs_) tenantKnown = tenantKnown || o.tenantID == h("xero-tenant-id");
  if (!tenantKnown) return Reply{403, R"({"Title":"Forbidden","Detail":"AuthenticationUnsuccessful"})"};
  if (h("content-type") != "application/json" || h("accept") != "application/json")
    return Reply{415, R"({"Title":"Unsupported Media Type"})"};
  const std::string key = h("idempotency-key");
  if (req.method == "POST" && !key.empty()) {
    if (auto it = idempotent_.find(key); it != idempotent_.end()) return Reply{it->second.first, it->second.second};
  }
  Reply r;
  if (req.method == "POST" && path == "Invoices") {
    json in = json::parse(req.body, nullptr, false);
    if (!in.is_object() || !in.contains("Invoices") || !in["Invoices"].is_array())
      return Reply{400, R"({"Type":"ValidationException","Message":"A validation exception occurred"})"};
    json out = json::array();
    for (auto inv : in["Invoices"]) {
      std::string id = newID(++next_, "inv");
      inv["InvoiceID"] = id;
      inv["InvoiceNumber"] = "INV-" + std::to_string(next_);
      invoices_[id] = inv;
      out.push_back({{"InvoiceID", id},
                     {"InvoiceNumber", inv["InvoiceNumber"]},
                     {"Type", inv.value("Type", "")},
                     {"Status", inv.value("Status", "")}});
    }
    r.body = json{{"Invoices", out}}.dump();
  } else if (req.method == "GET" && path.rfind("Invoices/", 0) == 0) {
    auto it = invoices_.find(path.substr(9));
    if (it == invoices_.end()) return Reply{404, R"({"Title":"Not Found"})"};
    r.body = json{{"Invoices", json::array({it->second})}}.dump();
  } else if (req.method == "GET" && path == "Contacts") {
    std::string where = http::ParseQuery(query).Get("where");
    json out = json::array();
    constexpr std::string_view kPre = "Name==\"";
    if (where.rfind(kPre, 0) == 0 && where.size() > kPre.size() && where.back() == '"') {
      std::string lit = where.substr(kPre.size(), where.size() - kPre.size() - 1), name;
      for (size_t i = 0; i < lit.size(); ++i) {
        if (lit[i] == '\\' && i + 1 < lit.size()) ++i;
        name += lit[i];
      }
      if (auto it = contacts_.find(name); it != contacts_.end())
        out.push_back({{"ContactID", it->second}, {"Name", it->first}});
    }
    r.body = json{{"Contacts", out}}.dump();
  } else if (req.method == "POST" && path == "Contacts") {
    json in = json::parse(req.body, nullptr, false);
    if (!in.is_object() || !in.contains("Contacts") || !in["Contacts"].is_array() || in["Contacts"].empty())
      return Reply{400, R"({"Type":"ValidationException"})"};
    json out = json::array();
    for (const auto& c : in["Contacts"]) {
      std::string id = newID(++next_, "con");
      contacts_[c.value("Name", "")] = id;
      out.push_back({{"ContactID", id}, {"Name", c.value("Name", "")}});
    }
    r.body = json{{"Contacts", out}}.dump();
  } else {
    return Reply{404, R"({"Title":"Not Found"})"};
  }
  if (req.method == "POST" && !key.empty()) idempotent_[key] = {r.status, r.body};
  return r;
}

}  // namespace xerofake
