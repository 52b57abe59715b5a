// The document library's routes: its pages in the signed-in /app group and its JSON API.
#pragma once
#include <string_view>

#include "handler/handler.h"
#include "http/router.h"

namespace server {

// On app: GET /app/documents, GET /app/documents/upload, POST /app/documents and the account
// download GET /app/account/download. On api: POST, GET /documents, POST /documents/{id}/confirm
// and DELETE /documents/{id}. Both groups authenticate first.
// Also the landlord's own signature of a document (GET and POST /app/documents/{id}/sign) and
// two-party e-signing (GET and POST /app/documents/{id}/esign, GET /app/esign/{id}, POST
// /app/esign/{id}/cancel and /resend).
void addDocumentRoutes(http::Router& app, http::Router& api, handler::Handler& h);

// The public verification pages, outside every signed-in group: GET /verify/pubkey, GET and POST
// /verify/document, GET /verify/doc/{id} and GET /verify/{id}; the tenant's e-sign link: GET and
// POST /esign/{token}, POST /esign/{token}/viewed, GET /esign/{token}/download.
void addSignatureRoutes(http::Router& r, handler::Handler& h);

}  // namespace server
