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
  // The body when `body` is empty: bytes that outlive every answer (a file carried in the
  // executable), sent as they lie instead of being copied for each request. Error, Redirect and
  // Reset drop it.
  std::string_view staticBody;

  // What the answer carries: `body`, or else `staticBody`.
  std::string_view Body() const { return body.empty() ? staticBody : std::string_view(body); }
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
