// The confirmation page of accepting an applicant into a draft tenancy.
#pragma once
#include <string>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct ApplicantAcceptVM {
  std::string ShareID, ApplicationID, TenantName, TenantEmail, PropertyAddress, StartDate, WeeklyRent, BondAmount,
      TenancyType, PaymentFreq, Err;
};

void ApplicantAcceptPage(Html& h, const http::RequestContext& ctx, const ApplicantAcceptVM& vm);

}  // namespace html
