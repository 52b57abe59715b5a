// The tradesperson's quotes and invoices on the landlord's maintenance request: the two loaders of
// the edit page and the landlord's four actions (accept or decline a quote, mark an invoice paid,
// view an invoice's file). Every statement names the owner; a quote or invoice of another owner
// answers 404. Decisions are single guarded updates, so of two clicks exactly one changes the row.
// Cloud edition only.
#pragma once
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/maintenance/maintenance.h"

namespace store {
class Querier;
}

namespace handler {

// The request's quotes and invoices, newest first, each with the tradesperson's display name (full
// name, else company name, else ""); one statement each. A failed read gives an empty list (logged).
// The read* forms run inside the caller's owner scope and throw the store's errors; their
// statements ($1 the request, $2 the owner) are given for a caller that sends them ahead (Prefetch).
extern const std::string_view kTradieQuotesForRequestSQL;
extern const std::string_view kTradieInvoicesForRequestSQL;
std::vector<html::MaintenanceTradieQuoteRow> readTradieQuotesForRequest(store::Querier& q, std::string_view requestID);
std::vector<html::MaintenanceTradieInvoiceRow> readTradieInvoicesForRequest(store::Querier& q,
                                                                            std::string_view requestID);
std::vector<html::MaintenanceTradieQuoteRow> loadTradieQuotesForRequest(Handler& h, std::string_view ownerID,
                                                                        std::string_view requestID);
std::vector<html::MaintenanceTradieInvoiceRow> loadTradieInvoicesForRequest(Handler& h, std::string_view ownerID,
                                                                            std::string_view requestID);

void UIMaintenanceQuoteAccept(Handler& h, http::Request& req,
                              http::Response& res);  // POST /app/maintenance/quotes/{id}/accept
void UIMaintenanceQuoteDecline(Handler& h, http::Request& req,
                               http::Response& res);  // POST /app/maintenance/quotes/{id}/decline
void UIMaintenanceInvoiceMarkPaid(Handler& h, http::Request& req,
                                  http::Response& res);  // POST /app/maintenance/invoices/{id}/mark-paid
void UIMaintenanceInvoiceDownload(Handler& h, http::Request& req,
                                  http::Response& res);  // GET /app/maintenance/invoices/{id}/download

}  // namespace handler
