// The HTTP(S) server: keep-alive connections, TLS 1.2 or later, timeouts and size limits.
// Handlers run on a worker pool so slow handlers never hold up the network threads; a failure on
// one connection's path ends that connection only.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/router.h"

namespace http {

struct ServerOptions {
  std::string address = "127.0.1.120";
  unsigned short port = 443;
  bool tls = true;
  std::string certChainPEM;  // server certificate (and chain), PEM
  std::string keyPEM;        // its private key, PEM
  std::chrono::seconds headerTimeout{5};
  std::chrono::seconds readTimeout{30};
  std::chrono::seconds writeTimeout{60};
  std::chrono::seconds idleTimeout{120};
  // The whole header block; at most 60 KiB whatever is set here (one field may not reach 64 KiB).
  uint32_t maxHeaderBytes = 32 * 1024;
  // Bodies above this are refused with 413 before they are read.
  uint64_t maxBodyBytes = 64ull << 20;
  // A route that takes a larger body than maxBodyBytes (an archive upload) names its own limit and
  // the time its whole body may take to arrive; unset, or nullopt for a request: the two above.
  // A body longer than spillAbove goes to a temporary file in bodyTempDir instead of memory, and the
  // handler finds it in Request::bodyFile.
  struct BodyAllowance {
    uint64_t maxBytes;
    std::chrono::seconds readTimeout;
    uint64_t spillAbove = UINT64_MAX;
  };
  std::function<std::optional<BodyAllowance>(std::string_view method, std::string_view path)> bodyAllowance;
  // Where bodies that go to disk are written: the system's temporary folder when empty (TMPDIR).
  std::string bodyTempDir;
  int ioThreads = 0;      // 0: the number of cores
  int workerThreads = 0;  // 0: two per core, at least 16
  // Requests whose handler never blocks (static files, fixed answers, redirects): these run on
  // the network thread instead of a hop to the worker pool and back. Unset: every request hops.
  std::function<bool(const Request&)> runsInline;
  // Requests whose handler spends its time on the processor (a password's hash): these run on a
  // small pool of their own, at most laneThreads at once (0: a quarter of the cores, at least 2),
  // so that a burst of them leaves the other workers, and the other cores, to every other page.
  std::function<bool(const Request&)> runsOnOwnLane;
  int laneThreads = 0;
  // After a worker has sent a kept-alive answer whole, it waits this long on the connection for
  // the next request and, when one comes (without a body), runs it itself: a client that sends
  // its requests one after another is served by one thread, without the hop from the network
  // thread to a worker and back for each. Only while at least half the pool is idle; zero: never.
  std::chrono::microseconds lingerAfterAnswer{1000};
};

// The header block is capped below the parser's own per-field limit (a name or value of 65,535
// bytes makes it throw), so an oversized header is answered 431 instead.
inline constexpr uint32_t kHeaderBlockCeiling = 60 * 1024;
// The header-block limit the server's parser uses.
inline uint32_t HeaderBlockLimit(const ServerOptions& o) {
  return o.maxHeaderBytes < kHeaderBlockCeiling ? o.maxHeaderBytes : kHeaderBlockCeiling;
}

class Server {
 public:
  Server(ServerOptions opts, HandlerFunc handler);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens; throws std::runtime_error ("listen tcp ADDR: cause") on failure.
  void Listen();
  // The bound port (after Listen).
  unsigned short Port() const;
  // Serves until Shutdown; throws on a failure other than the end after shutdown.
  void Serve();
  // The first step of a stop: the server goes on accepting and answering, but every answer from
  // now on closes its connection ("Connection: close"), so clients move to the other nodes.
  void Drain();
  // Stops accepting (the connections the system has queued for it are accepted first), closes
  // the connections that have no request in hand, reads and answers every request already sent
  // (each answer closes its connection) within the grace period, then closes every connection.
  // Safe to call from any thread, more than once.
  void Shutdown(std::chrono::milliseconds grace);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace http
