// Unicode-aware text helpers shared by the model rules.
#include "model/text.h"

#include <cstdint>

namespace model {
namespace {

// Length of the UTF-8 sequence starting at s[i] and its code point; an invalid byte is one unit.
size_t decode(std::string_view s, size_t i, char32_t& cp) {
  auto b = static_cast<unsigned char>(s[i]);
  size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    cp = 0xFFFD;
    return 1;
  }
  cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      cp = 0xFFFD;
      return 1;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  return len;
}

bool isSpace(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

std::string TrimSpace(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    char32_t cp;
    size_t n = decode(s, begin, cp);
    if (!isSpace(cp)) break;
    begin += n;
  }
  // Walk forward, remembering where the last non-space character ends.
  size_t end = begin;
  for (size_t i = begin; i < s.size();) {
    char32_t cp;
    size_t n = decode(s, i, cp);
    i += n;
    if (!isSpace(cp)) end = i;
  }
  return std::string(s.substr(begin, end - begin));
}

std::string FirstCodePoints(std::string_view s, size_t n) {
  size_t i = 0;
  for (size_t count = 0; i < s.size() && count < n; ++count) {
    char32_t cp;
    i += decode(s, i, cp);
  }
  return std::string(s.substr(0, i));
}

size_t CodePointCount(std::string_view s) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++count) {
    char32_t cp;
    i += decode(s, i, cp);
  }
  return count;
}

}  // namespace model
