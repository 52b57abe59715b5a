// Structured text logging: one line per record with time, level, message and key=value pairs.
// Messages are "component: event". E-mail addresses in messages and values are masked.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace logging {

enum class Level { Debug = -4, Info = 0, Warn = 4, Error = 8 };

// One key=value attribute; numbers and flags are written in their decimal/text form.
struct Attr {
  std::string_view key;
  std::string value;
  Attr(std::string_view k, std::string_view v) : key(k), value(v) {}
  Attr(std::string_view k, const char* v) : key(k), value(v ? v : "") {}
  Attr(std::string_view k, const std::string& v) : key(k), value(v) {}
  Attr(std::string_view k, bool v) : key(k), value(v ? "true" : "false") {}
  Attr(std::string_view k, int v) : key(k), value(std::to_string(v)) {}
  Attr(std::string_view k, long v) : key(k), value(std::to_string(v)) {}
  Attr(std::string_view k, long long v) : key(k), value(std::to_string(v)) {}
  Attr(std::string_view k, unsigned v) : key(k), value(std::to_string(v)) {}
  Attr(std::string_view k, unsigned long v) : key(k), value(std::to_string(v)) {}
  Attr(std::string_view k, unsigned long long v) : key(k), value(std::to_string(v)) {}
  Attr(std::string_view k, double v);
};

using Attrs = std::initializer_list<Attr>;

void Log(Level level, std::string_view msg, Attrs attrs = {});
inline void Debug(std::string_view msg, Attrs attrs = {}) { Log(Level::Debug, msg, attrs); }
inline void Info(std::string_view msg, Attrs attrs = {}) { Log(Level::Info, msg, attrs); }
inline void Warn(std::string_view msg, Attrs attrs = {}) { Log(Level::Warn, msg, attrs); }
inline void Error(std::string_view msg, Attrs attrs = {}) { Log(Level::Error, msg, attrs); }

// Formats one record as a text line (without the trailing newline); exposed for tests.
std::string FormatRecord(Level level, std::string_view msg, Attrs attrs);

// Masks e-mail addresses in free text: "jo.smith@example.com" -> "j***@example.com".
std::string MaskEmails(std::string_view text);

// Where finished lines go. Standard output by default; start-up adds the log file.
// A hook sees every record after it is written (the error-log shipper uses it).
void SetFile(std::FILE* file);  // nullptr: standard output only
// The stream that takes the place of standard output (nullptr: standard output again): a tool
// whose standard output is its result sends its log to standard error.
void SetOutput(std::FILE* out);
void SetMinLevel(Level level);
using Hook = std::function<void(Level, const std::string& line)>;
void SetHook(Hook hook);
// Tests capture output: every line also goes to the capture while one is set.
void SetCapture(std::string* sink);

}  // namespace logging
