// The public demo's pages and its invitation mail.
#pragma once
#include <string>
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

void DemoRequestSentPage(Html& h, const http::RequestContext& ctx);
void DemoExpiredPage(Html& h, const http::RequestContext& ctx);
// The request's answer when no demo can be opened (no demo account, or no mail transport).
void DemoUnavailablePage(Html& h, const http::RequestContext& ctx);
// The link's page: a button that posts to /demo/start/{token}; signedIn: the browser holds a
// session already (the page says the button leaves it).
void DemoStartPage(Html& h, const http::RequestContext& ctx, std::string_view token, bool signedIn);
std::string DemoInviteEmailHTML(const http::RequestContext& ctx, std::string_view demoLink, std::string_view shareLink);

}  // namespace html
