// The landlord's applicant list, the address check of its invite form, and the sidebar badge's count.
#pragma once
#include <string>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /app/applicants (query: flash, after = the cursor of the next page).
void UIApplicantViewList(Handler& h, http::Request& req, http::Response& res);
// The list again (422) after a refused invitation: its form open with the message and what was typed.
void RenderApplicantInviteRefusal(Handler& h, http::Request& req, http::Response& res, std::string message,
                                  std::string email, std::string name);
// GET /app/api/applicant-check?email=: {"found":false}, {"found":true}, or {"found":true,"name":...}
// when the caller holds a live share from that applicant; 500 when the profiles cannot be read.
void UIApplicantCheck(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
