// What reaches or changes a public profile: the claim and its verification (one transaction, one
// winner), the opt-out and its mailed link (a page whose button posts), the operator's removal
// link (all of it signed, with an expiry) and the contact form's block for it.
#include <openssl/crypto.h>

#include <chrono>

#include "antispam/antispam.h"
#include "auth/client_address.h"
#include "auth/input_rules.h"
#include "auth/sessions.h"
#include "auth/signed_link.h"
#include "auth/token.h"
#include "handler/guards.h"
#include "handler/helpers.h"
#include "handler/mail/mail.h"
#include "handler/public/contact.h"
#include "handler/public/pm_profiles.h"
#include "http/linkparams.h"
#include "http/url.h"
#include "i18n/i18n.h"
#include "mailer/mailer.h"
#include "mailer/wording.h"
#include "model/pm_profile.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {

// Mailed requests about one profile (claim links, opt-out links) an hour, per profile and kind,
// and per client address over both kinds.
constexpr std::int64_t kProfileRequestsPerHour = 3;
constexpr std::int64_t kClientRequestsPerHour = 10;
// Two days, 172800 seconds, counted from the moment the code's hash is stored; a newer request
// starts the period again with a new code.
constexpr std::int64_t kClaimSeconds = 48 * 3600;
// Three days, 259200 seconds. It goes into the signed token itself, so no column of the profile
// holds this expiry.
constexpr std::int64_t kOptoutLinkSeconds = 72 * 3600;

void pmProfileFlowsPlain(http::Response& res, int status, std::string_view text) {
  res.Reset();
  res.Error(text, status);
}

// The result may be empty; takeProfileRequest then counts by profile alone.
std::string clientAddress(const Handler& h, const http::Request& req) {
  return auth::clientIPString(req, auth::TrustedProxies(h.cfg().TrustedProxies));
}

// The stored times and the limits they are compared with in SQL are made by the same FormatTime
// from the same clock, so they must stay in one format.
std::string nowText(const Handler& h) { return store::FormatTime(h.clock().Now()); }

// Whether one more mailed request about the profile may go out now; when it may, it is recorded.
bool takeProfileRequest(Handler& h, const std::string& profileID, std::string_view kind, const std::string& ip) {
  // The window slides and does not restart on the full hour: a request recorded at 10:05 counts
  // until 11:05.
  const std::string hourAgo = store::FormatTime(h.clock().Now() - std::chrono::hours(1));
  std::int64_t forProfile = 0, forClient = 0;
  h.DB->QueryRowNoRLS(
          "SELECT COUNT(*) FROM public_pm_profile_requests WHERE profile_id = $1 AND kind = $2 AND created_at > $3",
          {profileID, std::string(kind), hourAgo})
      .Scan(forProfile);
  // Without an address there is nothing to count by: forClient stays 0 and the per-profile cap
  // alone decides.
  if (!ip.empty())
    h.DB->QueryRowNoRLS("SELECT COUNT(*) FROM public_pm_profile_requests WHERE client_ip = $1 AND created_at > $2",
                        {ip, hourAgo})
        .Scan(forClient);
  // The counts hold earlier requests only, so >= lets exactly three through per profile and kind:
  // the third sees 2 and passes, the fourth sees 3 and is refused. A refused request adds no row,
  // so repeated tries do not prolong the block.
  if (forProfile >= kProfileRequestsPerHour || forClient >= kClientRequestsPerHour) {
    // When both caps are reached, the log names the profile.
    logging::Warn("pm profile: request cap hit", {{"kind", std::string(kind)},
                                                  {"id", profileID},
                                                  {"per", forProfile >= kProfileRequestsPerHour ? "profile" : "ip"}});
    return false;
  }
  // The row is written before the caller mails anything, so a mail that then fails still uses up
  // one request of the hour.
  h.DB->ExecNoRLS(
      "INSERT INTO public_pm_profile_requests (id, profile_id, kind, client_ip, created_at) VALUES ($1, $2, $3, $4, $5)",
      {runtime::New(), profileID, std::string(kind), nullIfEmpty(ip), nowText(h)});
  return true;
}

// The comparison takes the same time wherever the first difference lies. The sizes must be
// compared first, since CRYPTO_memcmp reads a.size() bytes of both. Two empty texts count as
// equal, so callers turn away empty input before they get here.
bool constantEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// ---- claim ----

enum class ClaimLoad { Ok, NotFound, Claimed, NoEmail };
// Both are "" where the column is NULL. The address is as stored: normalise it before comparing
// and obscure it before showing.
struct ClaimProfile {
  std::string name, email;
};

