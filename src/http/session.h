// One connection of the server: read a request, run the handler, write the answer, repeat while
// kept alive. A template over the transport (plain TCP or TLS); each kind is compiled in a file of
// its own. The transport reads and writes the non-blocking socket at once, and the loop is asked
// only to wait for it when it would block: a request that arrives whole is read, answered (by a
// handler that runs inline) and written in one turn of the loop. Any failure on a connection's
// path ends that connection only.
#pragma once
#include <utility>  // before Boost: g++ 12 in C++20 needs it

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <ctime>
#include <exception>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>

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
  // Over TLS: each record goes to the socket as soon as it is made, instead of the records being
  // gathered for one send (TLSTransport::write).
  bool stream = false;
};
// What the transport asks for when it cannot go on now: the socket readable or writable.
enum class Wait { None, Read, Write };
// One step of a transport: bytes moved, or what to wait for, or the end (eof: the peer closed
// cleanly), or a failure.
struct IoStep {
  size_t n = 0;
  Wait wait = Wait::None;
  bool eof = false;
  boost::system::error_code ec;
};
// What a session does once a write is out.
enum class AfterWrite { ReadBody, Close, Next, AnsweredClose };
// How far a worker got with an answer's bytes before handing the connection back to its loop:
// all of them out, or the socket full (wait), or a failure; a body from disk is left to the loop.
struct WriteProgress {
  Wait wait = Wait::None;
  bool done = false;
  boost::system::error_code ec;
};
// An answer the handler never saw: "431 Request Header Fields Too Large" and the like; it closes
// the connection.
void errorWire(int code, Wire& out);
// The wire form of a handler's Response (moves its own body, points at a static one); throws
// std::invalid_argument for a
// header name or value the wire cannot carry.
void toWire(const Request& req, Response& r, bool keepAlive, Wire& out);
// The head of a streamed answer: its status and fields; its Content-Length when the body's length
// is known before it is made (length), else "Transfer-Encoding: chunked" when chunked. Throws as
// toWire.
void streamHead(const Request& req, const Response& r, bool keepAlive, bool chunked,
                std::optional<std::uint64_t> length, std::string& h);
// The length a streamed answer declared (StreamedBody::SetLength): its Content-Length field, when
// it is a number.
std::optional<std::uint64_t> declaredLength(const Response& r);
// Builds the handler's Request from the parsed message; false when the target is malformed.
// keepAlive tells whether the client lets the connection stay open after the answer.
bool fromBeast(bhttp::request<SpoolBody>&& breq, Request& req, bool& keepAlive);
// Runs the handler, turning an escaped exception into a 500 answer.
void runHandler(Server::Impl* srv, Request& req, Response& res);
// The largest TLS record's payload: what the TLS transport writes per record.
inline constexpr size_t kTLSRecordBytes = 16 * 1024;
// After each answer: the memory freed by requests goes back to the system once answers have
// stopped for a second (one release thread), so a busy spell does not keep the process large.
void answerSent();
// Logs a failure on a connection's path once, at Warn; the caller closes the connection.
void connectionFailed(const char* where, const std::exception* e);

// A connection's socket as both transports hold it. A worker waiting on the connection for its
// next request itself (Session::lingerForNext) takes the socket out of its loop's poller first
// (leaveLoop): the loop has nothing to do with the connection meanwhile, and while the socket stayed
// in the poller (edge-triggered, for as long as it is open) each request that arrived woke the
// loop's thread as well, for nothing: a wake-up a request, on the cores the workers need.
// rejoinLoop puts it back before the loop is given the connection again; a socket the poller could
// not take back fails the loop's next wait on it, which closes the connection (closeFd then closes
// the descriptor itself). All on the thread that has the connection; reads and writes go to the
// descriptor, which stays open throughout.
class LoopSocket {
 public:
  explicit LoopSocket(Socket&& sock) : sock_(std::move(sock)), fd_(sock_.native_handle()) {
    boost::system::error_code ec;
    protocol_ = sock_.local_endpoint(ec).protocol();
  }
  ~LoopSocket() {
    if (away_) ::close(fd_);
  }
  LoopSocket(const LoopSocket&) = delete;
  LoopSocket& operator=(const LoopSocket&) = delete;
  Socket& socket() { return sock_; }
  int fd() const { return fd_; }
  void leaveLoop() {
    if (away_) return;
    boost::system::error_code ec;
    sock_.release(ec);
    if (!ec) away_ = true;
  }
  void rejoinLoop() {
    if (!away_) return;
    boost::system::error_code ec;
    sock_.assign(protocol_, fd_, ec);
    if (!ec) away_ = false;
  }
  // Closes the descriptor: through the socket, or itself when the socket could not take it back.
  void closeFd() {
    if (away_) {
      away_ = false;
      ::close(fd_);
      return;
    }
    boost::system::error_code ec;
    sock_.close(ec);
  }

