// Request bodies on disk: an O_TMPFILE file (never named), or where the file system has none, a
// mkstemp file unlinked at once.
#include "http/body_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace http {

namespace {

// Reads errno, so call it straight after the failed system call.
[[noreturn]] void fail(const std::string& step) {
  throw std::runtime_error("http: body file: " + step + ": " + std::strerror(errno));
}

std::string tempDir(const std::string& dir) {
  if (!dir.empty()) return dir;
  const char* t = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return t && *t ? t : "/tmp";
}

}  // namespace

std::shared_ptr<BodyFile> BodyFile::Create(const std::string& dirIn) {
  const std::string dir = tempDir(dirIn);
  // With O_TMPFILE, O_EXCL means the file can never be linked to a name later.
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  // Only errors that mean O_TMPFILE is unsupported lead to the named file; a missing folder or
  // denied access fails below.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string path = dir + "/tb-body-XXXXXX";
    fd = ::mkostemp(path.data(), O_CLOEXEC);  // 0600
    if (fd >= 0) ::unlink(path.c_str());
  }
  if (fd < 0) fail("create in " + dir);
  return std::shared_ptr<BodyFile>(new BodyFile(fd));
}

BodyFile::~BodyFile() {
  if (map_) ::munmap(map_, mapped_);
  if (fd_ >= 0) ::close(fd_);
}

void BodyFile::Append(const char* data, size_t n) {
  while (n > 0) {
    // A write may take fewer bytes than asked. size_ grows by what was written, so the next round
    // continues there.
    ssize_t w = ::pwrite(fd_, data, n, off_t(size_));
    if (w < 0) {
      if (errno == EINTR) continue;
      fail("write");
    }
    data += w;
    n -= size_t(w);
    size_ += std::uint64_t(w);
  }
}

size_t BodyFile::ReadAt(std::uint64_t offset, char* buf, size_t n) const {
  if (offset >= size_) return 0;
  // Compared by subtraction, since offset + n could overflow.
  if (n > size_ - offset) n = size_t(size_ - offset);
  for (;;) {
    ssize_t r = ::pread(fd_, buf, n, off_t(offset));
    if (r >= 0) return size_t(r);
    if (errno != EINTR) fail("read");
  }
}

std::string_view BodyFile::Map() const {
  if (size_ == 0) return {};
  // The length is fixed at the first call, so append everything before mapping. An empty file
  // returned earlier because mmap refuses length 0.
  if (!map_) {
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (p == MAP_FAILED) fail("map");
    ::madvise(p, size_, MADV_SEQUENTIAL);
    map_ = p;
    mapped_ = size_;
  }
  return {static_cast<const char*>(map_), size_t(mapped_)};
}

}  // namespace http
