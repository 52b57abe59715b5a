// The activity log pages: the account's activity (GET /app/activity) and a tenancy's
// communications tab (GET /app/tenancies/{id}/activity), with the presentation of action keys.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// One line of an activity list: an activity_log row, or on the tenancy page a crm_log entry
// (its entry type as the action, its body as the summary).
struct ActivityEntry {
  std::string ID;
  std::string Action;
  std::string Summary;
  std::string CreatedAt;  // "5 Mar 2025 14:07" in the owner's zone
  std::string TenancyID;
  std::string PropertyID;
  std::string PropertyAddress;  // "<line 1>, <city>"; empty without a property
  std::string ActorName;        // global page only
  std::string ActorID;          // global page only
  bool ByOperator = false;      // made by an operator viewing the account (global page only)
};

struct ActorFilterOption {
  std::string ID;
  std::string Name;
};

// The marker colour of an action: "text-green-500" for the four creations, "text-red-500" for
// the two removals, "text-blue-500" for everything else (exact, case-sensitive match).
std::string actionIcon(std::string_view action);
// The English label of an action, else the action itself.
std::string actionLabel(std::string_view action);
// The catalogue key of an action's label, else "".
std::string actionLabelI18nKey(std::string_view action);
std::string actionLabelI18n(const http::RequestContext& ctx, std::string_view action);
// The catalogue key of one of the three fixed summaries (exact match), else "".
std::string summaryI18nKey(std::string_view summary, std::string_view action);
std::string summaryI18n(const http::RequestContext& ctx, std::string_view summary, std::string_view action);

// The global page; the three filters are the raw query values.
// One page of the account's activity list, newest first, with its filters (as given) and the
// cursor of the next older page (empty on the last); Paged when this is not the newest page.
struct ActivityPageData {
  std::vector<ActivityEntry> Entries;
  std::string TenancyID, PropertyID, ActorID;
  std::vector<ActorFilterOption> ActorOptions;
  std::string OlderCursor;
  bool Paged = false;
  // The day bar, in the owner's zone ("YYYY-MM-DD"): Day the day the list is limited to (empty:
  // none), DayShown the bar's day (Day, else today) with its entries counted in SQL under the
  // filters, and the days either side (NextDay empty after today).
  std::string Day, DayShown, PreviousDay, NextDay;
  std::int64_t DayCount = 0;
};

void ActivityPage(Html& h, const http::RequestContext& ctx, const ActivityPageData& d);

// A tenancy's communications tab.
void TenancyActivityPage(Html& h, const http::RequestContext& ctx, const std::vector<ActivityEntry>& entries,
                         std::string_view tenancyID, std::string_view propertyAddress, std::string_view tenantNames,
                         bool isFixed);

}  // namespace html
