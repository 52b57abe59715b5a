// gzip for pages and JSON answers, made once per answer after the handler has written it.
#include "http/compress.h"

#include <zlib.h>

#include <cstdlib>
#include <stdexcept>

namespace http {

double AcceptQ(std::string_view header, std::string_view coding) {
  double star = 0, exact = -1;
  while (!header.empty()) {
    size_t comma = header.find(',');
    std::string_view item = header.substr(0, comma);
    size_t semi = item.find(';');
    std::string_view name = item.substr(0, semi);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    double q = 1;
    if (semi != std::string_view::npos) {
      std::string_view params = item.substr(semi + 1);
      size_t at = params.find("q=");
      if (at != std::string_view::npos) q = std::atof(std::string(params.substr(at + 2)).c_str());
    }
    if (EqualFold(name, coding)) exact = q;
    else if (name == "*") star = q;
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  return exact >= 0 ? exact : star;
}

std::string Gzip(std::string_view bytes) {
  z_stream z{};
  // 15 + 16: a gzip wrapper; level 6 is zlib's default balance of time and size.
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("http: gzip: init failed");
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const size_t written = out.size() - z.avail_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("http: gzip: deflate failed");
  out.resize(written);
  return out;
}

void CompressAnswer(const Request& req, Response& res) {
  constexpr size_t kMinimum = 1024;
  if (res.body.size() < kMinimum || res.body.size() > (64u << 20)) return;
  if (res.status == 204 || res.status == 304 || res.status < 200) return;
  if (res.headers.Has("Content-Encoding")) return;
  const std::string type = res.headers.Get("Content-Type");
  if (!type.starts_with("text/html") && !type.starts_with("application/json")) return;
  // A page fetched on another site's behalf is sent as it is, so its size says nothing of what
  // it holds next to text an attacker chose.
  if (EqualFold(req.Header("Sec-Fetch-Site"), "cross-site")) return;
  if (AcceptQ(req.Header("Accept-Encoding"), "gzip") <= 0) return;
  res.body = Gzip(res.body);
  res.headers.Set("Content-Encoding", "gzip");
  const std::string vary = res.headers.Get("Vary");
  if (vary.empty()) res.headers.Set("Vary", "Accept-Encoding");
  else if (vary.find("Accept-Encoding") == std::string::npos) res.headers.Set("Vary", vary + ", Accept-Encoding");
}

}  // namespace http
