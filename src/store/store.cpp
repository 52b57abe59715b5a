// Result rows, typed column conversions and the timestamp text shared by every store.
#include "store/store.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace store {

namespace {
// Converts result cells to C++ types and timestamps to and from text, and keeps the per-thread
// counts behind read spans, downloads and Unavailable errors. A cell that does not suit its
// destination throws ScanError, which failScan rethrows with the column's number and name. Rows
// steps through a cursor, while SingleRow takes its first step on construction and holds any
// failure until the scan. Spans and downloads count in thread-local state, so each must end on the
// thread that began it.
thread_local unsigned long tlsUnavailable = 0;
}

// Counted when the error is built, on that thread, so one that is caught and dropped still shows
// in UnavailableCount.
Unavailable::Unavailable(const std::string& what) : Error(what) { ++tlsUnavailable; }
unsigned long UnavailableCount() { return tlsUnavailable; }

namespace {
// depth counts the nested spans of a thread; ends holds the callbacks, each with its argument, due
// when the outermost one ends.
struct SpanState {
  int depth = 0;
  std::vector<std::pair<void (*)(void*), void*>> ends;
};
thread_local SpanState tlsSpan;
}  // namespace

ReadSpan::ReadSpan() { ++tlsSpan.depth; }

ReadSpan::~ReadSpan() {
  // An inner span stops here: going from depth 2 to 1 leaves the callbacks waiting for the outer
  // one.
  if (--tlsSpan.depth > 0) return;
  // An end may register another (it should not), so the list is taken first.
  auto ends = std::move(tlsSpan.ends);
  // A moved-from vector has no promised content, so it is emptied explicitly; a callback left in
  // it would run again at the next span's end.
  tlsSpan.ends.clear();
  // Depth is already 0 here, so an AtEnd called from one of these callbacks runs its function at
  // once unless a new span is open.
  for (auto& [end, arg] : ends) end(arg);
}

bool ReadSpan::Active() { return tlsSpan.depth > 0; }

// With no span open the callback runs at once, so a caller need not check Active first. Otherwise
// arg must stay valid until the outermost span ends.
void ReadSpan::AtEnd(void (*end)(void*), void* arg) {
  if (tlsSpan.depth <= 0) return end(arg);
  tlsSpan.ends.emplace_back(end, arg);
}

namespace {
thread_local int tlsDownloads = 0;
// The number of threads with a download running, across the process; tlsDownloads is the nesting
// depth on one thread.
std::atomic<int> runningDownloads{0};
}  // namespace

DownloadReads::DownloadReads() {
  // Only the outermost object on a thread counts: two nested ones leave Running at 1, so a
  // download does not take itself for another. Relaxed order is enough because the count publishes
  // no other data.
  if (tlsDownloads++ == 0) runningDownloads.fetch_add(1, std::memory_order_relaxed);
}
DownloadReads::~DownloadReads() {
  if (--tlsDownloads == 0) runningDownloads.fetch_sub(1, std::memory_order_relaxed);
}
bool DownloadReads::Active() { return tlsDownloads > 0; }
int DownloadReads::Running() { return runningDownloads.load(std::memory_order_relaxed); }

std::string ShortSQL(std::string_view sql) {
  std::string s(sql.substr(0, 300));
  for (auto& c : s)
    if (c == '\n' || c == '\t') c = ' ';
  // The test is on the original length, since s never exceeds 300 bytes.
  return sql.size() > 300 ? s + "..." : s;
}

using namespace std::chrono;

// ---- timestamps ----

std::string FormatTime(TimePoint t) {
  // floor goes towards the past, which keeps the time of day from being negative before 1970: one
  // microsecond before the epoch gives 1969-12-31 23:59:59.999999.
  auto us = floor<microseconds>(t);
  auto days = floor<std::chrono::days>(us);
  year_month_day ymd{days};
  hh_mm_ss<microseconds> tod{us - days};
  // Fixed widths make text order the same as time order for four-digit years. The text is UTC and
  // names no zone.
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:06}", int(ymd.year()), unsigned(ymd.month()),
                     unsigned(ymd.day()), tod.hours().count(), tod.minutes().count(), tod.seconds().count(),
                     tod.subseconds().count());
}

namespace {

// Reads exactly n digits at pos, and leaves out untouched when there are too few or one is not a
// digit.
bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

}  // namespace

