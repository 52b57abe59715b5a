// The agent workspace's pages: dashboard, property page, maintenance and inspection queues, and
// the forms that log a maintenance request or an inspection on a delegated property.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"
#include "templates/list_pages.h"

namespace html {

// One delegated property for the forms' choice lists.
struct AgentProperty {
  std::string ID, Address;
};

// The property choice of the new-request and new-inspection forms: the properties offered and,
// once the agent reaches too many to list, the search that found them (Query, typed on the form's
// own page), and whether more match than are offered.
struct AgentPropertyChoices {
  std::vector<AgentProperty> Properties;
  bool Search = false, More = false;
  std::string Query;
};

// One dashboard row per delegated property.
struct AgentPropertyRow {
  std::string ID, Address, PropertyType;
  std::optional<int> Bedrooms;
  std::string PMName, AssignedAt, TenantName;  // AssignedAt "YYYY-MM-DD"
  // The rent in force: its weekly figure, the amount per period as set (0: not recorded) and the frequency.
  std::int64_t WeeklyRentCents = 0, RentCentsPerPeriod = 0;
  std::string PaymentFrequency = "weekly";
  int ActiveMaintenance = 0;
};

struct AgentTenantInfo {
  std::string Name, Email, Phone, LeaseStart, LeaseEnd;      // "YYYY-MM-DD"; LeaseEnd empty when periodic
  std::int64_t WeeklyRentCents = 0, RentCentsPerPeriod = 0;  // as AgentPropertyRow's
  std::string PaymentFrequency = "weekly";
};
struct AgentMaintenanceItem {
  std::string Title, Status, Priority, CreatedAt;
};
struct AgentInspectionSummary {
  std::string Date, Type, Condition;
};
struct AgentPropertyDetailData {
  std::string Address, PropertyType;
  std::optional<int> Bedrooms, Bathrooms;
  std::string PMName, PMEmail, PMPhone;  // the manager who delegated it, to report back to
  std::vector<AgentTenantInfo> Tenants;
  std::vector<AgentMaintenanceItem> Maintenance;
  std::vector<AgentInspectionSummary> Inspections;
};

struct AgentMaintenanceQueueItem {
  std::string ID, PropertyID, PropertyAddress, Title, Status, Priority, CreatedAt;
};
struct AgentInspectionQueueItem {
  std::string ID, PropertyID, PropertyAddress, Date, Type, Notes, Status;
};

struct AgentInspectionItem {
  std::string ID, Room, Condition, Notes;
};
struct AgentInspectionViewPage {
  std::string InspID, PropertyAddress, Date, Type, Notes, Status;
  std::vector<AgentInspectionItem> Items;
  // A refused item: its message and the item's fields as typed.
  std::string ItemError, ItemRoom, ItemCondition, ItemNotes;
};

// A refused new request's or inspection's fields as typed.
struct AgentFormTyped {
  std::string PropertyID, Title, Description, Priority, Date, Type, Notes;
};

// The dashboard's page of rows; v.All counts every delegated property.
void AgentDashboardPage(Html& h, const http::RequestContext& ctx, const std::vector<AgentPropertyRow>& rows,
                        const ListPageView& v);
void AgentPropertyDetailPage(Html& h, const http::RequestContext& ctx, const AgentPropertyDetailData& d);
void AgentMaintenanceQueuePage(Html& h, const http::RequestContext& ctx,
                               const std::vector<AgentMaintenanceQueueItem>& items);
// The queue's page of inspections, newest first; v.Matched counts every one the agent reaches.
void AgentInspectionQueuePage(Html& h, const http::RequestContext& ctx,
                              const std::vector<AgentInspectionQueueItem>& items, const ListPageView& v);
void AgentMaintenanceNewPage(Html& h, const http::RequestContext& ctx, const AgentPropertyChoices& props,
                             std::string_view errText, const AgentFormTyped& typed = {});
void AgentInspectionNewPage(Html& h, const http::RequestContext& ctx, const AgentPropertyChoices& props,
                            std::string_view errText, const AgentFormTyped& typed = {});
void AgentInspectionView(Html& h, const http::RequestContext& ctx, const AgentInspectionViewPage& d);

}  // namespace html
