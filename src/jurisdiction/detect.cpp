// Country detection rules and the middleware that applies them to every request.
#include "jurisdiction/detect.h"

#include <algorithm>
#include <cctype>

#include "jurisdiction/context.h"

namespace jurisdiction {
namespace {

// Exact, upper-case match: "au" is not known, and detection moves on to the next source.
bool knownCountry(std::string_view c) { return c == "AU" || c == "NZ"; }

// Returns a literal rather than its argument, so the result stays valid after the caller's string
// is gone.
std::string_view normalise(std::string_view c) { return c == "AU" ? "AU" : "NZ"; }

// The first rules: the path and the host. Nothing when they do not decide.
std::string_view fromPathAndHost(const DetectInput& in) {
  // The slash keeps paths such as "/auckland" from matching. The path is tested before the host,
  // so "/au" on a ".nz" host gives AU.
  if (in.Path == "/au" || in.Path.starts_with("/au/")) return "AU";
  std::string host(in.Host);
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
  // Drops the port, which would defeat the suffix tests: "Example.NZ:8080" becomes "example.nz"
  // and gives NZ.
  if (auto colon = host.rfind(':'); colon != std::string::npos) host.erase(colon);
  std::string_view h = host;
  if (h.ends_with(".com.au") || h.ends_with(".au")) return "AU";
  if (h.starts_with("au.") || h.starts_with("apply-au.")) return "AU";
  if (h.ends_with(".nz")) return "NZ";
  return {};
}

std::string_view detect(const DetectInput& in, std::string_view defaultCountry) {
  if (auto c = fromPathAndHost(in); !c.empty()) return c;
  // The header outranks the query parameter, and both outrank the configured default.
  if (knownCountry(in.XCountry)) return normalise(in.XCountry);
  if (knownCountry(in.CountryParam)) return normalise(in.CountryParam);
  if (knownCountry(defaultCountry)) return normalise(defaultCountry);
  return "NZ";
}

http::Middleware middleware(std::string defaultCountry) {
  return [def = std::move(defaultCountry)](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    std::string xCountry = req.Header("X-Country");
    std::string param = req.Query("country");
    std::string_view country = detect({req.host, req.path, xCountry, param}, def);
    // Detection yields only a country, so Queensland's record stands for all of Australia. It is
    // stored before next runs, so that later handlers find it.
    WithJurisdiction(req.ctx, GetByCode(country == "AU" ? "QLD" : "NZ"));
    next(req, res);
  };
}

}  // namespace

std::string_view detectCountry(const DetectInput& in) { return detect(in, {}); }

std::string_view detectCountryWithDefault(const DetectInput& in, std::string_view defaultCountry) {
  return detect(in, defaultCountry);
}

http::Middleware DetectMiddleware() { return middleware({}); }

http::Middleware DetectMiddlewareWithDefault(std::string defaultCountry) {
  return middleware(std::move(defaultCountry));
}

}  // namespace jurisdiction
