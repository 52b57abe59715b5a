// Date forms and the Windows-1252 encoder.
#include "money/text.h"
#include "model/money_format.h"
#include "runtime/month_names.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace money {
namespace {

// Checks the shape before the numbers: ten characters, dashes at 4 and 7, digits elsewhere. The
// day is held to 1-31 whatever the month. y, m and d may already be written when the answer is
// false, so callers use them only on true.
bool isoParts(std::string_view s, int& y, int& m, int& d) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (s[i] < '0' || s[i] > '9') return false;
  y = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
  m = (s[5] - '0') * 10 + (s[6] - '0');
  d = (s[8] - '0') * 10 + (s[9] - '0');
  return m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

// Windows-1252's bytes 0x80-0x9F and the characters they stand for (five bytes are undefined).
constexpr std::array<std::uint32_t, 32> kHigh = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The code page's byte for a character, or -1.
int byteOf(std::uint32_t cp) {
  // ASCII and 0xA0-0xFF have the same number in both encodings. U+0080-U+009F don't pass here and
  // aren't in the table either, so they end as -1.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  // The index is the offset from 0x80: the em dash U+2014 is entry 23, which gives 0x97.
  for (size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] != 0 && kHigh[i] == cp) return static_cast<int>(0x80 + i);
  return -1;
}

}  // namespace

std::string dayMonthYear(std::string_view s) {
  int y = 0, m = 0, d = 0;
  if (!isoParts(s, y, m, d)) return std::string(s);
  // The day goes through the number to lose its leading zero ("07" -> "7"); the year is cut from
  // the text and so keeps all four digits.
  return std::to_string(d) + " " + std::string(runtime::monthShortName(m)) + " " + std::string(s.substr(0, 4));
}

std::string ddmmyyyy(std::string_view s) {
  int y = 0, m = 0, d = 0;
  if (!isoParts(s, y, m, d)) return std::string(s);
  return std::string(s.substr(8, 2)) + "/" + std::string(s.substr(5, 2)) + "/" + std::string(s.substr(0, 4));
}

std::string toWindows1252(std::string_view in, std::size_t maxChars) {
  // Plain ASCII, the usual case, is its own encoding.
  if (std::all_of(in.begin(), in.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(in.substr(0, std::min(maxChars, in.size())));
  std::string out;
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(in.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(in.size());
  std::size_t chars = 0;
  // Each pass takes one input character and writes exactly one byte, so the result is never longer
  // than maxChars bytes.
  while (left > 0 && chars < maxChars) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t k = utf8proc_iterate(p, left, &cp);
    ++chars;
    if (k <= 0) {  // not UTF-8: one byte, one unknown character
      out += '?';
      ++p;
      --left;
      continue;
    }
    p += k;
    left -= k;
    int b = byteOf(static_cast<std::uint32_t>(cp));
    if (b < 0) {
      // The base letter: the first character of the canonical decomposition, marks stripped.
      utf8proc_int32_t dec[8];
      int options = 0;
      utf8proc_ssize_t n =
          utf8proc_decompose_char(cp, dec, 8, static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_STRIPMARK),
                                  &options);
      // With marks stripped, U+0101 comes back as the single letter U+0061, whose byte is itself.
      // n is negative on an error, 0 when nothing but a mark was there, and above 8 when dec was
      // too small; in these cases b stays -1 and "?" is written.
      if (n >= 1 && n <= 8) b = byteOf(static_cast<std::uint32_t>(dec[0]));
    }
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

// Not to be run twice: the "&" of an "&amp;" already written would be escaped again. A cut to
// length belongs before it, as a later one could split an entity.
std::string ofxEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '\r' || c == '\n') {
      while (i + 1 < s.size() && (s[i + 1] == '\r' || s[i + 1] == '\n')) ++i;
      out += ' ';
    } else out += c;
  }
  return out;
}

}  // namespace money

namespace money {

std::string dollarsText(std::int64_t cents) { return model::FormatMoneyCents(cents); }

// n times 100 must fit in 64 bits.
std::string formatNZD0(long long n) { return model::FormatMoneyCents(static_cast<std::int64_t>(n) * 100); }

}  // namespace money
