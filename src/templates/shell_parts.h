// Pieces of the application shell whose owning features come later and will grow them here:
// the notification bell and the help-video player.
#pragma once
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// Whether a bell asks the server for the unread count (one per page) or shows the one that did.
enum class BellCount { Fetch, Mirror };
// The bell with its unread badge (loaded from /app/notifications/count) and its panel.
void NotificationBell(Html& h, const http::RequestContext& ctx, BellCount count = BellCount::Fetch);
// The script behind every help-video button (toggleHelpVideo).
void HelpVideoScript(Html& h);
// A pill button that opens the page's help video in a panel below it (title bar with a close
// button, player created on opening); nothing when the page has no video.
void HelpVideoButton(Html& h, const http::RequestContext& ctx, std::string_view pageKey);

// The counter that replaces a sidebar badge placeholder: the empty span with that id for a count
// of 0 or less, else the pill (colour "bg-red-700", "bg-amber-700": white on them reads at 4.5:1 or more) showing the
// count or "99+".
void countBadge(Html& h, std::string_view id, long count, std::string_view colour);

}  // namespace html
