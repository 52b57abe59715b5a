// PostgreSQL functions for SQLite: string_agg (also DISTINCT / ORDER BY through a packed argument),
// concat, concat_ws, greatest/least with PostgreSQL's NULL rules, to_char, date_trunc, AT TIME ZONE,
// interval arithmetic, now()/CURRENT_DATE from the store's clock, casts, and the generate_series table.
#include "store/sqlite/functions.h"

#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>
#include <utf8proc.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/ids.h"
#include "runtime/month_names.h"

namespace store::sqlitefn {
namespace {

using namespace std::chrono;
using Micros = sys_time<microseconds>;

const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

struct Failure {
  std::string msg;
};

std::string_view text(sqlite3_value* v) {
  auto p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return std::string_view(p ? p : "", size_t(sqlite3_value_bytes(v)));
}

Env* env(sqlite3_context* ctx) { return static_cast<Env*>(sqlite3_user_data(ctx)); }

void resultText(sqlite3_context* ctx, const std::string& s) {
  sqlite3_result_text(ctx, s.data(), int(s.size()), SQLITE_TRANSIENT);
}

// Runs a function body, turning exceptions into SQL errors.
template <class F>
void guarded(sqlite3_context* ctx, F&& f) {
  try {
    f();
  } catch (const Failure& e) {
    sqlite3_result_error(ctx, e.msg.c_str(), -1);
  } catch (const std::exception& e) {
    sqlite3_result_error(ctx, e.what(), -1);
  }
}

// ---- time values ----

// A date ("2025-03-01") or an instant (UTC text, or text with an offset).
struct TimeVal {
  bool dateOnly = false;
  sys_days day{};
  Micros t{};
  bool frac = false;
};

std::optional<TimeVal> parseTimeVal(std::string_view s) {
  // A date is read as its calendar day, not through the clock's nanosecond count (which holds
  // only the years 1678-2261), so a date of any year has its own month and day, as on PostgreSQL.
  if (s.size() == 10 && s[4] == '-' && s[7] == '-') {
    int y = 0;
    unsigned m = 0, d = 0;
    bool digits = true;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) digits = digits && s[i] >= '0' && s[i] <= '9';
    if (!digits) return std::nullopt;
    for (size_t i = 0; i < 4; ++i) y = y * 10 + (s[i] - '0');
    m = unsigned((s[5] - '0') * 10 + (s[6] - '0'));
    d = unsigned((s[8] - '0') * 10 + (s[9] - '0'));
    const year_month_day ymd{year{y}, month{m}, day{d}};
    if (!ymd.ok()) return std::nullopt;
    TimeVal v;
    v.dateOnly = true;
    v.day = sys_days{ymd};
    v.t = v.day;
    return v;
  }
  auto tp = ParseTime(s);
  if (!tp) return std::nullopt;
  TimeVal v;
  v.t = floor<microseconds>(*tp);
  if (s.size() == 10) {
    v.dateOnly = true;
    v.day = floor<days>(*tp);
  }
  v.frac = s.size() > 19 && s[19] == '.';
  return v;
}

TimeVal needTime(sqlite3_value* v, const char* fn) {
  if (sqlite3_value_type(v) != SQLITE_TEXT) throw Failure{std::string(fn) + ": expected a date or timestamp text"};
  auto tv = parseTimeVal(text(v));
  if (!tv) throw Failure{fmt::format("{}: cannot read \"{}\" as a date or timestamp", fn, text(v))};
  return *tv;
}

std::string formatDate(year_month_day ymd) {
  return fmt::format("{:04}-{:02}-{:02}", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
}

// "YYYY-MM-DD HH:MM:SS", with ".ffffff" when asked for or when there is a fraction.
std::string formatWall(sys_time<microseconds> t, bool frac) {
  auto d = floor<days>(t);
  hh_mm_ss<microseconds> tod{t - d};
  std::string s = formatDate(year_month_day{d}) +
                  fmt::format(" {:02}:{:02}:{:02}", tod.hours().count(), tod.minutes().count(), tod.seconds().count());
  if (frac || tod.subseconds().count() != 0) s += fmt::format(".{:06}", tod.subseconds().count());
  return s;
}

// The wall time in the application's zone of a value; a date stays itself, a wall time (the result of
// AT TIME ZONE) is taken as it is.
sys_time<microseconds> localWall(const TimeVal& v, const Env* e, bool wall) {
  if (v.dateOnly) return v.day;
  if (wall) return v.t;
  auto lt = e->zone->to_local(v.t);
  return sys_time<microseconds>(lt.time_since_epoch());
}

// ---- intervals ----

struct Interval {
  int months = 0;
  int days = 0;
  double secs = 0;
};

Interval parseInterval(std::string_view s) {
  Interval iv;
  std::vector<std::string> words;
  std::string w;
  for (char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!w.empty()) words.push_back(std::move(w)), w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) words.push_back(w);
  auto bad = [&]() { return Failure{fmt::format("invalid interval \"{}\"", s)}; };
  if (words.empty()) throw bad();
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& n = words[i];
    if (n.find(':') != std::string::npos) {  // hh:mm[:ss]
      int sign = n[0] == '-' ? -1 : 1;
      int h = 0, m = 0;
      double sec = 0;
      if (std::sscanf(n.c_str() + (n[0] == '-' || n[0] == '+'), "%d:%d:%lf", &h, &m, &sec) < 2) throw bad();
      iv.secs += sign * (h * 3600.0 + m * 60.0 + sec);
      continue;
    }
    char* end = nullptr;
    double num = std::strtod(n.c_str(), &end);
    if (end == n.c_str()) throw bad();
    std::string unit = *end ? std::string(end) : (i + 1 < words.size() ? words[++i] : std::string("second"));
    for (auto& c : unit) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (!unit.empty() && unit.back() == 's' && unit != "s") unit.pop_back();
    if (unit == "year" || unit == "yr" || unit == "y") iv.months += int(std::lround(num * 12));
    else if (unit == "month" || unit == "mon") iv.months += int(std::lround(num));
    else if (unit == "week" || unit == "w") iv.days += int(std::lround(num * 7));
    else if (unit == "day" || unit == "d") iv.days += int(std::lround(num));
    else if (unit == "hour" || unit == "hr" || unit == "h") iv.secs += num * 3600;
    else if (unit == "minute" || unit == "min" || unit == "m") iv.secs += num * 60;
    else if (unit == "second" || unit == "sec" || unit == "s") iv.secs += num;
    else throw bad();
  }
  return iv;
}

