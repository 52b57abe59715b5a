// The embedded-file server: types, validators, byte ranges and the folder listing.
#include "server/static_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "http/compress.h"
#include "http/content.h"
#include "http/url.h"
#include "static/static.h"
#include "templates/html.h"

namespace server {
namespace {

// Answers requests for files embedded in the executable. staticFile turns a /static/ path into a
// name and passes it to serveEmbedded, which finds it in a table built on first use, picks a plain
// or compressed form, then answers 304, 206, 416 or the whole file. The table keeps the forms,
// tags and type of each file, so no request hashes anything. embeddedFile goes straight to the
// embedded files instead, without tags, ranges or compression.
constexpr std::string_view kNotFound = "404 page not found";

// Walks a comma-separated If-None-Match list. Splitting at every comma is enough because the tags
// made here hold only hex digits and a coding suffix. An empty list matches nothing.
bool etagListed(std::string_view list, std::string_view etag) {
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    // If-None-Match compares weakly, so W/"ab" in the list matches the tag "ab".
    if (item.substr(0, 2) == "W/") item.remove_prefix(2);
    if (item == "*" || item == etag) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

void listing(http::Response& res) {
  std::vector<std::string_view> names;
  for (const auto& f : staticfiles::All()) names.push_back(f.name);
  std::sort(names.begin(), names.end());
  std::string out = "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n";
  // Each name is escaped for the URL first and for HTML second. The links are relative, so they
  // resolve under the folder's own path.
  for (auto n : names) out += "<a href=\"" + html::Escape(http::PathEscape(n)) + "\">" + html::Escape(n) + "</a>\n";
  out += "</pre>\n";
  res.headers.Set("Content-Type", "text/html; charset=utf-8");
  res.body = std::move(out);
}

}  // namespace

// The last dot decides, so "tailwind.min.css" is looked up as ".css". The views returned point at
// string literals and outlast the call.
std::string_view contentTypeFor(std::string_view name) {
  static const std::map<std::string_view, std::string_view> types = {
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".html", "text/html; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".xml", "text/xml; charset=utf-8"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".pdf", "application/pdf"},
  };
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(name.substr(dot));
  // The parameter is unsigned char because tolower is undefined for negative values, which a plain
  // char may hold.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto it = types.find(ext);
  return it == types.end() ? std::string_view("application/octet-stream") : it->second;
}

namespace {

// What no request changes about a file, worked out once: its compressed forms the server may
// send (only those smaller than the file), a strong validator per form (FNV-1a 64 of the file's
// bytes, marked with the coding) and its type.
struct Served {
  // These point into the embedded file tables and own nothing; br and gz stay null when that form
  // is missing or no smaller than the file.
  const embed::File* plain = nullptr;
  const embed::File* br = nullptr;
  const embed::File* gz = nullptr;
  std::string etag, etagBr, etagGz;
  std::string_view type;
  bool compressible = false;  // a compressed form exists: the answer varies with Accept-Encoding
};

// The table is filled once, under the language's guarantee for static locals, and only read
// afterwards, so concurrent requests need no lock. Returned pointers stay good while the program
// runs; an unknown name gives null.
const Served* served(std::string_view name) {
  static const std::unordered_map<std::string_view, Served> table = [] {
    std::unordered_map<std::string_view, Served> m;
    for (const auto& file : staticfiles::All()) {
      Served s;
      s.plain = &file;
      uint64_t h = 1469598103934665603ull;
      for (unsigned char c : file.data) h = (h ^ c) * 1099511628211ull;
      s.etag = fmt::format("\"{:016x}\"", h);
      // All three tags come from the plain bytes, so they change together; the suffix stops a
      // cached brotli copy from validating a gzip or plain answer.
      s.etagBr = fmt::format("\"{:016x}-br\"", h);
      s.etagGz = fmt::format("\"{:016x}-gzip\"", h);
      s.type = contentTypeFor(file.name);
      std::string key(file.name);
      const embed::File* br = staticfiles_br::Find(key + ".br");
      const embed::File* gz = staticfiles_gz::Find(key + ".gz");
      s.compressible = gz != nullptr;
      if (br && br->data.size() < file.data.size()) s.br = br;
      if (gz && gz->data.size() < file.data.size()) s.gz = gz;
      m.emplace(file.name, std::move(s));
    }
    return m;
  }();
  auto it = table.find(name);
  return it == table.end() ? nullptr : &it->second;
}

// The pointers lead into the static table, so a value of this type can be returned and kept for
// the request.
struct Encoded {
  const embed::File* file;
  std::string_view coding;  // "" for the file as it is
  const std::string* etag;
};

// The smallest form of the file the client accepts: brotli, then gzip, then as it is.
Encoded negotiate(const http::Request& req, const Served& s) {
  if (s.br || s.gz) {
    std::string accept = req.Header("Accept-Encoding");
    // Quality values only switch a coding on or off here: "br;q=0.1, gzip" still gets brotli,
    // while "br;q=0, gzip" gets gzip.
    if (s.br && http::AcceptQ(accept, "br") > 0) return {s.br, "br", &s.etagBr};
    if (s.gz && http::AcceptQ(accept, "gzip") > 0) return {s.gz, "gzip", &s.etagGz};
  }
  return {s.plain, "", &s.etag};
}

}  // namespace

void serveEmbedded(http::Request& req, http::Response& res, std::string_view name) {
  if (name.empty()) return listing(res);
  const Served* s = served(name);
  if (!s) return res.Error(kNotFound, 404);
  // Any Range header turns compression off, even one that is ignored later, because the offsets
  // and the tag must both belong to the plain bytes.
  std::string range = req.Header("Range");
  // A byte range is always of the file as it is.
  Encoded enc = range.empty() ? negotiate(req, *s) : Encoded{s->plain, "", &s->etag};
  const embed::File* f = enc.file;
  const std::string& etag = *enc.etag;
  res.headers.Set("Accept-Ranges", "bytes");
  res.headers.Set("ETag", etag);
  // Set on plain and 304 answers too, so a shared cache does not hand a compressed copy to a
  // client that cannot read it.
  if (s->compressible) res.headers.Set("Vary", "Accept-Encoding");
  bool read = req.method == "GET" || req.method == "HEAD";
  // Checked before the type, coding and range are looked at, so a 304 carries none of those
  // headers and wins over a range.
  if (read && etagListed(req.Header("If-None-Match"), etag)) {
    res.status = 304;
    return;
  }
  if (!enc.coding.empty()) res.headers.Set("Content-Encoding", enc.coding);
  res.headers.Set("Content-Type", s->type);
  if (read && !range.empty()) {
    std::string ifRange = req.Header("If-Range");
    // The match is exact: a stale tag, a weak one or a date fails it and the client gets the whole
    // file with 200, rather than a part that may not fit what it holds.
    if (ifRange.empty() || ifRange == etag) {
      uint64_t start = 0, end = 0, size = f->data.size();
      switch (http::ParseRange(range, size, start, end)) {
        case http::RangeResult::Unsatisfiable:
          res.headers.Set("Content-Range", fmt::format("bytes */{}", size));
          return res.Error("invalid range: failed to overlap", 416);
        case http::RangeResult::Part:
          res.status = 206;
          res.headers.Set("Content-Range", fmt::format("bytes {}-{}/{}", start, end, size));
          // The end is inclusive, hence the + 1: bytes=0-9 gives start 0, end 9 and ten bytes.
          res.staticBody = f->data.substr(start, end - start + 1);
          return;
        case http::RangeResult::Whole: break;
      }
    }
  }
  res.staticBody = f->data;
}

void staticFile(http::Request& req, http::Response& res) {
  std::string_view p = req.path;
  constexpr std::string_view prefix = "/static/";
  // "/static/app.css" becomes "app.css" and "/static/" becomes "", which lists the folder. A path
  // without the prefix is looked up whole.
  serveEmbedded(req, res, p.substr(0, prefix.size()) == prefix ? p.substr(prefix.size()) : p);
}

http::HandlerFunc cachedStatic(http::HandlerFunc fileHandler) {
  return [fileHandler = std::move(fileHandler)](http::Request& req, http::Response& res) {
    // Browsers may keep the answer for 365 days without asking again, so changed content reaches
    // them only under a changed URL.
    res.headers.Set("Cache-Control", "public, max-age=31536000, immutable");
    fileHandler(req, res);
  };
}

// The arguments are copied into the handler because it outlives the views passed in. The lookup
// runs on each request, and a 404 leaves before Cache-Control is set.
http::HandlerFunc embeddedFile(std::string_view name, std::string_view contentType, std::string_view cacheControl) {
  return [name = std::string(name), contentType = std::string(contentType),
          cacheControl = std::string(cacheControl)](http::Request&, http::Response& res) {
    const embed::File* f = staticfiles::Find(name);
    if (!f) return res.Error(kNotFound, 404);
    res.headers.Set("Content-Type", contentType);
    res.headers.Set("Cache-Control", cacheControl);
    res.staticBody = f->data;
  };
}

}  // namespace server
