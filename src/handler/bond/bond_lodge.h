// Lodging a tenancy's bond with Tenancy Services: the lodgement page and its submission, the
// recording of an accepted lodgement, the LDG reference with its confirmation, and the
// lodge-bond wizard.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "jurisdiction/config.h"
#include "templates/bond/bond.h"

namespace handler {

// First name and the rest, split at runs of white space ("" and "" for none).
std::pair<std::string, std::string> splitName(std::string_view full);

// The lodgement page's record for the owner's tenancy (id in canonical form), with the property's
// country and state; nothing when the tenancy, its property, tenant or owner is missing.
struct BondLodgeRow {
  html::BondLodgeData d;
  std::string Country, State;
  std::string SubmissionID;
};
std::optional<BondLodgeRow> loadBondLodgeData(Handler& h, std::string_view ownerID, std::string_view tenancyID);

// "TB-" and the first 8 characters of the tenancy id: the payment reference of a lodgement.
std::string bondStatementReference(std::string_view tenancyID);

// The local record of an accepted lodgement, in one transaction: the tenancy marked submitted, the
// checklist's lodgement date, the automatic "Bond lodgement overdue" reminder removed, the
// communications-log and activity entries. Throws when it could not be recorded.
void recordBondLodgement(Handler& h, const http::RequestContext* ctx, std::string_view ownerID,
                         std::string_view tenancyID, std::string_view submissionID, std::string_view statementRef,
                         std::string_view paymentMethod);
// The bond confirmed with its number, in one transaction (as recording, "completed").
void completeBondLodgement(Handler& h, const http::RequestContext* ctx, std::string_view ownerID,
                           std::string_view tenancyID, std::string_view bondNumber);

void UIBondLodgePage(Handler& h, http::Request& req, http::Response& res);    // GET  /app/tenancies/{id}/bond-lodge
void UIBondLodgeSubmit(Handler& h, http::Request& req, http::Response& res);  // POST /app/tenancies/{id}/bond-lodge
void UIBondSaveLDG(Handler& h, http::Request& req, http::Response& res);      // POST /app/tenancies/{id}/bond-ldg

// The owner's tenancies on New Zealand properties whose bond is above 0, not lodged and not
// submitted, open past their property's today (`account` the account's record); latest start first.
std::vector<html::BondLodgeCandidate> loadTenanciesNeedingBondLodge(Handler& h, const jurisdiction::Config& account,
                                                                    std::string_view ownerID);
void UILodgeBondWizard(Handler& h, http::Request& req, http::Response& res);      // GET  /lodge-bond
void UILodgeBondWizardPick(Handler& h, http::Request& req, http::Response& res);  // POST /lodge-bond/tenancy

}  // namespace handler