// Adds whole months to a date, keeping the day but clamping it to the month's last day.
sys_days addMonths(sys_days d, int months) {
  year_month_day ymd{d};
  auto ym = year_month{ymd.year(), ymd.month()} + std::chrono::months{months};
  auto last = year_month_day_last{ym.year(), month_day_last{ym.month()}}.day();
  return sys_days{year_month_day{ym.year(), ym.month(), std::min(ymd.day(), last)}};
}

TimeVal addInterval(TimeVal v, const Interval& iv, int sign) {
  if (v.dateOnly && iv.secs == 0) {
    v.day = addMonths(v.day, sign * iv.months) + days{sign * iv.days};
    v.t = v.day;
    return v;
  }
  Micros t = v.dateOnly ? Micros(v.day) : v.t;
  auto d = floor<days>(t);
  auto tod = t - d;
  d = addMonths(d, sign * iv.months) + days{sign * iv.days};
  t = d + tod + microseconds{std::llround(sign * iv.secs * 1e6)};
  TimeVal out;
  out.t = t;
  out.frac = v.frac;
  return out;
}

std::string formatTimeVal(const TimeVal& v) {
  if (v.dateOnly) return formatDate(year_month_day{v.day});
  return formatWall(v.t, v.frac);
}

// ---- to_char ----

bool startsWith(std::string_view s, size_t i, std::string_view p) { return s.substr(i, p.size()) == p; }
bool startsWithCI(std::string_view s, size_t i, std::string_view p) {
  if (s.size() < i + p.size()) return false;
  for (size_t k = 0; k < p.size(); ++k)
    if (std::toupper(static_cast<unsigned char>(s[i + k])) != p[k]) return false;
  return true;
}

std::string cased(std::string name, int mode) {  // 0 as is (capitalised), 1 upper, 2 lower
  for (auto& c : name)
    c = char(mode == 1   ? std::toupper(static_cast<unsigned char>(c))
             : mode == 2 ? std::tolower(static_cast<unsigned char>(c))
                         : c);
  return name;
}

std::string toCharDate(sys_time<microseconds> t, std::string_view f) {
  auto d = floor<days>(t);
  year_month_day ymd{d};
  hh_mm_ss<microseconds> tod{t - d};
  unsigned wd = weekday{d}.c_encoding();
  int h = int(tod.hours().count());
  std::string out;
  bool fm = false;
  auto num = [&](long v, int width) {
    out += fm ? std::to_string(v) : fmt::format("{:0{}}", v, width);
    fm = false;
  };
  auto name = [&](std::string n, int mode, bool full) {
    n = cased(std::move(n), mode);
    if (full && !fm && n.size() < 9) n.append(9 - n.size(), ' ');
    out += n;
    fm = false;
  };
  for (size_t i = 0; i < f.size();) {
    auto caseOf = [&](size_t len) {
      return std::isupper(static_cast<unsigned char>(f[i + 1]))
                 ? 1
                 : (std::isupper(static_cast<unsigned char>(f[i])) ? 0 : 2);
      (void)len;
    };
    if (startsWith(f, i, "FM") || startsWith(f, i, "fm")) {
      fm = true;
      i += 2;
    } else if (startsWithCI(f, i, "YYYY")) {
      num(int(ymd.year()), 4);
      i += 4;
    } else if (startsWithCI(f, i, "YY")) {
      num(std::abs(int(ymd.year())) % 100, 2);
      i += 2;
    } else if (startsWithCI(f, i, "MONTH")) {
      name(std::string(runtime::monthName(unsigned(ymd.month()))), caseOf(5), true);
      i += 5;
    } else if (startsWithCI(f, i, "MON")) {
      name(std::string(runtime::monthShortName(unsigned(ymd.month()))), caseOf(3), false);
      i += 3;
    } else if (startsWithCI(f, i, "MM")) {
      num(unsigned(ymd.month()), 2);
      i += 2;
    } else if (startsWithCI(f, i, "MI")) {
      num(tod.minutes().count(), 2);
      i += 2;
    } else if (startsWithCI(f, i, "MS")) {
      num(tod.subseconds().count() / 1000, 3);
      i += 2;
    } else if (startsWithCI(f, i, "DAY")) {
      name(kDays[wd], caseOf(3), true);
      i += 3;
    } else if (startsWithCI(f, i, "DY")) {
      name(std::string(kDays[wd]).substr(0, 3), caseOf(2), false);
      i += 2;
    } else if (startsWithCI(f, i, "DD")) {
      num(unsigned(ymd.day()), 2);
      i += 2;
    } else if (startsWithCI(f, i, "HH24")) {
      num(h, 2);
      i += 4;
    } else if (startsWithCI(f, i, "HH12")) {
      num(h % 12 == 0 ? 12 : h % 12, 2);
      i += 4;
    } else if (startsWithCI(f, i, "HH")) {
      num(h % 12 == 0 ? 12 : h % 12, 2);
      i += 2;
    } else if (startsWithCI(f, i, "SS")) {
      num(tod.seconds().count(), 2);
      i += 2;
    } else if (startsWithCI(f, i, "US")) {
      num(tod.subseconds().count(), 6);
      i += 2;
    } else if (startsWith(f, i, "AM") || startsWith(f, i, "PM")) {
      out += h < 12 ? "AM" : "PM";
      i += 2;
    } else if (startsWith(f, i, "am") || startsWith(f, i, "pm")) {
      out += h < 12 ? "am" : "pm";
      i += 2;
    } else if (f[i] == '"') {
      size_t j = f.find('"', i + 1);
      if (j == std::string_view::npos) j = f.size();
      out += f.substr(i + 1, j - i - 1);
      i = j + 1;
    } else {
      out += f[i++];
    }
  }
  return out;
}

