// An answer's body written piece by piece whose size is not known in advance (a download of a whole
// ledger): held in memory up to a bound, and past it kept in an unnamed temporary file that the
// server sends from disk, so memory holds at most the bound whatever the answer's length.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "http/body_file.h"
#include "http/response.h"

namespace http {

class SpooledBody {
 public:
  // The bytes held in memory before they go to the file.
  static constexpr size_t kMemoryBytes = 64 * 1024;

  // dir: where the file goes (the system's temporary folder when empty: TMPDIR, else /tmp).
  explicit SpooledBody(std::string dir = {}) : dir_(std::move(dir)) {}

  // Appends bytes. Throws std::runtime_error "http: body file: ..." when the file cannot be made
  // or written (a full disk).
  void Append(std::string_view bytes);
  SpooledBody& operator+=(std::string_view bytes) {
    Append(bytes);
    return *this;
  }
  // The bytes appended so far.
  std::uint64_t Size() const { return (file_ ? file_->Size() : 0) + buf_.size(); }

  // Makes what was appended the answer's body (`body` when it stayed in memory, else `fileBody`);
  // the spool is empty afterwards. Throws as Append.
  void MoveTo(Response& res);

 private:
  void spill();

  std::string dir_;
  std::string buf_;
  std::shared_ptr<BodyFile> file_;
};

// The whole body of an answer, whichever form it takes (read from its file when it has one).
// Throws std::runtime_error when the file cannot be read.
std::string ReadBody(const Response& res);

}  // namespace http
