// The rent-arrears notice of a tenancy, under its property's statute: the printable page, and
// sending it (drawn, filed, signed and mailed to the primary tenant).
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /app/tenancies/{id}/arrears-notice: the notice, or the rent summary when nothing is owed.
void UIArrearsNotice(Handler& h, http::Request& req, http::Response& res);
// GET /app/tenancies/{id}/arrears-notice.pdf: the notice's PDF to download, drawn from the same
// record and words as the page and the mail (not filed, so without a signature note).
void UIArrearsNoticePDF(Handler& h, http::Request& req, http::Response& res);
// POST /app/tenancies/{id}/arrears-notice: the notice as a PDF letter to the tenant; back to the
// tenancy page saying whether it went.
void UIArrearsNoticeSend(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
