// The operator console's sign-in, first operator, shell details, audit trail, badges, operator
// team and the operator's own second factor.
#include "handler/overlord/console.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

#include "auth/admin_sessions.h"
#include "auth/cookies.h"
#include "auth/input_rules.h"
#include "auth/lockout.h"
#include "auth/stored_secrets.h"
#include "auth/token.h"
#include "auth/totp.h"
#include "handler/auth/passwords.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "http/url.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/savepoint.h"
#include "store/store.h"
#include "templates/overlord/console.h"
#include "templates/overlord/pages.h"

namespace handler {
namespace {

// Carries the signed token between the password step and the code step. The same name is used to
// set, read and clear it.
constexpr std::string_view kAdmin2FACookie = "tb_admin_2fa";
// The owner left out of the owners badge count in OverlordNavBadges.
constexpr std::string_view kDemoOwner = "00000000-0000-0000-0000-000000000001";

// Narrows the half-open range [b, e) from both ends: " 123456 " gives b = 1 and e = 7, so six
// characters are kept. For blank input b reaches e, the second loop stops at once and the result
// is empty. The cast to unsigned char is needed because std::isspace is undefined for negative
// values.
std::string consoleTrimSpace(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// Works byte by byte. It is used here on UUIDs, so that two spellings of one id compare equal and
// are stored alike.
std::string consoleLower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A bcrypt hash of a password nobody has, compared when the e-mail names no operator, so an
// unknown address costs the same time as a wrong password.
const std::string& dummyHash() {
  // The hash is made once, on first use, and initialisation of a local static is thread-safe, so
  // sign-ins arriving together share one value.
  static const std::string h = hashPassword("no operator has this password: " + runtime::New());
  return h;
}

void renderPage(http::Response& res, const http::Request& req, const html::Component& page) { render(res, req, page); }

void setPendingCookie(http::Response& res, const http::Request& req, std::string token) {
  http::Cookie c =
      auth::AuthCookie(req, kAdmin2FACookie, std::move(token), static_cast<int>(auth::kAdminPendingLifetime));
  // Set after AuthCookie so that it replaces whatever that call chose. With Strict, the browser
  // leaves the cookie out of requests that come from another site.
  c.sameSite = http::SameSite::Strict;
  res.SetCookie(c);
}

// A browser finds the cookie to remove by its name and path, so both have to match the cookie that
// was set.
void clearPendingCookie(http::Response& res) {
  http::Cookie c;
  c.name = std::string(kAdmin2FACookie);
  c.path = "/";
  c.maxAge = -1;
  res.SetCookie(c);
}

// The address in the request context wins and RemoteIP() is used only when that is empty. Failed
// passwords are counted per operator and this address, and the new session is started with it, so
// the calls must agree on one rule.
std::string clientOf(const http::Request& req) { return req.ctx.clientIP.empty() ? req.RemoteIP() : req.ctx.clientIP; }

void signInError(const http::Request& req, http::Response& res, std::string_view message) {
  renderPage(res, req, [&](html::Html& p) { html::OverlordLoginPage(p, req.ctx, message); });
}

// The sign-in completes once a code of the operator's second factor was confirmed: the time of
// it, the code-step counter back to zero, a new console session in tb_admin, one audit entry.
void completeSignIn(Handler& h, const http::Request& req, http::Response& res, const std::string& adminID,
                    AuditDetails details = {}) {
  // Declared outside the try block because its secret goes into the cookie further down.
  auth::NewAdminSession session;
  try {
    std::string hash;
    // The hash is read afresh here because the code may arrive well after the password was
    // checked. No row means the operator is gone by now, so the pending cookie is dropped and the
    // sign-in starts over.
    if (!h.DB->QueryRowNoRLS("SELECT password_hash FROM admin_users WHERE id = $1::uuid", {adminID}).TryScan(hash)) {
      clearPendingCookie(res);
      res.Redirect("/overlord/login", 303);
      return;
    }
    session = auth::StartAdminSession(*h.DB, adminID, hash, clientOf(req), h.clock().Now());
  } catch (const std::exception& e) {
    logging::Error("OverlordLogin: session not started", {{"admin_id", adminID}, {"err", e.what()}});
    signInError(req, res, "Server error");
    return;
  }
  try {
    // Only bookkeeping: the session already exists, so a failure is logged and the sign-in goes
    // on.
    h.DB->ExecNoRLS("UPDATE admin_users SET last_login_at = $2, totp_failed_attempts = 0 WHERE id = $1::uuid",
                    {adminID, h.clock().Now()});
  } catch (const std::exception& e) {
    logging::Warn("OverlordLogin: last_login_at not written", {{"err", e.what()}});
  }
  // The pending cookie has done its work. The session secret takes its place, and the audit entry
  // follows only once the session has been started.
  clearPendingCookie(res);
  auth::SetAdminCookie(res, req, session.secret);
  auditLog(h, req, adminID, "sign_in", "admin_user", adminID, std::move(details));
  res.Redirect("/overlord/", 303);
}

// The operator's sealed secret opened, or nothing.
std::optional<std::string> openSecret(Handler& h, const std::string& stored) {
  // An absent key is stored as an empty string, so that case is settled before any opening is
  // tried. Callers treat a missing secret and one that does not open the same way.
  if (stored.empty()) return std::nullopt;
  return auth::OpenTOTPSecret(stored, h.cfg().SecretKey);
}

// Stores secret as the operator's pending key in place of the one read (replaced), made now, and
// returns it; when another load stored a key first, returns that one (two loads at once show one
// key). enrolling: only while the operator has no second factor in force. Throws as the store.
std::optional<std::string> storePendingKey(Handler& h, const std::string& adminID, const std::string& secret,
                                           const std::string& replaced, bool enrolling) {
  // A compare-and-swap on totp_pending_secret. Two loads both read an empty value: the first write
  // matches $3 and changes one row, the second finds the new key there, changes none, and goes on
  // to read the key the first one stored.
  static const std::string update =
      "UPDATE admin_users SET totp_pending_secret = $2, totp_pending_at = $4 WHERE id = $1::uuid AND "
      "totp_pending_secret = $3";
  static const std::string read = "SELECT totp_pending_secret FROM admin_users WHERE id = $1::uuid";
  static const std::string notEnabled = " AND NOT totp_enabled";
  // The extra condition can be appended as text because both statements end in their WHERE clause.
  // Keep it that way when editing them.
  if (h.DB->ExecNoRLS(enrolling ? update + notEnabled : update,
                      {adminID, auth::SealTOTPSecret(secret, h.cfg().SecretKey), replaced, h.clock().Now()}) == 1)
    return secret;
  std::string stored;
  // Reached when the update changed no row. While enrolling, a factor that was switched on in the
  // meantime gives no row here either, and the caller gets nothing.
  if (h.DB->QueryRowNoRLS(enrolling ? read + notEnabled : read, {adminID}).TryScan(stored))
    return openSecret(h, stored);
  return std::nullopt;
}

// Accepts a code of a step later than the last one used and claims that step in the same
// statement, so a code is taken once.
bool claimCode(Handler& h, const std::string& adminID, const std::string& secret, std::string_view code,
               std::optional<std::int64_t> lastStep) {
  auto step = auth::MatchTOTPStep(secret, code, h.clock().Now());
  // With a last step of 100, a code of step 100 or 99 is refused without a write and 101 goes on.
  // An operator with no last step has used no code yet, so a matching step passes.
  if (!step || (lastStep && *step <= *lastStep)) return false;
  try {
    // The condition is repeated in SQL because lastStep was read earlier. Of two requests with the
    // same code, one changes the row and gets 1, the other gets 0 and is refused. A failed write
    // counts as a refusal too, since the step was not claimed.
    return h.DB->ExecNoRLS(
               "UPDATE admin_users SET totp_last_step = $2 WHERE id = $1::uuid AND "
               "(totp_last_step IS NULL OR totp_last_step < $2)",
               {adminID, *step}) == 1;
  } catch (const std::exception& e) {
    logging::Error("overlord: code step not claimed", {{"err", e.what()}});
    return false;
  }
}

}  // namespace

// ---- sign-in ----

void OverlordLoginPage(Handler&, http::Request& req, http::Response& res) {
  renderPage(res, req, [&](html::Html& h) { html::OverlordLoginPage(h, req.ctx, ""); });
}

// Shows the form only. The pending cookie is checked when the code is posted, in
// OverlordLoginTOTP.
void OverlordLoginTOTPPage(Handler&, http::Request& req, http::Response& res) {
  renderPage(res, req, [&](html::Html& h) { html::OverlordTOTPPage(h, req.ctx, ""); });
}

// The password step. Success yields only the pending cookie and a redirect to a code page; the
// console session is started later, by completeSignIn.
void OverlordLogin(Handler& h, http::Request& req, http::Response& res) {
  // The e-mail is trimmed but the password is taken as typed, since spaces can be part of it.
  const std::string email = consoleTrimSpace(req.FormValue("email"));
  const std::string password = req.FormValue("password");
  std::string id, hash;
  bool totp = false, found = false;
  try {
    found =
        h.DB->QueryRowNoRLS("SELECT id::text, password_hash, totp_enabled FROM admin_users WHERE email = $1", {email})
            .TryScan(id, hash, totp);
  } catch (const std::exception& e) {
    logging::Error("OverlordLogin: operator read failed", {{"err", e.what()}});
    // A failed read is handled as an unknown operator, so the visitor sees the ordinary refusal
    // and the cause is only in the log.
    found = false;
  }
  const std::string client = clientOf(req);
  // A locked pair or operator is answered as a wrong password, after the same comparison, and not counted.
  const bool locked = found && auth::operatorLoginLocked(*h.DB, id, client, h.clock());
  // The comparison runs whether or not the operator exists.
  const bool match = checkPasswordHash(found ? hash : dummyHash(), password);
  if (!found || locked || !match) {
    // A failure is counted against an operator id, so there is nothing to count for an unknown
    // e-mail.
    if (found && !locked) auth::recordOperatorFailedPassword(*h.DB, id, client, h.clock());
    signInError(req, res, "Invalid email or password");
    return;
  }
  // Reached only with the right password and no lock, so the earlier failures of this operator
  // from this client are forgotten.
  auth::clearOperatorFailedPasswords(*h.DB, id, client);
  std::string token;
  try {
    // Signing the token and resetting the row must both succeed before the cookie is set.
    // Otherwise the code step could begin with an old count of wrong codes or an old pending key.
    token = auth::SignPendingAdminToken(id, h.cfg().SecretKey, h.clock());
    // A new code step: five wrong codes again. An operator without a second factor is shown a key
    // of this sign-in's own: a key left by an earlier attempt is dropped.
    h.DB->ExecNoRLS(
        "UPDATE admin_users SET totp_failed_attempts = 0, "
        "totp_pending_secret = CASE WHEN totp_enabled THEN totp_pending_secret ELSE '' END WHERE id = $1::uuid",
        {id});
  } catch (const std::exception& e) {
    logging::Error("OverlordLogin: code step not started", {{"err", e.what()}});
    signInError(req, res, "Server error");
    return;
  }
  // The code steps learn who is signing in from this token alone, which they verify with the same
  // SecretKey.
  setPendingCookie(res, req, std::move(token));
  // Every operator confirms a code of a second factor: one without a factor enrols one first.
  res.Redirect(totp ? "/overlord/login/2fa" : "/overlord/login/enrol", 303);
}

namespace {

// The operator of a pending sign-in whose second factor is not yet enrolled, with the e-mail.
std::optional<std::pair<std::string, std::string>> enrollingOperator(Handler& h, const http::Request& req) {
  std::optional<std::string> adminID;
  // A missing cookie and a token that does not verify both leave adminID empty and end the same
  // way.
  if (auto c = req.Cookie(kAdmin2FACookie)) adminID = auth::VerifyPendingAdminToken(*c, h.cfg().SecretKey, h.clock());
  if (!adminID) return std::nullopt;
  std::string email;
  bool on = false;
  // An operator whose factor is on is turned away here. Without that, the password alone would be
  // enough to enrol a new factor over the existing one. Store errors are not caught here, so both
  // callers wrap the call in a try block.
  if (!h.DB->QueryRowNoRLS("SELECT email, totp_enabled FROM admin_users WHERE id = $1::uuid", {*adminID})
           .TryScan(email, on) ||
      on)
    return std::nullopt;
  return std::make_pair(*adminID, email);
}

}  // namespace

void OverlordLoginEnrolPage(Handler& h, http::Request& req, http::Response& res) {
  std::optional<std::pair<std::string, std::string>> op;
  try {
    op = enrollingOperator(h, req);
  } catch (const std::exception& e) {
    logging::Error("OverlordLoginEnrolPage: operator read failed", {{"err", e.what()}});
    signInError(req, res, "Server error");
    return;
  }
  if (!op) {
    res.Redirect("/overlord/login", 303);
    return;
  }
  // One key per sign-in attempt: a reload, or the page opened in another tab or on another node,
  // shows the key already made, so a code of it still confirms. The first load makes it; two loads
  // at once store one (the write names the value it replaces) and both show the stored one.
  auth::TOTPKey key;
  try {
    std::string stored;
    // The factor is checked again because it can be switched on, for example in another tab,
    // between the read in enrollingOperator and this one.
    if (!h.DB->QueryRowNoRLS("SELECT totp_pending_secret FROM admin_users WHERE id = $1::uuid AND NOT totp_enabled",
                             {op->first})
             .TryScan(stored)) {
      res.Redirect("/overlord/login", 303);
      return;
    }
    std::optional<std::string> secret = openSecret(h, stored);
    if (!secret) {
      // Made only when the stored value is empty or does not open. That stored value is passed on
      // as the one to replace, so the write fails if another load got there first.
      key = auth::totpGenerateSecret(op->second, kOperatorTOTPIssuer);
      // The result may be the key of another load and not key.secret, which is why secret is
      // assigned from it.
      secret = storePendingKey(h, op->first, key.secret, stored, true);
    }
    // Thrown to reach the handler below, so this case gives the same error page as a store
    // failure.
    if (!secret) throw std::runtime_error("the pending key does not open");
    // Rebuilt from the secret actually stored, so the uri and the secret on the page belong to the
    // key that OverlordLoginEnrol will check.
    key = auth::totpKeyOf(*secret, op->second, kOperatorTOTPIssuer);
  } catch (const std::exception& e) {
    logging::Error("OverlordLoginEnrolPage: key not made", {{"err", e.what()}});
    signInError(req, res, "Server error");
    return;
  }
  // The page carries the key: kept by no cache.
  res.headers.Set("Cache-Control", "no-store");
  renderPage(res, req, [&](html::Html& p) { html::OverlordEnrolPage(p, req.ctx, "", key.uri, key.secret); });
}

void OverlordLoginEnrol(Handler& h, http::Request& req, http::Response& res) {
  std::optional<std::pair<std::string, std::string>> op;
  // The sealed value exactly as read. It is opened to check the code and then named again in the
  // update, which ties the code to the key being enabled.
  std::string pending;
  std::int64_t failed = 0;
  try {
    op = enrollingOperator(h, req);
    // enrollingOperator returns only the id and e-mail, so the key and the count of wrong codes
    // need this second read. If the row has vanished, op is emptied and the redirect below
    // applies.
    if (op &&
        !h.DB->QueryRowNoRLS("SELECT totp_pending_secret, totp_failed_attempts FROM admin_users WHERE id = $1::uuid",
                             {op->first})
             .TryScan(pending, failed))
      op.reset();
  } catch (const std::exception& e) {
    logging::Error("OverlordLoginEnrol: operator read failed", {{"err", e.what()}});
    signInError(req, res, "Server error");
    return;
  }
  auto secret = op ? openSecret(h, pending) : std::nullopt;
  // The limit is tested before the code is looked at, so a correct code no longer helps once it is
  // reached. With a limit of 5, counts 0 to 4 still get a try and 5 goes back to the password.
  if (!secret || failed >= kMaxOperatorCodeTries) {
    clearPendingCookie(res);
    res.Redirect("/overlord/login", 303);
    return;
  }
  const std::string code = consoleTrimSpace(req.FormValue("totp_code"));
  // No last step to compare with, because a key that was never confirmed has no used codes. The
  // matched step is stored below, so this code cannot be used again at the next sign-in.
  auto step = auth::MatchTOTPStep(*secret, code, h.clock().Now());
  bool ok = false;
  if (step) {
    try {
      // One statement moves the pending key into force, empties the pending slot and records the
      // step. If a newer sign-in replaced the key after the read, $3 no longer matches. If the
      // form is posted twice, the second finds the factor enabled. In both cases no row changes
      // and ok stays false.
      ok = h.DB->ExecNoRLS(
               "UPDATE admin_users SET totp_secret = totp_pending_secret, totp_pending_secret = '', "
               "totp_enabled = true, totp_last_step = $2, totp_failed_attempts = 0 "
               "WHERE id = $1::uuid AND totp_pending_secret = $3 AND NOT totp_enabled",
               {op->first, *step, pending}) == 1;
    } catch (const std::exception& e) {
      logging::Error("OverlordLoginEnrol: factor not stored", {{"err", e.what()}});
    }
  }
  // A wrong code, a key that changed meanwhile and a failed write all end here and count as a try.
  if (!ok) {
    try {
      // The increment is done in SQL, so wrong codes posted at the same moment are each counted.
      // If it cannot be written the attempt ends, since the limit would otherwise not hold.
      h.DB->ExecNoRLS("UPDATE admin_users SET totp_failed_attempts = totp_failed_attempts + 1 WHERE id = $1::uuid",
                      {op->first});
    } catch (const std::exception& e) {
      logging::Error("OverlordLoginEnrol: wrong code not counted", {{"err", e.what()}});
      clearPendingCookie(res);
      res.Redirect("/overlord/login", 303);
      return;
    }
    // The key shown stays the one to confirm.
    const auth::TOTPKey key = auth::totpKeyOf(*secret, op->second, kOperatorTOTPIssuer);
    res.headers.Set("Cache-Control", "no-store");
    renderPage(res, req, [&](html::Html& p) {
      html::OverlordEnrolPage(p, req.ctx, "Invalid code - please try again", key.uri, key.secret);
    });
    return;
  }
  logging::Info("OverlordLoginEnrol: second factor enrolled", {{"admin_id", op->first}});
  // The enrolment is part of the sign-in and recorded in its one entry.
  completeSignIn(h, req, res, op->first, {{"second_factor", "enrolled"}});
}

void OverlordLoginTOTP(Handler& h, http::Request& req, http::Response& res) {
  std::optional<std::string> adminID;
  // Proves that the password step was passed and names the operator; the form itself carries only
  // the code.
  if (auto c = req.Cookie(kAdmin2FACookie)) adminID = auth::VerifyPendingAdminToken(*c, h.cfg().SecretKey, h.clock());
  if (!adminID) {
    res.Redirect("/overlord/login", 303);
    return;
  }
  const std::string code = consoleTrimSpace(req.FormValue("totp_code"));
  std::string stored;
  std::optional<std::int64_t> lastStep;
  std::int64_t failed = 0;
  bool found = false;
  try {
    // The totp_enabled condition means an operator who has not enrolled gets no row here and is
    // sent back to the sign-in page.
    found = h.DB->QueryRowNoRLS(
                    "SELECT totp_secret, totp_last_step, totp_failed_attempts FROM admin_users "
                    "WHERE id = $1::uuid AND totp_enabled",
                    {*adminID})
                .TryScan(stored, lastStep, failed);
  } catch (const std::exception& e) {
    logging::Error("OverlordLoginTOTP: operator read failed", {{"err", e.what()}});
  }
  auto secret = found ? openSecret(h, stored) : std::nullopt;
  if (!secret) {
    // A store error leaves found false and was logged above, so this entry stands only for a
    // stored secret that could not be opened.
    if (found) logging::Error("OverlordLoginTOTP: second-factor secret does not open", {{"admin_id", *adminID}});
    res.Redirect("/overlord/login", 303);
    return;
  }
  // The code step has had its tries: back to the password.
  if (failed >= kMaxOperatorCodeTries) {
    // This check comes before claimCode, so a right code is refused as well once the tries are
    // used up. A new password step sets the count back to zero.
    clearPendingCookie(res);
    res.Redirect("/overlord/login", 303);
    return;
  }
  // The code is used up before the session is started. If completeSignIn then fails, the operator
  // needs the code of a later step.
  if (claimCode(h, *adminID, *secret, code, lastStep)) {
    completeSignIn(h, req, res, *adminID);
    return;
  }
  try {
    // Counted in SQL and not from the value read above, so parallel wrong codes do not overwrite
    // each other's count.
    h.DB->ExecNoRLS("UPDATE admin_users SET totp_failed_attempts = totp_failed_attempts + 1 WHERE id = $1::uuid",
                    {*adminID});
  } catch (const std::exception& e) {
    // Not counted: no further guess is taken.
    logging::Error("OverlordLoginTOTP: wrong code not counted", {{"err", e.what()}});
    clearPendingCookie(res);
    res.Redirect("/overlord/login", 303);
    return;
  }
  renderPage(res, req, [&](html::Html& p) { html::OverlordTOTPPage(p, req.ctx, "Invalid code - please try again"); });
}

void OverlordLogout(Handler& h, http::Request& req, http::Response& res) {
  // The session row goes, so the cookie and any copy of it open nothing more; so do the views of
  // customer accounts opened from it.
  std::optional<std::string> adminID;
  if (auto c = req.Cookie(auth::kAdminCookie)) {
    try {
      // The row is ended before any cookie is cleared. On failure the cookies stay as they are and
      // the answer is 503, so the operator still holds the cookie and can sign out again.
      adminID = auth::EndAdminSession(*h.DB, *c);
    } catch (const std::exception& e) {
      logging::Error("OverlordLogout: session not ended", {{"err", e.what()}});
      res.Error("database error", 503);
      return;
    }
  }
  auth::ClearAdminCookie(res, req);
  clearPendingCookie(res);
  auth::ClearEverywhere(res, req, auth::kImpersonateCookie, h.cfg().AppDomain);
  // Without an ended session there is no operator to name, so nothing is recorded, though the
  // cookies are cleared and the redirect is sent all the same.
  if (adminID) auditLog(h, req, *adminID, "sign_out", "admin_user", *adminID);
  res.Redirect("/overlord/login", 303);
}

// Does nothing once an operator exists; the e-mail and password are then not even checked.
// Failures are thrown as runtime_error with the name of the step in front, so the caller must
// catch them or stop.
void EnsureFirstAdmin(store::Store& db, std::string_view email, std::string_view password) {
  std::int64_t n = 0;
  try {
    db.QueryRowNoRLS("SELECT COUNT(*) FROM admin_users").Scan(n);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("count admin_users: ") + e.what());
  }
  if (n > 0) return;
  if (auto why = auth::validatePassword(password)) throw std::runtime_error("seed password: " + *why);
  std::string hash;
  try {
    hash = hashPassword(password);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("hash password: ") + e.what());
  }
  try {
    // $2 is used twice, so the e-mail also serves as the full name. The operator has to be a
    // superadmin, because OverlordAdminCreate accepts no one else and the team could not grow.
    db.ExecNoRLS(
        "INSERT INTO admin_users (id, email, password_hash, full_name, is_superadmin) "
        "VALUES ($1::uuid, $2, $3, $2, true)",
        {runtime::New(), email, hash});
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("insert first admin: ") + e.what());
  }
  logging::Info("EnsureFirstAdmin: created first superadmin", {{"email", std::string(email)}});
}

