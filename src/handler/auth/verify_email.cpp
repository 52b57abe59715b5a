// E-mail verification: the mail, its resend, and the link's page whose button confirms.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "antispam/antispam.h"
#include "auth/input_rules.h"
#include "handler/auth/register.h"
#include "handler/helpers.h"
#include "handler/mail/mail.h"
#include "i18n/i18n.h"
#include "mailer/mailer.h"
#include "mailer/wording.h"
#include "runtime/go.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/auth/auth.h"
#include "templates/auth/register.h"

namespace handler {
namespace {

// Proves that an account's address can receive mail. A random token goes out in a link while its
// hash and expiry are kept on the owners row, and a conditional update there decides whether a new
// link may be issued. The mail is then sent in the background for the resend form, or within the
// call for sendVerificationNow, which reports the outcome. Opening the link shows a page with a
// button, and pressing it sets email_verified_at and clears the token. Expiry is measured by the
// handler's clock, not the database's.
constexpr std::string_view kSubject = "Verify your email - TallowBrook";
constexpr std::string_view kNeutral = "If that email is registered, we've sent a new verification link.";
constexpr auto kVerifyEmailVerifyLifetime = std::chrono::hours(24);
// No sending time is stored, so the wait is read from the expiry, which must be at most now + 24 h
// - 5 min. A link issued at 12:00 expires at 12:00 the next day: at 12:03 the limit is 11:58 and a
// new one is refused, at 12:05 it is 12:00 and one is issued.
constexpr auto kResendWait = std::chrono::minutes(5);

// Counts the background mails not yet finished. n is read and changed under mu, and cv wakes
// WaitForVerificationMails when a mail ends.
struct MailsInFlight {
  std::mutex mu;
  std::condition_variable cv;
  int n = 0;
};
// A function-local static is built on first use, and the language makes that safe between threads.
MailsInFlight& inFlight() {
  static MailsInFlight m;
  return m;
}

void renderVerify(http::Request& req, http::Response& res, std::string_view email, std::string_view errMsg,
                  std::string_view successMsg) {
  render(res, req, [&](html::Html& out) { html::VerifyEmailPage(out, req.ctx, email, errMsg, successMsg); });
}

// The sign-in page with a message, for links that cannot be confirmed.
void signInFallback(Handler& h, http::Request& req, http::Response& res, std::string_view msg) {
  const runtime::Config& cfg = h.cfg();
  html::SafeHtml spam;
  // A self-hosted installation gets no antispam fields, so spam stays empty there.
  if (!cfg.IsSelfHosted()) spam = antispam::HiddenFields(antispam::Challenge(cfg.SecretKey, h.clock()));
  const bool google = !cfg.GoogleClientID.empty() && !cfg.GoogleClientSecret.empty();
  render(res, req, [&](html::Html& out) { html::LoginPage(out, req.ctx, msg, google, "", spam); });
}

// The account whose live link carries the token (by its fingerprint); "" when none.
std::string liveLinkOwner(Handler& h, std::string_view token) {
  std::string id;
  try {
    // The row keeps a hash, so the token is hashed before the comparison. The expiry must lie
    // strictly ahead: a link expiring at 12:00:00 is dead at 12:00:00.
    if (!h.DB->QueryRowNoRLS(
                 "SELECT id::text FROM owners WHERE email_verify_token = $1 AND email_verify_expires_at > $2 "
                 "AND email_verified_at IS NULL",
                 {auth::sha256Hex(token), store::FormatTime(h.clock().Now())})
             .TryScan(id))
      id.clear();
  } catch (const std::exception&) {
    // A failed read looks like a dead link, so the caller does not confirm anything on an error.
    id.clear();
  }
  return id;
}

}  // namespace

namespace {

// The account's own name greets it (an address with no account, or no name, gets "Hello,").
std::string accountNameFor(Handler& h, const std::string& email) {
  std::string name;
  if (!h.DB) return name;
  try {
    h.DB->QueryRowNoRLS("SELECT COALESCE(full_name, '') FROM owners WHERE lower(email) = lower($1) LIMIT 1", {email})
        .TryScan(name);
  } catch (const std::exception& e) {
    // The mail still goes out, just without a name in its greeting.
    logging::Warn("verification mail: name read", {{"err", e.what()}});
  }
  return name;
}

}  // namespace

std::string verificationEmailBody(std::string_view appDomain, std::string_view token, std::string_view fullName) {
  const std::string domain(appDomain);
  return mailer::greeting("Hi", fullName) +
         "\n\nPlease verify your email address by clicking the link below:\n\nhttps://" + domain + "/verify-email/" +
         std::string(token) +
         "\n\nThis link expires in 24 hours.\n\nIf you didn't create an account on TallowBrook, you can safely ignore "
         "this email.\n\n - TallowBrook\nhttps://" +
         domain;
}

// Does not store anything: the caller must already have put the token's hash on the row, or the
// link will be rejected. The name is read and the body built before the task starts, so the task
// needs neither the handler nor the database.
void startVerificationEmail(Handler& h, std::string to, std::string token) {
  auto sender = mailSender(h, "verify_email");
  if (!sender) {
    logging::Warn("sendVerificationEmail: SMTP not configured, skipping", {{"to", logging::MaskEmails(to)}});
    return;
  }
  std::string body = verificationEmailBody(h.cfg().AppDomain, token, accountNameFor(h, to));
  {
    std::lock_guard lock(inFlight().mu);
    // Counted before the task starts. Counted inside it, a waiter could see 0 while a mail was
    // still about to run.
    ++inFlight().n;
  }
  // The strings are moved in and the sender is captured by value because the task can outlive this
  // call.
  runtime::Go("sendVerificationEmail", [sender, to = std::move(to), body = std::move(body)] {
    try {
      sender->Send(to, kSubject, body);
      logging::Info("sendVerificationEmail: sent", {{"to", logging::MaskEmails(to)}});
    } catch (const std::exception& e) {
      // Caught here so that a failed send still reaches the decrement below; otherwise the waiters
      // would hang.
      logging::Error("sendVerificationEmail: failed", {{"to", logging::MaskEmails(to)}, {"err", e.what()}});
    }
    std::lock_guard lock(inFlight().mu);
    --inFlight().n;
    inFlight().cv.notify_all();
  });
}

// Returns at once when nothing is in flight. The condition is tested again after each wake-up, and
// there is no time limit, so a stuck send holds the caller.
void WaitForVerificationMails() {
  std::unique_lock lock(inFlight().mu);
  inFlight().cv.wait(lock, [] { return inFlight().n == 0; });
}

// The hash is stored before the mail is sent, so the link works as soon as it arrives, and it is
// withdrawn if sending fails. Sent means the sender accepted the mail, Recent that an unexpired
// link is already pending, and NotSent covers the rest.
VerificationMail sendVerificationNow(Handler& h, std::string_view emailIn) {
  const std::string email = auth::normalizeEmail(emailIn);
  if (email.empty() || !h.DB || h.cfg().IsSelfHosted()) return VerificationMail::NotSent;
  auto sender = mailSender(h, "verify_email");
  // Checked before the update, so a missing transport does not replace an earlier link that still
  // works.
  if (!sender || !sender->Available()) return VerificationMail::NotSent;
  std::string token;
  try {
    token = auth::randomToken();
  } catch (const std::exception&) {
    return VerificationMail::NotSent;
  }
  const auto now = h.clock().Now();
  const std::string hash = auth::sha256Hex(token);
  std::int64_t changed = 0;
  try {
    // Tests the wait and takes the row in one statement. Of two calls at the same moment, the
    // second finds the fresh expiry and changes nothing, so one mail goes out.
    changed = h.DB->ExecNoRLS(
        "UPDATE owners SET email_verify_token = $2, email_verify_expires_at = $3 WHERE lower(email) = $1 AND "
        "email_verified_at IS NULL AND (email_verify_expires_at IS NULL OR email_verify_expires_at <= $4)",
        {email, hash, store::FormatTime(now + kVerifyEmailVerifyLifetime),
         store::FormatTime(now + kVerifyEmailVerifyLifetime - kResendWait)});
  } catch (const std::exception& e) {
    logging::Warn("sendVerificationNow: update failed", {{"err", e.what()}});
    return VerificationMail::NotSent;
  }
  // No change can mean an unknown address, a verified one or a link within its wait. The count
  // below tells the last from the others.
  if (changed != 1) {
    // Pending with a link younger than the wait: that link went out then.
    std::int64_t pending = 0;
    try {
      h.DB->QueryRowNoRLS(
              "SELECT COUNT(*) FROM owners WHERE lower(email) = $1 AND email_verified_at IS NULL AND "
              "email_verify_token IS NOT NULL AND email_verify_expires_at > $2",
              {email, store::FormatTime(now)})
          .TryScan(pending);
    } catch (const std::exception&) {
      pending = 0;
    }
    return pending > 0 ? VerificationMail::Recent : VerificationMail::NotSent;
  }
  try {
    sender->Send(email, kSubject, verificationEmailBody(h.cfg().AppDomain, token, accountNameFor(h, email)));
    logging::Info("sendVerificationNow: sent", {{"to", logging::MaskEmails(email)}});
    return VerificationMail::Sent;
  } catch (const std::exception& e) {
    logging::Error("sendVerificationNow: failed", {{"to", logging::MaskEmails(email)}, {"err", e.what()}});
  }
  try {
    // Matching the hash withdraws this call's link and not a newer one. Clearing the expiry also
    // lifts the five-minute wait, so a retry can go ahead at once.
    h.DB->ExecNoRLS(
        "UPDATE owners SET email_verify_token = NULL, email_verify_expires_at = NULL WHERE lower(email) = $1 "
        "AND email_verify_token = $2",
        {email, hash});
  } catch (const std::exception& e) {
    logging::Warn("sendVerificationNow: withdraw failed", {{"err", e.what()}});
  }
  return VerificationMail::NotSent;
}

void UIResendVerification(Handler& h, http::Request& req, http::Response& res) {
  // Normalized because the query compares it with lower(email).
  const std::string email = auth::normalizeEmail(req.PostForm().Get("email"));
  if (email.empty()) {
    renderVerify(req, res, "", "Email is required.", "");
    return;
  }
  // One statement for every address, pending, verified or unknown alike, so neither the answer nor
  // its timing tells them apart: only a pending account whose last mail went at least five minutes
  // ago takes a new token. The wait is kept silently.
  std::string token;
  try {
    token = auth::randomToken();
  } catch (const std::exception&) {
    renderVerify(req, res, email, "Server error, please try again.", "");
    return;
  }
  std::int64_t changed = 0;
  // Self-hosted or without a database nothing is updated, yet the same neutral answer is shown.
  if (!h.cfg().IsSelfHosted() && h.DB) {
    const auto now = h.clock().Now();
    try {
      changed = h.DB->ExecNoRLS(
          "UPDATE owners SET email_verify_token = $2, email_verify_expires_at = $3 WHERE lower(email) = $1 AND "
          "email_verified_at IS NULL AND (email_verify_expires_at IS NULL OR email_verify_expires_at <= $4)",
          {email, auth::sha256Hex(token), store::FormatTime(now + kVerifyEmailVerifyLifetime),
           store::FormatTime(now + kVerifyEmailVerifyLifetime - kResendWait)});
    } catch (const std::exception& e) {
      logging::Warn("UIResendVerification: update failed", {{"err", e.what()}});
      changed = 0;
    }
  }
  // The token is mailed only if its hash reached a row; otherwise it is simply dropped.
  if (changed == 1) startVerificationEmail(h, email, token);
  renderVerify(req, res, email, "", kNeutral);
}

// Opening the link writes nothing, so a program that merely fetches it does not verify the
// address. The token is taken from the path first, then from the query string.
void UIVerifyEmail(Handler& h, http::Request& req, http::Response& res) {
  std::string token = req.Param("token");
  if (token.empty()) token = req.Query("token");
  if (token.empty()) {
    signInFallback(h, req, res, "Invalid verification link.");
    return;
  }
  if (!liveLinkOwner(h, token).empty()) {
    render(res, req, [&](html::Html& out) { html::VerifyEmailConfirmPage(out, req.ctx, token); });
    return;
  }
  std::string email;
  try {
    // The same match without the expiry: a hit is an unverified account whose link ran out, and
    // its address can be shown on the verification page. A link replaced by a newer one has no row
    // left and gets the general message.
    if (!h.DB->QueryRowNoRLS("SELECT email FROM owners WHERE email_verify_token = $1 AND email_verified_at IS NULL",
                             {auth::sha256Hex(token)})
             .TryScan(email))
      email.clear();
  } catch (const std::exception&) {
    email.clear();
  }
  if (!email.empty()) {
    renderVerify(req, res, email, "Verification link has expired.", "");
    return;
  }
  signInFallback(h, req, res, "Verification link is invalid or expired.");
}

void UIVerifyEmailConfirm(Handler& h, http::Request& req, http::Response& res) {
  const std::string token = req.Param("token");
  if (token.empty()) {
    signInFallback(h, req, res, "Invalid verification link.");
    return;
  }
  // Looked up again because the link may have expired or been replaced since the page with the
  // button was shown.
  const std::string id = liveLinkOwner(h, token);
  if (id.empty()) {
    signInFallback(h, req, res, "Verification link is invalid or expired.");
    return;
  }
  try {
    h.DB->WithOwner(id, [&](store::Querier& q) {
      // Clearing the token makes the link single-use. The last condition keeps the first
      // confirmation time if two presses overlap: the second changes no row and still ends at the
      // success message.
      q.Exec(
          "UPDATE owners SET email_verified_at = $2, email_verify_token = NULL, email_verify_expires_at = NULL, "
          "updated_at = $2 WHERE id = $1::uuid AND email_verified_at IS NULL",
          {id, store::FormatTime(h.clock().Now())});
    });
  } catch (const std::exception& e) {
    logging::Error("UIVerifyEmailConfirm: update failed", {{"owner_id", id}, {"err", e.what()}});
    signInFallback(h, req, res, "Verification failed. Please try again.");
    return;
  }
  logging::Info("UIVerifyEmailConfirm: email verified", {{"owner_id", id}});
  // The translated text is escaped because it travels in the query string.
  res.Redirect("/login?flash=" + http::QueryEscape("OK:" + i18n::T(req.ctx.locale, "flash.email_verified")), 303);
}

}  // namespace handler
