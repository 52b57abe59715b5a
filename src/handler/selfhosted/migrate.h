// Moving an instance's account to the cloud: the ZIP account export the instance writes and the
// cloud's page and route that import it into the signed-in account.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /app/account/export-cloud (self-hosted edition only): the archive as a download, sent from a
// file; 501 on a store other than the instance's SQLite store; 500 {"error":"export failed"}.
void UIExportToCloud(Handler& h, http::Request& req, http::Response& res);

// GET /app/account/import-self-hosted: the upload page (the cloud edition; 302 /app/account on an
// instance).
void UIImportFromSelfHostedPage(Handler& h, http::Request& req, http::Response& res);
// POST /app/account/import-self-hosted: the archive as the multipart file `archive` or as the raw
// body, imported into the signed-in account; 200 with the summary, 422 {"error":"import failed: ..."},
// 400 for a form without the file, 501 on an instance.
void UIImportFromSelfHosted(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
