// The client's address, by the one rule of which proxies are believed: the request chain's
// address (the right-most forwarded hop that is not our own proxy), and the simpler reading the
// public forms' records and caps use (the first X-Forwarded-For value, else X-Real-IP), both only
// when the connection comes from a trusted proxy.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "http/request.h"

namespace auth {

// The proxies whose forwarding headers are believed (Config::TrustedProxies).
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

// The request chain's client address. Forwarding headers (True-Client-IP, X-Real-IP,
// X-Forwarded-For) are believed only when the connection comes from a trusted proxy; in
// X-Forwarded-For the right-most address that is not a trusted proxy is the client.
std::string ClientIP(const http::Request& req, const TrustedProxies& trusted);

// The public forms' client address. From a trusted proxy: the X-Forwarded-For value's text before
// its first comma, trimmed (the whole value trimmed when it has no comma or begins with one), else
// X-Real-IP trimmed; otherwise, or without either header, the connection's host
// (splitHostPortLoose); "" when nothing is found.
std::string clientIPString(const http::Request& req, const TrustedProxies& trusted);

// "host:port" split at the last ":" without validating either side; one trailing "]" and then one
// leading "[" are removed from the host. Without a ":" the whole text is the host and ok is false.
struct HostPort {
  std::string host, port;
  bool ok = false;
};
HostPort splitHostPortLoose(std::string_view address);

}  // namespace auth
