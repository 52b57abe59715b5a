// The send-arrears-notice wizard: one step in WizardShell that finds the tenancies in arrears and
// hands the chosen one to its rent-arrears notice.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"
#include "templates/list_pages.h"

namespace html {

struct ArrearsNoticeCandidate {
  std::string TenancyID;
  std::string PropertyAddress;  // address line 1, ", ", city
  std::string TenantName;       // every tenant, primary first
  std::int64_t WeeklyRentCents = 0;
  std::int64_t ArrearsCents = 0;  // above 0
  int DaysInArrears = 0;
};

struct SendArrearsNoticeWizardData {
  int CurrentStep = 1;
  std::vector<ArrearsNoticeCandidate> Candidates;  // List's page of them, by address
  ListPageView List;                               // where that page stands in all of them
  bool AllCaughtUp = false;
  std::string FlashErr;  // translated message shown in an error box above the step
};

void SendArrearsNoticeWizardPage(Html& h, const http::RequestContext& ctx, const SendArrearsNoticeWizardData& d);
void arrearsNoticeAllCaughtUp(Html& h, const http::RequestContext& ctx);
void arrearsNoticePickStep(Html& h, const http::RequestContext& ctx,
                           const std::vector<ArrearsNoticeCandidate>& candidates, const ListPageView& list);

}  // namespace html
