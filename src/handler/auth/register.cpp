// Registration: the shared core, the landlord and property-manager forms, prefill cookies.
#include "handler/auth/register.h"

#include <chrono>

#include "antispam/antispam.h"
#include "auth/input_rules.h"
#include "auth/signed_link.h"
#include "auth/stored_secrets.h"
#include "handler/auth/passwords.h"
#include "handler/guards.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "i18n/i18n.h"
#include "jurisdiction/config.h"
#include "jurisdiction/context.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/auth/auth.h"
#include "templates/auth/register.h"

namespace handler {
namespace {

// Counted from the moment the row is written, so a repeated registration of an unverified address
// starts a new 24 hours.
constexpr auto kVerifyLifetime = std::chrono::hours(24);
// Each try draws a new alias; only a clash with another account's alias leads to a further one.
constexpr int kAliasAttempts = 20;
// The set, read and clear functions below share these names. The e-mail cookie does more than fill
// a field: UIRegister refuses a form whose address differs from it.
constexpr std::string_view kInviteEmailCookie = "tb_invite_email";
constexpr std::string_view kInviteNameCookie = "tb_invite_name";

std::string supportEmail(const runtime::Config& cfg) {
  return cfg.SupportEmail.empty() ? "support@" + cfg.AppDomain : cfg.SupportEmail;
}

std::string deletionMessage(const runtime::Config& cfg) {
  return "This email is associated with an account scheduled for deletion. Please contact " + supportEmail(cfg) +
         " to reactivate.";
}

// Must follow the same edition test as antispamFault: a form drawn without the hidden fields is
// one whose answer is not checked.
html::SafeHtml registerAntispamBlock(const Handler& h) {
  if (h.cfg().IsSelfHosted()) return {};
  return antispam::HiddenFields(antispam::Challenge(h.cfg().SecretKey, h.clock()));
}

// "" when the form passes (always in the self-hosted edition), else the reason.
std::string antispamFault(const Handler& h, const http::Request& req) {
  if (h.cfg().IsSelfHosted()) return "";
  return verifyAntispam(h, req);
}

// Outside the self-hosted edition each drawing makes its own antispam challenge, so a form shown
// again after a refusal carries a new one.
void renderRegisterForm(Handler& h, http::Request& req, http::Response& res, std::string_view errMsg,
                        std::string_view prefillEmail = "", std::string_view prefillName = "",
                        std::string_view invite = "") {
  html::RegisterArgs a{.errMsg = errMsg,
                       .showGoogle = googleEnabled(h.cfg()),
                       .prefillEmail = prefillEmail,
                       .prefillName = prefillName,
                       .antispam = registerAntispamBlock(h),
                       .invite = invite};
  render(res, req, [&](html::Html& out) { html::RegisterPage(out, req.ctx, a); });
}

void renderVerifyPage(http::Request& req, http::Response& res, std::string_view email, std::string_view errMsg = "",
                      std::string_view successMsg = "") {
  render(res, req, [&](html::Html& out) { html::VerifyEmailPage(out, req.ctx, email, errMsg, successMsg); });
}

std::string nameUnreadable() { return input::UnreadableMessage({"full_name", "Full name"}); }

// The switch has no default case, which lets the compiler warn when a fault is added without a
// message. The return after it serves only a value outside the enum.
std::string landlordMessage(const RegistrationCheck& c) {
  switch (c.fault) {
    case RegistrationFault::None: return "";
    case RegistrationFault::AllRequired: return "All fields are required";
    case RegistrationFault::InvalidEmail: return "Please enter a valid email address";
    case RegistrationFault::NameTooLong: return std::string(auth::kNameTooLong);
    case RegistrationFault::NameUnreadable: return nameUnreadable();
    case RegistrationFault::Terms:
      return "You must agree to the Terms and Conditions and Privacy Policy to create an account";
    case RegistrationFault::Mismatch: return "Passwords do not match";
    case RegistrationFault::InviteBound:
      return "This invitation link is bound to a specific email address. Use the original address, or click 'use a "
             "different email' to start fresh.";
    case RegistrationFault::Password: return c.passwordMessage;
  }
  return "";
}

// Texts come from the request's locale, except the name and password messages, which are the same
// ones the landlord form shows.
std::string pmMessage(const http::RequestContext& ctx, const RegistrationCheck& c) {
  switch (c.fault) {
    case RegistrationFault::None: return "";
    case RegistrationFault::AllRequired: return i18n::T(ctx.locale, "pm.reg.err_all_required");
    case RegistrationFault::InvalidEmail: return i18n::T(ctx.locale, "pm.reg.err_invalid_email");
    case RegistrationFault::NameTooLong: return std::string(auth::kNameTooLong);
    case RegistrationFault::NameUnreadable: return nameUnreadable();
    case RegistrationFault::Terms: return i18n::T(ctx.locale, "pm.reg.err_agree_terms");
    case RegistrationFault::Mismatch: return i18n::T(ctx.locale, "pm.reg.err_pw_mismatch");
    case RegistrationFault::InviteBound: return "";  // the property-manager form binds no invitation
    case RegistrationFault::Password: return c.passwordMessage;
  }
  return "";
}

// The password's hash and a fresh verification token; nothing when either fails.
struct Secrets {
  // The hash goes into the account's row. The token itself goes only into the mail, while the row
  // gets its SHA-256.
  std::string hash, token;
};
// A PasswordError (a text over 72 bytes or with a NUL byte, say) ends here as nullopt, so the
// handlers show a general message instead of letting the exception through.
std::optional<Secrets> makeSecrets(std::string_view password) {
  try {
    return Secrets{hashPassword(password), auth::randomToken()};
  } catch (const std::exception& e) {
    logging::Warn("registration: hash or token failed", {{"err", e.what()}});
    return std::nullopt;
  }
}

// A new account registered with a team invitation's code takes it up, when the invitation is
// open, unexpired and addressed to the registered address.
void takeUpInvitation(Handler& h, std::string_view code, std::string_view email, const std::string& newID) {
  // The table holds the hash of the code, so the submitted code is hashed before the comparison.
  const std::string tokenHash = auth::sha256Hex(code);
  std::string id, ownerID, invited, role, expires;
  bool found = false;
  try {
    // The row belongs to the inviting owner, whose id is known only once this lookup has answered,
    // so it cannot run under that owner.
    h.DB->WithAdmin([&](store::Querier& q) {
      found = q.QueryRow(
                   "SELECT id::text, owner_id::text, email, role, expires_at::text FROM owner_invitations "
                   "WHERE token_hash = $1 AND accepted_at IS NULL",
                   {tokenHash})
                  .TryScan(id, ownerID, invited, role, expires);
    });
  } catch (const std::exception&) {
    found = false;
  }
  if (!found) return;
  auto exp = store::ParseTime(expires);
  const auto now = h.clock().Now();
  // An expiry that does not parse counts as expired, and so does one equal to the present moment.
  // Only the invited address is normalized here; the caller must pass the registered one already
  // normalized.
  if (!exp || !(now < *exp) || auth::normalizeEmail(invited) != email) {
    logging::Warn("UIRegister: invite email mismatch or expired",
                  {{"invited", logging::MaskEmails(invited)}, {"registered", logging::MaskEmails(email)}});
    return;
  }
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      const std::string at = store::FormatTime(now);
      // An access row that already exists for this pair takes over the invitation's role and time
      // instead of failing on the conflict.
      q.Exec(
          "INSERT INTO owner_access (owner_id, user_id, role, accepted_at) VALUES ($1::uuid, $2::uuid, $3, $4) "
          "ON CONFLICT (owner_id, user_id) DO UPDATE SET role = EXCLUDED.role, accepted_at = EXCLUDED.accepted_at",
          {ownerID, newID, role, at});
      // The accepted_at condition keeps the time of the first acceptance if the invitation was
      // taken up in the meantime.
      q.Exec("UPDATE owner_invitations SET accepted_at = $2 WHERE id = $1::uuid AND accepted_at IS NULL", {id, at});
    });
  } catch (const std::exception& e) {
    // The account is already stored by now, so a failed grant is logged and the registration
    // carries on without the team access.
    logging::Warn("UIRegister: invite grant failed", {{"invite", id}, {"err", e.what()}});
    return;
  }
  logging::Info("UIRegister: team invite accepted (new user)",
                {{"invite", id}, {"user", newID}, {"owner", ownerID}, {"role", role}});
}

}  // namespace

