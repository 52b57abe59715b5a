// Inviting a prospective tenant from the applicant list.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

inline constexpr long kInvitationsPerDay = 50;

// POST /app/applicants/invite (email, full_name, consent): an invitation mail to an address without
// a profile, else one share request to the profile (a live request is reused) and its one mail.
void UIApplicantInvite(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
