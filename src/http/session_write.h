// The writing half of a session: answers, the interim 100 Continue and the close.
#pragma once
#include <algorithm>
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
  // Memory the answer held (for the hand-back after large answers); a static body holds none.
  size_t held = out->head.size() + out->owned.size();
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
  net::async_write(stream_, bufs, [self = shared(), out, after, held](beast::error_code ec, size_t) mutable {
    out.reset();
    if (held >= kLargeAnswerBytes) largeAnswerSent();
    switch (after) {
      case AfterWrite::ReadBody:
        if (ec) return self->closeNow();
        return self->guarded("continue", [&] { self->readBody(); });
      case AfterWrite::Close:
        return self->closeNow();
      case AfterWrite::Next:
      case AfterWrite::AnsweredClose:
        self->busy_ = false;
        self->srv_->requestDone();
        if (ec || after == AfterWrite::AnsweredClose || self->srv_->stopping) return self->closeNow();
        return self->guarded("next", [&] { self->waitNext(); });
    }
  });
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
