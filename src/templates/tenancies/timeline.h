// The tenancy timeline page: a tenancy's dated milestones in date order under a short summary.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct TimelineEvent {
  std::string Date;      // "YYYY-MM-DD" (shown as stored when it is not)
  std::string Category;  // "tenancy", "rent", "reminder", "reminder-done", "checklist", "end", ...
  std::string Title;     // already translated and filled in
  std::string Icon;
};

struct TimelineData {
  std::string TenancyID;
  std::string PropertyAddress;
  std::string TenantNames;
  std::string TenancyType;
  std::string StartDate;
  std::optional<std::string> EndDate;
  std::vector<TimelineEvent> Events;
  std::string Today;  // today's date in New Zealand, which dims past events and rings today's
};

void TimelinePage(Html& h, const http::RequestContext& ctx, const TimelineData& d);

// Whether a "YYYY-MM-DD" date lies before today / is today; any other text is neither.
bool timelineIsPast(std::string_view date, std::string_view today);
bool timelineIsToday(std::string_view date, std::string_view today);
std::string timelineCategoryColor(std::string_view category);
std::string timelineDotColor(std::string_view category);
std::string timelineCategoryLabelI18n(const http::RequestContext& ctx, std::string_view category);
std::string tenancyTypeLabel(const http::RequestContext& ctx, std::string_view type);

}  // namespace html
