// Requests: URL pieces, cookies and form bodies.
#include "http/request.h"

#include "http/cookie.h"

namespace http {
namespace {

std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Reads a parameter (e.g. boundary, name, filename) from a header value like
// `form-data; name="a"; filename="b.pdf"`.
std::string headerParam(std::string_view value, std::string_view param) {
  size_t i = value.find(';');
  while (i != std::string_view::npos) {
    std::string_view rest = value.substr(i + 1);
    size_t next = std::string_view::npos;
    // Find the end of this parameter, honouring quotes.
    bool inQuote = false;
    for (size_t k = 0; k < rest.size(); ++k) {
      if (rest[k] == '"' && (k == 0 || rest[k - 1] != '\\')) inQuote = !inQuote;
      if (rest[k] == ';' && !inQuote) {
        next = k;
        break;
      }
    }
    std::string_view part = trimSpace(rest.substr(0, next));
    size_t eq = part.find('=');
    if (eq != std::string_view::npos && EqualFold(trimSpace(part.substr(0, eq)), param)) {
      std::string_view v = trimSpace(part.substr(eq + 1));
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
        std::string out;
        for (size_t k = 1; k + 1 < v.size(); ++k) {
          if (v[k] == '\\' && k + 2 < v.size()) ++k;
          out += v[k];
        }
        return out;
      }
      return std::string(v);
    }
    if (next == std::string_view::npos) break;
    i = i + 1 + next;
  }
  return {};
}

void parseMultipart(std::string_view body, std::string_view boundary, Values& fields, std::vector<FilePart>& files) {
  std::string delim = "--" + std::string(boundary);
  size_t pos = body.find(delim);
  while (pos != std::string_view::npos) {
    pos += delim.size();
    if (body.substr(pos, 2) == "--") return;  // closing delimiter
    if (body.substr(pos, 2) == "\r\n") pos += 2;
    size_t headEnd = body.find("\r\n\r\n", pos);
    if (headEnd == std::string_view::npos) return;
    std::string_view head = body.substr(pos, headEnd - pos);
    size_t dataStart = headEnd + 4;
    size_t next = body.find("\r\n" + delim, dataStart);
    if (next == std::string_view::npos) return;
    std::string_view data = body.substr(dataStart, next - dataStart);
    std::string disposition, ctype;
    size_t ls = 0;
    while (ls <= head.size()) {
      size_t le = head.find("\r\n", ls);
      if (le == std::string_view::npos) le = head.size();
      std::string_view line = head.substr(ls, le - ls);
      size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        std::string_view n = trimSpace(line.substr(0, colon));
        std::string_view v = trimSpace(line.substr(colon + 1));
        if (EqualFold(n, "Content-Disposition")) disposition = v;
        else if (EqualFold(n, "Content-Type")) ctype = v;
      }
      ls = le + 2;
    }
    std::string name = headerParam(disposition, "name");
    bool hasFilename = disposition.find("filename=") != std::string::npos;
    if (!name.empty()) {
      if (hasFilename) {
        files.push_back(FilePart{name, headerParam(disposition, "filename"), ctype, std::string(data)});
      } else {
        fields.Add(name, std::string(data));
      }
    }
    pos = next + 2;
  }
}

}  // namespace

std::string Request::Param(std::string_view name) const {
  for (const auto& p : params)
    if (p.first == name) return p.second;
  return {};
}

const Values& Request::QueryValues() const {
  if (!query_) query_ = ParseQuery(rawQuery);
  return *query_;
}

std::string Request::Query(std::string_view name) const { return QueryValues().Get(name); }

std::optional<std::string> Request::Cookie(std::string_view name) const {
  for (const auto& h : headers.Values("Cookie")) {
    for (auto& [n, v] : ParseCookies(h))
      if (n == name) return v;
  }
  return std::nullopt;
}

void Request::parseForm() const {
  if (form_) return;
  form_.emplace();
  if (method != "POST" && method != "PUT" && method != "PATCH" && method != "DELETE") return;
  std::string ctype = headers.Get("Content-Type");
  std::string_view mediaType = trimSpace(std::string_view(ctype).substr(0, ctype.find(';')));
  if (EqualFold(mediaType, "application/x-www-form-urlencoded")) {
    *form_ = ParseQuery(body);
  } else if (EqualFold(mediaType, "multipart/form-data")) {
    std::string boundary = headerParam(ctype, "boundary");
    if (!boundary.empty()) parseMultipart(body, boundary, *form_, files_);
  }
}

const Values& Request::PostForm() const {
  parseForm();
  return *form_;
}

std::string Request::FormValue(std::string_view name) const {
  parseForm();
  if (form_->Has(name)) return form_->Get(name);
  return Query(name);
}

const std::vector<FilePart>& Request::Files() const {
  parseForm();
  return files_;
}

const FilePart* Request::File(std::string_view field) const {
  for (const auto& f : Files())
    if (f.field == field) return &f;
  return nullptr;
}

std::string Request::RemoteIP() const { return SplitHostPort(remoteAddr); }
std::string Request::HostName() const { return SplitHostPort(host); }

std::string SplitHostPort(std::string_view hp, std::string* port) {
  if (!hp.empty() && hp.front() == '[') {
    size_t close = hp.find(']');
    if (close == std::string_view::npos) return std::string(hp);
    if (port && close + 1 < hp.size() && hp[close + 1] == ':') *port = std::string(hp.substr(close + 2));
    return std::string(hp.substr(1, close - 1));
  }
  size_t colon = hp.rfind(':');
  if (colon == std::string_view::npos || hp.find(':') != colon) return std::string(hp);
  if (port) *port = std::string(hp.substr(colon + 1));
  return std::string(hp.substr(0, colon));
}

bool SetTarget(Request& r, std::string_view target) {
  r.target = std::string(target);
  std::string_view t = target;
  if (t.empty()) return false;
  if (t == "*") {
    r.path = r.rawPath = "*";
    return true;
  }
  // Absolute-form targets ("https://host/path") keep only the path and query.
  if (t.front() != '/') {
    size_t scheme = t.find("://");
    if (scheme == std::string_view::npos) return false;
    size_t slash = t.find('/', scheme + 3);
    t = slash == std::string_view::npos ? std::string_view("/") : t.substr(slash);
  }
  size_t q = t.find('?');
  std::string_view p = t.substr(0, q);
  size_t hash = p.find('#');
  if (hash != std::string_view::npos) p = p.substr(0, hash);
  r.rawQuery = q == std::string_view::npos ? std::string() : std::string(t.substr(q + 1));
  auto decoded = Unescape(p, false);
  if (!decoded) return false;
  r.rawPath = std::string(p);
  r.path = std::move(*decoded);
  r.routePath.clear();
  return true;
}

}  // namespace http
