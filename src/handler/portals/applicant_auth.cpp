// Applicant accounts: sign-in, registration, verification, invitations and the forgotten password.
// An applicant is a tenant_profiles row; the session is the tb_applicant cookie, which holds the
// profile's session generation so that a reset or a sign-out ends every older session. Every
// password check (sign-in, and the registrations that sign an existing account in) is under the
// landlords' lockout, counted per profile and client address.
#include "handler/portals/applicant_auth.h"

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <vector>

#include "antispam/antispam.h"
#include "auth/cookies.h"
#include "auth/input_rules.h"
#include "auth/lockout.h"
#include "auth/stored_secrets.h"
#include "auth/token.h"
#include "handler/auth/passwords.h"
#include "handler/auth/reset_tokens.h"
#include "handler/guards.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "handler/tradies/tradie_invite.h"
#include "jurisdiction/context.h"
#include "mailer/mailer.h"
#include "mailer/wording.h"
#include "middleware/session_auth.h"
#include "reputation/identity.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/portals/applicant_auth.h"

namespace handler {
namespace {

// Takes a tenant_profiles row from a form post to a signed-in session. The sign-in, registration
// and forgotten-password posts pass the antispam check, find the row by its normalised address
// with profileByEmail, and end in a page or a redirect. Password checks meet in
// profilePasswordMatches and cookies are set in signIn, which asks for the session generation at
// that moment, so a statement that raises the generation has to run before it. A verification
// token leaves in plain form by mail while the row keeps its fingerprint, and confirming the
// address is what sets linkInviteRefs to work.
constexpr std::string_view kTryAgain = "Please try again.";
constexpr std::string_view kSomethingWrong = "Something went wrong. Please try again.";
constexpr std::string_view kNotSent = "We could not send the e-mail. Please try again later.";
constexpr std::string_view kInvalidReset = "This reset link is invalid or has expired.";
constexpr std::string_view kServerError = "Server error. Please try again.";

// Both halves of the Google credentials are needed: with only the id or only the secret
// configured, the pages are told not to offer Google.
bool googleOffered(const Handler& h) { return !h.cfg().GoogleClientID.empty() && !h.cfg().GoogleClientSecret.empty(); }

// Each rendering gets a challenge made anew from the secret key and the clock, so a form shown
// again after a refusal does not carry the one already posted.
html::SafeHtml freshAntispam(const Handler& h) {
  return antispam::HiddenFields(antispam::Challenge(h.cfg().SecretKey, h.clock()));
}

// Judges the cookie by the key and the clock, without a database handle. A missing cookie and one
// that does not verify both count as no session.
bool hasValidSession(const Handler& h, const http::Request& req) {
  auto c = req.Cookie(auth::kApplicantCookie);
  return c && auth::VerifyApplicantClaims(*c, h.cfg().SecretKey, h.clock()).has_value();
}

// The client address as the lockout counts it (the landlords' sign-in takes the same).
std::string clientAddress(const http::Request& req) {
  return req.ctx.clientIP.empty() ? req.RemoteIP() : req.ctx.clientIP;
}

// 32 random bytes as 64 lower-case hex characters: the verification link's token.
std::string newLinkToken() {
  unsigned char raw[32];
  runtime::RandomBytes(raw, sizeof raw);
  return runtime::Hex(std::string_view(reinterpret_cast<const char*>(raw), sizeof raw));
}

// An address as forms take it: lower-cased (Unicode), surrounding white space removed.
std::string normalizeAddress(std::string_view raw) { return std::string(auth::trimSpace(unicodeLower(raw))); }

// Folds two cases into one null pointer: no sender at all, and a sender that reports itself
// unavailable. Callers therefore test a single value before they store a token or promise a mail.
std::shared_ptr<mailer::Sender> transport(const Handler& h) {
  auto sender = mailSender(h, "applicant_sign_in");
  if (sender && !sender->Available()) sender.reset();
  return sender;
}

// The next value goes back into the page, so a visitor who mistypes the password is still led to
// the page that asked for the sign-in.
void renderLogin(Handler& h, http::Request& req, http::Response& res, std::string_view next, std::string_view err) {
  render(res, req, [&](html::Html& out) {
    html::ApplicantLoginPage(out, req.ctx, freshAntispam(h), next, googleOffered(h), err);
  });
}

// Name and address default to empty: only a refusal for the fields' content hands them back, while
// the antispam, transport and server errors show a blank form.
void renderRegister(Handler& h, http::Request& req, http::Response& res, std::string_view err,
                    std::string_view name = {}, std::string_view email = {}) {
  render(res, req, [&](html::Html& out) {
    html::ApplicantRegisterPage(out, req.ctx, err, googleOffered(h), freshAntispam(h), name, email);
  });
}

// Ends a first registration, a repeated one and a wrong password for a confirmed address alike, so
// the page itself does not show which of them happened.
void renderSent(http::Request& req, http::Response& res, std::string_view email) {
  render(res, req, [&](html::Html& out) { html::ApplicantVerifyEmailSentPage(out, req.ctx, email); });
}

// The two values give three states: success with no token after a confirmation, no success but a
// token while a live link waits to be confirmed, and neither when the link is dead.
void renderVerify(http::Request& req, http::Response& res, bool success, std::string_view token) {
  render(res, req, [&](html::Html& out) { html::ApplicantVerifyEmailPage(out, req.ctx, success, token); });
}

// What the password paths need to know of a row. An empty passwordHash stands for a NULL column
// too, and profilePasswordMatches never accepts a password for it.
struct ProfileByEmail {
  std::string id, passwordHash;
  bool verified = false;
  std::string kind;  // "applicant" or "tradie"
};
// Compares lower(email) with the argument as given, so callers must pass an address already
// lower-cased, as normalizeAddress returns it. If several rows share an address the oldest wins. A
// failed read gives nullopt just as an unknown address does; only the log tells the two apart.
std::optional<ProfileByEmail> profileByEmail(store::Store& db, std::string_view email) {
  ProfileByEmail p;
  std::int64_t verified = 0;
  try {
    if (!db.QueryRowNoRLS(
               "SELECT id::text, COALESCE(password_hash, ''), CASE WHEN email_verified_at IS NULL THEN 0 "
               "ELSE 1 END, account_kind FROM tenant_profiles WHERE lower(email) = $1 ORDER BY created_at LIMIT 1",
               {std::string(email)})
             .TryScan(p.id, p.passwordHash, verified, p.kind))
      return std::nullopt;
  } catch (const std::exception& e) {
    logging::Error("applicant: profile lookup failed", {{"email", maskEmail(email)}, {"err", e.what()}});
    return std::nullopt;
  }
  p.verified = verified != 0;
  return p;
}

// The live verification link's profile (by the token's fingerprint); "" when none.
std::string liveVerifyProfile(Handler& h, std::string_view token) {
  std::string id;
  try {
    // Three conditions make a link live: the fingerprint matches, the expiry lies ahead and the
    // address is still unconfirmed. The comparison is strict, so a link that expires at exactly
    // this second is already dead.
    if (!h.DB->QueryRowNoRLS("SELECT id::text FROM tenant_profiles WHERE email_verify_token = $1 AND "
                             "email_verify_expires_at > $2 AND email_verified_at IS NULL",
                             {auth::sha256Hex(token), store::FormatTime(h.clock().Now())})
             .TryScan(id))
      id.clear();
  } catch (const std::exception&) {
    // A failed read answers as a dead link, and the id is emptied so that no partly read value can
    // count as a match.
    id.clear();
  }
  return id;
}

// Whether the password is the profile's, under the landlords' lockout: every path that signs a
// profile in on its password comes here. An unknown address, a profile without a password and a
// (profile, address) pair locked by five wrong passwords cost the same bcrypt comparison as a
// wrong password and answer as one (a locked pair's attempts are not counted); while other
// addresses keep failing, the answer is held for the growing wait. A right password forgets the address's
// failures, a wrong one counts.
bool profilePasswordMatches(Handler& h, const http::Request& req, http::Response& res,
                            const std::optional<ProfileByEmail>& p, std::string_view password) {
  // This has to come first: the lines below dereference p, and the gate counts under a profile id,
  // which an unknown address does not have.
  if (!p || p->passwordHash.empty()) {
    dummyPasswordCompare(password);
    return false;
  }
  const std::string client = clientAddress(req);
  const auth::PasswordGate gate = auth::profilePasswordGate(*h.DB, p->id, client, h.clock());
  // Inside a lock even the right password is refused, since the stored hash is not consulted at
  // all.
  if (gate.locked) {
    dummyPasswordCompare(password);
    logging::Warn("portal sign-in refused: address locked", {{"profile", p->id}, {"ip", client}});
    return false;
  }
  // The answer, whatever it says, is held for the pause (no thread waits for it).
  if (gate.delay.count() > 0) res.HoldFor(gate.delay);
  const bool right = checkPasswordHash(p->passwordHash, password);
  // Exactly one of the two counters' calls runs for each compared password. With four wrong
  // passwords on record, a right one clears them, so the next wrong one counts as the first again
  // and not as the fifth that locks.
  if (right) auth::clearFailedProfilePasswords(*h.DB, p->id, client);
  else auth::recordFailedProfilePassword(*h.DB, p->id, client, h.clock());
  return right;
}

// The generation is looked up while the cookie is being written. A caller that raises it must do
// so first, or the cookie would hold the older number and be treated as an ended session.
void signIn(Handler& h, http::Request& req, http::Response& res, const std::string& profileID) {
  auth::SetApplicantCookie(res, req, profileID, h.cfg().SecretKey, "", h.clock(),
                           middleware::ApplicantSessionGeneration(h.DB, profileID));
}

}  // namespace

// ---- sign-in ----

std::string_view portalHome(std::string_view kind) { return kind == "tradie" ? "/tradie/jobs" : "/apply/dashboard"; }

// A visitor with a valid cookie goes to the dashboard whatever next says. Otherwise next travels
// from the query into the form, and from there into the post that UIApplicantLogin reads.
void UIApplicantLoginPage(Handler& h, http::Request& req, http::Response& res) {
  if (hasValidSession(h, req)) return uiRedirect(res, req, "/apply/dashboard");
  renderLogin(h, req, res, req.Query("next"), "");
}

// An unknown address, an account without a password, a locked pair and a wrong password all get
// one message from here; the difference is written to the log only.
void UIApplicantLogin(Handler& h, http::Request& req, http::Response& res) {
  if (std::string why = verifyAntispam(h, req); !why.empty()) {
    logging::Warn("UIApplicantLogin: antispam rejected", {{"reason", why}, {"ip", clientAddress(req)}});
    return renderLogin(h, req, res, "", kTryAgain);
  }
  const std::string email = normalizeAddress(req.FormValue("email"));
  // Taken exactly as typed, without trimming. The registrations hash the raw field as well, so a
  // password with a space at its end works the same in both places.
  const std::string password = req.FormValue("password");
  const std::string next = req.FormValue("next");
  if (email.empty() || password.empty()) return renderLogin(h, req, res, next, "Email and password are required.");
  auto p = profileByEmail(*h.DB, email);
  if (!profilePasswordMatches(h, req, res, p, password)) {
    if (!p || p->passwordHash.empty())
      logging::Info("applicant login: not found or no password", {{"email", maskEmail(email)}});
    return renderLogin(h, req, res, next, "Invalid email or password.");
  }
  signIn(h, req, res, p->id);
  logging::Info("applicant login success", {{"profile", p->id}, {"email", maskEmail(email)}});
  // Back to the portal page that sent the visitor here (the applicant pages or the tradesperson's jobs),
  // else to the account's own home.
  const bool ours = next.rfind("/apply/", 0) == 0 || next.rfind("/tradie/", 0) == 0;
  // The value of next comes from the request, so it is followed only if it begins with one of the
  // two portal paths, which keeps the redirect on this site. For example, /apply/shares is
  // followed, while an empty value, a full address of another site or /applyfoo (no slash after
  // the prefix) falls back to portalHome for the account's kind.
  uiRedirect(res, req, ours ? next : std::string(portalHome(p->kind)));
}

// Needs req.ctx.profileID to be filled before it runs. Raising the generation reaches the
// profile's sessions in other browsers, which clearing this browser's cookie cannot do. If the
// update fails it is logged, and the cookie is still cleared.
void UIApplicantLogout(Handler& h, http::Request& req, http::Response& res) {
  try {
    h.DB->ExecNoRLS("UPDATE tenant_profiles SET session_generation = session_generation + 1 WHERE id = $1::uuid",
                    {req.ctx.profileID});
  } catch (const std::exception& e) {
    logging::Error("UIApplicantLogout: session generation", {{"profile", req.ctx.profileID}, {"err", e.what()}});
  }
  auth::ClearApplicantCookie(res, req, h.cfg().AppDomain);
  uiRedirect(res, req, "/apply/login");
}

// ---- registration ----

void UIApplicantRegisterPage(Handler& h, http::Request& req, http::Response& res) {
  if (hasValidSession(h, req)) return uiRedirect(res, req, "/apply/dashboard");
  renderRegister(h, req, res, "");
}

// After the checks on the form, the row found for the address picks one of three ways: a confirmed
// account is signed in on its own password, an unconfirmed one is overwritten and mailed a new
// link, and an unknown address gets a new row and a link. Only the first sets a cookie here.
void UIApplicantRegister(Handler& h, http::Request& req, http::Response& res) {
  if (std::string why = verifyAntispam(h, req); !why.empty()) {
    logging::Warn("UIApplicantRegister: antispam rejected", {{"reason", why}, {"ip", clientAddress(req)}});
    return renderRegister(h, req, res, kTryAgain);
  }
  // The form object remembers a refused field instead of stopping at it, so name and address are
  // both read before the refusal is looked at.
  input::Form in(req);
  const std::string name(auth::trimSpace(in.Text({"full_name", "Full name", input::kNameChars})));
  const std::string email = in.Email({"email", "Email", input::kEmailChars}).value_or("");
  const std::string password = req.FormValue("password");
  // Refused: the form again (422) with the name and address as typed, never the password.
  auto refuse = [&](std::string_view message) {
    res.status = 422;
    // The address is read from the request again because the variable email is empty when in.Email
    // has refused it, and the visitor should see what was typed.
    renderRegister(h, req, res, message, input::AsTyped(name), input::AsTyped(auth::trimSpace(req.FormValue("email"))));
  };
  // Tested before the check for empty fields: a refused address has become an empty string by now,
  // and would otherwise be reported as a missing field instead of with its own message.
  if (in.refusal()) return refuse(in.refusal()->message);
  if (name.empty() || email.empty() || password.empty()) return refuse("All fields are required.");
  if (password != req.FormValue("confirm_password")) return refuse("Passwords do not match.");
  if (auto msg = auth::validatePassword(password)) return refuse(*msg);
  // Without a way to send the link an account could never be confirmed: nothing is stored.
  if (!transport(h)) {
    logging::Warn("UIApplicantRegister: no mail transport", {{"email", maskEmail(email)}});
    return renderRegister(h, req, res, kNotSent);
  }
  // A confirmed address is only signed in, on its own password and under the sign-in's lockout;
  // it costs one bcrypt comparison, as the hash of a new account's password costs one.
  auto existing = profileByEmail(*h.DB, email);
  if (existing && existing->verified) {
    if (profilePasswordMatches(h, req, res, existing, password)) {
      signIn(h, req, res, existing->id);
      return uiRedirect(res, req, "/apply/dashboard");
    }
    // A wrong password ends on the page a new registration gets. No mail is sent and the row stays
    // as it was.
    return renderSent(req, res, email);
  }
  // Hash and token are both made before the first write, so a failure in either leaves an existing
  // row, with its earlier password and link, untouched.
  std::string hash, token;
  try {
    hash = hashPassword(password);
  } catch (const std::exception& e) {
    logging::Error("applicant register: bcrypt failed", {{"err", e.what()}});
    return renderRegister(h, req, res, kSomethingWrong);
  }
  try {
    token = newLinkToken();
  } catch (const std::exception& e) {
    logging::Error("applicant register: rand failed", {{"err", e.what()}});
    return renderRegister(h, req, res, kSomethingWrong);
  }
  const std::string expires = store::FormatTime(h.clock().Now() + std::chrono::seconds(kApplicantVerifySeconds));
  if (existing) {
    // Signing in needs no confirmed address, so an unconfirmed account belongs to whoever
    // registers it last: this submission's name and password replace the earlier ones and only
    // the newest link confirms it.
    try {
      // The row was read a few steps earlier, so the WHERE clause asks again whether it is
      // unconfirmed: if its owner has confirmed it meanwhile, nothing matches and the owner's
      // password stays. Raising the generation ends sessions that were opened with the password
      // being replaced.
      h.DB->ExecNoRLS(
          "UPDATE tenant_profiles SET full_name = $2, password_hash = $3, email_verify_token = $4, "
          "email_verify_expires_at = $5, session_generation = session_generation + 1, updated_at = $6 "
          "WHERE id = $1::uuid AND email_verified_at IS NULL",
          {existing->id, name, hash, auth::sha256Hex(token), expires, store::FormatTime(h.clock().Now())});
    } catch (const std::exception& e) {
      logging::Error("applicant register: refresh failed", {{"profile", existing->id}, {"err", e.what()}});
      return renderRegister(h, req, res, kSomethingWrong);
    }
    // Sent only after the row holds the new fingerprint, since liveVerifyProfile must be able to
    // find it when the link is opened.
    sendApplicantVerifyEmail(h, email, name, token);
    return renderSent(req, res, email);
  }
  std::string id;
  try {
    // The account_kind column is not named, so the row takes the column's default; the
    // tradesperson's insert names 'tradie' itself. The id that comes back is used for the log line
    // only, because no session starts here.
    h.DB->QueryRowNoRLS(
            "INSERT INTO tenant_profiles (email, full_name, password_hash, email_verify_token, email_verify_expires_at, "
            "country) VALUES ($1, $2, $3, $4, $5, $6) RETURNING id::text",
            {email, name, hash, auth::sha256Hex(token), expires, jurisdiction::CountryFromContext(req.ctx)})
        .Scan(id);
  } catch (const std::exception& e) {
    logging::Error("applicant register: insert failed", {{"email", maskEmail(email)}, {"err", e.what()}});
    return renderRegister(h, req, res, kSomethingWrong);
  }
  sendApplicantVerifyEmail(h, email, name, token);
  logging::Info("applicant registered", {{"profile", id}, {"email", maskEmail(email)}});
  renderSent(req, res, email);
}

// Only shows the form, with the name and address of the invitation filled in. The invitation is
// not marked as used here: linkInviteRefs does that once the address has been confirmed, so the
// link can be opened again until then.
void UIApplicantInviteRegister(Handler& h, http::Request& req, http::Response& res) {
  const std::string token = req.Param("token");
  std::string tenantEmail, tenantName, landlordName;
  bool found = false;
  try {
    // The token of the link is hashed before the lookup, because the table is searched by
    // ShareTokenHash and not by the plain value. A used invitation, an unknown token and a failed
    // read all lead to the ordinary registration page.
    found = h.DB->QueryRowNoRLS(
                    "SELECT tenant_email, tenant_name, landlord_name FROM invite_refs WHERE token = $1 AND "
                    "used_at IS NULL",
                    {auth::ShareTokenHash(token)})
                .TryScan(tenantEmail, tenantName, landlordName);
  } catch (const std::exception& e) {
    logging::Warn("UIApplicantInviteRegister: read failed", {{"err", e.what()}});
    found = false;
  }
  if (!found) return uiRedirect(res, req, "/apply/register");
  if (hasValidSession(h, req)) return uiRedirect(res, req, "/apply/dashboard");
  if (profileByEmail(*h.DB, normalizeAddress(tenantEmail)))
    return uiRedirect(res, req, "/apply/login?next=/apply/shares");
  render(res, req, [&](html::Html& out) {
    html::ApplicantInviteRegisterPage(out, req.ctx, landlordName, freshAntispam(h), tenantName, tenantEmail,
                                      googleOffered(h), "");
  });
}

// ---- tradespeople ----

namespace {

// Without an invitation the callers pass an empty token, and the page then gets no address either.
// With one, the address shown is the invitation's, so it stays the same however often the form
// comes back.
void renderTradieRegister(Handler& h, http::Request& req, http::Response& res, const std::string& token,
                          const std::optional<TradieInvite>& invite, std::string_view name, std::string_view err) {
  render(res, req, [&](html::Html& out) {
    html::TradieRegisterPage(out, req.ctx, freshAntispam(h), token, invite ? invite->email : "", name, err);
  });
}

}  // namespace

void UITradieRegisterPage(Handler& h, http::Request& req, http::Response& res) {
  const std::string token = req.Query("token");
  // The address and name come back from the token itself, which is checked with the secret key and
  // the clock; no database handle is passed.
  auto invite = verifyTradieInviteToken(h.cfg().SecretKey, token, h.clock());
  if (!invite) return renderTradieRegister(h, req, res, "", std::nullopt, "", "");
  // Already signed up: the sign-in form, which leads to the jobs.
  if (auto p = profileByEmail(*h.DB, normalizeAddress(invite->email)); p && p->verified && !p->passwordHash.empty())
    return uiRedirect(res, req, "/apply/login?next=/tradie/jobs");
  renderTradieRegister(h, req, res, token, invite, invite->name, "");
}

// The token returns in the form and is verified again, as the post is a separate request and the
// address is taken from it. The invitation takes the place of the verification mail: on success
// the account is confirmed, signed in and sent to the jobs in one step.
void UITradieRegister(Handler& h, http::Request& req, http::Response& res) {
  const runtime::Config& cfg = h.cfg();
  const std::string token = req.FormValue("token");
  const auto invite = verifyTradieInviteToken(cfg.SecretKey, token, h.clock());
  if (!invite) return renderTradieRegister(h, req, res, "", std::nullopt, "", "");
  input::Form in(req);
  const std::string name(auth::trimSpace(in.Text({"full_name", "Full name", input::kNameChars})));
  // Shows the form again without touching the status; refuse, below, adds the 422 for faulty
  // fields. Failures that are not about a field's content use this one directly.
  auto again = [&](std::string_view err) {
    renderTradieRegister(h, req, res, token, invite, input::AsTyped(name), err);
  };
  // This check comes after the name has been read, so that the form it sends back still holds the
  // name.
  if (std::string why = antispam::Verify(req, cfg.SecretKey, h.clock()); !why.empty()) {
    logging::Warn("UITradieRegister: antispam rejected", {{"reason", why}, {"ip", clientAddress(req)}});
    return again(kTryAgain);
  }
  const std::string password = req.FormValue("password");
  // Refused fields answer 422 with the form as typed (never the password).
  auto refuse = [&](std::string_view err) {
    res.status = 422;
    again(err);
  };
  if (in.refusal()) return refuse(in.refusal()->message);
  if (name.empty() || password.empty()) return refuse("All fields are required.");
  if (password != req.FormValue("confirm_password")) return refuse("Passwords do not match.");
  if (auto msg = auth::validatePassword(password)) return refuse(*msg);
  // The address is the invitation's, never the form's: the mail that carried the link proves it.
  const std::string email = normalizeAddress(invite->email);
  const std::string now = store::FormatTime(h.clock().Now());
  std::string id;
  auto existing = profileByEmail(*h.DB, email);
  if (existing && existing->verified) {
    // An account of this address exists: its own password signs in, under the sign-in's lockout,
    // and nothing else changes.
    if (!profilePasswordMatches(h, req, res, existing, password))
      return again("An account with this address already exists: sign in with its password.");
    // The row is left alone, its account_kind included; the redirect leads to the jobs whatever
    // kind the account has.
    signIn(h, req, res, existing->id);
    logging::Info("tradesperson signed in at registration", {{"profile", existing->id}, {"email", maskEmail(email)}});
    return uiRedirect(res, req, "/tradie/jobs");
  }
  std::string hash;
  try {
    hash = hashPassword(password);
  } catch (const std::exception& e) {
    logging::Error("tradie register: bcrypt failed", {{"err", e.what()}});
    return again(kSomethingWrong);
  }
  try {
    // Both branches write email_verified_at at once, so no verification mail follows. The update
    // also removes the token of an earlier registration, so a link still lying in a mailbox no
    // longer finds the row, and it raises the generation to end sessions opened with the earlier
    // password.
    if (existing) {
      // Unconfirmed, so it belongs to whoever confirms the address: this is that proof.
      h.DB->ExecNoRLS(
          "UPDATE tenant_profiles SET full_name = $2, password_hash = $3, email_verified_at = $4, "
          "email_verify_token = NULL, email_verify_expires_at = NULL, account_kind = 'tradie', "
          "session_generation = session_generation + 1, updated_at = $4 WHERE id = $1::uuid AND "
          "email_verified_at IS NULL",
          {existing->id, name, hash, now});
      // The update returns no row, so the id is carried over from the lookup for the sign-in
      // below.
      id = existing->id;
    } else {
      h.DB->QueryRowNoRLS(
              "INSERT INTO tenant_profiles (email, full_name, password_hash, email_verified_at, account_kind, "
              "country) VALUES ($1, $2, $3, $4, 'tradie', $5) RETURNING id::text",
              {email, name, hash, now, jurisdiction::CountryFromContext(req.ctx)})
          .Scan(id);
    }
  } catch (const std::exception& e) {
    logging::Error("tradie register: write failed", {{"email", maskEmail(email)}, {"err", e.what()}});
    return again(kSomethingWrong);
  }
  // Comes after the write, so the cookie is made with the generation the update has just raised.
  signIn(h, req, res, id);
  logging::Info("tradesperson registered", {{"profile", id}, {"email", maskEmail(email)}});
  uiRedirect(res, req, "/tradie/jobs");
}

// ---- verification ----

std::string applicantVerifyEmailBody(std::string_view appDomain, std::string_view fullName, std::string_view token) {
  // The arguments follow the order of the text, name before domain, while the parameters have the
  // domain first; both are string views, so a swap would compile. The 48 hours are plain text here
  // and have to be changed together with kApplicantVerifySeconds.
  return fmt::format(
      "Hi {},\n\nWelcome to TallowBrook! Please verify your email address:\n\nhttps://apply.{}/apply/verify-email/{}\n\n"
      "This link expires in 48 hours.\n\n - TallowBrook",
      fullName, appDomain, token);
}

// Returns true once the mail has been handed to the background task, not once it is delivered: a
// failed send appears only in the log. False means that there was no transport and nothing was
// started.
bool sendApplicantVerifyEmail(Handler& h, std::string email, std::string fullName, std::string token) {
  auto sender = transport(h);
  if (!sender) {
    logging::Warn("sendApplicantVerifyEmail: no mail transport", {{"email", maskEmail(email)}});
    return false;
  }
  std::string body = applicantVerifyEmailBody(h.cfg().AppDomain, fullName, token);
  // The task can outlive the request, so it owns what it uses: a shared pointer to the sender and
  // its own address and body, which was built beforehand so that the handler need not be captured.
  // The exception is caught inside, as the request can no longer answer for it.
  runtime::Go("sendApplicantVerifyEmail", [sender, email = std::move(email), body = std::move(body)] {
    try {
      sender->Send(email, "Verify your TallowBrook applicant account", body);
    } catch (const std::exception& e) {
      logging::Warn("sendApplicantVerifyEmail: send failed", {{"email", maskEmail(email)}, {"err", e.what()}});
    }
  });
  return true;
}

// Opening the link changes nothing in the row. It shows the page with the token, and the update
// waits for UIApplicantVerifyEmailConfirm, so a mail program that merely fetches the link does not
// use it up.
void UIApplicantVerifyEmail(Handler& h, http::Request& req, http::Response& res) {
  std::string token = req.Param("token");
  if (token.empty()) token = req.Query("token");
  if (token.empty() || liveVerifyProfile(h, token).empty()) return renderVerify(req, res, false, "");
  renderVerify(req, res, false, token);
}

// Works in two steps: liveVerifyProfile checks the expiry and gives the id, then the update
// repeats the token and the unconfirmed state in its WHERE clause. The address for the steps that
// follow is the one the updated row returns.
void UIApplicantVerifyEmailConfirm(Handler& h, http::Request& req, http::Response& res) {
  const std::string token = req.Param("token");
  const std::string id = token.empty() ? std::string() : liveVerifyProfile(h, token);
  if (id.empty()) return renderVerify(req, res, false, "");
  std::string email;
  try {
    const std::string now = store::FormatTime(h.clock().Now());
    // Conditional on the token still being there: of two confirmations one wins.
    if (!h.DB->QueryRowNoRLS("UPDATE tenant_profiles SET email_verified_at = $2, email_verify_token = NULL, "
                             "email_verify_expires_at = NULL, updated_at = $2 WHERE id = $1::uuid AND "
                             "email_verify_token = $3 AND email_verified_at IS NULL RETURNING email",
                             {id, now, auth::sha256Hex(token)})
             .TryScan(email))
      return renderVerify(req, res, false, "");
  } catch (const std::exception& e) {
    logging::Error("UIApplicantVerifyEmailConfirm: update failed", {{"profile", id}, {"err", e.what()}});
    return renderVerify(req, res, false, "");
  }
  // Only a confirmed address claims the invitations sent to it, and the payment record kept for it.
  linkInviteRefs(h, id, email);
  // The address is already confirmed at this point, so a failure here is logged and the page still
  // reports success.
  try {
    reputation::LinkConfirmedAddress(*h.DB, id, email, h.clock().Now());
  } catch (const std::exception& e) {
    logging::Warn("UIApplicantVerifyEmailConfirm: reputation identity", {{"profile", id}, {"err", e.what()}});
  }
  renderVerify(req, res, true, "");
}

void UIApplicantResendVerifyEmail(Handler& h, http::Request& req, http::Response& res) {
  const std::string& id = req.ctx.profileID;
  if (id.empty()) return uiRedirect(res, req, "/apply/login");
  std::string email, name;
  std::int64_t verified = 0;
  // Optional because the column can be NULL; without an expiry, or with one that does not parse,
  // no waiting time applies and the link is issued.
  std::optional<std::string> expires;
  try {
    if (!h.DB->QueryRowNoRLS("SELECT email, COALESCE(full_name, ''), CASE WHEN email_verified_at IS NULL THEN 0 ELSE 1 "
                             "END, email_verify_expires_at::text FROM tenant_profiles WHERE id = $1::uuid",
                             {id})
             .TryScan(email, name, verified, expires))
      return uiRedirect(res, req, "/apply/dashboard?flashErr=flash.generic_error");
  } catch (const std::exception& e) {
    logging::Error("UIApplicantResendVerifyEmail: read failed", {{"profile", id}, {"err", e.what()}});
    return uiRedirect(res, req, "/apply/dashboard?flashErr=flash.generic_error");
  }
  if (verified) return uiRedirect(res, req, "/apply/dashboard");
  const auto now = h.clock().Now();
  if (expires && !expires->empty()) {
    // The link was issued 48 hours before its expiry.
    if (auto exp = store::ParseTime(*expires)) {
      // The row stores only the expiry, so the time of issue is worked back from it: an expiry of
      // 17 June 12:00 means a link issued on 15 June 12:00. The same constant sets the expiry, so
      // changing it also shifts the issue time worked out for links already stored.
      const auto issued = *exp - std::chrono::seconds(kApplicantVerifySeconds);
      if (now - issued < std::chrono::seconds(kApplicantResendWaitSeconds))
        return uiRedirect(res, req, "/apply/dashboard?flashErr=flash.resend_cooldown");
    }
  }
  // Asked before the new token is stored. The update replaces the fingerprint, so without a
  // transport the earlier link would stop working and no new one would arrive.
  if (!transport(h)) return uiRedirect(res, req, "/apply/dashboard?flashErr=ap.auth.sent_failed");
  std::string token;
  try {
    token = newLinkToken();
    h.DB->ExecNoRLS(
        "UPDATE tenant_profiles SET email_verify_token = $2, email_verify_expires_at = $3 WHERE id = $1::uuid "
        "AND email_verified_at IS NULL",
        {id, auth::sha256Hex(token), store::FormatTime(now + std::chrono::seconds(kApplicantVerifySeconds))});
  } catch (const std::exception& e) {
    logging::Error("UIApplicantResendVerifyEmail: update failed", {{"profile", id}, {"err", e.what()}});
    return uiRedirect(res, req, "/apply/dashboard?flashErr=flash.generic_error");
  }
  // The transport is looked up a second time inside the call and may be gone by then, hence a
  // second check with the same message.
  if (!sendApplicantVerifyEmail(h, email, name, token))
    return uiRedirect(res, req, "/apply/dashboard?flashErr=ap.auth.sent_failed");
  uiRedirect(res, req, "/apply/dashboard?flash=flash.verify_email_resent");
}

// Turns the open invitations for an address into shares of the profile with the landlords who sent
// them. Its callers must have proof of the address first, because whoever holds the profile gains
// these links. Errors are logged and do not reach the caller.
void linkInviteRefs(Handler& h, std::string_view profileID, std::string_view email) {
  struct Invite {
    std::string id, landlordEmail, landlordName;
  };
  // The rows are gathered first, so the reading query is finished before the loop sends its own
  // statements.
  std::vector<Invite> invites;
  try {
    auto rows = h.DB->QueryNoRLS(
        "SELECT id::text, landlord_email, landlord_name FROM invite_refs WHERE lower(tenant_email) = $1 AND used_at IS NULL "
        "ORDER BY created_at",
        {unicodeLower(email)});
    while (rows.Next()) {
      Invite i;
      rows.Scan(i.id, i.landlordEmail, i.landlordName);
      invites.push_back(std::move(i));
    }
  } catch (const std::exception& e) {
    logging::Warn("linkInviteRefs: read failed", {{"profile", std::string(profileID)}, {"err", e.what()}});
    return;
  }
  const std::string now = store::FormatTime(h.clock().Now());
  // A share made here lasts 30 days (24 * 30 = 720 hours), counted from now and not from the day
  // of the invitation.
  const std::string expires = store::FormatTime(h.clock().Now() + std::chrono::hours(24 * 30));
  for (const Invite& i : invites) {
    // Each invitation has a try of its own, so one that fails is logged and the later ones are
    // still handled.
    try {
      h.DB->ExecNoRLS("UPDATE invite_refs SET used_at = $2 WHERE id = $1::uuid", {i.id, now});
      std::string owner;
      // The landlord may have signed up with either address, so both columns are compared; if
      // several owners match, the oldest is taken. Without a match there is no owner to share
      // with, and the loop moves on.
      if (!h.DB->QueryRowNoRLS("SELECT id::text FROM owners WHERE lower(email) = $1 OR lower(google_email) = $1 "
                               "ORDER BY created_at LIMIT 1",
                               {unicodeLower(i.landlordEmail)})
               .TryScan(owner))
        continue;
      std::int64_t live = 0;
      h.DB->QueryRowNoRLS(
              "SELECT COUNT(*) FROM profile_shares WHERE tenant_profile_id = $1::uuid AND owner_id = $2::uuid "
              "AND revoked_at IS NULL",
              {std::string(profileID), owner})
          .Scan(live);
      // Keeps a landlord from getting a second share beside one that is not revoked. With two
      // invitations from the same landlord, the first pass inserts a share, the second counts 1
      // and skips the insert.
      if (live > 0) continue;
      // The id is made here and not by the database because the share token's hash is computed
      // from it and the secret key. In the statement it is $7, the last value of the list,
      // although it fills the first column.
      const std::string shareID = runtime::New();
      h.DB->ExecNoRLS(
          "INSERT INTO profile_shares (id, tenant_profile_id, recipient_email, recipient_name, share_token, "
          "share_type, owner_id, expires_at, initiated_by) VALUES ($7, $1::uuid, $2, $3, $4, 'internal', "
          "$5::uuid, $6, 'tenant')",
          {std::string(profileID), i.landlordEmail, i.landlordName,
           auth::ProfileShareTokenHash(h.cfg().SecretKey, shareID), owner, expires, shareID});
      logging::Info("linked invite ref: created share",
                    {{"profile", std::string(profileID)}, {"owner", owner}, {"landlord", maskEmail(i.landlordEmail)}});
    } catch (const std::exception& e) {
      logging::Warn("linkInviteRefs: invitation not linked", {{"invite", i.id}, {"err", e.what()}});
    }
  }
}

// ---- forgotten password ----

ApplicantResetMail sendApplicantPasswordResetEmail(Handler& h, std::string_view profileID, std::string_view email) {
  // Checked before a token is generated, so that without a transport nothing is stored and the
  // caller learns it from the return value. Failures to store the token or to send the mail leave
  // as exceptions instead.
  auto sender = transport(h);
  if (!sender) {
    logging::Warn("sendApplicantPasswordResetEmail: no mail transport, no reset e-mail sent",
                  {{"profile", std::string(profileID)}});
    return ApplicantResetMail::NoTransport;
  }
  ResetToken t = generateResetToken();
  try {
    // Only the hash is stored; the plain token exists in the mail's link alone. It is stored
    // before the mail goes out, so the link works on arrival.
    storeProfileResetToken(*h.DB, profileID, t.Hash);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("store token: ") + e.what());
  }
  // The name serves only the greeting. If it cannot be read the string stays empty and the mail is
  // sent all the same.
  std::string name;
  try {
    h.DB->QueryRowNoRLS("SELECT COALESCE(full_name, '') FROM tenant_profiles WHERE id = $1::uuid",
                        {std::string(profileID)})
        .TryScan(name);
  } catch (const std::exception& e) {
    logging::Warn("sendApplicantPasswordResetEmail: name not read", {{"err", e.what()}});
  }
  const std::string body =
      mailer::greeting("Hi", name) +
      fmt::format(
          "\n\nYou requested a password reset for your TallowBrook Apply account.\n\nClick the link below to set a new "
          "password (valid for 1 hour):\n\nhttps://apply.{}/apply/reset-password/{}\n\nIf you didn't request this, you can "
          "ignore this email - your password won't change.\n\n - TallowBrook\nhttps://{}",
          h.cfg().AppDomain, t.Token, h.cfg().AppDomain);
  sender->Send(email, "Reset your TallowBrook Apply password", body);
  return ApplicantResetMail::Sent;
}

