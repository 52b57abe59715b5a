// Help-centre pages of the application shell: the help page's How To guides and the page shown
// where a help-centre page is still to come.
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

// A page of the shell that is not available yet, saying so.
void NotYetAvailablePage(Html& h, const http::RequestContext& ctx, std::string_view title, std::string_view active);

}  // namespace html
