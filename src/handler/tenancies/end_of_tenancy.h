// The move-out checklist of a tenancy: the page and its whole-form save (also the page's
// background save, answered 200 with no body).
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /app/tenancies/{id}/end-of-tenancy
void UIEndOfTenancyGet(Handler& h, http::Request& req, http::Response& res);
// POST /app/tenancies/{id}/end-of-tenancy
void UIEndOfTenancyPost(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