 protected:
  Socket sock_;
  const int fd_;

 private:
  tcp protocol_ = tcp::v4();
  bool away_ = false;  // out of the loop's poller
};

// The transport over plain TCP (the cloud edition behind its load balancer, and tests).
class PlainTransport : public LoopSocket {
 public:
  static constexpr bool kTLS = false;
  PlainTransport(Socket&& sock, Server::Impl*) : LoopSocket(std::move(sock)) {
    boost::system::error_code ec;
    sock_.non_blocking(true, ec);
    if (ec) throw std::runtime_error("http: non-blocking socket: " + ec.message());
  }
  IoStep handshake() { return {}; }
  IoStep read(void* p, size_t n) {
    IoStep s;
    ssize_t k;
    do {
      k = ::recv(fd_, p, n, 0);
    } while (k < 0 && errno == EINTR);
    if (k > 0) s.n = static_cast<size_t>(k);
    else if (k == 0) s.eof = true;
    else settle(s, Wait::Read);
    return s;
  }
  // Both buffers in one system call (a TCP answer has no records to stream). MSG_NOSIGNAL: a peer
  // gone mid-answer is an error of this connection, never a SIGPIPE for the process.
  IoStep write(std::span<const net::const_buffer> bufs, bool /*stream*/) {
    IoStep s;
    iovec iov[2];
    size_t count = 0;
    for (const auto& b : bufs)
      if (b.size() > 0 && count < 2) iov[count++] = {const_cast<void*>(b.data()), b.size()};
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = count;
    ssize_t k;
    do {
      k = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
    } while (k < 0 && errno == EINTR);
    if (k >= 0) s.n = static_cast<size_t>(k);
    else settle(s, Wait::Write);
    return s;
  }
  void shutdown() { ::shutdown(fd_, SHUT_WR); }
  // Nothing is kept back: each write goes to the socket as it is given.
  bool pendingOut() const { return false; }
  // No bytes read from the socket are held here.
  bool holdsInput() const { return false; }

 private:
  // After a failed call (errno): would block, or the connection's failure.
  static void settle(IoStep& s, Wait w) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) s.wait = w;
    else s.ec = boost::system::error_code(errno, boost::system::system_category());
  }
};

template <class Transport>
class Session : public SessionBase {
 public:
  static constexpr bool kTLS = Transport::kTLS;

  Session(Server::Impl* srv, Socket&& sock)
      : srv_(srv), io_(std::move(sock), srv), timer_(io_.socket().get_executor()) {
    srv_->connections.fetch_add(1, std::memory_order_relaxed);
    boost::system::error_code ec;
    auto ep = io_.socket().remote_endpoint(ec);
    if (!ec) {
      auto addr = ep.address();
      if (addr.is_v6() && addr.to_v6().is_v4_mapped())
        addr = net::ip::make_address_v4(net::ip::v4_mapped, addr.to_v6());
      remote_ = addr.is_v6() ? "[" + addr.to_string() + "]:" + std::to_string(ep.port())
                             : addr.to_string() + ":" + std::to_string(ep.port());
    }
  }

  void Start() {
    auto self = shared();
    net::dispatch(executor(), [self] { self->guarded("start", [&] { self->begin(); }); });
  }

  void CloseIfIdle(Spare spare) override {
    auto self = shared();
    net::post(executor(), [self, spare] {
      std::lock_guard<std::mutex> lock(self->handMu_);
      // A worker waiting on the connection for its next request (lingerForNext) hands it back first;
      // with bytes in, it reads them itself.
      if (self->onWorker_) {
        if (!self->busy_ && self->socketBytes() == 0) self->endLinger();
      } else if (!self->busy_ && self->phase_ == Phase::Idle && !self->pendingInput() &&
                 (self->requests_ > 0 || spare == Spare::Answered)) {
        self->closeNow();
      }
    });
  }
  // While a worker has the connection (its handler runs, then it writes the answer), the close
  // waits for the worker to hand it back: only one thread uses the transport at a time.
  void ForceClose() override {
    auto self = shared();
    net::post(executor(), [self] {
      std::lock_guard<std::mutex> lock(self->handMu_);
      if (!self->onWorker_) self->closeNow();
      else if (!self->busy_) self->endLinger();
      else self->closeWhenBack_ = true;
    });
  }

