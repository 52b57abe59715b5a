// The TLS transport of the self-hosted edition's sessions: OpenSSL reading and writing the
// connection's non-blocking socket itself, as a plain socket is read and written, so a request
// that arrives whole is read, answered and written without a round through the event loop; the
// loop is asked only to wait for the socket. Its reading and writing halves are compiled in two
// files (session_tls_read.cpp, session_tls_write.cpp) to keep each build step short.
#pragma once
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <boost/asio/ssl/error.hpp>
#include <cerrno>
#include <stdexcept>

#include "http/session.h"

namespace http::detail {

// OpenSSL's socket BIO, writing with MSG_NOSIGNAL: a peer gone mid-answer is an error on that
// connection, never a SIGPIPE for the process.
inline int socketWriteNoSignal(BIO* b, const char* data, int len) {
  BIO_clear_retry_flags(b);
  ssize_t n = ::send(BIO_get_fd(b, nullptr), data, static_cast<size_t>(len), MSG_NOSIGNAL);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) BIO_set_retry_write(b);
  return static_cast<int>(n);
}
inline BIO_METHOD* socketNoSignalMethod() {
  static BIO_METHOD* m = [] {
    const BIO_METHOD* base = BIO_s_socket();
    BIO_METHOD* made = BIO_meth_new(BIO_TYPE_SOCKET, "socket, no SIGPIPE");
    if (!made) return made;
    BIO_meth_set_write(made, socketWriteNoSignal);
    BIO_meth_set_read(made, BIO_meth_get_read(base));
    BIO_meth_set_puts(made, BIO_meth_get_puts(base));
    BIO_meth_set_ctrl(made, BIO_meth_get_ctrl(base));
    BIO_meth_set_create(made, BIO_meth_get_create(base));
    BIO_meth_set_destroy(made, BIO_meth_get_destroy(base));
    return made;
  }();
  return m;
}

class TLSTransport {
 public:
  static constexpr bool kTLS = true;

  TLSTransport(Socket&& sock, Server::Impl* srv) : sock_(std::move(sock)) {
    boost::system::error_code ec;
    sock_.non_blocking(true, ec);
    if (ec) throw std::runtime_error("http: tls: non-blocking socket: " + ec.message());
    ssl_ = SSL_new(srv->ssl->native_handle());
    BIO* bio = ssl_ && socketNoSignalMethod() ? BIO_new(socketNoSignalMethod()) : nullptr;
    if (!bio) {
      if (ssl_) SSL_free(ssl_);
      throw std::runtime_error("http: tls: new connection refused by OpenSSL");
    }
    BIO_set_fd(bio, sock_.native_handle(), BIO_NOCLOSE);
    SSL_set_bio(ssl_, bio, bio);
    SSL_set_accept_state(ssl_);
    // A write may be cut after a record (the socket's buffer full) and go on from where the data
    // then lies; the records of a request are read from the socket with what follows them, as
    // many as arrived (one read, not one for the record's header and one for the rest).
    SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_set_read_ahead(ssl_, 1);
  }
  ~TLSTransport() { SSL_free(ssl_); }
  TLSTransport(const TLSTransport&) = delete;
  TLSTransport& operator=(const TLSTransport&) = delete;

  Socket& socket() { return sock_; }

  IoStep handshake() {
    ERR_clear_error();
    int r = SSL_do_handshake(ssl_);
    return r == 1 ? IoStep{} : failed(r);
  }
  IoStep read(void* p, size_t n) {
    ERR_clear_error();
    int r = SSL_read(ssl_, p, clampInt(n));
    if (r > 0) return {static_cast<size_t>(r)};
    return failed(r);
  }
  // Writes from the first buffer that is not empty: at most one record per call.
  IoStep write(std::span<const net::const_buffer> bufs) {
    for (const auto& b : bufs) {
      if (b.size() == 0) continue;
      ERR_clear_error();
      int r = SSL_write(ssl_, b.data(), clampInt(b.size()));
      if (r > 0) return {static_cast<size_t>(r)};
      return failed(r);
    }
    return {};
  }
  // Sends close_notify if the socket takes it now; the peer's is not awaited here.
  void shutdown() {
    ERR_clear_error();
    if (SSL_is_init_finished(ssl_)) SSL_shutdown(ssl_);
  }

 private:
  static int clampInt(size_t n) { return n > (1u << 30) ? (1 << 30) : static_cast<int>(n); }
  IoStep failed(int r) {
    IoStep s;
    switch (SSL_get_error(ssl_, r)) {
      case SSL_ERROR_WANT_READ:
        s.wait = Wait::Read;
        break;
      case SSL_ERROR_WANT_WRITE:
        s.wait = Wait::Write;
        break;
      case SSL_ERROR_ZERO_RETURN:
        s.eof = true;
        break;
      case SSL_ERROR_SYSCALL:
        // The peer went without close_notify (errno 0), or the socket failed.
        if (errno == 0 || ERR_peek_error() != 0) s.ec = net::ssl::error::stream_truncated;
        else s.ec = boost::system::error_code(errno, boost::system::system_category());
        break;
      default:
        s.ec = boost::system::error_code(static_cast<int>(ERR_get_error()), net::error::get_ssl_category());
        if (!s.ec) s.ec = net::ssl::error::stream_truncated;
        break;
    }
    ERR_clear_error();
    return s;
  }

  Socket sock_;
  SSL* ssl_ = nullptr;
};

}  // namespace http::detail
