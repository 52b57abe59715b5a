// Bodies written in pieces: a bounded buffer in memory, then an unnamed temporary file.
#include "http/spooled_body.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace http {

void SpooledBody::Append(std::string_view bytes) {
  if (buf_.capacity() < kMemoryBytes) buf_.reserve(kMemoryBytes);
  if (buf_.size() + bytes.size() <= kMemoryBytes) {
    buf_.append(bytes);
    return;
  }
  spill();
  if (bytes.size() >= kMemoryBytes) file_->Append(bytes.data(), bytes.size());
  else buf_.append(bytes);
}

void SpooledBody::spill() {
  if (!file_) file_ = BodyFile::Create(dir_);
  file_->Append(buf_.data(), buf_.size());
  buf_.clear();
}

void SpooledBody::MoveTo(Response& res) {
  res.fileBody.reset();
  if (!file_) {
    res.body = std::move(buf_);
    buf_ = std::string();
    return;
  }
  spill();
  // The answer holds its own descriptor of the file: the file goes when both have let go of it.
  const int fd = ::fcntl(file_->Fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::string("http: body file: dup: ") + std::strerror(errno));
  res.fileBody = std::make_shared<FileBody>(fd, file_->Size());
  res.body.clear();
  file_.reset();
  buf_ = std::string();
}

std::string ReadBody(const Response& res) {
  if (!res.Body().empty() || !res.fileBody) return std::string(res.Body());
  std::string out(res.fileBody->size, '\0');
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::pread(res.fileBody->fd, out.data() + got, out.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("http: body file: read failed");
    got += size_t(n);
  }
  return out;
}

}  // namespace http
