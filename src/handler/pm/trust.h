// The trust ledger of the property manager's console: the ledger page with each landlord's running
// balance, manual adjustments, the ledger as CSV, and the month's summary per landlord.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

void UIPMTrustLedger(Handler& h, http::Request& req, http::Response& res);     // GET /app/pm/trust/ledger
void UIPMTrustAdjust(Handler& h, http::Request& req, http::Response& res);     // POST /app/pm/trust/ledger/adjust
void UIPMTrustLedgerCSV(Handler& h, http::Request& req, http::Response& res);  // GET /app/pm/trust/ledger.csv
void UIPMTrustReconcile(Handler& h, http::Request& req, http::Response& res);  // GET /app/pm/trust/reconcile

}  // namespace handler
