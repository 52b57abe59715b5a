// The property-manager console's small parts: stat and feature cards, KPI tiles, percentages,
// renewal colours and the badges of the rent roll and maintenance lists.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// A card showing value above label, with an icon tile; a link as a whole when href is not empty.
void pmStatCard(Html& h, std::string_view label, std::string_view value, std::string_view href,
                std::string_view iconClasses, std::string_view iconPath);
// A card that links as a whole, the title in bold above the description.
void pmFeatureLink(Html& h, std::string_view href, std::string_view title, std::string_view description);
// A small tile in the given colours, the value in bold above the label.
void pmKpi(Html& h, std::string_view label, std::string_view value, std::string_view colourClasses);
// "%.0f%%": the whole number nearest to pct, an exact half to the even number (12.5 -> "12%").
std::string pmPct(double pct);
// Colour of a days-to-end figure: below 22 red and bold, above 45 grey, otherwise amber.
std::string_view pmRenewalUrgency(long days);
// Whole dollars of cents, rounded to nearest with an exact half to the even dollar, no separators
// ("$%.0f" of cents / 100): 150050 -> "$1500", 150 -> "$2", 250 -> "$2".

// Rent roll: red "<amount> owed" when arrears are above 0, else green "Current".
void pmRentRollArrearsBadge(Html& h, const http::RequestContext& ctx, std::int64_t arrearsCents);
// Maintenance: the priority and status badges.
void pmPriorityBadge(Html& h, const http::RequestContext& ctx, std::string_view priority);
void pmMaintStatusBadge(Html& h, const http::RequestContext& ctx, std::string_view status);

}  // namespace html
