// For tests: a request tagged with the country of the site it came by as the chain's own detection
// tags it (DetectMiddleware reading its host and path), never by setting a jurisdiction by hand.
#pragma once
#include <string>

#include "http/request.h"
#include "http/response.h"
#include "jurisdiction/detect.h"

namespace jurisdiction {

// Runs the chain's detection over the request as it stands.
inline void DetectAsTheChainDoes(http::Request& req) {
  http::Response ignored;
  DetectMiddleware()(req, ignored, [](http::Request&, http::Response&) {});
}

// A host of the site of a country: an Australian one for "AU" or an Australian state's code, a New
// Zealand one otherwise.
inline std::string SiteHostOf(const std::string& code) {
  return code == "NZ" || code.empty() ? "tallowbrook.co.nz" : "tallowbrook.com.au";
}

}  // namespace jurisdiction
