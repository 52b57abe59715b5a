// The claimed public profile's editor page.
#pragma once
#include <cstdint>
#include <string>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// Carries what the editor shows; an empty intro, suburbs or logo, or a set NeedsPassword, counts
// as a set-up step still open.
struct PMProfileEditData {
  std::string ProfileID, ProfileName, ProfileURL, IntroText, SuburbsText;
  std::int64_t ViewCount = 0, EnquiryCount = 0;
  bool NeedsPassword = false;
  std::string LogoURL;
};
void PMProfileEditPage(Html& h, const http::RequestContext& ctx, const PMProfileEditData& d);

}  // namespace html