// Numeric templates: 9 (digit), 0 (digit, zero kept), ',' or G (group separator), '.' or D (decimal
// point), FM (no padding, trailing 9-place zeros dropped); other characters (such as $) as written.
std::string toCharNumber(double v, std::string_view f) {
  bool fm = false;
  if (f.size() >= 2 && (f.substr(0, 2) == "FM" || f.substr(0, 2) == "fm")) {
    fm = true;
    f.remove_prefix(2);
  }
  auto isBody = [](char c) { return c == '9' || c == '0' || c == ',' || c == '.' || c == 'D' || c == 'G'; };
  size_t b = 0;
  while (b < f.size() && !isBody(f[b])) ++b;
  size_t e = f.size();
  while (e > b && !isBody(f[e - 1])) --e;
  std::string prefix(f.substr(0, b)), body(f.substr(b, e - b)), suffix(f.substr(e));
  size_t dot = body.find_first_of(".D");
  std::string intPat = body.substr(0, dot), fracPat = dot == std::string::npos ? "" : body.substr(dot + 1);
  int fracDigits = int(std::count_if(fracPat.begin(), fracPat.end(), [](char c) { return c == '9' || c == '0'; }));
  int intSlots = int(std::count_if(intPat.begin(), intPat.end(), [](char c) { return c == '9' || c == '0'; }));
  size_t firstZero = intPat.find('0');
  int minInt = firstZero == std::string::npos ? 0
                                              : int(std::count_if(intPat.begin() + long(firstZero), intPat.end(),
                                                                  [](char c) { return c == '9' || c == '0'; }));
  bool neg = v < 0;
  // Round half away from zero on the decimal text of the value.
  std::string digits = fmt::format("{:.{}f}", std::fabs(v) + (std::fabs(v) * 1e-15), fracDigits);
  size_t p = digits.find('.');
  std::string ip = p == std::string::npos ? digits : digits.substr(0, p);
  std::string fp = p == std::string::npos ? "" : digits.substr(p + 1);
  if (ip == "0" && (dot != std::string::npos || intSlots == 0)) ip.clear();
  if (ip.empty() && dot == std::string::npos) ip = "0";
  while (int(ip.size()) < minInt) ip.insert(ip.begin(), '0');
  if (intPat.find_first_of(",G") != std::string::npos) {
    std::string g;
    for (size_t i = 0; i < ip.size(); ++i) {
      if (i > 0 && (ip.size() - i) % 3 == 0) g += ',';
      g += ip[i];
    }
    ip = g;
  }
  if (fm) {
    for (int k = int(fracPat.size()) - 1, d = int(fp.size()) - 1; k >= 0 && d >= 0; --k) {
      if (fracPat[size_t(k)] == '0') break;
      if (fracPat[size_t(k)] == '9') {
        if (fp[size_t(d)] != '0') break;
        fp.pop_back();
        --d;
      }
    }
  }
  std::string num = ip + (dot != std::string::npos ? "." + fp : "");
  if (neg && num.find_first_not_of("0.,") != std::string::npos) num = "-" + num;
  if (!fm) {
    size_t width = size_t(intSlots) + size_t(std::count(intPat.begin(), intPat.end(), ',')) +
                   (dot != std::string::npos ? 1 + size_t(fracDigits) : 0) + 1;
    if (num.size() < width) num.insert(0, width - num.size(), ' ');
  }
  return prefix + num + suffix;
}

void toCharFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  guarded(ctx, [&] {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
      sqlite3_result_null(ctx);
      return;
    }
    std::string_view f = text(argv[1]);
    bool wall = argc > 2 && sqlite3_value_int(argv[2]) != 0;
    int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_TEXT) {
      if (auto tv = parseTimeVal(text(argv[0]))) {
        resultText(ctx, toCharDate(localWall(*tv, env(ctx), wall), f));
        return;
      }
    }
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT || type == SQLITE_TEXT) {
      double v = sqlite3_value_double(argv[0]);
      if (type == SQLITE_TEXT) {
        char* end = nullptr;
        std::string s(text(argv[0]));
        v = std::strtod(s.c_str(), &end);
        if (s.empty() || *end) throw Failure{fmt::format("to_char: cannot format \"{}\"", s)};
      }
      resultText(ctx, toCharNumber(v, f));
      return;
    }
    throw Failure{"to_char: unsupported value"};
  });
}

void dateTruncFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  guarded(ctx, [&] {
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
      sqlite3_result_null(ctx);
      return;
    }
    std::string unit(text(argv[0]));
    for (auto& c : unit) c = char(std::tolower(static_cast<unsigned char>(c)));
    TimeVal v = needTime(argv[1], "date_trunc");
    bool wall = argc > 2 && sqlite3_value_int(argv[2]) != 0;
    auto lt = localWall(v, env(ctx), wall);
    sys_days d = floor<days>(lt);
    year_month_day ymd{d};
    if (unit == "day") return resultText(ctx, formatDate(ymd));
    if (unit == "week") return resultText(ctx, formatDate(year_month_day{d - (weekday{d} - Monday)}));
    if (unit == "month") return resultText(ctx, formatDate(ymd.year() / ymd.month() / 1));
    if (unit == "quarter") {
      unsigned m = (unsigned(ymd.month()) - 1) / 3 * 3 + 1;
      return resultText(ctx, formatDate(ymd.year() / month{m} / 1));
    }
    if (unit == "year") return resultText(ctx, formatDate(ymd.year() / January / 1));
    sys_time<microseconds> cut;
    if (unit == "hour") cut = floor<hours>(lt);
    else if (unit == "minute") cut = floor<minutes>(lt);
    else if (unit == "second") cut = floor<seconds>(lt);
    else throw Failure{"date_trunc: unsupported unit \"" + unit + "\""};
    if (v.dateOnly || wall) return resultText(ctx, formatWall(cut, false));
    // Back from the application's zone to the stored UTC form.
    auto utc = env(ctx)->zone->to_sys(date::local_time<microseconds>(cut.time_since_epoch()), date::choose::earliest);
    resultText(ctx, formatWall(utc, false));
  });
}

void atTimeZoneFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  guarded(ctx, [&] {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
      sqlite3_result_null(ctx);
      return;
    }
    TimeVal v = needTime(argv[0], "AT TIME ZONE");
    const date::time_zone* z;
    try {
      z = date::locate_zone(std::string(text(argv[1])));
    } catch (const std::exception&) {
      throw Failure{fmt::format("AT TIME ZONE: unknown time zone \"{}\"", text(argv[1]))};
    }
    Micros t = v.dateOnly ? Micros(v.day) : v.t;
    auto lt = z->to_local(t);
    resultText(ctx, formatWall(sys_time<microseconds>(lt.time_since_epoch()), false));
  });
}

void addIntervalFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  guarded(ctx, [&] {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
      sqlite3_result_null(ctx);
      return;
    }
    TimeVal v = needTime(argv[0], "interval arithmetic");
    Interval iv = parseInterval(text(argv[1]));
    resultText(ctx, formatTimeVal(addInterval(v, iv, sqlite3_value_int(argv[2]) < 0 ? -1 : 1)));
  });
}

TimePoint stmtTime(const Env* e) { return e->txTime != TimePoint{} ? e->txTime : e->clock->Now(); }

void nowFn(sqlite3_context* ctx, int, sqlite3_value**) { resultText(ctx, FormatTime(stmtTime(env(ctx)))); }

void currentDateFn(sqlite3_context* ctx, int, sqlite3_value**) {
  guarded(ctx, [&] {
    auto lt = env(ctx)->zone->to_local(floor<microseconds>(stmtTime(env(ctx))));
    resultText(ctx, formatDate(year_month_day{sys_days{floor<days>(lt).time_since_epoch()}}));
  });
}

// "YYYY-MM-DD" naming a real day: a date already, which the cast gives back as it is. The cast
// runs once per row where a date parameter is compared inside a join, so it skips the parse.
bool isPlainDate(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  int part[3] = {0, 0, 0};
  for (size_t i = 0, k = 0; i < 10; ++i) {
    if (i == 4 || i == 7) {
      ++k;
      continue;
    }
    if (s[i] < '0' || s[i] > '9') return false;
    part[k] = part[k] * 10 + (s[i] - '0');
  }
  return part[0] >= 1 && year_month_day{year{part[0]}, month{unsigned(part[1])}, day{unsigned(part[2])}}.ok();
}

void toDateFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  guarded(ctx, [&] {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
      sqlite3_result_null(ctx);
      return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT && isPlainDate(text(argv[0]))) {
      sqlite3_result_value(ctx, argv[0]);
      return;
    }
    TimeVal v = needTime(argv[0], "date");
    resultText(ctx, formatDate(year_month_day{floor<days>(localWall(v, env(ctx), false))}));
  });
}

// set_config(name, value, is_local): the value. A scope's settings are bound to its statements
// (see the rewriter's current_setting), and SQLite has no row policies for a setting to open.
void setConfigFn(sqlite3_context* ctx, int, sqlite3_value** argv) { sqlite3_result_value(ctx, argv[1]); }

void toIntFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  guarded(ctx, [&] {
    switch (sqlite3_value_type(argv[0])) {
      case SQLITE_NULL: sqlite3_result_null(ctx); return;
      case SQLITE_INTEGER: sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0])); return;
      case SQLITE_FLOAT: {
        double d = sqlite3_value_double(argv[0]);
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18) throw Failure{"integer out of range"};
        sqlite3_result_int64(ctx, std::llround(d));
        return;
      }
      default: {
        std::string s(text(argv[0]));
        char* end = nullptr;
        errno = 0;
        long long i = std::strtoll(s.c_str(), &end, 10);
        if (!s.empty() && !*end && errno == 0) {
          sqlite3_result_int64(ctx, i);
          return;
        }
        double d = std::strtod(s.c_str(), &end);
        if (s.empty() || *end || !std::isfinite(d))
          throw Failure{fmt::format("invalid input syntax for type integer: \"{}\"", s)};
        sqlite3_result_int64(ctx, std::llround(d));
      }
    }
  });
}