// The tests run from the most to the least decisive: a profile that is both claimed and without an
// address reports Claimed. Database errors are not caught here but pass to claimable, which
// answers 500.
ClaimLoad loadPMProfileForClaim(Handler& h, const std::string& id, ClaimProfile& out) {
  std::string claimedBy;
  if (!h.DB->QueryRowNoRLS("SELECT COALESCE(name, ''), COALESCE(email_enquiry, ''), COALESCE(CAST(claimed_owner_id AS "
                           "TEXT), '') FROM public_pm_profiles WHERE id = $1 AND " +
                               model::pmProfileVisible(),
                           {id})
           .TryScan(out.name, out.email, claimedBy))
    return ClaimLoad::NotFound;
  // The owner id is read as text, so "" stands for NULL, a profile nobody has claimed yet.
  if (!claimedBy.empty()) return ClaimLoad::Claimed;
  if (out.email.empty()) return ClaimLoad::NoEmail;
  return ClaimLoad::Ok;
}

// Loads the profile of the path for the claim routes; false after answering for a profile that
// cannot be claimed.
bool claimable(Handler& h, http::Request& req, http::Response& res, std::string& id, ClaimProfile& p) {
  // The id is checked before any query, so a malformed one gets the same 404 as an unknown one. On
  // false the response is already written and the caller must return without touching it.
  id = store::NormalizeID(req.Param("id"));
  if (!runtime::Valid(id)) {
    pmProfileFlowsPlain(res, 404, kNotFound);
    return false;
  }
  // No start value is needed: either the load assigns it or the catch returns before the switch
  // reads it.
  ClaimLoad l;
  try {
    l = loadPMProfileForClaim(h, id, p);
  } catch (const std::exception& e) {
    logging::Error("claim load: unexpected error", {{"err", e.what()}});
    pmProfileFlowsPlain(res, 500, "server error");
    return false;
  }
  switch (l) {
    case ClaimLoad::Ok: return true;
    case ClaimLoad::NotFound: pmProfileFlowsPlain(res, 404, kNotFound); return false;
    case ClaimLoad::Claimed: pmProfileFlowsPlain(res, 409, "this listing is already claimed"); return false;
    case ClaimLoad::NoEmail:
      pmProfileFlowsPlain(res, 400, "no public email on file - contact support via /contact");
      return false;
  }
  // Every case above returns; this line only gives the function a result on all paths.
  return false;
}

// The first view and each failed submit share this form; errorKey is a wording key, or "" for no
// error. Every rendering makes its own antispam challenge, so a form shown again after an error
// does not depend on the one already posted.
void renderClaimForm(Handler& h, http::Request& req, http::Response& res, const std::string& id, const ClaimProfile& p,
                     std::string_view errorKey) {
  // The page gets the obscured address, as the submit step asks the visitor to type the full one.
  html::PMClaimFormData d{id, p.name, auth::obscureEmail(p.email), std::string(errorKey),
                          antispam::HiddenFields(antispam::Challenge(h.cfg().SecretKey, h.clock()))};
  render(res, req, [&](html::Html& out) { html::PMProfileClaimPage(out, req.ctx, d); });
}

// Storing and looking up a claim code must hash it the same way, since claim_token is matched by
// plain equality.
std::string sha256Hex(std::string_view s) { return auth::sha256Hex(s); }

// One answer for an unknown, outdated or used code and also for a failed lookup, so the page does
// not tell them apart. The status is set after rendering and stays 200.
void expiredClaim(http::Request& req, http::Response& res) {
  res.Reset();
  render(res, req, [&](html::Html& out) { html::PMProfileClaimExpiredPage(out, req.ctx); });
  res.status = 200;
}

}  // namespace

void UIPMProfileClaimForm(Handler& h, http::Request& req, http::Response& res) {
  std::string id;
  ClaimProfile p;
  if (!claimable(h, req, res, id, p)) return;
  res.headers.Set("X-Robots-Tag", "noindex, nofollow");
  renderClaimForm(h, req, res, id, p, "");
}

