// The rent reconciliation of every active tenancy, as a page and as CSV.
#pragma once
#include <string>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/money/reconciliation.h"

namespace handler {

// Every active tenancy of the owner (no end date, or one after the owner's today), its periods set
// by the rent ledger's engine against its matched credits: short first, then ahead, then
// reconciled, each by address. Four statements whatever the number of tenancies.
std::vector<html::ReconciliationTenancyRow> loadReconciliationData(Handler& h, const std::string& ownerID);

// GET /app/accounting/reconciliation.
void UIBankReconciliation(Handler& h, http::Request& req, http::Response& res);
// GET /app/accounting/reconciliation.csv: tallowbrook-reconciliation.csv.
void UIBankReconciliationCSV(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
