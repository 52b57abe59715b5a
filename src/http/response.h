// A response built in memory and written once by the server, so a handler that fails halfway
// can still answer a clean error.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "http/cookie.h"
#include "http/headers.h"

namespace http {

// An open file that an answer sends as its body: `size` bytes from its start. Closed when the last
// holder lets go (a file unlinked after opening is then gone from the disk too).
struct FileBody {
  int fd = -1;
  std::uint64_t size = 0;
  FileBody(int fd_, std::uint64_t size_) : fd(fd_), size(size_) {}
  ~FileBody();
  FileBody(const FileBody&) = delete;
  FileBody& operator=(const FileBody&) = delete;
};

struct Response;

// A body that can take no more bytes: the client went away, stopped reading past the server's
// write deadline, asked for the head alone (HEAD), or the server is closing the connection. Thrown
// by BodySink::Write so the code making the body stops there; the server then ends the answer.
struct StreamClosed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Where the body of an answer goes while the handler makes it (StreamedBody), set by the server on
// the answer of a handler that runs on a worker: the bytes go to the connection in pieces as they
// are made, the status and headers with the first piece (any change to them after that is not
// sent). Used from the handler's own thread only.
class BodySink {
 public:
  // Takes the body's next bytes. Throws StreamClosed when the answer can take no more.
  virtual void Write(Response& res, std::string_view bytes) = 0;
  // The body is whole. A body that never reached a piece's size becomes the answer's `body`, sent
  // as any other; else the end goes out. Throws StreamClosed as Write.
  virtual void Finish(Response& res) = 0;

 protected:
  ~BodySink() = default;
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;
  // The body when `body` is empty: bytes that outlive every answer (a file carried in the
  // executable), sent as they lie instead of being copied for each request. Error, Redirect and
  // Reset drop it.
  std::string_view staticBody;
  // The body when both above are empty: an open file sent from disk in pieces, each piece within
  // the server's write timeout, so an answer of several gigabytes is neither held in memory nor cut
  // off by one deadline for the whole. Error, Redirect and Reset drop it.
  std::shared_ptr<const FileBody> fileBody;
  // Cookies are written without their Domain: the request's host is off the site's domain, where a
  // browser refuses a cookie for the domain (and the host-only clear written beside it would then
  // sign it out). Set by the middleware before the handler runs, so a head sent while the handler
  // still runs (a streamed download) carries the cookies as the browser keeps them.
  bool hostOnlyCookies = false;
  // Set by the server for a handler on a worker: a body written through StreamedBody goes there
  // (see BodySink); null (a handler called directly, or on the network thread), it is gathered.
  // Error, Redirect and Reset keep it.
  BodySink* sink = nullptr;

  // The answer goes out no earlier than this (unset: at once). The server holds a held answer on
  // its event loop, so no thread waits out the delay (a sign-in slowed by wrong passwords elsewhere).
  // Error, Redirect and Reset keep it.
  std::chrono::steady_clock::time_point notBefore{};

  // Holds the answer until d from now (never shortens a hold already set).
  void HoldFor(std::chrono::milliseconds d) { notBefore = std::max(notBefore, std::chrono::steady_clock::now() + d); }
  // What the answer carries: `body`, or else `staticBody`.
  std::string_view Body() const { return body.empty() ? staticBody : std::string_view(body); }
  void Write(std::string_view s) { body.append(s); }
  void SetCookie(const Cookie& c);
  // Replaces everything written so far with a plain-text answer (text plus a line feed).
  void Error(std::string_view text, int code);
  // Replaces the body with a redirect answer.
  void Redirect(std::string_view url, int code);
  // Drops body and headers that a fresh answer must not inherit.
  void Reset();
};

std::string_view StatusText(int code);

}  // namespace http
