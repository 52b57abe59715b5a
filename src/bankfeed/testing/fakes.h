// Loopback fakes of the bank services for tests: Akahu and a New Zealand open-banking bank
// (v2.3). Each records every request and has a switch per failure the clients must handle.
// Switches are set before the client calls; they are read under the fake's lock.
#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace http {
class Server;
struct Request;
struct Response;
}  // namespace http

namespace bankfake {

using json = nlohmann::json;

struct Seen {
  std::string method, target, body;
  std::map<std::string, std::string> headers;  // the headers the services check, by lower-case name
};

// An HTTP server on 127.0.0.1 that records requests and answers through handle().
class Loopback {
 public:
  Loopback();
  virtual ~Loopback();
  std::string origin() const;  // "http://127.0.0.1:port"
  std::vector<Seen> requests();
  void clear();

 protected:
  void start();
  void stop();  // derived destructors call it first: no answer runs on a half-destroyed fake
  virtual void handle(http::Request& req, http::Response& res) = 0;
  std::mutex mu_;

 private:
  std::vector<Seen> seen_;
  std::unique_ptr<http::Server> srv_;
  std::thread loop_;
};

class FakeAkahu : public Loopback {
 public:
  FakeAkahu();
  ~FakeAkahu() override;
  std::string baseURL() const { return origin() + "/v1"; }

  // Accepted tokens; anything else answers 401 (403 with forbidUnknown).
  std::string appToken = "app_token_1", userToken = "user_token_1";
  bool forbidUnknown = false;
  // GET /v1/accounts: the items, or a status other than 200.
  json accounts =
      json::array({{{"_id", "acc_1"}, {"name", "Rent account"}, {"type", "CHECKING"}, {"status", "ACTIVE"}}});
  int accountsStatus = 200;
  // GET /v1/accounts/{id}/transactions: the pages in order (each a list of items); the cursor of
  // page n points to page n+1 ("/accounts/{id}/transactions?cursor=pN"), the last has next null.
  std::vector<json> pages = {json::array()};
  int failPage = -1;        // that page (0-based) answers 500
  int txnStatus = 200;      // 204, 403, 500 ...
  bool badJSON = false;     // the first page is not JSON
  int delayMs = 0;          // every transactions answer waits this long
  std::string foreignNext;  // the first page's cursor points here instead
  bool emptyNext = false;   // the last page says "" instead of null

  // A line as Akahu sends it.
  static json Line(const std::string& id, const std::string& date, double amount, const std::string& type,
                   const std::string& description = "", const std::string& particulars = "",
                   const std::string& reference = "", const std::string& hash = "");

 protected:
  void handle(http::Request& req, http::Response& res) override;
};

// The bank. It signs nothing itself; it verifies the client's PS512 tokens with the public key.
class FakeBank : public Loopback {
 public:
  FakeBank(std::string clientID, std::string publicKeyPEM);
  ~FakeBank() override;

  std::string clientID, publicKeyPEM, keyID = "kid-1", subscriptionKey;
  std::string accessToken = "at-1";
  // Accounts and the transaction pages of every account (Links.Next chains them).
  json accounts = json::array({{{"AccountId", "acc-1"},
                                {"Currency", "NZD"},
                                {"Nickname", "Rent"},
                                {"Description", "Cheque"},
                                {"AccountType", "Personal"},
                                {"AccountSubType", "CurrentAccount"}}});
  std::vector<json> pages = {json::array()};
  std::string foreignNext;  // the first page's Links.Next, when set
  // Switches.
  bool clientCredsFail = false, consent202 = false, par400 = false, parNoURI = false, accounts403 = false,
       accountNull = false, tokenFail = false, refreshWithoutRefresh = false, deny = false;
  int txnStatus = 200;  // 401, 403, 500
  // Signed authorisation answers (JARM), sent when the request object asks for response_mode
  // "jwt": signed PS256 with the bank's own key, published with its metadata. The switches make
  // a token the client must refuse.
  enum class JARMFault { None, OtherKey, WrongAudience, Expired, OtherIssuer };
  JARMFault jarmFault = JARMFault::None;
  // What the fake saw: problems found in the client's tokens and requests (empty when all held).
  std::vector<std::string> problems();
  std::string lastConsentBody();
  std::string lastTokenBody();

  static json Txn(const std::string& id, const std::string& indicator, const std::string& amount,
                  const std::string& booking, const std::string& info = "", const std::string& status = "Booked");

 protected:
  void handle(http::Request& req, http::Response& res) override;

 private:
  void problem(std::string p);
  // Verifies a compact PS512 token; its claims, or null with a problem noted.
  json verify(const std::string& jwt, const std::string& what);
  std::vector<std::string> problems_;
  std::string jarm(const std::string& state);
  std::pair<std::string, std::string> bankKey_, otherKey_;  // {private PEM, public PEM}
  std::string consentBody_, tokenBody_, consentID_ = "consent-1", challenge_, redirectURI_;
  std::map<std::string, std::string> parRequests_;
  int parCount_ = 0;
};

// A fresh 2048-bit RSA key for tests: {private PEM, public PEM}.
std::pair<std::string, std::string> NewRSAKey();

}  // namespace bankfake
