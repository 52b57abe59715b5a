// Fuzzes the Cookie header reader; every pair it returns is written back as a Set-Cookie value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "http/cookie.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view header(reinterpret_cast<const char*>(data), size);
  for (const auto& [name, value] : http::ParseCookies(header)) {
    http::Cookie c;
    c.name = name;
    c.value = value;
    c.path = "/";
    c.httpOnly = true;
    c.sameSite = http::SameSite::Lax;
    (void)http::FormatSetCookie(c);
  }
  return 0;
}
