// What both session kinds share: turning Beast messages into Requests and Responses into Beast
// messages, the handler call, the Date header and the content sniffer.
#include "http/session.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include <unistd.h>

#include "http/compress.h"
#include "http/url.h"
#include "runtime/go.h"
#include "runtime/malloc_tuning.h"

namespace http::detail {

const std::string& httpDate() {
  thread_local std::time_t last = 0;
  thread_local std::string text;
  std::time_t t = std::time(nullptr);
  if (t != last) {
    last = t;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    text = buf;
  }
  return text;
}

std::string sniff(std::string_view body) {
  size_t i = 0;
  while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r')) ++i;
  std::string_view b(body);
  b.remove_prefix(i);
  if (b.starts_with("<!DOCTYPE") || b.starts_with("<!doctype") || b.starts_with("<html") || b.starts_with("<HTML"))
    return "text/html; charset=utf-8";
  if (b.starts_with("%PDF-")) return "application/pdf";
  if (b.starts_with("\x89PNG")) return "image/png";
  if (b.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  for (unsigned char c : body.substr(0, 512))
    if (c < 0x09 || (c > 0x0d && c < 0x20 && c != 0x1b)) return "application/octet-stream";
  return "text/plain; charset=utf-8";
}

void errorWire(int code, Wire& out) {
  out.owned = std::to_string(code) + " " + std::string(StatusText(code));
  out.body = out.owned;
  out.head = "HTTP/1.1 " + std::to_string(code) + " " + std::string(StatusText(code)) +
             "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
             std::to_string(out.body.size()) + "\r\n\r\n";
}

bool fromBeast(bhttp::request<SpoolBody>&& breq, Request& req, bool& keepAlive) {
  req.method = std::string(breq.method_string());
  if (!SetTarget(req, std::string_view(breq.target().data(), breq.target().size()))) return false;
  req.proto = breq.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
  for (const auto& f : breq)
    req.headers.Add(std::string_view(f.name_string().data(), f.name_string().size()),
                    std::string_view(f.value().data(), f.value().size()));
  req.host = std::string(breq[bhttp::field::host]);
  keepAlive = breq.keep_alive();
  req.body = std::move(breq.body().data);
  req.bodyFile = std::move(breq.body().file);
  return true;
}

namespace {

bool fitsOnTheWire(std::string_view s) {
  for (char ch : s)
    if (ch == '\r' || ch == '\n' || ch == '\0') return false;
  return true;
}

void addField(std::string& head, std::string_view name, std::string_view value) {
  if (name.empty() || !fitsOnTheWire(name) || !fitsOnTheWire(value) || name.find(':') != std::string_view::npos)
    throw std::invalid_argument("http: header field cannot be written: " + std::string(name.substr(0, 64)));
  head.append(name).append(": ").append(value).append("\r\n");
}

}  // namespace

void toWire(const Request& req, Response& r, bool keepAlive, Wire& out) {
  bool http10 = req.proto == "HTTP/1.0";
  std::string& h = out.head;
  h.clear();
  // Room for the whole head and, over TLS, the body's first record that frame() adds to it: the
  // head is built without growing.
  size_t room = 160;
  for (const auto& [name, value] : r.headers.Fields()) room += name.size() + value.size() + 4;
  if (req.tls) room += std::min(r.Body().size(), kTLSRecordBytes);
  h.reserve(room);
  h.append(http10 ? "HTTP/1.0 " : "HTTP/1.1 ")
      .append(std::to_string(r.status))
      .append(" ")
      .append(StatusText(r.status));
  h.append("\r\n");
  bool hasType = false;
  for (const auto& [name, value] : r.headers.Fields()) {
    if (beast::iequals(name, "Content-Length") || beast::iequals(name, "Connection") || beast::iequals(name, "Date"))
      continue;
    if (beast::iequals(name, "Content-Type")) hasType = true;
    addField(h, name, value);
  }
  std::string_view body = r.Body();
  const bool fromFile = body.empty() && r.fileBody;
  if (!hasType && !body.empty()) addField(h, "Content-Type", sniff(body));
  if (!hasType && fromFile) addField(h, "Content-Type", "application/octet-stream");
  addField(h, "Date", httpDate());
  if (http10 && keepAlive) addField(h, "Connection", "keep-alive");
  if (!keepAlive && !http10) addField(h, "Connection", "close");
  bool noBody = r.status == 204 || r.status == 304 || (r.status >= 100 && r.status < 200);
  if (!noBody) addField(h, "Content-Length", std::to_string(fromFile ? r.fileBody->size : body.size()));
  h.append("\r\n");
  if (req.method == "HEAD" || noBody) return;
  if (fromFile) {
    out.file = std::move(r.fileBody);
    return;
  }
  if (r.body.empty()) {
    out.body = r.staticBody;
  } else {
    out.owned = std::move(r.body);
    out.body = out.owned;
  }
}

std::optional<std::uint64_t> declaredLength(const Response& r) {
  const std::string v = r.headers.Get("Content-Length");
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return n;
}

void streamHead(const Request& req, const Response& r, bool keepAlive, bool chunked,
                std::optional<std::uint64_t> length, std::string& h) {
  const bool http10 = req.proto == "HTTP/1.0";
  h.append(http10 ? "HTTP/1.0 " : "HTTP/1.1 ")
      .append(std::to_string(r.status))
      .append(" ")
      .append(StatusText(r.status));
  h.append("\r\n");
  bool hasType = false;
  for (const auto& [name, value] : r.headers.Fields()) {
    if (beast::iequals(name, "Content-Length") || beast::iequals(name, "Connection") || beast::iequals(name, "Date") ||
        beast::iequals(name, "Transfer-Encoding"))
      continue;
    if (beast::iequals(name, "Content-Type")) hasType = true;
    addField(h, name, value);
  }
  if (!hasType) addField(h, "Content-Type", "application/octet-stream");
  addField(h, "Date", httpDate());
  if (!keepAlive && !http10) addField(h, "Connection", "close");
  if (length) addField(h, "Content-Length", std::to_string(*length));
  else if (chunked) addField(h, "Transfer-Encoding", "chunked");
  h.append("\r\n");
}

void runHandler(Server::Impl* srv, Request& req, Response& res) {
  try {
    srv->handler(req, res);
    CompressAnswer(req, res);
  } catch (const StreamClosed& e) {
    // A streamed answer the connection took no more of: the session ends it (Stream).
    if (req.method != "HEAD")
      logging::Info("http: streamed answer cut short", {{"err", e.what()}, {"path", req.RedactedPath()}});
    res.headers = Headers();
    res.Error("Internal Server Error", 500);
  } catch (const std::exception& e) {
    logging::Error("http: handler failed", {{"err", e.what()}, {"path", req.RedactedPath()}});
    res.headers = Headers();
    res.Error("Internal Server Error", 500);
  } catch (...) {
    logging::Error("http: handler failed", {{"path", req.RedactedPath()}});
    res.headers = Headers();
    res.Error("Internal Server Error", 500);
  }
}

namespace {

// The memory release: one thread that hands freed memory back once answers have stopped. A second
// after the last answer it trims the arenas' free memory (runtime::TrimMalloc), and it gives back
// the rest (runtime::ReleaseMemory: the idle connections' page caches, then malloc_trim; and
// runtime::DropProgramPages, the program's code and read-only pages) half a minute after the last
// answer, or at the first step already when the process is large (releaseAtOnce: kWarmBytes,
// kRegrowBytes, kLargeBytes below). While answers keep coming, the arenas' free memory every
// two seconds. Not only after large answers: page caches, result rows and pages of every size free
// memory into the request threads' arenas, and without a release it stayed with the process for
// good. A trim holds each arena's lock for a millisecond or two, so a request in flight may wait
// that long once in two seconds; without it the load test's server on four cores ended its load at
// 108 MB against 97 with it.
// Why the caches may wait: what they hold is what the next page reads. Given back a second after
// each answer, a person's next click a few seconds later read its pages from the file again and
// mapped the code it ran anew, and the dashboard of a 2,000-property portfolio took 5-6 ms instead
// of 2.7 (a trim alone costs the next page next to nothing). A person going from page to page keeps
// the process at 40-60 MB; a burst of many connections (the load test's) leaves it at 140 MB or
// more, which goes back at the first step as before.
// What a release could not give back (free chunks between blocks still in use, in the arenas a
// burst grew) stays: the size read right after the last full release is the floor, and the first
// step releases in full only when the process has grown by kRegrowBytes over it as well, or holds
// more than kLargeBytes whatever its floor (it then gives back what it can, as before). Without it
// a process a burst had left at 75-95 MB threw its page caches and code away a second after every
// click from then on, and each click read them anew: a click every three seconds on the dashboard
// of a 2,000-property portfolio took 5.9 ms instead of 3.3, on its arrears 7.2 instead of 3.3.
// Each answer costs one relaxed increment; the thread looks four times a second.
constexpr std::size_t kWarmBytes = 80u << 20;
constexpr std::size_t kRegrowBytes = 24u << 20;
constexpr std::size_t kLargeBytes = 96u << 20;

// The process's resident set, from /proc/self/statm (0 when it cannot be read).
std::size_t residentBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long size = 0, resident = 0;
  const int n = std::fscanf(f, "%llu %llu", &size, &resident);
  std::fclose(f);
  return n == 2 ? static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

// Whether the first quiet step gives everything back: the process holds more than kWarmBytes and
// kRegrowBytes more than the floor of its last release, or more than kLargeBytes.
bool releaseAtOnce(std::size_t floor) {
  const std::size_t now = residentBytes();
  return now > kLargeBytes || (now > kWarmBytes && now > floor + kRegrowBytes);
}

std::atomic<std::uint64_t> answers{0};

void startMemoryRelease() {
  static const bool started = [] {
    runtime::GoLongLived("http:release-memory", [] {
      constexpr int kTicksPerSecond = 4;
      constexpr int kTrimTicks = kTicksPerSecond, kReleaseTicks = 30 * kTicksPerSecond;
      std::uint64_t seen = answers.load(std::memory_order_relaxed), trimmed = seen, released = seen;
      // Ticks without an answer in a row, and ticks since the last trim or release.
      int quietTicks = 0, sinceTrim = 0;
      // The process's size right after the last full release (0: none yet).
      std::size_t floor = 0;
      for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 / kTicksPerSecond));
        std::uint64_t now = answers.load(std::memory_order_relaxed);
        quietTicks = now == seen ? std::min(quietTicks + 1, kReleaseTicks) : 0;
        seen = now;
        if (quietTicks >= kTrimTicks) {
          // The process's size is read once, at the first step after the last answer.
          if (now != released && (quietTicks >= kReleaseTicks || (now != trimmed && releaseAtOnce(floor)))) {
            runtime::ReleaseMemory();
            runtime::DropProgramPages();
            released = trimmed = now;
            floor = residentBytes();
          } else if (now != trimmed) {
            runtime::TrimMalloc();
            trimmed = now;
          }
          sinceTrim = 0;
        } else if (++sinceTrim >= 2 * kTicksPerSecond) {
          // Answers within every second (steadily or now and then): the trim alone.
          runtime::TrimMalloc();
          sinceTrim = 0;
        }
      }
    });
    return true;
  }();
  (void)started;
}

}  // namespace

void answerSent() {
  answers.fetch_add(1, std::memory_order_relaxed);
  startMemoryRelease();
}

void connectionFailed(const char* where, const std::exception* e) {
  // One line per failure would let a flood of bad requests fill the log: at most one a second.
  static std::atomic<std::int64_t> last{0};
  std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  std::int64_t prev = last.load();
  if (now == prev || !last.compare_exchange_strong(prev, now)) return;
  logging::Warn("http: connection closed after a failure", {{"step", where}, {"err", e ? e->what() : "unknown"}});
}

}  // namespace http::detail