// The profile is loaded before the antispam check because the form shown on a rejection needs its
// name and address. From there the order is: typed address, cap, stored hash, mail.
void UIPMProfileClaimSubmit(Handler& h, http::Request& req, http::Response& res) {
  std::string id;
  ClaimProfile p;
  if (!claimable(h, req, res, id, p)) return;
  if (std::string why = verifyAntispam(h, req); !why.empty()) {
    logging::Info("UIPMProfileClaimSubmit: antispam rejected", {{"err", why}, {"id", id}});
    return renderClaimForm(h, req, res, id, p, "pm.claim.err.antispam");
  }
  // Both sides go through the same normalisation, so capitals or spaces around the address do not
  // cause a mismatch.
  const std::string typed = auth::normalizeEmail(req.FormValue("email"));
  if (typed.empty()) return renderClaimForm(h, req, res, id, p, "pm.claim.err.email_required");
  const std::string onFile = auth::normalizeEmail(p.email);
  // Knowing the address on file is the condition for a mail, and the mail goes to that address, so
  // a visitor cannot direct the code to another mailbox.
  if (!constantEqual(typed, onFile)) {
    logging::Info("UIPMProfileClaimSubmit: email mismatch", {{"id", id}});
    return renderClaimForm(h, req, res, id, p, "pm.claim.err.email_mismatch");
  }
  auto sender = mailSender(h, "pm_profile");
  const std::string ip = clientAddress(h, req);
  std::string token;
  try {
    // Over the cap the visitor sees the same sent page, and nothing is stored or mailed.
    if (!takeProfileRequest(h, id, "claim", ip)) {
      render(res, req, [&](html::Html& out) { html::PMProfileClaimSentPage(out, req.ctx, p.name); });
      return;
    }
    // Tested before a code is made, so without a transport the hash of an earlier mailed code is
    // not overwritten. The catch below turns this into the same generic form error as a failed
    // write.
    if (!sender) throw std::runtime_error("no mail transport");
    // A profile holds one code at a time: storing the new hash makes the link of any earlier mail
    // useless.
    token = auth::generateShortToken();
    // Only the code's hash is kept: a read of the table gives no working link.
    h.DB->ExecNoRLS(
        "UPDATE public_pm_profiles SET claim_token = $2, claim_token_expires_at = $3, updated_at = $4 WHERE id = $1",
        {id, sha256Hex(token), store::FormatTime(h.clock().Now() + std::chrono::seconds(kClaimSeconds)), nowText(h)});
  } catch (const std::exception& e) {
    logging::Error("UIPMProfileClaimSubmit: store token", {{"err", e.what()}, {"id", id}});
    return renderClaimForm(h, req, res, id, p, "pm.claim.err.generic");
  }
  // The mail carries the code itself while the table has its hash, so a lost mail cannot be
  // rebuilt from the table; the visitor has to request a new one.
  const std::string url = "https://" + h.cfg().AppDomain + "/property-managers/claim/verify/" + token;
  try {
    const std::string body = html::PMClaimEmailHTML(req.ctx, p.name, url, h.cfg().AppDomain);
    const std::string subject = i18n::T(req.ctx.locale, "pm.claim.email.subject_prefix") + " " + p.name + " " +
                                i18n::T(req.ctx.locale, "pm.claim.email.subject_suffix");
    // Sent within the request, unlike the welcome mail, so that a failure can still be shown in
    // the form. The stored hash then stays until the next request replaces it or it expires.
    sender->SendHTML(onFile, subject, body, stripHTMLForText(body));
  } catch (const std::exception& e) {
    logging::Error("UIPMProfileClaimSubmit: send", {{"err", e.what()}, {"to", onFile}});
    return renderClaimForm(h, req, res, id, p, "pm.claim.err.generic");
  }
  render(res, req, [&](html::Html& out) { html::PMProfileClaimSentPage(out, req.ctx, p.name); });
}

// Opening the mailed link uses nothing up: the code is looked up and handed on to the confirm
// page, and the claim itself is made in UIPMProfileClaimVerifyPost.
void UIPMProfileClaimVerify(Handler& h, http::Request& req, http::Response& res) {
  const std::string tok = req.Param("token");
  if (tok.empty()) return pmProfileFlowsPlain(res, 404, kNotFound);
  res.headers.Set("X-Robots-Tag", "noindex, nofollow");
  std::string name;
  bool found = false;
  try {
    // The mailed code is hashed before the lookup, as the table knows the hash alone. The expiry
    // test is strict, so at the very second of expiry the link no longer works.
    found = h.DB->QueryRowNoRLS(
                    "SELECT COALESCE(name, '') FROM public_pm_profiles WHERE claim_token = $1 AND "
                    "claim_token_expires_at > $2 AND claimed_owner_id IS NULL AND " +
                        model::pmProfileVisible(),
                    {sha256Hex(tok), nowText(h)})
                .TryScan(name);
  } catch (const std::exception& e) {
    // found is still false here, so a failed lookup ends on the expired page like an unknown code.
    logging::Warn("UIPMProfileClaimVerify: lookup", {{"err", e.what()}});
  }
  if (!found) return expiredClaim(req, res);
  render(res, req, [&](html::Html& out) { html::PMProfileClaimConfirmPage(out, req.ctx, name, tok); });
}

