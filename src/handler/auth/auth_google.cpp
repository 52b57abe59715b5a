// Sign-in with Google by the redirect flow: the start with its flow cookies, the callback that
// checks the state and the ID token and then signs an applicant in, connects Google to the
// signed-in account, or signs in (or opens) the account the Google identity belongs to.
#include "auth/cookies.h"
#include "auth/input_rules.h"
#include "auth/signup_source.h"
#include "auth/token.h"
#include "handler/auth/auth.h"
#include "handler/auth/google.h"
#include "handler/auth/register.h"
#include "handler/helpers.h"
#include "i18n/i18n.h"
#include "middleware/acl.h"
#include "middleware/session_auth.h"
#include "oidc/oidc.h"
#include "reputation/identity.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/auth/auth.h"
#include "templates/auth/register.h"

namespace handler {
namespace {

// Seconds a flow cookie lives: a visitor who comes back from Google more than five minutes after
// the start has no state cookie left and gets the timeout message.
constexpr int kFlowMaxAge = 300;
constexpr std::string_view kServerError = "Server error, please try again";

// Counts name=value pairs over all Cookie header lines, for the log entry of a state mismatch
// only. A piece without "=" is skipped, so "a=1; b; c=2" gives 2.
int cookieCount(const http::Request& req) {
  int n = 0;
  for (const auto& line : req.headers.Values("Cookie"))
    for (std::string_view rest = line; !rest.empty();) {
      size_t semi = rest.find(';');
      std::string_view part = rest.substr(0, semi);
      if (part.find('=') != std::string_view::npos) ++n;
      // The last piece needs its own case: npos + 1 wraps to 0, so substr would return the same
      // text again and the loop would not end.
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    }
  return n;
}

}  // namespace

// ---- shared by the redirect flow and One Tap ----

std::string googleApplicantHome(const runtime::Config& cfg) {
  return "https://apply." + cfg.AppDomain + "/apply/dashboard";
}

// Sets or drops a flow cookie, depending on the value: an empty one gets a lifetime of 0. Both
// cases pass the same domain, because a browser replaces a cookie only when its name, domain and
// path match.
http::Cookie googleFlowCookie(const http::Request& req, const runtime::Config& cfg, std::string_view name,
                              std::string value) {
  return auth::AuthCookie(req, name, std::move(value), value.empty() ? 0 : kFlowMaxAge, cfg.AppDomain);
}

// Spends the nonce cookie and returns its hash, the form in which the nonce was given to Google.
// Both sign-in flows treat nullopt as a failed sign-in.
std::optional<std::string> takeGoogleNonce(const http::Request& req, http::Response& res, const runtime::Config& cfg) {
  auto c = req.Cookie(kGoogleNonceCookie);
  // Dropped before the value is looked at, so the nonce is used up even when the token check that
  // follows fails.
  res.SetCookie(auth::AuthCookie(req, kGoogleNonceCookie, "", 0, cfg.AppDomain));
  if (!c || c->empty()) return std::nullopt;
  return auth::oauthNonceHash(*c);
}

// Google's subject id is tried before the address, so a linked owner is found even after the
// address at Google has changed. Only the column is lowered in the address query, so callers must
// pass a normalized address.
GoogleAccount findGoogleAccount(store::Store& db, const std::string& sub, const std::string& email) {
  GoogleAccount a;
  std::string id;
  // Outside the try block on purpose of the result: a failure here reaches the caller, which
  // answers with a database error instead of treating the identity as unknown.
  if (db.QueryRowNoRLS("SELECT id::text FROM owners WHERE google_id = $1", {sub}).TryScan(id)) {
    a.kind = GoogleAccount::Linked;
    a.ownerID = id;
    return a;
  }
  bool hasPassword = false;
  try {
    if (db.QueryRowNoRLS("SELECT id::text, COALESCE(password_hash, '') <> '' FROM owners WHERE lower(email) = $1",
                         {email})
            .TryScan(id, hasPassword)) {
      // A NULL and an empty password_hash both count as no password and give GoogleOnly; any other
      // value gives PasswordAccount.
      a.kind = hasPassword ? GoogleAccount::PasswordAccount : GoogleAccount::GoogleOnly;
      a.ownerID = id;
    }
  } catch (const std::exception& e) {
    logging::Warn("google sign-in: lookup by email failed", {{"err", e.what()}});
  }
  return a;
}

// Puts a new Google identity on an account that has no password, replacing the google_id it had.
// The password condition is repeated in the UPDATE: if a password was set after the lookup, no row
// changes, n stays 0 and the result is false. A database error also gives false.
bool relinkGoogleOnly(store::Store& db, const runtime::Clock& clock, const std::string& ownerID, const std::string& sub,
                      const std::string& email) {
  try {
    std::int64_t n = 0;
    db.WithOwner(ownerID, [&](store::Querier& q) {
      n = q.Exec(
          "UPDATE owners SET google_id = $2, google_email = $3, updated_at = $4 "
          "WHERE id = $1::uuid AND COALESCE(password_hash, '') = ''",
          {ownerID, sub, email, store::FormatTime(clock.Now())});
    });
    return n == 1;
  } catch (const std::exception& e) {
    logging::Error("UIGoogleCallback: relink failed", {{"err", e.what()}});
    return false;
  }
}

// The flags count only when read is true, and both callers test it first. A missing row makes
// TryScan return false, so it ends in a server error and not in a sign-in.
GoogleOwnerState readGoogleOwnerState(store::Store& db, const std::string& ownerID) {
  GoogleOwnerState s;
  try {
    s.read = db.QueryRowNoRLS(
                   "SELECT deletion_requested_at IS NOT NULL, locked_at IS NOT NULL, totp_enabled "
                   "FROM owners WHERE id = $1",
                   {ownerID})
                 .TryScan(s.deletionPending, s.suspended, s.totpEnabled);
  } catch (const std::exception& e) {
    logging::Error("google sign-in: account state read failed", {{"owner", ownerID}, {"err", e.what()}});
  }
  return s;
}

InsertResult createGoogleOwner(Handler& h, http::Request& req, http::Response& res, const std::string& sub,
                               const std::string& email, const std::string& name, const std::string& accountType) {
  // An address that does not pass never reaches the insert; the caller sees the same Failed
  // outcome as for a failed insert.
  if (!auth::isValidEmail(email)) return {Inserted::Failed, ""};
  NewAccount a;
  a.email = email;
  // The name comes from Google's token, so its length is limited here before it is stored.
  a.fullName = std::string(auth::cutUTF8(name, auth::kMaxNameBytes));
  a.accountType = accountType;
  a.googleID = sub;
  // A function, so the source is read only if insertNewOwner asks for it. It holds req, res and h
  // by reference and must not be kept beyond this call.
  a.attribution = [&] { return signupsource::Read(res, req, h.cfg().AppDomain); };
  return insertNewOwner(*h.DB, h.clock(), a);
}

// The applicant profile of the Google identity, by link and then by address (linked then, best
// effort), or a new verified one. Empty when it could neither be found nor made.
GoogleApplicant findOrCreateGoogleApplicant(store::Store& db, const runtime::Clock& clock, const std::string& sub,
                                            const std::string& email, const std::string& name) {
  // Returned unchanged on failure; callers recognise that by the empty profileID.
  GoogleApplicant out;
  std::string id;
  try {
    // A failed lookup by link is logged and the lookup by address still runs.
    if (db.QueryRowNoRLS("SELECT id::text FROM tenant_profiles WHERE google_id = $1", {sub}).TryScan(id))
      return {id, false};
  } catch (const std::exception& e) {
    logging::Warn("google applicant: lookup failed", {{"err", e.what()}});
  }
  try {
    if (db.QueryRowNoRLS("SELECT id::text FROM tenant_profiles WHERE lower(email) = $1", {email}).TryScan(id)) {
      try {
        db.WithAdmin([&](store::Querier& q) {
          // "google_id IS NULL" keeps a link that is already there. The update then changes no
          // row, and the profile is returned all the same.
          q.Exec(
              "UPDATE tenant_profiles SET google_id = $1, google_email = $2 WHERE id = $3::uuid AND google_id IS NULL",
              {sub, email, id});
        });
      } catch (const std::exception&) {
        // Best effort: the next Google sign-in finds the profile by address again and retries.
      }
      return {id, false};
    }
  } catch (const std::exception& e) {
    logging::Warn("google applicant: lookup failed", {{"err", e.what()}});
  }
  if (!auth::isValidEmail(email)) return out;
  try {
    // $1 is used twice, so the address fills both email and google_email. The verification time is
    // set at once, and no mail has to be confirmed.
    db.QueryRowNoRLS(
          "INSERT INTO tenant_profiles (email, google_email, full_name, google_id, email_verified_at) "
          "VALUES ($1, $1, $2, $3, $4) RETURNING id::text",
          {email, std::string(auth::cutUTF8(name, auth::kMaxNameBytes)), sub, store::FormatTime(clock.Now())})
        .Scan(id);
  } catch (const std::exception& e) {
    logging::Error("googleApplicantCallback: create profile failed", {{"err", e.what()}});
    return out;
  }
  // The profile exists from here on, so a failure in the next step is only logged and the
  // applicant still gets signed in.
  logging::Info("applicant registered via Google", {{"profile", id}, {"email", email}});
  // Google has confirmed the address: its payment record is the applicant's.
  try {
    reputation::LinkConfirmedAddress(db, id, email, clock.Now());
  } catch (const std::exception& e) {
    logging::Warn("googleApplicantCallback: reputation identity", {{"profile", id}, {"err", e.what()}});
  }
  return {id, true};
}

// ---- the redirect flow ----

bool googleOneTapConfigured(const Handler& h) {
  // The order matters: Cfg is tested before cfg() is used. No client secret is asked for, because
  // One Tap receives the ID token from the browser and exchanges no code.
  return h.Cfg && !h.cfg().IsSelfHosted() && !h.cfg().GoogleClientID.empty() && h.Google && h.DB;
}

bool googleSignInConfigured(const Handler& h) {
  // The redirect flow also trades a code for the token, which takes the client secret. With an ID
  // but no secret, One Tap works and this flow answers 501.
  return googleOneTapConfigured(h) && !h.cfg().GoogleClientSecret.empty();
}

bool Auth::googleRedirectConfigured() const { return googleSignInConfigured(h_); }

// The qualifier is needed: inside the class, the member of the same name hides the free function.
bool Auth::googleOneTapConfigured() const { return handler::googleOneTapConfigured(h_); }

// Shows the login page with a message. Text starting with "flash." is a key and is translated;
// anything else, such as kServerError, is shown as it stands. Cookies already set on the response
// stay there, so the spent flow cookies are still dropped.
void Auth::googleErr(http::Request& req, http::Response& res, std::string_view key) {
  const std::string msg = key.starts_with("flash.") ? i18n::T(req.ctx.locale, key) : std::string(key);
  const bool google = googleRedirectConfigured();
  const html::SafeHtml spam = antispamBlock();
  render(res, req, [&](html::Html& h) { html::LoginPage(h, req.ctx, msg, google, "", spam); });
}

void Auth::UIGoogleAuth(http::Request& req, http::Response& res) {
  if (!googleRedirectConfigured()) {
    res.status = 501;
    res.headers.Set("Content-Type", "text/plain; charset=utf-8");
    res.body = i18n::T(req.ctx.locale, "flash.google_not_configured");
    return;
  }
  std::string state, nonce;
  try {
    // Two separate values: state ties the callback request to this browser, and nonce ties the ID
    // token to this sign-in.
    state = auth::randomState();
    nonce = auth::randomState();
  } catch (const std::exception&) {
    res.status = 500;
    res.headers.Set("Content-Type", "text/plain; charset=utf-8");
    res.body = "server error";
    return;
  }
  std::string url;
  try {
    // The address must equal the one given to ExchangeCode in the callback, or Google refuses the
    // code. Google sees only the hash of the nonce; the value itself goes into the cookie. The URL
    // is built before any cookie is set, so a failure here leaves no half-started flow.
    url = h_.Google->AuthorizationURL(
        {"https://" + cfg().AppDomain + "/callback/google", state, auth::oauthNonceHash(nonce)});
  } catch (const std::exception& e) {
    logging::Warn("UIGoogleAuth: google unavailable", {{"reason", e.what()}});
    googleErr(req, res, "flash.google_failed");
    return;
  }
  std::string mode = req.QueryValues().Get("mode");
  // An unknown or missing mode becomes "login". "register" is kept as a value, but the callback
  // takes the same path for both and opens a landlord account when it finds none.
  if (mode != "register" && mode != "applicant" && mode != "pm_register") mode = "login";
  res.SetCookie(googleFlowCookie(req, cfg(), kGoogleStateCookie, state));
  res.SetCookie(googleFlowCookie(req, cfg(), kGoogleModeCookie, mode));
  res.SetCookie(googleFlowCookie(req, cfg(), kGoogleNonceCookie, nonce));
  if (mode == "applicant" || mode == "pm_register") {
    // These modes never connect Google to the signed-in account, so a connect cookie left by an
    // earlier flow is dropped.
    res.SetCookie(googleFlowCookie(req, cfg(), auth::kOAuthConnectCookie, ""));
  } else if (auto s = req.Cookie(auth::kSessionCookie)) {
    // The signed-in owner is also carried in a signed flow cookie, which the callback uses when
    // the request brings no valid session cookie.
    if (auto owner = auth::VerifyToken(*s, cfg().SecretKey, clock())) {
      try {
        res.SetCookie(googleFlowCookie(req, cfg(), auth::kOAuthConnectCookie,
                                       auth::SignPendingToken(*owner, cfg().SecretKey, clock())));
      } catch (const std::exception&) {
        // Not connectable: the flow goes on as a plain sign-in.
      }
    }
  }
  res.Redirect(url, 302);
}

// Checks run from cheap to costly: state, nonce, code exchange, ID token. Only then does the mode
// decide between the applicant path, connecting to a signed-in account, and finding or opening an
// account. Each flow cookie is dropped once it has been read.
void Auth::UIGoogleCallback(http::Request& req, http::Response& res) {
  if (!googleRedirectConfigured()) {
    res.status = 501;
    res.headers.Set("Content-Type", "text/plain; charset=utf-8");
    res.body = i18n::T(req.ctx.locale, "flash.google_not_configured");
    return;
  }
  const std::string& secret = cfg().SecretKey;
  auto stateCookie = req.Cookie(kGoogleStateCookie);
  const std::string state = req.QueryValues().Get("state");
  // The test for an empty cookie is needed: a request without a state parameter yields an empty
  // string, which would otherwise equal an empty cookie.
  if (!stateCookie || stateCookie->empty() || *stateCookie != state) {
    logging::Warn("UIGoogleCallback: state mismatch", {{"cookie_present", stateCookie ? "true" : "false"},
                                                       {"cookie_count", std::to_string(cookieCount(req))}});
    googleErr(req, res, "flash.google_timeout");
    return;
  }
  // The state works once, so reloading the callback address ends in the timeout message.
  res.SetCookie(googleFlowCookie(req, cfg(), kGoogleStateCookie, ""));
  const std::optional<std::string> nonce = takeGoogleNonce(req, res, cfg());

  oidc::Identity id;
  try {
    // Google answers with an error parameter when, for example, the visitor declines. Throwing
    // sends this and the missing nonce through the same handler as a failed exchange.
    if (!req.QueryValues().Get("error").empty()) throw oidc::Error("google answered " + req.QueryValues().Get("error"));
    if (!nonce) throw oidc::Error("no nonce cookie");
    const std::string token =
        h_.Google->ExchangeCode(req.QueryValues().Get("code"), "https://" + cfg().AppDomain + "/callback/google");
    id = h_.Google->VerifyIDToken(token, *nonce);
  } catch (const oidc::ProfileError& e) {
    logging::Warn("UIGoogleCallback: google profile refused", {{"reason", e.what()}});
    googleErr(req, res, "flash.google_profile_error");
    return;
  } catch (const std::exception& e) {
    logging::Warn("UIGoogleCallback: google sign-in failed", {{"reason", e.what()}});
    googleErr(req, res, "flash.google_failed");
    return;
  }
  const std::string email = auth::normalizeEmail(id.email);

  auto modeCookie = req.Cookie(kGoogleModeCookie);
  const std::string mode = modeCookie ? *modeCookie : "login";
  res.SetCookie(googleFlowCookie(req, cfg(), kGoogleModeCookie, ""));
  if (mode == "applicant") {
    res.SetCookie(googleFlowCookie(req, cfg(), auth::kOAuthConnectCookie, ""));
    googleApplicant(req, res, id.sub, email, id.name);
    return;
  }

  std::string connectTo;
  // A signed-in visitor who registers as a manager gets past this block, so Google is not
  // connected to the current account. Otherwise the session cookie is tried first, then the
  // connect cookie.
  if (mode != "pm_register") {
    if (auto s = req.Cookie(auth::kSessionCookie))
      if (auto owner = auth::VerifyToken(*s, secret, clock())) connectTo = *owner;
    if (connectTo.empty())
      if (auto c = req.Cookie(auth::kOAuthConnectCookie))
        if (auto owner = auth::VerifyPendingToken(*c, secret, clock())) connectTo = *owner;
  }
  // Dropped whether or not it was used, so that it cannot decide a later callback.
  res.SetCookie(googleFlowCookie(req, cfg(), auth::kOAuthConnectCookie, ""));
  if (!connectTo.empty()) {
    googleConnect(req, res, connectTo, id.sub, email);
    return;
  }

  GoogleAccount acct;
  try {
    acct = findGoogleAccount(*h_.DB, id.sub, email);
  } catch (const std::exception& e) {
    logging::Error("UIGoogleCallback: lookup failed", {{"err", e.what()}});
    googleErr(req, res, "flash.google_db_error");
    return;
  }
  std::string ownerID = acct.ownerID;
  // Past this switch ownerID is set: found by link, relinked, or just created. The other outcomes
  // have returned.
  switch (acct.kind) {
    case GoogleAccount::Linked: break;
    // A matching address alone does not open an account with a password; its owner connects Google
    // while signed in, through googleConnect.
    case GoogleAccount::PasswordAccount:
      logging::Warn("UIGoogleCallback: google_id not linked to password account", {{"email", email}});
      googleErr(req, res, "flash.google_not_linked");
      return;
    case GoogleAccount::GoogleOnly:
      logging::Info("UIGoogleCallback: relinking Google-only account", {{"email", email}});
      if (!relinkGoogleOnly(*h_.DB, clock(), ownerID, id.sub, email)) {
        googleErr(req, res, "flash.google_relink_failed");
        return;
      }
      break;
    case GoogleAccount::None: {
      // True ends the request with nothing more written here, so registrationsClosed has to have
      // filled the response.
      if (registrationsClosed(h_, req, res)) return;
      // Only "pm_register" opens a manager account; each other mode that gets here gives
      // "landlord".
      InsertResult r =
          createGoogleOwner(h_, req, res, id.sub, email, id.name, mode == "pm_register" ? "pm" : "landlord");
      if (r.outcome != Inserted::Created) {
        logging::Error("UIGoogleCallback: insert owner failed",
                       {{"err",
                         r.outcome == Inserted::EmailTaken ? "email or google account taken" : "insert failed"}});
        googleErr(req, res, "flash.google_create_failed");
        return;
      }
      ownerID = r.ownerID;
      break;
    }
  }

  // Read after the switch, so linked, relinked and new accounts all pass the same checks before a
  // session starts.
  const GoogleOwnerState st = readGoogleOwnerState(*h_.DB, ownerID);
  if (!st.read) {
    googleErr(req, res, kServerError);
    return;
  }
  if (st.deletionPending) {
    googleErr(req, res, "flash.google_deletion_pending");
    return;
  }
  if (st.suspended) {
    googleErr(req, res, "This account has been suspended. Contact support for assistance.");
    return;
  }
  // Google counts as the first factor only. With TOTP on and an unknown device, the visitor gets a
  // pending cookie and no session until the code is given.
  if (st.totpEnabled && !auth::isKnownDevice(req, ownerID, secret, clock())) {
    std::string pending;
    try {
      pending = auth::SignPendingToken(ownerID, secret, clock());
    } catch (const std::exception&) {
      googleErr(req, res, kServerError);
      return;
    }
    res.SetCookie(auth::pendingCookie(std::move(pending), req));
    res.Redirect("/login/2fa", 303);
    return;
  }
  // The empty next leads to the owner's own home. Naming the method matters: left empty,
  // completeSignIn would record a password, totp or device sign-in.
  issueSessionNext(req, res, ownerID, "", "google");
}

void Auth::googleConnect(http::Request& req, http::Response& res, const std::string& ownerID, const std::string& sub,
                         const std::string& email) {
  // The shared demo account is read-only: a visitor's Google identity is never linked to it.
  if (middleware::RefuseDemoAccount(req, res, ownerID)) return;
  // Used before the update and again after a conflict. A failed lookup reads as "not linked",
  // which is acceptable before the update because the unique index still decides.
  auto linkedTo = [&]() -> std::optional<std::string> {
    std::string other;
    try {
      if (h_.DB->QueryRowNoRLS("SELECT id::text FROM owners WHERE google_id = $1", {sub}).TryScan(other)) return other;
    } catch (const std::exception& e) {
      logging::Warn("googleConnect: lookup failed", {{"err", e.what()}});
    }
    return std::nullopt;
  };
  if (auto other = linkedTo()) {
    // Already connected to this same owner is no error and simply leads to the app.
    uiRedirect(res, req, *other == ownerID ? "/app/" : "/app/settings?flash=flash.google_already_linked");
    return;
  }
  // Stays 0 when the update throws, so a logged failure and a missing row both end in the
  // link_failed message below.
  std::int64_t changed = 0;
  try {
    h_.DB->WithOwner(ownerID, [&](store::Querier& q) {
      // A Google-only account takes the Google address as its own; a password account keeps its own.
      changed = q.Exec(
          "UPDATE owners SET google_id = $2, google_email = $3, "
          "email = CASE WHEN password_hash IS NULL THEN $3 ELSE email END, updated_at = $4 "
          "WHERE id = $1::uuid",
          {ownerID, sub, email, store::FormatTime(clock().Now())});
    });
  } catch (const store::UniqueViolation&) {
    // Linked elsewhere meanwhile (the unique index decides), or the address is another account's.
    auto other = linkedTo();
    // No other owner found here means the conflict came from the address, not from the Google
    // identity, so the general failure message is shown.
    uiRedirect(res, req,
               other && *other != ownerID ? "/app/settings?flash=flash.google_already_linked"
                                          : "/app/settings?flash=ERR:flash.google_link_failed");
    return;
  } catch (const std::exception& e) {
    logging::Error("googleConnect: update failed", {{"owner", ownerID}, {"err", e.what()}});
  }
  if (changed != 1) {
    uiRedirect(res, req, "/app/settings?flash=ERR:flash.google_link_failed");
    return;
  }
  logging::Info("googleConnect: google connected", {{"owner", ownerID}});
  // homeTarget puts the settings path on the owner's subdomain when there is one.
  res.Redirect(homeTarget(req, ownerID, "/app/settings?flash=flash.google_connected"), 303);
}

void Auth::googleApplicant(http::Request& req, http::Response& res, const std::string& sub, const std::string& email,
                           const std::string& name) {
  GoogleApplicant p = findOrCreateGoogleApplicant(*h_.DB, clock(), sub, email, name);
  // The retry button keeps mode=applicant; the page of googleErr would offer the owner's login
  // instead.
  if (p.profileID.empty()) {
    const std::string msg = i18n::T(req.ctx.locale, "flash.google_applicant_create_failed");
    render(res, req, [&](html::Html& h) {
      html::loginShell(h, req.ctx, i18n::T(req.ctx.locale, "auth.sign_in_title"), msg,
                       [&](html::Html& in) { html::googleSignInBtn(in, req.ctx, "/auth/google?mode=applicant"); });
    });
    return;
  }
  auth::SetApplicantCookie(res, req, p.profileID, cfg().SecretKey, cfg().AppDomain, clock(),
                           middleware::ApplicantSessionGeneration(h_.DB, p.profileID));
  logging::Info("applicant Google login success", {{"profile", p.profileID}, {"email", email}});
  res.Redirect(googleApplicantHome(cfg()), 302);
}

}  // namespace handler
