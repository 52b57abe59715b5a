// The property-manager site's own answers (the "pm." host, cloud edition): its home page, its
// sitemap and its robots file.
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /, /nz/ and /au/ of the property-manager site.
void UIPMPublicLandingPage(Handler& h, http::Request& req, http::Response& res);
// GET /sitemap.xml and /robots.txt of the property-manager site: fixed texts around
// "https://pm." + the application domain.
void UIPMSitemapXML(Handler& h, http::Request& req, http::Response& res);
void UIPMRobotsTxt(Handler& h, http::Request& req, http::Response& res);

std::string pmSitemapXML(std::string_view appDomain);
std::string pmRobotsTxt(std::string_view appDomain);

}  // namespace handler
