// Link parameter packing.
#include "http/linkparams.h"

#include <cctype>

#include "runtime/encoding.h"

namespace http {
namespace {

// Turns a map of named value lists into one URL-safe path segment and back. Packing escapes names
// and values, joins them as a query and encodes that text as base64url; unpacking runs the same
// steps in reverse and gives up at the first malformed piece, never returning a partial map.
std::string queryEscape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += static_cast<char>(c);
    else if (c == ' ') out += '+';
    else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::optional<std::string> queryUnescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') out += ' ';
    else if (s[i] == '%') {
      // Both digits are checked before std::stoi runs, since it would throw on text such as "zz".
      // "%2F" becomes '/', while "%2" at the end fails.
      if (i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(s[i + 2])))
        return std::nullopt;
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else out += s[i];
  }
  return out;
}

std::string base64URLRaw(std::string_view bytes) {
  std::string b = runtime::base64Encode(bytes);
  while (!b.empty() && b.back() == '=') b.pop_back();
  for (char& c : b) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return b;
}

std::optional<std::string> decodeBase64URLRaw(std::string_view text) {
  // Four characters carry three bytes, so a remainder of one holds just six bits, less than a
  // byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string b(text);
  for (char& c : b) {
    // Refused before the mapping below, which would otherwise let '+' and '-' stand for the same
    // bits.
    if (c == '+' || c == '/' || c == '=') return std::nullopt;
    c = c == '-' ? '+' : c == '_' ? '/' : c;
  }
  while (b.size() % 4) b += '=';
  return runtime::base64Decode(b);
}

}  // namespace

std::string packLinkParams(const LinkParams& values) {
  std::string q;
  // A name whose list is empty writes nothing, so it is absent after unpacking.
  for (const auto& [name, list] : values)
    for (const std::string& v : list) {
      if (!q.empty()) q += '&';
      q += queryEscape(name) + "=" + queryEscape(v);
    }
  return base64URLRaw(q);
}

std::optional<LinkParams> unpackLinkParams(std::string_view segment) {
  auto text = decodeBase64URLRaw(segment);
  if (!text) return std::nullopt;
  LinkParams out;
  std::string_view rest = *text;
  while (!rest.empty()) {
    size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    auto name = queryUnescape(pair.substr(0, eq));
    // A pair without '=' counts as a name with an empty value.
    auto value = queryUnescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (!name || !value) return std::nullopt;
    out[*name].push_back(*value);
  }
  return out;
}

}  // namespace http