// The lookup first collects what the account and the redirects need; the transaction then repeats
// its conditions, because another post may have changed the row in between. Session and welcome
// mail follow once the claim is stored, and their failure does not undo it.
void UIPMProfileClaimVerifyPost(Handler& h, http::Request& req, http::Response& res) {
  const std::string tok = req.Param("token");
  if (tok.empty()) return pmProfileFlowsPlain(res, 404, kNotFound);
  const std::string hash = sha256Hex(tok);
  std::string id, name, email, citySlug, slug, claimedBy;
  try {
    // The owner is read here and not filtered on, so that a claimed profile can be answered with
    // its own page instead of the expired one.
    if (!h.DB->QueryRowNoRLS(
                 "SELECT id::text, COALESCE(name, ''), COALESCE(email_enquiry, ''), COALESCE(city_slug, ''), "
                 "COALESCE(slug, ''), COALESCE(CAST(claimed_owner_id AS TEXT), '') FROM public_pm_profiles "
                 "WHERE claim_token = $1 AND claim_token_expires_at > $2 AND " +
                     model::pmProfileVisible(),
                 {hash, nowText(h)})
             .TryScan(id, name, email, citySlug, slug, claimedBy))
      return expiredClaim(req, res);
  } catch (const std::exception& e) {
    logging::Warn("UIPMProfileClaimVerifyPost: lookup", {{"err", e.what()}});
    return expiredClaim(req, res);
  }
  // Reached when a profile has an owner and still carries a live code. A claim made below clears
  // the code, so a later post of the same link finds no row and gets the expired page.
  if (!claimedBy.empty()) return res.Redirect("/property-managers/" + citySlug + "/" + slug + "?claimed=1", 303);
  // One mailbox, one account: the address is kept trimmed and lower-cased.
  const std::string address = auth::normalizeEmail(email);
  // The address may have been removed from the profile after the code was mailed, and an account
  // cannot be made without one.
  if (address.empty()) return pmProfileFlowsPlain(res, 400, "no email on file for this listing");
  // Made before the transaction because the owner scope, the profile's claimed_owner_id and the
  // new owners row must all carry the same id.
  const std::string owner = runtime::New();
  // Kept outside the lambda so it survives the transaction. It starts as Lost, which the early
  // return leaves in place; Taken lets the catch tell the deliberate throw from a real error.
  enum class Outcome { Claimed, Lost, Taken } outcome = Outcome::Lost;
  try {
    // One time for the whole claim, so the expiry test, claimed_at and email_verified_at agree.
    const std::string now = nowText(h);
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // The profile first: of two posts of one link, only one changes the row; the other finds
      // nothing to change and leaves without an account.
      const auto linked = q.Exec(
          "UPDATE public_pm_profiles SET claimed_owner_id = $2::uuid, claimed_at = $4, claim_verified_via = 'email_otp', "
          "claim_token = NULL, claim_token_expires_at = NULL, updated_at = $4 WHERE id = $1 AND claimed_owner_id IS NULL "
          "AND claim_token = $3 AND claim_token_expires_at > $4 AND " +
              model::pmProfileVisible(),
          {id, owner, hash, now});
      // Zero rows means that since the lookup the profile got an owner, its code was replaced or
      // expired, or it stopped being visible. Returning leaves Lost, and no owners row is made.
      if (linked != 1) return;
      std::int64_t held = 0;
      q.QueryRow("SELECT COUNT(*) FROM owners WHERE lower(email) = $1", {address}).Scan(held);
      if (held > 0) {
        // Set before the throw, because the catch decides by it between 409 and 500.
        outcome = Outcome::Taken;
        // The throw abandons the transaction, and with it the update above. A plain return would
        // leave the profile tied to an owner id that has no account.
        throw std::runtime_error("address already has an account");
      }
      // The account starts with an empty password hash; its holder comes in through the session
      // started below, and the welcome mail links to the security settings. The address counts as
      // verified because the code was mailed to it. The profile's name fills both full_name and
      // company_name.
      q.Exec(
          "INSERT INTO owners (id, email, password_hash, full_name, company_name, account_type, email_verified_at) "
          "VALUES ($1, $2, '', $3, $3, 'pm', $4)",
          {owner, address, name, now});
      outcome = Outcome::Claimed;
    });
  } catch (const std::exception& e) {
    if (outcome == Outcome::Taken) {
      logging::Warn("UIPMProfileClaimVerifyPost: address has an account", {{"email", address}});
      return pmProfileFlowsPlain(
          res, 409, "an account already uses this email address - sign in, or contact support via /contact");
    }
    logging::Error("UIPMProfileClaimVerifyPost: create owner", {{"err", e.what()}, {"email", address}});
    return pmProfileFlowsPlain(res, 500, "server error");
  }
  // The transaction ended without an error but changed nothing, as for the second of two posts of
  // one link.
  if (outcome != Outcome::Claimed) return expiredClaim(req, res);
  logging::Info("UIPMProfileClaimVerifyPost: claimed", {{"id", id}, {"owner", owner}, {"email", address}});
  // The claim is already stored at this point, so a session that cannot be started is logged and
  // the visitor is still redirected.
  if (!auth::StartSession(res, req, *h.DB, owner, h.cfg().SecretKey, h.cfg().AppDomain, h.clock()))
    logging::Error("UIPMProfileClaimVerifyPost: session", {{"owner", owner}});
  // The welcome mail, after the answer; its failure is only logged.
  if (auto sender = mailSender(h, "pm_profile")) {
    const std::string domain = h.cfg().AppDomain;
    const std::string subject = i18n::T(req.ctx.locale, "pm.welcome.email.subject_prefix") + " " + name;
    http::RequestContext english;
    english.locale = "en";
    // Stays empty when rendering throws, and then no mail is started.
    std::string body;
    try {
      body = html::PMClaimWelcomeEmailHTML(english, name,
                                           "https://" + domain + "/property-managers/" + citySlug + "/" + slug,
                                           "https://" + domain + "/app/pm/profile",
                                           "https://" + domain + "/app/settings#security", domain);
    } catch (const std::exception& e) {
      logging::Error("UIPMProfileClaimVerifyPost: render welcome email", {{"err", e.what()}});
    }
    if (!body.empty())
      runtime::Go("pm claim welcome", [sender, address, subject, body] {
        // The captures are copies because this can run after the handler has returned and its
        // locals are gone. The exception must be caught in here, as no try block of the handler
        // encloses the task any more.
        try {
          sender->SendHTML(address, subject, body, stripHTMLForText(body));
        } catch (const std::exception& e) {
          logging::Error("UIPMProfileClaimVerifyPost: send welcome email", {{"err", e.what()}, {"to", address}});
        }
      });
  }
  // With 303 the browser fetches the profile page by GET, so reloading it does not repeat the
  // claim.
  res.Redirect("/app/pm/profile?flash=flash.pm_claim_welcome", 303);
}