// lower() and upper() over every Unicode letter, as PostgreSQL's do in a UTF-8 database (SQLite's
// own change only ASCII): each code point through its simple case mapping. Bytes that are not
// valid UTF-8 pass through unchanged; NULL stays NULL.
template <bool Upper>
void caseFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string_view in = text(argv[0]);
  // Most text is ASCII: map it byte by byte, and hand back the value itself when nothing changes.
  bool ascii = true, changes = false;
  for (char c : in) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
    changes = changes || (Upper ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z'));
  }
  if (ascii && !changes && sqlite3_value_type(argv[0]) == SQLITE_TEXT) return sqlite3_result_value(ctx, argv[0]);
  std::string out;
  out.reserve(in.size());
  if (ascii) {
    for (char c : in)
      out += Upper ? (c >= 'a' && c <= 'z' ? char(c - 32) : c) : (c >= 'A' && c <= 'Z' ? char(c + 32) : c);
    return resultText(ctx, out);
  }
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(in.data());
  utf8proc_ssize_t left = utf8proc_ssize_t(in.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {
      out += char(*p);
      ++p;
      --left;
      continue;
    }
    if (cp < 0x80) {
      char c = char(cp);
      out += Upper ? (c >= 'a' && c <= 'z' ? char(c - 32) : c) : (c >= 'A' && c <= 'Z' ? char(c + 32) : c);
    } else {
      utf8proc_uint8_t buf[4];
      // ß has no one-letter capital in the C library's table that PostgreSQL uses: it stays.
      utf8proc_int32_t mapped = Upper ? (cp == 0xDF ? cp : utf8proc_toupper(cp)) : utf8proc_tolower(cp);
      utf8proc_ssize_t w = utf8proc_encode_char(mapped, buf);
      out.append(reinterpret_cast<const char*>(buf), size_t(w));
    }
    p += n;
    left -= n;
  }
  resultText(ctx, out);
}

void uuidFn(sqlite3_context* ctx, int, sqlite3_value**) {
  guarded(ctx, [&] { resultText(ctx, runtime::New()); });
}

// ---- greatest / least: NULL arguments are ignored; all NULL gives NULL ----

int rank(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return 1;
    case SQLITE_TEXT: return 2;
    default: return 3;
  }
}

int compare(sqlite3_value* a, sqlite3_value* b) {
  int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 1) {
    if (sqlite3_value_type(a) == SQLITE_INTEGER && sqlite3_value_type(b) == SQLITE_INTEGER) {
      auto x = sqlite3_value_int64(a), y = sqlite3_value_int64(b);
      return x < y ? -1 : x > y;
    }
    double x = sqlite3_value_double(a), y = sqlite3_value_double(b);
    return x < y ? -1 : x > y;
  }
  const void* pa = ra == 2 ? static_cast<const void*>(sqlite3_value_text(a)) : sqlite3_value_blob(a);
  const void* pb = ra == 2 ? static_cast<const void*>(sqlite3_value_text(b)) : sqlite3_value_blob(b);
  int na = sqlite3_value_bytes(a), nb = sqlite3_value_bytes(b);
  int c = std::memcmp(pa ? pa : "", pb ? pb : "", size_t(std::min(na, nb)));
  return c != 0 ? c : (na < nb ? -1 : na > nb);
}

template <int Sign>
void extremeFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  sqlite3_value* best = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) continue;
    if (!best || compare(argv[i], best) * Sign > 0) best = argv[i];
  }
  if (best) sqlite3_result_value(ctx, best);
  else sqlite3_result_null(ctx);
}

void concatWsFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string sep(text(argv[0])), out;
  bool first = true;
  for (int i = 1; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) continue;
    if (!first) out += sep;
    out += text(argv[i]);
    first = false;
  }
  resultText(ctx, out);
}

void concatFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  std::string out;
  for (int i = 0; i < argc; ++i)
    if (sqlite3_value_type(argv[i]) != SQLITE_NULL) out += text(argv[i]);
  resultText(ctx, out);
}

// ---- string_agg ----

struct AggState {
  std::string* acc;
};

void stringAggStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  auto* st = static_cast<AggState*>(sqlite3_aggregate_context(ctx, sizeof(AggState)));
  if (!st) return sqlite3_result_error_nomem(ctx);
  if (!st->acc) {
    st->acc = new std::string();
  } else if (sqlite3_value_type(argv[1]) != SQLITE_NULL) {
    *st->acc += text(argv[1]);
  }
  *st->acc += text(argv[0]);
}

void stringAggFinal(sqlite3_context* ctx) {
  auto* st = static_cast<AggState*>(sqlite3_aggregate_context(ctx, 0));
  if (!st || !st->acc) return sqlite3_result_null(ctx);
  resultText(ctx, *st->acc);
  delete st->acc;
  st->acc = nullptr;
}

// Packed arguments of string_agg with DISTINCT or ORDER BY: value, separator, directions, sort keys.
struct Val {
  int type = SQLITE_NULL;
  std::int64_t i = 0;
  double f = 0;
  std::string s;
};

