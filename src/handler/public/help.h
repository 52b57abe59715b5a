// The help centre's parts that the application shell links to: the help page with the how-to
// guides and its help videos.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// Overlays the built-in help-video catalogue with the rows stored in help_videos; called once
// while the routers are built. A failed read keeps the built-in rows (logged as a warning).
void InitHelpVideosFromDB(Handler& h);

// GET /app/help
void UIHelpPage(Handler& h, http::Request& req, http::Response& res);
// GET /app/arrears-guide: the steps for overdue rent; five for New Zealand, four elsewhere.
void UIArrearsGuide(Handler& h, http::Request& req, http::Response& res);
}  // namespace handler
