// The rent reconciliation of every active tenancy, as a page and as CSV.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/money/reconciliation.h"

namespace handler {

// Every active tenancy of the owner (no end date, or one after the owner's today), its periods
// settled as the rent ledger settles them against its matched credits (rent::settleRentPeriods on
// the kept sums of those credits): short first, then ahead, then reconciled, each by address.
// Three statements whatever the number of tenancies.
std::vector<html::ReconciliationTenancyRow> loadReconciliationData(Handler& h, const std::string& ownerID);

// The sums of every active tenancy and the tenancies of one page (1 up; one past the last shows
// the last) as loadReconciliationData gives them, read from the owner's kept report when no write
// it is worked from came since it was worked and its dates are today's, else worked again (and not
// kept: one read transaction, which writes nothing). `fromKept` (when given) tells which.
html::ReconciliationData loadReconciliationPage(Handler& h, const std::string& ownerID, int page,
                                                bool* fromKept = nullptr);

// Every active tenancy of the owner as loadReconciliationData gives it without the unpaid periods
// (Gaps), read from the owner's kept report when it holds (as loadReconciliationPage: its lines
// alone, which keep the tenant names), else worked again in the read transaction: what the CSV
// writes. `fromKept` (when given) tells which.
std::vector<html::ReconciliationTenancyRow> loadReconciliationRows(Handler& h, const std::string& ownerID,
                                                                   bool* fromKept = nullptr);

// The owner's report worked again and kept, when the kept one does not hold (none yet, a write
// since, or a zone's date moved on): true when it was. The demonstration account keeps none. One
// keeping at a time works an owner's report (its claim is kept in the database, and one whose node
// stopped is taken over after a few minutes); the work is taken in steps of a few milliseconds at
// 2,000 tenancies: the report worked in a read, its lines written a few hundred at a time beside
// the kept ones, the new lines made the kept ones in one short write, the older ones then taken
// away. `between`, asked before each step but the first, may wait there and answers whether to
// stop: the report is then left stale, for the next round.
bool keepReconciliationReport(Handler& h, const std::string& ownerID, const std::function<bool()>& between = {});
// Which owners' reports the scheduled keeping looks at: those a write has marked stale (soon after
// the write), or those and every owner with a kept report (whose dates may have moved on).
enum class ReportsToKeep { Stale, All };
// keepReconciliationReport for each of those owners (with Stale, also the owners whose keeping's
// claim ran out), its steps and the owners paced by `between`; the number of reports worked. An
// owner's failure is logged and the others still kept.
int keepReconciliationReports(Handler& h, ReportsToKeep which, const std::function<bool()>& between = {});

// GET /app/accounting/reconciliation.
void UIBankReconciliation(Handler& h, http::Request& req, http::Response& res);
// GET /app/accounting/reconciliation.csv: tallowbrook-reconciliation.csv.
void UIBankReconciliationCSV(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
