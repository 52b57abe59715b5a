// File-system helpers for the data directory.
#include "runtime/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "runtime/ids.h"

namespace runtime {
namespace {
// Reads errno when called, so it belongs right after the failing call. The value is in the
// exception before unwinding closes a descriptor.
[[noreturn]] void fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};
}  // namespace

std::string readFile(const std::string& path) {
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) fail("open " + path);
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0) {
      // A signal interrupted the call before any data was read; it is simply repeated.
      if (errno == EINTR) continue;
      fail("read " + path);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

void writeFile(const std::string& path, std::string_view data, mode_t mode) {
  unsigned char rnd[6];
  RandomBytes(rnd, sizeof rnd);
  std::string tmp = path + ".tmp-" + Hex(std::string_view(reinterpret_cast<char*>(rnd), sizeof rnd));
  // O_EXCL makes an existing file of that name an error instead of writing into it.
  Fd f{::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode)};
  if (f.fd < 0) fail("create " + tmp);
  try {
    // The mode given to open is narrowed by the umask; fchmod sets it exactly.
    if (::fchmod(f.fd, mode) != 0) fail("chmod " + tmp);
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::write(f.fd, data.data() + done, data.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        fail("write " + tmp);
      }
      // write may take fewer bytes than asked, so the next round continues at done.
      done += static_cast<size_t>(n);
    }
    // Flushed before the rename, so the final name does not come to point at data not yet on disk.
    if (::fsync(f.fd) != 0) fail("sync " + tmp);
    if (::close(f.fd) != 0) {
      // Keeps the destructor of Fd from closing the same number again while the exception unwinds.
      f.fd = -1;
      fail("close " + tmp);
    }
    f.fd = -1;
    if (::rename(tmp.c_str(), path.c_str()) != 0) fail("rename " + tmp);
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
}

void makeDirs(const std::string& path, mode_t mode) {
  if (path.empty()) return;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return;
    errno = ENOTDIR;
    fail("mkdir " + path);
  }
  size_t slash = path.find_last_of('/');
  // Parents come first: "a/b/c" recurses to "a/b", then "a". The test slash > 0 ends the recursion
  // at the root.
  if (slash != std::string::npos && slash > 0) makeDirs(path.substr(0, slash), mode);
  // EEXIST is accepted because the folder may have appeared since the stat, or through the
  // recursion when path ends in '/'.
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) fail("mkdir " + path);
  // mkdir's mode is narrowed by the umask; the folder must have exactly the mode asked for.
  if (::chmod(path.c_str(), mode) != 0) fail("chmod " + path);
}

// True for a folder too, and false on any stat failure, not just a missing file.
bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string joinPath(const std::string& dir, std::string_view name) {
  // An empty dir adds no '/', which would turn a relative name into an absolute one.
  if (dir.empty()) return std::string(name);
  std::string out = dir;
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

}  // namespace runtime
