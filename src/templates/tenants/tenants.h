// The tenant pages: the list of an owner's tenants and the add/edit form with its status actions.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "model/tenant.h"
#include "templates/html.h"
#include "templates/list_pages.h"

namespace html {

// Faded for a deactivated tenant; every row highlights under the pointer.
std::string tenantRowClass(bool deactivated);

// GET /app/tenants: active tenants first, then the deactivated ones, in the order given; a search
// box and page links when the owner has more than a page of tenants.
void TenantsPage(Html& h, const http::RequestContext& ctx, const std::vector<model::Tenant>& tenants,
                 std::string_view flash, const ListPageView& view);

// The input of the tenant form; Tenant present means edit mode.
struct TenantFormData {
  const model::Tenant* Tenant = nullptr;
  std::string ErrMsg;
  bool HasActiveTenancy = false;  // on a current tenancy: deactivation and deletion are disabled
  std::string ReturnURL;          // carried in the hidden field "return"
  model::Tenant Typed;            // add mode after a refusal: the values typed, shown again
};

std::string tenantFormTitle(const http::RequestContext& ctx, const model::Tenant* t);

// GET /app/tenants/new, /app/tenants/{id}/edit, and the add form again after a refusal.
void TenantFormPage(Html& h, const http::RequestContext& ctx, const TenantFormData& d);

}  // namespace html
