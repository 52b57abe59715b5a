// The accounting area's tax summary and its three downloads for accountants: the Xero
// bank-statement CSV, the OFX statement and the categorised accountant CSV.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /app/accounting, optional `year`.
void UITaxSummary(Handler& h, http::Request& req, http::Response& res);
// GET /app/accounting/export-xero.csv: tallowbrook-xero-<year>.csv.
void UIExportXeroCSV(Handler& h, http::Request& req, http::Response& res);
// GET /app/accounting/export-myob.ofx: tallowbrook-myob-<year>.ofx, an OFX 1.0.2 statement in Windows-1252.
void UIExportMyobOFX(Handler& h, http::Request& req, http::Response& res);
// GET /app/accounting/export-accountant.csv: tallowbrook-accountant-<year>.csv.
void UIExportAccountantCSV(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
