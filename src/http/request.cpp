// Requests: URL pieces, cookies and form bodies.
#include "http/request.h"

#include "http/cookie.h"

#include <algorithm>

namespace http {
namespace {

// Breaks a request target into path and query, and reads cookies, query values and form bodies
// when a handler first asks for them. The form accessors all go through parseForm, which runs once
// and fills form_ and files_ together. Multipart bodies pass through one reader written against a
// small find/read interface, so a body in memory and a body on disk follow the same steps. Offsets
// are 64-bit and count from the start of the body.
std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Reads a parameter (e.g. boundary, name, filename) from a header value like
// `form-data; name="a"; filename="b.pdf"`.
std::string headerParam(std::string_view value, std::string_view param) {
  // Whatever comes before the first ';', such as "form-data", is not a parameter and is skipped.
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
          // A backslash is dropped and the character after it kept, so "a\"b" yields a"b. The
          // bound keeps the closing quote from being taken as the escaped character.
          if (v[k] == '\\' && k + 2 < v.size()) ++k;
          out += v[k];
        }
        return out;
      }
      return std::string(v);
    }
    if (next == std::string_view::npos) break;
    // next counts from the character after i, so this lands on the following ';'.
    i = i + 1 + next;
  }
  return {};
}

// The largest 64-bit value does double duty: as a result it means no match, as a limit it means
// unbounded.
constexpr std::uint64_t kNotFound = ~std::uint64_t(0);

// A body in memory, as the multipart reader sees it.
struct MemorySource {
  std::string_view b;
  static constexpr std::uint64_t kHeadLimit = kNotFound;
  std::uint64_t find(std::string_view pat, std::uint64_t from, std::uint64_t limit = kNotFound) const {
    if (from > b.size()) return kNotFound;
    size_t at = b.find(pat, size_t(from));
    if (at == std::string_view::npos || (limit != kNotFound && at + pat.size() > limit)) return kNotFound;
    return at;
  }
  std::string read(std::uint64_t off, std::uint64_t n) const {
    return off > b.size() ? std::string() : std::string(b.substr(size_t(off), size_t(n)));
  }
};

// A body on disk, read a megabyte at a time.
struct FileSource {
  const BodyFile& f;
  static constexpr std::uint64_t kHeadLimit = 16 * 1024;  // a part's header block
  static constexpr size_t kChunk = 1 << 20;
  size_t readFully(std::uint64_t off, char* buf, size_t n) const {
    size_t got = 0;
    // ReadAt may deliver less than asked, so reading goes on until the buffer is full or a call
    // returns 0.
    while (got < n) {
      size_t r = f.ReadAt(off + got, buf + got, n - got);
      if (r == 0) break;
      got += r;
    }
    return got;
  }
  std::uint64_t find(std::string_view pat, std::uint64_t from, std::uint64_t limit = kNotFound) const {
    const std::uint64_t end = std::min(limit, f.Size());
    std::string buf(kChunk + pat.size(), '\0');
    std::uint64_t at = from;
    // Testing at < end first keeps the unsigned subtraction from wrapping. A match has to lie
    // wholly before end.
    while (at < end && end - at >= pat.size()) {
      size_t got = readFully(at, buf.data(), size_t(std::min<std::uint64_t>(buf.size(), end - at)));
      if (got < pat.size()) return kNotFound;
      size_t i = std::string_view(buf.data(), got).find(pat);
      if (i != std::string_view::npos) return at + i;
      // Steps back over the last pat.size() - 1 bytes so that a pattern split across two reads is
      // still found. With a 4-byte pattern a full read is 1048580 bytes and the next one starts
      // 1048577 further on.
      at += got - pat.size() + 1;
    }
    return kNotFound;
  }
  std::string read(std::uint64_t off, std::uint64_t n) const {
    if (off >= f.Size()) return {};
    std::string out(size_t(std::min(n, f.Size() - off)), '\0');
    out.resize(readFully(off, out.data(), out.size()));
    return out;
  }
};

// The largest form field of a body on disk that is read into memory; a larger one ends the reading.
constexpr std::uint64_t kSpilledFieldMax = 1 << 20;

// Reads a multipart body's fields and files. With a file (a body on disk), its files are ranges
// of it rather than copies.
template <class Source>
void parseMultipart(const Source& body, std::string_view boundary, Values& fields, std::vector<FilePart>& files,
                    const std::shared_ptr<const BodyFile>& file) {
  const std::string delim = "--" + std::string(boundary);
  const std::string nextDelim = "\r\n" + delim;
  std::uint64_t pos = body.find(delim, 0);
  while (pos != kNotFound) {
    pos += delim.size();
    std::string after = body.read(pos, 2);
    if (after == "--") return;  // closing delimiter
    if (after == "\r\n") pos += 2;
    // An unbounded limit is passed on as it is, because adding pos to it would wrap round to a
    // value below pos.
    std::uint64_t headEnd =
        body.find("\r\n\r\n", pos, Source::kHeadLimit == kNotFound ? kNotFound : pos + Source::kHeadLimit);
    if (headEnd == kNotFound) return;
    const std::string headText = body.read(pos, headEnd - pos);
    std::string_view head = headText;
    const std::uint64_t dataStart = headEnd + 4;
    // The line break before the delimiter belongs to the delimiter, not to the data. If no further
    // delimiter follows, this part is dropped and the parts already collected stay.
    const std::uint64_t next = body.find(nextDelim, dataStart);
    if (next == kNotFound) return;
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
      // After the last line le equals head.size(), so this moves ls past the end and stops the
      // loop.
      ls = le + 2;
    }
    std::string name = headerParam(disposition, "name");
    // Tested apart from the file's name, so a part with filename="" still counts as a file.
    bool hasFilename = disposition.find("filename=") != std::string::npos;
    const std::uint64_t length = next - dataStart;
    if (!name.empty()) {
      if (hasFilename) {
        FilePart part{name, headerParam(disposition, "filename"), ctype, {}, {}, 0, 0};
        if (file) {
          // The part shares ownership of the body file, so its range stays readable even if the
          // part outlives the request.
          part.file = file;
          part.offset = dataStart;
          part.size = length;
        } else {
          part.data = body.read(dataStart, length);
        }
        files.push_back(std::move(part));
      } else {
        if (file && length > kSpilledFieldMax) return;
        fields.Add(name, body.read(dataStart, length));
      }
    }
    // Skips only the line break, leaving pos on the dashes of the delimiter, as the loop's start
    // expects. With next at 100 and the delimiter "--abc", pos becomes 102, then 107.
    pos = next + 2;
  }
}

}  // namespace

