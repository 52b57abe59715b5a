// The navigation sidebar of the signed-in application: its link components, the landlord,
// agent and property-manager navigation, the footer with account switching and sign-out.
#pragma once
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// A heading between groups of links.
void navSection(Html& h, std::string_view label);
// A collapsible group (native <details>); children are its links.
void navGroup(Html& h, std::string_view label, bool defaultOpen, const Component& children);
// One link row; the children (the icon) come before the label.
void navLink(Html& h, std::string_view href, std::string_view label, bool active, const Component& icon);
// navLink with the applicants counter loaded by htmx from /app/applicants/badge.
void navLinkWithBadge(Html& h, std::string_view href, std::string_view label, bool active, const Component& icon);
// navLink with the maintenance counter loaded from /app/maintenance/badge.
void navLinkWithMaintenanceBadge(Html& h, std::string_view href, std::string_view label, bool active,
                                 const Component& icon);

// The sidebar for the page whose item key is `active` (exact, case-sensitive match).
void sidebar(Html& h, const http::RequestContext& ctx, std::string_view active);

}  // namespace html
