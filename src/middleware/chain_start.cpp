// Request id, client address, request log and recovery.
#include "middleware/chain_start.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

#include "http/response.h"
#include "http/url.h"
#include "runtime/encoding.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"

namespace middleware {
namespace {

std::string requestIDPrefix() {
  char host[256] = {0};
  std::string h = gethostname(host, sizeof host - 1) == 0 && host[0] ? host : "localhost";
  unsigned char raw[12];
  runtime::RandomBytes(raw, sizeof raw);
  // Ten characters of the base64 text without '+' and '/'.
  std::string b64;
  for (char c : runtime::base64Encode(std::string_view(reinterpret_cast<char*>(raw), sizeof raw)))
    if (c != '+' && c != '/') b64 += c;
  return h + "/" + b64.substr(0, 10);
}

std::atomic<uint64_t> requestCounter{0};

}  // namespace

std::string SanitizeRequestID(std::string_view in) {
  std::string out;
  for (char c : in) {
    if (out.size() >= 64) break;
    if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-_.:/+=", c)) out += c;
  }
  return out;
}

http::Middleware RequestID() {
  auto prefix = std::make_shared<std::string>(requestIDPrefix());
  return [prefix](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    std::string id = SanitizeRequestID(req.headers.Get("X-Request-Id"));
    if (id.empty()) id = fmt::format("{}-{:06}", *prefix, ++requestCounter);
    req.ctx.requestID = std::move(id);
    next(req, res);
  };
}

http::Middleware RealIP(TrustedProxies trusted) {
  auto t = std::make_shared<TrustedProxies>(std::move(trusted));
  return [t](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    req.ctx.clientIP = ClientIP(req, *t);
    // The scheme a proxy ending TLS says it was asked on (cookies Secure, HSTS) is believed only
    // from a trusted proxy: from anyone else the header is dropped before anything reads it.
    if (t->Empty() || !t->Contains(req.RemoteIP())) req.headers.Del("X-Forwarded-Proto");
    next(req, res);
  };
}

namespace {

// Request-log lines are gathered in memory and written to the standard output by a thread of
// their own, twice a second. A request never writes them itself: a write to a file or pipe can
// wait (the kernel pauses a writer for up to a fifth of a second while the disk writes back what
// other programs wrote), and a request thread that wrote a full buffer, or waited for the output's
// lock meanwhile, waited with it. Past kMaxPendingLog bytes waiting (an output that does not move)
// new lines are dropped and counted, and the count is written once the output moves again.
constexpr std::size_t kMaxPendingLog = 4 << 20;

struct PendingLog {
  std::mutex mu;       // the lines waiting; held only to add or take them
  std::mutex writing;  // one writer at a time, so lines taken earlier go out first
  std::string lines;
  std::uint64_t dropped = 0;
};

PendingLog& pendingLog() {
  static auto* p = new PendingLog;  // lives as long as the process: the writer may run at exit
  return *p;
}

void appendRequestLine(std::string_view line) {
  PendingLog& p = pendingLog();
  std::lock_guard<std::mutex> lock(p.mu);
  if (p.lines.size() + line.size() > kMaxPendingLog) {
    ++p.dropped;
    return;
  }
  p.lines.append(line);
}

void writePendingRequestLines() {
  PendingLog& p = pendingLog();
  std::lock_guard<std::mutex> writer(p.writing);
  std::string out;
  std::uint64_t dropped = 0;
  {
    std::lock_guard<std::mutex> lock(p.mu);
    out.swap(p.lines);
    dropped = std::exchange(p.dropped, 0);
  }
  if (!out.empty()) std::fwrite(out.data(), 1, out.size(), stdout);
  if (dropped)
    logging::Warn("request log: lines dropped while the output was blocked",
                  {{"dropped", static_cast<unsigned long long>(dropped)}});
  std::fflush(stdout);
}

void writeRequestLogPeriodically() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit([] { writePendingRequestLines(); });
    runtime::GoLongLived("middleware:request-log-flush", [] {
      for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        writePendingRequestLines();
      }
    });
  });
}

// The local time as the request log writes it, made at most once a second per thread
// (localtime_r takes the time-zone lock on every call).
const std::string& localTimeText() {
  thread_local std::time_t last = -1;
  thread_local std::string text;
  std::time_t t = std::time(nullptr);
  if (t != last) {
    last = t;
    std::tm tm{};
    localtime_r(&t, &tm);
    text = fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                       tm.tm_min, tm.tm_sec);
  }
  return text;
}

// The request's line in the request log: its status and length as they went out, and its time.
void writeRequestLine(const http::Request& req, const http::Response& res,
                      std::chrono::steady_clock::time_point start) {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  // Written into a buffer on the stack: a line costs no allocation of its own.
  fmt::memory_buffer line;
  fmt::format_to(std::back_inserter(line), "{} [{}] \"{} {}://{}{} {}\" from {} - {:03} {}B in ", localTimeText(),
                 req.ctx.requestID, req.method, req.tls ? "https" : "http", req.host, req.RedactedTarget(), req.proto,
                 req.ctx.clientIP.empty() ? req.RemoteIP() : req.ctx.clientIP, res.status, res.Body().size());
  if (us < 1000) fmt::format_to(std::back_inserter(line), "{}µs\n", us);
  else fmt::format_to(std::back_inserter(line), "{:.3f}ms\n", us / 1000.0);
  appendRequestLine(std::string_view(line.data(), line.size()));
}

}  // namespace

http::Middleware RequestLog() {
  writeRequestLogPeriodically();
  return [](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    auto start = std::chrono::steady_clock::now();
    try {
      next(req, res);
    } catch (const http::StreamClosed&) {
      // A streamed answer the client went away from is still a request: its line as it went out.
      writeRequestLine(req, res, start);
      throw;
    }
    writeRequestLine(req, res, start);
  };
}

void FlushRequestLog() { writePendingRequestLines(); }

http::Middleware Recoverer() {
  return [](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    try {
      next(req, res);
    } catch (const http::StreamClosed&) {
      // The client went away from a streamed answer (a browser's download cancelled): no fault of
      // the server's. The server ends the answer and notes it as it notes other clients gone.
      throw;
    } catch (const std::exception& e) {
      logging::Error("PANIC recovered", {{"error", e.what()},
                                         {"method", req.method},
                                         {"path", req.RedactedPath()},
                                         {"remote", req.remoteAddr},
                                         {"stack", runtime::StackTrace()}});
      res.headers = http::Headers();
      if (req.headers.Get("Connection") == "Upgrade") {
        res.status = 500;  // an upgrade request gets no answer body from here
        res.body.clear();
        res.staticBody = {};
        return;
      }
      res.Error("Internal Server Error", 500);
    }
  };
}

}  // namespace middleware
