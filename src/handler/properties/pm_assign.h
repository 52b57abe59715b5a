// Handing a property's management to a property manager's account and taking it back (cloud
// edition): the landlord's posts of the summary page's manager card, and the manager's notice.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

void UIPropertyAssignPM(Handler& h, http::Request& req, http::Response& res);  // POST /app/properties/{id}/assign-pm
void UIPropertyRevokePM(Handler& h, http::Request& req, http::Response& res);  // POST /app/properties/{id}/revoke-pm

}  // namespace handler