// Both values are needed; with either one empty the forms are told that Google sign-in is off.
bool googleEnabled(const runtime::Config& cfg) {
  return !cfg.GoogleClientID.empty() && !cfg.GoogleClientSecret.empty();
}

// Gives code outside this file a way to the form, whose drawing function is local to it. Nothing
// is prefilled.
void renderRegisterFormWith(Handler& h, http::Request& req, http::Response& res, std::string_view errMsg) {
  renderRegisterForm(h, req, res, errMsg);
}

// ---- the core ----

RegistrationForm readRegistrationForm(const http::Request& req) {
  const http::Values& f = req.PostForm();
  // The address is normalized and the name trimmed, but the passwords stay exactly as typed, since
  // a space may be part of one. "on" is what a browser sends for a ticked checkbox that has no
  // value of its own.
  return {auth::normalizeEmail(f.Get("email")), std::string(auth::trimSpace(f.Get("full_name"))), f.Get("password"),
          f.Get("confirm_password"), f.Get("agree_terms") == "on"};
}

// The first fault found is the one reported, so the order below decides which message a form with
// several faults gets. The form must come from readRegistrationForm, because the address is
// compared here as already normalized.
RegistrationCheck checkRegistration(const RegistrationForm& f, std::string_view boundEmail) {
  if (f.email.empty() || f.fullName.empty() || f.password.empty() || f.confirm.empty())
    return {RegistrationFault::AllRequired, ""};
  if (!auth::isValidEmail(f.email)) return {RegistrationFault::InvalidEmail, ""};
  // The limit counts bytes, not letters: a name of ten "ā" counts as 20, since each takes two
  // bytes in UTF-8.
  if (f.fullName.size() > auth::kMaxNameBytes) return {RegistrationFault::NameTooLong, ""};
  if (!input::ValidUTF8(f.fullName)) return {RegistrationFault::NameUnreadable, ""};
  if (!f.agreedTerms) return {RegistrationFault::Terms, ""};
  if (f.password != f.confirm) return {RegistrationFault::Mismatch, ""};
  // An empty boundEmail binds nothing. Otherwise both sides are compared in normalized form, so a
  // different spelling of the same address that normalizes alike still passes.
  if (!boundEmail.empty() && auth::normalizeEmail(boundEmail) != f.email) return {RegistrationFault::InviteBound, ""};
  // Runs last, so the password rule's own message appears only when the rest of the form is in
  // order.
  if (auto msg = auth::validatePassword(f.password)) return {RegistrationFault::Password, *msg};
  return {};
}

