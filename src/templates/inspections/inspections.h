// The inspection pages: the account's list, the new-inspection form, a property's room checklist,
// the working page of one inspection (items saved as the landlord taps, retried while offline), a
// tenancy's inspections tab, the move-in/move-out comparison and the tenant's link page.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "model/inspection.h"
#include "templates/html.h"

namespace html {

// The type's label ("inspection.type.<t>"), or the type itself when no catalogue has one.
std::string inspectionTypeLabel(const http::RequestContext& ctx, std::string_view type);
// The room's label ("ll.room.<r>"), or the room itself (a checklist's free name).
std::string roomLabel(const http::RequestContext& ctx, std::string_view room);
// Badge colours of a condition: good green, fair yellow, poor orange, damaged red, else grey.
std::string conditionBadgeClass(std::string_view condition);

struct InspectionRow {
  std::string ID;
  std::string Date;  // "YYYY-MM-DD"
  std::string Type;
  std::string Status;
  std::string PropertyAddress;
  std::string Notes;
  long long ItemCount = 0;
};

struct InspectionsListData {
  std::vector<InspectionRow> Rows;
  std::string Flash;
  std::string OlderURL;  // the next page; empty on the last
  bool Paged = false;    // this page continues an earlier one
};
void InspectionsListPage(Html& h, const http::RequestContext& ctx, const InspectionsListData& d);

// A property of the form's picker with its own jurisdiction's notice for entry.
struct InspectionPropertyOption {
  std::string ID;
  std::string Address;
  int NoticeHours = 48;
  std::string NoticePeriod;  // "48 hours", "7 days"
};

// The texts of the warning under the date and of the question before saving, when the date falls
// inside the property's notice for entry.
struct InspectionNoticeTexts {
  std::string warning, confirm;
};
InspectionNoticeTexts inspectionNoticeTexts(const http::RequestContext& ctx, const InspectionPropertyOption& p);

struct InspectionFormData {
  std::vector<InspectionPropertyOption> Properties;
  // Past kPickerListMax properties (Properties then empty) the property is picked by a type-ahead
  // search (GET /app/properties/search; the checklist check answers the chosen one's notice):
  // ChosenProperty is the preselected or refused post's property.
  bool PropertySearch = false;
  std::optional<InspectionPropertyOption> ChosenProperty;
  std::string TenancyID;            // the tenancy_id as received
  std::string PreselectedProperty;  // the tenancy's property, or the refused post's
  std::string Today;                // the date input's default, "YYYY-MM-DD"
  // A refused post's values and its message.
  std::string Date, Type, Notes;
  std::string ErrMsg;
};
void InspectionNewPage(Html& h, const http::RequestContext& ctx, const InspectionFormData& d);

struct InspectionTemplateData {
  std::string PropertyID;
  std::string PropertyAddress;
  std::vector<std::string> Items;
  std::string Flash;
  std::string From;  // "new" when opened from the new-inspection form
};
void InspectionTemplatePage(Html& h, const http::RequestContext& ctx, const InspectionTemplateData& d);
void templateItemRow(Html& h, const http::RequestContext& ctx, int index, std::string_view name);

struct InspectionItem {
  std::string ID;
  std::string Room;
  std::string Condition;
  std::string Notes;
  std::string PhotoKey;
  std::int64_t PhotoSize = 0;
  std::string PhotoURL;  // where the page loads the photo; empty without one
};

struct InspectionDetail {
  std::string ID;
  std::string Date;
  std::string Type;
  std::string Status;
  std::string PropertyID;
  std::string PropertyAddress;
  std::string TenancyID;
  std::string Notes;
  std::vector<InspectionItem> Items;
  std::string Flash;
  // Times in the property's zone, "05 Mar 2026 02:30pm"; empty when not set.
  std::string NoticeSentAt;
  std::string SignoffRequestedAt;
  std::string TenantAcknowledgedAt;
  std::string CompletedAt;
  std::string TenantAckName;
  std::string TenantComment;
  bool WindowClosed = false;
  std::string DocumentID;
  std::string ActionPath;  // the tenant form's target; empty on the landlord's page
  // A refused acknowledgement: its message in the form and the comment as typed.
  std::string ErrMsg, TypedComment;
};
void InspectionViewPage(Html& h, const http::RequestContext& ctx, const InspectionDetail& d);
void conditionBtn(Html& h, const http::RequestContext& ctx, std::string_view value, std::string_view label,
                  std::string_view current);

struct TenancyInspectionsData {
  std::string TenancyID;
  std::string PropertyAddress;
  std::string TenantNames;
  bool Fixed = false;
  std::vector<InspectionRow> Rows;
  std::string Flash;
};
void TenancyInspectionsPage(Html& h, const http::RequestContext& ctx, const TenancyInspectionsData& d);

struct InspectionComparisonData {
  std::string TenancyID;
  std::string PropertyAddress;
  std::string TenantNames;
  bool HasMoveIn = false, HasMoveOut = false;
  std::string MoveInDate, MoveInType, MoveOutDate, MoveOutType;
  model::Comparison Cmp;
};
// "bg-red-50" worse, "bg-green-50" better, "bg-gray-50" incomplete, "" same.
std::string cmpDeltaClass(std::string_view delta);
void InspectionComparisonPage(Html& h, const http::RequestContext& ctx, const InspectionComparisonData& d);

// The tenant's page behind an inspection link, in the public layout: the record with photos, and
// the acknowledgement form, the acknowledgement or the closed window.
void ApplicantInspectionViewPage(Html& h, const http::RequestContext& ctx, const InspectionDetail& d);
// The page of a link that is not (or no longer) valid.
void InspectionLinkExpiredPage(Html& h, const http::RequestContext& ctx);

}  // namespace html
