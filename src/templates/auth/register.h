// The registration pages: the landlord registration form, the closed-registration page, the
// verification link's confirmation page, and the property-manager site's registration form with
// that site's layout.
#pragma once
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct RegisterArgs {
  std::string_view errMsg;        // the card's message box (a plain sentence: red)
  bool showGoogle = false;        // the Google sign-up link and its note
  std::string_view prefillEmail;  // non-empty: the e-mail field holds it, read-only
  std::string_view prefillName;   // non-empty: the name field holds it (still editable)
  SafeHtml antispam;              // the anti-spam block of the form (empty: none)
  std::string_view invite;        // a team-invitation code carried by the form
};
void RegisterPage(Html& h, const http::RequestContext& ctx, const RegisterArgs& a);

// The password, its rule checklist, the confirmation and its line, and the form attributes whose
// texts /static/register.js shows: for a form with id "register-form" that loads that script.
void passwordFields(Html& h, const http::RequestContext& ctx);
void passwordFormAttrs(Html& h, const http::RequestContext& ctx);

void RegistrationClosedPage(Html& h, const http::RequestContext& ctx);

// The page a verification link opens: one button that POSTs the token back.
void VerifyEmailConfirmPage(Html& h, const http::RequestContext& ctx, std::string_view token);

// A team invitation for an existing account: who invites, with which role, and one button that
// POSTs the acceptance.
void InviteAcceptPage(Html& h, const http::RequestContext& ctx, std::string_view landlordName, std::string_view role,
                      std::string_view code);

// The activation page of an account opened on someone's behalf (a property transferred to it):
// the address shown, name, password with its checklist, confirmation and terms; posts to
// /activate/{token}.
void ActivatePage(Html& h, const http::RequestContext& ctx, std::string_view email, std::string_view token,
                  std::string_view errMsg, const SafeHtml& antispam);
// The decline link's page: one button that POSTs the decline.
void ActivateDeclinePage(Html& h, const http::RequestContext& ctx, std::string_view token);
// After a decline.
void DeclineConfirmPage(Html& h, const http::RequestContext& ctx);

// The property-manager site's layout: head, language bar, navigation (wide and narrow), the page,
// footer. appDomain names the main site (its links) and the applicant portal.
void pmPublicBase(Html& h, const http::RequestContext& ctx, std::string_view title, std::string_view description,
                  std::string_view appDomain, const Component& children);

// The property-manager registration form (posts to /register on the property-manager host).
void PMRegisterPage(Html& h, const http::RequestContext& ctx, std::string_view errMsg, bool googleEnabled,
                    std::string_view googleAuthURL, const SafeHtml& antispam, std::string_view appDomain);

}  // namespace html
