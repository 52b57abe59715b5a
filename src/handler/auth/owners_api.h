// The owner JSON API: POST /owners registers an account (unverified, with a verification mail);
// GET and PUT /owners/me read and change the signed-in owner's own record.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

void RegisterOwner(Handler& h, http::Request& req, http::Response& res);
void GetMe(Handler& h, http::Request& req, http::Response& res);
void UpdateMe(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
