// The HTTP(S) server on Boost.Beast. This is the only file that includes the network library.
#include <utility>  // before Boost: g++ 12 in C++20 needs it

#include "http/server.h"

#include <openssl/ssl.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <condition_variable>
#include <ctime>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include "runtime/log.h"

namespace http {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = net::ip::tcp;

namespace {

std::string httpDate() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

// A small content sniffer for answers that did not name their type.
std::string sniff(const std::string& body) {
  size_t i = 0;
  while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r')) ++i;
  std::string_view b(body);
  b.remove_prefix(i);
  if (b.starts_with("<!DOCTYPE") || b.starts_with("<!doctype") || b.starts_with("<html") || b.starts_with("<HTML"))
    return "text/html; charset=utf-8";
  if (b.starts_with("%PDF-")) return "application/pdf";
  if (b.starts_with("\x89PNG")) return "image/png";
  if (b.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  for (unsigned char c : std::string_view(body).substr(0, 512))
    if (c < 0x09 || (c > 0x0d && c < 0x20 && c != 0x1b)) return "application/octet-stream";
  return "text/plain; charset=utf-8";
}

}  // namespace

class SessionBase : public std::enable_shared_from_this<SessionBase> {
 public:
  virtual ~SessionBase() = default;
  virtual void CloseIfIdle() = 0;
  virtual void ForceClose() = 0;
};

struct Server::Impl {
  ServerOptions opts;
  HandlerFunc handler;
  net::io_context ioc;
  std::optional<net::ssl::context> ssl;
  tcp::acceptor acceptor{ioc};
  std::unique_ptr<net::thread_pool> workers;
  std::atomic<bool> stopping{false};
  std::atomic<int> inFlight{0};
  std::mutex mu;
  std::condition_variable idle;
  std::list<std::weak_ptr<SessionBase>> sessions;
  unsigned short port = 0;

  void track(const std::shared_ptr<SessionBase>& s) {
    std::lock_guard<std::mutex> lock(mu);
    for (auto it = sessions.begin(); it != sessions.end();) {
      if (it->expired()) it = sessions.erase(it);
      else ++it;
    }
    sessions.push_back(s);
  }
  std::vector<std::shared_ptr<SessionBase>> live() {
    std::lock_guard<std::mutex> lock(mu);
    std::vector<std::shared_ptr<SessionBase>> out;
    for (auto& w : sessions)
      if (auto s = w.lock()) out.push_back(s);
    return out;
  }
  void requestDone() {
    if (--inFlight == 0) {
      std::lock_guard<std::mutex> lock(mu);
      idle.notify_all();
    }
  }

  void accept();
};

namespace {

template <class Stream>
class Session : public SessionBase {
 public:
  static constexpr bool kTLS = !std::is_same_v<Stream, beast::tcp_stream>;

  Session(Server::Impl* srv, tcp::socket&& sock) : srv_(srv), stream_(makeStream(srv, std::move(sock))) {
    boost::system::error_code ec;
    auto ep = beast::get_lowest_layer(stream_).socket().remote_endpoint(ec);
    if (!ec) {
      auto addr = ep.address();
      if (addr.is_v6() && addr.to_v6().is_v4_mapped()) addr = net::ip::make_address_v4(net::ip::v4_mapped, addr.to_v6());
      remote_ = addr.is_v6() ? "[" + addr.to_string() + "]:" + std::to_string(ep.port())
                             : addr.to_string() + ":" + std::to_string(ep.port());
    }
  }

  void Start() {
    auto self = shared();
    net::dispatch(stream_.get_executor(), [self] { self->begin(); });
  }

  void CloseIfIdle() override {
    auto self = shared();
    net::post(stream_.get_executor(), [self] {
      if (!self->busy_) self->closeNow();
    });
  }
  void ForceClose() override {
    auto self = shared();
    net::post(stream_.get_executor(), [self] { self->closeNow(); });
  }

 private:
  static Stream makeStream(Server::Impl* srv, tcp::socket&& sock) {
    if constexpr (kTLS) return Stream(std::move(sock), *srv->ssl);
    else return Stream(std::move(sock));
  }
  std::shared_ptr<Session> shared() { return std::static_pointer_cast<Session>(shared_from_this()); }
  beast::tcp_stream& tcp() { return beast::get_lowest_layer(stream_); }

  void begin() {
    if constexpr (kTLS) {
      tcp().expires_after(srv_->opts.headerTimeout);
      stream_.async_handshake(net::ssl::stream_base::server, [self = shared()](beast::error_code ec) {
        if (ec) return self->closeNow();
        self->readHeader();
      });
    } else {
      readHeader();
    }
  }

