// The local document store: key safety, the three path layouts, atomic writes and signed links.
#include "store/localdocs/localdocs.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "http/url.h"
#include "runtime/files.h"
#include "store/localdocs/signed_link.h"

namespace localdocs {
namespace {

// Joins the parts with "/" and removes duplicate and trailing separators.
std::string joinClean(std::initializer_list<std::string_view> parts) {
  // Only separators are tidied: "B/" and "a//b" give "B/a/b". Dot segments pass through unchanged,
  // so callers check the key with safeKey first.
  std::string out;
  for (std::string_view p : parts) {
    if (!out.empty() && out.back() != '/') out += '/';
    out.append(p);
  }
  std::string clean;
  clean.reserve(out.size());
  for (char c : out) {
    if (c == '/' && !clean.empty() && clean.back() == '/') continue;
    clean += c;
  }
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  return clean;
}

// The views point into the key given to split3 and must not outlive its text. n is the number of
// parts found; parts beyond n stay empty.
struct Parts {
  std::string_view first, second, rest;
  int n = 0;
};

// Splits at "/" into at most three parts; the third keeps any further "/".
Parts split3(std::string_view key) {
  // "a/b/c/d" gives "a", "b" and "c/d" with n = 3. "a//b" also has n = 3 but an empty second part,
  // which is too short for either fan-out.
  Parts p;
  size_t a = key.find('/');
  if (a == std::string_view::npos) {
    p.first = key;
    p.n = 1;
    return p;
  }
  p.first = key.substr(0, a);
  size_t b = key.find('/', a + 1);
  if (b == std::string_view::npos) {
    p.second = key.substr(a + 1);
    p.n = 2;
    return p;
  }
  p.second = key.substr(a + 1, b - a - 1);
  p.rest = key.substr(b + 1);
  p.n = 3;
  return p;
}

// ENOTDIR means that a parent in the path is a plain file, so nothing can lie there. Both codes
// let a read go on to the next layout and let a delete succeed.
bool missing(int err) { return err == ENOENT || err == ENOTDIR; }

}  // namespace

bool safeKey(std::string_view key) {
  // A NUL would end the path early at c_str(), so the file opened would not be the one the key
  // names.
  if (key.empty() || key.find('\0') != std::string_view::npos) return false;
  if (key.front() == '/' || key.front() == '\\') return false;
  if (key.size() >= 2 && key[1] == ':' && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= 'a' && key[0] <= 'z')))
    return false;
  size_t start = 0;
  // With <= the segment after a trailing separator is looked at too. The loop still ends, because
  // the last segment sets start to size + 1.
  while (start <= key.size()) {
    // A backslash separates segments here although split3 splits at "/" only, so "a\..\b" is
    // refused as well.
    size_t end = key.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = key.size();
    std::string_view seg = key.substr(start, end - start);
    if (seg == "." || seg == "..") return false;
    start = end + 1;
  }
  return true;
}

std::optional<std::string> localPath(std::string_view base, std::string_view key) {
  if (!safeKey(key)) return std::nullopt;
  Parts p = split3(key);
  // The limit of more than four leaves at least one character for the third level: "abcde" becomes
  // ab/cd/e, while "abcd" stays flat.
  if (p.n == 3 && p.second.size() > 4)
    return joinClean({base, p.first, p.second.substr(0, 2), p.second.substr(2, 2), p.second.substr(4), p.rest});
  return joinClean({base, key});
}

// No value can mean an unsafe key or simply a key that this layout never split, so callers skip it
// rather than treat it as an error.
std::optional<std::string> oneLevelPath(std::string_view base, std::string_view key) {
  if (!safeKey(key)) return std::nullopt;
  Parts p = split3(key);
  if (p.n == 3 && p.second.size() > 2)
    return joinClean({base, p.first, p.second.substr(0, 2), p.second.substr(2), p.rest});
  return std::nullopt;
}

