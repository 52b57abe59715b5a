// Accepting an applicant's application into a draft tenancy.
#pragma once
#include <cstdint>
#include <string>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// "450.50" of 45050 cents, "450" of 45000; empty for 0 or less.
std::string centsToDollars(std::int64_t cents);

// GET /app/applicants/{id}/accept?application_id=: the terms, prefilled.
void UIApplicantAcceptPage(Handler& h, http::Request& req, http::Response& res);
// POST /app/applicants/{id}/accept: tenant, draft tenancy and the approved application in one transaction.
void UIApplicantAcceptCreate(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
