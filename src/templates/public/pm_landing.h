// The property-manager site's home page (the "pm." host), drawn in that site's layout.
#pragma once
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// One line of the feature list: a teal check and the (translated) text.
void pmFeatureRow(Html& h, std::string_view feature);
void PMPublicLandingPage(Html& h, const http::RequestContext& ctx, std::string_view appDomain);

}  // namespace html
