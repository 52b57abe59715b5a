// The second-factor step of the sign-in: the code page and the code check, with failures counted
// into the shared lockout and every code accepted at most once.
#include "auth/cookies.h"
#include "auth/lockout.h"
#include "auth/stored_secrets.h"
#include "auth/token.h"
#include "auth/totp.h"
#include "handler/auth/auth.h"
#include "handler/helpers.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/auth/auth.h"
#include "templates/helpers.h"

namespace handler {

void Auth::UILoginTOTPPage(http::Request& req, http::Response& res) {
  const std::string next = req.Query("next");
  render(res, req, [&](html::Html& h) { html::TOTPPage(h, req.ctx, next, false, ""); });
}

void Auth::UILoginTOTP(http::Request& req, http::Response& res) {
  auto cookie = req.Cookie(auth::kPendingCookie);
  std::optional<std::string> owner;
  if (cookie) owner = auth::VerifyPendingToken(*cookie, cfg().SecretKey, clock());
  if (!owner || !h_.DB) {
    res.Redirect("/login", 303);
    return;
  }
  store::Store& db = *h_.DB;
  const std::string next = req.FormValue("next");
  std::string code = req.FormValue("totp_code");
  {
    size_t b = code.find_first_not_of(" \t\r\n\v\f");
    size_t e = code.find_last_not_of(" \t\r\n\v\f");
    code = b == std::string::npos ? "" : code.substr(b, e - b + 1);
  }

  // Secret, lock and last used step in one read: a failed read sends the user back to the start.
  std::string secret;
  std::optional<runtime::TimePoint> lockedUntil;
  std::optional<std::int64_t> lastStep;
  try {
    if (!db.QueryRowNoRLS("SELECT COALESCE(totp_secret, ''), failed_login_locked_until, totp_last_step FROM owners "
                          "WHERE id = $1 AND totp_enabled",
                          {*owner})
             .TryScan(secret, lockedUntil, lastStep))
      secret.clear();
  } catch (const std::exception& e) {
    logging::Error("UILoginTOTP", {{"err", e.what()}});
    secret.clear();
  }
  if (secret.empty()) {
    res.Redirect("/login", 303);
    return;
  }
  // A secret that does not open under this server's key (altered, or written in the clear) checks
  // no code: the sign-in is refused and the owner goes on to the recovery page.
  auto opened = auth::OpenTOTPSecret(secret, cfg().SecretKey);
  if (!opened) {
    logging::Error("UILoginTOTP: second-factor secret does not open; sign-in refused", {{"owner_id", *owner}});
    res.Redirect("/login/2fa/recover", 303);
    return;
  }
  secret = std::move(*opened);
  const auto now = clock().Now();
  if (lockedUntil && *lockedUntil > now) {
    res.Redirect("/login/2fa/recover", 303);
    return;
  }

  bool valid = false;
  if (auto step = auth::MatchTOTPStep(secret, code, now); step && (!lastStep || *step > *lastStep)) {
    // Claim the step; a concurrent or replayed use of the same code changes no row.
    try {
      valid = db.ExecNoRLS(
                  "UPDATE owners SET totp_last_step = $2 WHERE id = $1 AND totp_enabled AND "
                  "(totp_last_step IS NULL OR totp_last_step < $2)",
                  {*owner, *step}) == 1;
    } catch (const std::exception& e) {
      logging::Error("UILoginTOTP", {{"err", e.what()}});
    }
  }
  if (valid) {
    http::Cookie clear;
    clear.name = std::string(auth::kPendingCookie);
    clear.path = "/";
    clear.maxAge = -1;
    res.SetCookie(clear);
    issueSessionNext(req, res, *owner, next);
    return;
  }

  auth::recordFailedLogin(db, *owner, clock());
  // The count and the read are one statement. When they fail the lockout fails closed: no further
  // guess is taken, the user goes on to the recovery page.
  int failedLogins = 0, failedTOTP = 0;
  try {
    db.QueryRowNoRLS(
          "UPDATE owners SET failed_totp_attempts = failed_totp_attempts + 1 WHERE id = $1 "
          "RETURNING failed_login_attempts, failed_totp_attempts",
          {*owner})
        .Scan(failedLogins, failedTOTP);
  } catch (const std::exception& e) {
    logging::Error("UILoginTOTP: failed attempt not counted, no further guess taken", {{"err", e.what()}});
    res.Redirect("/login/2fa/recover", 303);
    return;
  }
  const int remaining = auth::kMaxFailedLogins - failedLogins;
  if (remaining >= 1 && failedTOTP < 5) {
    std::string msg = remaining <= 3
                          ? html::TfCount(req.ctx, "auth.totp_attempts_left", remaining)
                          : std::string("Incorrect code. Wait for the code to change and enter the new one.");
    const bool showRecovery = failedTOTP >= 3;
    render(res, req, [&](html::Html& h) { html::TOTPPage(h, req.ctx, next, showRecovery, msg); });
    return;
  }
  res.Redirect("/login/2fa/recover", 303);
}

}  // namespace handler
