// The viewing diary's pages: the list (upcoming and past), the new-viewing form and a viewing's
// page with its status actions, notes and delete.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"
#include "templates/search_picker.h"

namespace html {

struct ViewingRow {
  std::string ID, When, PropertyAddress, ContactName, ViewingType, Status;
};
struct ViewingsListData {
  bool Any = false;
  std::vector<ViewingRow> Upcoming, Past;  // latest first
};
void PMViewingsList(Html& h, const http::RequestContext& ctx, const ViewingsListData& d);

struct ViewingPropertyOption {
  std::string ID, Address;
  std::string Zone;  // the property's time zone: the form's time is read in it
};
// The form's property: a select of Properties, or, past html::kPickerListMax of them
// (PropertySearch, Properties then empty), a type-ahead search with the chosen one (Chosen).
struct ViewingFormData {
  std::vector<ViewingPropertyOption> Properties;
  bool PropertySearch = false;
  std::optional<PickerChoice> Chosen;
  std::string Selected;
  std::string Error;
  // The fields as typed, shown again after a refusal.
  std::string ScheduledAt, Type, Duration = "30", ContactName, ContactEmail, ContactPhone, Notes;
};
void PMViewingForm(Html& h, const http::RequestContext& ctx, const ViewingFormData& d);

struct ViewingDetailData {
  std::string ID, PropertyAddress, When, ViewingType, Status, Notes, Error;
  int DurationMinutes = 0;
  std::optional<std::string> ContactName, ContactEmail, ContactPhone;
};
void PMViewingDetail(Html& h, const http::RequestContext& ctx, const ViewingDetailData& d);

void viewingStatusBadge(Html& h, const http::RequestContext& ctx, std::string_view status);
void viewingTypeBadge(Html& h, const http::RequestContext& ctx, std::string_view type);

}  // namespace html
