// The reading half of a session: the deadline, the handshake, header and body, the hand-off.
#pragma once
#include "http/session.h"

namespace http::detail {

// The time a deadline counts from: the monotonic clock read coarsely (a few milliseconds behind at
// most, against timeouts of seconds), which costs less than a precise read thrice per request.
inline std::chrono::steady_clock::time_point coarseNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return std::chrono::steady_clock::time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
}

template <class Transport>
void Session<Transport>::expiresAfter(Clock::duration d) {
  deadline_ = coarseNow() + d;
  if (deadline_ < armed_) armTimer(deadline_);
}

template <class Transport>
void Session<Transport>::armTimer(Clock::time_point at) {
  armed_ = at;
  timer_.expires_at(at);  // a wait set earlier ends with operation_aborted
  // The timer does not keep the session: a connection that ended goes at once.
  timer_.async_wait([weak = weak_from_this()](beast::error_code ec) {
    if (ec) return;
    if (auto s = weak.lock()) std::static_pointer_cast<Session>(s)->onTimer();
  });
}

template <class Transport>
void Session<Transport>::onTimer() {
  std::lock_guard<std::mutex> lock(handMu_);
  armed_ = Clock::time_point::max();
  if (released_ || deadline_ == Clock::time_point::max()) return;
  if (Clock::now() < deadline_) return armTimer(deadline_);
  // Past the deadline: the wait in progress ends with operation_aborted, and the session with it.
  closed_ = true;
  finalClose();
}

template <class Transport>
void Session<Transport>::waitFor(Wait w, void (Session::*step)()) {
  io_.socket().async_wait(w == Wait::Write ? Socket::wait_write : Socket::wait_read,
                          [self = shared(), step](beast::error_code ec) {
                            // A close that began meanwhile (a deadline, a shutdown) has the socket.
                            if (self->closed_) {
                              if (self->busy_) {
                                self->busy_ = false;
                                self->srv_->requestDone();
                              }
                              return;
                            }
                            if (ec) return self->failStep();
                            self->guarded("wait", [&] { (self.get()->*step)(); });
                          });
}

template <class Transport>
void Session<Transport>::begin() {
  if constexpr (kTLS) {
    expiresAfter(srv_->opts.headerTimeout);
    handshake();
  } else {
    waitNext();
  }
}

template <class Transport>
void Session<Transport>::handshake() {
  IoStep s = io_.handshake();
  if (s.wait != Wait::None) return waitFor(s.wait, &Session::handshake);
  if (s.ec || s.eof) return closeNow();
  waitNext();
}

// Between requests: wait up to the idle timeout for the next request's first bytes.
template <class Transport>
void Session<Transport>::waitNext(Next how) {
  // A stopping server still reads a request already sent, and the first of a connection it
  // accepted (its answer closes the connection).
  if (srv_->stopping && requests_ > 0 && !pendingInput()) return closeNow();
  prepareNext();
  // After an answer the next request is seldom in yet: a read would only say so (one system call
  // per request). The wait re-registers the socket with the loop's poller, which reports it at once
  // if bytes came meanwhile.
  if (how == Next::Wait && buf_.size() == 0 && !io_.holdsInput()) return waitFor(Wait::Read, &Session::pump);
  pump();
}

template <class Transport>
void Session<Transport>::prepareNext() {
  // A large request's bytes do not stay with an idle connection.
  if (buf_.size() == 0 && buf_.capacity() > 64 * 1024) buf_.shrink_to_fit();
  resetParser();
  // A request already in hand (pipelined) takes the header's deadline at once.
  if (buf_.size() == 0) expiresAfter(srv_->opts.idleTimeout);
}

template <class Transport>
void Session<Transport>::resetParser() {
  parser_.emplace();
  parser_->header_limit(HeaderBlockLimit(srv_->opts));
  // The body's limit depends on the route, known once the header is read (onHeader sets it); the
  // header's own Content-Length is checked there against it.
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  phase_ = Phase::Idle;
}

