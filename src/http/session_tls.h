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

#include <algorithm>
#include <boost/asio/ssl/error.hpp>
#include <cerrno>
#include <stdexcept>
#include <string>

#include "http/session.h"

namespace http::detail {

// The plaintext one write encrypts at most: eight full records, so an answer of up to 128 KiB (the
// stylesheet and htmx among the files carried in the executable) whose records are gathered leaves
// in one send and wakes the client once (the stylesheet of 66 KiB took two sends of at most four
// records each before). Each send that wakes the reader costs the server more than the copy of the
// records it saves: sending each record as it was made took about a third more of the server's CPU
// per answer of 52 KiB. At one connection it still answers sooner (the client decrypts a record
// while the next is made), so a write may stream its records instead (Wire::stream).
inline constexpr size_t kGatherBytes = 8 * kTLSRecordBytes;
// Room for the records of kGatherBytes (a record adds at most 64 bytes of framing, nonce and tag)
// and a few small ones (a session ticket, a close_notify).
inline constexpr size_t kGatheredRoom = kGatherBytes + 16 * 64;
// The records OpenSSL writes during one call on this thread's connection: gathered here instead of
// sent one system call a record, then sent together (an answer of 52 KiB: four records, one send).
// Every call of a connection runs on one thread at a time, and each call's records leave this
// buffer before the call returns (sent, or kept by the connection), so one buffer a thread serves
// all. It is given its whole room the first time it must grow, so it never grows by doubling past
// it (a buffer larger than the room is not kept).
inline std::string& gatheredRecords() {
  thread_local std::string records;
  return records;
}
// While a streaming write runs on this thread: its socket, where each record goes as soon as it is
// made, as long as none is gathered before it (the socket took all so far); -1 otherwise.
inline int& streamingSocket() {
  thread_local int fd = -1;
  return fd;
}
inline int gatherRecord(BIO* b, const char* data, int len) {
  BIO_clear_retry_flags(b);
  if (len <= 0) return len;
  std::string& records = gatheredRecords();
  const size_t n = static_cast<size_t>(len);
  size_t sent = 0;
  if (streamingSocket() >= 0 && records.empty()) {
    while (sent < n) {
      ssize_t k = ::send(streamingSocket(), data + sent, n - sent, MSG_NOSIGNAL);
      if (k > 0) {
        sent += static_cast<size_t>(k);
        continue;
      }
      if (k < 0 && errno == EINTR) continue;
      // The socket is full, or failed: the rest is gathered, and the send after the call says which.
      break;
    }
    if (sent == n) return len;
  }
  if (records.size() + (n - sent) > records.capacity())
    records.reserve(std::max(kGatheredRoom, records.size() + n - sent));
  records.append(data + sent, n - sent);
  return len;
}
// OpenSSL's socket BIO for reading; its writes gathered (above).
inline BIO_METHOD* socketGatheringMethod() {
  static BIO_METHOD* m = [] {
    const BIO_METHOD* base = BIO_s_socket();
    BIO_METHOD* made = BIO_meth_new(BIO_TYPE_SOCKET, "socket, writes gathered");
    if (!made) return made;
    BIO_meth_set_write(made, gatherRecord);
    BIO_meth_set_read(made, BIO_meth_get_read(base));
    BIO_meth_set_puts(made, BIO_meth_get_puts(base));
    BIO_meth_set_ctrl(made, BIO_meth_get_ctrl(base));
    BIO_meth_set_create(made, BIO_meth_get_create(base));
    BIO_meth_set_destroy(made, BIO_meth_get_destroy(base));
    return made;
  }();
  return m;
}

class TLSTransport : public LoopSocket {
 public:
  static constexpr bool kTLS = true;

