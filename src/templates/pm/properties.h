// The manager's portfolio: the properties within reach grouped by client landlord, with a map when
// aerial tiles are configured.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"
#include "templates/list_pages.h"
#include "templates/properties/maps.h"

namespace html {

struct PMPropertyRow {
  std::string ID, Address, PropertyType;
  std::optional<std::int64_t> Bedrooms;
  std::string ListingStatus;
  std::string LandlordContactID, LandlordContactName;
  std::string TenantNames;
  std::optional<std::string> LeaseEnd;
  long LeaseDaysLeft = 0;  // calendar days from today to LeaseEnd
  // The rent in force: its weekly figure, the amount per period as set (0: not recorded) and the frequency.
  std::int64_t WeeklyRentCents = 0, RentCentsPerPeriod = 0;
  std::string PaymentFrequency = "weekly";
  std::int64_t ActiveMaintenance = 0;
  std::int64_t LandlordProperties = 0;  // the contact's (or the unassigned) properties on every page
};

// One page of the portfolio (view: its place in the whole); the map holds the page's pins.
void PMPropertiesPage(Html& h, const http::RequestContext& ctx, const std::vector<PMPropertyRow>& rows,
                      const ListPageView& view, const PortfolioMapData& map, std::string_view flash);

}  // namespace html
