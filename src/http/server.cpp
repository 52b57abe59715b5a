// The HTTP(S) server: the listener, accept loop and network threads. Connections live in
// session_plain.cpp and session_tls.cpp.
#include "http/server_impl.h"
#include "http/tls.h"

#include <openssl/ssl.h>
#include <sys/resource.h>

#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <future>
#include <thread>

#include "runtime/go.h"
#include "runtime/log.h"

namespace http {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Each connection holds a descriptor: take the hard limit, not the often small soft one.
void raiseOpenFilesLimit() {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur >= rl.rlim_max) return;
  rlim_t before = rl.rlim_cur;
  rl.rlim_cur = rl.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &rl) == 0)
    logging::Info("http: raised the open-files limit", {{"from", static_cast<unsigned long long>(before)},
                                                        {"to", static_cast<unsigned long long>(rl.rlim_max)}});
}

constexpr auto kFdPause = std::chrono::milliseconds(100);
constexpr auto kFdWarnInterval = std::chrono::seconds(10);

}  // namespace

void Server::Impl::track(const std::shared_ptr<SessionBase>& s) {
  std::lock_guard<std::mutex> lock(mu);
  // Sweep the closed sessions now and then, not on every accept.
  if (++tracked % 64 == 0) sessions.remove_if([](const std::weak_ptr<SessionBase>& w) { return w.expired(); });
  sessions.push_back(s);
}

std::vector<std::shared_ptr<SessionBase>> Server::Impl::live() {
  std::lock_guard<std::mutex> lock(mu);
  std::vector<std::shared_ptr<SessionBase>> out;
  for (auto& w : sessions)
    if (auto s = w.lock()) out.push_back(s);
  return out;
}

void Server::Impl::requestDone() {
  if (--inFlight == 0) {
    std::lock_guard<std::mutex> lock(mu);
    idle.notify_all();
  }
}

void Server::Impl::onAcceptError(const boost::system::error_code& ec) {
  bool outOfFds = ec == net::error::no_descriptors || ec.value() == ENFILE || ec.value() == EMFILE;
  auto now = std::chrono::steady_clock::now();
  if (outOfFds) {
    // The pending connection stays queued; try again shortly instead of spinning on the error,
    // and say so once per interval.
    if (now - lastFdWarning >= kFdWarnInterval) {
      lastFdWarning = now;
      logging::Warn("http: out of file descriptors, pausing accepts", {{"err", ec.message()}});
    }
    acceptPause.expires_after(kFdPause);
  } else {
    logging::Warn("http: accept failed", {{"err", ec.message()}});
    acceptPause.expires_after(std::chrono::milliseconds(5));
  }
  acceptPause.async_wait([this](const boost::system::error_code& waitEc) {
    if (!waitEc && !stopping) accept();
  });
}

net::io_context& Server::Impl::loopForNextConnection() {
  size_t i = nextLoop++ % (loops.size() + 1);
  return i == 0 ? ioc : *loops[i - 1];
}

void Server::Impl::stopLoops() {
  ioc.stop();
  for (auto& l : loops) l->stop();
}

void Server::Impl::accept() {
  // Each loop is run by one thread: its connections need no strand.
  accepting.emplace(loopForNextConnection().get_executor());
  acceptor.async_accept(*accepting, [this](boost::system::error_code ec) {
    if (ec) {
      accepting.reset();
      if (stopping || ec == net::error::operation_aborted) return;
      return onAcceptError(ec);
    }
    Socket sock = std::move(*accepting);
    accepting.reset();
    boost::system::error_code ignored;
    sock.set_option(tcp::no_delay(true), ignored);
    try {
      track(ssl ? StartTLSSession(this, std::move(sock)) : StartPlainSession(this, std::move(sock)));
    } catch (const std::exception& e) {
      logging::Warn("http: connection setup failed", {{"err", e.what()}});
    }
    if (!stopping) accept();
  });
}

void Server::Impl::acceptQueued() {
  boost::system::error_code ec;
  acceptor.non_blocking(true, ec);
  if (ec) return;
  for (;;) {
    Socket sock(loopForNextConnection().get_executor());
    acceptor.accept(sock, ec);
    if (ec) return;  // none left (would block), or the listener failed
    sock.set_option(tcp::no_delay(true), ec);
    try {
      track(ssl ? StartTLSSession(this, std::move(sock)) : StartPlainSession(this, std::move(sock)));
    } catch (const std::exception& e) {
      logging::Warn("http: connection setup failed", {{"err", e.what()}});
    }
  }
}