 private:
  using Clock = std::chrono::steady_clock;
  // The phase of the request being read.
  enum class Phase { Idle, Header, Body };

  std::shared_ptr<Session> shared() { return std::static_pointer_cast<Session>(shared_from_this()); }
  // Bytes the system holds for the connection, not read yet.
  int socketBytes() {
    int n = 0;
    return ::ioctl(io_.fd(), FIONREAD, &n) == 0 ? n : 0;
  }
  // A request's bytes are in: read but not parsed, held by the transport, or waiting in the socket.
  bool pendingInput() { return buf_.size() > 0 || io_.holdsInput() || socketBytes() > 0; }
  auto executor() { return io_.socket().get_executor(); }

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

  // The connection's deadline (session_read.h): one timer per connection, set to fire at the
  // earliest deadline it may have to enforce; moving the deadline later costs no system call (the
  // timer, when it fires early, sets itself again for the deadline then in force).
  void expiresAfter(Clock::duration d);
  void noDeadline() { deadline_ = Clock::time_point::max(); }
  void armTimer(Clock::time_point at);
  void onTimer();
  // Waits for the socket, then runs `step`.
  void waitFor(Wait w, void (Session::*step)());

  // Reading (session_read.h): the handshake, the request's header and body, the hand-off.
  void begin();
  void handshake();
  // Before the next request: Read tries the socket at once (a connection just opened, whose
  // request may be in already); Wait, after an answer made on the network thread, leaves the
  // socket to the loop when nothing is held back (buffered or kept by the transport): a client that
  // waits for each answer has not sent its next request yet.
  enum class Next { Read, Wait };
  void waitNext(Next how = Next::Read);
  // The parser and the idle deadline for the next request (waitNext's first half).
  void prepareNext();
  // A fresh parser for the next request's header, its body's limit left to onHeader.
  void resetParser();
  void pump();
  void onHeader();
  void failRead(beast::error_code ec);
  void dispatch();
  // The parsed request as the handler takes it (the client's address, TLS); false when its target
  // is malformed.
  bool takeRequest(Request& req);
  // Writing (session_write.h): answers, the interim 100 Continue, the close.
  void sendContinue(unsigned version);
  void answerError(int code);
  void write(const Request& req, Response& r);
  void closeNow();
  void drain();
  void finalClose();
  void send(std::unique_ptr<Wire> out, AfterWrite after);
  // An answer held until `at` (Response::notBefore): a timer on the loop sends it then; no thread
  // waits for it meanwhile.
  void sendAt(std::unique_ptr<Wire> out, AfterWrite after, Clock::time_point at);
  // The answer of a handler that ran on the worker pool, written there (session_write.h): the
  // worker encrypts and sends what the socket takes at once, then hands the connection back to its
  // loop (backFromWorker) with what is left, so the loop's thread never holds up the connections
  // it shares with the answer's bytes; an answer all sent leaves the connection waiting for its
  // next request from here (awaitNextFromWorker).
  // True when the worker has the next request of the connection in `next` (lingerForNext) and is to
  // run it too.
  class Stream;
  bool answerOnWorker(const Request& req, Response& r, Request& next, Stream& stream);
  // After a kept-alive answer the worker sent whole, with nothing more in hand and at least half the
  // pool idle: the worker waits on the socket itself for up to ServerOptions::lingerAfterAnswer.
  // A request without a body that arrives whole is taken here (Next: the worker runs it); anything
  // else (no bytes in time, part of a request, a body, a malformed request, the end) goes back to
  // the loop in the state it was read to (HandedBack). NotTried: nothing was done. From the wait on,
  // the socket is out of the loop's poller (LoopSocket::leaveLoop) until the connection goes back
  // to the loop: every path that hands it back puts the socket back first (rejoinLoop).
  enum class Linger { NotTried, Next, HandedBack };
  Linger lingerForNext(Request& next);
  // A close asked while a worker waits for the next request (under handMu_): the socket's reading
  // side is shut, which ends the wait at once, and the connection closes when it is back.
  void endLinger() {
    closeWhenBack_ = true;
    ::shutdown(io_.fd(), SHUT_RD);
  }
  // On the loop, with the connection back from a linger: how its reading goes on.
  enum class Resume { Wait, Pump, Header, Fail, BadRequest, Close };
  void resumeOnLoop(Resume how, beast::error_code ec);
  void backFromWorker(std::unique_ptr<Wire> out, WriteProgress p, AfterWrite after);
  // After a kept-alive answer the worker sent whole, with no further request in hand: the worker
  // itself asks the loop's poller for the next request's bytes and lets the connection go, so the
  // loop is not woken just to ask. False when the loop must take the connection back instead.
  bool awaitNextFromWorker();
  // The answer's buffers with a full first record (TLS), ready for the transport.
  std::unique_ptr<Wire> wireFor(const Request& req, Response& r, bool keep);
  static void frame(Wire& out);
  // Writes the buffers as far as the socket takes them now, never waiting; done: the whole answer
  // is out (a body from disk is left to flush).
  WriteProgress writeNow(Wire& out);
  // What a worker could not send of a large body in memory goes to a temporary file (session_write.h).
  void spillRest(Wire& out);
  // Writes what is left of the answer (and of a body from disk, a piece at a time).
  void flush();
  void afterWrite(beast::error_code ec, AfterWrite after);

