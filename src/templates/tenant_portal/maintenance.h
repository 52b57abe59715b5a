// The tenant's maintenance page in the applicant portal (the form, its refusals, the success view)
// and the landlord's notification mail of a new request.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct TenantMaintenanceChoice {
  std::string TenancyID;
  std::string Address;
};

struct TenantPortalMaintenanceArgs {
  std::vector<TenantMaintenanceChoice> Tenancies;
  std::string SelectedTenancyID, Title, Description;
  // Empty: nothing; "submitted": the success view; anything else: an error shown above the form.
  std::string Status;
  bool PhotoRefused = false;  // with "submitted": the photo could not be added
};

void TenantPortalMaintenancePage(Html& h, const http::RequestContext& ctx, const TenantPortalMaintenanceArgs& a);

struct MaintenanceNotifyEmailData {
  std::string PropertyAddress, TenantName, Priority, Title, Description, ViewURL;
  std::string OwnerName;  // the landlord the mail greets ("Hello," without one)
};
// The whole HTML document of the landlord's new-request mail, in the context's language.
void MaintenanceNotifyEmailHTML(Html& h, const http::RequestContext& ctx, const MaintenanceNotifyEmailData& d);

}  // namespace html
