// The public pages that present the self-hosted edition: their own navigation bar, footer and
// question item inside the public layout, and the overview, set-up guide and download pages.
#pragma once
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// The navigation bar of the self-hosted pages; its links keep the visitor's language.
void shNav(Html& h, const http::RequestContext& ctx);
// The small footer under the self-hosted pages.
void shFooter(Html& h, const http::RequestContext& ctx);
// One question and its answer, closed at first; both escaped.
void shFAQ(Html& h, std::string_view question, std::string_view answer);

// The overview of the self-hosted edition.
void SelfHostedPage(Html& h, const http::RequestContext& ctx);
// The Windows installation guide.
void SelfHostedSetupPage(Html& h, const http::RequestContext& ctx);
// The download page of the one build made, Linux on x86-64, with what it needs of the system:
// version is the running build's tag; downloadBase the address the release files lie under,
// without a trailing "/" ("" offers no direct download); siteURL the public site's address
// ("https://host") the one-line install command fetches the script from.
void SelfHostedDownloadPage(Html& h, const http::RequestContext& ctx, std::string_view version,
                            std::string_view downloadBase, std::string_view siteURL);

}  // namespace html