  TLSTransport(Socket&& sock, Server::Impl* srv) : LoopSocket(std::move(sock)) {
    boost::system::error_code ec;
    sock_.non_blocking(true, ec);
    if (ec) throw std::runtime_error("http: tls: non-blocking socket: " + ec.message());
    ssl_ = SSL_new(srv->ssl->native_handle());
    BIO* bio = ssl_ && socketGatheringMethod() ? BIO_new(socketGatheringMethod()) : nullptr;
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

  IoStep handshake() {
    ERR_clear_error();
    int r = SSL_do_handshake(ssl_);
    IoStep s = r == 1 ? IoStep{} : failed(r);
    return afterCall(s);
  }
  IoStep read(void* p, size_t n) {
    ERR_clear_error();
    int r = SSL_read(ssl_, p, clampInt(n));
    // A read may write (a key update's answer): that goes out first, and a read that would wait for
    // the peer waits for the socket to take it instead while it cannot.
    return afterCall(r > 0 ? IoStep{static_cast<size_t>(r)} : failed(r));
  }
  // Encrypts up to kGatherBytes from the buffers into records and sends them in one system call,
  // or each as it is made (stream); what the socket does not take now is kept and sent first by
  // the next call. The buffers are consumed by n bytes; with nothing left to encrypt, a call sends
  // what is kept (n 0).
  IoStep write(std::span<const net::const_buffer> bufs, bool stream) {
    if (!pending_.empty()) {
      IoStep s = sendPending();
      if (s.ec || s.wait != Wait::None || !pending_.empty()) return s;
    }
    struct Streaming {
      explicit Streaming(int fd) { streamingSocket() = fd; }
      ~Streaming() { streamingSocket() = -1; }
      Streaming(const Streaming&) = delete;
      Streaming& operator=(const Streaming&) = delete;
    } streaming(stream ? fd_ : -1);
    size_t taken = 0;
    for (const auto& b : bufs) {
      const char* at = static_cast<const char*>(b.data());
      size_t left = b.size();
      while (left > 0 && taken < kGatherBytes) {
        ERR_clear_error();
        int r = SSL_write(ssl_, at, clampInt(std::min(left, kGatherBytes - taken)));
        if (r <= 0) {
          if (taken > 0) break;
          return afterCall(failed(r));
        }
        at += r;
        left -= static_cast<size_t>(r);
        taken += static_cast<size_t>(r);
      }
      if (left > 0) break;
    }
    IoStep s = afterCall(IoStep{taken});
    if (s.ec) return s;
    return IoStep{taken};
  }
  // Records written but not yet taken by the socket.
  bool pendingOut() const { return !pending_.empty(); }
  // Bytes read from the socket that OpenSSL holds (a record read ahead, or the rest of one).
  bool holdsInput() const { return SSL_has_pending(ssl_) == 1; }
  // Sends close_notify if the socket takes it now; the peer's is not awaited here.
  void shutdown() {
    ERR_clear_error();
    if (SSL_is_init_finished(ssl_)) SSL_shutdown(ssl_);
    IoStep s;
    afterCall(s);
  }

 private:
  static int clampInt(size_t n) { return n > (1u << 30) ? (1 << 30) : static_cast<int>(n); }
  // After each OpenSSL call: the records it wrote go to the socket behind any kept before them. A
  // step that would go on (or wait to read) while records are kept waits for the socket to take
  // them instead; a failure to send is the step's failure.
  IoStep afterCall(IoStep s) {
    std::string& gathered = gatheredRecords();
    if (!gathered.empty()) {
      if (pending_.empty()) {
        size_t sent = 0;
        boost::system::error_code ec = sendSome(gathered.data(), gathered.size(), sent);
        if (ec && !s.ec) s.ec = ec;
        if (!ec && sent < gathered.size()) pending_.assign(gathered, sent);
      } else {
        pending_.append(gathered);
      }
      // A large answer's buffer is not kept by the thread.
      if (gathered.capacity() > kGatheredRoom) std::string().swap(gathered);
      else gathered.clear();
    }
    if (!s.ec && !s.eof && !pending_.empty()) {
      IoStep flushed = sendPending();
      if (flushed.ec) s.ec = flushed.ec;
      else if (!pending_.empty() && s.wait == Wait::Read) s.wait = Wait::Write;
    }
    return s;
  }
  // Sends what is kept: n 0, or waits for the socket (wait Write), or fails.
  IoStep sendPending() {
    IoStep s;
    size_t sent = 0;
    s.ec = sendSome(pending_.data(), pending_.size(), sent);
    if (s.ec) return s;
    pending_.erase(0, sent);
    if (!pending_.empty()) s.wait = Wait::Write;
    else if (pending_.capacity() > kGatheredRoom) std::string().swap(pending_);
    return s;
  }
  // Sends from data until the socket would block or all is sent (MSG_NOSIGNAL: a peer gone mid-answer
  // is an error of this connection, never a SIGPIPE for the process).
  boost::system::error_code sendSome(const char* data, size_t n, size_t& sent) {
    sent = 0;
    while (sent < n) {
      ssize_t k = ::send(fd_, data + sent, n - sent, MSG_NOSIGNAL);
      if (k > 0) {
        sent += static_cast<size_t>(k);
        continue;
      }
      if (k < 0 && errno == EINTR) continue;
      if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {};
      return boost::system::error_code(k < 0 ? errno : EPIPE, boost::system::system_category());
    }
    return {};
  }
  IoStep failed(int r) {
    IoStep s;
    switch (SSL_get_error(ssl_, r)) {
      case SSL_ERROR_WANT_READ: s.wait = Wait::Read; break;
      case SSL_ERROR_WANT_WRITE: s.wait = Wait::Write; break;
      case SSL_ERROR_ZERO_RETURN: s.eof = true; break;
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

  SSL* ssl_ = nullptr;
  std::string pending_;  // records the socket has not taken yet
};

}  // namespace http::detail