// ---- shell and audit ----

void consoleRedirectFlash(http::Response& res, std::string_view path, std::string_view param, std::string_view text) {
  res.Redirect(std::string(path) + "?" + std::string(param) + "=" + http::QueryEscape(text), 303);
}

// Collects what the console frame shows; flash and flashErr are the parameters that
// consoleRedirectFlash puts in the address.
html::OverlordShell consoleShellFor(Handler& h, const http::Request& req, std::string title) {
  AdminInfo info = overlordAdminInfo(h, req);
  return {std::move(title), info.name, info.isSuperAdmin, req.Query("flash"), req.Query("flashErr")};
}

AdminInfo overlordAdminInfo(Handler& h, const http::Request& req) {
  AdminInfo info;
  // The superadmin flag comes from the request context and is set before the early return, so it
  // holds even when no name can be read.
  info.isSuperAdmin = req.ctx.isSuperAdmin;
  if (req.ctx.adminID.empty() || !h.DB) return info;
  // The console session's read brought the name with it.
  if (req.ctx.adminNameRead) {
    info.name = req.ctx.adminName;
    return info;
  }
  try {
    // The name is only for display, so a missing row or a failed read leaves it empty and the page
    // is still rendered.
    if (!h.DB->QueryRowNoRLS("SELECT full_name FROM admin_users WHERE id = $1::uuid", {req.ctx.adminID})
             .TryScan(info.name))
      info.name.clear();
  } catch (const std::exception&) {
    info.name.clear();
  }
  return info;
}

