// Responses.
#include "http/response.h"

#include <unistd.h>

namespace http {

// The object owns fd, so whoever passed it in must not close it too. Copying is deleted, which
// keeps the close to one; a negative fd stands for no file.
FileBody::~FileBody() {
  if (fd >= 0) ::close(fd);
}

namespace {

std::string_view responseTrim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// What a Set-Cookie value says of the cookie it writes: its name, domain (without a leading
// dot), path, and whether it expires it at once.
struct ResponseSetCookieFacts {
  // These are views into the header value that was read, valid only while that string lives.
  std::string_view name, domain, path;
  bool clearing = false;
};

// "tb_session=old; Path=/; Domain=.app.test; Max-Age=60" gives the name tb_session, path "/",
// domain "app.test" and clearing false. When an attribute is repeated, the last one counts.
ResponseSetCookieFacts responseReadSetCookie(std::string_view v) {
  ResponseSetCookieFacts f;
  size_t semi = v.find(';');
  std::string_view pair = v.substr(0, semi);
  f.name = responseTrim(pair.substr(0, pair.find('=')));
  while (semi != std::string_view::npos) {
    const size_t next = v.find(';', semi + 1);
    // For the last attribute next is npos, which is passed on as the length so that substr runs to
    // the end.
    std::string_view attr = responseTrim(v.substr(semi + 1, next == std::string_view::npos ? next : next - semi - 1));
    semi = next;
    const size_t eq = attr.find('=');
    std::string_view key = responseTrim(attr.substr(0, eq));
    std::string_view value = eq == std::string_view::npos ? std::string_view() : responseTrim(attr.substr(eq + 1));
    if (EqualFold(key, "Domain")) {
      if (!value.empty() && value.front() == '.') value.remove_prefix(1);
      f.domain = value;
    } else if (EqualFold(key, "Path")) {
      f.path = value;
    } else if (EqualFold(key, "Max-Age")) {
      f.clearing = !value.empty() && (value == "0" || value.front() == '-');
    }
  }
  return f;
}

}  // namespace

// A clearing cookie takes back what the same answer wrote before under that name: every live
// value (a session renewed by the middleware must not outlive the handler's sign-out), and an
// earlier clear of the same domain and path, which it repeats.
void Response::SetCookie(const Cookie& given) {
  Cookie c = given;
  // Must come before the comparison below, which has to use the domain that will really be
  // written.
  if (hostOnlyCookies) c.domain.clear();
  if (c.maxAge < 0) {
    std::string domain = c.domain;
    // Only this copy loses its dot, to match what responseReadSetCookie returns; the header is
    // still written with the domain as given.
    if (!domain.empty() && domain.front() == '.') domain.erase(0, 1);
    Headers kept;
    for (const auto& [name, value] : headers.Fields()) {
      if (EqualFold(name, "Set-Cookie")) {
        const ResponseSetCookieFacts f = responseReadSetCookie(value);
        // A clear for "app.test" drops a live value of any domain, but leaves an earlier clear for
        // "test" in place.
        if (f.name == c.name && (!f.clearing || (EqualFold(f.domain, domain) && f.path == c.path))) continue;
      }
      kept.Add(name, value);
    }
    headers = std::move(kept);
  }
  headers.Add("Set-Cookie", FormatSetCookie(c));
}

void Response::Error(std::string_view text, int code) {
  // A length set for the earlier body would not fit the new one. Headers not named here stay,
  // among them the cookies already set.
  headers.Del("Content-Length");
  headers.Set("Content-Type", "text/plain; charset=utf-8");
  headers.Set("X-Content-Type-Options", "nosniff");
  status = code;
  staticBody = {};
  fileBody.reset();
  body.assign(text);
  body += '\n';
}

void Response::Redirect(std::string_view url, int code) {
  headers.Set("Location", url);
  status = code;
  body.clear();
  // An empty body falls back to staticBody and then fileBody, so all three must go or the old
  // content would be sent with the redirect.
  staticBody = {};
  fileBody.reset();
}

// Cookies and other headers survive. The router calls this before it fills in a 405.
void Response::Reset() {
  status = 200;
  body.clear();
  staticBody = {};
  fileBody.reset();
  headers.Del("Content-Type");
  headers.Del("Content-Length");
  headers.Del("Location");
}

std::string_view StatusText(int code) {
  switch (code) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Request Entity Too Large";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
  }
  // A code not listed gives an empty text, not an error.
  return "";
}

}  // namespace http
