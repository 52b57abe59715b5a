// A loopback fake of the card-payment service for tests: checkout session creation (the form is
// checked: one line item of quantity 1 in nzd for the expected product at 2000, both return URLs
// with their flash, the three metadata members), retrieval in the state the control endpoint set,
// refunds of a payment intent, and a one-button hosted payment page (GET /pay/<id>, whose POST marks
// the session paid and redirects to its success URL). Control: POST /_test/session/<id> with a
// state (open, paid, paid-expanded, paid-no-intent, complete-unpaid, expired, 404, 500), POST
// /_test/mode with create-fail, refund-fail or ok; GET /_test/requests reads back what was
// received, in order. Every API call needs "Authorization: Bearer <secret key>".
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace http {
class Server;
struct Request;
struct Response;
}  // namespace http

namespace stripefake {

struct Seen {
  std::string method, path, authorization, body;
};

class FakeStripe {
 public:
  explicit FakeStripe(std::string secretKey = "sk_test_fake", std::string product = "prod_apply_verified");
  ~FakeStripe();
  FakeStripe(const FakeStripe&) = delete;
  FakeStripe& operator=(const FakeStripe&) = delete;

  std::string origin() const;  // "http://127.0.0.1:port": the API base and the pay pages
  // Replaces "https://host" of the return URLs the pay page redirects to (browser tests serve the
  // application over plain HTTP on loopback); empty: as given.
  void setReturnBase(std::string base);
  void setMode(std::string mode);
  void setSession(const std::string& id, std::string state);
  std::vector<Seen> requests() const;
  // The API calls of one method and path prefix, e.g. ("POST", "/v1/refunds").
  std::vector<Seen> requests(const std::string& method, const std::string& pathPrefix) const;

 private:
  struct Session {
    std::string state = "open", successURL, cancelURL;
    int n = 0;
  };
  void handle(http::Request& req, http::Response& res);
  std::string sessionJSON(const std::string& id, const Session& s) const;  // under mu_

  std::string key_, product_;
  mutable std::mutex mu_;
  std::string mode_ = "ok", returnBase_;
  std::map<std::string, Session> sessions_;
  std::vector<Seen> seen_;
  int next_ = 0, refunds_ = 0;
  std::unique_ptr<http::Server> srv_;
  std::thread loop_;
};

}  // namespace stripefake