// Feeds the parser what has arrived and reads on while the socket has more, until the header (or,
// in the body phase, the whole request) is in; waits for the socket when it has nothing yet.
template <class Transport>
void Session<Transport>::pump() {
  for (;;) {
    if (buf_.size() > 0) {
      if (phase_ == Phase::Idle) {
        phase_ = Phase::Header;
        expiresAfter(srv_->opts.headerTimeout);
      }
      beast::error_code ec;
      size_t used = parser_->put(buf_.data(), ec);
      buf_.consume(used);
      if (ec && ec != bhttp::error::need_more) return failRead(ec);
      if (phase_ == Phase::Header && parser_->is_header_done()) return onHeader();
      if (phase_ == Phase::Body && parser_->is_done()) return dispatch();
      if (!ec && used > 0) continue;
    } else if (phase_ == Phase::Body && parser_->is_done()) {
      return dispatch();
    }
    IoStep s = io_.read(buf_.prepare(phase_ == Phase::Body ? 64 * 1024 : 4096).data(),
                        phase_ == Phase::Body ? 64 * 1024 : 4096);
    if (s.n > 0) {
      buf_.commit(s.n);
      continue;
    }
    if (s.wait != Wait::None) return waitFor(s.wait, &Session::pump);
    if (s.eof && phase_ != Phase::Idle) return failRead(bhttp::error::partial_message);
    return failRead(s.ec ? s.ec : beast::error_code(bhttp::error::end_of_stream));
  }
}

template <class Transport>
void Session<Transport>::onHeader() {
  auto& req = parser_->get();
  uint64_t limit = srv_->opts.maxBodyBytes;
  auto readTimeout = srv_->opts.readTimeout;
  auto& body = req.body();
  if (srv_->opts.bodyAllowance) {
    std::string_view target(req.target().data(), req.target().size());
    if (auto q = target.find('?'); q != std::string_view::npos) target = target.substr(0, q);
    if (auto a = srv_->opts.bodyAllowance(std::string_view(req.method_string().data(), req.method_string().size()),
                                          target)) {
      limit = a->maxBytes;
      readTimeout = a->readTimeout;
      body.spillAbove = a->spillAbove;
      body.tempDir = srv_->opts.bodyTempDir;
    }
  }
  parser_->body_limit(limit);
  auto cl = parser_->content_length();
  if (cl && *cl > limit) return answerError(413);
  phase_ = Phase::Body;
  parser_->eager(true);
  if (parser_->is_done()) return dispatch();
  expiresAfter(readTimeout);
  if (beast::iequals(req[bhttp::field::expect], "100-continue")) return sendContinue(req.version());
  pump();
}

template <class Transport>
void Session<Transport>::failRead(beast::error_code ec) {
  std::string diskFailure = parser_ ? parser_->get().body().failure : std::string();
  parser_.reset();
  if (ec == bhttp::error::end_of_stream || ec == net::error::eof || ec == beast::error::timeout ||
      ec == net::error::operation_aborted || ec == net::ssl::error::stream_truncated ||
      ec == net::error::connection_reset)
    return closeNow();
  if (ec == bhttp::error::header_limit) return answerError(431);
  if (ec == bhttp::error::body_limit) return answerError(413);
  if (!diskFailure.empty()) {
    logging::Error("http: request body could not be kept on disk", {{"err", diskFailure}});
    return answerError(500);
  }
  if (ec == bhttp::error::partial_message) return closeNow();
  if (ec.category() == beast::error_code(bhttp::error::bad_method).category()) return answerError(400);
  closeNow();
}

template <class Transport>
bool Session<Transport>::takeRequest(Request& req) {
  if (!fromBeast(parser_->release(), req, keepAlive_)) return false;
  parser_.reset();
  req.remoteAddr = remote_;
  req.tls = kTLS;
  return true;
}

template <class Transport>
void Session<Transport>::dispatch() {
  Request req;
  if (!takeRequest(req)) return answerError(400);
  busy_ = true;
  ++requests_;
  ++srv_->inFlight;
  // No deadline while the handler runs: the write sets the next.
  noDeadline();
  // Handlers that never block run here on the network thread; the rest on the worker pool.
  if (srv_->opts.runsInline && srv_->opts.runsInline(req)) {
    Response res;
    answeredInline_ = true;
    runHandler(srv_, req, res);
    return write(req, res);
  }
  // The rest on the worker pool: the handler, then its answer written there (answerOnWorker), so
  // the request, the answer and their memory stay with one thread and the loop is free for its
  // other connections.
  onWorker_ = true;
  answeredInline_ = false;
  auto self = shared();
  WorkerPool& pool = srv_->laneWorkers && srv_->opts.runsOnOwnLane(req) ? *srv_->laneWorkers : *srv_->workers;
  pool.Post([self, shared = std::make_shared<Request>(std::move(req))] {
    Request cur = std::move(*shared);
    for (;;) {
      Response res;
      Stream stream(*self, cur);
      res.sink = &stream;
      runHandler(self->srv_, cur, res);
      Request next;
      if (!self->answerOnWorker(cur, res, next, stream)) return;
      cur = std::move(next);
    }
  });
}

}  // namespace http::detail
