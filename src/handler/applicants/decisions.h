// The landlord's decisions on an applicant's applications, and the private notes on a share.
#pragma once
#include <string>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// POST /app/applicants/{id}/status (application_id, status, decision_reason).
void UIApplicantUpdateStatus(Handler& h, http::Request& req, http::Response& res);
// POST /app/applicants/{id}/notes (private_notes).
void UIApplicantViewNotes(Handler& h, http::Request& req, http::Response& res);

// The decision mail's subject and HTML body (name and address are one line each).
struct DecisionMail {
  std::string Subject, HTML;
};
DecisionMail applicationStatusMail(std::string_view name, std::string_view propertyAddress, std::string_view status,
                                   std::string_view reason);

}  // namespace handler
