// The applicant portal's account pages seen without a session: the sign-in card shell, sign-in,
// registration (plain and from an invitation), the check-your-email page, the verification
// link's page, and the forgotten-password and new-password pages.
#pragma once
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// The centred card on ApplicantBase: brand, heading, a red box for a non-empty errMsg, children.
void applicantLoginShell(Html& h, const http::RequestContext& ctx, std::string_view heading, std::string_view errMsg,
                         const Component& children, std::string_view subtitleKey = "auth.tenant_rental_profile");

// antispam: the form's anti-spam block; next: the path carried through the form ("" for none).
void ApplicantLoginPage(Html& h, const http::RequestContext& ctx, const SafeHtml& antispam, std::string_view next,
                        bool showGoogle, std::string_view errMsg);
// name and email: what a refused post typed, drawn back into the form.
void ApplicantRegisterPage(Html& h, const http::RequestContext& ctx, std::string_view errMsg, bool showGoogle,
                           const SafeHtml& antispam, std::string_view name = {}, std::string_view email = {});
// The registration form of an invitation: the inviting landlord named, name and (read-only)
// address filled in.
void ApplicantInviteRegisterPage(Html& h, const http::RequestContext& ctx, std::string_view landlordName,
                                 const SafeHtml& antispam, std::string_view prefillName, std::string_view prefillEmail,
                                 bool showGoogle, std::string_view errMsg);
// The tradesperson's sign-up: with the invitation's address (filled, not editable) and its token;
// without one (email empty), where the link comes from.
void TradieRegisterPage(Html& h, const http::RequestContext& ctx, const SafeHtml& antispam, std::string_view token,
                        std::string_view email, std::string_view name, std::string_view errMsg);

void ApplicantVerifyEmailSentPage(Html& h, const http::RequestContext& ctx, std::string_view email);
// success: the address is confirmed; else pendingToken non-empty: the confirm button; else the
// link is invalid.
void ApplicantVerifyEmailPage(Html& h, const http::RequestContext& ctx, bool success, std::string_view pendingToken);

// flash: "" the form, "sent" the confirmation, anything else an error above the form.
void ApplicantForgotPasswordPage(Html& h, const http::RequestContext& ctx, std::string_view flash,
                                 const SafeHtml& antispam);
// message: "done" the success panel, anything else non-empty an error above the form; token fills
// the form's hidden field.
void ApplicantResetPasswordPage(Html& h, const http::RequestContext& ctx, std::string_view message,
                                std::string_view token);

}  // namespace html
