// The notification bell of the application shell: the unread badge, the panel of the latest 50
// (unread first, then read, newest first in each), mark read, delete and read all. Each change
// answers HX-Trigger "refreshBadge" so every bell on the page fetches its badge again.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

inline constexpr int kNotificationPanelSize = 50;

// GET /app/notifications/count: the badge (empty while acting for another account or on failure).
void UINotificationsCount(Handler& h, http::Request& req, http::Response& res);
// GET /app/notifications: the panel.
void UINotificationsPanel(Handler& h, http::Request& req, http::Response& res);
// POST /app/notifications/read-all: every unread one read; answers the panel.
void UINotificationsReadAll(Handler& h, http::Request& req, http::Response& res);
// POST /app/notifications/{id}/read: answers the item in the read style; 404 for an id that is not
// a UUID or names no notification of the account.
void UINotificationMarkRead(Handler& h, http::Request& req, http::Response& res);
// DELETE /app/notifications/{id}: 200 with an empty body; 404 as for mark read.
void UINotificationDelete(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
