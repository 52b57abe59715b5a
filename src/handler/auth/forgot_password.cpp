// A forgotten password: the request page and its mail, the reset link's page and the new password.
// The request answers alike for every address, and at once: the mail goes from a background task.
#include "handler/auth/forgot_password.h"

#include "auth/input_rules.h"
#include "auth/sessions.h"
#include "handler/alert.h"
#include "handler/auth/auth.h"
#include "handler/auth/passwords.h"
#include "handler/auth/reset_tokens.h"
#include "handler/helpers.h"
#include "handler/mail/mail.h"
#include "handler/notifications.h"
#include "i18n/i18n.h"
#include "mailer/mailer.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "store/store.h"
#include "templates/auth/forgot_password.h"

namespace handler {
namespace {

// Runs the forgotten-password flow from the request form to the stored new password. A request is
// normalised and looked up, and for a matching owner a background task stores a token's hash and
// mails the link that carries the token itself. Opening the link checks the token before the form
// is shown, and the submit takes the token again, which yields the owner whose password changes.
// Failures are logged here, while the visitor gets a general message or, after a failed lookup,
// the usual answer.
constexpr std::string_view kInvalidLink = "This reset link is invalid or has expired.";
constexpr std::string_view kForgotPasswordServerError = "Server error. Please try again.";
constexpr std::string_view kSessionExpired = "auth.session_expired";

std::string normalizeEmail(std::string_view raw) {
  std::string s(raw);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes above 127 can be where char is signed.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t b = s.find_first_not_of(" \t\r\n\v\f");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n\v\f");
  return s.substr(b, e - b + 1);
}

// The CSRF check sends a refused post back with flashErr=auth.session_expired; that one message
// is shown (no other query text reaches these pages).
std::string sessionExpiredFlash(const http::Request& req) {
  return req.Query("flashErr") == kSessionExpired ? i18n::T(req.ctx.locale, kSessionExpired) : std::string();
}

}  // namespace

std::string resetLinkBase(const runtime::Config& cfg) {
  if (!cfg.IsSelfHosted()) return "https://" + cfg.AppDomain;
  return cfg.PublicBaseURL.empty() ? runtime::AppBaseURL() : cfg.PublicBaseURL;
}

// Needs a non-null h.DB, which is dereferenced unchecked. The checks that can end without a mail
// come before the token is made, so those outcomes leave the stored tokens as they were. Errors
// leave as exceptions, which a caller on a background task has to catch itself.
ResetMailOutcome sendPasswordResetEmail(Handler& h, std::string_view locale, std::string_view ownerID,
                                        std::string_view to) {
  store::Store& db = *h.DB;
  if (hasFreshResetToken(db, ownerID)) {
    logging::Info("sendPasswordResetEmail: fresh token exists, skipping resend", {{"owner_id", std::string(ownerID)}});
    return ResetMailOutcome::SkippedFresh;
  }
  // Without a transport no token is stored: nobody could receive its link.
  auto sender = mailSender(h, "password_reset");
  if (!sender) {
    logging::Warn("sendPasswordResetEmail: SMTP not configured and no relay: no reset e-mail sent",
                  {{"owner_id", std::string(ownerID)}});
    return ResetMailOutcome::NoTransport;
  }
  ResetToken tok = generateResetToken();
  try {
    // The database gets the hash and the mail gets the token, so the link cannot be rebuilt from
    // the stored row. Storing comes before sending, so a link that arrives already has its row.
    storeResetToken(db, ownerID, tok.Hash);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("store token: ") + e.what());
  }
  const runtime::Config& cfg = h.cfg();
  const std::string link = resetLinkBase(cfg) + "/reset-password/" + tok.Token;
  const std::string title = i18n::T(locale, "auth.reset.email.title");
  // The name only personalises the mail: with no row or a failed read it stays empty and the mail
  // still goes.
  std::string name;
  try {
    db.QueryRowNoRLS("SELECT COALESCE(full_name, '') FROM owners WHERE id = $1::uuid", {std::string(ownerID)})
        .TryScan(name);
  } catch (const std::exception& e) {
    logging::Warn("sendPasswordResetEmail: name not read", {{"err", e.what()}});
  }
  NotifEmail mail = notifEmail(locale, title, title, html::ForgotPasswordEmailBody(locale, name),
                               i18n::T(locale, "auth.reset.email.cta"), link, "", cfg.AppDomain);
  const std::string logo = logoPNG().value_or(std::string());
  sender->SendPasswordReset(to, title, mail.HTML, mail.Text, logo);
  logging::Info("sendPasswordResetEmail: sent", {{"owner_id", std::string(ownerID)}, {"to", std::string(to)}});
  return ResetMailOutcome::Sent;
}