// Four letters from a to z give 26^4 = 456,976 aliases. A byte of 200 gives 200 % 26 = 18, the
// letter "s". Nothing here checks that the alias is free; insertNewOwner learns that from the
// database's unique constraint.
std::string drawEmailAlias() {
  unsigned char b[4];
  runtime::RandomBytes(b, sizeof b);
  std::string alias(4, 'a');
  for (int i = 0; i < 4; ++i) alias[i] = static_cast<char>('a' + b[i] % 26);
  return alias;
}

// Decides by the address: an unknown one is inserted, an unverified account is overwritten, and a
// verified one or one awaiting deletion is left untouched. Database errors are logged and come
// back as Stored::Failed, not as exceptions.
StoreResult storeRegistration(store::Store& db, const runtime::Clock& clock, const NewAccount& a) {
  const auto nowTP = clock.Now();
  const std::string now = store::FormatTime(nowTP), expires = store::FormatTime(nowTP + kVerifyLifetime);
  std::string id;
  bool verified = false, deletion = false;
  try {
    // The owner's id is not known yet, so this reads outside the per-owner row security. Only the
    // column is lowered in the query, so a.email must already be in lower case.
    if (!db.QueryRowNoRLS("SELECT id::text, email_verified_at IS NOT NULL, deletion_requested_at IS NOT NULL "
                          "FROM owners WHERE lower(email) = $1",
                          {a.email})
             .TryScan(id, verified, deletion))
      id.clear();
  } catch (const std::exception& e) {
    logging::Warn("registration: lookup failed", {{"err", e.what()}});
    // A failed lookup goes on as if the address were free. If it is in fact taken, the insert
    // meets the unique constraint and the result is Stored::Failed, with no existing row changed.
    id.clear();
  }
  if (!id.empty()) {
    // Tested before verified, so an account that is both reports the pending deletion.
    if (deletion) return {Stored::DeletionPending, id};
    if (verified) return {Stored::AlreadyVerified, id};
    // The newest submission replaces the earlier one whole: its name, its password and its link.
    std::int64_t changed = 0;
    try {
      db.WithOwner(id, [&](store::Querier& q) {
        // The owner may follow the earlier link between the lookup and this update. The repeated
        // email_verified_at condition then matches no row, changed stays 0, and the verified
        // account keeps its password. password_peppered is set to 0 because the hash was made from
        // the password itself, not from pepperPassword's text.
        changed = q.Exec(
            "UPDATE owners SET full_name = $2, password_hash = $3, password_peppered = 0, email_verify_token = $4, "
            "email_verify_expires_at = $5, updated_at = $6 WHERE id = $1::uuid AND email_verified_at IS NULL",
            {id, a.fullName, a.passwordHash, a.tokenHash, expires, now});
      });
    } catch (const std::exception& e) {
      logging::Warn("registration: refresh failed", {{"owner", id}, {"err", e.what()}});
      return {Stored::Failed, id};
    }
    return {changed == 1 ? Stored::Refreshed : Stored::AlreadyVerified, id};
  }

  InsertResult ins = insertNewOwner(db, clock, a);
  // Both EmailTaken and Failed become Stored::Failed here, with an empty owner id.
  return {ins.outcome == Inserted::Created ? Stored::Created : Stored::Failed, ins.ownerID};
}

