// Byte ranges, HTTP dates and file answers.
#include "http/content.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace http {
namespace {

// Takes digits only, with no sign or space. At most 18 digits keeps the value below 10^18, so the
// multiplication cannot overflow 64 bits.
bool parseNumber(std::string_view s, std::uint64_t& out) {
  if (s.empty() || s.size() > 18) return false;
  out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

// Reads length bytes at offset; false on a short or failed read.
bool readAt(int fd, std::uint64_t offset, std::uint64_t length, std::string& out) {
  out.resize(length);
  std::uint64_t done = 0;
  while (done < length) {
    ssize_t r = ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    // Zero means the file ended early, for example because it was cut short after its size was
    // read.
    if (r <= 0) return false;
    done += static_cast<std::uint64_t>(r);
  }
  return true;
}

}  // namespace

// start and end are both inclusive and are set only for Part. A malformed header or a list of
// ranges gives Whole, as if no range had been asked for. With size 1000, "bytes=-200" gives 800 to
// 999 and "bytes=900-5000" gives 900 to 999.
RangeResult ParseRange(std::string_view header, std::uint64_t size, std::uint64_t& start, std::uint64_t& end) {
  if (header.substr(0, 6) != "bytes=") return RangeResult::Whole;
  std::string_view spec = header.substr(6);
  if (spec.find(',') != std::string_view::npos) return RangeResult::Whole;
  size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return RangeResult::Whole;
  std::string_view a = spec.substr(0, dash), b = spec.substr(dash + 1);
  std::uint64_t x = 0, y = 0;
  if (a.empty()) {
    if (!parseNumber(b, y)) return RangeResult::Whole;
    if (y == 0 || size == 0) return RangeResult::Unsatisfiable;
    start = y >= size ? 0 : size - y;
    end = size - 1;
    return RangeResult::Part;
  }
  if (!parseNumber(a, x)) return RangeResult::Whole;
  // Also catches an empty file, so size - 1 below cannot wrap around.
  if (x >= size) return RangeResult::Unsatisfiable;
  if (b.empty()) {
    y = size - 1;
  } else {
    if (!parseNumber(b, y) || y < x) return RangeResult::Whole;
    y = std::min(y, size - 1);
  }
  start = x;
  end = y;
  return RangeResult::Part;
}

std::string HTTPDate(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

std::optional<std::time_t> ParseHTTPDate(std::string_view s) {
  std::string text(s);
  std::tm tm{};
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  // The whole text must match, so an empty header or trailing characters give no date.
  if (!end || *end != '\0') return std::nullopt;
  return timegm(&tm);
}

bool ServeFile(const Request& req, Response& res, const std::string& path, std::string_view contentType) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Closes the descriptor on every return below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Checks the opened file, not the path again, so size and date belong to the bytes that are
  // read. Folders and devices are refused.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  const std::string lastModified = HTTPDate(st.st_mtime);
  const bool read = req.method == "GET" || req.method == "HEAD";

  res.headers.Set("Accept-Ranges", "bytes");
  res.headers.Set("Last-Modified", lastModified);
  if (read) {
    // Both times are in whole seconds. This comes before the range, so an unchanged file gives 304
    // even when a part was asked for.
    if (auto since = ParseHTTPDate(req.Header("If-Modified-Since")); since && st.st_mtime <= *since) {
      res.status = 304;
      res.body.clear();
      return true;
    }
  }
  res.headers.Set("Content-Type", contentType);
  std::string range = req.Header("Range");
  std::string ifRange = req.Header("If-Range");
  // If-Range must equal the Last-Modified text exactly. Otherwise the whole file is sent, so a
  // client never joins parts of two versions.
  if (read && !range.empty() && (ifRange.empty() || ifRange == lastModified)) {
    std::uint64_t start = 0, end = 0;
    switch (ParseRange(range, size, start, end)) {
      case RangeResult::Unsatisfiable:
        res.headers.Set("Content-Range", "bytes */" + std::to_string(size));
        res.Error("invalid range: failed to overlap", 416);
        return true;
      case RangeResult::Part: {
        std::string part;
        // end is inclusive, hence the + 1: 0 to 99 is 100 bytes.
        if (!readAt(fd, start, end - start + 1, part)) return false;
        res.status = 206;
        res.headers.Set("Content-Range",
                        "bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" + std::to_string(size));
        res.body = std::move(part);
        return true;
      }
      case RangeResult::Whole: break;
    }
  }
  std::string whole;
  if (!readAt(fd, 0, size, whole)) return false;
  res.status = 200;
  res.body = std::move(whole);
  return true;
}

}  // namespace http
