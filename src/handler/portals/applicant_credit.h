// The applicant's consent to credit and background checks (cloud edition): the page and its post.
// Every change of a flag is logged with its time and client address.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

void UIApplicantCreditPage(Handler& h, http::Request& req, http::Response& res);     // GET /apply/credit
void UIApplicantConsentUpdate(Handler& h, http::Request& req, http::Response& res);  // POST /apply/profile/consent

}  // namespace handler
