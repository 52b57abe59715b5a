// The loopback fake of the card-payment service.
#include "stripe/testing/fake_stripe.h"

#include <nlohmann/json.hpp>

#include "http/request.h"
#include "http/response.h"
#include "http/server.h"
#include "http/url.h"

namespace stripefake {
namespace {

// Plays the payment service on a loopback server, for the HTTP client and for a browser sent to
// its payment page. Requests take one of three ways through handle: /_test/ paths steer and
// inspect the fake, /pay/ is the hosted page, and the rest are recorded, checked for the key and
// answered as API calls. A session starts open, changes state through setSession or a posted
// payment form, and is rendered from that state at each read. The server's workers and the test's
// thread share the sessions, the mode and the request record, so these are used under mu_.
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The page puts the session id inside a quoted attribute as well as in text, so the double quote
// is replaced too. Going one character at a time keeps the "&" of a new entity from being escaped
// again.
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

FakeStripe::FakeStripe(std::string secretKey, std::string product)
    : key_(std::move(secretKey)), product_(std::move(product)) {
  http::ServerOptions o;
  o.address = "127.0.0.1";
  // Port 0 lets the system pick a free port, so several fakes can run at once; origin() gives the
  // one chosen.
  o.port = 0;
  o.tls = false;
  o.ioThreads = 1;
  o.workerThreads = 4;
  srv_ = std::make_unique<http::Server>(o, [this](http::Request& req, http::Response& res) { handle(req, res); });
  // Listening comes before the thread starts, so the port is known once the constructor returns.
  srv_->Listen();
  loop_ = std::thread([this] { srv_->Serve(); });
}

FakeStripe::~FakeStripe() {
  // Serve has to return before the join can finish, so the shutdown comes first.
  srv_->Shutdown(std::chrono::milliseconds(500));
  loop_.join();
}

std::string FakeStripe::origin() const { return "http://127.0.0.1:" + std::to_string(srv_->Port()); }

void FakeStripe::setReturnBase(std::string base) {
  std::lock_guard lock(mu_);
  returnBase_ = std::move(base);
}

void FakeStripe::setMode(std::string mode) {
  std::lock_guard lock(mu_);
  mode_ = std::move(mode);
}

void FakeStripe::setSession(const std::string& id, std::string state) {
  std::lock_guard lock(mu_);
  // An unknown id is not refused: a session with that id is created in the given state.
  sessions_[id].state = std::move(state);
}

std::vector<Seen> FakeStripe::requests() const {
  std::lock_guard lock(mu_);
  return seen_;
}

std::vector<Seen> FakeStripe::requests(const std::string& method, const std::string& prefix) const {
  std::vector<Seen> out;
  // requests() takes the lock and returns a copy, so the filter runs without holding it.
  for (auto& s : requests())
    if (s.method == method && s.path.rfind(prefix, 0) == 0) out.push_back(s);
  return out;
}

// Takes no lock itself; callers hold mu_, since s refers into sessions_.
std::string FakeStripe::sessionJSON(const std::string& id, const Session& s) const {
  nlohmann::ordered_json j = {{"id", id}, {"object", "checkout.session"}, {"url", origin() + "/pay/" + id}};
  // The intent has its session's number, so cs_test_3 is paid by pi_3.
  const std::string pi = "pi_" + std::to_string(s.n);
  if (s.state == "paid" || s.state == "paid-expanded" || s.state == "paid-no-intent") {
    j["status"] = "complete";
    j["payment_status"] = "paid";
    if (s.state == "paid") j["payment_intent"] = pi;
    else if (s.state == "paid-expanded") j["payment_intent"] = {{"id", pi}, {"object", "payment_intent"}};
    else j["payment_intent"] = nullptr;
  } else if (s.state == "complete-unpaid") {
    j["status"] = "complete";
    j["payment_status"] = "unpaid";
    j["payment_intent"] = nullptr;
  } else if (s.state == "expired") {
    j["status"] = "expired";
    j["payment_status"] = "unpaid";
    j["payment_intent"] = nullptr;
  } else {
    // Any state not named above reads as open. Creation sets no state and relies on this.
    j["status"] = "open";
    j["payment_status"] = "unpaid";
    j["payment_intent"] = nullptr;
  }
  return j.dump();
}

void FakeStripe::handle(http::Request& req, http::Response& res) {
  auto json = [&](int status, const std::string& body) {
    res.status = status;
    res.headers.Set("Content-Type", "application/json");
    res.body = body;
  };
  const std::string& p = req.path;
  // Handled before the record and the key check, so steering calls need no key and don't show up
  // among the requests. No lock is held here, because setMode, setSession and requests each take
  // it.
  if (p.rfind("/_test/", 0) == 0) {
    if (p == "/_test/mode" && req.method == "POST") {
      setMode(req.body);
      return json(200, "{}");
    }
    if (p.rfind("/_test/session/", 0) == 0 && req.method == "POST") {
      // 15 is the length of "/_test/session/"; what follows is the session id, and the body is the
      // new state.
      setSession(p.substr(15), req.body);
      return json(200, "{}");
    }
    if (p == "/_test/requests") {
      nlohmann::ordered_json out = nlohmann::ordered_json::array();
      for (const auto& s : requests())
        out.push_back({{"method", s.method}, {"path", s.path}, {"authorization", s.authorization}, {"body", s.body}});
      return json(200, out.dump());
    }
    return json(404, "{}");
  }
  if (p.rfind("/pay/", 0) == 0) {
    const std::string id = p.substr(5);
    std::lock_guard lock(mu_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) {
      res.status = 404;
      res.body = "no such session";
      return;
    }
    if (req.method == "POST") {
      it->second.state = "paid";
      std::string to = it->second.successURL;
      if (!returnBase_.empty() && to.rfind("https://", 0) == 0) {
        const size_t slash = to.find('/', 8);
        to = returnBase_ + (slash == std::string::npos ? "/" : to.substr(slash));
      }
      // 303 makes the browser fetch the return page with GET instead of posting the form again.
      return res.Redirect(to, 303);
    }
    res.status = 200;
    res.headers.Set("Content-Type", "text/html; charset=utf-8");
    res.body =
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
        "content=\"width=device-width, initial-scale=1\"><link rel=\"icon\" href=\"data:,\"><title>Test payment</title></head><body><main>"
        "<h1>Test payment</h1><p>NZ$20.00 - session " +
        escape(id) + "</p><form method=\"post\" action=\"/pay/" + escape(id) +
        "\"><button type=\"submit\">Pay NZ$20.00</button></form></main></body></html>";
    return;
  }
  std::string mode;
  {
    // Recorded before the key check, so a test can also see calls that were refused. The mode is
    // copied out and the lock released, because the branches below take it again.
    std::lock_guard lock(mu_);
    seen_.push_back({req.method, p, req.Header("Authorization"), req.body});
    mode = mode_;
  }
  if (req.Header("Authorization") != "Bearer " + key_)
    return json(401, R"({"error":{"type":"invalid_request_error","message":"Invalid API Key provided"}})");
  if (p == "/v1/checkout/sessions" && req.method == "POST") {
    const auto f = http::ParseQuery(req.body);
    // Product, amount, currency and quantity must match exactly, the return URLs only by their
    // ending, and the metadata only by being present.
    const bool valid = f.Get("mode") == "payment" && f.Get("line_items[0][quantity]") == "1" &&
                       f.Get("line_items[0][price_data][currency]") == "nzd" &&
                       f.Get("line_items[0][price_data][product]") == product_ &&
                       f.Get("line_items[0][price_data][unit_amount]") == "2000" &&
                       endsWith(f.Get("success_url"), "?flash=flash.credit_check_ordered") &&
                       endsWith(f.Get("cancel_url"), "?flash=ERR:flash.payment_cancelled") &&
                       f.Has("metadata[owner_id]") && f.Has("metadata[profile_id]") &&
                       f.Has("metadata[credit_request_id]");
    if (mode == "create-fail" || !valid)
      return json(400, R"({"error":{"type":"invalid_request_error","message":"Invalid checkout session parameters"}})");
    std::lock_guard lock(mu_);
    // Counted after the checks, so a refused creation uses up no number.
    const int n = ++next_;
    const std::string id = "cs_test_" + std::to_string(n);
    Session& s = sessions_[id];
    s.n = n;
    s.successURL = f.Get("success_url");
    s.cancelURL = f.Get("cancel_url");
    return json(200, sessionJSON(id, s));
  }
  if (p.rfind("/v1/checkout/sessions/", 0) == 0 && req.method == "GET") {
    const std::string id = p.substr(22);
    std::lock_guard lock(mu_);
    auto it = sessions_.find(id);
    // The state "404" gives an existing session the same answer as an unknown id.
    if (it == sessions_.end() || it->second.state == "404")
      return json(
          404,
          R"({"error":{"type":"invalid_request_error","code":"resource_missing","message":"No such checkout.session"}})");
    if (it->second.state == "500") return json(500, R"({"error":{"type":"api_error","message":"Internal error"}})");
    return json(200, sessionJSON(id, it->second));
  }
  if (p == "/v1/refunds" && req.method == "POST") {
    const auto f = http::ParseQuery(req.body);
    if (mode == "refund-fail")
      return json(
          400,
          R"({"error":{"type":"invalid_request_error","code":"charge_already_refunded","message":"Charge has already been refunded."}})");
    const std::string pi = f.Get("payment_intent");
    // An amount is refused, so only a refund of the whole payment passes. The intent needs the
    // "pi_" prefix but is not looked up among the sessions, so pi_7 is accepted without a seventh
    // session.
    if (pi.rfind("pi_", 0) != 0 || f.Get("reason") != "requested_by_customer" || f.Has("amount"))
      return json(400, R"({"error":{"type":"invalid_request_error","message":"Invalid refund parameters"}})");
    std::lock_guard lock(mu_);
    const std::string id = "re_" + std::to_string(++refunds_);
    nlohmann::ordered_json j = {{"id", id}, {"object", "refund"}, {"status", "succeeded"}, {"payment_intent", pi}};
    return json(200, j.dump());
  }
  // A known path with the wrong method ends here too, such as a GET of /v1/refunds.
  json(404, R"({"error":{"type":"invalid_request_error","message":"Unrecognized request URL"}})");
}

}  // namespace stripefake
