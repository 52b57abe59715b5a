// The new-tenancy wizard's three step pages (property, tenant, terms) and the banner about the
// chosen property's latest tenancy, each drawn in WizardShell.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "http/context.h"
#include "model/property.h"
#include "model/tenant.h"
#include "templates/html.h"
#include "templates/search_picker.h"

namespace html {

// The chosen property's latest tenancy, shown above the tenant step.
struct ExistingTenancyInfo {
  std::string TenancyID;
  std::string TenantName;
  std::string StartDate;  // YYYY-MM-DD
  std::string EndDate;    // YYYY-MM-DD or empty
  bool IsActive = false;  // no end date, or one after today
};

// What every step page reads; each step uses its own fields.
struct NewTenancyWizardData {
  int CurrentStep = 1;
  int TotalSteps = 3;
  std::vector<model::Property> Properties;  // step 1
  std::string SelectedPropertyID;           // step 1 preselection
  std::vector<model::Tenant> Tenants;       // step 2: the owner's active tenants
  std::string SelectedTenantID;             // step 2 preselection
  // Past kPickerListMax properties (step 1) or active tenants (step 2) the list is left empty and
  // the choice is a type-ahead search (GET /app/properties/search, /app/tenants/search); the
  // Chosen one is the preselection, when it is the owner's.
  bool PropertySearch = false, TenantSearch = false;
  std::optional<PickerChoice> ChosenProperty, ChosenTenant;
  // Step 3: the entries of a refused commit, as typed.
  std::string WeeklyRent, BondAmount, StartDate, EndDate, TenancyType, PaymentFrequency;
  std::string PropertyID;                              // steps 2 and 3
  std::string TenantID;                                // step 3
  std::string ErrMsg;                                  // already translated; empty for none
  std::optional<ExistingTenancyInfo> ExistingTenancy;  // step 2
};

void NewTenancyWizardStep1(Html& h, const http::RequestContext& ctx, const NewTenancyWizardData& d);
void NewTenancyWizardStep2(Html& h, const http::RequestContext& ctx, const NewTenancyWizardData& d);
void NewTenancyWizardStep3(Html& h, const http::RequestContext& ctx, const NewTenancyWizardData& d);
void existingTenancyBanner(Html& h, const http::RequestContext& ctx, const ExistingTenancyInfo& e);

}  // namespace html
