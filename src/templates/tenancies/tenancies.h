// The tenancy pages: the list with its status badge, the add/edit form, and the header and tab bar
// that every page about one tenancy opens with.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "http/url.h"
#include "model/property.h"
#include "model/tenancy.h"
#include "model/tenant.h"
#include "templates/html.h"
#include "templates/search_picker.h"

namespace html {

// One tenancy as lists and dashboards show it.
struct TenancyRow {
  model::Tenancy Tenancy;
  std::string PropertyAddress;          // address line 1, ", ", city
  std::string AllTenantNames;           // primary tenant first, then the others by name, joined by ", "
  std::int32_t WeeklyRentCents = 0;     // current rent per week; 0 when none applies
  std::int64_t RentCentsPerPeriod = 0;  // the same rent per period as set; 0 when not recorded
  std::string PaymentFrequency = "weekly";
  std::int64_t DaysInArrears = 0;
  std::int64_t ArrearsCents = 0;
  std::int64_t DaysToRenewal = 0;  // filled by the property-manager console only
  // The local date of the tenancy's property, which its status is read against; empty where the
  // list reads every row against one date.
  std::string Today;
};

// GET /app/tenancies: every tenancy of the owner in the given order. Each row's own Today (its
// property's local date), else `today`, decides whether its end date has passed.
// Links between the pages of a long list; an empty link is not shown.
struct ListPaging {
  std::string newestHref;  // back to the first page (shown on later pages)
  std::string olderHref;   // the next page, when there is one
};
void TenanciesPage(Html& h, const http::RequestContext& ctx, const std::vector<TenancyRow>& rows,
                   std::string_view flash, std::string_view today, const ListPaging& paging = {});

// The status badge: "Ended" once the end date has passed, else "Received" when nothing is owed,
// else the days (or, without days, the amount) in arrears in red with the amount as tooltip.
void tenancyStatusTag(Html& h, const http::RequestContext& ctx, const std::optional<std::string>& endDate,
                      std::int64_t daysInArrears, std::int64_t arrearsCents, std::string_view today);

// The input of the tenancy form; Tenancy present means edit mode.
struct TenancyFormData {
  std::optional<model::Tenancy> Tenancy;
  std::vector<model::Property> Properties;  // offered on the new page
  // Past kPickerListMax properties (Properties then empty) the new page's property is picked by a
  // type-ahead search (GET /app/properties/search): ChosenProperty is a refused post's choice.
  bool PropertySearch = false;
  std::optional<PickerChoice> ChosenProperty;
  std::vector<model::Tenant> Tenants;  // current tenants, by name
  std::vector<std::string> CoTenantIDs;
  // Past kCoTenantChecklistMax current tenants the tenants are picked by a type-ahead search
  // (GET /app/tenants/search) instead of a checkbox each: CoTenants then holds the chosen ones
  // (ID and FullName), which the form carries as hidden co_tenant_ids fields.
  bool CoTenantSearch = false;
  std::vector<model::Tenant> CoTenants;
  // In search mode the new form's primary tenant is picked by the same search: the one chosen
  // (when a refused post is drawn again).
  std::optional<model::Tenant> PrimaryTenant;
  std::string PrimaryTenantName;
  std::string PropertyAddress;
  // The edit page: whether the tenancy's property is Australian (its bond notes name the states'
  // authorities); unset on the new page, where the account's country stands.
  std::optional<bool> PropertyAU;
  std::string AllTenantNames;
  std::int64_t RentCentsPerPeriod = 0;  // the current rent per period of PaymentFrequency
  std::string PaymentFrequency;
  // The edit page: the date a changed rent applies from unless the landlord says otherwise (the
  // later of today and the start); the start date itself corrects the rent from the start.
  std::string RentFrom;
  // Set when a changed rent would re-price periods already due: the value the form's re-price box
  // posts to confirm that very change (the refusal beside "rent_from" says what it changes).
  std::string RentRepriceConfirm;
  // The edit page's tenancy is a draft (not live): its status field offers making it live.
  bool IsDraft = false;
  // What payment notices still need before one can be sent (a catalogue key); empty: nothing.
  std::string PaymentNoticeNeeds;
  std::string ErrMsg;
  // A refused post: the fields come back as typed, and ErrMsg stands by the field ErrField (above
  // the form when ErrField is empty).
  const http::Values* Posted = nullptr;
  std::string ErrField;
};

// The most current tenants the form offers as one checkbox each.
inline constexpr long kCoTenantChecklistMax = kPickerListMax;

// GET /app/tenancies/new and /app/tenancies/{id}/edit.
void TenancyFormPage(Html& h, const http::RequestContext& ctx, const TenancyFormData& d);
std::string tenancyFormTitle(const http::RequestContext& ctx, const model::Tenancy* t);
bool coTenantSelected(std::string_view id, const std::vector<std::string>& ids);
std::string tenancyInsuranceFieldsClass(const TenancyFormData& d);

// Whether the strip's address is the page's heading (<h1>) or the page has a title of its own.
enum class TenancyHeading { Title, Context };
// The sticky strip naming the tenancy (address and tenants) with a link back to the list.
void TenancyPageHeader(Html& h, const http::RequestContext& ctx, std::string_view tenancyID,
                       std::string_view propertyAddress, std::string_view tenantNames,
                       TenancyHeading heading = TenancyHeading::Title);
// The tabs of a tenancy's pages with the More menu of letters and notices; activeTab marks the
// current tab ("overview", "summary", "timeline", ...), isFixed adds the fixed-term notice.
void TenancyTabBar(Html& h, const http::RequestContext& ctx, std::string_view tenancyID, std::string_view activeTab,
                   bool isFixed);

}  // namespace html
