// The applicant portal's two page frames (the public one for pages seen without an applicant
// session, the signed-in one with its navigation, language rows, sign-out and completeness panel),
// their link components, and the hint box that ties the applications and shares pages together.
#pragma once
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// The whole document of a page seen without an applicant session; title gets " - TallowBrook".
void ApplicantBase(Html& h, const http::RequestContext& ctx, std::string_view title, const Component& children);

// The whole document of a signed-in applicant page; title gets " - Apply | TallowBrook", active
// picks the lit section and tab. The flash value (the request's own when flash is empty) shows in
// a banner above the content, red for an "ERR:" value.
void ApplicantApp(Html& h, const http::RequestContext& ctx, std::string_view title, std::string_view active,
                  const Component& children, std::string_view flash = {});

// The section group of an active key: "profile", "shares", "tenancy" or "".
std::string_view applicantSectionGroup(std::string_view active);

void applicantNavLink(Html& h, std::string_view href, std::string_view label, bool isActive);
void applicantMobileLink(Html& h, std::string_view href, std::string_view label, bool isActive);
void applicantSubTab(Html& h, std::string_view href, std::string_view label, bool isActive);
// The tab band of the group "profile" or "shares" (nothing for any other group); a tab is drawn
// only when its page is served.
void applicantSubNav(Html& h, const http::RequestContext& ctx, std::string_view active, std::string_view grp);
// One language link of the top bar or the mobile menu, emphasised when code is the request's locale.
void applicantLangLink(Html& h, const http::RequestContext& ctx, std::string_view code, std::string_view label);

// The hint box on the applications ("applications") and shares (anything else) pages.
void applyShareHint(Html& h, const http::RequestContext& ctx, std::string_view current);

}  // namespace html
