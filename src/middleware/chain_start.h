// The shared start of every router's chain: request id, real client address, request log,
// and the recovery that turns an escaped exception into 500 and one log record.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "http/router.h"

namespace middleware {

// Keeps X-Request-Id when the request has one (at most 64 safe characters: letters, digits and
// "-_.:/+="; anything else is dropped), else makes "host/prefix-000001".
http::Middleware RequestID();
// Only for tests and the request log: the id a request without one would get next.
std::string SanitizeRequestID(std::string_view in);

// Decides the client address once. Forwarding headers (True-Client-IP, X-Real-IP,
// X-Forwarded-For) are believed only when the connection comes from a trusted proxy; in
// X-Forwarded-For the right-most address that is not a trusted proxy is the client.
class TrustedProxies {
 public:
  // Comma-separated CIDR ranges or addresses; empty trusts nobody.
  explicit TrustedProxies(std::string_view list);
  bool Contains(std::string_view ip) const;
  bool Empty() const { return nets_.empty(); }

  struct Net {
    unsigned char addr[16];
    int bits;
    bool v4;
  };

 private:
  std::vector<Net> nets_;
};
std::string ClientIP(const http::Request& req, const TrustedProxies& trusted);
http::Middleware RealIP(TrustedProxies trusted);

// One line per request on standard output after the handler returns; the lines are buffered
// and flushed twice a second (and at exit), not one write to the terminal or file per line.
http::Middleware RequestLog();

// An exception escaping the handlers answers 500 "Internal Server Error" and logs one Error record
// ("PANIC recovered" with error, method, path, remote and stack).
http::Middleware Recoverer();

}  // namespace middleware