std::string Request::Param(std::string_view name) const {
  for (const auto& p : params)
    if (p.first == name) return p.second;
  return {};
}

std::vector<std::string> Request::TokenValues() const {
  std::vector<std::string> out;
  for (const auto& p : params)
    if (IsTokenParam(p.first)) out.push_back(p.second);
  // The tokens of the site's paths its query carries ("/login?next=/transfer/<token>").
  if (ctx.routes && !rawQuery.empty())
    for (const auto& [name, value] : QueryValues().Pairs())
      if (value.starts_with('/') && !value.starts_with("//"))
        for (auto& t : ctx.routes->TokensIn(value)) out.push_back(std::move(t));
  return out;
}

const Values& Request::QueryValues() const {
  // Parsed on first use and kept until SetRawQuery clears it. This const method writes the cache,
  // so two threads must not make the first call on one request together.
  if (!query_) query_ = ParseQuery(rawQuery);
  return *query_;
}

std::string Request::Query(std::string_view name) const { return QueryValues().Get(name); }

std::optional<std::string> Request::Cookie(std::string_view name) const {
  // A request may carry several Cookie headers; the first match in order wins. Names compare
  // case-sensitively, and a cookie with an empty value differs from a missing one.
  for (const auto& h : headers.Values("Cookie")) {
    for (auto& [n, v] : ParseCookies(h))
      if (n == name) return v;
  }
  return std::nullopt;
}

void Request::parseForm() const {
  if (form_) return;
  // Created before any check, so every early return leaves an empty form that PostForm and
  // FormValue can dereference, and the body is not parsed again.
  form_.emplace();
  if (method != "POST" && method != "PUT" && method != "PATCH" && method != "DELETE") return;
  std::string ctype = headers.Get("Content-Type");
  std::string_view mediaType = trimSpace(std::string_view(ctype).substr(0, ctype.find(';')));
  if (EqualFold(mediaType, "application/x-www-form-urlencoded")) {
    if (!bodyFile) *form_ = ParseQuery(body);
    else if (bodyFile->Size() <= kSpilledFieldMax) *form_ = ParseQuery(FileSource{*bodyFile}.read(0, bodyFile->Size()));
  } else if (EqualFold(mediaType, "multipart/form-data")) {
    std::string boundary = headerParam(ctype, "boundary");
    if (boundary.empty()) return;
    if (bodyFile) parseMultipart(FileSource{*bodyFile}, boundary, *form_, files_, bodyFile);
    else parseMultipart(MemorySource{body}, boundary, *form_, files_, nullptr);
  }
}

const Values& Request::PostForm() const {
  parseForm();
  return *form_;
}

std::string Request::FormValue(std::string_view name) const {
  parseForm();
  // Presence decides, not content: a field sent empty in the body hides a query parameter of the
  // same name.
  if (form_->Has(name)) return form_->Get(name);
  return Query(name);
}

const std::vector<FilePart>& Request::Files() const {
  parseForm();
  return files_;
}

const FilePart* Request::File(std::string_view field) const {
  // The returned pointer refers into files_, so it must not be used after the request is gone.
  for (const auto& f : Files())
    if (f.field == field) return &f;
  return nullptr;
}

std::string Request::RemoteIP() const { return SplitHostPort(remoteAddr); }
std::string Request::HostName() const { return SplitHostPort(host); }

std::string SplitHostPort(std::string_view hp, std::string* port) {
  if (!hp.empty() && hp.front() == '[') {
    size_t close = hp.find(']');
    // An unclosed bracket gives the whole text back. Otherwise "[::1]:8080" gives "::1" and port
    // "8080"; port is left untouched when the text has none.
    if (close == std::string_view::npos) return std::string(hp);
    if (port && close + 1 < hp.size() && hp[close + 1] == ':') *port = std::string(hp.substr(close + 2));
    return std::string(hp.substr(1, close - 1));
  }
  size_t colon = hp.rfind(':');
  // More than one colon without brackets is taken as a bare IPv6 address, so "::1" comes back
  // whole.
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
  // Decoding comes after the split, so an escaped "%3F" stays part of the path instead of starting
  // a query. When it fails, path and rawPath keep their former values, though target and rawQuery
  // are already replaced.
  auto decoded = Unescape(p, false);
  if (!decoded) return false;
  r.rawPath = std::string(p);
  r.path = std::move(*decoded);
  // A remainder left by earlier routing belongs to the former path.
  r.routePath.clear();
  return true;
}

}  // namespace http
