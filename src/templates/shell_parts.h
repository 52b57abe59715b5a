// Pieces of the application shell whose owning features come later and will grow them here:
// the notification bell and the help-video player.
#pragma once
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// The bell with its unread badge (loaded from /app/notifications/count) and its panel.
void NotificationBell(Html& h, const http::RequestContext& ctx);
// The script behind every help-video button (toggleHelpVideo).
void HelpVideoScript(Html& h);
// A pill button that opens the page's help video; nothing when the page has no video.
void HelpVideoButton(Html& h, std::string_view pageKey);

}  // namespace html
