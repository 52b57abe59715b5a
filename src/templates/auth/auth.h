// The sign-in pages: the centred card layout of the sign-in family with its message box, the
// shared buttons, the e-mail and owner-subdomain sign-in pages, the e-mail verification page,
// the second-factor page and the page that moves a browser on to an owner's own subdomain.
#pragma once
#include <string>
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// The card layout on Base. errMsg: empty = no box; "OK:..." and "flash...." a green box (keys
// translated); anything else a red box with the text as it stands.
void loginShell(Html& h, const http::RequestContext& ctx, std::string_view heading, std::string_view errMsg,
                const Component& children);
// The full-width submit button with the id the anti-spam script enables.
void authSubmitBtn(Html& h, std::string_view label);
// A divider with "or", then a link styled as a button to Google sign-in.
void googleSignInBtn(Html& h, const http::RequestContext& ctx, std::string_view href);

// antispam: the anti-spam block of the form as ready markup (empty: none).
// email: the address a refused sign-in was tried with, shown again (the password never is).
void LoginPage(Html& h, const http::RequestContext& ctx, std::string_view errMsg, bool showGoogle,
               std::string_view next, const SafeHtml& antispam, std::string_view email = {});
// appDomain: the main site's domain, for the "sign in with a different account" link.
void SubdomainLoginPage(Html& h, const http::RequestContext& ctx, std::string_view ownerName, std::string_view errMsg,
                        bool showGoogle, const SafeHtml& antispam, std::string_view appDomain);
// sent: a verification link went to the address (the page says so); else the page says none could
// be sent just now, and offers the resend.
void VerifyEmailPage(Html& h, const http::RequestContext& ctx, std::string_view email, std::string_view errMsg,
                     std::string_view successMsg, bool sent = true);
void TOTPPage(Html& h, const http::RequestContext& ctx, std::string_view next, bool showRecoveryLink,
              std::string_view errMsg);
// A minimal page that moves the browser to an absolute address at once (script) or after one
// second (meta refresh), saying "Signing you in...".
// A double-quoted JavaScript string literal that can end neither a script element nor an
// attribute: < > & " ' \ and control characters are written as \u00XX escapes.
std::string jsString(std::string_view s);

void SigningInPage(Html& h, const http::RequestContext& ctx, std::string_view target);

}  // namespace html
