// RealMe identity verification of an applicant's profile.
#include "handler/portals/applicant_realme.h"

#include "handler/helpers.h"
#include "http/cookie.h"
#include "http/url.h"
#include "jurisdiction/context.h"
#include "model/text.h"
#include "oidc/realme.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/html.h"
#include "templates/portals/applicant_shares.h"

namespace handler {
namespace {

// Runs the round trip that ties a RealMe identity to an applicant's profile, and its later
// removal. The start handler sets three random values as cookies and sends the browser to the
// provider. The callback compares the returned state with its cookie, trades the code for an ID
// token and writes the claims to tenant_profiles. The three cookies carry the flow between the two
// requests and are picked from this array by index: state, nonce, verifier.
constexpr const char* kCookies[] = {"tb_realme_state", "tb_realme_nonce", "tb_realme_verifier"};

oidc::RealMeSettings settingsOf(const Handler& h) {
  const auto& c = h.cfg();
  oidc::RealMeSettings s{c.RealMeClientID,     c.RealMeClientSecret, c.RealMeIssuerURL,
                         c.RealMeAuthorizeURL, c.RealMeTokenURL,     c.RealMeCallbackURL};
  s.clock = &h.clock();
  return s;
}

// Behind a proxy the first entry of the forwarded list decides: "https,http" counts as secure.
// Without a comma the whole header is compared, and a missing header gives false.
bool secureRequest(const http::Request& req) {
  if (req.tls) return true;
  const std::string fwd = req.Header("X-Forwarded-Proto");
  return fwd.substr(0, fwd.find(',')) == "https";
}

void flowCookie(const Handler& h, const http::Request& req, http::Response& res, const char* name,
                const std::string& value, int maxAge) {
  http::Cookie c;
  c.name = name;
  c.value = value;
  c.path = "/";
  // A cookie set for the parent domain is also sent to its subdomains, so the apply host can read
  // it.
  c.domain = h.cfg().AppDomain;
  c.maxAge = maxAge;
  c.httpOnly = true;
  c.secure = secureRequest(req);
  c.sameSite = http::SameSite::Lax;
  res.SetCookie(c);
}

// Goes through flowCookie so that name, path and domain equal those set at the start; a browser
// replaces a cookie only when all three agree.
void clearCookies(const Handler& h, const http::Request& req, http::Response& res) {
  for (const char* n : kCookies) flowCookie(h, req, res, n, "", -1);
}

void flash(http::Response& res, std::string_view target, std::string_view key, bool error) {
  res.Redirect(std::string(target) + (error ? "?flashErr=" : "?flash=") + http::QueryEscape(key), 303);
}

void applicantRealmeNotFound(http::Response& res) {
  res.status = 404;
  res.headers.Set("Content-Type", "text/plain; charset=utf-8");
  res.body = "404 page not found";
}

void notConfigured(http::Response& res, const http::Request& req) {
  render(res, req, [&](html::Html& out) { html::RealMeNotConfiguredPage(out, req.ctx); });
}

std::string cookie(const http::Request& req, const char* name) { return req.Cookie(name).value_or(""); }

}  // namespace

void UIApplicantRealMeStart(Handler& h, http::Request& req, http::Response& res) {
  if (jurisdiction::IsAU(req.ctx)) return applicantRealmeNotFound(res);
  const auto s = settingsOf(h);
  if (!oidc::realMeEnabled(s)) return notConfigured(res, req);
  if (req.ctx.profileID.empty()) return res.Redirect("/apply/login", 303);
  std::string state, nonce, verifier;
  // The random values are made before the first cookie is set, so a failure here leaves no
  // half-started flow behind.
  try {
    state = oidc::randomURLSafe(32);
    nonce = oidc::randomURLSafe(32);
    verifier = oidc::randomURLSafe(64);
  } catch (const std::exception&) {
    return flash(res, "/apply/profile", "flash.realme_server_error", true);
  }
  flowCookie(h, req, res, kCookies[0], state, 600);
  flowCookie(h, req, res, kCookies[1], nonce, 600);
  flowCookie(h, req, res, kCookies[2], verifier, 600);
  // Only the challenge derived from the verifier goes into the URL; the verifier itself is kept
  // for the token exchange in the callback.
  res.Redirect(oidc::realMeAuthorizeURL(s, state, nonce, oidc::pkceChallenge(verifier)), 303);
}

void UIApplicantRealMeCallback(Handler& h, http::Request& req, http::Response& res) {
  if (jurisdiction::IsAU(req.ctx)) return applicantRealmeNotFound(res);
  const auto s = settingsOf(h);
  if (!oidc::realMeEnabled(s)) return notConfigured(res, req);
  const std::string error = req.Query("error");
  if (!error.empty()) {
    logging::Warn("realme: authorize returned error",
                  {{"error", error}, {"description", req.Query("error_description")}});
    clearCookies(h, req, res);
    return flash(res, "/apply/profile", "flash.realme_denied", true);
  }
  const std::string state = req.Query("state"), stateCookie = cookie(req, kCookies[0]);
  auto mismatch = [&] {
    clearCookies(h, req, res);
    flash(res, "/apply/profile", "flash.realme_state_mismatch", true);
  };
  // The emptiness tests matter: a missing parameter and a missing cookie are both "" and would
  // otherwise compare equal.
  if (state.empty() || stateCookie.empty() || state != stateCookie) {
    logging::Warn("realme: state mismatch or missing cookie", {{"err", stateCookie.empty() ? "no state cookie" : ""}});
    return mismatch();
  }
  const std::string code = req.Query("code");
  if (code.empty()) {
    clearCookies(h, req, res);
    return flash(res, "/apply/profile", "flash.realme_missing_code", true);
  }
  const std::string verifier = cookie(req, kCookies[2]), nonce = cookie(req, kCookies[1]);
  if (verifier.empty() || nonce.empty()) return mismatch();
  std::string idToken;
  try {
    idToken = oidc::realMeTokenExchange(s, code, verifier);
  } catch (const std::exception& e) {
    logging::Error("realme: token exchange failed", {{"err", e.what()}});
    clearCookies(h, req, res);
    return flash(res, "/apply/profile", "flash.realme_exchange_failed", true);
  }
  oidc::RealMeClaims c;
  try {
    c = oidc::verifyRealMeIDToken(s, idToken, nonce);
  } catch (const std::exception& e) {
    logging::Error("realme: id token verification failed", {{"err", e.what()}});
    clearCookies(h, req, res);
    return flash(res, "/apply/profile", "flash.realme_verify_failed", true);
  }
  // From here on the flow's values are spent, whether or not the write below succeeds.
  clearCookies(h, req, res);
  if (req.ctx.profileID.empty()) return flash(res, "/apply/login", "flash.realme_not_logged_in", true);
  const std::vector<std::string> disputed = oidc::disputedFieldList(c);
  std::string fullName;
  // Empty parts add no extra space: "Ana", "" and "Reid" give "Ana Reid".
  for (const std::string* part : {&c.givenName, &c.middleName, &c.familyName})
    if (!part->empty()) fullName += (fullName.empty() ? "" : " ") + *part;
  fullName = model::TrimSpace(fullName);
  // PostgreSQL cannot cast an empty string to a date, so an absent birthdate is passed as NULL.
  const std::optional<std::string> dob = c.birthdate.empty() ? std::nullopt : std::optional(c.birthdate);
  // Builds the list as JSON array text: fields a and b give ["a","b"], and no field gives [].
  std::string disputedText = "[";
  for (size_t i = 0; i < disputed.size(); ++i) disputedText += (i ? ",\"" : "\"") + disputed[i] + "\"";
  disputedText += "]";
  try {
    // An undisputed result also overwrites the profile's own name and date of birth and sets the
    // verified time. A disputed one stores the claims but leaves those two columns alone and
    // clears realme_verified_at, so an earlier verification ends.
    if (disputed.empty())
      h.DB->ExecNoRLS(
          "UPDATE tenant_profiles SET realme_sub = $2, realme_fit = $3, realme_given_name = $4, "
          "realme_middle_name = $5, realme_family_name = $6, realme_dob = $7, realme_gender = $8, realme_acr = $9, "
          "realme_disputed_fields = $10, realme_verified_at = $11, full_name = $12, date_of_birth = $13::date, "
          "updated_at = $11 WHERE id = $1::uuid",
          {req.ctx.profileID, c.sub, c.fit, c.givenName, c.middleName, c.familyName, dob, c.gender, c.acr, disputedText,
           h.clock().Now(), fullName, dob});
    else
      h.DB->ExecNoRLS(
          "UPDATE tenant_profiles SET realme_sub = $2, realme_fit = $3, realme_given_name = $4, "
          "realme_middle_name = $5, realme_family_name = $6, realme_dob = $7, realme_gender = $8, realme_acr = $9, "
          "realme_disputed_fields = $10, realme_verified_at = NULL WHERE id = $1::uuid",
          {req.ctx.profileID, c.sub, c.fit, c.givenName, c.middleName, c.familyName, dob, c.gender, c.acr,
           disputedText});
  } catch (const std::exception& e) {
    logging::Error("realme: upsert failed", {{"err", e.what()}});
    return flash(res, "/apply/profile", "flash.realme_save_failed", true);
  }
  // A disputed identity has been saved by now, yet it is reported through the error flash because
  // the profile does not count as verified.
  if (!disputed.empty()) return flash(res, "/apply/profile", "flash.realme_disputed", true);
  flash(res, "/apply/profile", "flash.realme_verified", false);
}

void RealMeCallbackRedirect(Handler& h, http::Request& req, http::Response& res) {
  std::string target =
      std::string(secureRequest(req) ? "https" : "http") + "://apply." + h.cfg().AppDomain + "/callback/realme";
  if (!req.rawQuery.empty()) target += "?" + req.rawQuery;
  res.Redirect(target, 302);
}

// Asks for neither jurisdiction nor settings, so an identity can be removed where RealMe is
// switched off. The profile's full_name and date_of_birth keep the values they have.
void UIApplicantRealMeDisconnect(Handler& h, http::Request& req, http::Response& res) {
  if (req.ctx.profileID.empty()) return flash(res, "/apply/profile", "flash.realme_not_logged_in", true);
  try {
    h.DB->ExecNoRLS(
        "UPDATE tenant_profiles SET realme_verified_at = NULL, realme_sub = NULL, realme_fit = NULL, "
        "realme_given_name = NULL, realme_middle_name = NULL, realme_family_name = NULL, realme_dob = NULL, "
        "realme_gender = NULL, realme_acr = NULL, realme_disputed_fields = '[]' WHERE id = $1::uuid",
        {req.ctx.profileID});
  } catch (const std::exception& e) {
    logging::Error("realme disconnect: db error", {{"err", e.what()}});
    return flash(res, "/apply/profile", "flash.realme_save_failed", true);
  }
  flash(res, "/apply/profile", "flash.realme_disconnected", false);
}

}  // namespace handler
