// A loopback fake of the accounting service (Xero) for tests, answering as its public
// documentation says: the authorisation endpoint (302 back to the redirect URI with code and
// state), the token endpoint (Basic client credentials, the PKCE S256 check, refresh tokens that
// rotate on every use, the old one refused), connections (GET, DELETE 204) and the accounting API
// (Bearer, Xero-Tenant-Id and JSON headers checked; Invoices POST and GET, Contacts lookup and
// POST; a repeated Idempotency-Key replays the first answer). Faults are scripted per API
// request: 429 with Retry-After and X-Rate-Limit-Problem, 503, 400 with a body, an empty 204, a
// dropped connection, a delay. Every request is recorded with its raw body. It is a plain socket
// server of its own so that it can drop a connection without answering.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace xerofake {

using json = nlohmann::json;

struct Seen {
  std::string method, target, body;
  std::map<std::string, std::string> headers;  // by lower-case name
};

struct Fault {
  enum Kind { Status, Empty204, Drop, Delay } kind = Status;
  int status = 0;
  std::string body, retryAfter, rateLimitProblem;
  std::chrono::milliseconds delay{0};

  static Fault TooMany(std::string retryAfter = "", std::string problem = "minute") {
    Fault f;
    f.status = 429;
    f.body = R"({"Title":"Too Many Requests"})";
    f.retryAfter = std::move(retryAfter);
    f.rateLimitProblem = std::move(problem);
    return f;
  }
  static Fault Unavailable(std::string body = "Service Unavailable") {
    Fault f;
    f.status = 503;
    f.body = std::move(body);
    return f;
  }
  static Fault Refused(std::string body) {
    Fault f;
    f.status = 400;
    f.body = std::move(body);
    return f;
  }
  static Fault Empty() {
    Fault f;
    f.kind = Empty204;
    return f;
  }
  static Fault Dropped() {
    Fault f;
    f.kind = Drop;
    return f;
  }
  // The request is answered normally after the delay (the client gives up first when shorter).
  static Fault Slow(std::chrono::milliseconds d) {
    Fault f;
    f.kind = Delay;
    f.delay = d;
    return f;
  }
};

struct Org {
  std::string id, tenantID, tenantType, tenantName;
};

class FakeXero {
 public:
  explicit FakeXero(std::string clientID = "xero-client", std::string clientSecret = "xero-secret");
  ~FakeXero();
  FakeXero(const FakeXero&) = delete;
  FakeXero& operator=(const FakeXero&) = delete;

  std::string origin() const;  // "http://127.0.0.1:port"
  std::string authorizeURL() const { return origin() + "/identity/connect/authorize"; }
  std::string tokenURL() const { return origin() + "/connect/token"; }
  std::string connectionsURL() const { return origin() + "/connections"; }
  std::string apiBase() const { return origin() + "/api.xro/2.0/"; }

  // What the authorisation endpoint answers for the address the application built: the
  // Location of its 302 (the redirect URI with code and state). A wrong parameter: the redirect
  // URI with error=invalid_request, or "" when the redirect URI itself is unusable.
  std::string authorize(const std::string& url);
  // Replaces the "https://host" of the redirect URI in the authorisation's 302 (browser tests
  // serve the application over plain HTTP on loopback).
  void setCallbackBase(std::string base);

  // Faults the next accounting-API requests meet, one each, in order.
  void script(std::vector<Fault> faults);
  // The next token request answers this status and body.
  void failNextToken(int status, std::string body);
  // Organisations the connections endpoint lists; empty answers [].
  void setOrgs(std::vector<Org> orgs);
  void refuseConnections(bool refuse);  // GET /connections answers 401
  // GET /connections answers only after this long (0: at once).
  void holdConnections(std::chrono::milliseconds d);
  // Tokens made outside the fake (rows a test seeds) that it accepts.
  void addAccessToken(const std::string& t);
  void addRefreshToken(const std::string& t);
  void setExpiresIn(long long seconds);
  // An invoice GET Invoices/{id} serves (its InvoiceID member names it).
  void putInvoice(const json& invoice);
  void putContact(const std::string& name, const std::string& id);

  std::vector<Seen> requests() const;
  // The raw bodies of the POSTs to the API path ("Invoices", "Contacts").
  std::vector<std::string> posted(const std::string& resource) const;
  std::vector<std::string> deletedConnections() const;
  int refreshes() const { return refreshes_.load(); }
  int exchanges() const { return exchanges_.load(); }
  int maxInFlight() const { return maxInFlight_.load(); }
  void clear();

 private:
  struct Reply {
    int status = 200;
    std::string body, contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    bool drop = false;
  };
  struct Code {
    std::string redirectURI, challenge;
  };
  void acceptLoop();
  void serve(int fd);
  Reply handle(Seen& req);
  Reply token(const Seen& req);
  Reply api(const Seen& req, const std::string& path, const std::string& query);
  std::pair<std::string, std::string> issueTokens();  // access, refresh (under mu_)
  bool waitOrStop(std::chrono::milliseconds d);

  std::string clientID_, clientSecret_;
  int listenFd_ = -1;
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> workers_;

  mutable std::mutex mu_;
  std::condition_variable stopCv_;
  std::vector<Seen> seen_;
  std::deque<Fault> faults_;
  int tokenFaultStatus_ = 0;
  std::string tokenFaultBody_, callbackBase_;
  std::vector<Org> orgs_;
  bool refuseConnections_ = false;
  std::chrono::milliseconds connectionsHold_{0};
  std::set<std::string> accessTokens_, refreshTokens_;
  long long expiresIn_ = 1800;
  std::map<std::string, Code> codes_;
  std::map<std::string, json> invoices_;
  std::map<std::string, std::string> contacts_;  // name -> id
  std::map<std::string, std::pair<int, std::string>> idempotent_;
  std::vector<std::string> deleted_;
  int next_ = 0;
  std::atomic<int> refreshes_{0}, exchanges_{0}, inFlight_{0}, maxInFlight_{0};
};

// base64(HMAC-SHA256(key, body)): the x-xero-signature of a webhook delivery.
std::string WebhookSignature(const std::string& key, const std::string& body);
// The unpadded base64url SHA-256 of a PKCE verifier (the S256 challenge).
std::string S256(const std::string& verifier);

}  // namespace xerofake