std::optional<std::string> legacyPath(std::string_view base, std::string_view key) {
  if (!safeKey(key)) return std::nullopt;
  return joinClean({base, key});
}

// Trailing slashes come off the base URL because the link builders append paths that start with
// "/".
Store::Store(std::string baseDir, std::string baseURL, Options opts)
    : baseDir_(std::move(baseDir)), baseURL_(std::move(baseURL)), opts_(std::move(opts)) {
  while (!baseURL_.empty() && baseURL_.back() == '/') baseURL_.pop_back();
}

std::unique_ptr<Store> Store::New(std::string baseDir, std::string baseURL, Options opts) {
  try {
    runtime::makeDirs(baseDir, 0700);
  } catch (const std::system_error& e) {
    throw store::DocumentError(fmt::format("localdocs: mkdir {}: {}", baseDir, e.code().message()));
  }
  // The constructor is private, so std::make_unique cannot call it. The folder is made beforehand,
  // so a Store is handed out only once its folder exists.
  return std::unique_ptr<Store>(new Store(std::move(baseDir), std::move(baseURL), std::move(opts)));
}

// Worked out anew for each link, so the lifetime runs from the moment the link is made, not from
// the creation of the store.
std::chrono::system_clock::time_point Store::expiry() const {
  const runtime::Clock& clock = opts_.clock ? *opts_.clock : runtime::SystemClock();
  return clock.Now() + opts_.linkLifetime;
}

// Writes go to the current layout only. A copy in an older layout is left in place but no longer
// read, since reads try the current path first.
void Store::PutObject(std::string_view key, std::string_view, std::string_view data) {
  auto path = localPath(baseDir_, key);
  if (!path) throw store::DocumentError(fmt::format("localdocs: invalid key \"{}\"", key));
  // The fan-out folders depend on the key, so they are made on each write before the file itself.
  std::string dir = path->substr(0, path->find_last_of('/'));
  try {
    runtime::makeDirs(dir, 0700);
  } catch (const std::system_error& e) {
    throw store::DocumentError(fmt::format("localdocs: mkdir: {}", e.code().message()));
  }
  try {
    runtime::writeFile(*path, data, 0600);
  } catch (const std::system_error& e) {
    throw store::DocumentError(fmt::format("localdocs: write {}: {}", key, e.code().message()));
  }
}

namespace {
// Where a key's file may lie: its own path, then the older layouts'.
std::vector<std::string> candidatePaths(const std::string& baseDir_, std::string_view key) {
  // The order is the order of reading: current, one-level, flat. Short keys map to the same path
  // more than once, and repeats are dropped. An unsafe key gives an empty list, so a read of it
  // ends as not found.
  std::vector<std::string> candidates;
  for (auto p : {localPath(baseDir_, key), oneLevelPath(baseDir_, key), legacyPath(baseDir_, key)}) {
    if (!p) continue;
    bool dup = false;
    for (const auto& c : candidates) dup = dup || c == *p;
    if (!dup) candidates.push_back(*p);
  }
  return candidates;
}
}  // namespace

void Store::ReadObject(std::string_view key, const std::function<void(std::uint64_t)>& length,
                       const std::function<void(std::string_view)>& piece) {
  const auto failed = [&](int err) {
    return store::DocumentError(fmt::format("localdocs: read {}: {}", key, std::generic_category().message(err)));
  };
  for (const auto& path : candidatePaths(baseDir_, key)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      // Only an absent file moves the search on. Any other failure, such as a refused permission,
      // is thrown, so an older copy never stands in for a current one that cannot be opened.
      if (missing(errno)) continue;
      throw failed(errno);
    }
    // Closes the file on every way out, including an exception thrown by length or piece.
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    // Files are replaced by a rename, never rewritten in place: the open file keeps its length.
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw failed(errno);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // Told before the first read, so an empty file reports 0 and then hands over no piece.
    if (length) length(size);
    std::string buf(64 * 1024, '\0');
    std::uint64_t read = 0;
    for (;;) {
      const ssize_t n = ::read(fd, buf.data(), buf.size());
      // A signal interrupted the read before any data came; it is simply tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw failed(errno);
      if (n == 0) break;
      read += static_cast<std::uint64_t>(n);
      // Checked before the piece is handed on, so the receiver never gets more bytes than it was
      // told. The comparison after the loop then fails for a file that grew as well as for one
      // that shrank.
      if (read > size) break;
      piece(std::string_view(buf.data(), size_t(n)));
    }
    if (read != size) throw store::DocumentError(fmt::format("localdocs: read {}: its length changed", key));
    return;
  }
  throw store::DocumentNotFound(fmt::format("localdocs: {}: not found", key));
}

