// The sidebar's live counters, fetched by the browser after each page load: new applicant
// profile shares and maintenance requests still at "reported".
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /app/applicants/badge: shares of the owner not yet viewed, not revoked and not expired;
// nothing while acting for another account.
void UIApplicantBadgeCount(Handler& h, http::Request& req, http::Response& res);
// GET /app/maintenance/badge: the owner's maintenance requests whose status is "reported".
void UIMaintenanceBadge(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