// ---- opt-out ----

void UIPMProfileOptoutForm(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = store::NormalizeID(req.Param("id"));
  std::string name;
  try {
    // The conditions look at the opt-out and the name, not at an owner, so a claimed profile can
    // be opted out too. The name is read without COALESCE, which is why NULL names are excluded.
    if (!runtime::Valid(id) ||
        !h.DB->QueryRowNoRLS(
                 "SELECT name FROM public_pm_profiles WHERE id = $1 AND opted_out_at IS NULL AND name IS NOT NULL",
                 {id})
             .TryScan(name))
      return pmProfileFlowsPlain(res, 404, kNotFound);
  } catch (const std::exception&) {
    // A failed query gives the same 404 as an invalid, unknown or already opted-out profile.
    return pmProfileFlowsPlain(res, 404, kNotFound);
  }
  res.headers.Set("X-Robots-Tag", "noindex, nofollow");
  const html::SafeHtml spam = antispam::HiddenFields(antispam::Challenge(h.cfg().SecretKey, h.clock()));
  render(res, req, [&](html::Html& out) { html::PMOptoutPage(out, req.ctx, name, id, spam); });
}

void UIPMProfileOptoutSubmit(Handler& h, http::Request& req, http::Response& res) {
  // Runs before any query here, since a rejection is answered with plain text and needs nothing
  // from the profile.
  if (std::string why = verifyAntispam(h, req); !why.empty()) {
    logging::Info("UIPMProfileOptoutSubmit: antispam rejected", {{"err", why}});
    return pmProfileFlowsPlain(res, 429, "request rejected");
  }
  const std::string id = store::NormalizeID(req.Param("id"));
  std::string name, email;
  try {
    if (!runtime::Valid(id) ||
        !h.DB->QueryRowNoRLS("SELECT name, COALESCE(email_enquiry, '') FROM public_pm_profiles WHERE id = $1 AND "
                             "opted_out_at IS NULL AND name IS NOT NULL",
                             {id})
             .TryScan(name, email))
      return pmProfileFlowsPlain(res, 404, kNotFound);
  } catch (const std::exception&) {
    return pmProfileFlowsPlain(res, 404, kNotFound);
  }
  // The opt-out is confirmed through the address on file; without one the visitor is sent to
  // support.
  if (email.empty())
    return pmProfileFlowsPlain(res, 400,
                               "no public email on file for this listing; contact " + supportMailbox(h.cfg()));
  auto sender = mailSender(h, "pm_profile");
  // Tested before the request is recorded, so a missing transport uses up none of the profile's
  // three requests.
  if (!sender) {
    logging::Error("UIPMProfileOptoutSubmit: send", {{"err", "no mail transport"}, {"to", email}});
    return pmProfileFlowsPlain(res, 500, "could not send confirmation email");
  }
  try {
    if (!takeProfileRequest(h, id, "optout", clientAddress(h, req))) {
      // Over the cap: the same page, nothing mailed.
      render(res, req, [&](html::Html& out) { html::PMOptoutEmailSentPage(out, req.ctx, name); });
      return;
    }
  } catch (const std::exception& e) {
    logging::Error("UIPMProfileOptoutSubmit: cap", {{"err", e.what()}});
    return pmProfileFlowsPlain(res, 500, "server error");
  }
  // The signed payload has the form unsub:id:address, which unsubscribeTarget takes apart again,
  // so both must change together. The leading word ties the token to this purpose: a token signed
  // for something else fails the check there.
  const std::string link =
      "https://" + h.cfg().AppDomain + "/property-managers/unsub/" +
      auth::pmSignedToken(h.cfg().SecretKey, "unsub:" + id + ":" + email, kOptoutLinkSeconds, h.clock());
  std::string body;
  try {
    body = html::PMOptoutEmailHTML(req.ctx, name, link);
  } catch (const std::exception& e) {
    logging::Error("UIPMProfileOptoutSubmit: render email", {{"err", e.what()}});
    return pmProfileFlowsPlain(res, 500, "could not render email");
  }
  const std::string subject = i18n::T(req.ctx.locale, "pm.optout.email.subject_prefix") + " " + name + " " +
                              i18n::T(req.ctx.locale, "pm.optout.email.subject_suffix");
  try {
    sender->SendHTML(email, subject, body, stripHTMLForText(body));
  } catch (const std::exception& e) {
    logging::Error("UIPMProfileOptoutSubmit: send", {{"err", e.what()}, {"to", email}});
    return pmProfileFlowsPlain(res, 500, "could not send confirmation email");
  }
  render(res, req, [&](html::Html& out) { html::PMOptoutEmailSentPage(out, req.ctx, name); });
}

