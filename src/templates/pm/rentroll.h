// The rent roll: the managed current tenancies grouped by client landlord, with totals.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"
#include "templates/list_pages.h"

namespace html {

struct PMRentRollRow {
  std::string TenancyID, PropertyID, PropertyAddress, AllTenantNames;
  std::optional<std::string> EndDate;
  // The rent in force: its weekly figure, the amount per period as set (0: not recorded) and the frequency.
  std::int64_t WeeklyRentCents = 0, RentCentsPerPeriod = 0;
  std::string PaymentFrequency = "weekly";
  std::int64_t ArrearsCents = 0;
  std::string LandlordContactID, LandlordContactName;
};

// A landlord contact's run of the roll: its figures over the whole roll (the same on every page it
// spans) and this page's rows of it.
struct PMRentRollGroup {
  std::string LandlordContactID, LandlordContactName;  // empty: the properties without a contact
  std::int64_t Tenancies = 0, WeeklyRentCents = 0, ArrearsCents = 0;
  std::vector<PMRentRollRow> Rows;
};

// One page of the roll: the figures of the whole roll, then the page's groups in roll order.
struct PMRentRollData {
  std::int64_t Tenancies = 0, WeeklyRentCents = 0, InArrears = 0, ArrearsCents = 0;
  std::vector<PMRentRollGroup> Groups;
  ListPageView View;
  std::string Flash;
};

void PMRentRollPage(Html& h, const http::RequestContext& ctx, const PMRentRollData& d);

}  // namespace html
