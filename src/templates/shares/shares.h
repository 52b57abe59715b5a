// Share links' pages and mails (the owner's list is the settings page's team tab): the recipient's landing
// and code-entry pages, the invitation and the one-time code mails.
#pragma once
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct ShareLandingData {
  std::string Token, OwnerName, Role, ExpiresAt, RecipientEmail;
  std::string Error;  // shown above the button when a code could not be sent
};
void OwnerShareLandingPage(Html& h, const http::RequestContext& ctx, const ShareLandingData& d);

struct ShareOTPData {
  std::string Token, RecipientEmail;
};
void OwnerShareOTPPage(Html& h, const http::RequestContext& ctx, const ShareOTPData& d);

struct ShareInviteEmailData {
  std::string Role, ExpiresAt, LandingURL;
  bool IsResend = false;
  std::string RecipientName;  // the person the mail greets ("Hello," without one)
};
std::string OwnerShareInviteEmailHTML(const http::RequestContext& ctx, const ShareInviteEmailData& d);
std::string ShareOTPEmailHTML(const http::RequestContext& ctx, const std::string& code, std::string_view recipientName);

}  // namespace html
