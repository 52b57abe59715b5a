// Fuzzes the multipart form reader: the first line of the input is the Content-Type header value
// (so the boundary parameter is fuzzed too), the rest is the body; fields and files are read back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::size_t nl = in.find('\n');
  std::string_view ctype = nl == std::string_view::npos ? in : in.substr(0, nl);
  std::string_view body = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);

  http::Request req;
  req.method = "POST";
  req.headers.Set("Content-Type", std::string(ctype));
  req.body = std::string(body);
  std::size_t total = 0;
  for (const auto& [name, value] : req.PostForm().Pairs()) total += name.size() + value.size();
  for (const auto& f : req.Files()) {
    total += f.data.size();
    (void)req.File(f.field);
  }
  (void)total;
  return 0;
}
