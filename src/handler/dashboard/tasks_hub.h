// The tasks hub: GET /tasks.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /tasks: always renders; a count that cannot be read shows as 0.
void UITasksHub(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
