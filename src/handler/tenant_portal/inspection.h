// The tenant's inspection page, acknowledgement and item photos in the applicant portal: the
// inspection pages' own data, the tenant link on every statement, and the acknowledgement rule the
// signed link uses, so both roads record one acknowledgement.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

void UITenantPortalInspectionView(Handler& h, http::Request& req, http::Response& res);  // GET /apply/inspections/{id}
void UITenantPortalInspectionAcknowledge(Handler& h, http::Request& req,
                                         http::Response& res);  // POST .../{id}/acknowledge
void UITenantPortalInspectionItemPhoto(Handler& h, http::Request& req,
                                       http::Response& res);  // GET .../items/{itemID}/photo

}  // namespace handler