// Serves accounts with a password and accounts with a Google id. With a Google id the row is
// verified from the start and takes a.email as google_email; without a token it has no
// verification expiry.
InsertResult insertNewOwner(store::Store& db, const runtime::Clock& clock, const NewAccount& a) {
  auto orNull = [](const std::string& v) { return v.empty() ? store::Arg(nullptr) : store::Arg(v); };
  const auto nowTP = clock.Now();
  const std::string now = store::FormatTime(nowTP), expires = store::FormatTime(nowTP + kVerifyLifetime);
  // Made here and not by the database, because WithOwner needs the id before the row exists. It
  // stays the same through all tries.
  const std::string newID = runtime::New();
  std::optional<signupsource::Source> src;
  for (int attempt = 0; attempt < kAliasAttempts; ++attempt) {
    // Asked for only when a row is about to be inserted, so a refreshed account keeps its first
    // source. Once a source has been read, later tries reuse it.
    if (!src && a.attribution) src = a.attribution();
    auto text = [](const std::optional<std::string>& v) { return store::Arg(v); };
    std::optional<std::string> label, ref, us, um, uc;
    if (src) label = src->Label, ref = src->Referrer, us = src->UTMSource, um = src->UTMMedium, uc = src->UTMCampaign;
    if (!a.sourceLabel.empty()) {
      // A fixed label replaces the source's own label but leaves its referrer and UTM values
      // alone. With no source at all, those four become empty strings, whereas without a fixed
      // label they would be NULL.
      label = a.sourceLabel;
      if (!src) ref = us = um = uc = std::string();
    }
    try {
      db.WithOwner(newID, [&](store::Querier& q) {
        // There are 23 columns but 22 arguments, because $19 fills both created_at and updated_at.
        // A column added in the middle shifts the numbers of the arguments after it.
        q.Exec(
            "INSERT INTO owners (id, email, full_name, phone, nzbn, password_hash, terms_agreed_at, email_verify_token, "
            "email_verify_expires_at, country, jurisdiction, account_type, email_alias, signup_source, "
            "signup_referrer, signup_utm_source, signup_utm_medium, signup_utm_campaign, created_at, updated_at, "
            "google_id, google_email, email_verified_at) "
            "VALUES ($1::uuid, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $19, "
            "$20, $21, $22)",
            {newID,
             a.email,
             a.fullName,
             text(a.phone),
             text(a.nzbn),
             orNull(a.passwordHash),
             a.termsAgreed ? store::Arg(now) : store::Arg(nullptr),
             orNull(a.tokenHash),
             a.tokenHash.empty() ? store::Arg(nullptr) : store::Arg(expires),
             a.country,
             a.jurisdiction,
             a.accountType,
             drawEmailAlias(),
             text(label),
             text(ref),
             text(us),
             text(um),
             text(uc),
             now,
             orNull(a.googleID),
             a.googleID.empty() ? store::Arg(nullptr) : store::Arg(a.email),
             a.googleID.empty() ? store::Arg(nullptr) : store::Arg(now)});
      });
      return {Inserted::Created, newID};
    } catch (const store::UniqueViolation&) {
      // Either the address was registered meanwhile, or another account holds the alias drawn.
      bool taken = true;
      try {
        int one = 0;
        // With no Google id the second comparison is against NULL, which is never true in SQL, so
        // the address alone decides. Finding no row means the alias clashed, and the loop draws
        // another.
        taken = db.QueryRowNoRLS("SELECT 1 FROM owners WHERE lower(email) = $1 OR google_id = $2",
                                 {a.email, a.googleID.empty() ? store::Arg(nullptr) : store::Arg(a.googleID)})
                    .TryScan(one);
      } catch (const std::exception&) {
        // When the check itself fails, the address counts as taken, which ends the loop instead of
        // trying again against a failing database.
        taken = true;
      }
      if (taken) return {Inserted::EmailTaken, ""};
    } catch (const std::exception& e) {
      logging::Warn("registration: insert failed", {{"err", e.what()}});
      return {Inserted::Failed, ""};
    }
  }
  logging::Error("registration: no free e-mail alias", {{"attempts", std::to_string(kAliasAttempts)}});
  return {Inserted::Failed, ""};
}