void packVal(std::string& out, sqlite3_value* v) {
  int t = sqlite3_value_type(v);
  out += char(t);
  if (t == SQLITE_INTEGER) {
    auto i = sqlite3_value_int64(v);
    out.append(reinterpret_cast<const char*>(&i), 8);
  } else if (t == SQLITE_FLOAT) {
    double d = sqlite3_value_double(v);
    out.append(reinterpret_cast<const char*>(&d), 8);
  } else if (t != SQLITE_NULL) {
    std::string_view s = t == SQLITE_TEXT ? text(v)
                                          : std::string_view(static_cast<const char*>(sqlite3_value_blob(v))
                                                                 ? static_cast<const char*>(sqlite3_value_blob(v))
                                                                 : "",
                                                             size_t(sqlite3_value_bytes(v)));
    std::uint32_t n = std::uint32_t(s.size());
    out.append(reinterpret_cast<const char*>(&n), 4);
    out.append(s);
  }
}

std::vector<Val> unpack(std::string_view p) {
  std::vector<Val> vals;
  size_t i = 0;
  while (i < p.size()) {
    Val v;
    v.type = static_cast<unsigned char>(p[i++]);
    if (v.type == SQLITE_INTEGER) {
      std::memcpy(&v.i, p.data() + i, 8);
      i += 8;
    } else if (v.type == SQLITE_FLOAT) {
      std::memcpy(&v.f, p.data() + i, 8);
      i += 8;
    } else if (v.type != SQLITE_NULL) {
      std::uint32_t n;
      std::memcpy(&n, p.data() + i, 4);
      i += 4;
      v.s.assign(p.substr(i, n));
      i += n;
    }
    vals.push_back(std::move(v));
  }
  return vals;
}

void aggPackFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  std::string out;
  for (int i = 0; i < argc; ++i) packVal(out, argv[i]);
  sqlite3_result_blob(ctx, out.data(), int(out.size()), SQLITE_TRANSIENT);
}

struct PackedState {
  std::vector<std::vector<Val>>* rows;
};

void packedAggStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* st = static_cast<PackedState*>(sqlite3_aggregate_context(ctx, sizeof(PackedState)));
  if (!st) return sqlite3_result_error_nomem(ctx);
  if (!st->rows) st->rows = new std::vector<std::vector<Val>>();
  auto p = static_cast<const char*>(sqlite3_value_blob(argv[0]));
  auto vals = unpack(std::string_view(p ? p : "", size_t(sqlite3_value_bytes(argv[0]))));
  if (vals.size() < 3 || vals[0].type == SQLITE_NULL) return;
  st->rows->push_back(std::move(vals));
}

int compareVal(const Val& a, const Val& b) {
  auto r = [](const Val& v) {
    return v.type == SQLITE_INTEGER || v.type == SQLITE_FLOAT ? 1 : v.type == SQLITE_TEXT ? 2 : 3;
  };
  if (r(a) != r(b)) return r(a) < r(b) ? -1 : 1;
  if (r(a) == 1) {
    double x = a.type == SQLITE_INTEGER ? double(a.i) : a.f, y = b.type == SQLITE_INTEGER ? double(b.i) : b.f;
    if (a.type == SQLITE_INTEGER && b.type == SQLITE_INTEGER) return a.i < b.i ? -1 : a.i > b.i;
    return x < y ? -1 : x > y;
  }
  return a.s.compare(b.s) < 0 ? -1 : a.s.compare(b.s) > 0;
}

std::string valText(const Val& v) {
  if (v.type == SQLITE_INTEGER) return std::to_string(v.i);
  if (v.type == SQLITE_FLOAT) {
    Cell c;
    c.kind = Cell::Kind::Float;
    c.f = v.f;
    std::string s;
    Decode(c, s);
    return s;
  }
  return v.s;
}

void packedAggFinal(sqlite3_context* ctx) {
  auto* st = static_cast<PackedState*>(sqlite3_aggregate_context(ctx, 0));
  if (!st || !st->rows) return sqlite3_result_null(ctx);
  auto& rows = *st->rows;
  std::string dirs = rows.front()[2].s;
  std::stable_sort(rows.begin(), rows.end(), [&](const std::vector<Val>& a, const std::vector<Val>& b) {
    for (size_t k = 0; k * 2 < dirs.size() && 3 + k < a.size() && 3 + k < b.size(); ++k) {
      bool desc = dirs[k * 2] == 'd';
      char nulls = dirs[k * 2 + 1];
      bool nullsFirst = nulls == 'f' || (nulls == '-' && desc);
      const Val &x = a[3 + k], &y = b[3 + k];
      bool xn = x.type == SQLITE_NULL, yn = y.type == SQLITE_NULL;
      if (xn || yn) {
        if (xn && yn) continue;
        return xn ? nullsFirst : !nullsFirst;
      }
      int c = compareVal(x, y);
      if (c != 0) return desc ? c > 0 : c < 0;
    }
    return false;
  });
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0 && rows[i][1].type != SQLITE_NULL) out += valText(rows[i][1]);
    out += valText(rows[i][0]);
  }
  delete st->rows;
  st->rows = nullptr;
  resultText(ctx, out);
}

// ---- tb_series: generate_series over integers, dates and timestamps ----

struct SeriesTab {
  sqlite3_vtab base;
};

struct SeriesCursor {
  sqlite3_vtab_cursor base;
  bool numeric = true;
  std::int64_t cur = 0, stop = 0, step = 1;
  TimeVal tcur, tstop;
  Interval iv;
  int sign = 1;
  bool eof = true;
  std::int64_t rowid = 0;
};

