// A request body kept on disk instead of in memory (the routes that take large uploads): an
// unnamed temporary file, 0600, gone from the disk when the last holder lets go of it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace http {

class BodyFile {
 public:
  // A new empty file in dir (the system's temporary folder when empty: TMPDIR, else /tmp).
  // Throws std::runtime_error "http: body file: ..." when none can be made.
  static std::shared_ptr<BodyFile> Create(const std::string& dir);
  ~BodyFile();
  BodyFile(const BodyFile&) = delete;
  BodyFile& operator=(const BodyFile&) = delete;

  // Appends bytes at the end; throws std::runtime_error on a failed write (a full disk).
  void Append(const char* data, size_t n);
  // Up to n bytes from offset into buf; the number read (0 at the end). Throws on a read error.
  size_t ReadAt(std::uint64_t offset, char* buf, size_t n) const;
  std::uint64_t Size() const { return size_; }
  int Fd() const { return fd_; }
  // The whole file mapped read-only, made once and kept as long as this object. Its pages are the
  // file's own (the system may drop and re-read them), not the process's heap. Called by the one
  // thread that handles the request.
  std::string_view Map() const;

 private:
  explicit BodyFile(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
  mutable void* map_ = nullptr;
  mutable std::uint64_t mapped_ = 0;
};

}  // namespace http
