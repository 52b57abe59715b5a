// Sign-out, leaving an impersonation, and the JSON API's sign-in and sign-out.
#include <nlohmann/json.hpp>

#include "auth/cookies.h"
#include "auth/lockout.h"
#include "auth/sessions.h"
#include "auth/token.h"
#include "handler/auth/auth.h"
#include "handler/auth/passwords.h"
#include "handler/json.h"
#include "handler/public/demo.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {

// Ends, on the server, the session whose token the request carries (an operator's impersonation
// is not the owner's session and leaves it alone).
static void endRequestSession(const http::Request& req, store::Store* db, const std::string& secret,
                              const runtime::Clock& clock) {
  if (!db || req.ctx.impersonating) return;
  auto cookie = req.Cookie(auth::kSessionCookie);
  if (!cookie) return;
  // The token is verified before its claims are used, so a cookie that does not verify ends no
  // session.
  auto claims = auth::VerifyTokenWithIssuedAt(*cookie, secret, clock);
  // The demo account is one session shared by every visitor: one visitor's sign-out clears only
  // that browser's cookie.
  if (claims && claims->ownerID != kDemoOwnerID) auth::EndSession(*db, *claims);
}

// The server-side session is ended first, from the cookie the request carries. The browser's
// cookies are then cleared in any case, even without a database, including the pending cookie on
// which two-factor recovery depends.
void Auth::UILogout(http::Request& req, http::Response& res) {
  endRequestSession(req, h_.DB, cfg().SecretKey, clock());
  for (auto name : {auth::kSessionCookie, auth::kDeviceCookie, auth::kOAuthConnectCookie, auth::kActingAsCookie,
                    auth::kPendingCookie})
    auth::ClearEverywhere(res, req, name, cfg().AppDomain);
  res.Redirect("/login", 303);
}

void Auth::UIExitImpersonate(http::Request& req, http::Response& res) {
  // Only the impersonation cookie is overwritten; the operator's other cookies stay. A browser
  // replaces a cookie only when its domain matches, so this domain has to be the one it was set
  // with.
  res.SetCookie(auth::AuthCookie(req, auth::kImpersonateCookie, "", 0, "." + cfg().AppDomain));
  res.Redirect("/overlord/", 303);
}

void Auth::Login(http::Request& req, http::Response& res) {
  // With exceptions turned off, malformed input gives a discarded value, which is not an object
  // and so gets the 400 below.
  nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
  std::string email, password;
  // An absent or null member is accepted and leaves the text empty, while a wrong type is refused.
  // So {"email": 5} answers 400, and a body with an email but no password answers 422.
  auto member = [&](const char* key, std::string& out) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  if (!body.is_object() || !member("email", email) || !member("password", password)) {
    writeJSONError(res, 400, "invalid JSON");
    return;
  }
  if (email.empty() || password.empty()) {
    writeJSONError(res, 422, "email and password required");
    return;
  }
  if (!h_.DB) {
    writeJSONError(res, 500, "database error");
    return;
  }
  store::Store& db = *h_.DB;
  const bool selfHosted = cfg().IsSelfHosted();
  const std::string& secret = cfg().SecretKey;
  std::optional<auth::LoginAccount> acct;
  try {
    acct = auth::FindLoginAccountByEmail(db, email);
  } catch (const std::exception& e) {
    logging::Error("Login", {{"err", e.what()}});
    writeJSONError(res, 500, "database error");
    return;
  }
  if (!acct) {
    // Spends the effort of a password check although there is no account, so response time does
    // not give away which addresses exist.
    dummyPasswordCompare(password);
    logging::Warn("login failed", {{"email", email}, {"reason", "invalid credentials"}});
    writeJSONError(res, 401, "invalid credentials");
    return;
  }
  // No password and a lock answer as a wrong password does, at the same cost, so the answer does
  // not tell that the address has an account.
  if (acct->passwordHash.empty() || !passwordMayBeTried(req, res, *acct, clock().Now())) {
    dummyPasswordCompare(password);
    logging::Warn("login failed", {{"email", email}, {"reason", "invalid credentials"}});
    writeJSONError(res, 401, "invalid credentials");
    return;
  }
  // The comparison must use the form that was hashed: the peppered text only on a self-hosted
  // install whose account is flagged 1, otherwise the password as typed.
  const std::string text = selfHosted && acct->passwordPeppered == 1 ? pepperPassword(secret, password) : password;
  const bool right = checkPasswordHash(acct->passwordHash, text);
  // Records the result right or wrong, before the account checks below can refuse the sign-in.
  notePasswordResult(req, acct->id, right);
  if (!right) {
    logging::Warn("login failed", {{"email", email}, {"reason", "invalid credentials"}});
    writeJSONError(res, 401, "invalid credentials");
    return;
  }
  // The checks on the account's state follow the password check, so their specific messages reach
  // only someone who knows the password.
  if (!selfHosted && !acct->emailVerified) {
    writeJSONError(res, 401, "Please verify your email before signing in.");
    return;
  }
  if (acct->deletionRequested) {
    writeJSONError(res, 401, "This account is scheduled for deletion. Contact support to reactivate.");
    return;
  }
  if (acct->adminLocked) {
    writeJSONError(res, 401, "This account has been suspended. Contact support for assistance.");
    return;
  }
  // This endpoint has no step for a code, so an account with TOTP can sign in here only from a
  // known device. Otherwise the reply is the one for a wrong password.
  if (!selfHosted && acct->totpEnabled && !auth::isKnownDevice(req, acct->id, secret, clock())) {
    writeJSONError(res, 401, "invalid credentials");
    return;
  }
  if (!auth::StartSession(res, req, db, acct->id, secret, cfg().AppDomain, clock())) {
    writeJSONError(res, 500, "database error");
    return;
  }
  // Failed attempts are forgotten only once a session really exists; a refusal above leaves them
  // in place.
  auth::resetFailedLogins(db, acct->id);
  logging::Info("login success", {{"owner", acct->id}, {"path", "/auth/login"}});
  writeJSON(res, 200, nlohmann::json{{"owner_id", acct->id}});
}

// Ends the server session like UILogout, but clears only the session cookie and answers 204
// instead of redirecting.
void Auth::Logout(http::Request& req, http::Response& res) {
  endRequestSession(req, h_.DB, cfg().SecretKey, clock());
  // Browsers keep cookies of the same name apart by domain, so one clearing cookie is sent without
  // a domain and one for each listed domain. The expiry date in the past makes the browser drop
  // them.
  auto clearing = [&](std::string_view domain) {
    http::Cookie c = auth::AuthCookie(req, auth::kSessionCookie, "", 0, domain);
    c.expires = "Thu, 01 Jan 1970 00:00:00 GMT";
    return c;
  };
  res.SetCookie(clearing(""));
  for (const auto& d : auth::SessionCookieDomains(cfg().AppDomain)) res.SetCookie(clearing(d));
  res.status = 204;
  // A 204 response must not carry a body.
  res.body.clear();
}

}  // namespace handler
