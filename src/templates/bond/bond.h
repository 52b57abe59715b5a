// The bond pages: a tenancy's lodgement page (with the LDG reference form once submitted) and the
// lodge-bond wizard.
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

}  // namespace html