Server::Server(ServerOptions opts, HandlerFunc handler) : impl_(std::make_unique<Impl>()) {
  impl_->opts = std::move(opts);
  impl_->handler = std::move(handler);
  unsigned cores = runtime::UsableCores();
  // Two workers per core, at least 16: a request holds its worker while it waits on the database
  // or an outside service, and the PostgreSQL pool has ten connections. Each worker that ran keeps
  // its stack's pages and its malloc cache of small blocks (which malloc_trim does not hand back):
  // four per core held more memory after a run of pages and served eight connections no faster.
  int workers = impl_->opts.workerThreads > 0 ? impl_->opts.workerThreads : std::max<int>(16, 2 * cores);
  impl_->workers = std::make_unique<WorkerPool>(workers);
  if (impl_->opts.runsOnOwnLane)
    impl_->laneWorkers = std::make_unique<WorkerPool>(impl_->opts.laneThreads > 0 ? impl_->opts.laneThreads
                                                                                  : std::max<int>(2, int(cores) / 4));
  int n = impl_->opts.ioThreads > 0 ? impl_->opts.ioThreads : static_cast<int>(cores);
  impl_->loops.reserve(n > 1 ? n - 1 : 0);
  impl_->loopsReady.reserve(n > 1 ? n - 1 : 0);
  for (int i = 1; i < n; ++i) {
    impl_->loops.push_back(std::make_unique<net::io_context>(1));
    impl_->loopsReady.emplace_back(*impl_->loops.back());
  }
  if (impl_->opts.tls) {
    impl_->ssl.emplace(net::ssl::context::tls_server);
    auto& ctx = *impl_->ssl;
    ctx.set_options(net::ssl::context::default_workarounds);
    ConfigureServerTLS(ctx.native_handle());
    try {
      ctx.use_certificate_chain(net::buffer(impl_->opts.certChainPEM));
      ctx.use_private_key(net::buffer(impl_->opts.keyPEM), net::ssl::context::pem);
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("http: load certificate: ") + e.what());
    }
  }
}

Server::~Server() {
  if (impl_) {
    impl_->stopLoops();
    impl_->workers->Join();
    if (impl_->laneWorkers) impl_->laneWorkers->Join();
  }
}

void Server::Listen() {
  raiseOpenFilesLimit();
  auto& a = impl_->acceptor;
  std::string addrText = impl_->opts.address + ":" + std::to_string(impl_->opts.port);
  try {
    auto addr = net::ip::make_address(impl_->opts.address);
    tcp::endpoint ep(addr, impl_->opts.port);
    a.open(ep.protocol());
    a.set_option(net::socket_base::reuse_address(true));
    a.bind(ep);
    a.listen(net::socket_base::max_listen_connections);
    impl_->port = a.local_endpoint().port();
  } catch (const boost::system::system_error& e) {
    throw std::runtime_error("listen tcp " + addrText + ": " + e.code().message());
  }
}

unsigned short Server::Port() const { return impl_->port; }

void Server::Serve() {
  if (!impl_->acceptor.is_open()) Listen();
  impl_->accept();
  // The work guards keep the loops alive until Shutdown stops them.
  using Guard = net::executor_work_guard<net::io_context::executor_type>;
  std::vector<Guard> guards;
  guards.push_back(net::make_work_guard(impl_->ioc));
  for (auto& l : impl_->loops) guards.push_back(net::make_work_guard(*l));
  // An exception that escapes a connection's step (one thrown inside the network library's own
  // operations) unwinds that connection's handler, which closes it; the loop goes on.
  auto run = [](net::io_context& loop) {
    for (;;) {
      try {
        loop.run();
        return;
      } catch (const std::exception& e) {
        logging::Warn("http: connection ended by an error", {{"err", e.what()}});
      } catch (...) {
        logging::Warn("http: connection ended by an error");
      }
    }
  };
  std::vector<std::thread> threads;
  for (auto& l : impl_->loops) threads.emplace_back([&run, loop = l.get()] { run(*loop); });
  run(impl_->ioc);
  for (auto& t : threads) t.join();
}

void Server::Drain() { impl_->draining = true; }

void Server::Shutdown(std::chrono::milliseconds grace) {
  if (impl_->stopping.exchange(true)) return;
  impl_->draining = true;
  const auto deadline = std::chrono::steady_clock::now() + grace;
  // The listener closes on its loop, once the connections the system queued for it are taken: a
  // client the system let connect has its request read and answered like any other.
  auto closed = std::make_shared<std::promise<void>>();
  std::future<void> listenerClosed = closed->get_future();
  net::post(impl_->ioc, [this, closed] {
    impl_->acceptQueued();
    boost::system::error_code ec;
    impl_->acceptor.close(ec);
    impl_->acceptPause.cancel();
    closed->set_value();
  });
  listenerClosed.wait_for(std::min(grace, std::chrono::milliseconds(2000)));
  for (auto& s : impl_->live()) s->CloseIfIdle(SessionBase::Spare::Fresh);
  // Every request already sent is read and answered (its answer closes the connection). A
  // connection just accepted whose client sends nothing is closed after a second.
  {
    const auto fresh = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    bool freshClosed = false;
    std::unique_lock<std::mutex> lock(impl_->mu);
    while (impl_->inFlight.load() > 0 || impl_->connections.load(std::memory_order_relaxed) > 0) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) break;
      if (!freshClosed && now >= fresh) {
        freshClosed = true;
        lock.unlock();
        for (auto& s : impl_->live()) s->CloseIfIdle(SessionBase::Spare::Answered);
        lock.lock();
      }
      impl_->idle.wait_for(lock, std::chrono::milliseconds(20));
    }
  }
  for (auto& s : impl_->live()) s->ForceClose();
  // Give the closes a moment to go out, then end the loop.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  impl_->stopLoops();
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->idle.notify_all();
}

}  // namespace http
