// Moving an instance's account to the cloud: the ZIP account export the cloud's import page reads.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /app/account/export-cloud (self-hosted edition only): the archive as a download, sent from a
// file; 501 on a store other than the instance's SQLite store; 500 {"error":"export failed"}.
void UIExportToCloud(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
