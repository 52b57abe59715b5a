// The bond pages: a tenancy's lodgement page (with the LDG reference form once submitted), the
// lodge-bond wizard, the direct refund, the refund claim and the tenant's answer page.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct BondLodgeData {
  std::string TenancyID;
  std::int64_t BondAmountCents = 0;
  bool BondLodged = false;
  std::string BondReference;
  std::string SubmissionStatus;  // "", "submitting", "submitted", "completed"
  std::string LodgementNumber;   // the LDG reference once entered
  std::string StartDate;
  std::string TenancyType;
  std::int64_t WeeklyRentCents = 0;
  std::string PropertyAddressLine1, PropertySuburb, PropertyCity, PropertyPostcode;
  int Bedrooms = 3;
  std::string TenantID, TenantFullName, TenantFirstName, TenantLastName;
  std::string TenantEmail, TenantPhone, TenantDOB;
  std::string OwnerName, OwnerEmail, OwnerPhone;
  std::string LandlordNumber;
  bool MBIEEnabled = false;
  std::string Flash;
};

// The lodgement page inside the application shell.
void BondLodgePage(Html& h, const http::RequestContext& ctx, const BondLodgeData& d);

struct BondLodgeCandidate {
  std::string TenancyID;
  std::string PropertyAddress;  // address line 1, ", ", city
  std::string TenantName;
  std::int64_t BondAmountCents = 0;
  std::string StartDate;
};

struct LodgeBondWizardData {
  bool Connected = false;
  bool BondAPIConfig = false;
  int CurrentStep = 1;
  std::vector<BondLodgeCandidate> Tenancies;  // latest start first
  bool AllDone = false;
  std::string FlashErr;  // translated message shown above the step
};

void LodgeBondWizardPage(Html& h, const http::RequestContext& ctx, const LodgeBondWizardData& d);

// ---- refunds ----

struct BondRefundData {
  std::string TenancyID;
  std::string BondNumber;
  std::int64_t BondAmountCents = 0;
  std::string LandlordNumber;
  std::string TenantFullName, TenantEmail;
  std::string PropertyAddress;
  std::string BankNumber, BranchNumber, AccountNumber, AccountSuffix;
  bool MBIEEnabled = false;
  bool OpenClaim = false;        // a refund claim is under way: finish it there
  bool AlreadyRefunded = false;  // a refund was lodged (or its result is unknown)
  std::string RefundReference;
  std::string Flash;
};
void BondRefundPage(Html& h, const http::RequestContext& ctx, const BondRefundData& d);

struct BondDeductionLine {
  std::string ID;
  std::string Reason;
  std::int64_t AmountCents = 0;
};

struct BondClaimData {
  std::string TenancyID;
  std::string ClaimID;  // empty: no claim yet (a draft is made by the first line or proposal)
  std::string Status = "draft";
  std::string PropertyAddress;
  std::string TenantName, TenantEmail;
  std::int64_t BondTotalCents = 0;
  std::int64_t SnapshotBondCents = 0;
  std::int64_t TotalDeductionCents = 0;
  std::int64_t TenantRefundCents = 0;
  bool OverDeducted = false;
  bool Editable = true;
  std::string ResponseLink;  // the tenant's link; empty without a token or a public address
  std::string ResponseToken;
  std::string MBIESubmissionID;
  std::string TenantNote;
  bool ServiceCall = false;  // lodging sends the refund to Tenancy Services
  std::vector<BondDeductionLine> Deductions;
  std::string Flash;
};
std::string bondStatusBadgeClass(std::string_view status);
void BondClaimPage(Html& h, const http::RequestContext& ctx, const BondClaimData& d);

struct BondRefundTenantData {
  std::string Token;
  std::string Status;
  std::string PropertyAddress;
  std::string LandlordName;
  std::int64_t BondTotalCents = 0, TotalDeductionCents = 0, TenantRefundCents = 0;
  std::vector<BondDeductionLine> Deductions;
  std::string Error;
  bool Done = false;
};
void BondRefundTenantPage(Html& h, const http::RequestContext& ctx, const BondRefundTenantData& d);
// The proposal mail's HTML body.
std::string BondRefundProposalEmail(const http::RequestContext& ctx, std::string_view tenantName,
                                    std::string_view landlordName, std::string_view address, std::int64_t bondCents,
                                    std::int64_t deductionCents, std::string_view link);

}  // namespace html
