// The maintenance pages: the list of an account's requests, the request form (new and existing),
// a tenancy's maintenance tab, and the badge and label helpers they share.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "jurisdiction/config.h"
#include "model/maintenance.h"
#include "templates/html.h"
#include "templates/money/expenses.h"
#include "templates/search_picker.h"

namespace html {

// Badge colour classes of a status or priority (exact values; grey for anything else).
std::string statusBadge(std::string_view status);
std::string priorityBadge(std::string_view priority);
// The status's label in the request's language, the value itself when no catalogue has one.
std::string statusLabel(const http::RequestContext& ctx, std::string_view status);
// "$150.00", "$0.05", "$1234.56", "$-2.50"; "" without a value.
std::string centsToDollars(const std::optional<std::int64_t>& cents);

struct MaintenanceListData {
  std::vector<model::MaintenanceRequest> Requests;  // this page's rows, in the standard order
  std::string Flash;
  std::string TenancyID, PropertyID;  // the filters as received
  std::string OlderURL;               // the next page; empty on the last
  bool Paged = false;                 // this page continues an earlier one
};
void MaintenancePage(Html& h, const http::RequestContext& ctx, const MaintenanceListData& d);

// A choice of the form's tenancy picker; PropertyID lets the page show only the chosen property's.
struct MaintenanceTenancyOption {
  std::string ID, PropertyID, Label;  // Label: "address_line1 - primary tenant"
};

// A tradesperson's quote on the request's edit page; TradieName is "" when the entry is gone.
struct MaintenanceTradieQuoteRow {
  std::string ID;
  std::int64_t AmountCents = 0;
  std::string Description;  // "" when none
  std::string Status;       // "submitted", "accepted" or "declined"
  std::chrono::system_clock::time_point CreatedAt{};
  std::optional<std::chrono::system_clock::time_point> DecidedAt;
  std::string TradieName;
};

// A tradesperson's invoice on the request's edit page.
struct MaintenanceTradieInvoiceRow {
  std::string ID;
  std::int64_t AmountCents = 0;
  std::string Description;
  std::string Filename;  // "" when none
  std::string Status;    // "paid" once marked; anything else is unpaid
  std::chrono::system_clock::time_point CreatedAt{};
  std::optional<std::chrono::system_clock::time_point> PaidAt;
  std::string TradieName;
};

// "5 Mar 2025 09:07": day without a leading zero, short English month, year, 24-hour time, in UTC.
std::string tradieSubmittedAt(std::chrono::system_clock::time_point t, const jurisdiction::Zone& zone);

struct MaintenanceFormData {
  std::optional<model::MaintenanceRequest> Request;  // an ID puts the form in edit mode
  std::vector<IDName> Properties;
  std::vector<IDName> Tradies;
  std::vector<MaintenanceTenancyOption> Tenancies;
  std::string ErrMsg;
  std::string TenancyID;   // preselected when the request names none
  std::string PropertyID;  // preselected when there is no request
  // The cost texts as typed, shown again when a post was refused.
  std::optional<std::string> TypedEstimatedCost, TypedActualCost;
  // Past kPickerListMax choices a picker is a type-ahead search instead of a select: its list
  // stays empty and only the chosen value is read, with the name its chip shows.
  bool PropertySearch = false, TenancySearch = false, TradieSearch = false;
  std::optional<PickerChoice> ChosenProperty, ChosenTenancy, ChosenTradie;
  // The request's photos, oldest first (edit mode).
  std::vector<std::string> PhotoIDs;
  // The tradesperson's quotes and invoices, newest first (edit mode, cloud edition); a panel shows
  // only when its list is not empty.
  std::vector<MaintenanceTradieQuoteRow> Quotes;
  std::vector<MaintenanceTradieInvoiceRow> Invoices;
  jurisdiction::Zone Zone;  // the property's: the quotes' and invoices' times are shown in it
};
// A text field's value: "" without a request; costs as "123.45".
std::string formVal(const MaintenanceFormData& d, std::string_view field);
// The value a select preselects ("priority", "property_id", "tenancy_id", "tradie_id").
std::string maintenanceSelected(std::string_view field, const MaintenanceFormData& d);
void MaintenanceFormPage(Html& h, const http::RequestContext& ctx, const MaintenanceFormData& d);

struct TenancyMaintenanceData {
  std::string TenancyID;
  std::string PropertyAddress;
  std::string TenantNames;
  bool Fixed = false;
  std::vector<model::MaintenanceRequest> Requests;
  std::string Flash;
};
void TenancyMaintenancePage(Html& h, const http::RequestContext& ctx, const TenancyMaintenanceData& d);

}  // namespace html
