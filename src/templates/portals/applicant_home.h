// The signed-in applicant's home pages: the dashboard and the contact form.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace handler {
struct ListingOffer;
}

namespace html {

struct ApplicantDashboardData {
  std::string DisplayName;
  std::int64_t ShareCount = 0;  // live shares of the profile
  std::int64_t AppCount = 0;    // applications neither withdrawn nor rejected
  bool EmailVerified = false;
  std::int64_t DocCount = 0;                     // documents on the profile
  const handler::ListingOffer* Offer = nullptr;  // a remembered listing to apply for
  // The tenant's tenancies that have not started: address and start date ("YYYY-MM-DD").
  std::vector<std::pair<std::string, std::string>> Starting;
};
void ApplicantDashboardPageV2(Html& h, const http::RequestContext& ctx, const ApplicantDashboardData& d);

// status: "" the form, "sent" the thank-you notice, anything else an error above the form.
struct ApplicantContactArgs {
  std::string_view status, email, name, subject, message;
};
void ApplicantContactPage(Html& h, const http::RequestContext& ctx, const ApplicantContactArgs& a);

}  // namespace html
