// The end-tenancy picker: one step in WizardShell that hands a current tenancy over to its
// move-out checklist.
#pragma once
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct EndTenancyCandidate {
  std::string TenancyID;
  std::string PropertyAddress;  // address line 1, ", ", city
  std::string TenantName;       // the primary tenant
  std::string StartDate;        // YYYY-MM-DD
  std::string EndDate;          // YYYY-MM-DD or empty
  std::string TenancyType;      // "fixed" or "periodic"
};

struct EndTenancyWizardData {
  std::vector<EndTenancyCandidate> Candidates;  // newest start first
  // Past kPickerListMax candidates (Candidates then empty) the tenancy is picked by a type-ahead
  // search of the owner's current tenancies; Count is how many there are.
  bool TenancySearch = false;
  long Count = 0;
  bool NothingToEnd = false;
  std::string FlashErr;  // translated message shown in an error box above the step
};

void EndTenancyWizardPage(Html& h, const http::RequestContext& ctx, const EndTenancyWizardData& d);
void endTenancyNothingToEnd(Html& h, const http::RequestContext& ctx);
void endTenancyPickStep(Html& h, const http::RequestContext& ctx, const std::vector<EndTenancyCandidate>& candidates);

}  // namespace html