  // Between requests: wait up to the idle timeout for the next request's first bytes.
  void waitNext() {
    if (buf_.size() > 0) return readHeader();
    tcp().expires_after(srv_->opts.idleTimeout);
    stream_.async_read_some(buf_.prepare(4096), [self = shared()](beast::error_code ec, size_t n) {
      if (ec) return self->closeNow();
      self->buf_.commit(n);
      self->readHeader();
    });
  }

  void readHeader() {
    if (srv_->stopping) return closeNow();
    parser_.emplace();
    parser_->header_limit(srv_->opts.maxHeaderBytes);
    parser_->body_limit(srv_->opts.maxBodyBytes);
    tcp().expires_after(srv_->opts.headerTimeout);
    bhttp::async_read_header(stream_, buf_, *parser_, [self = shared()](beast::error_code ec, size_t) { self->onHeader(ec); });
  }

  void onHeader(beast::error_code ec) {
    if (ec) return failRead(ec);
    auto& req = parser_->get();
    auto cl = parser_->content_length();
    if (cl && *cl > srv_->opts.maxBodyBytes) return answerError(413);
    tcp().expires_after(srv_->opts.readTimeout);
    if (beast::iequals(req[bhttp::field::expect], "100-continue") && !parser_->is_done()) {
      auto cont = std::make_shared<bhttp::response<bhttp::empty_body>>(bhttp::status::continue_, req.version());
      bhttp::async_write(stream_, *cont, [self = shared(), cont](beast::error_code ec, size_t) {
        if (ec) return self->closeNow();
        self->readBody();
      });
      return;
    }
    readBody();
  }

  void readBody() {
    bhttp::async_read(stream_, buf_, *parser_, [self = shared()](beast::error_code ec, size_t) {
      if (ec) return self->failRead(ec);
      self->dispatch();
    });
  }

  void failRead(beast::error_code ec) {
    if (ec == bhttp::error::end_of_stream || ec == net::error::eof || ec == beast::error::timeout ||
        ec == net::error::operation_aborted || ec == net::ssl::error::stream_truncated || ec == net::error::connection_reset)
      return closeNow();
    if (ec == bhttp::error::header_limit) return answerError(431);
    if (ec == bhttp::error::body_limit) return answerError(413);
    if (ec == bhttp::error::partial_message) return closeNow();
    if (ec.category() == beast::error_code(bhttp::error::bad_method).category()) return answerError(400);
    closeNow();
  }

  // An answer the handler never saw (malformed or oversized request); the connection closes after it.
  void answerError(int code) {
    auto res = std::make_shared<bhttp::response<bhttp::string_body>>(static_cast<bhttp::status>(code), 11);
    res->set(bhttp::field::content_type, "text/plain; charset=utf-8");
    res->set(bhttp::field::connection, "close");
    res->body() = std::to_string(code) + " " + std::string(StatusText(code));
    res->prepare_payload();
    tcp().expires_after(srv_->opts.writeTimeout);
    bhttp::async_write(stream_, *res, [self = shared(), res](beast::error_code, size_t) { self->closeNow(); });
  }

  void dispatch() {
    auto breq = parser_->release();
    auto req = std::make_shared<Request>();
    req->method = std::string(breq.method_string());
    if (!SetTarget(*req, std::string_view(breq.target().data(), breq.target().size()))) {
      return answerError(400);
    }
    req->proto = breq.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
    for (const auto& f : breq) req->headers.Add(std::string(f.name_string()), std::string(f.value()));
    req->host = std::string(breq[bhttp::field::host]);
    req->remoteAddr = remote_;
    req->tls = kTLS;
    req->body = std::move(breq.body());
    keepAlive_ = breq.keep_alive();
    busy_ = true;
    ++srv_->inFlight;
    auto self = shared();
    net::post(*srv_->workers, [self, req] {
      auto res = std::make_shared<Response>();
      try {
        self->srv_->handler(*req, *res);
      } catch (const std::exception& e) {
        logging::Error("http: handler failed", {{"err", e.what()}, {"path", req->path}});
        res->headers = Headers();
        res->Error("Internal Server Error", 500);
      } catch (...) {
        logging::Error("http: handler failed", {{"path", req->path}});
        res->headers = Headers();
        res->Error("Internal Server Error", 500);
      }
      net::post(self->stream_.get_executor(), [self, req, res] { self->write(*req, *res); });
    });
  }