  // The sink of a streamed answer (BodySink) on the worker that runs its handler and has the
  // connection (session_write.h). Each piece goes to the socket as far as it takes it now; what it
  // does not take waits in a temporary file, sent first at the next piece and by the loop after
  // the end, so no worker waits for a slow client and memory holds about a piece whatever the
  // answer's length. Pieces go out as HTTP/1.1 chunks (HTTP/1.0: the bytes as they are, and the
  // connection closes after them); HEAD gets the head alone. A client gone (a failed write), one
  // that takes nothing for the write timeout, or a close asked by the server ends the body
  // (StreamClosed), and the connection closes without the end of the chunks.
  class Stream final : public BodySink {
   public:
    // The bytes gathered before a piece goes out.
    static constexpr size_t kPieceBytes = 64 * 1024;
    Stream(Session& s, const Request& req) : s_(s), req_(req) {}
    // A body whose length was declared (StreamedBody::SetLength) goes out as it is, after its
    // Content-Length, instead of in chunks; one that ends at another length closes the connection.
    void Write(Response& res, std::string_view bytes) override;
    void Finish(Response& res) override;
    // The head went out (a body that stayed below a piece never starts: it is sent as a `body`).
    bool Started() const { return started_; }
    // The whole answer is written or waits to be sent (Rest).
    bool Complete() const { return complete_; }
    bool Keep() const { return keep_; }
    // What the socket has not taken yet, for the loop to send; null when nothing waits.
    std::unique_ptr<Wire> Rest();

   private:
    void piece(Response& res, bool last);
    void put(std::string_view bytes);
    void spill(std::string_view bytes);
    // Sends what waits in the file as far as the socket takes it; true when none is left.
    bool drain();
    [[noreturn]] void fail(const char* why);

    Session& s_;
    const Request& req_;
    std::string buf_, out_, piece_;
    std::shared_ptr<BodyFile> spool_;
    std::uint64_t spoolRead_ = 0;
    // The body's bytes taken so far, and the length the answer declared (sized_).
    std::uint64_t written_ = 0, length_ = 0;
    Clock::time_point lastProgress_{};
    bool started_ = false, complete_ = false, failed_ = false, keep_ = true, http10_ = false, sized_ = false;
  };

  Server::Impl* srv_;
  Transport io_;
  net::basic_waitable_timer<Clock, net::wait_traits<Clock>, net::io_context::executor_type> timer_;
  Clock::time_point deadline_ = Clock::time_point::max();
  Clock::time_point armed_ = Clock::time_point::max();  // when the timer fires; max: not set
  beast::flat_buffer buf_;
  std::optional<bhttp::request_parser<SpoolBody>> parser_;
  Phase phase_ = Phase::Idle;
  std::unique_ptr<Wire> out_;  // the answer being written
  AfterWrite after_ = AfterWrite::Close;
  std::string remote_;
  bool keepAlive_ = true;
  bool busy_ = false;
  unsigned long requests_ = 0;  // requests read on the connection (on its loop or a worker)
  // A worker has the connection (from the hand-off of a request to the pool until it hands the
  // connection back): the loop then leaves the transport alone, and a close asked meanwhile
  // (closeWhenBack_) is made once it is back.
  bool onWorker_ = false;
  bool closeWhenBack_ = false;
  // Held by a worker while it lets the connection go (awaitNextFromWorker), and by the loop for
  // what it may do to a connection a worker has (a close asked, the deadline's timer): the two
  // threads never touch the connection's state at once. Never held across a handler.
  std::mutex handMu_;
  bool answeredInline_ = false;  // the last answer was made on the network thread
  bool closed_ = false;          // the close has begun (no further request is read)
  bool released_ = false;        // the socket is closed
};

}  // namespace http::detail
