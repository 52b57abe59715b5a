// Country detection for requests: the pure rules over what a request shows (path, host, a
// header and a query parameter), and the middleware that tags each request with its record.
#pragma once
#include <string>
#include <string_view>

#include "http/router.h"

namespace jurisdiction {

// What detection reads from a request.
struct DetectInput {
  std::string_view Host;          // the Host header as received (a port may follow)
  std::string_view Path;          // the URL path
  std::string_view XCountry;      // the first "X-Country" header value ("" when absent)
  std::string_view CountryParam;  // the first value of the "country" query parameter
};

// "AU" or "NZ": the path "/au" or under "/au/"; then an Australian host (".au", "au.",
// "apply-au."); then a host ending in ".nz" settles "NZ"; then the header, the query parameter,
// and finally "NZ".
std::string_view detectCountry(const DetectInput& in);
// The same, with a configured default ("AU" or "NZ"; anything else is ignored) before "NZ".
std::string_view detectCountryWithDefault(const DetectInput& in, std::string_view defaultCountry);

// Tags each request with its country's record (Queensland's for "AU", New Zealand's otherwise)
// in the request context; read it back with FromContext and friends (jurisdiction/context.h).
http::Middleware DetectMiddleware();
http::Middleware DetectMiddlewareWithDefault(std::string defaultCountry);

}  // namespace jurisdiction
