// The applicant's open homes (cloud edition): the upcoming open homes of the properties the
// applicant has an open application for, with registration and its cancellation.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

void UIApplicantViewingsPage(Handler& h, http::Request& req, http::Response& res);  // GET /apply/viewings
// POST /apply/viewings/{id}/register: one registration per viewing and profile; registering again
// after a cancellation makes it count again.
void UIApplicantViewingRegister(Handler& h, http::Request& req, http::Response& res);
void UIApplicantViewingCancel(Handler& h, http::Request& req, http::Response& res);  // POST .../{id}/cancel

}  // namespace handler
