// The portfolio overview: key figures, tenancies in arrears and lease renewals due, each list a page
// at a time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"
#include "templates/list_pages.h"

namespace html {

struct PMOverviewRow {
  std::string TenancyID, PropertyAddress, AllTenantNames, EndDate;
  std::int64_t ArrearsCents = 0;
  long DaysInArrears = 0;
  long DaysToRenewal = 0;
};

struct PMOverviewData {
  std::int64_t ManagedProperties = 0, VacantProperties = 0, ActiveTenancies = 0;
  std::int64_t TotalWeeklyRentCents = 0, TotalArrearsCents = 0;
  double ArrearsRatePct = 0;
  // The rows of each list's page (Arrears: ArrearsList's page of the tenancies in arrears), and where
  // each list stands: its page of all its rows.
  std::vector<PMOverviewRow> Arrears, Renewals;
  ListPageView ArrearsList, RenewalsList;
  std::string Flash;
};

void PMOverviewPage(Html& h, const http::RequestContext& ctx, const PMOverviewData& d);

}  // namespace html