// ---- prefill cookies ----

void setInvitePrefillCookies(http::Response& res, std::string_view email, std::string_view name) {
  for (auto [cookie, value] : {std::pair{kInviteEmailCookie, email}, std::pair{kInviteNameCookie, name}}) {
    http::Cookie c;
    c.name = std::string(cookie);
    // A name can hold spaces, semicolons or letters outside ASCII, which a cookie value cannot
    // carry as they are. readInvitePrefillCookies reverses the escaping.
    c.value = http::QueryEscape(value);
    c.path = "/";
    c.maxAge = static_cast<int>(auth::kPrefillLifetime);
    c.secure = c.httpOnly = true;
    // Lax lets the browser send the cookies when someone arrives from a link in a mail or on
    // another site, where Strict would hold them back.
    c.sameSite = http::SameSite::Lax;
    res.SetCookie(c);
  }
}

PrefillCookies readInvitePrefillCookies(const http::Request& req) {
  auto read = [&](std::string_view name) {
    auto v = req.Cookie(name);
    if (!v) return std::string();
    // A value that cannot be unescaped reads as empty, just like a missing cookie, so it neither
    // fills nor binds the form.
    return http::Unescape(*v, true).value_or("");
  };
  return {read(kInviteEmailCookie), read(kInviteNameCookie)};
}

void clearInvitePrefillCookies(http::Response& res) {
  for (auto cookie : {kInviteEmailCookie, kInviteNameCookie}) {
    http::Cookie c;
    c.name = std::string(cookie);
    // The path must equal the one used when setting: browsers identify a cookie by name, domain
    // and path, and would otherwise keep the old one.
    c.path = "/";
    c.maxAge = -1;
    c.secure = c.httpOnly = true;
    c.sameSite = http::SameSite::Lax;
    res.SetCookie(c);
  }
}

std::string flywheelInviteURL(const Handler& h, std::string_view code, std::string_view email, std::string_view name) {
  // Callers must be ready for an empty string, which means that no link can be built without a
  // configured domain.
  if (!h.Cfg || h.Cfg->AppDomain.empty()) return "";
  const std::string tok = auth::invitePrefillToken(h.Cfg->SecretKey, email, name, h.clock());
  const std::string base = "https://" + h.Cfg->AppDomain;
  if (!code.empty()) return base + "/invite/" + std::string(code) + "/" + tok;
  return base + "/register/prefill/" + tok;
}

// ---- pages ----

bool registrationsClosed(Handler& h, http::Request& req, http::Response& res) {
  // The self-hosted edition is closed whatever the setting says. A true result means the page has
  // already been rendered, so the caller must return at once.
  if (h.cfg().RegistrationsEnabled && !h.cfg().IsSelfHosted()) return false;
  render(res, req, [&](html::Html& out) { html::RegistrationClosedPage(out, req.ctx); });
  return true;
}

