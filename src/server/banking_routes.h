// The banking area's routes: the bank pages and connection flows, the import-bank wizard and the
// bank statement import under /transactions/import.
#pragma once
#include <string_view>

#include "handler/handler.h"
#include "http/router.h"

namespace server {

// On app (a group that authenticates first), below appPrefix: the bank pages (/bank, /bank/connect,
// the open-banking starts, the cloud's return to an instance, the disconnects), GET /import-bank,
// and the statement import (GET and POST /transactions/import, GET /transactions/import/template.csv,
// POST /transactions/import/mapping/preview and /transactions/import/confirm; a kept statement's
// preview, ticks, cancel and progress under /transactions/import/{id}).
void addBankingRoutes(http::Router& app, handler::Handler& h, std::string_view appPrefix = "");

// Without a session: the bank's return of an open-banking consent (cloud edition).
void addBankCallbackRoutes(http::Router& r, handler::Handler& h);

}  // namespace server
