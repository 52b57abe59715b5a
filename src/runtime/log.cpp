// Structured text logging.
#include "runtime/log.h"

#include <fmt/format.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace logging {
namespace {

std::mutex mu;
std::FILE* logFile = nullptr;
std::FILE* logOut = stdout;
Level minLevel = Level::Info;
Hook hook;
std::string* capture = nullptr;

const char* levelName(Level l) {
  switch (l) {
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
  }
  return "INFO";
}

bool needsQuote(std::string_view v) {
  if (v.empty()) return true;
  for (unsigned char c : v) {
    if (c <= ' ' || c == '"' || c == '=' || c == 0x7f) return true;
  }
  return false;
}

void appendValue(std::string& out, std::string_view v) {
  if (!needsQuote(v)) {
    out += v;
    return;
  }
  out += '"';
  for (unsigned char c : v) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) out += fmt::format("\\x{:02x}", c);
        else out += static_cast<char>(c);
    }
  }
  out += '"';
}

bool isLocalChar(unsigned char c) {
  return std::isalnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}
bool isDomainChar(unsigned char c) { return std::isalnum(c) || c == '.' || c == '-'; }

}  // namespace

Attr::Attr(std::string_view k, double v) : key(k), value(fmt::format("{}", v)) {}

std::string MaskEmails(std::string_view text) {
  if (text.find('@') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t at = text.find('@', i);
    if (at == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    size_t ls = at;
    while (ls > i && isLocalChar(static_cast<unsigned char>(text[ls - 1]))) --ls;
    size_t de = at + 1;
    while (de < text.size() && isDomainChar(static_cast<unsigned char>(text[de]))) ++de;
    std::string_view domain = text.substr(at + 1, de - at - 1);
    if (ls < at && domain.find('.') != std::string_view::npos) {
      out.append(text.substr(i, ls - i));
      out += text[ls];
      out += "***@";
      out.append(domain);
      i = de;
    } else {
      out.append(text.substr(i, at + 1 - i));
      i = at + 1;
    }
  }
  return out;
}

std::string FormatRecord(Level level, std::string_view msg, Attrs attrs) {
  using namespace std::chrono;
  auto now = system_clock::now();
  auto secs = time_point_cast<seconds>(now);
  auto ms = duration_cast<milliseconds>(now - secs).count();
  std::time_t t = system_clock::to_time_t(secs);
  std::tm tm{};
  gmtime_r(&t, &tm);
  std::string out = fmt::format("time={:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z level={} msg=", tm.tm_year + 1900,
                                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms, levelName(level));
  appendValue(out, MaskEmails(msg));
  for (const auto& a : attrs) {
    out += ' ';
    out += a.key;
    out += '=';
    appendValue(out, MaskEmails(a.value));
  }
  return out;
}

void Log(Level level, std::string_view msg, Attrs attrs) {
  if (level < minLevel) return;
  std::string line = FormatRecord(level, msg, attrs);
  Hook h;
  {
    std::lock_guard<std::mutex> lock(mu);
    std::fwrite(line.data(), 1, line.size(), logOut);
    std::fputc('\n', logOut);
    std::fflush(logOut);
    if (logFile) {
      std::fwrite(line.data(), 1, line.size(), logFile);
      std::fputc('\n', logFile);
      std::fflush(logFile);
    }
    if (capture) {
      *capture += line;
      *capture += '\n';
    }
    h = hook;
  }
  if (h) h(level, line);
}

void SetFile(std::FILE* file) {
  std::lock_guard<std::mutex> lock(mu);
  logFile = file;
}
void SetOutput(std::FILE* out) {
  std::lock_guard<std::mutex> lock(mu);
  logOut = out ? out : stdout;
}
void SetMinLevel(Level level) {
  std::lock_guard<std::mutex> lock(mu);
  minLevel = level;
}
void SetHook(Hook h) {
  std::lock_guard<std::mutex> lock(mu);
  hook = std::move(h);
}
void SetCapture(std::string* sink) {
  std::lock_guard<std::mutex> lock(mu);
  capture = sink;
}

}  // namespace logging
