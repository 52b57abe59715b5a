// The account settings page's routes, in the signed-in group (owner only: the ACL keeps
// /app/settings for the account holder).
#pragma once
#include "handler/handler.h"
#include "http/router.h"

namespace server {

void addSettingsRoutes(http::Router& app, handler::Handler& h);

}  // namespace server
