// The reminders' routes: the reminders pages in the signed-in /app group and the reminders JSON API.
#pragma once
#include "handler/handler.h"
#include "http/router.h"

namespace server {

// On app: the reminders pages under /app/reminders. On api: GET, POST /reminders and PUT, DELETE
// /reminders/{id}. Both groups must authenticate first.
void addReminderRoutes(http::Router& app, http::Router& api, handler::Handler& h);

}  // namespace server
