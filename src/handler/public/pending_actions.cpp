// E-mail-confirmed actions: storage, the confirmation mail, the registry, the link's pages and the
// account opened from a confirmed enquiry.
#include "handler/public/pending_actions.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <tuple>
#include <utility>

#include "auth/input_rules.h"
#include "auth/signed_link.h"
#include "handler/auth/forgot_password.h"
#include "handler/helpers.h"
#include "handler/mail/mail.h"
#include "handler/portals/applicant_auth.h"
#include "i18n/i18n.h"
#include "mailer/mailer.h"
#include "mailer/wording.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/public/pending_actions.h"

namespace handler {
namespace {

// Written by registerPendingKind at start only; read-only while requests are served.
std::map<std::string, PendingKind, std::less<>>& kinds() {
  // The map is built on the first call, so a registration made during program start finds it ready
  // whatever the order of static initialisation. The transparent std::less<> lets kindOf search
  // with a string_view without building a string.
  static std::map<std::string, PendingKind, std::less<>> m;
  return m;
}

// The pointer stays good when other kinds are added, because std::map does not move its nodes. For
// an unregistered kind it is null: the confirm page then falls back to general texts, while a
// release answers 500.
const PendingKind* kindOf(std::string_view kind) {
  auto it = kinds().find(kind);
  return it == kinds().end() ? nullptr : &it->second;
}

// Forged, expired and spent links all get this one page, so the answer does not tell which it was.
// Reset first drops anything already written to the response.
void expired(http::Request& req, http::Response& res) {
  res.Reset();
  render(res, req, [&](html::Html& out) { html::VerifiedActionExpiredPage(out, req.ctx); });
  res.status = 200;
}

// Reset comes first because a releaser may have filled part of the response before it threw;
// without it that text or its headers could mix with the error.
void plain(http::Response& res, int status, std::string body) {
  res.Reset();
  res.status = status;
  res.headers.Set("Content-Type", "text/plain; charset=utf-8");
  res.body = std::move(body);
}

// The check and the mark are one statement, so when two posts race for a link one gets the id back
// and the other gets no row. Here $2 is the current time, used both as the consumption stamp and
// as the expiry test.
constexpr std::string_view kClaim =
    "UPDATE pending_verified_actions SET consumed_at = $2 WHERE id = $1 AND consumed_at IS NULL AND expires_at > $2 "
    "RETURNING id";

}  // namespace

// Registering a kind a second time replaces its earlier entry.
void registerPendingKind(std::string kind, PendingKind k) { kinds()[std::move(kind)] = std::move(k); }

// The "pa:" prefix marks what the token is for, and loadPendingAction refuses a payload without
// it. The token's 24 hours run from this call while the row's run from its creation, and both must
// hold, so building a link again later does not lengthen the action's life.
std::string pendingActionLink(const Handler& h, std::string_view actionID) {
  const std::string base = h.cfg().PublicBase();
  if (base.empty()) return "";
  return base + "/confirm/" +
         auth::pmSignedToken(h.cfg().SecretKey, "pa:" + std::string(actionID), kPendingActionSeconds, h.clock());
}

std::optional<PMEnquiryPayload> decodePMEnquiryPayload(const std::string& json) {
  try {
    auto j = nlohmann::json::parse(json);
    // An absent field becomes an empty string, but one of the wrong type throws and ends in
    // nullopt: {"n":"Lee"} gives a name and three empty fields, while {"n":5} or a bare array
    // gives nothing.
    if (!j.is_object()) return std::nullopt;
    return PMEnquiryPayload{j.value("pm", ""), j.value("n", ""), j.value("e", ""), j.value("r", "")};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string encodePMEnquiryPayload(const PMEnquiryPayload& p) {
  nlohmann::json j = {{"n", p.name}, {"e", p.email}, {"r", p.role}};
  // Left out when empty; decoding turns the missing key back into an empty string, so the round
  // trip keeps the value.
  if (!p.pmName.empty()) j["pm"] = p.pmName;
  return j.dump();
}

PendingCreated createPendingAction(Handler& h, const PendingActionRequest& r, std::string* outID) {
  const std::string email = auth::normalizeEmail(r.email);
  if (!auth::isValidEmail(email)) throw std::runtime_error("createPendingAction: invalid verify email");
  if (h.cfg().PublicBase().empty()) {
    logging::Warn("createPendingAction: no public address configured", {{"kind", r.kind}});
    return PendingCreated::NotConfigured;
  }
  // One clock reading serves the counting window, created_at and expires_at, so the stored life is
  // exactly kPendingActionSeconds.
  const auto now = h.clock().Now();
  // The hour slides with the clock and is not a calendar hour. Consumed actions still count, since
  // neither query looks at consumed_at.
  const std::string hourAgo = store::FormatTime(now - std::chrono::hours(1));
  // Plain equality on the stored columns, so the (verify_email, created_at) and
  // (created_ip, created_at) indexes serve both counts.
  std::int64_t forAddress = 0, forClient = 0;
  h.DB->QueryRowNoRLS("SELECT COUNT(*) FROM pending_verified_actions WHERE verify_email = $1 AND created_at > $2",
                      {email, hourAgo})
      .Scan(forAddress);
  // Skipped when the address is already over its share or no client address is known; forClient
  // then stays 0 and cannot limit.
  if (forAddress < kPendingPerAddress && !r.clientIP.empty())
    h.DB->QueryRowNoRLS("SELECT COUNT(*) FROM pending_verified_actions WHERE created_ip = $1 AND created_at > $2",
                        {r.clientIP, hourAgo})
        .Scan(forClient);
  // The counts do not include the action being asked for, hence >=: with three rows for an address
  // the fourth request is refused, and with eight from a client the ninth.
  if (forAddress >= kPendingPerAddress || forClient >= kPendingPerClient) {
    logging::Warn("createPendingAction: rate limited", {{"kind", r.kind},
                                                        {"email", maskEmail(email)},
                                                        {"per", forAddress >= kPendingPerAddress ? "email" : "ip"}});
    return PendingCreated::Limited;
  }
  const std::string id = runtime::New();
  try {
    h.DB->ExecNoRLS(
        "INSERT INTO pending_verified_actions (id, kind, verify_email, payload, created_ip, created_at, "
        "expires_at) VALUES ($1, $2, $3, $4, $5, $6, $7)",
        {id, r.kind, email, r.payload, r.clientIP.empty() ? std::optional<std::string>() : r.clientIP,
         store::FormatTime(now), store::FormatTime(now + std::chrono::seconds(kPendingActionSeconds))});
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("createPendingAction: insert: ") + e.what());
  }
  // Set before any of the returns below, so a caller that carries the link in its own mail has the
  // id to build it from.
  if (outID) *outID = id;
  const std::string link = pendingActionLink(h, id);
  http::RequestContext ctx;
  ctx.locale = "en";
  if (r.mail == PendingActionRequest::Mail::CallerCarriesLink) return PendingCreated::Created;
  const std::string greeting = mailer::greeting("Hi", r.name);
  // The mail states the life in hours: 86400 / 3600 = 24.
  std::string htmlBody = html::PendingActionEmailHTML(ctx, greeting, r.intro, link, kPendingActionSeconds / 3600);
  std::string text = greeting + "\n\n" + r.intro + "\n\n" + link + "\n\n" +
                     i18n::Tf("en", "verify.email_expires", kPendingActionSeconds / 3600) + "\n\n" +
                     i18n::T("en", "verify.email_ignore");
  auto sender = mailSender(h, "pending_action");
  // Created speaks of the stored row, not of a delivered mail, so a missing transport is only
  // logged.
  if (!sender) {
    logging::Warn("createPendingAction: no mail transport, confirmation not sent", {{"kind", r.kind}});
    return PendingCreated::Created;
  }
  // Everything is captured by value, the sender included, because r and these locals may be gone
  // when the task runs. The caller has its answer by then, so a failed send can only be logged.
  runtime::Go("createPendingAction: mail",
              [sender, email, subject = r.subject, htmlBody = std::move(htmlBody), text = std::move(text)] {
                try {
                  sender->SendHTML(email, subject, htmlBody, text);
                } catch (const std::exception& e) {
                  logging::Error("createPendingAction: send failed", {{"email", maskEmail(email)}, {"err", e.what()}});
                }
              });
  return PendingCreated::Created;
}

std::optional<PendingAction> loadPendingAction(Handler& h, std::string_view token) {
  std::string payload;
  try {
    payload = auth::pmVerifySignedToken(h.cfg().SecretKey, token, h.clock());
  } catch (const auth::SignedLinkError&) {
    return std::nullopt;
  }
  // A token may carry a valid signature and still belong to another use, such as one signed over
  // "demo"; only "pa:" payloads name an action.
  if (payload.rfind("pa:", 0) != 0) return std::nullopt;
  PendingAction a;
  a.id = store::NormalizeID(payload.substr(3));
  try {
    // The row is checked as well as the token, since a signature cannot show that the action was
    // consumed. This is only a read and reserves nothing: whoever acts on the result must still
    // win kClaim.
    if (!h.DB->QueryRowNoRLS("SELECT kind, verify_email, payload FROM pending_verified_actions WHERE id = $1 AND "
                             "consumed_at IS NULL AND expires_at > $2",
                             {a.id, store::FormatTime(h.clock().Now())})
             .TryScan(a.kind, a.verifyEmail, a.payload))
      return std::nullopt;
  } catch (const std::exception& e) {
    // A failed read looks like a dead link to the visitor; the log line is what tells the two
    // apart.
    logging::Warn("pending action: read failed", {{"err", e.what()}});
    return std::nullopt;
  }
  return a;
}

void UIVerifyActionConfirm(Handler& h, http::Request& req, http::Response& res) {
  const std::string token = req.Param("token");
  auto a = loadPendingAction(h, token);
  if (!a) return expired(req, res);
  const PendingKind* k = kindOf(a->kind);
  html::ConfirmPageArgs args;
  // An unregistered kind, or one with an empty key, still gets a page with the general wording.
  args.blurbKey = k && !k->confirmKey.empty() ? k->confirmKey : "verify.confirm_generic";
  args.titleKey = k && !k->titleKey.empty() ? k->titleKey : "verify.confirm_title";
  args.token = token;
  // Only an enquiry has a payload this page can read. If it does not decode, both fields stay
  // empty and the page is still shown.
  if (a->kind == kPMEnquiryKind)
    if (auto p = decodePMEnquiryPayload(a->payload)) {
      args.pmName = p->pmName;
      args.role = p->role;
    }
  try {
    render(res, req, [&](html::Html& out) { html::VerifiedActionConfirmPage(out, req.ctx, args); });
  } catch (const std::exception& e) {
    logging::Error("UIVerifyActionConfirm: render", {{"err", e.what()}});
  }
}

void UIVerifyActionRelease(Handler& h, http::Request& req, http::Response& res) {
  auto a = loadPendingAction(h, req.Param("token"));
  if (!a) return expired(req, res);
  const PendingKind* k = kindOf(a->kind);
  auto fail = [&] { plain(res, 500, i18n::T(req.ctx.locale, "verify.error_generic")); };
  if (!k || !k->release) {
    // Nothing can carry it out: the action stays pending and the link keeps working.
    logging::Error("UIVerifyActionRelease: no releaser for kind", {{"kind", a->kind}});
    return fail();
  }
  // Set inside the transaction but not undone by its rollback, so the catch can tell a failure
  // before the claim (expired page) from one in the releaser or the commit (500).
  bool claimed = false;
  PendingAfterCommit after;
  try {
    h.DB->WithAdmin([&](store::Querier& tx) {
      std::string id;
      // No row means another post spent the link, or it expired, after loadPendingAction read it.
      if (!tx.QueryRow(kClaim, {a->id, store::FormatTime(h.clock().Now())}).TryScan(id)) return;
      claimed = true;
      // Run only after the claim succeeded and in the same transaction, so the releaser's writes
      // and the spent link are committed or rolled back together.
      after = k->release(h, tx, req, res, a->payload);
    });
  } catch (const std::exception& e) {
    // The claim rolled back with the releaser's writes.
    if (!claimed) return expired(req, res);
    logging::Error("UIVerifyActionRelease: releaser failed", {{"kind", a->kind}, {"err", e.what()}});
    return fail();
  }
  if (!claimed) return expired(req, res);
  // Runs once the claim is committed, so mail sent here cannot announce work that was rolled back.
  // The function is empty when the releaser wrote the page itself.
  if (after) after(req, res);
}

namespace {

void pendingActionsSentPage(http::Request& req, http::Response& res, bool existing, std::string_view email,
                            std::string_view role, bool mailed, std::string_view forgotURL) {
  res.Reset();
  render(res, req, [&](html::Html& out) {
    html::VerifiedActionSpinupSentPage(out, req.ctx, existing, email, role, mailed, forgotURL);
  });
}

}  // namespace

namespace {

// The account of a confirmed enquiry's address, made in the transaction that spends the link, so a
// failed insert leaves the link as it was: the owner (role "landlord") or the applicant profile
// (role "tenant") already there under the address in any letter case, or a new one. Returns its id
// and whether it was there.
std::pair<std::string, bool> spinupAccount(Handler& h, store::Querier& tx, const std::string& role,
                                           const std::string& email, const std::string& name) {
  std::string id;
  const std::string now = store::FormatTime(h.clock().Now());
  if (role == "landlord") {
    // Only the column is lowered because the caller passes a normalised address. If several rows
    // match, the oldest is used, and it is left unchanged.
    if (tx.QueryRow("SELECT id::text FROM owners WHERE lower(email) = $1 ORDER BY created_at LIMIT 1", {email})
            .TryScan(id))
      return {id, true};
    id = runtime::New();
    // The spin-up button says that pressing it agrees to the Terms and the Privacy Policy.
    tx.Exec(
        "INSERT INTO owners (id, email, full_name, account_type, terms_agreed_at, email_verified_at, "
        "signup_source) VALUES ($1, $2, $3, 'landlord', $4, $4, 'pm_enquiry_spinup')",
        {id, email, name, now});
    return {id, false};
  }
  if (tx.QueryRow("SELECT id::text FROM tenant_profiles WHERE lower(email) = $1 ORDER BY created_at LIMIT 1", {email})
          .TryScan(id))
    return {id, true};
  // Following the link proved the address, so the profile starts out verified. The database makes
  // this id and RETURNING hands it back, whereas the owner branch makes its own.
  tx.QueryRow(
        "INSERT INTO tenant_profiles (email, full_name, email_verified_at) VALUES ($1, $2, $3) RETURNING id::text",
        {email, name, now})
      .Scan(id);
  return {id, false};
}

}  // namespace

// Uses the same kClaim as the release, so one link either runs its releaser or opens an account,
// not both. The checks on kind, payload, address and role come before the claim, so a refusal
// there leaves the link unspent.
void UIVerifyActionSpinup(Handler& h, http::Request& req, http::Response& res) {
  auto a = loadPendingAction(h, req.Param("token"));
  if (!a || a->kind != kPMEnquiryKind) return expired(req, res);
  auto p = decodePMEnquiryPayload(a->payload);
  if (!p) {
    logging::Error("UIVerifyActionSpinup: unmarshal", {{"err", "payload is not an enquiry"}});
    return plain(res, 500, "server error");
  }
  // The account is for the address that followed the link, not for whatever the form said.
  const std::string email = auth::normalizeEmail(a->verifyEmail);
  // The name comes from the form, so outer spaces are cut: " Lee Landlord " is stored as "Lee
  // Landlord".
  const std::string name(auth::trimSpace(p->name));
  if (email.empty()) return plain(res, 400, "missing email");
  // Only a landlord or a tenant is offered an account; the link of any other stays unspent.
  if (p->role != "landlord" && p->role != "tenant") return expired(req, res);
  bool claimed = false, existing = false;
  std::string account;
  try {
    h.DB->WithAdmin([&](store::Querier& tx) {
      std::string id;
      if (!tx.QueryRow(kClaim, {a->id, store::FormatTime(h.clock().Now())}).TryScan(id)) return;
      claimed = true;
      std::tie(account, existing) = spinupAccount(h, tx, p->role, email, name);
    });
  } catch (const std::exception& e) {
    if (!claimed) return expired(req, res);
    // The claim rolled back with the account's insert: the link works again.
    logging::Error("UIVerifyActionSpinup: account", {{"role", p->role}, {"err", e.what()}});
    return plain(res, 500, "server error");
  }
  if (!claimed) return expired(req, res);
  bool mailed = false;
  if (p->role == "landlord") {
    if (!existing)
      logging::Info("spinupLandlord: new owner from pm_enquiry confirm",
                    {{"owner", account}, {"email", maskEmail(email)}});
    try {
      // The account is already committed, so a throw here is logged, leaves mailed false, and the
      // page is still shown with the forgot-password address. Any outcome except NoTransport
      // counts as mailed.
      mailed = sendPasswordResetEmail(h, req.ctx.locale, account, email) != ResetMailOutcome::NoTransport;
    } catch (const std::exception& e) {
      logging::Error(existing ? "spinupLandlord: reset existing" : "spinupLandlord: reset new",
                     {{"err", e.what()}, {"owner", account}});
    }
    return pendingActionsSentPage(req, res, existing, email, "landlord", mailed,
                                  resetLinkBase(h.cfg()) + "/forgot-password");
  }
  if (!existing)
    logging::Info("spinupTenant: new applicant from pm_enquiry confirm",
                  {{"profile", account}, {"email", maskEmail(email)}});
  try {
    // Stricter than the landlord branch: only Sent counts as mailed.
    mailed = sendApplicantPasswordResetEmail(h, account, email) == ApplicantResetMail::Sent;
  } catch (const std::exception& e) {
    logging::Error(existing ? "spinupTenant: reset existing" : "spinupTenant: reset new",
                   {{"err", e.what()}, {"profile", account}});
  }
  pendingActionsSentPage(req, res, existing, email, "tenant", mailed,
                         "https://apply." + h.cfg().AppDomain + "/apply/forgot-password");
}

}  // namespace handler
