// The one HTTP exchange the bank clients make (libcurl): a bounded time, a bounded body, no
// redirects followed. Never throws; the caller turns a failure into its own message.
#pragma once
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "bankfeed/provider.h"

namespace bankfeed {

inline constexpr size_t kMaxBody = 10u << 20;  // 10 MiB a body

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds timeout{30000};
};

struct HttpResponse {
  long status = 0;  // 0: no answer (see error)
  std::string body;
  std::string error;     // transport failure, time-out or a body over kMaxBody
  std::string location;  // the Location header of a redirect (never followed)
};

// The request within the earlier of its time-out and the context's deadline.
HttpResponse Send(const Context& ctx, HttpRequest req);

// Percent-encoding of a query value or path segment (RFC 3986 unreserved kept).
std::string Escape(std::string_view s);
// Form encoding of the pairs in the order given ("a=1&b=2"; space as "+").
std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& kv);
// Scheme, host and port of an absolute URL ("http://h:1"); empty when it is not one.
std::string Origin(std::string_view url);

}  // namespace bankfeed
