// The signed-in applicant's dashboard (counts read in one statement) and the contact form that
// writes to the operator's support inbox.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// A message to support is at most this many characters; its subject is one line.
inline constexpr std::size_t kContactMessageChars = 5000;
inline constexpr std::size_t kContactSubjectChars = 200;

struct ApplicantCounts {
  std::int64_t liveShares = 0, openApplications = 0, documents = 0;
  bool emailVerified = false;
};
// The dashboard's figures of one profile; zero (and unverified) when the read fails.
ApplicantCounts readApplicantCounts(Handler& h, std::string_view profileID);

// A subject as stored and mailed: each run of line breaks becomes one space, then trimmed.
std::string oneLineSubject(std::string_view subject);

void UIApplicantLandingPage(Handler& h, http::Request& req, http::Response& res);    // GET /, /nz/, /au/
void UIApplicantDashboard(Handler& h, http::Request& req, http::Response& res);      // GET /apply/dashboard
void UIApplicantContactPage(Handler& h, http::Request& req, http::Response& res);    // GET /apply/contact
void UIApplicantContactSubmit(Handler& h, http::Request& req, http::Response& res);  // POST /apply/contact

}  // namespace handler