namespace {
// Shared by auditLogTx and auditLog. The order of the eight placeholders must match the list built
// in auditArgs.
const char* kAuditInsert =
    "INSERT INTO audit_log (id, admin_id, action, target_type, target_id, details, ip, created_at) "
    "VALUES ($1::uuid, $2::uuid, $3, $4, $5::uuid, $6, $7, $8)";

std::optional<std::string> auditJSON(const AuditDetails& details) {
  // No details are stored as NULL and not as an empty object; OverlordAuditLog turns that NULL
  // into an empty string.
  if (details.empty()) return std::nullopt;
  nlohmann::json obj = nlohmann::json::object();  // keys in ascending order
  for (auto& [k, v] : details) obj[k] = v;
  // Compact output on one line. With the replace handler, bytes that are not valid UTF-8 become
  // the replacement character; the default handler would throw and the entry would be lost.
  return obj.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<store::Arg> auditArgs(const std::string& adminID, const std::string& action, const std::string& targetType,
                                  const std::string& targetID, const std::optional<std::string>& json,
                                  const std::string& ip, runtime::TimePoint at) {
  // An empty target becomes NULL, because an empty string cannot be cast to uuid and the insert
  // would fail. The target id is put in lower case so that one target is recorded in one spelling.
  return {runtime::New(),
          adminID,
          action,
          targetType.empty() ? store::Arg(nullptr) : store::Arg(targetType),
          targetID.empty() ? store::Arg(nullptr) : store::Arg(consoleLower(targetID)),
          json,
          ip,
          at};
}

std::string auditIP(const http::Request& req) { return req.ctx.clientIP.empty() ? req.RemoteIP() : req.ctx.clientIP; }
}  // namespace

// Runs on the caller's Querier, so the entry belongs to the same scope as the change it records. A
// failed insert is thrown to the caller, unlike in auditLog.
void auditLogTx(store::Querier& q, Handler& h, const http::Request& req, const std::string& action,
                const std::string& targetType, const std::string& targetID, const AuditDetails& details) {
  q.Exec(kAuditInsert,
         auditArgs(req.ctx.adminID, action, targetType, targetID, auditJSON(details), auditIP(req), h.clock().Now()));
}

// Writes in the background, so the response does not wait for the entry. Whatever is needed from
// the request is taken out first, since the task can still be running when the request is gone.
void auditLog(Handler& h, const http::Request& req, std::string adminID, std::string action, std::string targetType,
              std::string targetID, AuditDetails details) {
  std::string ip = auditIP(req);
  std::optional<std::string> json = auditJSON(details);
  // Only the store pointer is handed over, not the handler, so the store has to outlive the task.
  store::Store* db = h.DB;
  // Taken now, so the entry shows when the action happened and not when the write got its turn.
  const runtime::TimePoint at = h.clock().Now();
  runtime::Go("auditLog", [db, adminID = std::move(adminID), action = std::move(action),
                           targetType = std::move(targetType), targetID = std::move(targetID), json = std::move(json),
                           ip = std::move(ip), at] {
    // Nobody waits for this task, so an exception has to end here. The log line keeps the action
    // and the ids of an entry that could not be written.
    try {
      db->ExecNoRLS(kAuditInsert, auditArgs(adminID, action, targetType, targetID, json, ip, at));
    } catch (const std::exception& e) {
      logging::Error("auditLog: entry not written",
                     {{"action", action}, {"admin_id", adminID}, {"target_id", targetID}, {"err", e.what()}});
    }
  });
}

void OverlordNavBadges(Handler& h, http::Request& req, http::Response& res) {
  html::NavBadgeCounts c;
  const runtime::TimePoint weekAgo = h.clock().Now() - std::chrono::hours(24 * 7);
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      // Each count under its own savepoint: one that fails stays 0 and the others still run.
      auto count = [&](std::int64_t& out, std::string_view sql, store::Args args = {}) {
        try {
          // In PostgreSQL a failed statement makes a transaction refuse further ones until it is
          // rolled back to a savepoint. Without one here, a single failing count would take the
          // counts after it down too.
          store::Savepoint(q, [&](store::Querier& q) { q.QueryRow(sql, args).Scan(out); });
        } catch (const std::exception& e) {
          out = 0;
          logging::Warn("OverlordNavBadges: count failed", {{"err", e.what()}});
        }
      };
      count(c.owners, "SELECT COUNT(*) FROM owners WHERE id <> $1::uuid", {kDemoOwner});
      count(c.applicants, "SELECT COUNT(*) FROM tenant_profiles");
      std::int64_t ownerMsgs = 0, pubMsgs = 0;
      count(ownerMsgs, "SELECT COUNT(*) FROM support_messages WHERE read_at IS NULL");
      count(pubMsgs, "SELECT COUNT(*) FROM public_contact_messages WHERE read_at IS NULL");
      // Two inboxes share one badge: 3 unread from one and 2 from the other show as 5. They are
      // counted apart, so if one count fails the other still appears.
      c.support = ownerMsgs + pubMsgs;
      count(c.bugs, "SELECT COUNT(*) FROM bug_reports WHERE archived_at IS NULL");
      count(c.bounces, "SELECT COUNT(*) FROM email_bounces WHERE created_at > $1", {weekAgo});
    });
  } catch (const std::exception& e) {
    // Reached when the read scope itself fails. The fragment is still sent with status 200, so the
    // navigation keeps working without fresh counts.
    logging::Warn("OverlordNavBadges: scope failed", {{"err", e.what()}});
  }
  html::Html out;
  html::OverlordNavBadgesFragment(out, c);
  res.headers.Set("Content-Type", "text/html");
  res.status = 200;
  res.Write(out.str());
}

