// The writing half of a session: answers, the interim 100 Continue and the close.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "http/session.h"

namespace http::detail {

template <class Transport>
void Session<Transport>::sendContinue(unsigned) {
  auto out = std::make_unique<Wire>();
  out->head = "HTTP/1.1 100 Continue\r\n\r\n";
  frame(*out);
  send(std::move(out), AfterWrite::ReadBody);
}

// An answer the handler never saw (malformed or oversized request); the connection closes after it.
template <class Transport>
void Session<Transport>::answerError(int code) {
  auto out = std::make_unique<Wire>();
  errorWire(code, *out);
  frame(*out);
  send(std::move(out), AfterWrite::Close);
}

template <class Transport>
std::unique_ptr<Wire> Session<Transport>::wireFor(const Request& req, Response& r, bool keep) {
  auto out = std::make_unique<Wire>();
  try {
    toWire(req, r, keep, *out);
  } catch (const std::exception& e) {
    // A header the wire format cannot carry (a line break in a value): a plain 500 instead.
    connectionFailed("response", &e);
    Response fallback;
    fallback.Error("Internal Server Error", 500);
    *out = Wire{};
    toWire(req, fallback, keep, *out);
  }
  frame(*out);
  return out;
}

// An answer made on the network thread (a static file, the health check). While the server has no
// more connections open than network threads, its records are streamed: the client decrypts the
// first while the next are encrypted, which gains more than the extra sends cost when the client
// waits for the answer alone. With more connections open they are gathered for one send, which
// costs the server less per answer, so the loop gets to its other connections sooner.
template <class Transport>
void Session<Transport>::write(const Request& req, Response& r) {
  bool keep = keepAlive_ && !srv_->draining;
  auto out = wireFor(req, r, keep);
  out->stream = srv_->connections.load(std::memory_order_relaxed) <= static_cast<int>(srv_->loops.size()) + 1;
  const AfterWrite after = keep ? AfterWrite::Next : AfterWrite::AnsweredClose;
  if (r.notBefore > Clock::now()) return sendAt(std::move(out), after, r.notBefore);
  send(std::move(out), after);
}

template <class Transport>
void Session<Transport>::sendAt(std::unique_ptr<Wire> out, AfterWrite after, Clock::time_point at) {
  using Timer = net::basic_waitable_timer<Clock, net::wait_traits<Clock>, net::io_context::executor_type>;
  auto timer = std::make_shared<Timer>(io_.socket().get_executor());
  timer->expires_at(at);
  // The wait keeps the session, as a write in progress does; a close meanwhile (send sees it)
  // drops the answer and ends the request.
  // (The Wire itself never moves: its buffers point into it.)
  auto held = std::make_shared<std::unique_ptr<Wire>>(std::move(out));
  timer->async_wait([self = shared(), timer, held, after](beast::error_code) {
    self->guarded("held answer", [&] { self->send(std::move(*held), after); });
  });
}

template <class Transport>
void Session<Transport>::frame(Wire& out) {
  std::string_view rest = out.body;
  if constexpr (kTLS) {
    // The TLS transport makes one record of each write: the head carries the body's first bytes
    // up to a full record (an answer of up to 16 KiB is one record and one system call), and the
    // rest of the body goes from where it lies in records of its own.
    size_t room = out.head.size() < kTLSRecordBytes ? kTLSRecordBytes - out.head.size() : 0;
    size_t take = std::min(room, rest.size());
    out.head.append(rest.substr(0, take));
    rest.remove_prefix(take);
  }
  out.buffers = {net::const_buffer(out.head.data(), out.head.size()), net::const_buffer(rest.data(), rest.size())};
}

// On the worker that ran the handler: the connection is this thread's until it is handed back
// (the loop leaves it alone while onWorker_), so the answer is encrypted and sent here, from the
// memory the handler wrote it in, and freed here once it is out.
template <class Transport>
bool Session<Transport>::answerOnWorker(const Request& req, Response& r, Request& next, Stream& stream) {
  // keepAlive_ was set before the hand-off and is not touched until the connection is back.
  bool keep = keepAlive_ && !srv_->draining;
  AfterWrite after = keep ? AfterWrite::Next : AfterWrite::AnsweredClose;
  std::unique_ptr<Wire> out;
  WriteProgress p;
  if (stream.Started()) {
    // A streamed answer: what the socket has not taken goes to the loop. One left unfinished (the
    // handler failed after its head went out, or the client is gone) closes the connection, so the
    // client sees the answer cut short.
    after = stream.Keep() ? AfterWrite::Next : AfterWrite::AnsweredClose;
    if (!stream.Complete()) {
      p.ec = net::error::broken_pipe;
    } else {
      try {
        out = stream.Rest();
        if (out) p = writeNow(*out);
        else p.done = true;
      } catch (const std::exception& e) {
        connectionFailed("write", &e);
        p = WriteProgress{};
        p.ec = net::error::broken_pipe;
      }
    }
  } else if (r.notBefore > Clock::now()) {
    // A held answer: the loop takes the connection back and sends it when its time comes.
    auto held = std::make_shared<std::unique_ptr<Wire>>(wireFor(req, r, keep));
    io_.rejoinLoop();
    auto self = shared();
    net::post(executor(), [self, held, after, at = r.notBefore] {
      self->onWorker_ = false;
      if (self->closeWhenBack_) return self->afterWrite(beast::error_code(net::error::operation_aborted), after);
      self->guarded("held answer", [&] { self->sendAt(std::move(*held), after, at); });
    });
    return false;
  } else {
    try {
      out = wireFor(req, r, keep);
      p = writeNow(*out);
      if (p.wait != Wait::None) spillRest(*out);
    } catch (const std::exception& e) {
      connectionFailed("write", &e);
      p = WriteProgress{};
      p.ec = net::error::broken_pipe;
    }
  }
  if (p.done || p.ec) out.reset();
  if (p.done && after == AfterWrite::Next) {
    switch (lingerForNext(next)) {
      case Linger::Next: return true;
      case Linger::HandedBack: return false;
      case Linger::NotTried: break;
    }
    if (awaitNextFromWorker()) return false;
  }
  io_.rejoinLoop();
  auto self = shared();
  net::post(executor(), [self, out = std::move(out), p, after]() mutable {
    self->guarded("write", [&] { self->backFromWorker(std::move(out), p, after); });
  });
  return false;
}

template <class Transport>
typename Session<Transport>::Linger Session<Transport>::lingerForNext(Request& next) {
  const auto linger = srv_->opts.lingerAfterAnswer;
  if (linger.count() <= 0 || !srv_->workers->Idle(srv_->workers->Size() / 2)) return Linger::NotTried;
  {
    std::lock_guard<std::mutex> lock(handMu_);
    if (closeWhenBack_ || srv_->stopping || buf_.size() > 0 || io_.holdsInput() || io_.pendingOut())
      return Linger::NotTried;
    // The answer is out: counted as awaitNextFromWorker counts it. The connection stays this
    // worker's (onWorker_), with no deadline: the wait is shorter than any.
    answerSent();
    busy_ = false;
    srv_->requestDone();
  }
  Resume how = Resume::Wait;
  beast::error_code ec;
  try {
    resetParser();
    io_.leaveLoop();
    pollfd pfd{io_.fd(), POLLIN, 0};
    const int ms = std::max(1, static_cast<int>((linger.count() + 999) / 1000));
    int ready;
    do {
      ready = ::poll(&pfd, 1, ms);
    } while (ready < 0 && errno == EINTR);
    while (ready > 0) {
      IoStep s = io_.read(buf_.prepare(4096).data(), 4096);
      if (s.n == 0) {
        if (s.wait == Wait::None) how = Resume::Close;  // the end, or a failure
        // The transport must write before it reads on (TLS): the loop's read waits for that.
        else if (s.wait == Wait::Write) how = Resume::Pump;
        break;
      }
      buf_.commit(s.n);
      phase_ = Phase::Header;
      how = Resume::Pump;
      size_t used = parser_->put(buf_.data(), ec);
      buf_.consume(used);
      if (ec == bhttp::error::need_more) ec = {};
      if (ec) {
        how = Resume::Fail;
        break;
      }
      if (!parser_->is_header_done()) continue;
      how = Resume::Header;
      // A body, or a client waiting for 100 Continue: the loop reads it (onHeader).
      if (!parser_->is_done() || buf_.size() > 0) break;
      Request req;
      if (!takeRequest(req)) {
        how = Resume::BadRequest;
        break;
      }
      std::lock_guard<std::mutex> lock(handMu_);
      // A request read whole is answered, stopping or not; a close asked meanwhile is made first.
      if (closeWhenBack_) {
        how = Resume::Close;
        break;
      }
      busy_ = true;
      ++requests_;
      ++srv_->inFlight;
      noDeadline();
      next = std::move(req);
      return Linger::Next;
    }
  } catch (const std::exception& e) {
    connectionFailed("linger", &e);
    how = Resume::Close;
  }
  io_.rejoinLoop();
  auto self = shared();
  net::post(executor(), [self, how, ec] { self->resumeOnLoop(how, ec); });
  return Linger::HandedBack;
}

template <class Transport>
void Session<Transport>::resumeOnLoop(Resume how, beast::error_code ec) {
  onWorker_ = false;
  // A stopping server reads on a request begun (waitNext closes an idle connection).
  if (closeWhenBack_ || how == Resume::Close) return closeNow();
  guarded("next", [&] {
    switch (how) {
      case Resume::Wait: return waitNext(Next::Wait);
      case Resume::Pump: expiresAfter(srv_->opts.headerTimeout); return pump();
      case Resume::Header: expiresAfter(srv_->opts.headerTimeout); return onHeader();
      case Resume::Fail: return failRead(ec);
      case Resume::BadRequest: return answerError(400);
      case Resume::Close: return closeNow();
    }
  });
}

template <class Transport>
bool Session<Transport>::awaitNextFromWorker() {
  std::lock_guard<std::mutex> lock(handMu_);
  // A close asked meanwhile, a shutdown, or a next request already read (pipelined, or held by
  // the transport): the loop takes the connection back and reads or closes it as before.
  if (closeWhenBack_ || srv_->stopping || buf_.size() > 0 || io_.holdsInput() || io_.pendingOut()) return false;
  io_.rejoinLoop();
  onWorker_ = false;
  answerSent();
  busy_ = false;
  srv_->requestDone();
  // From here the loop may close the connection (it waits for this lock); the wait below is the
  // worker's last touch of it, and its completion runs on the loop.
  guarded("next", [&] {
    prepareNext();
    waitFor(Wait::Read, &Session::pump);
  });
  return true;
}

template <class Transport>
WriteProgress Session<Transport>::writeNow(Wire& out) {
  auto& bufs = out.buffers;
  WriteProgress p;
  // The transport may keep bytes the socket did not take yet (TLS records gathered for one system
  // call): the buffers are out once they are sent too.
  while (bufs[0].size() > 0 || bufs[1].size() > 0 || io_.pendingOut()) {
    const bool left = bufs[0].size() > 0 || bufs[1].size() > 0;
    IoStep s = io_.write(std::span<const net::const_buffer>(bufs.data(), bufs.size()), out.stream);
    if (s.wait != Wait::None) {
      p.wait = s.wait;
      return p;
    }
    if (s.ec || s.eof || (s.n == 0 && left)) {
      p.ec = s.ec ? s.ec : beast::error_code(net::error::broken_pipe);
      return p;
    }
    size_t n = s.n;
    for (auto& b : bufs) {
      size_t k = std::min(n, b.size());
      b += k;
      n -= k;
    }
  }
  // A body from disk is read and sent by the loop (flush), a piece at a time under its write deadline.
  p.done = !out.file || out.fileSent == out.file->size;
  return p;
}

// A large answer made whole (a PDF, which is signed or rewritten over all its bytes and so cannot be
// made in pieces) that the socket did not take at once: what is left of it goes to a temporary file,
// which the loop sends a piece at a time, and the memory goes now instead of when the client has read
// it all. Kept in memory when no file can be made.
template <class Transport>
void Session<Transport>::spillRest(Wire& out) {
  constexpr size_t kSpillAbove = 1u << 20;
  auto& rest = out.buffers[1];
  if (out.file || out.owned.empty() || rest.size() <= kSpillAbove) return;
  try {
    auto file = BodyFile::Create(srv_->opts.bodyTempDir);
    file->Append(static_cast<const char*>(rest.data()), rest.size());
    const int fd = ::fcntl(file->Fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return;
    out.file = std::make_shared<FileBody>(fd, file->Size());
    out.fileSent = 0;
  } catch (const std::exception&) {
    return;
  }
  rest = net::const_buffer();
  out.body = {};
  std::string().swap(out.owned);
}

template <class Transport>
void Session<Transport>::Stream::Write(Response& res, std::string_view bytes) {
  if (failed_ || complete_) throw StreamClosed("http: streamed answer: closed");
  written_ += bytes.size();
  if (started_ && sized_ && written_ > length_) fail("http: streamed answer: longer than its length");
  if (buf_.capacity() < kPieceBytes) buf_.reserve(kPieceBytes + 64);
  buf_.append(bytes);
  if (buf_.size() >= kPieceBytes) piece(res, false);
}

template <class Transport>
void Session<Transport>::Stream::Finish(Response& res) {
  if (failed_) throw StreamClosed("http: streamed answer: closed");
  if (complete_) return;
  if (!started_) {
    // Below one piece: an answer as any other, with its length.
    res.body = std::move(buf_);
    res.staticBody = {};
    res.fileBody.reset();
    buf_ = std::string();
    return;
  }
  if (sized_ && written_ != length_) fail("http: streamed answer: not the length it declared");
  piece(res, true);
}

template <class Transport>
void Session<Transport>::Stream::piece(Response& res, bool last) {
  {
    std::lock_guard<std::mutex> lock(s_.handMu_);
    if (s_.closeWhenBack_) fail("http: streamed answer: the connection is closing");
  }
  out_.clear();
  if (!started_) {
    http10_ = req_.proto == "HTTP/1.0";
    // HTTP/1.0 has no chunks: the end of the connection ends the body.
    const bool keep = s_.keepAlive_ && !s_.srv_->draining && !http10_;
    const std::optional<std::uint64_t> length = declaredLength(res);
    sized_ = length.has_value();
    length_ = length.value_or(0);
    if (sized_ && written_ > length_) fail("http: streamed answer: longer than its length");
    streamHead(req_, res, keep, !http10_, length, out_);
    keep_ = keep;
    started_ = true;
    lastProgress_ = Clock::now();
    if (req_.method == "HEAD") {
      complete_ = true;
      buf_.clear();
      put(out_);
      if (!last) throw StreamClosed("http: streamed answer: the head alone was asked");
      return;
    }
  }
  if (!buf_.empty()) {
    if (http10_ || sized_) {
      out_ += buf_;
    } else {
      char size[24];
      const int n = std::snprintf(size, sizeof size, "%zx\r\n", buf_.size());
      out_.append(size, static_cast<size_t>(n)).append(buf_).append("\r\n");
    }
    buf_.clear();
  }
  if (last) {
    if (!http10_ && !sized_) out_ += "0\r\n\r\n";
    complete_ = true;
  }
  put(out_);
}

template <class Transport>
void Session<Transport>::Stream::put(std::string_view bytes) {
  if (spool_ && !drain()) return spill(bytes);
  Wire w;
  w.buffers = {net::const_buffer(bytes.data(), bytes.size()), net::const_buffer()};
  const WriteProgress p = s_.writeNow(w);
  const size_t left = w.buffers[0].size();
  if (left < bytes.size()) lastProgress_ = Clock::now();
  if (p.ec) fail("http: streamed answer: the client is gone");
  if (left > 0) spill(bytes.substr(bytes.size() - left));
}

template <class Transport>
void Session<Transport>::Stream::spill(std::string_view bytes) {
  if (Clock::now() - lastProgress_ > s_.srv_->opts.writeTimeout)
    fail("http: streamed answer: the client took nothing within the write timeout");
  if (!spool_) {
    spool_ = BodyFile::Create(s_.srv_->opts.bodyTempDir);
    spoolRead_ = 0;
  }
  spool_->Append(bytes.data(), bytes.size());
}

template <class Transport>
bool Session<Transport>::Stream::drain() {
  constexpr size_t kRead = 256 * 1024;
  while (spoolRead_ < spool_->Size()) {
    piece_.resize(static_cast<size_t>(std::min<std::uint64_t>(kRead, spool_->Size() - spoolRead_)));
    const size_t got = spool_->ReadAt(spoolRead_, piece_.data(), piece_.size());
    if (got == 0) fail("http: streamed answer: its file cannot be read");
    Wire w;
    w.buffers = {net::const_buffer(piece_.data(), got), net::const_buffer()};
    const WriteProgress p = s_.writeNow(w);
    const size_t took = got - w.buffers[0].size();
    spoolRead_ += took;
    if (took > 0) lastProgress_ = Clock::now();
    if (p.ec) fail("http: streamed answer: the client is gone");
    if (p.wait != Wait::None) return false;
  }
  // All sent: the next bytes the socket does not take start a new file.
  spool_.reset();
  spoolRead_ = 0;
  std::string().swap(piece_);
  return true;
}

template <class Transport>
void Session<Transport>::Stream::fail(const char* why) {
  failed_ = true;
  throw StreamClosed(why);
}

template <class Transport>
std::unique_ptr<Wire> Session<Transport>::Stream::Rest() {
  const bool waiting = spool_ && spoolRead_ < spool_->Size();
  if (!waiting && !s_.io_.pendingOut()) return nullptr;
  auto w = std::make_unique<Wire>();
  w->buffers = {net::const_buffer(), net::const_buffer()};
  if (waiting) {
    // The loop holds its own descriptor of the file: it goes when both have let go of it.
    const int fd = ::fcntl(spool_->Fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("http: body file: dup: ") + std::strerror(errno));
    w->file = std::make_shared<FileBody>(fd, spool_->Size());
    w->fileSent = spoolRead_;
    spool_.reset();
  }
  return w;
}

// On the loop again: what the worker could not send waits for the socket here, under the write
// deadline, as any answer does.
template <class Transport>
void Session<Transport>::backFromWorker(std::unique_ptr<Wire> out, WriteProgress p, AfterWrite after) {
  onWorker_ = false;
  if (closeWhenBack_ || p.ec) return afterWrite(p.ec ? p.ec : beast::error_code(net::error::operation_aborted), after);
  if (p.done) return afterWrite({}, after);
  out_ = std::move(out);
  after_ = after;
  expiresAfter(srv_->opts.writeTimeout);
  if (p.wait != Wait::None) return waitFor(p.wait, &Session::flush);
  flush();
}

// Every write of a session on its loop goes through here, its buffers framed.
template <class Transport>
void Session<Transport>::send(std::unique_ptr<Wire> out, AfterWrite after) {
  if (closed_) {
    out.reset();
    return afterWrite(net::error::operation_aborted, after);
  }
  expiresAfter(srv_->opts.writeTimeout);
  out_ = std::move(out);
  after_ = after;
  flush();
}

template <class Transport>
void Session<Transport>::flush() {
  auto& bufs = out_->buffers;
  for (;;) {
    WriteProgress p = writeNow(*out_);
    if (p.wait != Wait::None) return waitFor(p.wait, &Session::flush);
    if (p.ec) {
      out_.reset();
      return afterWrite(p.ec, after_);
    }
    // A body from disk: pieces of 256 KiB, each with its own write deadline, so a slow but moving
    // client can fetch an answer of any size while a stalled one is still cut off.
    if (!out_->file || out_->fileSent == out_->file->size) break;
    constexpr size_t kPiece = 256 * 1024;
    const std::uint64_t left = out_->file->size - out_->fileSent;
    out_->piece.resize(static_cast<size_t>(std::min<std::uint64_t>(left, kPiece)));
    size_t got = 0;
    while (got < out_->piece.size()) {
      ssize_t n = ::pread(out_->file->fd, out_->piece.data() + got, out_->piece.size() - got,
                          static_cast<off_t>(out_->fileSent + got));
      if (n < 0 && errno == EINTR) continue;
      // The length is already promised: a file that cannot be read to its end ends the connection.
      if (n <= 0) throw std::runtime_error("http: body file: read failed");
      got += static_cast<size_t>(n);
    }
    out_->fileSent += got;
    expiresAfter(srv_->opts.writeTimeout);
    bufs = {net::const_buffer(out_->piece.data(), out_->piece.size()), net::const_buffer()};
  }
  out_.reset();
  afterWrite({}, after_);
}

template <class Transport>
void Session<Transport>::afterWrite(beast::error_code ec, AfterWrite after) {
  answerSent();
  switch (after) {
    case AfterWrite::ReadBody:
      if (ec) return closeNow();
      expiresAfter(srv_->opts.readTimeout);
      return guarded("continue", [&] { pump(); });
    case AfterWrite::Close: return closeNow();
    case AfterWrite::Next:
    case AfterWrite::AnsweredClose:
      busy_ = false;
      srv_->requestDone();
      if (ec || after == AfterWrite::AnsweredClose || srv_->stopping || closeWhenBack_) return closeNow();
      // After a cheap answer made here, the client has the answer at once and has not sent the next
      // request yet; after a worker's answer (a page, read by several connections at a time) the
      // next request may be in by now, and is read at once.
      return guarded("next", [&] { waitNext(answeredInline_ ? Next::Wait : Next::Read); });
  }
}

// Ends the connection: close_notify (TLS) or the end of our side (TCP) goes out, then what the
// peer still sends is read and dropped for up to a second, so an answer that ends the connection
// (413 to a body still arriving) is not lost to a reset.
template <class Transport>
void Session<Transport>::closeNow() {
  if (closed_) return;
  closed_ = true;
  if (released_) return;
  parser_.reset();
  io_.shutdown();
  expiresAfter(std::chrono::seconds(1));
  drain();
}

template <class Transport>
void Session<Transport>::drain() {
  if (released_) return;
  for (;;) {
    char scratch[4096];
    IoStep s = io_.read(scratch, sizeof scratch);
    if (s.n > 0) continue;
    if (s.wait == Wait::Read) {
      auto self = shared();
      io_.socket().async_wait(Socket::wait_read, [self](beast::error_code ec) {
        if (ec) return self->finalClose();
        self->drain();
      });
      return;
    }
    return finalClose();
  }
}

template <class Transport>
void Session<Transport>::finalClose() {
  if (released_) return;
  released_ = true;
  srv_->connections.fetch_sub(1, std::memory_order_relaxed);
  noDeadline();
  beast::error_code ec;
  timer_.cancel(ec);
  io_.closeFd();
}

}  // namespace http::detail