std::string Store::GetObject(std::string_view key) {
  std::vector<std::string> candidates;
  for (auto p : {localPath(baseDir_, key), oneLevelPath(baseDir_, key), legacyPath(baseDir_, key)}) {
    if (!p) continue;
    bool dup = false;
    for (const auto& c : candidates) dup = dup || c == *p;
    if (!dup) candidates.push_back(*p);
  }
  // The first layout that holds the file wins, and only absence leads to the next one.
  for (const auto& path : candidates) {
    try {
      return runtime::readFile(path);
    } catch (const std::system_error& e) {
      if (missing(e.code().value())) continue;
      throw store::DocumentError(fmt::format("localdocs: read {}: {}", key, e.code().message()));
    }
  }
  throw store::DocumentNotFound(fmt::format("localdocs: {}: not found", key));
}

void Store::Delete(std::string_view key) {
  auto current = localPath(baseDir_, key);
  if (!current) return;
  // An object already gone is no error, so a delete may be repeated.
  if (::unlink(current->c_str()) != 0 && !missing(errno))
    throw store::DocumentError(fmt::format("localdocs: delete {}: {}", key, std::generic_category().message(errno)));
  // Older copies must go too, or the next read would fall back to one of them and the deleted
  // object would reappear.
  for (auto other : {oneLevelPath(baseDir_, key), legacyPath(baseDir_, key)})
    if (other && *other != *current) ::unlink(other->c_str());
}

int Store::RemovePartialWrites(std::chrono::system_clock::time_point before) {
  namespace fs = std::filesystem;
  int removed = 0;
  std::error_code ec;
  // With the error_code forms a walk that fails does not throw; it stops, and the count so far is
  // returned.
  fs::recursive_directory_iterator it(baseDir_, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find(".tmp-") == std::string::npos) continue;
    struct stat st {};
    // lstat does not follow symbolic links, so a link counts as no regular file and is left alone.
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (std::chrono::system_clock::from_time_t(st.st_mtime) >= before) continue;  // a write may be under way
    // Counted only when the unlink succeeded, so a file that vanished in the meantime is not
    // included.
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

std::string Store::PresignGet(std::string_view key, std::string_view fileName) {
  return baseURL_ + "/internal/docs/" + http::PathEscape(key) + "?dl=" + http::QueryEscape(fileName) +
         "&sig=" + SignLink(opts_.secretKey, LinkMethod::Get, key, expiry());
}

std::string Store::PresignGetInline(std::string_view key, std::string_view) {
  // The signature is made as for PresignGet, with LinkMethod::Get; only the query differs.
  return baseURL_ + "/internal/docs/" + http::PathEscape(key) +
         "?inline=1&sig=" + SignLink(opts_.secretKey, LinkMethod::Get, key, expiry());
}

std::string Store::PresignPut(std::string_view key, std::string_view contentType) {
  // The key travels in the query here, not in the path, so a space becomes "+" instead of "%20".
  // Signing with LinkMethod::Put keeps a download signature from serving for an upload.
  return baseURL_ + "/internal/upload?key=" + http::QueryEscape(key) +
         "&content_type=" + http::QueryEscape(contentType) +
         "&sig=" + SignLink(opts_.secretKey, LinkMethod::Put, key, expiry());
}

}  // namespace localdocs