  void write(const Request& req, Response& r) {
    auto res = std::make_shared<bhttp::response<bhttp::string_body>>();
    res->version(req.proto == "HTTP/1.0" ? 10 : 11);
    res->result(static_cast<unsigned>(r.status));
    for (const auto& [name, value] : r.headers.Fields()) {
      if (beast::iequals(name, "Content-Length") || beast::iequals(name, "Connection")) continue;
      res->insert(name, value);
    }
    if (!r.headers.Has("Content-Type") && !r.body.empty()) res->set(bhttp::field::content_type, sniff(r.body));
    res->set(bhttp::field::date, httpDate());
    size_t len = r.body.size();
    bool keep = keepAlive_ && !srv_->stopping;
    res->keep_alive(keep);
    if (req.method == "HEAD" || r.status == 204 || r.status == 304) {
      if (r.status != 204 && r.status != 304) res->content_length(len);
    } else {
      res->body() = std::move(r.body);
      res->prepare_payload();
    }
    tcp().expires_after(srv_->opts.writeTimeout);
    bhttp::async_write(stream_, *res, [self = shared(), res, keep](beast::error_code ec, size_t) {
      self->busy_ = false;
      self->srv_->requestDone();
      if (ec || !keep || self->srv_->stopping) return self->closeNow();
      self->waitNext();
    });
  }

  void closeNow() {
    if (closed_) return;
    closed_ = true;
    beast::error_code ec;
    if constexpr (kTLS) {
      // Send close_notify without waiting long for the peer's.
      tcp().expires_after(std::chrono::seconds(1));
      stream_.async_shutdown([self = shared()](beast::error_code) {
        beast::error_code ec2;
        self->tcp().socket().close(ec2);
      });
    } else {
      tcp().socket().shutdown(tcp::socket::shutdown_send, ec);
      tcp().socket().close(ec);
    }
  }

  Server::Impl* srv_;
  Stream stream_;
  beast::flat_buffer buf_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::string remote_;
  bool keepAlive_ = true;
  bool busy_ = false;
  bool closed_ = false;
};

}  // namespace

void Server::Impl::accept() {
  acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket sock) {
    if (ec) {
      if (stopping || ec == net::error::operation_aborted) return;
      logging::Warn("http: accept failed", {{"err", ec.message()}});
    } else {
      boost::system::error_code ignored;
      sock.set_option(tcp::no_delay(true), ignored);
      std::shared_ptr<SessionBase> s;
      if (ssl) {
        auto t = std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(this, std::move(sock));
        s = t;
        track(s);
        t->Start();
      } else {
        auto t = std::make_shared<Session<beast::tcp_stream>>(this, std::move(sock));
        s = t;
        track(s);
        t->Start();
      }
    }
    if (!stopping) accept();
  });
}

Server::Server(ServerOptions opts, HandlerFunc handler) : impl_(std::make_unique<Impl>()) {
  impl_->opts = std::move(opts);
  impl_->handler = std::move(handler);
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  int workers = impl_->opts.workerThreads > 0 ? impl_->opts.workerThreads : std::max<int>(16, 4 * cores);
  impl_->workers = std::make_unique<net::thread_pool>(workers);
  if (impl_->opts.tls) {
    impl_->ssl.emplace(net::ssl::context::tls_server);
    auto& ctx = *impl_->ssl;
    ctx.set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 | net::ssl::context::no_sslv3 |
                    net::ssl::context::no_tlsv1 | net::ssl::context::no_tlsv1_1 | net::ssl::context::single_dh_use);
    SSL_CTX_set_min_proto_version(ctx.native_handle(), TLS1_2_VERSION);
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
    impl_->ioc.stop();
    impl_->workers->join();
  }
}

void Server::Listen() {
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
  int n = impl_->opts.ioThreads > 0 ? impl_->opts.ioThreads : std::max(1u, std::thread::hardware_concurrency());
  // The work guard keeps the loop alive until Shutdown stops it.
  auto guard = net::make_work_guard(impl_->ioc);
  std::vector<std::thread> threads;
  for (int i = 1; i < n; ++i) threads.emplace_back([this] { impl_->ioc.run(); });
  impl_->ioc.run();
  for (auto& t : threads) t.join();
}

void Server::Shutdown(std::chrono::milliseconds grace) {
  if (impl_->stopping.exchange(true)) return;
  net::post(impl_->ioc, [this] {
    boost::system::error_code ec;
    impl_->acceptor.close(ec);
  });
  for (auto& s : impl_->live()) s->CloseIfIdle();
  {
    std::unique_lock<std::mutex> lock(impl_->mu);
    impl_->idle.wait_for(lock, grace, [this] { return impl_->inFlight.load() == 0; });
  }
  for (auto& s : impl_->live()) s->ForceClose();
  // Give the closes a moment to go out, then end the loop.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  impl_->ioc.stop();
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->idle.notify_all();
}

}  // namespace http
