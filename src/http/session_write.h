// The writing half of a session: answers, the interim 100 Continue and the close.
#pragma once
#include <array>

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
  if constexpr (kTLS) {
    // Over the TLS stream a write of several buffers stalled once the answer passed 32 KB:
    // hand it one buffer.
    out->head.append(out->body);
    out->body.clear();
    out->body.shrink_to_fit();
  }
  std::array<net::const_buffer, 2> bufs{net::buffer(out->head), net::buffer(out->body)};
  net::async_write(stream_, bufs, [self = shared(), out, after](beast::error_code ec, size_t) mutable {
    size_t sent = out->head.size() + out->body.size();
    out.reset();
    if (sent >= kLargeAnswerBytes) largeAnswerSent();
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
