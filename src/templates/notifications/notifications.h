// The notification centre's fragments and pages: the bell's badge, panel and items, the
// notification preferences page, and the public unsubscribe pages.
#pragma once
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "http/context.h"
#include "jurisdiction/config.h"
#include "templates/html.h"

namespace html {

struct NotificationItemData {
  std::string ID;
  std::string Title;
  std::string Body;
  std::string Link;  // an application path, or empty
  std::chrono::system_clock::time_point CreatedAt{};
  bool Unread = false;
};

// The badge: the bare span for 0 or less, the count up to 99, "99+" from 100.
void NotificationBadge(Html& h, long count);
// The age of a notification: "just now", "5m ago", "3h ago", "2d ago", from 7 days the date
// ("3 Mar") in the zone given (the owner's).
std::string notifAge(const http::RequestContext& ctx, std::chrono::system_clock::time_point created,
                     std::chrono::system_clock::time_point now, const jurisdiction::Zone& zone);
void NotificationItem(Html& h, const http::RequestContext& ctx, const NotificationItemData& n, const std::string& age);
// The panel's contents: heading with "Mark all read" (when any), then the items (ages alongside).
void NotificationPanel(Html& h, const http::RequestContext& ctx, const std::vector<NotificationItemData>& items,
                       const std::vector<std::string>& ages);

// One optional category's row on the preferences page.
struct NotificationPrefRow {
  std::string Key, LabelKey, DescKey;
  bool EmailOn = false;  // the e-mail flag: off shows the cadence "off"
  std::string Cadence;   // "immediate" or "off" as shown
  bool InApp = true;
};
struct NotificationPrefsPageData {
  std::vector<std::pair<std::string, std::string>> Security;  // label key, description key
  std::vector<NotificationPrefRow> Optional;
  std::string Flash;
};
void NotificationPrefsPage(Html& h, const http::RequestContext& ctx, const NotificationPrefsPageData& d);

// The unsubscribe link's pages (public, fixed English): the question with its POST form, and the
// outcome (an error message, or the category unsubscribed).
void UnsubscribeConfirmPage(Html& h, const http::RequestContext& ctx, const std::string& label, const std::string& oid,
                            const std::string& cat, const std::string& exp, const std::string& token);
void UnsubscribePage(Html& h, const http::RequestContext& ctx, const std::string& error, const std::string& label);

}  // namespace html