void Auth::UIForgotPasswordPage(http::Request& req, http::Response& res) {
  if (!mailSender(h_)) {
    render(res, req,
           [&](html::Html& h) { html::ForgotPasswordPage(h, req.ctx, html::ForgotState::CannotSend, "", {}); });
    return;
  }
  const std::string flash = sessionExpiredFlash(req);
  const html::SafeHtml spam = antispamBlock();
  render(res, req, [&](html::Html& h) { html::ForgotPasswordPage(h, req.ctx, html::ForgotState::Form, flash, spam); });
}

void Auth::UIForgotPasswordSubmit(http::Request& req, http::Response& res) {
  auto page = [&](html::ForgotState state, std::string_view msg) {
    // The antispam block is built for the form alone; the other states get an empty one.
    const html::SafeHtml spam = state == html::ForgotState::Form ? antispamBlock() : html::SafeHtml();
    render(res, req, [&](html::Html& h) { html::ForgotPasswordPage(h, req.ctx, state, msg, spam); });
  };
  // This depends on the server's set-up and not on the address, so it can be told openly before
  // any lookup.
  if (!mailSender(h_)) {
    page(html::ForgotState::CannotSend, "");
    return;
  }
  // Runs only in the cloud edition and only when a verifier is installed. An empty string means
  // accepted; other text is the reason, which goes to the log and not to the visitor.
  if (!cfg().IsSelfHosted() && svc_.antispamVerify) {
    std::string err = svc_.antispamVerify(req);
    if (!err.empty()) {
      logging::Warn("UIForgotPassword: antispam rejected", {{"reason", err}, {"ip", req.remoteAddr}});
      page(html::ForgotState::Form, "Please try again.");
      return;
    }
  }
  const std::string email = normalizeEmail(req.FormValue("email"));
  if (email.empty()) {
    page(html::ForgotState::Form, "Email is required.");
    return;
  }
  std::string ownerID;
  bool deletionPending = false;
  try {
    // Thrown into the catch below, so a missing database ends in the same answer as a failed
    // lookup.
    if (!h_.DB) throw std::runtime_error("no database");
    h_.DB->QueryRowNoRLS("SELECT id::text, deletion_requested_at IS NOT NULL FROM owners WHERE email = $1", {email})
        .TryScan(ownerID, deletionPending);
  } catch (const std::exception& e) {
    logging::Error("UIForgotPasswordSubmit: lookup owner", {{"err", e.what()}});
    // The read may have failed after filling the id; clearing it makes sure no mail is started.
    ownerID.clear();
  }
  if (!ownerID.empty() && !deletionPending) {
    // The answer does not wait for the mail, so its timing tells nothing about the address.
    Handler* h = &h_;
    // The task can outlive this request, so it holds its own copies of the id and the address. The
    // handler is held by pointer and must live until the task ends.
    background("sendPasswordResetEmail", [h, locale = req.ctx.locale, ownerID, email] {
      try {
        sendPasswordResetEmail(*h, locale, ownerID, email);
      } catch (const std::exception& e) {
        logging::Error("UIForgotPasswordSubmit: send reset email", {{"email", email}, {"err", e.what()}});
      }
    });
  }
  // Reached alike for an unknown address, an account awaiting deletion, a failed lookup and a mail
  // under way.
  page(html::ForgotState::Sent, "");
}

