// Google One Tap: the loader every public page includes, the nonce it asks for before Google's
// prompt shows, and the sign-in of the ID token the prompt hands back. The token passes the same
// check as the redirect flow's, and the account is found, linked or opened, and signed in, the same
// way.
#include <nlohmann/json.hpp>

#include "auth/cookies.h"
#include "auth/input_rules.h"
#include "auth/token.h"
#include "handler/auth/auth.h"
#include "handler/auth/google.h"
#include "handler/json.h"
#include "middleware/session_auth.h"
#include "oidc/oidc.h"
#include "runtime/log.h"
#include "static/static.h"
#include "store/store.h"

namespace handler {
namespace {

using json = nlohmann::json;

// A JavaScript string literal that can end neither a script nor an attribute.
std::string jsString(std::string_view s) {
  std::string out = "\"";
  static const char* hex = "0123456789abcdef";
  // Read as unsigned: with a signed char, bytes from 0x80 up would be negative, pass the "< 0x20"
  // test and be escaped one by one, breaking UTF-8 text.
  for (unsigned char c : s) {
    if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == '"' || c == '\'' || c == '\\') {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void oneTapJSON(http::Response& res, int status, const json& v) {
  // These answers carry a nonce or the result of one sign-in and must not be served again from a
  // cache.
  res.headers.Set("Cache-Control", "no-store");
  writeJSON(res, status, v);
}

void oneTapError(http::Response& res, int status, std::string_view message) {
  oneTapJSON(res, status, json{{"action", "error"}, {"message", message}});
}

// The credential: the first form or query value, else the "credential" member of a JSON body.
std::string readCredential(const http::Request& req) {
  std::string c(auth::trimSpace(req.FormValue("credential")));
  // Trimming comes before the test, so a value of blanks counts as missing and the next source is
  // tried.
  if (c.empty()) c = std::string(auth::trimSpace(req.QueryValues().Get("credential")));
  if (!c.empty()) return c;
  // The false argument turns exceptions off: a body that is not JSON gives a discarded value,
  // which is no object, and the credential stays empty.
  json body = json::parse(req.body, nullptr, false);
  if (body.is_object())
    if (auto it = body.find("credential"); it != body.end() && it->is_string())
      c = std::string(auth::trimSpace(it->get<std::string>()));
  return c;
}

}  // namespace

void Auth::UIGoogleOneTapJS(http::Request&, http::Response& res) {
  res.headers.Set("Content-Type", "application/javascript; charset=utf-8");
  // Shared caches may keep the script, so nothing about the visitor may go into it. A changed
  // client ID can take up to five minutes to reach browsers.
  res.headers.Set("Cache-Control", "public, max-age=300");
  const embed::File* loader = staticfiles::Find("google-onetap.js");
  // Answers with a harmless script comment and not an error, because public pages include this
  // address whether or not One Tap is set up.
  if (!googleOneTapConfigured() || !loader) {
    res.body = "// google one tap not configured\n";
    return;
  }
  const std::string gsi =
      cfg().GoogleGSIClientURL.empty() ? std::string(oidc::kGoogleGSIClientURL) : cfg().GoogleGSIClientURL;
  // The settings come first in the body because the loader's code runs after them. Both values go
  // through jsString, which adds the quotes.
  res.body = "window.TB_GOOGLE_ONETAP = {clientId: " + jsString(cfg().GoogleClientID) +
             ", gsiClientURL: " + jsString(gsi) + "};\n" + std::string(loader->data);
}

// Has to run before the prompt: the page gets the hash to pass to Google, while the value itself
// goes into the cookie. UIGoogleOneTap later hashes the cookie again for the token check.
void Auth::UIGoogleOneTapNonce(http::Request& req, http::Response& res) {
  if (!googleOneTapConfigured()) return oneTapError(res, 503, "google not configured");
  const std::string& secret = cfg().SecretKey;
  // A signed-in visitor gets no prompt; the session cookies are HttpOnly, so the server tells.
  auto session = req.Cookie(auth::kSessionCookie);
  // Either kind of session suppresses the prompt. The tokens are verified, so a stale cookie that
  // merely exists does not.
  auto applicant = req.Cookie(auth::kApplicantCookie);
  if ((session && auth::VerifyToken(*session, secret, clock())) ||
      (applicant && auth::VerifyApplicantToken(*applicant, secret, clock())))
    return oneTapJSON(res, 200, json{{"action", "none"}});
  std::string nonce;
  try {
    nonce = auth::randomState();
  } catch (const std::exception&) {
    return oneTapError(res, 500, "server error");
  }
  // The redirect flow uses the same cookie name, so when both are started in one browser, only the
  // one started last can finish.
  res.SetCookie(googleFlowCookie(req, cfg(), kGoogleNonceCookie, nonce));
  oneTapJSON(res, 200, json{{"nonce", auth::oauthNonceHash(nonce)}});
}

// Works like the redirect callback from the ID token on, but answers in JSON: "login" and "signup"
// carry an address for the page to go to, "error" a message.
void Auth::UIGoogleOneTap(http::Request& req, http::Response& res) {
  if (!googleOneTapConfigured()) return oneTapError(res, 503, "google not configured");
  const std::string credential = readCredential(req);
  // Tested before the nonce is taken, so a request without a credential does not use the nonce up.
  if (credential.empty()) return oneTapError(res, 400, "missing credential");
  const std::optional<std::string> nonce = takeGoogleNonce(req, res, cfg());

  oidc::Identity id;
  try {
    if (!nonce) throw oidc::Error("no nonce cookie");
    id = h_.Google->VerifyIDToken(credential, *nonce);
  } catch (const oidc::ProfileError& e) {
    logging::Warn("UIGoogleOneTap: verify failed", {{"err", e.what()}});
    // An incomplete profile is told apart as 400; other refusals share the 401 of a failed token
    // check.
    if (e.kind == oidc::ProfileError::Kind::Incomplete) return oneTapError(res, 400, "missing email");
    return oneTapError(res, 401, "invalid credential");
  } catch (const std::exception& e) {
    logging::Warn("UIGoogleOneTap: verify failed", {{"err", e.what()}});
    return oneTapError(res, 401, "invalid credential");
  }
  const std::string email = auth::normalizeEmail(id.email);
  const std::string& secret = cfg().SecretKey;

  GoogleAccount acct;
  try {
    acct = findGoogleAccount(*h_.DB, id.sub, email);
  } catch (const std::exception& e) {
    logging::Error("UIGoogleOneTap: lookup failed", {{"err", e.what()}});
    return oneTapError(res, 500, "database error");
  }
  // Empty when no account was found; the block for None below fills it or returns.
  std::string ownerID = acct.ownerID;
  bool created = false;
  if (acct.kind == GoogleAccount::PasswordAccount) {
    // A password account is linked only from its own settings, after a password sign-in.
    return oneTapJSON(res, 200, json{{"action", "signup"}, {"redirect", "/login?flashErr=flash.google_not_linked"}});
  }
  // A failed relink is handed over to the redirect flow and not reported as an error.
  if (acct.kind == GoogleAccount::GoogleOnly && !relinkGoogleOnly(*h_.DB, clock(), ownerID, id.sub, email))
    return oneTapJSON(res, 200, json{{"action", "signup"}, {"redirect", "/auth/google"}});

  // Reached only when no owner matches, so someone who is both owner and applicant is signed in as
  // the owner.
  if (acct.kind == GoogleAccount::None) {
    // An applicant profile of this identity or address signs in to the portal.
    std::string profile;
    // If this lookup fails, profile stays empty and the tb_aud cookie alone decides.
    try {
      if (!h_.DB->QueryRowNoRLS("SELECT id::text FROM tenant_profiles WHERE google_id = $1", {id.sub}).TryScan(profile))
        h_.DB->QueryRowNoRLS("SELECT id::text FROM tenant_profiles WHERE lower(email) = $1", {email}).TryScan(profile);
    } catch (const std::exception& e) {
      logging::Warn("UIGoogleOneTap: applicant lookup failed", {{"err", e.what()}});
    }
    const std::string aud = req.Cookie("tb_aud").value_or("");
    // With no profile found, "tenant" still opens an applicant profile. Otherwise "pm" gives a
    // manager account, and any other or missing value a landlord account.
    if (!profile.empty() || aud == "tenant") {
      // Looks the profile up again because this call also links the identity to a profile found by
      // address, which the lookup above does not.
      GoogleApplicant p = findOrCreateGoogleApplicant(*h_.DB, clock(), id.sub, email, id.name);
      if (p.profileID.empty()) {
        logging::Error("UIGoogleOneTap: applicant auto-create failed", {{"email", email}});
        return oneTapJSON(res, 200, json{{"action", "signup"}, {"redirect", "/auth/google?mode=applicant"}});
      }
      auth::SetApplicantCookie(res, req, p.profileID, secret, cfg().AppDomain, clock(),
                               middleware::ApplicantSessionGeneration(h_.DB, p.profileID));
      json out{{"action", "login"}, {"redirect", googleApplicantHome(cfg())}};
      if (p.created) {
        logging::Info("UIGoogleOneTap: applicant auto-created from One Tap",
                      {{"profile", p.profileID}, {"email", email}});
        out["created"] = true;
      }
      return oneTapJSON(res, 200, out);
    }
    const std::string type = aud == "pm" ? "pm" : "landlord";
    const std::string fallback = type == "pm" ? "/auth/google?mode=pm_register" : "/auth/google?mode=register";
    // With registrations closed, the visitor is sent through the redirect flow, whose callback
    // makes the same check and can answer with a page.
    if (!cfg().RegistrationsEnabled) return oneTapJSON(res, 200, json{{"action", "signup"}, {"redirect", fallback}});
    InsertResult r = createGoogleOwner(h_, req, res, id.sub, email, id.name, type);
    if (r.outcome != Inserted::Created) {
      logging::Error("UIGoogleOneTap: owner auto-create failed", {{"email", email}});
      return oneTapJSON(res, 200, json{{"action", "signup"}, {"redirect", fallback}});
    }
    logging::Info("UIGoogleOneTap: owner auto-created from One Tap",
                  {{"owner", r.ownerID}, {"email", email}, {"account_type", type}});
    ownerID = r.ownerID;
    created = true;
  }

  // A new account passes these checks too, as in the callback. Deletion is tested before
  // suspension, so an account with both gets the deletion message.
  const GoogleOwnerState st = readGoogleOwnerState(*h_.DB, ownerID);
  if (!st.read) return oneTapError(res, 500, "Server error, please try again");
  if (st.deletionPending)
    return oneTapError(res, 403, "This account is scheduled for deletion. Contact support to reactivate.");
  if (st.suspended) return oneTapError(res, 403, "This account has been suspended. Contact support for assistance.");
  if (st.totpEnabled && !auth::isKnownDevice(req, ownerID, secret, clock())) {
    try {
      // Only the pending cookie is set here; the session has to wait for the code asked for at
      // /login/2fa.
      res.SetCookie(auth::pendingCookie(auth::SignPendingToken(ownerID, secret, clock()), req));
    } catch (const std::exception&) {
      return oneTapError(res, 500, "Server error, please try again");
    }
    return oneTapJSON(res, 200, json{{"action", "login"}, {"redirect", "/login/2fa"}});
  }
  // Called directly because issueSessionNext would answer with a page or a redirect, which the
  // script cannot use.
  if (!completeSignIn(req, res, ownerID, "google")) return oneTapError(res, 500, "Server error, please try again");
  // The address is absolute when the owner has a subdomain, otherwise a plain path such as
  // "/app/".
  json out{{"action", "login"}, {"redirect", homeTarget(req, ownerID)}};
  if (created) out["created"] = true;
  oneTapJSON(res, 200, out);
}

}  // namespace handler
