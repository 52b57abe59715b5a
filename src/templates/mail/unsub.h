// The two public pages behind a recipient unsubscribe link: the confirmation (one button that
// posts) and the done page.
#pragma once
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// "<recipient> will no longer receive <description> emails from TallowBrook." and a form that
// posts to /unsub/<token>.
void UnsubConfirmPage(Html& h, const http::RequestContext& ctx, std::string_view recipient, std::string_view descKey,
                      std::string_view token);
// "You will no longer receive <description> emails." with the support address when there is one.
void UnsubDonePage(Html& h, const http::RequestContext& ctx, std::string_view descKey, std::string_view supportEmail);

}  // namespace html
