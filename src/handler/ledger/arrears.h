// The arrears page and its one-click reminder to a tenant in arrears.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /app/arrears: the owner's current tenancies with their arrears, as loadActiveTenancyRows
// gives them. Query: flash, or flashErr (an error text that takes precedence).
void UIArrearsPage(Handler& h, http::Request& req, http::Response& res);

// POST /app/arrears/{tenancyID}/remind-now: mails the primary tenant of a current tenancy in arrears
// the friendly reminder at once, the owner in copy, at most once in 12 hours and once a local day;
// logged in the communications log when sent. Back to /app/arrears with a flash key.
void UIArrearsRemindNow(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
