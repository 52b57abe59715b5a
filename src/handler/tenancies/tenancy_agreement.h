// The tenancy agreement of a draft tenancy: drafting it as a stored PDF for electronic signing,
// activating the tenancy once it is fully signed, telling the applicants it closed, and reading the
// state of the newest agreement.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "runtime/clock.h"

namespace store {
class Querier;
}

namespace handler {

// Whether two-party e-signing can be offered: always in the cloud edition, and on a self-hosted
// instance linked to the cloud (the ceremony then runs there).
bool eSignAvailable(Handler& h);

// POST /app/tenancies/{id}/agreement: drafts the agreement of a draft tenancy for e-signing and
// leads to its e-sign page (cloud), or back to the tenancy page, which links to the cloud's
// (self-hosted, linked). Refused where e-signing is not available.
void UITenancyAgreementCreate(Handler& h, http::Request& req, http::Response& res);

// GET /app/tenancies/{id}/agreement/esign: the e-sign page of the tenancy's newest agreement (the
// tenancy page when it has none).
void UITenancyAgreementESign(Handler& h, http::Request& req, http::Response& res);

// GET /app/tenancies/{id}/agreement.pdf: the agreement of a draft tenancy as a PDF to print and
// sign on paper (drawn afresh, not stored); 404 for a live tenancy or one not the owner's.
void UITenancyAgreementPDF(Handler& h, http::Request& req, http::Response& res);

// POST /app/tenancies/{id}/agreement/signed: the landlord records the agreement signed on paper
// (signed_on, a day not after today; signed_by; an optional signed scan, PDF/JPEG/PNG, kept as the
// tenancy's agreement document). In one transaction the day and signer are stored, the move-in
// checklist's agreement step dated and the tenancy made live as goLiveTx does.
void UITenancyAgreementMarkSigned(Handler& h, http::Request& req, http::Response& res);

struct ClosedApplicant {
  std::string Email;
  std::string Name;
};

struct FinalizedAgreement {
  std::string TenancyID;  // empty: the document is no tenancy agreement (nothing was done)
  std::string OwnerID;
  std::string PropertyID;
  std::vector<ClosedApplicant> Closed;
};

// For the tenant's last signature: when the document is a tenancy agreement, in one transaction of
// its owner the tenancy is activated (with its reminders), the primary tenant linked to the
// applicant profile with the same address, the property marked leased and its other open
// applications closed ("Position filled"). Throws the failing step's error ("activate tenancy: ...",
// "back-fill tenant_profile_id: ...", "mark property leased: ...", "close other applications: ...");
// nothing of the transaction stays then.
FinalizedAgreement finalizeSignedTenancyAgreement(Handler& h, std::string_view documentID);

// Makes a draft tenancy live in the caller's owner scope: activated (with its reminders), the
// primary tenant linked to the applicant profile with the same address, the property marked
// leased and its other open applications closed. Returns the applicants to tell. Throws the
// failing step's error (see finalizeSignedTenancyAgreement).
std::vector<ClosedApplicant> goLiveTx(store::Querier& q, std::string_view tenancyID, std::string_view propertyID,
                                      const runtime::Clock& clock);

// One mail to each closed applicant (once per document and address) in the given locale; failures
// are logged.
void notifyClosedApplicants(Handler& h, std::string_view locale, std::string_view ownerID, std::string_view documentID,
                            const std::vector<ClosedApplicant>& closed);

struct AgreementState {
  std::string DocumentID;  // the newest agreement of the tenancy; empty when none
  std::string Status;      // of a signing request of it; empty without one
  std::string RequestID;
};
// Never throws: a failed read gives the empty state.
AgreementState loadTenancyAgreement(Handler& h, std::string_view ownerID, std::string_view tenancyID);

}  // namespace handler
