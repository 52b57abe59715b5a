// Applicant accounts on the applicant portal (cloud edition): sign-in and sign-out, registration
// with its verification mail, the verification link and its resend, the invitation link, the
// linking of invitations once an address is confirmed, and the forgotten-password round trip.
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// How long a verification link lives, and how soon another may be asked for.
inline constexpr std::int64_t kApplicantVerifySeconds = 172800;
inline constexpr std::int64_t kApplicantResendWaitSeconds = 300;

// ---- sign-in ----
void UIApplicantLoginPage(Handler& h, http::Request& req, http::Response& res);  // GET /apply/login
void UIApplicantLogin(Handler& h, http::Request& req, http::Response& res);      // POST /apply/auth/login
// POST /apply/auth/logout (signed in): ends every session of the profile and clears the cookie.
void UIApplicantLogout(Handler& h, http::Request& req, http::Response& res);

// ---- registration and verification ----
void UIApplicantRegisterPage(Handler& h, http::Request& req, http::Response& res);  // GET /apply/register[/{ref}]
void UIApplicantRegister(Handler& h, http::Request& req, http::Response& res);      // POST /apply/auth/register
// GET /apply/i/{token}: the invitation link tenant mails carry.
void UIApplicantInviteRegister(Handler& h, http::Request& req, http::Response& res);
// GET /tradie/register?token=: the tradesperson's sign-up form, its address the invitation's
// (filled, not editable); without a valid token a page that says where the link comes from.
void UITradieRegisterPage(Handler& h, http::Request& req, http::Response& res);
// POST /tradie/register: a tradesperson's account of the invitation's address, confirmed by the
// link the mail carried; signed in, to the jobs.
void UITradieRegister(Handler& h, http::Request& req, http::Response& res);
// Where a portal account of this kind lands: the jobs for a tradesperson, else the dashboard.
std::string_view portalHome(std::string_view kind);
void UIApplicantVerifyEmail(Handler& h, http::Request& req, http::Response& res);         // GET, writes nothing
void UIApplicantVerifyEmailConfirm(Handler& h, http::Request& req, http::Response& res);  // POST
void UIApplicantResendVerifyEmail(Handler& h, http::Request& req, http::Response& res);   // POST (signed in)

// The verification mail ("https://apply.<AppDomain>/apply/verify-email/<token>"), handed to the
// transport on a background task. False when there is no transport: nothing is sent.
bool sendApplicantVerifyEmail(Handler& h, std::string email, std::string fullName, std::string token);
std::string applicantVerifyEmailBody(std::string_view appDomain, std::string_view fullName, std::string_view token);

// What a confirmed address brings with it: every open invitation addressed to it (any letter
// case) becomes an internal share with the inviting landlord's account (one per account, none
// where a live share exists) and is marked used. All open rows are read first, then written.
void linkInviteRefs(Handler& h, std::string_view profileID, std::string_view email);

// ---- forgotten password ----
void UIApplicantForgotPasswordPage(Handler& h, http::Request& req, http::Response& res);
void UIApplicantForgotPasswordSubmit(Handler& h, http::Request& req, http::Response& res);
void UIApplicantResetPasswordPage(Handler& h, http::Request& req, http::Response& res);
void UIApplicantResetPasswordSubmit(Handler& h, http::Request& req, http::Response& res);

enum class ApplicantResetMail { Sent, NoTransport };
// Stores a new one-hour reset token for the profile (retiring its open ones) and mails the link
// "https://apply.<AppDomain>/apply/reset-password/<64 hex>" to the address. Without a transport
// nothing is stored or sent. Throws when the token cannot be stored or the transport refuses.
ApplicantResetMail sendApplicantPasswordResetEmail(Handler& h, std::string_view profileID, std::string_view email);

}  // namespace handler
