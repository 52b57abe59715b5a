// What the two Google sign-in paths (the redirect flow and One Tap) share: the flow cookies, the
// nonce, the lookups of the account or applicant profile a Google identity belongs to, and the
// creation of a new one.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "handler/auth/register.h"
#include "handler/handler.h"
#include "http/cookie.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

inline constexpr std::string_view kGoogleStateCookie = "tb_oauth_state";
inline constexpr std::string_view kGoogleModeCookie = "tb_oauth_mode";
inline constexpr std::string_view kGoogleNonceCookie = "tb_oauth_nonce";

// Whether "Continue with Google" works here: the cloud edition with Google's client id and secret,
// its client built and a database. Every page that offers the button asks this first.
bool googleSignInConfigured(const Handler& h);
// One Tap needs the client id alone (no secret).
bool googleOneTapConfigured(const Handler& h);

// The applicant portal's home, where a signed-in applicant lands.
std::string googleApplicantHome(const runtime::Config& cfg);

// A flow cookie: HttpOnly, SameSite Lax, Path "/", the application domain, Secure by the request,
// 300 seconds; an empty value clears it.
http::Cookie googleFlowCookie(const http::Request& req, const runtime::Config& cfg, std::string_view name,
                              std::string value);

// The nonce the ID token must carry for this browser's flow (the hash of its nonce cookie), and
// the cookie cleared so it serves one sign-in. Nothing without the cookie.
std::optional<std::string> takeGoogleNonce(const http::Request& req, http::Response& res, const runtime::Config& cfg);

// The account a Google identity signs in to: the one linked to it, else the one with its address
// (a Google-only account may be linked; a password account may not). A failing link lookup throws.
struct GoogleAccount {
  enum Kind { None, Linked, GoogleOnly, PasswordAccount } kind = None;
  std::string ownerID;
};
GoogleAccount findGoogleAccount(store::Store& db, const std::string& sub, const std::string& email);

// Links a Google-only account (no password) to the identity; false when nothing changed.
bool relinkGoogleOnly(store::Store& db, const runtime::Clock& clock, const std::string& ownerID, const std::string& sub,
                      const std::string& email);

// The states that refuse or delay a sign-in. read is false when the row could not be read.
struct GoogleOwnerState {
  bool read = false, deletionPending = false, suspended = false, totpEnabled = false;
};
GoogleOwnerState readGoogleOwnerState(store::Store& db, const std::string& ownerID);

// A new account linked to the identity through the registration core (its e-mail alias and the
// sign-up attribution cookie): verified, no password, terms agreed now.
InsertResult createGoogleOwner(Handler& h, http::Request& req, http::Response& res, const std::string& sub,
                               const std::string& email, const std::string& name, const std::string& accountType);

struct GoogleApplicant {
  std::string profileID;  // empty: neither found nor made
  bool created = false;
};
GoogleApplicant findOrCreateGoogleApplicant(store::Store& db, const runtime::Clock& clock, const std::string& sub,
                                            const std::string& email, const std::string& name);

}  // namespace handler
