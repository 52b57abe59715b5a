// The new-tenancy wizard: property, tenant and terms in three pages that keep no state on the
// server (the choices travel in the query and hidden fields), then one commit that writes a draft
// tenancy with its opening rent row.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /new-tenancy?step=1|2|3&property_id=&tenant_id=&err=... : the step page.
void UINewTenancyWizard(Handler& h, http::Request& req, http::Response& res);
// POST /new-tenancy/property: pick one of the owner's properties in use, or add one by address.
void UINewTenancyWizardProperty(Handler& h, http::Request& req, http::Response& res);
// POST /new-tenancy/tenant: pick one of the owner's active tenants, or add one by name and contact.
void UINewTenancyWizardTenant(Handler& h, http::Request& req, http::Response& res);
// POST /new-tenancy/commit: the draft tenancy (no activation time) and its opening rent row in one
// transaction, refused when it overlaps another tenancy of the property; then the tenancy's page.
void UINewTenancyWizardCommit(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
