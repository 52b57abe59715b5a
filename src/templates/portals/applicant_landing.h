// The applicant portal's public front page, with its numbered step card.
#pragma once
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

void landingStep(Html& h, std::string_view num, std::string_view title, std::string_view desc);
void ApplicantLandingPage(Html& h, const http::RequestContext& ctx);

}  // namespace html
