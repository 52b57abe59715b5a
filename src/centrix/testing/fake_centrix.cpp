// The loopback fake of the credit bureau.
#include "centrix/testing/fake_centrix.h"

#include <nlohmann/json.hpp>

#include "http/request.h"
#include "http/response.h"
#include "http/server.h"

namespace centrixfake {

// Runs an HTTP server on a loopback port picked by the system, on a thread of its own, and answers
// enquiries according to the current mode. handle works on the server's threads while a test calls
// setMode and requests from its own, so mu_ guards the mode, the recorded enquiries and the stop
// flag. Listen comes before the serving thread starts, so origin has a port to report once
// construction ends.
FakeCentrix::FakeCentrix(std::string apiKey) : key_(std::move(apiKey)) {
  http::ServerOptions o;
  o.address = "127.0.0.1";
  o.port = 0;
  o.tls = false;
  o.ioThreads = 1;
  o.workerThreads = 4;
  srv_ = std::make_unique<http::Server>(o, [this](http::Request& req, http::Response& res) { handle(req, res); });
  srv_->Listen();
  loop_ = std::thread([this] { srv_->Serve(); });
}

// Hung handlers are woken before Shutdown; otherwise one in "hang" mode could sit in its wait for
// up to 60 seconds. The join comes before the members that the serving thread uses are destroyed.
FakeCentrix::~FakeCentrix() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  release_.notify_all();
  srv_->Shutdown(std::chrono::milliseconds(500));
  loop_.join();
}

std::string FakeCentrix::origin() const { return "http://127.0.0.1:" + std::to_string(srv_->Port()); }

void FakeCentrix::setMode(std::string mode) {
  std::lock_guard lock(mu_);
  mode_ = std::move(mode);
}

std::vector<Seen> FakeCentrix::requests() const {
  std::lock_guard lock(mu_);
  return seen_;
}

void FakeCentrix::handle(http::Request& req, http::Response& res) {
  auto json = [&](int status, const std::string& body) {
    res.status = status;
    res.headers.Set("Content-Type", "application/json");
    res.body = body;
  };
  if (req.path == "/_test/mode" && req.method == "POST") {
    setMode(req.body);
    return json(200, "{}");
  }
  if (req.path == "/_test/requests" && req.method == "GET") {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& s : requests())
      out.push_back({{"method", s.method},
                     {"path", s.path},
                     {"authorization", s.authorization},
                     {"content_type", s.contentType},
                     {"accept", s.accept},
                     {"body", s.body}});
    return json(200, out.dump());
  }
  if (req.path != "/v1/enquiry" || req.method != "POST") return json(404, R"({"error":"not found"})");
  std::string mode;
  {
    // Recording comes before the key check, so a call refused with 401 is listed too. The lock
    // must end with this block, because "hang" locks mu_ again further down.
    std::lock_guard lock(mu_);
    seen_.push_back({req.method, req.path, req.Header("Authorization"), req.Header("Content-Type"),
                     req.Header("Accept"), req.body});
    mode = mode_;
  }
  if (req.Header("Authorization") != "Bearer " + key_) return json(401, R"({"error":"unauthorized"})");
  const std::string full =
      R"({"referenceId":"R-1","enquiryId":"E-1","applicationId":"A-1","score":712,"status":"complete","detail":{"referenceId":"keep","b":1,"a":2}})";
  if (mode == "ok") return json(200, full);
  if (mode == "ok-no-score")
    return json(200, R"({"referenceId":"R-1","enquiryId":"E-1","applicationId":"A-1","status":"complete"})");
  if (mode == "bad-json") return json(200, "not json");
  if (mode == "bad-score") return json(200, R"({"referenceId":"R-1","score":"712","status":"complete"})");
  if (mode == "created") return json(201, full);
  if (mode == "error500") {
    std::string body = "E";
    // One "E" and 499 letters make 500 bytes, more than the 200 that the client quotes in its
    // error.
    for (int i = 1; i < 500; ++i) body += static_cast<char>('a' + i % 26);
    return json(500, body);
  }
  if (mode == "hang") {
    std::unique_lock lock(mu_);
    // The wait gives up mu_ while it sleeps, so other requests go on. The predicate covers a stop
    // that was set before the wait began.
    release_.wait_for(lock, std::chrono::seconds(60), [&] { return stopping_; });
    return json(504, R"({"error":"hung"})");
  }
  json(400, R"({"error":"unknown mode"})");
}

}  // namespace centrixfake