int seriesConnect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**) {
  int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(value, start HIDDEN, stop HIDDEN, step HIDDEN)");
  if (rc != SQLITE_OK) return rc;
  auto* t = new SeriesTab();
  *out = &t->base;
  return SQLITE_OK;
}

int seriesDisconnect(sqlite3_vtab* v) {
  delete reinterpret_cast<SeriesTab*>(v);
  return SQLITE_OK;
}

int seriesBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
  int idx[3] = {-1, -1, -1};
  for (int i = 0; i < info->nConstraint; ++i) {
    auto& c = info->aConstraint[i];
    if (c.iColumn < 1 || c.iColumn > 3 || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
    if (!c.usable) return SQLITE_CONSTRAINT;
    idx[c.iColumn - 1] = i;
  }
  if (idx[0] < 0 || idx[1] < 0) return SQLITE_CONSTRAINT;
  int n = 0, mask = 0;
  for (int k = 0; k < 3; ++k) {
    if (idx[k] < 0) continue;
    info->aConstraintUsage[idx[k]].argvIndex = ++n;
    info->aConstraintUsage[idx[k]].omit = 1;
    mask |= 1 << k;
  }
  info->idxNum = mask;
  info->estimatedCost = 10;
  info->estimatedRows = 100;
  return SQLITE_OK;
}

int seriesOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  auto* c = new SeriesCursor();
  *out = &c->base;
  return SQLITE_OK;
}

int seriesClose(sqlite3_vtab_cursor* c) {
  delete reinterpret_cast<SeriesCursor*>(c);
  return SQLITE_OK;
}

bool timeBefore(const TimeVal& a, const TimeVal& b) {
  Micros x = a.dateOnly ? Micros(a.day) : a.t, y = b.dateOnly ? Micros(b.day) : b.t;
  return x < y;
}

void seriesCheckEnd(SeriesCursor* c) {
  if (c->numeric) c->eof = c->step > 0 ? c->cur > c->stop : c->cur < c->stop;
  else c->eof = c->sign > 0 ? timeBefore(c->tstop, c->tcur) : timeBefore(c->tcur, c->tstop);
}

int seriesFilter(sqlite3_vtab_cursor* cur, int mask, const char*, int argc, sqlite3_value** argv) {
  auto* c = reinterpret_cast<SeriesCursor*>(cur);
  auto setErr = [&](const std::string& m) {
    sqlite3_free(cur->pVtab->zErrMsg);
    cur->pVtab->zErrMsg = sqlite3_mprintf("%s", m.c_str());
    return SQLITE_ERROR;
  };
  c->rowid = 1;
  c->eof = true;
  sqlite3_value* start = argv[0];
  sqlite3_value* stop = argv[1];
  sqlite3_value* step = (mask & 4) && argc > 2 ? argv[2] : nullptr;
  if (sqlite3_value_type(start) == SQLITE_NULL || sqlite3_value_type(stop) == SQLITE_NULL) return SQLITE_OK;
  if (sqlite3_value_type(start) == SQLITE_INTEGER || sqlite3_value_type(start) == SQLITE_FLOAT) {
    c->numeric = true;
    c->cur = sqlite3_value_int64(start);
    c->stop = sqlite3_value_int64(stop);
    c->step = step ? sqlite3_value_int64(step) : 1;
    if (c->step == 0) return setErr("generate_series: step size cannot equal zero");
  } else {
    c->numeric = false;
    auto a = parseTimeVal(text(start)), b = parseTimeVal(text(stop));
    if (!a || !b) return setErr("generate_series: start and stop must be dates or timestamps");
    try {
      c->iv = parseInterval(step ? text(step) : std::string_view("1 day"));
    } catch (const Failure& f) {
      return setErr("generate_series: " + f.msg);
    }
    if (c->iv.months == 0 && c->iv.days == 0 && c->iv.secs == 0)
      return setErr("generate_series: step size cannot equal zero");
    c->sign = (c->iv.months < 0 || c->iv.days < 0 || c->iv.secs < 0) ? -1 : 1;
    c->tcur = *a;
    c->tstop = *b;
    if (c->tcur.dateOnly && c->iv.secs != 0) {
      c->tcur.t = Micros(c->tcur.day);
      c->tcur.dateOnly = false;
    }
  }
  seriesCheckEnd(c);
  return SQLITE_OK;
}

int seriesNext(sqlite3_vtab_cursor* cur) {
  auto* c = reinterpret_cast<SeriesCursor*>(cur);
  if (c->numeric) c->cur += c->step;
  else c->tcur = addInterval(c->tcur, c->iv, 1);
  ++c->rowid;
  seriesCheckEnd(c);
  return SQLITE_OK;
}

int seriesEof(sqlite3_vtab_cursor* cur) { return reinterpret_cast<SeriesCursor*>(cur)->eof; }

int seriesColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int col) {
  auto* c = reinterpret_cast<SeriesCursor*>(cur);
  if (col != 0) {
    sqlite3_result_null(ctx);
    return SQLITE_OK;
  }
  if (c->numeric) sqlite3_result_int64(ctx, c->cur);
  else resultText(ctx, formatTimeVal(c->tcur));
  return SQLITE_OK;
}

int seriesRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* out) {
  *out = reinterpret_cast<SeriesCursor*>(cur)->rowid;
  return SQLITE_OK;
}

