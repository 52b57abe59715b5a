// The public page that presents the Xero link to landlords and their accountants, with its small
// repeated blocks (the cards of what is sent, the steps, the moments a push runs).
#pragma once
#include <string>
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// The text of nzKey on a New Zealand request (also one without any country), else of auKey.
std::string xeroLocalisedBody(const http::RequestContext& ctx, std::string_view nzKey, std::string_view auKey);
// A white card: a square badge with one outline icon (a single stroked path of a 24-unit view
// box), the heading and the body.
void xeroSyncCard(Html& h, std::string_view iconPath, std::string_view heading, std::string_view body);
// A centred card: the number in a round badge, the heading and the body.
void xeroStepCard(Html& h, std::string_view number, std::string_view heading, std::string_view body);
// One list item: a check mark and the text.
void xeroWhenItem(Html& h, std::string_view text);

// The whole page. antispamFields (the anti-spam block of a fresh token) goes into the accountants'
// demo-link form, which is drawn only while the site takes POST /demo/request; until then the box
// says how an accountant gets access.
void IntegrationsXeroPage(Html& h, const http::RequestContext& ctx, const SafeHtml& antispamFields);

}  // namespace html
