// An answer's body made piece by piece (a download): sent to the connection as it is made when the
// server gave the answer a sink (Response::sink), so neither the first bytes nor memory wait for
// the whole; gathered in a SpooledBody otherwise (a handler called directly, or on the network
// thread) and set as the answer's body on Finish, as before. The status and headers must be set
// before the first Append: they go out with the first piece.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "http/response.h"
#include "http/spooled_body.h"

namespace http {

class StreamedBody {
 public:
  // dir: where a gathered body goes past its memory bound (SpooledBody).
  explicit StreamedBody(Response& res, std::string dir = {}) : res_(res), spool_(std::move(dir)) {}
  StreamedBody(const StreamedBody&) = delete;
  StreamedBody& operator=(const StreamedBody&) = delete;

  // The body's length, known before it is made (a stored file): the answer goes out with it as its
  // Content-Length instead of in chunks. Called before the first Append. A body that then ends at
  // another length is a failure (Append past it, Finish short of it throw std::runtime_error), and
  // the server closes the connection, so the client sees the answer cut short.
  void SetLength(std::uint64_t n) {
    length_ = n;
    hasLength_ = true;
    res_.headers.Set("Content-Length", std::to_string(n));
  }

  // Throws StreamClosed when the connection takes no more (the caller stops making the body), and
  // std::runtime_error when a gathered body's temporary file cannot be written.
  void Append(std::string_view bytes) {
    if (hasLength_ && bytes.size() > length_ - size_)
      throw std::runtime_error("http: streamed answer: longer than its length");
    size_ += bytes.size();
    if (res_.sink) res_.sink->Write(res_, bytes);
    else spool_.Append(bytes);
  }
  StreamedBody& operator+=(std::string_view bytes) {
    Append(bytes);
    return *this;
  }
  // The bytes appended so far.
  std::uint64_t Size() const { return size_; }
  // The body is whole: its end goes out, or the gathered body becomes the answer's. Throws as Append.
  void Finish() {
    if (hasLength_ && size_ != length_) throw std::runtime_error("http: streamed answer: shorter than its length");
    if (res_.sink) res_.sink->Finish(res_);
    else spool_.MoveTo(res_);
  }

 private:
  Response& res_;
  SpooledBody spool_;
  std::uint64_t size_ = 0, length_ = 0;
  bool hasLength_ = false;
};

}  // namespace http
