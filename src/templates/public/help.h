// The help page of the application shell: the How To guides.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// The help page: every how-to guide as a collapsible section with id "howto-<guide id>"
// (property-manager guides first, and only for property-manager accounts).
void HelpPage(Html& h, const http::RequestContext& ctx);

}  // namespace html
