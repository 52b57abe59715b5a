// Sign-in, sign-out, the second factor, its recovery by questions, the JSON sign-in, and acting
// for another account: one feature object built from the Handler and the services it needs
// beyond it.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "auth/lockout.h"
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/html.h"

namespace handler {

// What the sign-in needs besides the Handler. An empty function means "not available".
struct AuthServices {
  // Sends one plain-text mail; set when an SMTP host or the mail relay is configured.
  std::function<void(const std::string& to, const std::string& subject, const std::string& body)> sendMail;
  // Cloud edition anti-spam of the sign-in forms: a fresh token, the form's hidden block for a
  // token, and the check of a posted form (an error text when it fails).
  std::function<std::string()> antispamChallenge;
  std::function<html::SafeHtml(const std::string& token)> antispamFields;
  std::function<std::string(const http::Request&)> antispamVerify;
  // The bank pre-sync started at every browser sign-in that issues a session.
  std::function<void(const std::string& ownerID)> preSync;
  // The address users are told to write to when recovery fails.
  std::string supportEmail = "support@tallowbrook.nz";
  // Told of the pause the answer to a password is held for while other addresses keep failing for
  // the account (tests record it; the answer is held either way).
  std::function<void(std::chrono::milliseconds)> wait;
};

class Auth {
 public:
  Auth(Handler& h, AuthServices svc) : h_(h), svc_(std::move(svc)) {}

  // GET /login, /au/login (and /nz/login in the cloud edition).
  void UILoginPage(http::Request& req, http::Response& res);
  // POST /app/auth/login.
  void UILogin(http::Request& req, http::Response& res);
  // GET /login/2fa and POST /app/auth/2fa.
  void UILoginTOTPPage(http::Request& req, http::Response& res);
  void UILoginTOTP(http::Request& req, http::Response& res);
  // POST /app/auth/logout and /app/auth/exit-impersonate (inside the /app group).
  void UILogout(http::Request& req, http::Response& res);
  void UIExitImpersonate(http::Request& req, http::Response& res);
  // POST /auth/login and /auth/logout (JSON).
  void Login(http::Request& req, http::Response& res);
  void Logout(http::Request& req, http::Response& res);
  // GET /login/2fa/recover; GET and POST /login/2fa/recover/verify[/{token}].
  void UITOTPRecoveryStart(http::Request& req, http::Response& res);
  void UITOTPRecoveryVerify(http::Request& req, http::Response& res);
  void UITOTPRecoverySubmit(http::Request& req, http::Response& res);
  // GET and POST /forgot-password: the request for a reset link (the mail goes from a background
  // task; every address gets the same answer), or the cannot-send page without a mail transport.
  void UIForgotPasswordPage(http::Request& req, http::Response& res);
  void UIForgotPasswordSubmit(http::Request& req, http::Response& res);
  // GET /reset-password[/{token}]: the new-password form for a usable token (not spent);
  // POST /reset-password[/{token}]: the rule, the confirmation, the spend, the new hash, and every
  // earlier session ended.
  void UIResetPasswordPage(http::Request& req, http::Response& res);
  void UIResetPasswordSubmit(http::Request& req, http::Response& res);
  // GET and POST /app/switch-account, POST /app/switch-account/leave and /clear (inside /app).
  void UISwitchAccountPage(http::Request& req, http::Response& res);
  void UISwitchAccountSet(http::Request& req, http::Response& res);
  void UISwitchAccountLeave(http::Request& req, http::Response& res);
  void UISwitchAccountClear(http::Request& req, http::Response& res);

  // Sign-in with Google (the cloud edition with a client id; "not configured" elsewhere).
  // GET /auth/google: the flow cookies and the redirect to Google.
  void UIGoogleAuth(http::Request& req, http::Response& res);
  // GET /callback/google and /auth/google/callback: the state, the code exchange, the ID token,
  // then the applicant sign-in, the connection of a signed-in account, or the account's sign-in
  // (linked, a Google-only account by address, or a new account).
  void UIGoogleCallback(http::Request& req, http::Response& res);
  // GET /auth/google/onetap.js: the One Tap loader (public, cached); GET /auth/google/onetap/nonce:
  // {"action":"none"} for a signed-in visitor, else a new flow nonce (no-store); POST
  // /auth/google/onetap: the credential's sign-in, answered in JSON.
  void UIGoogleOneTapJS(http::Request& req, http::Response& res);
  void UIGoogleOneTapNonce(http::Request& req, http::Response& res);
  void UIGoogleOneTap(http::Request& req, http::Response& res);

  // Waits until the background work this object started (login records, mails) has finished;
  // for shutdown and tests.
  void WaitForBackground() const;

  // The message /login shows for its query (locked, flashErr, flash); empty for none.
  static std::string loginFlashErr(const http::Request& req);
  // Whether a next value may be used as the landing path: it begins with a single "/" and holds
  // no control character and no backslash.
  static bool safeNext(std::string_view next);

 private:
  const runtime::Config& cfg() const { return h_.cfg(); }
  const runtime::Clock& clock() const { return h_.clock(); }
  bool showGoogle() const;
  html::SafeHtml antispamBlock() const;
  void loginErr(http::Request& req, http::Response& res, std::string_view msg);
  void subdomainErr(http::Request& req, http::Response& res, std::string_view ownerName, std::string_view msg);
  // method: the login event's method; empty: "totp" after the second factor, "device" with a
  // remembered device, else "password".
  void issueSessionNext(http::Request& req, http::Response& res, const std::string& ownerID, std::string_view next,
                        std::string_view method = {});
  void issueSessionTo(http::Request& req, http::Response& res, const std::string& ownerID, const std::string& target,
                      std::string_view method = {});
  // The end of every sign-in that issues a session: the session cookie, the remembered device, the
  // login event, the failed-sign-in counters cleared, the bank pre-sync. False, with nothing
  // written, when the session cannot be started.
  bool completeSignIn(http::Request& req, http::Response& res, const std::string& ownerID, std::string_view method);
  // Where a signed-in account lands: its home ("/app/pm/" or "/app/", next when safe), on its own
  // subdomain when it has one.
  std::string homeTarget(const http::Request& req, const std::string& ownerID, std::string_view next = {});
  // Google sign-in's pieces (auth_google.cpp).
  bool googleRedirectConfigured() const;
  bool googleOneTapConfigured() const;
  void googleErr(http::Request& req, http::Response& res, std::string_view key);
  void googleConnect(http::Request& req, http::Response& res, const std::string& ownerID, const std::string& sub,
                     const std::string& email);
  void googleApplicant(http::Request& req, http::Response& res, const std::string& sub, const std::string& email,
                       const std::string& name);
  void recordLogin(const http::Request& req, const std::string& ownerID, const std::string& method);
  // The password lockout around one comparison, per account and client address: false when the
  // pair is locked or the account is (answered as a wrong password, nothing counted); else true,
  // with the answer held for any pause other addresses' failures call for (whatever it says, so
  // its time tells nothing; no thread waits for it). Then the comparison's result is noted.
  bool passwordMayBeTried(const http::Request& req, http::Response& res, const auth::LoginAccount& acct,
                          runtime::TimePoint now);
  void notePasswordResult(const http::Request& req, const std::string& ownerID, bool right);
  void recoveryFailed(http::Request& req, http::Response& res, std::string_view msg);
  std::string realUser(const http::Request& req) const;

  // Starts fn on a background task that WaitForBackground waits for.
  void background(std::string label, std::function<void()> fn);

  Handler& h_;
  AuthServices svc_;
  std::shared_ptr<std::atomic<int>> inFlight_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace handler
