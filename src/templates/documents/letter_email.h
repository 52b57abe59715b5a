// The HTML body of a letter mailed to a tenant: greeting, what is attached, the sign-off, the
// applicant-portal invitation and the footer, in the sender's language.
#pragma once
#include <string>
#include <string_view>

#include "templates/html.h"

namespace html {

struct LetterEmailData {
  std::string TenantName;
  std::string LetterDesc;
  std::string PropertyAddress;
  std::string OwnerName;
  std::string InviteURL;  // empty: no invitation block
  std::string VerifyURL;  // empty: no verification line
  bool Filed = false;     // the letter is in the tenant's documents: the body says so
  std::string SiteURL;    // the public site behind the footer's "TallowBrook"; empty: no link
};

void LetterEmailHTML(Html& h, std::string_view locale, const LetterEmailData& d);

}  // namespace html
