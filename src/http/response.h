// A response built in memory and written once by the server, so a handler that fails halfway
// can still answer a clean error.
#pragma once
#include <string>
#include <string_view>

#include "http/cookie.h"
#include "http/headers.h"

namespace http {

struct Response {
  int status = 200;
  Headers headers;
  std::string body;

  void Write(std::string_view s) { body.append(s); }
  void SetCookie(const Cookie& c);
  // Replaces everything written so far with a plain-text answer (text plus a line feed).
  void Error(std::string_view text, int code);
  // Replaces the body with a redirect answer.
  void Redirect(std::string_view url, int code);
  // Drops body and headers that a fresh answer must not inherit.
  void Reset();
};

std::string_view StatusText(int code);

}  // namespace http
