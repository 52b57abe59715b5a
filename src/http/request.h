// A request as handlers see it: method, URL pieces, headers, body, route parameters and the
// typed context the middleware fills. Nothing here knows the server library.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/body_file.h"
#include "http/context.h"
#include "http/headers.h"
#include "http/url.h"

namespace http {

struct FilePart {
  std::string field;
  std::string filename;
  std::string contentType;
  std::string data;
  // A part of a body kept on disk: its bytes are `size` bytes of `file` from `offset`, and `data`
  // is empty.
  std::shared_ptr<const BodyFile> file;
  std::uint64_t offset = 0, size = 0;
  std::uint64_t Size() const { return file ? size : data.size(); }
};

struct Request {
  std::string method;    // "GET", ...
  std::string target;    // request-target as received
  std::string path;      // decoded path
  std::string rawPath;   // path as received (still escaped)
  std::string rawQuery;  // after '?', without it
  std::string proto = "HTTP/1.1";
  std::string host;        // Host header as received
  std::string remoteAddr;  // "ip:port" of the connection
  bool tls = false;
  Headers headers;
  std::string body;
  // The body when the server kept it on disk (routes that take large uploads); `body` is then empty.
  std::shared_ptr<const BodyFile> bodyFile;
  RequestContext ctx;

  // Routing state: the path still to match in a mounted router, and matched parameters.
  std::string routePath;
  std::vector<std::pair<std::string, std::string>> params;
  // The route patterns matched so far, joined across mounts ("/app/properties/{id}"); empty when
  // no route matched.
  std::string routePattern;

  // The values of the matched route's token parameters (IsTokenParam).
  std::vector<std::string> TokenValues() const;
  // The target and the path as logs and analytics keep them (RedactTarget with TokenValues).
  std::string RedactedTarget() const { return RedactTarget(target, TokenValues()); }
  std::string RedactedPath() const { return RedactTarget(path, TokenValues()); }

  std::string Header(std::string_view name) const { return headers.Get(name); }
  // The body's length, in memory or on disk.
  std::uint64_t BodySize() const { return bodyFile ? bodyFile->Size() : body.size(); }
  std::string Param(std::string_view name) const;
  // First value of a query parameter ("" when absent).
  std::string Query(std::string_view name) const;
  const Values& QueryValues() const;
  std::optional<std::string> Cookie(std::string_view name) const;
  // Form values: URL-encoded or multipart body fields first, then the query (as browsers post).
  std::string FormValue(std::string_view name) const;
  // Form body fields only.
  const Values& PostForm() const;
  // Uploaded files of a multipart body. A body on disk is read from its file: its fields are read
  // into memory (up to 1 MiB each), its files stay ranges of the file; a URL-encoded body on disk
  // is read when it holds at most 1 MiB.
  const std::vector<FilePart>& Files() const;
  const FilePart* File(std::string_view field) const;
  // "https" or "http".
  std::string Scheme() const { return tls ? "https" : "http"; }
  // The connection's IP address without the port.
  std::string RemoteIP() const;
  // The Host header without its port.
  std::string HostName() const;
  bool IsHX() const { return headers.Get("HX-Request") == "true"; }
  // Replaces the query (rawQuery and what Query and QueryValues read); target stays as received.
  void SetRawQuery(std::string q) {
    rawQuery = std::move(q);
    query_.reset();
  }

 private:
  void parseForm() const;
  mutable std::optional<Values> query_;
  mutable std::optional<Values> form_;
  mutable std::vector<FilePart> files_;
};

// Sets method/target/path/rawPath/rawQuery from a request-target; false when it is malformed.
bool SetTarget(Request& r, std::string_view target);
// Splits "host:port" / "[v6]:port"; returns the host part (the whole text when there is no port).
std::string SplitHostPort(std::string_view hostport, std::string* port = nullptr);

}  // namespace http
