// The applicant's consent page: whether landlords may request credit and background checks.
#pragma once
#include <string>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct ApplicantCreditData {
  bool ConsentCreditCheck = false;
  bool ConsentBackgroundCheck = false;
  std::string Flash;
};

void ApplicantCreditPage(Html& h, const http::RequestContext& ctx, const ApplicantCreditData& d);

}  // namespace html
