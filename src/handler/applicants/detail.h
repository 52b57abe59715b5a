// The landlord's page of one applicant and the counted opening of an identity document.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "handler/applicants/credit_report.h"
#include "handler/applicants/pipeline.h"
#include "handler/applicants/references.h"
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace applicants {

struct RentalHistoryRow {
  std::string ID, Address, LandlordName, LandlordEmail, LandlordPhone, StartDate, EndDate;
  long long WeeklyRentCents = 0;
  std::string ReasonForLeaving;
};
struct ReferenceRow {
  std::string ID, RefType, Name, Email, Phone, Relationship, Notes;
};
struct DocumentRow {
  std::string ID, DocType, Filename;
  long long SizeKB = 0;
  std::string Date, URL;
  bool IsIDDoc = false;
  int ViewsRemaining = 0;
};
struct ApplicationRow {
  std::string ID, Status, Notes, CreatedAt, UpdatedAt;
  std::string PropertyAddress;  // empty: a general application
};

// What the landlord needs before sending a tenancy agreement.
struct Readiness {
  bool HasID = false, HasAddressHistory = false, HasIncome = false, HasCompletedLandlordRef = false;
  bool HasCompletedEmploymentRef = false, CreditCheckDone = false;
  std::string AgreementSentAt, AgreementSignedAt;
  bool CanSendAgreement = false;
  std::vector<std::string> MissingBlocking;  // item keys, in their fixed order
};

struct ApplicantDetail {
  std::string ShareID, ProfileID, ShareType, SharedDate, FullName, Email, Phone, CurrentAddress, CurrentAddressSince;
  std::string EmploymentStatus, EmployerName, JobTitle;
  long long AnnualIncomeCents = 0;
  std::string EmploymentStartDate, Bio, DateOfBirth, Pets;
  bool Smoker = false;
  int VehicleCount = 0, PeopleCount = 1;
  std::string PreferredMoveDate;
  IncomeFigures Income;
  bool SelfReportedIncome = false;
  std::string PrivateNotes, Flash;
  // A refused decision or notes post: its message, the application it was for and the reason typed
  // (notes typed stand in PrivateNotes).
  std::string ErrMsg, RefusedApplicationID, TypedReason;
  bool HasIDDoc = false, HasIdentity = false;  // an identity document; one or a verified identity
  int AddressHistoryMonths = 0;
  bool HasProofOfIncome = false, HasLandlordRef = false, HasPersonalRef = false;
  std::string RealMeVerifiedAt;
  bool ConsentCreditCheck = false, ConsentBackgroundCheck = false;
  std::string CreditCheckStatus;
  std::optional<CreditReport> Report;  // the owner's ready credit report
  long long ViewCount = 0;
  std::vector<RentalHistoryRow> RentalHistory;
  std::vector<ReferenceRow> References;
  std::vector<DocumentRow> Documents;
  std::vector<ApplicationRow> Applications;
  std::vector<ReferenceCardSummary> ReferenceCards;  // the owner's cards of the profile, newest first
  TimePoint AgreementSentOn{}, AgreementSignedOn{};  // AgreementDatesSQL's, epoch when none
  Readiness Ready;
};

// The agreement dates of an applicant's profile ($2) with an owner ($1): the first agreement
// document of the owner's tenancies of the profile's tenants (by e-mail, in any case) and the
// latest completed signature on one. Read in the owner's scope.
const std::string& AgreementDatesSQL();

// The readiness of a loaded applicant (its agreement dates read with AgreementDatesSQL).
Readiness ComputeReadiness(const ApplicantDetail& d);

}  // namespace applicants

namespace handler {

// GET /app/applicants/{id}: id is a live share of the owner (a profile id redirects to its newest share).
void UIApplicantViewDetail(Handler& h, http::Request& req, http::Response& res);

// A post of the detail page that was refused: the page comes back (422) with the message by the form
// and what was typed; the page's view is not counted again.
struct DetailRefusal {
  std::string Message, ApplicationID, TypedReason;
  std::optional<std::string> TypedNotes;
};
void RenderApplicantDetailRefusal(Handler& h, http::Request& req, http::Response& res, const DetailRefusal& r);
// GET /app/applicants/{id}/doc/{docId}/view: an identity document, counted per share and document.
void UIApplicantDocView(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
