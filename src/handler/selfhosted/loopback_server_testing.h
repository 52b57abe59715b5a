// For tests: a plain HTTP server on loopback standing in for the cloud, answering with a function
// and recording what it received.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/server.h"

namespace handler::shtest {

// A plain HTTP server on loopback answering with fn; records what it received.
struct LoopbackServer {
  struct Seen {
    std::string auth, body;
  };
  std::mutex mu;
  std::vector<Seen> seen;
  std::unique_ptr<http::Server> srv;
  std::thread loop;
  explicit LoopbackServer(std::function<void(http::Request&, http::Response&)> fn) {
    http::ServerOptions o;
    o.address = "127.0.0.1";
    o.port = 0;
    o.tls = false;
    o.ioThreads = 1;
    o.workerThreads = 2;
    o.maxBodyBytes = 8u << 20;
    srv = std::make_unique<http::Server>(o, [this, fn](http::Request& req, http::Response& res) {
      {
        std::lock_guard<std::mutex> l(mu);
        seen.push_back({req.Header("Authorization"), req.body});
      }
      fn(req, res);
    });
    srv->Listen();
    loop = std::thread([this] { srv->Serve(); });
  }
  ~LoopbackServer() {
    srv->Shutdown(std::chrono::milliseconds(500));
    loop.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(srv->Port()); }
};

}  // namespace handler::shtest
