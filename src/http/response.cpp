// Responses.
#include "http/response.h"

#include <unistd.h>

namespace http {

FileBody::~FileBody() {
  if (fd >= 0) ::close(fd);
}

void Response::SetCookie(const Cookie& c) { headers.Add("Set-Cookie", FormatSetCookie(c)); }

void Response::Error(std::string_view text, int code) {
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
  staticBody = {};
  fileBody.reset();
}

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
  return "";
}

}  // namespace http
