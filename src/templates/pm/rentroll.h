// The rent roll: the managed current tenancies grouped by client landlord, with totals.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct PMRentRollRow {
  std::string TenancyID, PropertyID, PropertyAddress, AllTenantNames;
  std::optional<std::string> EndDate;
  std::int64_t WeeklyRentCents = 0;
  std::int64_t ArrearsCents = 0;
  std::string LandlordContactID, LandlordContactName;
};

void PMRentRollPage(Html& h, const http::RequestContext& ctx, const std::vector<PMRentRollRow>& rows, std::string_view flash);

}  // namespace html