// Takes a date alone (midnight), or a date and time with an optional fraction and zone; without a
// zone the text is read as UTC. "2026-01-02 03:04:05.5+13:00" gives 2026-01-01 14:04:05.5 UTC.
std::optional<TimePoint> ParseTime(std::string_view s) {
  int y, mo, d;
  // The length test has to come before s[4] and s[7] are read.
  if (!digits(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' || !digits(s, 8, 2, d))
    return std::nullopt;
  year_month_day ymd{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
  // Refuses days the calendar lacks, such as 2025-02-29, which sys_days would turn into a day of
  // the next month.
  if (!ymd.ok()) return std::nullopt;
  sys_time<nanoseconds> t = sys_days{ymd};
  size_t p = 10;
  if (p == s.size()) return time_point_cast<TimePoint::duration>(t);
  if (s[p] != ' ' && s[p] != 'T') return std::nullopt;
  int h, mi, se;
  if (!digits(s, p + 1, 2, h) || p + 3 >= s.size() || s[p + 3] != ':' || !digits(s, p + 4, 2, mi) ||
      p + 6 >= s.size() || s[p + 6] != ':' || !digits(s, p + 7, 2, se))
    return std::nullopt;
  // Second 60 is let through for leap seconds; the addition below carries 23:59:60 to midnight of
  // the next day.
  if (h > 23 || mi > 59 || se > 60) return std::nullopt;
  t += hours{h} + minutes{mi} + seconds{se};
  p += 9;
  if (p < s.size() && s[p] == '.') {
    ++p;
    size_t start = p;
    // At most nine digits are taken. A tenth stays in place and is refused below, as no zone
    // starts with a digit.
    long long frac = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9' && p - start < 9) frac = frac * 10 + (s[p++] - '0');
    if (p == start) return std::nullopt;
    // Scales to nanoseconds: ".5" reads as 5 with one digit, and eight more factors of ten make
    // 500000000.
    for (size_t k = p - start; k < 9; ++k) frac *= 10;
    t += nanoseconds{frac};
  }
  if (p == s.size()) return time_point_cast<TimePoint::duration>(t);
  // Zone: "Z", "+13:00", "+1300", "+13", or " +1300 NZDT" (a blank, the offset, an abbreviation).
  bool spaced = false;
  if (s[p] == ' ') {
    spaced = true;
    ++p;
  }
  if (p >= s.size()) return std::nullopt;
  int offMin = 0;
  if (s[p] == 'Z' && !spaced) {
    ++p;
  } else if (s[p] == '+' || s[p] == '-') {
    int sign = s[p] == '-' ? -1 : 1;
    int oh, om = 0;
    if (!digits(s, p + 1, 2, oh)) return std::nullopt;
    p += 3;
    if (p < s.size() && s[p] == ':') {
      if (!digits(s, p + 1, 2, om)) return std::nullopt;
      p += 3;
    } else if (p + 1 < s.size() && s[p] >= '0' && s[p] <= '9') {
      if (!digits(s, p, 2, om)) return std::nullopt;
      p += 2;
    }
    // The sign covers the minutes as well: "-03:30" is -210.
    offMin = sign * (oh * 60 + om);
  } else {
    return std::nullopt;
  }
  // The abbreviation must be letters but is otherwise ignored; the offset alone decides the time.
  if (spaced && p < s.size()) {
    if (s[p] != ' ') return std::nullopt;
    ++p;
    size_t start = p;
    while (p < s.size() && ((s[p] >= 'A' && s[p] <= 'Z') || (s[p] >= 'a' && s[p] <= 'z'))) ++p;
    if (p == start) return std::nullopt;
  }
  // Anything left over refuses the whole text, such as the lone 5 in "+135".
  if (p != s.size()) return std::nullopt;
  // The text holds local time, which is UTC plus the offset, so the offset is taken off.
  t -= minutes{offMin};
  return time_point_cast<TimePoint::duration>(t);
}

std::string NormalizeID(std::string_view id) {
  std::string out(id);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// ---- arguments ----

Arg::Arg(unsigned long v) {
  // A larger value would turn negative in the signed 64-bit field.
  if (v > static_cast<unsigned long>(INT64_MAX)) throw Error("store: argument: unsigned value out of range");
  v_ = static_cast<std::int64_t>(v);
}
Arg::Arg(unsigned long long v) {
  if (v > static_cast<unsigned long long>(INT64_MAX)) throw Error("store: argument: unsigned value out of range");
  v_ = static_cast<std::int64_t>(v);
}

// ---- conversions ----

namespace {

const char* kindName(Cell::Kind k) {
  switch (k) {
    case Cell::Kind::Null: return "NULL";
    case Cell::Kind::Int: return "integer";
    case Cell::Kind::Float: return "real";
    case Cell::Kind::Text: return "text";
    case Cell::Kind::Blob: return "blob";
    case Cell::Kind::Bool: return "boolean";
  }
  return "?";
}

// Never returns, so a case that ends with this call does not fall into the next. Quoted text is
// cut to 64 bytes.
[[noreturn]] void mismatch(const Cell& c, const char* target) {
  if (c.kind == Cell::Kind::Text)
    throw ScanError(fmt::format("cannot convert text \"{}\" to {}", c.s.substr(0, 64), target));
  throw ScanError(fmt::format("cannot convert {} to {}", kindName(c.kind), target));
}

bool parseInt(std::string_view s, long long& out) {
  // from_chars does not accept a leading plus.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // The whole text must be used, so "12abc" fails, as does a number too large for long long.
  return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

bool parseDouble(std::string_view s, double& out) {
  if (s.empty() || s.size() > 128) return false;
  // strtod needs a terminating zero, which a string_view does not promise.
  std::string buf(s);
  char* end = nullptr;
  errno = 0;
  out = std::strtod(buf.c_str(), &end);
  // Besides trailing text this refuses overflow such as "1e999" (errno) and the words "inf" and
  // "nan", which strtod itself accepts.
  return end == buf.c_str() + buf.size() && errno == 0 && std::isfinite(out);
}

// The integer destinations share this; target only names the type in errors. The 9.2e18 bound on
// reals lies just under 2^63, past which the cast would be undefined.
long long toInt64(const Cell& c, const char* target) {
  switch (c.kind) {
    case Cell::Kind::Int: return c.i;
    case Cell::Kind::Bool: return c.i != 0;
    case Cell::Kind::Float:
      // Whole-valued reals (a SUM over a REAL column, 3.0) convert; a fraction would be lost silently.
      if (std::isfinite(c.f) && c.f == std::trunc(c.f) && std::fabs(c.f) < 9.2e18) return (long long)c.f;
      mismatch(c, target);
    case Cell::Kind::Text: {
      long long v;
      if (parseInt(c.s, v)) return v;
      mismatch(c, target);
    }
    case Cell::Kind::Null:
      throw ScanError(fmt::format("NULL into {} (scan into std::optional for a nullable column)", target));
    default: mismatch(c, target);
  }
}

}  // namespace

// Takes every kind of cell. NULL becomes an empty string, so a caller that must tell the two apart
// needs std::optional.
void Decode(const Cell& c, std::string& out) {
  switch (c.kind) {
    case Cell::Kind::Null: out.clear(); return;
    case Cell::Kind::Text:
    case Cell::Kind::Blob: out.assign(c.s); return;
    case Cell::Kind::Int: out = std::to_string(c.i); return;
    case Cell::Kind::Bool: out = c.i ? "true" : "false"; return;
    case Cell::Kind::Float: {
      // Shortest text that reads back the same value; exponent form below 1e-4 and from 1e21 up.
      double a = std::fabs(c.f);
      // Zero is also below 1e-4, so it is kept out of the exponent form.
      if (a != 0 && (a < 1e-4 || a >= 1e21)) out = fmt::format("{:e}", c.f);
      else out = fmt::format("{}", c.f);
      // A whole value reads like an integer: "3.0" becomes "3".
      if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0) out.resize(out.size() - 2);
      return;
    }
  }
}

void Decode(const Cell& c, long& out) { out = static_cast<long>(toInt64(c, "int64")); }
void Decode(const Cell& c, long long& out) { out = toInt64(c, "int64"); }

void Decode(const Cell& c, int& out) {
  long long v = toInt64(c, "int");
  if (v < INT_MIN || v > INT_MAX) throw ScanError(fmt::format("value {} out of range for int", v));
  out = static_cast<int>(v);
}

void Decode(const Cell& c, double& out) {
  switch (c.kind) {
    case Cell::Kind::Float: out = c.f; return;
    case Cell::Kind::Int: out = static_cast<double>(c.i); return;
    case Cell::Kind::Text:
      if (parseDouble(c.s, out)) return;
      mismatch(c, "double");
    case Cell::Kind::Null: throw ScanError("NULL into double (scan into std::optional for a nullable column)");
    default: mismatch(c, "double");
  }
}

void Decode(const Cell& c, bool& out) {
  switch (c.kind) {
    case Cell::Kind::Bool:
    case Cell::Kind::Int:
      // Other integers are refused, so a 2 is not taken for true.
      if (c.i == 0 || c.i == 1) {
        out = c.i == 1;
        return;
      }
      mismatch(c, "bool");
    case Cell::Kind::Text:
      if (c.s == "1" || c.s == "t" || c.s == "true" || c.s == "TRUE") {
        out = true;
        return;
      }
      if (c.s == "0" || c.s == "f" || c.s == "false" || c.s == "FALSE") {
        out = false;
        return;
      }
      mismatch(c, "bool");
    case Cell::Kind::Null: throw ScanError("NULL into bool (scan into std::optional for a nullable column)");
    default: mismatch(c, "bool");
  }
}

// The view points at the cell's own bytes, so it must not be used after they are gone.
void Decode(const Cell& c, std::string_view& out) {
  switch (c.kind) {
    case Cell::Kind::Null: out = {}; return;
    case Cell::Kind::Text: out = c.s; return;
    default: mismatch(c, "text");
  }
}

void Decode(const Cell& c, Bytes& out) {
  switch (c.kind) {
    case Cell::Kind::Null: out.clear(); return;
    case Cell::Kind::Blob:
    case Cell::Kind::Text: out.assign(c.s.begin(), c.s.end()); return;
    default: mismatch(c, "bytes");
  }
}

void Decode(const Cell& c, TimePoint& out) {
  switch (c.kind) {
    // NULL leaves out as it was, neither cleared nor an error, so the caller's initial value
    // stands.
    case Cell::Kind::Null: return;
    case Cell::Kind::Text: {
      auto t = ParseTime(c.s);
      if (!t) throw ScanError(fmt::format("cannot parse \"{}\" as time", c.s.substr(0, 64)));
      out = *t;
      return;
    }
    default: mismatch(c, "time");
  }
}

// ---- rows ----

void Row::failScan(int col, const ScanError& e) {
  // Looking up the name may throw as well; that is swallowed so the conversion error still gets
  // reported, with an empty name.
  std::string name;
  try {
    name = columnName(col);
  } catch (...) {
  }
  throw ScanError(fmt::format("store: scan: column {} ({}): {}", col + 1, name, e.what()));
}

bool Rows::Next() {
  if (!cur_) return false;
  // Remembered for prepareScan, which refuses a scan before the first row or after the last.
  onRow_ = cur_->Next();
  return onRow_;
}

std::vector<std::string> Rows::Columns() const {
  std::vector<std::string> out;
  if (!cur_) return out;
  for (int i = 0, n = cur_->ColumnCount(); i < n; ++i) out.push_back(cur_->ColumnName(i));
  return out;
}

void Rows::prepareScan(size_t n) {
  if (!cur_ || !onRow_) throw Error("store: scan: no current row (call Next first)");
  if (int(n) != cur_->ColumnCount())
    throw ScanError(fmt::format("store: scan: {} destinations for {} columns", n, cur_->ColumnCount()));
}

SingleRow::SingleRow(Rows rows) : rows_(std::move(rows)) {
  try {
    found_ = rows_.Next();
    // With no row there is nothing left to read, so the cursor is closed now; a found row keeps it
    // open for its cells.
    if (!found_) rows_.Close();
  } catch (...) {
    // Held until the scan, so the constructor itself does not throw for a failed step.
    err_ = std::current_exception();
    rows_.Close();
  }
}

void SingleRow::prepareScan(size_t n) {
  // The stored error goes first, or a failed query would look like one that found nothing.
  if (err_) std::rethrow_exception(err_);
  if (!found_) throw NotFound();
  rows_.prepareScan(n);
}

Cell SingleRow::cell(int i) const { return rows_.cell(i); }
std::string SingleRow::columnName(int i) const { return rows_.columnName(i); }

}  // namespace store
