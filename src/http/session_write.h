// The writing half of a session: answers, the interim 100 Continue and the close.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <span>

#include "http/session.h"

namespace http::detail {

// An answer the handler never saw (malformed or oversized request); the connection closes after it.
template <class Stream>
void Session<Stream>::sendContinue(unsigned) {
  auto out = std::make_shared<Wire>();
  out->head = "HTTP/1.1 100 Continue\r\n\r\n";
  send(std::move(out), AfterWrite::ReadBody);
}

template <class Stream>
void Session<Stream>::answerError(int code) {
  auto out = std::make_shared<Wire>();
  errorWire(code, *out);
  send(std::move(out), AfterWrite::Close);
}

template <class Stream>
void Session<Stream>::write(const Request& req, Response& r) {
  bool keep = keepAlive_ && !srv_->stopping;
  auto out = std::make_shared<Wire>();
  try {
    toWire(req, r, keep, *out);
  } catch (const std::exception& e) {
    // A header the wire format cannot carry (a line break in a value): a plain 500 instead.
    connectionFailed("response", &e);
    Response fallback;
    fallback.Error("Internal Server Error", 500);
    toWire(req, fallback, keep, *out);
  }
  send(std::move(out), keep ? AfterWrite::Next : AfterWrite::AnsweredClose);
}

// Every write of a session goes through here: one composed operation per stream kind.
template <class Stream>
void Session<Stream>::send(std::shared_ptr<Wire> out, AfterWrite after) {
  tcp().expires_after(srv_->opts.writeTimeout);
  std::string_view rest = out->body;
  if constexpr (kTLS) {
    // The TLS stream makes one record, and one socket write, of each buffer it is handed (and
    // copies small ones together into a buffer of its own): the head carries the body's first
    // bytes up to a full record, and the rest of the body goes from where it lies in records
    // of its own.
    size_t room = out->head.size() < kTLSRecordBytes ? kTLSRecordBytes - out->head.size() : 0;
    size_t take = std::min(room, rest.size());
    out->head.append(rest.substr(0, take));
    rest.remove_prefix(take);
  }
  out->buffers = {net::const_buffer(out->head.data(), out->head.size()), net::const_buffer(rest.data(), rest.size())};
  std::span<const net::const_buffer> bufs(out->buffers.data(), rest.empty() ? 1 : 2);
  net::async_write(stream_, bufs, [self = shared(), out, after](beast::error_code ec, size_t) mutable {
    if (!ec && out->file) return self->guarded("file body", [&] { self->sendFilePiece(std::move(out), after); });
    out.reset();
    self->afterWrite(ec, after);
  });
}

// A body from disk: pieces of 256 KiB, each with its own write deadline, so a slow but moving
// client can fetch an answer of any size while a stalled one is still cut off.
template <class Stream>
void Session<Stream>::sendFilePiece(std::shared_ptr<Wire> out, AfterWrite after) {
  constexpr size_t kPiece = 256 * 1024;
  const std::uint64_t left = out->file->size - out->fileSent;
  if (left == 0) {
    out.reset();
    return afterWrite({}, after);
  }
  out->piece.resize(static_cast<size_t>(std::min<std::uint64_t>(left, kPiece)));
  size_t got = 0;
  while (got < out->piece.size()) {
    ssize_t n = ::pread(out->file->fd, out->piece.data() + got, out->piece.size() - got,
                        static_cast<off_t>(out->fileSent + got));
    if (n < 0 && errno == EINTR) continue;
    // The length is already promised: a file that cannot be read to its end ends the connection.
    if (n <= 0) throw std::runtime_error("http: body file: read failed");
    got += static_cast<size_t>(n);
  }
  out->fileSent += got;
  tcp().expires_after(srv_->opts.writeTimeout);
  auto buf = net::buffer(out->piece.data(), out->piece.size());
  net::async_write(stream_, buf, [self = shared(), out, after](beast::error_code ec, size_t) mutable {
    if (ec) {
      out.reset();
      return self->afterWrite(ec, after);
    }
    self->guarded("file body", [&] { self->sendFilePiece(std::move(out), after); });
  });
}

template <class Stream>
void Session<Stream>::afterWrite(beast::error_code ec, AfterWrite after) {
  answerSent();
  switch (after) {
    case AfterWrite::ReadBody:
      if (ec) return closeNow();
      return guarded("continue", [&] { readBody(); });
    case AfterWrite::Close:
      return closeNow();
    case AfterWrite::Next:
    case AfterWrite::AnsweredClose:
      busy_ = false;
      srv_->requestDone();
      if (ec || after == AfterWrite::AnsweredClose || srv_->stopping) return closeNow();
      return guarded("next", [&] { waitNext(); });
  }
}

template <class Stream>
void Session<Stream>::closeNow() {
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

}  // namespace http::detail