void UIApplicantForgotPasswordPage(Handler& h, http::Request& req, http::Response& res) {
  render(res, req, [&](html::Html& out) { html::ApplicantForgotPasswordPage(out, req.ctx, "", freshAntispam(h)); });
}

// Antispam, an empty address and a missing transport are answered before the lookup, so none of
// these messages depends on whether the address has an account.
void UIApplicantForgotPasswordSubmit(Handler& h, http::Request& req, http::Response& res) {
  auto page = [&](std::string_view flash) {
    render(res, req,
           [&](html::Html& out) { html::ApplicantForgotPasswordPage(out, req.ctx, flash, freshAntispam(h)); });
  };
  if (std::string why = verifyAntispam(h, req); !why.empty()) {
    logging::Warn("UIApplicantForgotPassword: antispam rejected", {{"reason", why}, {"ip", clientAddress(req)}});
    return page(kTryAgain);
  }
  const std::string email = normalizeAddress(req.FormValue("email"));
  if (email.empty()) return page("Email is required.");
  // Known and unknown addresses get the same page; only a missing transport is said.
  if (!transport(h)) return page(kNotSent);
  if (auto p = profileByEmail(*h.DB, email)) {
    try {
      sendApplicantPasswordResetEmail(h, p->id, email);
    } catch (const std::exception& e) {
      logging::Error("UIApplicantForgotPasswordSubmit: send reset email",
                     {{"email", maskEmail(email)}, {"err", e.what()}});
    }
  }
  // Also reached when the address is unknown or the sending threw an exception; the exception goes
  // to the log and not to the page.
  page("sent");
}

