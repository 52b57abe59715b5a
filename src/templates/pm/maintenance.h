// The console's maintenance list with cost entry.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// Carries one job, with its property and landlord, to PMMaintenancePage, which draws the rows in
// the order given.
struct PMMaintRow {
  std::string ID, Title, Priority, Status;
  std::int64_t EstimatedCostCents = 0;
  // In cents; zero counts as not recorded, and the page falls back to the estimate.
  std::int64_t ActualCostCents = 0;
  std::string DueDate;
  std::string PropertyID, PropertyAddress;
  std::string LandlordContactID, LandlordContactName;
};

void PMMaintenancePage(Html& h, const http::RequestContext& ctx, const std::vector<PMMaintRow>& rows,
                       std::string_view flash, bool showAll);

}  // namespace html
