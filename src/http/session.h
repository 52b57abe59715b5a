// One connection of the server: read a request, run the handler, write the answer, repeat while
// kept alive. A template over the stream (plain TCP or TLS); each kind is compiled in a file of its
// own. Any failure on a connection's path ends that connection only.
#pragma once
#include <utility>  // before Boost: g++ 12 in C++20 needs it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/beast/http.hpp>
#include <array>
#include <ctime>
#include <exception>
#include <limits>
#include <optional>

#include "http/server_impl.h"
#include "http/session_body.h"
#include "runtime/log.h"

namespace http::detail {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = net::ip::tcp;

// The Date header's text, made at most once a second per thread.
const std::string& httpDate();
// The content type of an answer that did not name one, guessed from its first bytes.
std::string sniff(std::string_view body);
// An answer on the wire: status line and header fields, then the body: the answer's own bytes
// (`owned`) or bytes that outlive it (a file carried in the executable), never copied. Lives
// behind a shared pointer until the write is out, so `body` may point into `owned`.
struct Wire {
  std::string head;
  std::string owned;
  std::string_view body;
  // A body sent from disk after the head (instead of `body`): read and written a piece at a time.
  std::shared_ptr<const FileBody> file;
  std::uint64_t fileSent = 0;
  std::string piece;
  // What the stream is handed: the head, then what is left of the body.
  std::array<boost::asio::const_buffer, 2> buffers;
};
// What a session does once a write is out.
enum class AfterWrite { ReadBody, Close, Next, AnsweredClose };
// An answer the handler never saw: "431 Request Header Fields Too Large" and the like; it closes
// the connection.
void errorWire(int code, Wire& out);
// The wire form of a handler's Response (moves its own body, points at a static one); throws
// std::invalid_argument for a
// header name or value the wire cannot carry.
void toWire(const Request& req, Response& r, bool keepAlive, Wire& out);
// Builds the handler's Request from the parsed message; false when the target is malformed.
// keepAlive tells whether the client lets the connection stay open after the answer.
bool fromBeast(bhttp::request<SpoolBody>&& breq, Request& req, bool& keepAlive);
// Runs the handler, turning an escaped exception into a 500 answer.
void runHandler(Server::Impl* srv, Request& req, Response& res);
// After each answer: the memory freed by requests goes back to the system once answers have
// stopped for a second (one release thread), so a busy spell does not keep the process large.
// The largest TLS record's payload: what the TLS stream writes per record.
inline constexpr size_t kTLSRecordBytes = 16 * 1024;
void answerSent();
// Logs a failure on a connection's path once, at Warn; the caller closes the connection.
void connectionFailed(const char* where, const std::exception* e);

template <class Stream>
class Session : public SessionBase {
 public:
  static constexpr bool kTLS = !std::is_same_v<Stream, beast::tcp_stream>;

  Session(Server::Impl* srv, Stream&& stream) : srv_(srv), stream_(std::move(stream)) {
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
    net::dispatch(stream_.get_executor(), [self] { self->guarded("start", [&] { self->begin(); }); });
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
  std::shared_ptr<Session> shared() { return std::static_pointer_cast<Session>(shared_from_this()); }
  beast::tcp_stream& tcp() { return beast::get_lowest_layer(stream_); }

  // Runs one step; an exception ends this connection (with 400 when nothing was answered yet).
  template <class F>
  void guarded(const char* where, F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      connectionFailed(where, &e);
      failStep();
    } catch (...) {
      connectionFailed(where, nullptr);
      failStep();
    }
  }
  void failStep() {
    if (busy_) {  // the request was counted in flight and never answered
      busy_ = false;
      srv_->requestDone();
    }
    closeNow();
  }

  // Reading (session_read.h): the handshake, the request's header and body, the hand-off.
  void begin();
  void waitNext();
  void readHeader();
  void onHeader(beast::error_code ec);
  void readBody();
  void failRead(beast::error_code ec);
  void dispatch();
  // Writing (session_write.h): answers, the interim 100 Continue, the close.
  void sendContinue(unsigned version);
  void answerError(int code);
  void write(const Request& req, Response& r);
  void closeNow();
  void send(std::shared_ptr<Wire> out, AfterWrite after);
  // The next piece of a body sent from disk, or, once all is out, what follows the answer.
  void sendFilePiece(std::shared_ptr<Wire> out, AfterWrite after);
  void afterWrite(beast::error_code ec, AfterWrite after);

  Server::Impl* srv_;
  Stream stream_;
  beast::flat_buffer buf_;
  std::optional<bhttp::request_parser<SpoolBody>> parser_;
  std::string remote_;
  bool keepAlive_ = true;
  bool busy_ = false;
  bool closed_ = false;
};

}  // namespace http::detail
