// Base64 and PEM.
#include "runtime/encoding.h"

#include <cstdint>

namespace runtime {
namespace {
// A character's position in the table is its six-bit value. value() below inverts this table
// alone, so text from kURL that holds '-' or '_' does not decode here.
constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kURL[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Packs three bytes into 24 bits and writes them as four characters. The alphabet needs 64
// entries, since the six-bit groups index it unchecked. Empty input gives an empty string.
std::string encode(std::string_view in, const char* alphabet) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    // The cast to uint8_t comes first because plain char may be signed: 0xfb would widen to a
    // negative number and give an index outside the alphabet.
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  size_t rest = in.size() - i;
  // The left-over bits are filled with zeros: "f" (0x66) becomes 25 and 32, giving "Zg==". Two
  // bytes leave two zero bits and take one '='.
  if (rest == 1) {
    uint32_t v = uint8_t(in[i]) << 16;
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Returns -1 for '=' too, which is how padding in a wrong place gets refused.
int value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}
}  // namespace

std::string base64Encode(std::string_view bytes) { return encode(bytes, kStd); }
std::string base64URLEncode(std::string_view bytes) { return encode(bytes, kURL); }

std::optional<std::string> base64Decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c == '\r' || c == '\n') continue;
    clean += c;
  }
  // Whole groups of four from here on, so the loop can look at clean[i + 3] without a range check.
  if (clean.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(clean.size() / 4 * 3);
  for (size_t i = 0; i < clean.size(); i += 4) {
    bool last = i + 4 == clean.size();
    int pad = 0;
    // Only the last group may be padded: "Zg==" has pad 2 and yields one byte, "Zm8=" has pad 1
    // and yields two.
    if (last && clean[i + 3] == '=') pad = clean[i + 2] == '=' ? 2 : 1;
    int v[4];
    for (int k = 0; k < 4 - pad; ++k) {
      v[k] = value(clean[i + k]);
      if (v[k] < 0) return std::nullopt;
    }
    // Entries of v past 4 - pad are unset, hence the tests on pad before each use. For "Zh==" the
    // values 25 and 33 leave 0x1000 in the low 16 bits, which the check below refuses.
    uint32_t n = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12);
    if (pad < 2) n |= uint32_t(v[2]) << 6;
    if (pad < 1) n |= uint32_t(v[3]);
    // Bits below the last encoded byte must be zero, so each text has one decoding.
    if ((pad == 2 && (n & 0xffff)) || (pad == 1 && (n & 0xff))) return std::nullopt;
    out += char(n >> 16);
    if (pad < 2) out += char((n >> 8) & 0xff);
    if (pad < 1) out += char(n & 0xff);
  }
  return out;
}

// A candidate that fails a check does not end the search; the next BEGIN marker is tried until
// none is left.
std::optional<PemBlock> firstPemBlock(std::string_view text) {
  constexpr std::string_view kBegin = "-----BEGIN ";
  constexpr std::string_view kDashes = "-----";
  size_t from = 0;
  while (true) {
    size_t b = text.find(kBegin, from);
    if (b == std::string_view::npos) return std::nullopt;
    // The marker must start a line.
    if (b > 0 && text[b - 1] != '\n') {
      from = b + kBegin.size();
      continue;
    }
    size_t typeStart = b + kBegin.size();
    size_t lineEnd = text.find('\n', typeStart);
    std::string_view line =
        text.substr(typeStart, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - typeStart);
    // Drops the '\r' of a CRLF file, which would otherwise hide the closing dashes.
    line = trimSpace(line);
    // Set before the checks, so each continue below resumes after this marker instead of finding
    // it again.
    from = typeStart;
    if (lineEnd == std::string_view::npos || line.size() < kDashes.size() ||
        line.substr(line.size() - kDashes.size()) != kDashes) {
      continue;
    }
    std::string type(line.substr(0, line.size() - kDashes.size()));
    // The END label must repeat the BEGIN label exactly, so a block closed by another label is not
    // accepted.
    std::string endMarker = "-----END " + type + "-----";
    size_t e = text.find(endMarker, lineEnd + 1);
    if (e == std::string_view::npos) continue;
    std::string_view body = text.substr(lineEnd + 1, e - lineEnd - 1);
    // Headers ("Name: value" lines ended by an empty line) are skipped.
    if (body.find(':') != std::string_view::npos) {
      // A ':' is not a base64 character, so its presence means headers. The empty line is looked
      // for with LF endings, then CRLF; skip is the length of the break found.
      size_t blank = body.find("\n\n");
      size_t skip = 2;
      if (blank == std::string_view::npos) {
        blank = body.find("\r\n\r\n");
        skip = 4;
      }
      if (blank == std::string_view::npos) continue;
      body = body.substr(blank + skip);
    }
    std::string joined;
    // Spaces and tabs go here because base64Decode itself skips only line breaks.
    for (char c : body) {
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
      joined += c;
    }
    auto bytes = base64Decode(joined);
    if (!bytes) continue;
    return PemBlock{std::move(type), std::move(*bytes)};
  }
}

std::string encodePem(std::string_view type, std::string_view bytes) {
  std::string b64 = base64Encode(bytes);
  std::string out = "-----BEGIN " + std::string(type) + "-----\n";
  // 100 bytes become 136 characters, on lines of 64, 64 and 8; append stops at the end of the
  // string. Empty bytes write no body line.
  for (size_t i = 0; i < b64.size(); i += 64) {
    out.append(b64, i, 64);
    out += '\n';
  }
  out += "-----END " + std::string(type) + "-----\n";
  return out;
}

}  // namespace runtime
