// A loopback fake of the credit bureau for tests: POST /v1/enquiry with a bearer key, answering in
// the chosen mode; POST /_test/mode chooses the mode (body: its name), GET /_test/requests reads
// back what was received (a JSON array of {method, path, authorization, content_type, accept, body}).
// Modes: ok, ok-no-score, bad-json, bad-score, created, error500, hang.
#pragma once
#include <condition_variable>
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

namespace centrixfake {

struct Seen {
  std::string method, path, authorization, contentType, accept, body;
};

class FakeCentrix {
 public:
  explicit FakeCentrix(std::string apiKey = "centrix-key");
  ~FakeCentrix();
  FakeCentrix(const FakeCentrix&) = delete;
  FakeCentrix& operator=(const FakeCentrix&) = delete;

  std::string origin() const;  // "http://127.0.0.1:port", the client's base URL
  void setMode(std::string mode);
  std::vector<Seen> requests() const;  // enquiries only, in order
  size_t enquiries() const { return requests().size(); }

 private:
  void handle(http::Request& req, http::Response& res);

  std::string key_;
  mutable std::mutex mu_;
  std::condition_variable release_;
  bool stopping_ = false;
  std::string mode_ = "ok";
  std::vector<Seen> seen_;
  std::unique_ptr<http::Server> srv_;
  std::thread loop_;
};

}  // namespace centrixfake