void UIRegisterPage(Handler& h, http::Request& req, http::Response& res) {
  if (registrationsClosed(h, req, res)) return;
  signupsource::SetCookie(res, req);
  const std::string invite = req.Query("invite");
  std::string email = req.Query("email"), name;
  // An address in the query wins over the cookies. The name then stays empty, so one person's name
  // is not put beside another's address.
  if (email.empty()) {
    PrefillCookies c = readInvitePrefillCookies(req);
    email = c.email;
    name = c.name;
  }
  // While the e-mail cookie exists, UIRegister refuses every other address; this is the way out of
  // that. The redirect makes the browser ask again without the cookies and without the query.
  if (req.Query("clear_prefill") == "1") {
    clearInvitePrefillCookies(res);
    res.Redirect("/register", 303);
    return;
  }
  renderRegisterForm(h, req, res, "", email, name, invite);
}

void UIRegisterWithRefPage(Handler& h, http::Request& req, http::Response& res) {
  if (registrationsClosed(h, req, res)) return;
  signupsource::SetCookie(res, req);
  std::string email, name;
  try {
    std::optional<std::string> n;
    // The address found here only fills the field. No cookie is set, so the visitor may register
    // with a different one. An unknown token or a failed query opens the form empty.
    if (h.DB->QueryRowNoRLS("SELECT tenant_email, tenant_name FROM invite_refs WHERE token = $1",
                            {auth::ShareTokenHash(req.Param("token"))})
            .TryScan(email, n))
      name = n.value_or("");
  } catch (const std::exception&) {
    email.clear();
    name.clear();
  }
  renderRegisterForm(h, req, res, "", email, name);
}

void UIRegisterPrefillOnly(Handler& h, http::Request& req, http::Response& res) {
  try {
    // The signed link carries the address and name itself, so no database lookup is needed.
    // Storing them as cookies also binds the later registration to that address.
    auth::Prefill p = auth::verifyInvitePrefillToken(h.cfg().SecretKey, req.Param("token"), h.clock());
    setInvitePrefillCookies(res, p.email, p.name);
  } catch (const auth::SignedLinkError&) {
    // A link that does not verify sets nothing; the form opens empty.
  }
  res.Redirect("/register", 303);
}

void UIRegister(Handler& h, http::Request& req, http::Response& res) {
  if (registrationsClosed(h, req, res)) return;
  auto refuse = [&](std::string_view msg) { renderRegisterForm(h, req, res, msg); };
  // The precise reason goes only to the log; the visitor sees a general text.
  if (std::string why = antispamFault(h, req); !why.empty()) {
    logging::Warn("UIRegister: antispam rejected", {{"reason", why}, {"ip", req.remoteAddr}});
    refuse("Please try again.");
    return;
  }
  const RegistrationForm f = readRegistrationForm(req);
  const RegistrationCheck check = checkRegistration(f, readInvitePrefillCookies(req).email);
  if (check.fault != RegistrationFault::None) {
    refuse(landlordMessage(check));
    return;
  }
  // bcrypt is slow by design, so it waits until the form has passed the cheaper checks. It also
  // runs before the address is looked up, so known and unknown addresses alike bear its cost.
  auto secrets = makeSecrets(f.password);
  if (!secrets) {
    refuse("Could not process registration");
    return;
  }
  // The page's country decides: Australia registers in Queensland until the owner says otherwise.
  std::string country = req.PostForm().Get("reg_country");
  // Only the two supported codes are taken from the form. For "FR", the country of the request's
  // context is used: AU leads to QLD, and anything else to NZ.
  if (country != "AU" && country != "NZ") country = jurisdiction::FromContext(req.ctx).Country;
  const jurisdiction::Config& regJur = jurisdiction::GetByCode(country == "AU" ? "QLD" : "NZ");
  // The attribution lambda holds references to this call's locals, which is sound because
  // storeRegistration calls it before returning and does not keep it.
  NewAccount a{.email = f.email,
               .fullName = f.fullName,
               .passwordHash = secrets->hash,
               .tokenHash = auth::sha256Hex(secrets->token),
               .country = regJur.Country,
               .jurisdiction = regJur.Code,
               .accountType = "landlord",
               .attribution = [&] { return signupsource::Read(res, req, h.cfg().AppDomain); },
               .sourceLabel = ""};
  StoreResult r = storeRegistration(*h.DB, h.clock(), a);
  switch (r.outcome) {
    case Stored::DeletionPending: refuse(deletionMessage(h.cfg())); return;
    // No mail goes out, yet the same verify page follows, so that page does not reveal that the
    // address already has a verified account.
    case Stored::AlreadyVerified:
    case Stored::Failed: break;
    // The mail follows the store, since its link can work only once the row holds the hash of this
    // token.
    case Stored::Refreshed: startVerificationEmail(h, f.email, secrets->token); break;
    case Stored::Created: {
      // Only a newly created account takes up an invitation; the owner id it needs comes from the
      // insert.
      if (const std::string invite = req.PostForm().Get("invite"); !invite.empty())
        takeUpInvitation(h, invite, f.email, r.ownerID);
      startVerificationEmail(h, f.email, secrets->token);
      // Left in place, the cookies would fill in and bind the next registration made in this
      // browser.
      clearInvitePrefillCookies(res);
      break;
    }
  }
  renderVerifyPage(req, res, f.email);
}

