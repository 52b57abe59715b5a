// The document library's routes: its pages in the signed-in /app group and its JSON API.
#pragma once
#include <string_view>

#include "handler/handler.h"
#include "http/router.h"

namespace server {

// On app: GET /app/documents, GET /app/documents/upload, POST /app/documents and the account
// download GET /app/account/download. On api: POST, GET /documents, POST /documents/{id}/confirm
// and DELETE /documents/{id}. Both groups authenticate first.
void addDocumentRoutes(http::Router& app, http::Router& api, handler::Handler& h);

}  // namespace server
