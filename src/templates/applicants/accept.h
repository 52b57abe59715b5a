// The confirmation page of accepting an applicant into a draft tenancy.
#pragma once
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// The most properties the page lists to choose from; any other is found by its search.
inline constexpr int kAcceptListedProperties = 40;

// One of the owner's properties the tenancy may be for.
struct AcceptPropertyOption {
  std::string ID, Address;
  bool Vacant = false;
};

struct ApplicantAcceptVM {
  std::string ShareID, ApplicationID, TenantName, TenantEmail, PropertyAddress, StartDate, WeeklyRent, BondAmount,
      TenancyType, PaymentFreq, Err;
  // As typed when a post was refused: the end date and the property chosen.
  std::string EndDate, PropertyID;
  // No property of its own (a general application, a direct share): the page asks for one of these.
  bool ChooseProperty = false;
  // Vacant ones first, at most kAcceptListedProperties; with Search (the address typed in the page's
  // search), the properties it finds.
  std::vector<AcceptPropertyOption> Properties;
  std::string Search;
};

void ApplicantAcceptPage(Html& h, const http::RequestContext& ctx, const ApplicantAcceptVM& vm);

}  // namespace html