// ---- the property-manager host ----

namespace {
void renderPMForm(Handler& h, http::Request& req, http::Response& res, std::string_view errMsg) {
  const runtime::Config& cfg = h.cfg();
  // The link is absolute and on AppDomain because this form is served from the property-manager
  // host. The mode in the query tells the Google sign-in which form it came from.
  const std::string google = "https://" + cfg.AppDomain + "/auth/google?mode=pm_register";
  const html::SafeHtml spam = registerAntispamBlock(h);
  render(res, req, [&](html::Html& out) {
    html::PMRegisterPage(out, req.ctx, errMsg, googleEnabled(cfg), google, spam, cfg.AppDomain);
  });
}
}  // namespace

void UIPMPublicRegisterPage(Handler& h, http::Request& req, http::Response& res) {
  if (registrationsClosed(h, req, res)) return;
  signupsource::SetCookie(res, req);
  renderPMForm(h, req, res, "");
}

// Takes the same steps as UIRegister, but reads no invitation or prefill cookies and fixes the
// country and jurisdiction to NZ.
void UIPMPublicRegister(Handler& h, http::Request& req, http::Response& res) {
  if (registrationsClosed(h, req, res)) return;
  if (std::string why = antispamFault(h, req); !why.empty()) {
    logging::Warn("UIPMPublicRegister: antispam rejected", {{"reason", why}, {"ip", req.remoteAddr}});
    renderPMForm(h, req, res, "Please try again.");
    return;
  }
  const RegistrationForm f = readRegistrationForm(req);
  // The empty bound address switches off the invitation check, which is why pmMessage needs no
  // text for that fault.
  const RegistrationCheck check = checkRegistration(f, "");
  if (check.fault != RegistrationFault::None) {
    renderPMForm(h, req, res, pmMessage(req.ctx, check));
    return;
  }
  auto secrets = makeSecrets(f.password);
  if (!secrets) {
    renderPMForm(h, req, res, i18n::T(req.ctx.locale, "pm.reg.err_generic"));
    return;
  }
  // The fixed source label is stored in place of the label the visitor's source carries; the
  // referrer and UTM values are still kept.
  NewAccount a{.email = f.email,
               .fullName = f.fullName,
               .passwordHash = secrets->hash,
               .tokenHash = auth::sha256Hex(secrets->token),
               .country = "NZ",
               .jurisdiction = "NZ",
               .accountType = "pm",
               .attribution = [&] { return signupsource::Read(res, req, h.cfg().AppDomain); },
               .sourceLabel = "pm_subdomain"};
  StoreResult r = storeRegistration(*h.DB, h.clock(), a);
  switch (r.outcome) {
    case Stored::DeletionPending: renderPMForm(h, req, res, deletionMessage(h.cfg())); return;
    // As on the landlord form, the visitor gets the verify page although no mail is sent.
    case Stored::AlreadyVerified:
    case Stored::Failed: break;
    case Stored::Refreshed: startVerificationEmail(h, f.email, secrets->token); break;
    case Stored::Created:
      startVerificationEmail(h, f.email, secrets->token);
      logging::Info("UIPMPublicRegister: new PM account created",
                    {{"id", r.ownerID}, {"email", logging::MaskEmails(f.email)}});
      break;
  }
  renderVerifyPage(req, res, f.email);
}

}  // namespace handler
