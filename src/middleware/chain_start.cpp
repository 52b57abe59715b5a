// Request id, client address, request log and recovery.
#include "middleware/chain_start.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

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

bool parseIP(std::string_view text, unsigned char out[16], bool& v4) {
  std::string s(text);
  if (inet_pton(AF_INET, s.c_str(), out) == 1) {
    v4 = true;
    return true;
  }
  if (inet_pton(AF_INET6, s.c_str(), out) == 1) {
    v4 = false;
    return true;
  }
  return false;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool isIP(std::string_view s) {
  unsigned char b[16];
  bool v4;
  return parseIP(s, b, v4);
}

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

TrustedProxies::TrustedProxies(std::string_view list) {
  size_t i = 0;
  while (i <= list.size()) {
    size_t comma = list.find(',', i);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view item = trim(list.substr(i, comma - i));
    if (!item.empty()) {
      size_t slash = item.find('/');
      Net n{};
      if (parseIP(item.substr(0, slash), n.addr, n.v4)) {
        int maxBits = n.v4 ? 32 : 128;
        n.bits = maxBits;
        if (slash != std::string_view::npos) n.bits = std::clamp(std::atoi(std::string(item.substr(slash + 1)).c_str()), 0, maxBits);
        nets_.push_back(n);
      } else {
        logging::Warn("middleware: ignoring trusted proxy entry", {{"entry", std::string(item)}});
      }
    }
    i = comma + 1;
  }
}

bool TrustedProxies::Contains(std::string_view ip) const {
  unsigned char b[16];
  bool v4;
  if (!parseIP(ip, b, v4)) return false;
  for (const auto& n : nets_) {
    if (n.v4 != v4) continue;
    int full = n.bits / 8, rem = n.bits % 8;
    if (std::memcmp(b, n.addr, full) != 0) continue;
    if (rem && ((b[full] ^ n.addr[full]) & (0xff << (8 - rem)) & 0xff)) continue;
    return true;
  }
  return false;
}

std::string ClientIP(const http::Request& req, const TrustedProxies& trusted) {
  std::string conn = req.RemoteIP();
  if (trusted.Empty() || !trusted.Contains(conn)) return conn;
  for (const char* h : {"True-Client-IP", "X-Real-IP"}) {
    std::string v(trim(req.headers.Get(h)));
    if (!v.empty() && isIP(v)) return v;
  }
  // X-Forwarded-For: walk from the right past our own proxies; the first other hop is the client.
  std::vector<std::string> hops;
  for (const auto& line : req.headers.Values("X-Forwarded-For")) {
    size_t i = 0;
    while (i <= line.size()) {
      size_t c = line.find(',', i);
      if (c == std::string::npos) c = line.size();
      hops.emplace_back(trim(std::string_view(line).substr(i, c - i)));
      i = c + 1;
    }
  }
  for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
    if (!isIP(*it)) return conn;
    if (!trusted.Contains(*it)) return *it;
  }
  return conn;
}

http::Middleware RealIP(TrustedProxies trusted) {
  auto t = std::make_shared<TrustedProxies>(std::move(trusted));
  return [t](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    req.ctx.clientIP = ClientIP(req, *t);
    next(req, res);
  };
}

namespace {

// Request-log lines go out in the standard output's buffer, not one flush per line: a thread of
// its own flushes twice a second, and the start-ups flush at exit.
void flushStandardOutputPeriodically() {
  static std::once_flag once;
  std::call_once(once, [] {
    runtime::GoLongLived("middleware:request-log-flush", [] {
      for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::fflush(stdout);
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

}  // namespace

http::Middleware RequestLog() {
  flushStandardOutputPeriodically();
  return [](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    auto start = std::chrono::steady_clock::now();
    next(req, res);
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    std::string elapsed = us < 1000 ? fmt::format("{}µs", us) : fmt::format("{:.3f}ms", us / 1000.0);
    std::string line = fmt::format("{} [{}] \"{} {}://{}{} {}\" from {} - {:03} {}B in {}\n", localTimeText(),
                                   req.ctx.requestID, req.method, req.Scheme(), req.host, http::RedactTarget(req.target), req.proto,
                                   req.ctx.clientIP.empty() ? req.RemoteIP() : req.ctx.clientIP, res.status,
                                   res.Body().size(), elapsed);
    std::fwrite(line.data(), 1, line.size(), stdout);
  };
}

http::Middleware Recoverer() {
  return [](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    try {
      next(req, res);
    } catch (const std::exception& e) {
      logging::Error("PANIC recovered", {{"error", e.what()}, {"method", req.method}, {"path", http::RedactTarget(req.path)},
                                         {"remote", req.remoteAddr}, {"stack", runtime::StackTrace()}});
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
