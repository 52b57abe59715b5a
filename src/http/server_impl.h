// The server's shared state between its translation units (listener and the two session kinds).
// Internal to src/http: the only header besides the session template that includes the network library.
#pragma once
#include <utility>  // before Boost: g++ 12 in C++20 needs it

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "http/server.h"
#include "http/worker_pool.h"

namespace http {

// A connection's socket, bound to its loop's own executor type (no type-erased executor on the
// per-request path).
using Socket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, boost::asio::io_context::executor_type>;

class SessionBase : public std::enable_shared_from_this<SessionBase> {
 public:
  virtual ~SessionBase() = default;
  // Closes the connection unless a request is in hand (being read, run or answered) or its bytes
  // wait to be read; Answered also spares a connection on which no request was read yet (one just
  // accepted, whose request may be on its way).
  enum class Spare { Answered, Fresh };
  virtual void CloseIfIdle(Spare spare) = 0;
  virtual void ForceClose() = 0;
};

struct Server::Impl {
  ServerOptions opts;
  HandlerFunc handler;
  // The first network thread's loop: the listener, its timer and a share of the connections.
  boost::asio::io_context ioc{1};
  // One loop per further network thread. Each connection lives on one loop, taken in turn, so
  // the threads share no scheduler queue or lock (one loop run by many threads serialises them).
  std::vector<std::unique_ptr<boost::asio::io_context>> loops;
  size_t nextLoop = 0;  // the accept handler's turn counter (only it touches it)
  // A timer per further loop, made with it: it makes the loop's event queue (its descriptors) at
  // start, so a connection handed to the loop while the process is out of descriptors fails alone
  // instead of the loop's first use throwing out of the accept handler.
  std::vector<boost::asio::steady_timer> loopsReady;
  std::optional<boost::asio::ssl::context> ssl;
  boost::asio::ip::tcp::acceptor acceptor{ioc};
  // The connection being accepted, made on the loop it will live on.
  std::optional<Socket> accepting;
  // Accepting pauses here while the process is out of file descriptors.
  boost::asio::steady_timer acceptPause{ioc};
  std::chrono::steady_clock::time_point lastFdWarning{};
  std::unique_ptr<WorkerPool> workers;
  // The lane of handlers that spend their time on the processor (ServerOptions::runsOnOwnLane).
  std::unique_ptr<WorkerPool> laneWorkers;
  std::atomic<bool> stopping{false};
  // Drain (or Shutdown) was called: answers close their connections.
  std::atomic<bool> draining{false};
  std::atomic<int> inFlight{0};
  // Connections open: counted from a session's start to its close.
  std::atomic<int> connections{0};
  std::mutex mu;
  std::condition_variable idle;
  std::list<std::weak_ptr<SessionBase>> sessions;
  size_t tracked = 0;
  unsigned short port = 0;

  void track(const std::shared_ptr<SessionBase>& s);
  std::vector<std::shared_ptr<SessionBase>> live();
  void requestDone();
  void accept();
  // Accepts the connections the system has queued, without waiting (on the listener's loop).
  void acceptQueued();
  boost::asio::io_context& loopForNextConnection();
  void stopLoops();
  void onAcceptError(const boost::system::error_code& ec);
};

// Start a session on an accepted connection (session_plain.cpp, session_tls.cpp).
std::shared_ptr<SessionBase> StartPlainSession(Server::Impl* srv, Socket&& sock);
std::shared_ptr<SessionBase> StartTLSSession(Server::Impl* srv, Socket&& sock);

}  // namespace http
