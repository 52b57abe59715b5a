// The applicant's applications to landlords (cloud edition): the page, the look-up of a landlord's
// listed properties by address, submission (general or for several listings as one bundle),
// withdrawal, and co-applicants. Every statement names the signed-in profile.
#pragma once
#include <cstddef>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

inline constexpr std::size_t kApplicationNotesChars = 10000;
inline constexpr int kCoApplicantsPerApplication = 10;
// The most listings the look-up answers.
inline constexpr int kListingsForEmail = 20;

void UIApplicantApplicationsPage(Handler& h, http::Request& req, http::Response& res);  // GET /apply/applications
// GET /apply/applications/listings-for-email?email=: [] for no address, null for none found.
void UIApplicantListingsForEmail(Handler& h, http::Request& req, http::Response& res);
void UIApplicantApplicationCreate(Handler& h, http::Request& req, http::Response& res);    // POST /apply/applications
void UIApplicantApplicationWithdraw(Handler& h, http::Request& req, http::Response& res);  // POST .../{id}/withdraw
void UIApplicantCoApplicantAdd(Handler& h, http::Request& req, http::Response& res);       // POST .../{id}/co-applicant
// POST .../{id}/co-applicant/{caid}/delete
void UIApplicantCoApplicantDelete(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
