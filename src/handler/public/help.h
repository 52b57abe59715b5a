// The help centre's parts that the application shell links to: the help page with the how-to
// guides, the bug report and the contact page (not available yet; it says so).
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
// GET /app/contact: the shell's page saying it is not available yet.
void UIContactPage(Handler& h, http::Request& req, http::Response& res);
// POST /app/bug-report: 400 "description required" for an empty description; reports cannot be
// kept yet, so any other report answers 503 and the dialog shows its error.
void UIBugReport(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
