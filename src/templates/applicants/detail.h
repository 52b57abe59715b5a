// The landlord's page of one applicant: header, readiness, checks, applications and the profile.
#pragma once
#include <string>

#include "handler/applicants/detail.h"
#include "http/context.h"
#include "templates/html.h"

namespace html {

// The label and badge colours of an application status (an unknown status shows as itself on grey).
std::string appStatusLabelI18n(const http::RequestContext& ctx, std::string_view status);
std::string_view appStatusColor(std::string_view status);

void ApplicantViewDetailPage(Html& h, const http::RequestContext& ctx, const applicants::ApplicantDetail& d);
// An application from an applicant who has shared no profile with the owner: what they sent (name,
// e-mail, applications) with the decisions, the accept link and a request to share the profile.
// d.ShareID holds the page's own id (the application's).
void ApplicantApplicationPage(Html& h, const http::RequestContext& ctx, const applicants::ApplicantDetail& d);

}  // namespace html
