// The applicant's open homes page: upcoming open homes of the properties applied for, each with
// its register or cancel form.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct ApplicantViewing {
  std::string ID, PropertyAddress;
  std::string When;  // "Sat 21 Jun 2025, 10:00", New Zealand time
  int DurationMinutes = 0;
  std::string LandlordName;
  bool Registered = false;
};

void ApplicantViewingsPage(Html& h, const http::RequestContext& ctx, std::string_view flash,
                           const std::vector<ApplicantViewing>& rows);

}  // namespace html
