// Header and footer of the pages that write their own documents: the listings board and the
// property-manager directory's detail pages.
#pragma once
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// Logo linking to https://appDomain, an optional call to action (both label and URL needed),
// the language switcher. appDomain and ctaURL come from configuration, never from visitors.
void PublicSubdomainHeader(Html& h, const http::RequestContext& ctx, std::string_view appDomain,
                           std::string_view ctaLabel, std::string_view ctaURL);
// One line of links to the main site's privacy, terms and contact pages.
void PublicSubdomainFooter(Html& h, const http::RequestContext& ctx, std::string_view appDomain);

}  // namespace html
