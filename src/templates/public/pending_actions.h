// The pages of e-mail-confirmed actions: the confirm page behind the mailed link (a button that
// posts), the page of a link that is gone, and the "check your email" page of an account opened by
// a confirmed action; and the confirmation mail's HTML.
#pragma once
#include <string>
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct ConfirmPageArgs {
  std::string titleKey, blurbKey;  // the kind's heading and sentence
  std::string token;               // the link's token (the forms post back to /confirm/{token})
  std::string pmName;              // names the button when not empty
  std::string role;                // "landlord" or "tenant": the account offer below the button
};
void VerifiedActionConfirmPage(Html& h, const http::RequestContext& ctx, const ConfirmPageArgs& a);
void VerifiedActionExpiredPage(Html& h, const http::RequestContext& ctx);
// existing: the address already had an account; role "tenant" or another; mailed: the set-password
// mail went out (else the page says it could not, and points to the forgotten-password page).
void VerifiedActionSpinupSentPage(Html& h, const http::RequestContext& ctx, bool existing, std::string_view email,
                                  std::string_view role, bool mailed, std::string_view forgotURL);
// The body of the confirmation mail: the greeting, the intro line, a button to the link, its
// lifetime in hours, the note to ignore a mail one did not ask for.
std::string PendingActionEmailHTML(const http::RequestContext& ctx, std::string_view greeting, std::string_view intro,
                                   std::string_view link, long hoursValid);

}  // namespace html
