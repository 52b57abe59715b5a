// The answer-gathering callbacks of the outbound libcurl clients: the body up to a bound (a longer
// body ends the transfer), and the header lines by lower-case name.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace http {

// CURLOPT_WRITEFUNCTION with CURLOPT_WRITEDATA a std::string: appends while the body stays
// within MaxBody bytes, else answers 0 so libcurl ends the transfer with a write error.
template <std::size_t MaxBody>
std::size_t CurlCollectBody(char* p, std::size_t s, std::size_t n, void* u) {
  auto* out = static_cast<std::string*>(u);
  if (out->size() + s * n > MaxBody) return 0;
  out->append(p, s * n);
  return s * n;
}

// CURLOPT_HEADERFUNCTION with CURLOPT_HEADERDATA a std::map<std::string, std::string>: each
// "Name: value" line stored under the lower-case name, the value trimmed; other lines skipped.
inline std::size_t CurlCollectHeader(char* p, std::size_t s, std::size_t n, void* u) {
  std::string_view line(p, s * n);
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return s * n;
  std::string name(line.substr(0, colon));
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
    value.remove_suffix(1);
  (*static_cast<std::map<std::string, std::string>*>(u))[name] = std::string(value);
  return s * n;
}

}  // namespace http
