// The bank pages: the bank connections page, the direct (Akahu) connection of the cloud edition,
// disconnecting one connection or a provider's, and the import-bank wizard. The open-banking
// connection flows are in bank_connect.h.
#pragma once
#include <string>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// The owner id of the demonstration account: bank actions refuse it outside APP_ENV "test".
inline constexpr std::string_view kBankDemoOwner = "00000000-0000-0000-0000-000000000001";
bool bankDemoRefused(const Handler& h, const std::string& ownerID);

// GET /app/bank: the owner's connections (bank_connections, and in the self-hosted edition the
// accounts connected through the cloud, sh_bank_connections), the providers for the owner's
// country, the CSV hint while nothing is connected. flashErr wins over flash.
void UIBankConnectionsList(Handler& h, http::Request& req, http::Response& res);
// GET and POST /app/bank/connect: an Akahu account by user token and account id (cloud edition;
// the self-hosted edition is sent to /app/bank).
void UIBankConnectPage(Handler& h, http::Request& req, http::Response& res);
void UIBankConnect(Handler& h, http::Request& req, http::Response& res);
// DELETE /app/bank/connections/{id} and DELETE /app/bank/{provider}/all: 200 with HX-Redirect to
// the bank page; 404 when the id is no UUID or nothing of the owner's was deleted; 400 for the
// provider "akahu"; 502 flash when the cloud refuses to forget a proxied account.
void UIBankDisconnect(Handler& h, http::Request& req, http::Response& res);
void UIBankDisconnectProvider(Handler& h, http::Request& req, http::Response& res);
// Removes every bank_connections row of the owner: the body of the background task the account
// deletion starts. A failure is logged, never thrown; "deleteBankConnections: done" is logged
// either way. The ledger keeps the lines the connections brought in.
void deleteBankConnections(Handler& h, const std::string& ownerID);
// GET /import-bank: connect a bank feed or upload a statement.
void UIImportBankWizard(Handler& h, http::Request& req, http::Response& res);

// The owner's active connections (status "ACTIVE", plus every account connected through the
// cloud); 0 when the count cannot be read.
long countBankConnections(Handler& h, const std::string& ownerID);
// Whether the owner's ledger has any row; false when it cannot be read.
bool hasTransactions(Handler& h, const std::string& ownerID);
// Its statement: $1 the owner; one boolean. One entry of the owner's ledger index is read, whatever
// the size of the ledgers beside it.
const std::string& hasTransactionsSQL();

}  // namespace handler