namespace {

// The profile id of a valid unsubscribe token; "" after answering for one that is not.
std::string unsubscribeTarget(Handler& h, http::Request& req, http::Response& res) {
  // In a payload unsub:ID:address the first colon is at a = 5 and the id runs from 6 up to the
  // second colon at b. Searching from the front means that a colon inside the address does no
  // harm. With fewer than two colons b is npos and the answer is 400.
  std::string payload;
  try {
    payload = auth::pmVerifySignedToken(h.cfg().SecretKey, req.Param("token"), h.clock());
  } catch (const auth::SignedLinkError&) {
    pmProfileFlowsPlain(res, 400, "invalid or expired link");
    return "";
  }
  const size_t a = payload.find(':');
  // npos is passed on instead of searching again, because a + 1 would wrap to 0 and start over at
  // the front.
  const size_t b = a == std::string::npos ? a : payload.find(':', a + 1);
  const std::string id = b == std::string::npos ? "" : store::NormalizeID(payload.substr(a + 1, b - a - 1));
  // The test on b comes first: once it has passed, a is a real position too and the text before it
  // can be compared.
  if (b == std::string::npos || payload.substr(0, a) != "unsub" || !runtime::Valid(id)) {
    pmProfileFlowsPlain(res, 400, "invalid token payload");
    return "";
  }
  return id;
}

}  // namespace

// Opening the link changes nothing (mail scanners follow links): its button posts.
void UIPMProfileUnsubscribe(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = unsubscribeTarget(h, req, res);
  if (id.empty()) return;
  std::string name;
  try {
    // The name is for display. A missing row or a failed query leaves it empty and the page still
    // opens, since the token has already been verified.
    h.DB->QueryRowNoRLS("SELECT COALESCE(name, '') FROM public_pm_profiles WHERE id = $1", {id}).TryScan(name);
  } catch (const std::exception&) {
  }
  res.headers.Set("X-Robots-Tag", "noindex, nofollow");
  // The token travels on to the page, because the post verifies it again and keeps no state from
  // this view.
  render(res, req, [&](html::Html& out) { html::PMUnsubscribeConfirmPage(out, req.ctx, name, req.Param("token")); });
}

void UIPMProfileUnsubscribePost(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = unsubscribeTarget(h, req, res);
  if (id.empty()) return;
  try {
    // COALESCE keeps the first opt-out: a profile removed on Monday and unsubscribed again on
    // Wednesday keeps Monday's date and its first reason, while updated_at moves. A repeated post
    // therefore succeeds and shows the same page.
    h.DB->ExecNoRLS(
        "UPDATE public_pm_profiles SET opted_out_at = COALESCE(opted_out_at, $2), opted_out_reason = "
        "COALESCE(opted_out_reason, 'email_unsubscribe_link'), updated_at = $2 WHERE id = $1",
        {id, nowText(h)});
  } catch (const std::exception& e) {
    logging::Error("UIPMProfileUnsubscribe: update", {{"err", e.what()}, {"id", id}});
    return pmProfileFlowsPlain(res, 500, "server error");
  }
  // A separate record of the request. The opt-out is already in force through the update above, so
  // a failure here is ignored and the visitor still gets the success page.
  try {
    h.DB->ExecNoRLS(
        "INSERT INTO public_pm_optouts (id, profile_id, verified_via, reason, created_at) VALUES ($1, $2, "
        "'email_otp', 'email_unsubscribe_link', $3)",
        {runtime::New(), id, nowText(h)});
  } catch (const std::exception&) {
  }
  render(res, req, [&](html::Html& out) { html::PMUnsubscribePage(out, req.ctx); });
}

// ---- the operator's removal link ----

std::string pmAdminRemoveSig(std::string_view secret, std::string_view id, std::string_view replyTo,
                             std::string_view replyName, std::string_view exp) {
  // Each part's length goes before it, so no two parameter sets sign the same text.
  std::string msg = "pm-admin-remove:";
  // For example, replyTo "ab" with replyName "c" adds 2:ab1:c, while "a" with "bc" adds 1:a2:bc;
  // without the lengths both would add abc. The order of the parts is fixed, as links already
  // mailed are checked by building the same text again.
  for (std::string_view part : {id, replyTo, replyName, exp})
    msg.append(std::to_string(part.size())).append(":").append(part);
  return runtime::Hex(auth::HmacSHA256(secret, msg));
}

