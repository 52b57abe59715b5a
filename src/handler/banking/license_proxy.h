// The cloud end of the bank-feed proxy: self-hosted instances start an open-banking
// authorisation through the cloud, the bank returns the browser here, the cloud keeps the tokens
// under the instance and fetches the account's lines for it at most twice a day.
#pragma once
#include <string>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// The path an instance's return URL must have (https only).
inline constexpr std::string_view kProxyCallbackPath = "/app/bank/sh/cdr/done";
// Syncs an instance may ask for on one New Zealand date.
inline constexpr int kProxyDailySyncs = 2;

// POST /api/license/proxy/cdr/oauth/start {"provider","callback_url"} → {"auth_url"}.
void LicenseProxyCDROAuthStart(Handler& h, http::Request& req, http::Response& res);
// GET /api/license/proxy/cdr/oauth/callback and /callback/license/cdr: the bank's return.
void LicenseProxyCDROAuthCallback(Handler& h, http::Request& req, http::Response& res);
// POST /api/license/proxy/cdr/sync {"provider","account_id","since"} → the account's lines.
void LicenseProxyCDRSync(Handler& h, http::Request& req, http::Response& res);
// GET /api/license/proxy/cdr/connections → the instance's connections.
void LicenseProxyCDRConnections(Handler& h, http::Request& req, http::Response& res);
// DELETE /api/license/proxy/cdr/disconnect {"provider","account_id"?}.
void LicenseProxyCDRDisconnect(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
