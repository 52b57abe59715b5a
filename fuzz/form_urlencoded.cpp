// Fuzzes the URL-encoded form reader: a POST body read through Request::PostForm, the query string
// reader, and the escape/unescape pair (what QueryEscape writes, Unescape must give back whole).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "http/request.h"
#include "http/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);

  http::Request req;
  req.method = "POST";
  req.headers.Set("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
  req.body = text;
  req.rawQuery = text;
  for (const auto& [name, value] : req.PostForm().Pairs()) (void)req.FormValue(name);
  (void)req.QueryValues().Encode();

  auto back = http::Unescape(http::QueryEscape(text), true);
  if (!back || *back != text) std::abort();
  auto path = http::Unescape(http::PathEscape(text), false);
  if (!path || *path != text) std::abort();
  return 0;
}