sqlite3_module seriesModule() {
  sqlite3_module m{};
  m.xConnect = seriesConnect;
  m.xBestIndex = seriesBestIndex;
  m.xDisconnect = seriesDisconnect;
  m.xOpen = seriesOpen;
  m.xClose = seriesClose;
  m.xFilter = seriesFilter;
  m.xNext = seriesNext;
  m.xEof = seriesEof;
  m.xColumn = seriesColumn;
  m.xRowid = seriesRowid;
  return m;
}

const sqlite3_module kSeriesModule = seriesModule();

}  // namespace

// array_to_string(list, separator): a list column as SQLite keeps it (a JSON array of texts) as
// one text, its text elements joined by the separator; other elements are left out, as
// PostgreSQL leaves out NULLs. A value that is no JSON array is returned as it is.
void arrayToStringFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string_view in = text(argv[0]), sep = text(argv[1]);
  size_t i = 0;
  auto ws = [&] {
    while (i < in.size() && (in[i] == ' ' || in[i] == '\n' || in[i] == '\t' || in[i] == '\r')) ++i;
  };
  auto asIs = [&] { sqlite3_result_value(ctx, argv[0]); };
  ws();
  if (i >= in.size() || in[i] != '[') return asIs();
  ++i;
  std::string out;
  bool first = true;
  for (;;) {
    ws();
    if (i >= in.size()) return asIs();
    if (in[i] == ']') break;
    if (in[i] == '"') {
      if (!first) out += sep;
      first = false;
      std::string& item = out;
      for (++i; i < in.size() && in[i] != '"'; ++i) {
        if (in[i] != '\\') {
          item += in[i];
          continue;
        }
        if (++i >= in.size()) return asIs();
        switch (in[i]) {
          case 'n': item += '\n'; break;
          case 't': item += '\t'; break;
          case 'r': item += '\r'; break;
          case 'b': item += '\b'; break;
          case 'f': item += '\f'; break;
          case 'u': {
            auto hex4 = [&](size_t at) -> long {
              if (at + 4 > in.size()) return -1;
              unsigned v = 0;
              auto [p, ec] = std::from_chars(in.data() + at, in.data() + at + 4, v, 16);
              return ec == std::errc() && p == in.data() + at + 4 ? long(v) : -1;
            };
            long cp = hex4(i + 1);
            if (cp < 0) return asIs();
            i += 4;
            if (cp >= 0xD800 && cp < 0xDC00 && i + 2 < in.size() && in[i + 1] == '\\' && in[i + 2] == 'u') {
              long lo = hex4(i + 3);
              if (lo < 0xDC00 || lo > 0xDFFF) return asIs();
              cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
              i += 6;
            }
            utf8proc_uint8_t buf[4];
            item.append(reinterpret_cast<const char*>(buf), size_t(utf8proc_encode_char(utf8proc_int32_t(cp), buf)));
            break;
          }
          default: item += in[i];
        }
      }
      if (i >= in.size()) return asIs();
      ++i;
    } else {
      // A number, true, false or null: skipped.
      while (i < in.size() && in[i] != ',' && in[i] != ']') ++i;
    }
    ws();
    if (i < in.size() && in[i] == ',') ++i;
  }
  resultText(ctx, out);
}

void Register(sqlite3* db, Env* e) {
  const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  const int vol = SQLITE_UTF8;
  struct Scalar {
    const char* name;
    int args;
    int flags;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
  };
  const Scalar scalars[] = {
      {"gen_random_uuid", 0, vol, uuidFn},
      {"greatest", -1, det, extremeFn<1>},
      {"least", -1, det, extremeFn<-1>},
      {"concat_ws", -1, det, concatWsFn},
      {"concat", -1, det, concatFn},
      {"to_char", 2, det, toCharFn},
      {"to_char", 3, det, toCharFn},
      {"date_trunc", 2, det, dateTruncFn},
      {"date_trunc", 3, det, dateTruncFn},
      {"tb_at_time_zone", 2, det, atTimeZoneFn},
      {"tb_add_interval", 3, det, addIntervalFn},
      {"tb_now", 0, vol, nowFn},
      {"tb_current_date", 0, vol, currentDateFn},
      {"tb_date", 1, det, toDateFn},
      {"tb_int", 1, det, toIntFn},
      {"set_config", 3, vol, setConfigFn},
      {"tb_agg_pack", -1, det, aggPackFn},
      {"lower", 1, det, caseFn<false>},
      {"upper", 1, det, caseFn<true>},
      // The search fold of both databases (PostgreSQL's is a function of the migrations).
      {"tb_fold", 1, det, caseFn<false>},
      {"array_to_string", 2, det, arrayToStringFn},
  };
  for (const auto& s : scalars) {
    if (sqlite3_create_function_v2(db, s.name, s.args, s.flags, e, s.fn, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw Error(fmt::format("sqlitestore: register {}: {}", s.name, sqlite3_errmsg(db)));
  }
  if (sqlite3_create_function_v2(db, "string_agg", 2, det, e, nullptr, stringAggStep, stringAggFinal, nullptr) !=
          SQLITE_OK ||
      sqlite3_create_function_v2(db, "tb_string_agg", 1, det, e, nullptr, packedAggStep, packedAggFinal, nullptr) !=
          SQLITE_OK)
    throw Error(fmt::format("sqlitestore: register string_agg: {}", sqlite3_errmsg(db)));
  if (sqlite3_create_module_v2(db, "tb_series", &kSeriesModule, e, nullptr) != SQLITE_OK)
    throw Error(fmt::format("sqlitestore: register tb_series: {}", sqlite3_errmsg(db)));
}

}  // namespace store::sqlitefn
