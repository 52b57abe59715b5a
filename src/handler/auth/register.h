// Registration: the core both sign-up forms share (the landlord form on the main site and the
// property-manager form on its own host), the registration pages and their submits, the invitation
// prefill cookies, the verification mail with its resend, and the verification link.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "auth/signup_source.h"
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace store {
class Store;
}

namespace handler {

// ---- the core ----

// A sign-up form as read: the address trimmed and lower-cased, the name trimmed, the passwords as
// sent, the terms box ticked only when it posted exactly "on".
struct RegistrationForm {
  std::string email, fullName, password, confirm;
  bool agreedTerms = false;
};
RegistrationForm readRegistrationForm(const http::Request& req);

// The first check a form fails, in this order.
enum class RegistrationFault {
  None,
  AllRequired,
  InvalidEmail,
  NameTooLong,
  NameUnreadable,
  Terms,
  Mismatch,
  InviteBound,
  Password
};
struct RegistrationCheck {
  RegistrationFault fault = RegistrationFault::None;
  std::string passwordMessage;  // the rule's own message, for Password
};
// boundEmail: the address an invitation prefill cookie holds (empty: none).
RegistrationCheck checkRegistration(const RegistrationForm& f, std::string_view boundEmail);

// What the store step needs of a checked form.
struct NewAccount {
  std::string email, fullName, passwordHash;
  std::string tokenHash;  // SHA-256 hex of the mailed verification token
  std::string country = "NZ", jurisdiction = "NZ", accountType = "landlord";
  // Read once, only when a new row is about to be inserted (it deletes the attribution cookie).
  // Without it and without sourceLabel no sign-up source is stored.
  std::function<signupsource::Source()> attribution;
  std::string sourceLabel;  // non-empty: stored instead of the attribution's own label
  bool termsAgreed = true;  // terms_agreed_at is the registration time
  // An account opened through Google: linked to that Google account (google_id, and google_email
  // the address), its address verified at once, no password and no verification link (an empty
  // passwordHash and tokenHash store NULL).
  std::string googleID;
  std::optional<std::string> phone, nzbn;
};

// Inserts the new unverified account with an e-mail alias of its own (drawn again while another
// account holds the alias drawn). Created with the new id; EmailTaken when an account holds the
// address; Failed otherwise.
enum class Inserted { Created, EmailTaken, Failed };
struct InsertResult {
  Inserted outcome = Inserted::Failed;
  std::string ownerID;
};
InsertResult insertNewOwner(store::Store& db, const runtime::Clock& clock, const NewAccount& a);

enum class Stored {
  Created,          // a new unverified account
  Refreshed,        // an unverified account of the address now holds this submission
  AlreadyVerified,  // nothing changed
  DeletionPending,  // refused, nothing changed
  Failed,           // nothing stored (a database failure, or the address taken meanwhile)
};
struct StoreResult {
  Stored outcome = Stored::Failed;
  std::string ownerID;
};

// One registration against the database: the case-free lookup of the address; an unverified
// account takes this submission's name, hash and token (so a link verifies only the submission it
// was mailed for); a new account gets its own e-mail alias (drawn again when another account holds
// it). Times come from the clock; the token lives 24 hours.
StoreResult storeRegistration(store::Store& db, const runtime::Clock& clock, const NewAccount& a);

// Four random letters a to z.
std::string drawEmailAlias();

// ---- pages and posts ----

// True when registrations are closed and the closed page has been answered.
bool registrationsClosed(Handler& h, http::Request& req, http::Response& res);

void UIRegisterPage(Handler& h, http::Request& req, http::Response& res);  // GET /register, /au/register, /nz/register
void UIRegisterWithRefPage(Handler& h, http::Request& req, http::Response& res);   // GET /register/r/{token}
void UIRegisterPrefillOnly(Handler& h, http::Request& req, http::Response& res);   // GET /register/prefill/{token}
void UIRegister(Handler& h, http::Request& req, http::Response& res);              // POST /app/auth/register
void UIPMPublicRegisterPage(Handler& h, http::Request& req, http::Response& res);  // GET /register (PM host)
void UIPMPublicRegister(Handler& h, http::Request& req, http::Response& res);      // POST /register (PM host)

// GET /invite/{token} and /invite/{token}/{prefillToken} (the prefill's cookies set first), POST
// /invite/{token} (an existing account accepts). The self-hosted edition answers 404.
void UIInvitePage(Handler& h, http::Request& req, http::Response& res);
void UIInvitePageWithPrefill(Handler& h, http::Request& req, http::Response& res);
void UIInviteAccept(Handler& h, http::Request& req, http::Response& res);
// The registration form with a message and nothing prefilled.
void renderRegisterFormWith(Handler& h, http::Request& req, http::Response& res, std::string_view errMsg);

// Invitation prefill cookies tb_invite_email and tb_invite_name (query-escaped, 30 days).
void setInvitePrefillCookies(http::Response& res, std::string_view email, std::string_view name);
struct PrefillCookies {
  std::string email, name;
};
PrefillCookies readInvitePrefillCookies(const http::Request& req);
void clearInvitePrefillCookies(http::Response& res);
// The absolute sign-up link with a prefill token ("" without an application domain).
std::string flywheelInviteURL(const Handler& h, std::string_view code, std::string_view email, std::string_view name);

// ---- accounts opened on someone's behalf ----

void UIActivatePage(Handler& h, http::Request& req, http::Response& res);         // GET /activate/{token}
void UIActivateSubmit(Handler& h, http::Request& req, http::Response& res);       // POST /activate/{token}
void UIActivateDeclinePage(Handler& h, http::Request& req, http::Response& res);  // GET /activate/{token}/decline
void UIActivateDecline(Handler& h, http::Request& req, http::Response& res);      // POST /activate/{token}/decline

// Google sign-in is configured (a client id and secret): pages offer it only then.
bool googleEnabled(const runtime::Config& cfg);

// ---- verification ----

// Mails the verification link of token to the address, on a background task (the answer never
// waits for the mail server). Without a mail transport it logs a warning and sends nothing.
void startVerificationEmail(Handler& h, std::string to, std::string token);
// The mail itself (subject "Verify your email - TallowBrook", plain text), greeting fullName.
std::string verificationEmailBody(std::string_view appDomain, std::string_view token, std::string_view fullName);
// Waits until every verification mail started so far has been handed over or failed (tests).
void WaitForVerificationMails();

// At the sign-in of an account whose address is not verified yet (an agent's first sign-in, say):
// a fresh link mailed while the caller waits, unless one went out within the last five minutes
// (the resend's wait, decided in the database). Sent: the mail server took it now; Recent: one
// went out within the wait; NotSent: no transport, the account is not pending, or the send failed
// (the link is then withdrawn, so the next try sends at once).
enum class VerificationMail { Sent, Recent, NotSent };
VerificationMail sendVerificationNow(Handler& h, std::string_view email);

void UIResendVerification(Handler& h, http::Request& req, http::Response& res);  // POST /resend-verification
void UIVerifyEmail(Handler& h, http::Request& req, http::Response& res);         // GET /verify-email[/{token}]
void UIVerifyEmailConfirm(Handler& h, http::Request& req, http::Response& res);  // POST /verify-email/{token}

}  // namespace handler