void OverlordAuditLog(Handler& h, http::Request& req, http::Response& res) {
  std::vector<html::AuditLogEntry> entries;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      // The LEFT JOIN keeps the entries of operators deleted since, and COALESCE then shows the id
      // in place of the name. Target names are looked up at reading time, so a renamed operator
      // appears under the current name. The page shows the latest 200 entries.
      auto rows = q.Query(
          "SELECT a.id::text, COALESCE(u.full_name, a.admin_id::text), a.action, COALESCE(a.target_type, ''), "
          "COALESCE(a.target_id::text, ''), "
          "CASE WHEN a.target_type = 'owner' THEN COALESCE((SELECT o.email FROM owners o WHERE o.id = a.target_id), "
          "a.target_id::text) "
          "WHEN a.target_type = 'admin_user' THEN COALESCE((SELECT t.full_name FROM admin_users t WHERE t.id = "
          "a.target_id), a.target_id::text) "
          "ELSE COALESCE(a.target_id::text, '') END, "
          "COALESCE(a.details::text, ''), COALESCE(a.ip, ''), a.created_at "
          "FROM audit_log a LEFT JOIN admin_users u ON u.id = a.admin_id ORDER BY a.created_at DESC LIMIT 200");
      while (rows.Next()) {
        html::AuditLogEntry e;
        runtime::TimePoint at;
        // The order must follow the SELECT list. The time goes through a local variable because
        // the entry holds it as New Zealand text.
        rows.Scan(e.ID, e.AdminName, e.Action, e.TargetType, e.TargetID, e.TargetName, e.Details, e.IP, at);
        e.CreatedAt = html::consoleTimeNZ(at);
        entries.push_back(std::move(e));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("OverlordAuditLog: db error", {{"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  auto shell = consoleShellFor(h, req, "Audit Log");
  // This page shows no flash messages, so the ones taken from the address are dropped.
  shell.flash.clear();
  shell.flashErr.clear();
  renderPage(res, req, [&](html::Html& p) { html::OverlordAuditPage(p, req.ctx, shell, entries); });
}

// ---- operator team ----

namespace {

// Does not throw on a store error: it returns the rows read so far, which may be none, and the
// page is still rendered.
std::vector<html::AdminUser> readAdmins(Handler& h) {
  std::vector<html::AdminUser> out;
  try {
    auto rows = h.DB->QueryNoRLS(
        "SELECT id::text, email, full_name, is_superadmin, last_login_at, created_at FROM admin_users "
        "ORDER BY created_at, email");
    while (rows.Next()) {
      html::AdminUser a;
      // The inner try skips a single row that cannot be scanned; the outer one ends the whole
      // read.
      try {
        rows.Scan(a.ID, a.Email, a.FullName, a.IsSuperAdmin, a.LastLoginAt, a.CreatedAt);
      } catch (const std::exception& e) {
        logging::Warn("OverlordAdminsList: row skipped", {{"err", e.what()}});
        continue;
      }
      out.push_back(std::move(a));
    }
  } catch (const std::exception& e) {
    logging::Error("OverlordAdminsList: read failed", {{"err", e.what()}});
  }
  return out;
}

// Reads the team afresh on each call, so a refused form comes back with the current list under the
// error text.
void renderAdmins(Handler& h, const http::Request& req, http::Response& res, std::string_view error) {
  auto shell = consoleShellFor(h, req, "Admins");
  auto admins = readAdmins(h);
  renderPage(res, req,
             [&](html::Html& p) { html::OverlordAdminsPage(p, req.ctx, shell, error, admins, req.ctx.adminID); });
}

}  // namespace

void OverlordAdminsList(Handler& h, http::Request& req, http::Response& res) {
  if (!req.ctx.isSuperAdmin) {
    res.Redirect("/overlord/", 303);
    return;
  }
  renderAdmins(h, req, res, "");
}

void OverlordAdminCreate(Handler& h, http::Request& req, http::Response& res) {
  if (!req.ctx.isSuperAdmin) {
    res.Redirect("/overlord/", 303);
    return;
  }
  const std::string email = consoleTrimSpace(req.FormValue("email"));
  const std::string name = consoleTrimSpace(req.FormValue("full_name"));
  const std::string password = req.FormValue("password");
  // A ticked checkbox is posted as "on" and an unticked one is not posted at all, so a missing
  // field means an ordinary operator.
  const bool super = req.FormValue("is_superadmin") == "on";
  // Tested after trimming, so a name made only of spaces is refused as empty.
  if (email.empty() || name.empty() || password.empty()) {
    renderAdmins(h, req, res, "Email, name, and password are required");
    return;
  }
  input::Check typed;
  typed.Text({"email", "Email", input::kEmailChars}, email).Text({"full_name", "Full name", input::kNameChars}, name);
  if (typed.refusal()) {
    res.status = 422;
    renderAdmins(h, req, res, typed.refusal()->message);
    // Set again after rendering, so the status ends as 422 whatever the rendering did to it. The
    // password refusal below does the same with 400.
    res.status = 422;
    return;
  }
  if (auto why = auth::validatePassword(password)) {
    res.status = 400;
    renderAdmins(h, req, res, *why);
    res.status = 400;
    return;
  }
  std::string hash;
  try {
    hash = hashPassword(password);
  } catch (const std::exception& e) {
    logging::Error("OverlordAdminCreate: hash", {{"err", e.what()}});
    res.Error("internal error", 500);
    return;
  }
  try {
    h.DB->ExecNoRLS(
        "INSERT INTO admin_users (id, email, password_hash, full_name, is_superadmin, created_by, created_at) "
        "VALUES ($1::uuid, $2, $3, $4, $5, $6::uuid, $7)",
        {runtime::New(), email, hash, name, super, req.ctx.adminID, h.clock().Now()});
  } catch (const std::exception& e) {
    logging::Error("OverlordAdminCreate: insert", {{"err", e.what()}});
    // A duplicate e-mail and any other failed insert get the same hedged message; the log has the
    // actual cause.
    consoleRedirectFlash(res, "/overlord/admins", "flashErr", "Could not create admin (email may already exist)");
    return;
  }
  // The new id is generated inside the insert and not kept, so the target id is empty and stored
  // as NULL. The e-mail in the details tells which operator was created.
  auditLog(h, req, req.ctx.adminID, "create_admin", "admin_user", "", {{"email", email}});
  consoleRedirectFlash(res, "/overlord/admins", "flash", "Admin created");
}

void OverlordAdminDelete(Handler& h, http::Request& req, http::Response& res) {
  if (!req.ctx.isSuperAdmin) {
    res.Error("forbidden", 403);
    return;
  }
  const std::string id = req.Param("id");
  // Checked before the id reaches a ::uuid cast, so a malformed id is answered with 404 and not
  // with a database error.
  if (!html::isConsoleUUID(id)) {
    res.Error("404 page not found", 404);
    return;
  }
  // Both sides are lowered because a UUID can be written in either case; a plain comparison would
  // miss the operator's own id in capitals.
  if (consoleLower(id) == consoleLower(req.ctx.adminID)) {
    res.Error("cannot delete yourself", 400);
    return;
  }
  try {
    // The sessions and the recorded login failures go in the same scope as the operator, so an
    // open console session does not outlast the account.
    h.DB->WithAdmin([&](store::Querier& q) {
      q.Exec("DELETE FROM admin_users WHERE id = $1::uuid", {consoleLower(id)});
      auth::EndAllAdminSessions(q, consoleLower(id));
      q.Exec("DELETE FROM admin_login_failures WHERE admin_id = $1::uuid", {consoleLower(id)});
    });
  } catch (const std::exception& e) {
    logging::Error("OverlordAdminDelete: delete", {{"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  // The row is gone by now, so the audit page will show this target by its id.
  auditLog(h, req, req.ctx.adminID, "delete_admin", "admin_user", consoleLower(id));
  res.status = 200;
}

// ---- own second factor ----

void OverlordTOTPSetup(Handler& h, http::Request& req, http::Response& res) {
  std::string email, stored;
  std::optional<runtime::TimePoint> madeAt;
  bool on = false;
  try {
    if (!h.DB->QueryRowNoRLS("SELECT email, totp_enabled, totp_pending_secret, totp_pending_at FROM admin_users "
                             "WHERE id = $1::uuid",
                             {req.ctx.adminID})
             .TryScan(email, on, stored, madeAt))
      email.clear();
  } catch (const std::exception&) {
    email.clear();
  }
  auth::TOTPKey key;
  try {
    // Made on every load, but stored only when no recent pending key can be reused; otherwise it
    // is thrown away.
    key = auth::totpGenerateSecret(email, kOperatorTOTPIssuer);
  } catch (const std::exception& e) {
    logging::Error("OverlordTOTPSetup: generate", {{"err", e.what()}});
    consoleRedirectFlash(res, "/overlord/", "flashErr", "Could not generate TOTP secret");
    return;
  }
  // One pending key while it stands unconfirmed: a reload, or the page opened in another tab or on
  // another node, shows the key made a few minutes before, so the codes of an authenticator app
  // that scanned it still confirm, and the load writes nothing. A load after that, or after the key
  // was confirmed, stores a new one; two loads at once store one (the write names the value it
  // replaces) and both show the stored one. Held apart from the secret in force until a code of
  // it is confirmed: sign-in keeps working.
  const runtime::TimePoint now = h.clock().Now();
  std::optional<std::string> secret;
  // With a life of ten minutes, a key made at 10:00 is shown again at 10:09 and replaced at 10:10,
  // as the comparison is strict. Confirming empties the stored key but not its time, and
  // openSecret then returns nothing, so a new key is made even within that life.
  if (madeAt && *madeAt > now - kPendingOperatorKeyLife) secret = openSecret(h, stored);
  if (!secret) {
    try {
      // Passes false for enrolling, because here the operator may already have a factor in force
      // and be replacing it.
      secret = storePendingKey(h, req.ctx.adminID, key.secret, stored, false);
    } catch (const std::exception& e) {
      logging::Error("OverlordTOTPSetup: secret not stored", {{"err", e.what()}});
    }
  }
  if (!secret) {
    consoleRedirectFlash(res, "/overlord/", "flashErr", "Could not generate TOTP secret");
    return;
  }
  // The reused or stored secret can differ from the one generated above, so the uri is built again
  // from the secret that will be checked.
  key = auth::totpKeyOf(*secret, email, kOperatorTOTPIssuer);
  // The page carries the key: kept by no cache.
  res.headers.Set("Cache-Control", "no-store");
  renderPage(res, req, [&](html::Html& p) { html::OverlordTOTPSetupPage(p, req.ctx, "", key.uri, on); });
}

void OverlordTOTPConfirm(Handler& h, http::Request& req, http::Response& res) {
  const std::string code = consoleTrimSpace(req.FormValue("totp_code"));
  std::string pending;
  std::optional<std::int64_t> lastStep;
  bool on = false;
  try {
    if (!h.DB->QueryRowNoRLS(
                 "SELECT totp_pending_secret, totp_last_step, totp_enabled FROM admin_users WHERE id = $1::uuid",
                 {req.ctx.adminID})
             .TryScan(pending, lastStep, on))
      pending.clear();
  } catch (const std::exception&) {
    // A failed read is treated as no pending key, so it ends in the redirect below without any
    // code being tried.
    pending.clear();
  }
  auto secret = openSecret(h, pending);
  if (!secret) {
    consoleRedirectFlash(res, "/overlord/", "flashErr", "No TOTP secret found");
    return;
  }
  // A new key starts its own steps; the one in force keeps its last step until it is replaced.
  auto step = auth::MatchTOTPStep(*secret, code, h.clock().Now());
  bool ok = false;
  if (step) {
    try {
      // Unlike the enrolment at sign-in, this does not require the factor to be off, since it may
      // replace one in force. The old secret is valid until this statement runs. The comparison
      // with $3 ensures that the key put in force is the one the code was checked against, even if
      // another tab stored a new one meanwhile.
      ok = h.DB->ExecNoRLS(
               "UPDATE admin_users SET totp_secret = totp_pending_secret, totp_pending_secret = '', "
               "totp_enabled = true, totp_last_step = $2, totp_failed_attempts = 0 "
               "WHERE id = $1::uuid AND totp_pending_secret = $3",
               {req.ctx.adminID, *step, pending}) == 1;
    } catch (const std::exception& e) {
      logging::Error("OverlordTOTPConfirm: not enabled", {{"err", e.what()}});
    }
  }
  if (!ok) {
    renderPage(res, req, [&](html::Html& p) {
      // The uri is empty, so this page does not carry the key again. The pending key stays stored
      // and the next code from the authenticator app can still confirm it.
      html::OverlordTOTPSetupPage(p, req.ctx, "Invalid code - please try again", "", on);
    });
    return;
  }
  logging::Info("OverlordTOTPConfirm: enabled", {{"admin_id", req.ctx.adminID}});
  auditLog(h, req, req.ctx.adminID, "enable_admin_totp", "admin_user", req.ctx.adminID);
  consoleRedirectFlash(res, "/overlord/", "flash", "Two-factor authentication enabled");
}

void OverlordTOTPDisable(Handler& h, http::Request& req, http::Response& res) {
  std::string stored;
  std::optional<std::int64_t> lastStep;
  bool on = false;
  try {
    if (!h.DB->QueryRowNoRLS("SELECT totp_secret, totp_last_step, totp_enabled FROM admin_users WHERE id = $1::uuid",
                             {req.ctx.adminID})
             .TryScan(stored, lastStep, on))
      on = false;
  } catch (const std::exception& e) {
    logging::Error("OverlordTOTPDisable: read failed", {{"err", e.what()}});
    // Stops here instead of going on with on = false, which would skip the code check below.
    consoleRedirectFlash(res, "/overlord/", "flashErr",
                         "Two-factor authentication stays on: the account could not be read");
    return;
  }
  // With the factor on, turning it off takes a current code of it.
  if (on) {
    auto secret = openSecret(h, stored);
    const std::string code = consoleTrimSpace(req.FormValue("totp_code"));
    // The secret is tested first because claimCode needs its value. Claiming also uses the code
    // up, so it cannot serve for a sign-in afterwards.
    if (!secret || !claimCode(h, req.ctx.adminID, *secret, code, lastStep)) {
      consoleRedirectFlash(res, "/overlord/", "flashErr", "Invalid code - two-factor authentication stays on");
      return;
    }
  }
  try {
    // Every session of the operator ends with the factor; the next sign-in enrols a new one.
    h.DB->WithAdmin([&](store::Querier& q) {
      // Clears the pending key along with the one in force, so no half-finished setup survives.
      // The last step becomes NULL so that the next key starts without a limit from the old one.
      q.Exec(
          "UPDATE admin_users SET totp_enabled = false, totp_secret = '', totp_pending_secret = '', "
          "totp_last_step = NULL, totp_failed_attempts = 0 WHERE id = $1::uuid",
          {req.ctx.adminID});
      // This includes the session making the request, which is why the cookies are cleared below
      // and the operator lands on the sign-in page.
      auth::EndAllAdminSessions(q, req.ctx.adminID);
    });
  } catch (const std::exception& e) {
    logging::Error("OverlordTOTPDisable: not disabled", {{"err", e.what()}});
    consoleRedirectFlash(res, "/overlord/", "flashErr", "Two-factor authentication could not be turned off");
    return;
  }
  logging::Info("OverlordTOTPDisable: disabled", {{"admin_id", req.ctx.adminID}});
  auditLog(h, req, req.ctx.adminID, "disable_admin_totp", "admin_user", req.ctx.adminID);
  auth::ClearAdminCookie(res, req);
  auth::ClearEverywhere(res, req, auth::kImpersonateCookie, h.cfg().AppDomain);
  res.Redirect("/overlord/login", 303);
}

}  // namespace handler
