// Owner statements of the property manager's console: the list with its payouts export and
// auto-send switch, generation of one statement or last month's for every landlord, the
// statement's page with its lines and notes, sending, paying and deleting, and the fee schedules
// of a landlord contact. Every statement names the manager; an id of a request that is not the
// manager's answers 404.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/pm/statements.h"

namespace store {
class Querier;
}

namespace handler {

// All the manager's statements by period (newest first) and landlord name; lines left empty.
std::vector<html::OwnerStatement> listOwnerStatements(Handler& h, std::string_view managerID);
// One of the manager's statements with its lines (sort order, then id); nullopt when it is not the
// manager's or the id is not one.
std::optional<html::OwnerStatement> getOwnerStatementByID(Handler& h, std::string_view managerID, std::string_view id);
// The same inside a scope (the portal reads a landlord's statement under the manager's scope).
std::optional<html::OwnerStatement> getOwnerStatementByID(store::Querier& q, std::string_view managerID,
                                                          std::string_view id);
// The open fee schedules of one of the manager's contacts, by fee type.
std::vector<html::FeeSchedule> loadFeeSchedules(Handler& h, std::string_view managerID, std::string_view contactID);

void UIPMStatementsList(Handler& h, http::Request& req, http::Response& res);  // GET /app/pm/statements
void UIPMStatementsToggleAutoSend(Handler& h, http::Request& req,
                                  http::Response& res);                    // POST /app/pm/statements/auto-send
void UIPMPayoutsCSV(Handler& h, http::Request& req, http::Response& res);  // GET /app/pm/statements/payouts.csv
void UIPMStatementGenerate(Handler& h, http::Request& req,
                           http::Response& res);  // GET, POST /app/pm/statements/generate
void UIPMStatementsGenerateAll(Handler& h, http::Request& req,
                               http::Response& res);                             // POST /app/pm/statements/generate-all
void UIPMStatementDetail(Handler& h, http::Request& req, http::Response& res);   // GET /app/pm/statements/{id}
void UIPMStatementAddLine(Handler& h, http::Request& req, http::Response& res);  // POST /app/pm/statements/{id}/lines
void UIPMStatementDeleteLine(Handler& h, http::Request& req,
                             http::Response& res);  // POST .../{id}/lines/{lineID}/delete
void UIPMStatementSaveNotes(Handler& h, http::Request& req, http::Response& res);  // POST /app/pm/statements/{id}/notes
void UIPMStatementMarkSent(Handler& h, http::Request& req, http::Response& res);   // POST /app/pm/statements/{id}/send
void UIPMStatementEmailSend(Handler& h, http::Request& req, http::Response& res);  // POST /app/pm/statements/{id}/email
void UIPMStatementMarkPaid(Handler& h, http::Request& req, http::Response& res);   // POST /app/pm/statements/{id}/paid
void UIPMStatementDelete(Handler& h, http::Request& req, http::Response& res);  // POST /app/pm/statements/{id}/delete
void UIPMFeeCreate(Handler& h, http::Request& req, http::Response& res);        // POST /app/pm/contacts/{id}/fees
void UIPMFeeDelete(Handler& h, http::Request& req,
                   http::Response& res);  // POST /app/pm/contacts/{id}/fees/{feeID}/delete

// The owner statement PDF (A4, amounts from integers) and its file name
// "owner-statement-<landlord>-<YYYY-MM>.pdf".
std::string buildOwnerStatementPDF(const html::OwnerStatement& s, std::string_view pmName,
                                   std::string_view landlordEmail, std::string_view footerDomain,
                                   std::string_view generatedAt);
std::string ownerStatementFileName(const html::OwnerStatement& s);

}  // namespace handler
