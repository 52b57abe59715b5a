// The reading half of a session: handshake, header, body and the hand-off to the handler.
#pragma once
#include "http/session.h"

namespace http::detail {

template <class Stream>
void Session<Stream>::begin() {
  if constexpr (kTLS) {
    tcp().expires_after(srv_->opts.headerTimeout);
    stream_.async_handshake(net::ssl::stream_base::server, [self = shared()](beast::error_code ec) {
      if (ec) return self->closeNow();
      self->guarded("handshake", [&] { self->readHeader(); });
    });
  } else {
    readHeader();
  }
}

// Between requests: wait up to the idle timeout for the next request's first bytes.
template <class Stream>
void Session<Stream>::waitNext() {
  if (buf_.size() > 0) return readHeader();
  tcp().expires_after(srv_->opts.idleTimeout);
  stream_.async_read_some(buf_.prepare(4096), [self = shared()](beast::error_code ec, size_t n) {
    if (ec) return self->closeNow();
    self->buf_.commit(n);
    self->guarded("read", [&] { self->readHeader(); });
  });
}

template <class Stream>
void Session<Stream>::readHeader() {
  if (srv_->stopping) return closeNow();
  parser_.emplace();
  parser_->header_limit(HeaderBlockLimit(srv_->opts));
  // The body's limit depends on the route, known once the header is read (onHeader sets it); the
  // header's own Content-Length is checked there against it.
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  tcp().expires_after(srv_->opts.headerTimeout);
  bhttp::async_read_header(stream_, buf_, *parser_, [self = shared()](beast::error_code ec, size_t) {
    self->guarded("header", [&] { self->onHeader(ec); });
  });
}

template <class Stream>
void Session<Stream>::onHeader(beast::error_code ec) {
  if (ec) return failRead(ec);
  auto& req = parser_->get();
  uint64_t limit = srv_->opts.maxBodyBytes;
  auto readTimeout = srv_->opts.readTimeout;
  auto& body = req.body();
  if (srv_->opts.bodyAllowance) {
    std::string_view target(req.target().data(), req.target().size());
    if (auto q = target.find('?'); q != std::string_view::npos) target = target.substr(0, q);
    if (auto a = srv_->opts.bodyAllowance(std::string_view(req.method_string().data(), req.method_string().size()), target)) {
      limit = a->maxBytes;
      readTimeout = a->readTimeout;
      body.spillAbove = a->spillAbove;
      body.tempDir = srv_->opts.bodyTempDir;
    }
  }
  parser_->body_limit(limit);
  auto cl = parser_->content_length();
  if (cl && *cl > limit) return answerError(413);
  tcp().expires_after(readTimeout);
  if (beast::iequals(req[bhttp::field::expect], "100-continue") && !parser_->is_done())
    return sendContinue(req.version());
  readBody();
}

template <class Stream>
void Session<Stream>::readBody() {
  bhttp::async_read(stream_, buf_, *parser_, [self = shared()](beast::error_code ec, size_t) {
    if (ec) return self->guarded("body", [&] { self->failRead(ec); });
    self->guarded("dispatch", [&] { self->dispatch(); });
  });
}

template <class Stream>
void Session<Stream>::failRead(beast::error_code ec) {
  // No read is in flight here: the partial request (and a body file of it) goes at once.
  std::string diskFailure = parser_ ? parser_->get().body().failure : std::string();
  parser_.reset();
  if (ec == bhttp::error::end_of_stream || ec == net::error::eof || ec == beast::error::timeout ||
      ec == net::error::operation_aborted || ec == net::ssl::error::stream_truncated || ec == net::error::connection_reset)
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

template <class Stream>
void Session<Stream>::dispatch() {
  auto req = std::make_shared<Request>();
  if (!fromBeast(parser_->release(), *req, keepAlive_)) return answerError(400);
  req->remoteAddr = remote_;
  req->tls = kTLS;
  busy_ = true;
  ++srv_->inFlight;
  // Handlers that never block run here on the network thread; the rest on the worker pool.
  if (srv_->opts.runsInline && srv_->opts.runsInline(*req)) {
    Response res;
    runHandler(srv_, *req, res);
    return write(*req, res);
  }
  auto self = shared();
  net::post(*srv_->workers, [self, req] {
    auto res = std::make_shared<Response>();
    runHandler(self->srv_, *req, *res);
    net::post(self->stream_.get_executor(),
              [self, req, res] { self->guarded("write", [&] { self->write(*req, *res); }); });
  });
}

}  // namespace http::detail
