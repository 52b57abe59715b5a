// Our own printf-like formatter for translated texts (see format.h for the placeholder grammar).
#include "i18n/format.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <optional>

namespace i18n {
namespace {

constexpr int kMaxWidth = 64;
constexpr int kMaxPrecision = 20;
constexpr int kDefaultFloatPrecision = 6;

struct Spec {
  bool minus = false;  // left-justify
  bool plus = false;   // always write a sign
  bool space = false;  // a space in place of a plus sign
  bool zero = false;   // pad numbers with zeros
  int width = -1;
  int precision = -1;
  int index = -1;  // explicit 1-based argument index, or -1
  char verb = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of decimal digits at pattern[i]; returns nullopt when there are none. Values are
// capped so that long digit runs cannot overflow; callers reject anything above their limit.
std::optional<int> readNumber(std::string_view p, size_t& i) {
  if (i >= p.size() || !isDigit(p[i])) return std::nullopt;
  long v = 0;
  while (i < p.size() && isDigit(p[i])) {
    if (v < 1000000) v = v * 10 + (p[i] - '0');
    ++i;
  }
  return static_cast<int>(v);
}

// Reads "[n]" at pattern[i]; returns false (and leaves i) when it is not there or malformed.
bool readIndex(std::string_view p, size_t& i, int& index) {
  if (i >= p.size() || p[i] != '[') return false;
  size_t j = i + 1;
  auto n = readNumber(p, j);
  if (!n || j >= p.size() || p[j] != ']' || *n < 1) return false;
  index = *n;
  i = j + 1;
  return true;
}

// Parses one placeholder starting just after its "%". On success sets end to the position after
// the verb. Returns nullopt for anything that is not a placeholder we know.
std::optional<Spec> parseSpec(std::string_view p, size_t start, size_t& end) {
  Spec s;
  size_t i = start;
  for (; i < p.size(); ++i) {
    char c = p[i];
    if (c == '-') s.minus = true;
    else if (c == '+') s.plus = true;
    else if (c == ' ') s.space = true;
    else if (c == '0') s.zero = true;
    else break;
  }
  bool indexed = readIndex(p, i, s.index);
  if (auto w = readNumber(p, i)) s.width = *w;
  if (i < p.size() && p[i] == '.') {
    ++i;
    auto prec = readNumber(p, i);
    s.precision = prec ? *prec : 0;
  }
  if (!indexed && i < p.size() && p[i] == '[') {
    if (!readIndex(p, i, s.index)) return std::nullopt;
  }
  if (i >= p.size()) return std::nullopt;
  s.verb = p[i];
  if (s.verb != 's' && s.verb != 'v' && s.verb != 'd' && s.verb != 'f') return std::nullopt;
  if (s.width > kMaxWidth || s.precision > kMaxPrecision) return std::nullopt;
  end = i + 1;
  return s;
}

size_t countCodePoints(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The first n code points of s.
std::string_view firstCodePoints(std::string_view s, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (count == n) return s.substr(0, i);
      ++count;
    }
  }
  return s;
}

void pad(std::string& out, size_t n, char c) { out.append(n, c); }

void writeText(std::string& out, const Spec& s, std::string_view text) {
  if (s.precision >= 0) text = firstCodePoints(text, static_cast<size_t>(s.precision));
  size_t len = countCodePoints(text);
  size_t fill = s.width > 0 && static_cast<size_t>(s.width) > len ? s.width - len : 0;
  if (!s.minus) pad(out, fill, ' ');
  out.append(text);
  if (s.minus) pad(out, fill, ' ');
}

// Writes a number given as its decimal text (a leading "-" for negatives), applying sign flags,
// width and zero padding. finite=false (nan, inf) never pads with zeros.
void writeNumber(std::string& out, const Spec& s, std::string digits, bool finite = true) {
  std::string sign;
  if (!digits.empty() && digits[0] == '-') {
    sign = "-";
    digits.erase(0, 1);
  } else if (s.plus) {
    sign = "+";
  } else if (s.space) {
    sign = " ";
  }
  size_t len = sign.size() + digits.size();
  size_t fill = s.width > 0 && static_cast<size_t>(s.width) > len ? s.width - len : 0;
  if (s.minus) {
    out += sign;
    out += digits;
    pad(out, fill, ' ');
  } else if (s.zero && finite) {
    out += sign;
    pad(out, fill, '0');
    out += digits;
  } else {
    pad(out, fill, ' ');
    out += sign;
    out += digits;
  }
}

std::string fixed(double v, int precision) { return fmt::format("{:.{}f}", v, precision); }

// A number read from text: the whole text must be a decimal number (optional sign, no spaces).
std::optional<double> parseNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view t = text;
  if (t[0] == '+') t.remove_prefix(1);
  double v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || ptr != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

void writeArg(std::string& out, const Spec& s, const Arg& a) {
  switch (s.verb) {
    case 's':
    case 'v':
      switch (a.kind()) {
        case Arg::Kind::Text: return writeText(out, s, a.text());
        case Arg::Kind::Int: return writeText(out, s, fmt::format("{}", a.asInt()));
        case Arg::Kind::Uint: return writeText(out, s, fmt::format("{}", a.asUint()));
        case Arg::Kind::Float: return writeText(out, s, fmt::format("{}", a.asFloat()));
      }
      return;
    case 'd':
      switch (a.kind()) {
        case Arg::Kind::Text: return writeText(out, s, a.text());
        case Arg::Kind::Int: return writeNumber(out, s, fmt::format("{}", a.asInt()));
        case Arg::Kind::Uint: return writeNumber(out, s, fmt::format("{}", a.asUint()));
        case Arg::Kind::Float: return writeNumber(out, s, fixed(a.asFloat(), 0), std::isfinite(a.asFloat()));
      }
      return;
    case 'f': {
      int precision = s.precision >= 0 ? s.precision : kDefaultFloatPrecision;
      double v = 0;
      switch (a.kind()) {
        case Arg::Kind::Text: {
          auto parsed = parseNumber(a.text());
          if (!parsed) return writeText(out, Spec{.minus = s.minus, .width = s.width}, a.text());
          v = *parsed;
          break;
        }
        case Arg::Kind::Int: v = static_cast<double>(a.asInt()); break;
        case Arg::Kind::Uint: v = static_cast<double>(a.asUint()); break;
        case Arg::Kind::Float: v = a.asFloat(); break;
      }
      return writeNumber(out, s, fixed(v, precision), std::isfinite(v));
    }
  }
}

}  // namespace

std::string Format(std::string_view pattern, std::span<const Arg> args) {
  std::string out;
  out.reserve(pattern.size() + 16 * args.size());
  size_t next = 0;  // 0-based index of the argument the next unindexed placeholder takes
  size_t i = 0;
  while (i < pattern.size()) {
    size_t pct = pattern.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(pattern.substr(i));
      break;
    }
    out.append(pattern.substr(i, pct - i));
    if (pct + 1 < pattern.size() && pattern[pct + 1] == '%') {
      out += '%';
      i = pct + 2;
      continue;
    }
    size_t end = 0;
    auto spec = parseSpec(pattern, pct + 1, end);
    if (!spec) {
      // Not a placeholder: the "%" stands for itself and scanning goes on after it.
      out += '%';
      i = pct + 1;
      continue;
    }
    size_t argIndex = spec->index > 0 ? static_cast<size_t>(spec->index - 1) : next;
    next = argIndex + 1;
    if (argIndex < args.size()) {
      writeArg(out, *spec, args[argIndex]);
    } else {
      out.append(pattern.substr(pct, end - pct));
    }
    i = end;
  }
  return out;
}

}  // namespace i18n
