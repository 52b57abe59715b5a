// The public page that presents the Xero link (cloud edition).
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /integrations/xero, /nz/integrations/xero and /au/integrations/xero: the same page, with a
// fresh anti-spam token for its form; reads nothing else.
void UIIntegrationsXero(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
