// The send-arrears-notice wizard: finds the owner's current tenancies in arrears and leads to the
// rent-arrears notice of the one chosen. Stores nothing.
#pragma once
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/tenancies/send_arrears_wizard.h"

namespace handler {

// GET /send-arrears-notice: none in arrears, the caught-up card; one, straight to its notice;
// more, the pick step.
void UISendArrearsNoticeWizard(Handler& h, http::Request& req, http::Response& res);
// POST /send-arrears-notice/tenancy: the chosen tenancy's notice, or back with a message.
void UISendArrearsNoticeWizardPick(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
