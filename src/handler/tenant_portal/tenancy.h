// The tenant's my-tenancy page and what it posts and links to: the rent status of each active
// tenancy (the landlord's own arrears figures), the four lists of a card, the message to the
// landlord, the rent receipt and receipt preference, and the shared documents.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/tenant_portal/tenancy.h"

namespace handler {

// A message to the landlord is at most this many characters.
inline constexpr std::size_t kTenantMessageChars = 5000;
// Rows kept per tenancy: recent payments, maintenance requests, inspections, documents, messages.
inline constexpr std::size_t kTenantPayments = 10, kTenantMaint = 10, kTenantInspections = 5, kTenantDocs = 10,
                             kTenantMessages = 50;

// One record per tenancy of the profile that is active on its property's date, by address: the
// rent in force, the paid total and arrears exactly as the landlord's ledger has them (the
// tenancy's kept payment total and each period at the rent in force for it, as of today in the
// property's zone), the tenancy's own recent payments, bond and receipt setting. Three statements
// in one scope (the last two sent together). Throws "query tenancies: ...", "query schedule: ...", "query recent: ...".
std::vector<html::TenantRentStatus> loadTenantRentStatus(Handler& h, std::string_view profileID);
// The first of those statements, the profile's tenancies: $1 the profile, $2 earliestLocalDate.
std::string tenantRentStatusSQL();

// The lists of the cards, keyed by tenancy id (lower case); one statement each over all ids, none
// for no ids. Callers pass only ids the rent-status load found through the tenant link.
std::map<std::string, std::vector<html::TenantMaintRow>> loadTenantMaintRequests(Handler& h,
                                                                                 const std::vector<std::string>& ids);
std::map<std::string, std::vector<html::TenantInspectionRow>> loadTenantInspections(
    Handler& h, const std::vector<std::string>& ids);
std::map<std::string, std::vector<html::TenantDocRow>> loadTenantDocuments(Handler& h,
                                                                           const std::vector<std::string>& ids);
// The newest kTenantMessages of each tenancy, oldest first; shownOwnerIDs gets the ids of the
// landlord's messages among them that the tenant has not read yet (the ones the page marks read).
std::map<std::string, std::vector<html::TenantMessageRow>> loadTenantMessages(Handler& h,
                                                                              const std::vector<std::string>& ids,
                                                                              std::vector<std::string>* shownOwnerIDs);

void UITenantPortalTenancyPage(Handler& h, http::Request& req, http::Response& res);  // GET /apply/my-tenancy
void UITenantPortalTenancyMessagePost(Handler& h, http::Request& req,
                                      http::Response& res);                          // POST /apply/my-tenancy/message
void UITenantPortalReceiptPDF(Handler& h, http::Request& req, http::Response& res);  // GET /apply/receipt/{txnID}.pdf
void UITenantPortalReceiptPrefPost(Handler& h, http::Request& req,
                                   http::Response& res);  // POST /apply/my-tenancy/receipt-pref
void UITenantPortalTenancyDocDownload(Handler& h, http::Request& req,
                                      http::Response& res);  // GET /apply/documents/tenancy/{docID}

// The receipt's Content-Disposition: inline, an ASCII name without quotes, backslashes or control
// characters, and the whole name in RFC 6266's filename*.
std::string receiptDisposition(std::string_view fileName);

}  // namespace handler
