// The banking area's routes: the bank statement import under /transactions/import.
#pragma once
#include <string_view>

#include "handler/handler.h"
#include "http/router.h"

namespace server {

// On app, below appPrefix: GET and POST /transactions/import, GET /transactions/import/template.csv,
// POST /transactions/import/mapping/preview and /transactions/import/confirm. The group must
// authenticate first.
void addBankingRoutes(http::Router& app, handler::Handler& h, std::string_view appPrefix = "");

}  // namespace server