void UIApplicantResetPasswordPage(Handler& h, http::Request& req, http::Response& res) {
  std::string token = req.Param("token");
  if (token.empty()) token = req.Query("token");
  // Stays empty only for a live token, and that decides below whether the form gets the token.
  // Looking at the page does not spend the link.
  std::string_view msg;
  if (token.empty()) msg = "Invalid or missing reset link.";
  else if (!liveResetToken(*h.DB, token)) msg = kInvalidReset;
  render(res, req,
         [&](html::Html& out) { html::ApplicantResetPasswordPage(out, req.ctx, msg, msg.empty() ? token : ""); });
}

// Checks what the visitor can correct first, then looks the token up, hashes the password, spends
// the token and writes the row. No cookie is set here, so the visitor signs in afterwards with the
// new password.
void UIApplicantResetPasswordSubmit(Handler& h, http::Request& req, http::Response& res) {
  const std::string token = req.FormValue("token");
  const std::string password = req.FormValue("password");
  // The second argument is the token to keep in the form: it is passed on while another try with
  // the same link can succeed, and left empty once the link is dead or spent.
  auto page = [&](std::string_view msg, std::string_view keep) {
    render(res, req, [&](html::Html& out) { html::ApplicantResetPasswordPage(out, req.ctx, msg, keep); });
  };
  if (token.empty()) return page("Invalid reset link.", "");
  if (auto msg = auth::validatePassword(password)) return page(*msg, token);
  if (password != req.FormValue("password2")) return page("Passwords do not match.", token);
  auto live = liveResetToken(*h.DB, token);
  if (!live) return page(kInvalidReset, "");
  // Reset tokens can belong to other kinds of account as well. One without a profile is turned
  // away here, before it is spent, so it remains usable where it belongs.
  if (live->ProfileID.empty()) return page("This reset link is not for an Apply account.", "");
  // Hashed before the token is spent, so a failure leaves the link usable.
  std::string hash;
  try {
    hash = hashPassword(password);
  } catch (const std::exception& e) {
    logging::Error("UIApplicantResetPasswordSubmit: bcrypt", {{"err", e.what()}});
    return page(kServerError, token);
  }
  SpentResetToken spent;
  try {
    // The lookup above spent nothing, so the token can have gone in the meantime; an exception
    // here is answered as an invalid link. The id for the update is taken from this result and not
    // from the earlier lookup.
    spent = useResetTokenGeneric(*h.DB, token, ResetAccount::Profile);
  } catch (const std::exception& e) {
    logging::Warn("UIApplicantResetPasswordSubmit: invalid token", {{"err", e.what()}});
    return page(kInvalidReset, "");
  }
  try {
    // A new password ends every session opened with the old one.
    h.DB->ExecNoRLS(
        "UPDATE tenant_profiles SET password_hash = $1, session_generation = session_generation + 1, "
        "updated_at = $3 WHERE id = $2::uuid",
        {hash, spent.ProfileID, store::FormatTime(h.clock().Now())});
  } catch (const std::exception& e) {
    logging::Error("UIApplicantResetPasswordSubmit: update password", {{"err", e.what()}});
    // The token is spent by now, so the form does not get it back and the visitor has to ask for a
    // new link.
    return page(kServerError, "");
  }
  logging::Info("UIApplicantResetPasswordSubmit: password reset", {{"profile_id", spent.ProfileID}});
  page("done", "");
}

}  // namespace handler