// The token in the path wins over the one in the query.
void Auth::UIResetPasswordPage(http::Request& req, http::Response& res) {
  std::string token = req.Param("token");
  if (token.empty()) token = req.Query("token");
  std::string flash;
  if (token.empty()) {
    flash = "Invalid or missing reset link.";
  } else {
    try {
      if (!h_.DB) throw ResetTokenError("no database");
      verifyResetToken(*h_.DB, token);
      flash = sessionExpiredFlash(req);
    } catch (const std::exception&) {
      // Any failure counts as an invalid link, a database error included. The token is emptied so
      // that the page does not carry it on.
      flash = kInvalidLink;
      token.clear();
    }
  }
  render(res, req, [&](html::Html& h) { html::ResetPasswordPage(h, req.ctx, token, flash); });
}

// Everything that can be refused from the form alone is checked before useResetToken, so a
// mistyped password does not cost the visitor the link: the page comes back with the token still
// in it.
void Auth::UIResetPasswordSubmit(http::Request& req, http::Response& res) {
  const std::string token = req.FormValue("token");
  const std::string password = req.FormValue("password");
  const std::string password2 = req.FormValue("password2");
  auto page = [&](std::string_view msg, std::string_view tok) {
    render(res, req, [&](html::Html& h) { html::ResetPasswordPage(h, req.ctx, tok, msg); });
  };
  if (token.empty()) {
    page("Invalid reset link.", "");
    return;
  }
  const bool selfHosted = cfg().IsSelfHosted();
  // bcrypt takes at most 72 bytes; the self-hosted edition hashes the 44-character pepper instead.
  if (auto err =
          auth::validatePassword(password, selfHosted ? auth::PasswordHashing::Peppered : auth::PasswordHashing::Raw)) {
    page(*err, token);
    return;
  }
  if (password != password2) {
    page("Passwords do not match.", token);
    return;
  }
  if (!h_.DB) {
    logging::Error("UIResetPasswordSubmit: update password", {{"err", "no database"}});
    page(kForgotPasswordServerError, token);
    return;
  }
  store::Store& db = *h_.DB;
  std::string ownerID;
  try {
    // The owner comes from the token alone; the form has no say in whose password changes.
    ownerID = useResetToken(db, token);
  } catch (const std::exception& e) {
    logging::Warn("UIResetPasswordSubmit: invalid token", {{"err", e.what()}});
    page(kInvalidLink, "");
    return;
  }
  std::string hash;
  try {
    // The peppered hash depends on SecretKey, so a later check must use the same key. The update
    // below sets password_peppered under the same condition, and the two must stay in step.
    hash = hashPassword(selfHosted ? pepperPassword(cfg().SecretKey, password) : password);
  } catch (const std::exception& e) {
    logging::Error("UIResetPasswordSubmit: bcrypt", {{"err", e.what()}});
    page(kForgotPasswordServerError, token);
    return;
  }
  try {
    // The new password and the end of every session issued before it, in one transaction: a
    // session taken with the old password does not outlive the reset.
    db.WithOwner(ownerID, [&](store::Querier& q) {
      q.Exec(selfHosted
                 ? "UPDATE owners SET password_hash = $1, password_peppered = 1, updated_at = NOW() WHERE id = $2::uuid"
                 : "UPDATE owners SET password_hash = $1, updated_at = NOW() WHERE id = $2::uuid",
             {hash, ownerID});
      // Goes through q, not db, to stay inside the transaction.
      auth::EndAllSessions(q, ownerID);
    });
  } catch (const std::exception& e) {
    logging::Error("UIResetPasswordSubmit: update password", {{"err", e.what()}});
    page(kForgotPasswordServerError, token);
    return;
  }
  logging::Info("UIResetPasswordSubmit: password reset", {{"owner_id", ownerID}});
  // The password is already changed here, so a failed notification is logged and the visitor still
  // sees success.
  try {
    CreateNotification(h_, ownerID, "password_changed", i18n::T(req.ctx.locale, "auth.reset_notif_title"),
                       i18n::T(req.ctx.locale, "auth.reset_notif_body"), std::nullopt);
  } catch (const std::exception& e) {
    logging::Error("UIResetPasswordSubmit: notification", {{"owner_id", ownerID}, {"err", e.what()}});
  }
  page("done", "");
}

}  // namespace handler