// Everything the removal needs travels in the link, so nothing is stored for it. The expiry is an
// absolute time in Unix seconds and is part of the signed text, so altering it breaks the
// signature.
std::string pmAdminRemoveLink(const Handler& h, std::string_view id, std::string_view replyTo,
                              std::string_view replyName) {
  const std::string exp =
      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(h.clock().Now().time_since_epoch()).count() +
                     kPMAdminRemoveSeconds);
  const std::string sig = pmAdminRemoveSig(h.cfg().SecretKey, id, replyTo, replyName, exp);
  return "https://" + h.cfg().AppDomain + "/property-managers/admin-remove/" +
         http::packLinkParams({{"id", {std::string(id)}},
                               {"reply_to", {std::string(replyTo)}},
                               {"reply_name", {std::string(replyName)}},
                               {"exp", {exp}},
                               {"sig", {sig}}});
}

namespace {

// The id is in normalised form; the other two are exactly the texts that were signed.
struct RemoveLink {
  std::string id, replyTo, replyName;
};

// The link's parameters when every one of them is signed and the link has not expired; after
// answering otherwise.
std::optional<RemoveLink> removeLink(Handler& h, http::Request& req, http::Response& res) {
  auto params = http::unpackLinkParams(req.Param("token"));
  // Gives "" for a token that did not unpack, for an absent key and for a key without values, so
  // one test below covers all three.
  auto first = [&](const char* k) -> std::string {
    if (!params) return "";
    auto it = params->find(k);
    return it == params->end() || it->second.empty() ? "" : it->second.front();
  };
  RemoveLink l{store::NormalizeID(first("id")), first("reply_to"), first("reply_name")};
  const std::string sig = first("sig"), exp = first("exp");
  // The reply address and name may be empty, since a link can be made without them; the removal
  // then works without a reply.
  if (l.id.empty() || sig.empty() || exp.empty()) {
    pmProfileFlowsPlain(res, 400, "missing parameters");
    return std::nullopt;
  }
  // The signature is computed over the id as it stands in the link, not over the normalised l.id,
  // because that is the text the link was signed with. It is checked before the expiry, so exp is
  // read as a number only after it has proved to be signed.
  if (!constantEqual(sig, pmAdminRemoveSig(h.cfg().SecretKey, first("id"), l.replyTo, l.replyName, exp))) {
    pmProfileFlowsPlain(res, 403, "invalid signature");
    return std::nullopt;
  }
  // A text that is not a number leaves 0, a time long past, and so ends as an expired link.
  std::int64_t expiry = 0;
  try {
    expiry = std::stoll(exp);
  } catch (const std::exception&) {
  }
  // The last second still counts: with exp 1000 the link works at 1000 and is refused at 1001.
  if (expiry < std::chrono::duration_cast<std::chrono::seconds>(h.clock().Now().time_since_epoch()).count()) {
    pmProfileFlowsPlain(res, 403, "link expired");
    return std::nullopt;
  }
  return l;
}

// For pages that come as finished text and do not pass through render, so the content type is set
// here.
void htmlAnswer(http::Response& res, std::string body) {
  res.headers.Set("Content-Type", "text/html; charset=utf-8");
  res.headers.Set("X-Robots-Tag", "noindex, nofollow");
  res.status = 200;
  res.body = std::move(body);
}

// Plain text used in two places: mailed by UIPMProfileAdminRemovePost and offered as the suggested
// reply in the contact notification. A change of wording reaches both, and the text states that
// the removal has been done.
std::string cannedReply(const Handler& h, std::string_view replyName) {
  std::string out = mailer::greeting("Hi", replyName);
  out +=
      "\n\nThanks for reaching out. We've removed your listing from our directory.\n\n"
      "Our data comes from the public REAA register, which includes all licensed agents regardless of whether they "
      "manage rental properties or sell them. We've taken your feedback on board.\n\n"
      "If you do work with rental properties, or know colleagues who manage their own, TallowBrook is built for "
      "exactly that: rent tracking, Healthy Homes compliance, tenancy documents and bank reconciliation in one place.\n\n"
      "If that's ever relevant: https://" +
      h.cfg().AppDomain +
      "/property-managers/for-managers\n\n"
      "Apologies again for the confusion.\n\nThe TallowBrook team\nTallowBrook\n" +
      supportMailbox(h.cfg());
  return out;
}

}  // namespace

// Shows what the link would do and changes nothing; the token goes to the page so that
// UIPMProfileAdminRemovePost can check it anew.
void UIPMProfileAdminRemove(Handler& h, http::Request& req, http::Response& res) {
  auto l = removeLink(h, req, res);
  if (!l) return;
  std::string name;
  try {
    h.DB->QueryRowNoRLS("SELECT COALESCE(name, '') FROM public_pm_profiles WHERE id = $1", {l->id}).TryScan(name);
  } catch (const std::exception&) {
  }
  htmlAnswer(res, html::PMAdminRemoveConfirmPage(req.ctx, name, l->replyTo, req.Param("token")));
}

void UIPMProfileAdminRemovePost(Handler& h, http::Request& req, http::Response& res) {
  auto l = removeLink(h, req, res);
  if (!l) return;
  std::string name;
  try {
    // The name goes into the reply's subject, the log and the page. If it cannot be read it stays
    // empty and the removal goes on.
    h.DB->QueryRowNoRLS("SELECT COALESCE(name, '') FROM public_pm_profiles WHERE id = $1", {l->id}).TryScan(name);
  } catch (const std::exception&) {
  }
  std::int64_t changed = 0;
  try {
    // The condition on opted_out_at makes the row count tell a first removal from a repeat: 1 the
    // first time, 0 for a profile that is already opted out or does not exist. An earlier opt-out
    // keeps its date and reason.
    changed = h.DB->ExecNoRLS(
        "UPDATE public_pm_profiles SET opted_out_at = $2, opted_out_reason = 'Admin one-click removal "
        "via notification email link.', hidden = true WHERE id = $1 AND opted_out_at IS NULL",
        {l->id, nowText(h)});
  } catch (const std::exception& e) {
    logging::Error("UIPMProfileAdminRemove: update", {{"err", e.what()}, {"id", l->id}});
    return pmProfileFlowsPlain(res, 500, "server error");
  }
  // The reply goes with the removal itself, so once per profile however often the link is used.
  bool replied = false;
  // The transport is looked up only for a first removal with something like an address to reply
  // to; in all other cases sender is null and the reply is skipped.
  auto sender = changed == 1 && l->replyTo.find('@') != std::string::npos ? mailSender(h, "pm_profile") : nullptr;
  if (sender) {
    try {
      sender->Send(l->replyTo, "Re: " + name + " - listing removed", cannedReply(h, l->replyName));
      // Set after Send has returned, so the page reports a reply only if sending raised no error.
      // A failed reply does not undo the removal, and a later post does not try it again because
      // changed is then 0.
      replied = true;
    } catch (const std::exception& e) {
      logging::Error("UIPMProfileAdminRemove: canned reply", {{"err", e.what()}, {"reply_to", l->replyTo}});
    }
  }
  logging::Info("UIPMProfileAdminRemove: removed", {{"id", l->id}, {"name", name}, {"reply_to", l->replyTo}});
  htmlAnswer(res, html::PMAdminRemoveDonePage(name, l->replyTo, replied));
}

// Accepts a full address or a bare path. The path /property-managers/wellington/acme/?x=1 becomes
// property-managers/wellington/acme, three segments, and the last one, acme, is looked up as the
// slug. Anything that does not lead to a visible profile gives "".
std::string pmProfileIDFromReferrer(Handler& h, std::string_view referrer) {
  std::string_view path = referrer;
  // After the scheme, everything up to the next slash is the host and is skipped. An address with
  // no slash after the host has an empty path and ends in "".
  if (size_t scheme = path.find("://"); scheme != std::string_view::npos) {
    path.remove_prefix(scheme + 3);
    const size_t slash = path.find('/');
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  }
  // The query and fragment go before the slashes are trimmed: in acme/?x=1 the closing slash is at
  // the end only once ?x=1 is cut off.
  path = path.substr(0, path.find_first_of("?#"));
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // The segments are views into the referrer, so they hold only as long as the caller's text does.
  std::vector<std::string_view> segs;
  // The bound includes path.size(), so an empty path gives one empty segment. For "a/b" the pieces
  // start at 0 and 2, then i becomes 4 and the loop ends.
  for (size_t i = 0; i <= path.size();) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    segs.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  // Fewer than three segments is the directory itself or a page directly below it, which has no
  // slug in third place.
  if (segs.size() < 3 || segs.front() != "property-managers") return "";
  std::string id;
  try {
    h.DB->QueryRowNoRLS("SELECT id::text FROM public_pm_profiles WHERE slug = $1 AND " + model::pmProfileVisible() +
                            " LIMIT 1",
                        {std::string(segs.back())})
        .TryScan(id);
  } catch (const std::exception&) {
    // A failed query counts as no profile, so the caller goes on without the operator's block.
    return "";
  }
  return id;
}

// Returns the block for the operator's notification, or "" when the message did not come from a
// profile page.
std::string pmContactAdminActions(Handler& h, std::string_view referrer, std::string_view name,
                                  std::string_view email) {
  // A cheap test that spares the parsing and the query for other referrers;
  // pmProfileIDFromReferrer makes the real decision.
  if (referrer.find("/property-managers/") == std::string_view::npos) return "";
  const std::string id = pmProfileIDFromReferrer(h, referrer);
  if (id.empty()) return "";
  // The link takes the address before the name, the reverse of this function's own parameters.
  // Both come from the contact message and are signed into the link, so the reply after a removal
  // goes to the person who wrote.
  return "\n\n--- ADMIN ACTIONS ---\nOne-click remove + send canned reply:\n" + pmAdminRemoveLink(h, id, email, name) +
         "\n\n--- SUGGESTED REPLY ---\n" + cannedReply(h, name);
}

}  // namespace handler
