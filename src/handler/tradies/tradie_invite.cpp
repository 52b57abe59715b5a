// The tradesperson's invitation: its signed sign-up link and its mail.
#include "handler/tradies/tradie_invite.h"

#include "auth/input_rules.h"
#include "auth/signed_link.h"
#include "handler/mail/mail.h"
#include "handler/tradies/new_job_notice.h"
#include "http/url.h"
#include "mailer/mailer.h"
#include "runtime/go.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/html.h"

namespace handler {
namespace {

// Part of the signed payload: a token signed with the same secret but without this prefix is
// refused by verifyTradieInviteToken, however valid its signature.
constexpr std::string_view kKind = "tradie:";

// Folds ASCII letters only and so does not depend on the locale; bytes of other characters pass
// through unchanged.
std::string lowerTrimmed(std::string_view s) {
  std::string out(auth::trimSpace(s));
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::string tradieInviteToken(std::string_view secret, std::string_view email, std::string_view name,
                              const runtime::Clock& clock) {
  return auth::pmSignedToken(secret,
                             std::string(kKind) + lowerTrimmed(email) + "|" + std::string(auth::trimSpace(name)),
                             kTradieInviteSeconds, clock);
}

std::optional<TradieInvite> verifyTradieInviteToken(std::string_view secret, std::string_view token,
                                                    const runtime::Clock& clock) {
  // An empty secret is refused before the signature check, so a server without a key accepts no
  // invitation.
  if (secret.empty() || token.empty()) return std::nullopt;
  std::string payload;
  try {
    // A SignedLinkError becomes nullopt, so the caller sees a single kind of refusal; other
    // exceptions pass through.
    payload = auth::pmVerifySignedToken(secret, token, clock);
  } catch (const auth::SignedLinkError&) {
    return std::nullopt;
  }
  if (!payload.starts_with(kKind)) return std::nullopt;
  const size_t bar = payload.find('|', kKind.size());
  if (bar == std::string::npos) return std::nullopt;
  TradieInvite t{payload.substr(kKind.size(), bar - kKind.size()), payload.substr(bar + 1)};
  if (!auth::isValidEmail(t.email)) return std::nullopt;
  return t;
}

std::string tradieSignUpLink(const runtime::Config& cfg, std::string_view email, std::string_view name,
                             const runtime::Clock& clock) {
  // The empty string means "no link", and sendTradieInviteEmail then sends no mail. The secret key
  // counts here, unlike for the jobs link, because the token must be signed.
  if (cfg.IsSelfHosted() || cfg.AppDomain.empty() || cfg.SecretKey.empty() || email.empty()) return {};
  return "https://apply." + cfg.AppDomain +
         "/tradie/register?token=" + http::QueryEscape(tradieInviteToken(cfg.SecretKey, email, name, clock));
}

// Builds the HTML and the plain text side by side from the same wording keys, so a paragraph added
// to one has to be added to the other by hand. Names and links go in through Text and Attr, not
// through Markup, which is used here for fixed markup alone.
TradieInviteMail tradieInviteMail(const http::RequestContext& ctx, std::string_view tradieName,
                                  std::string_view inviter, std::string_view jobsLink, std::string_view signUpLink) {
  using html::T;
  TradieInviteMail m;
  m.Subject = T(ctx, "tradie.invite.email.subject");
  html::Html b;
  b.Markup(
      "<!DOCTYPE html><html lang=\"en\"><body style=\"font-family:Arial,sans-serif;color:#111827;max-width:560px;"
      "margin:0 auto;padding:24px\">");
  if (!tradieName.empty())
    b.Markup("<p style=\"font-size:15px;margin:0 0 12px\">")
        .Text(T(ctx, "tradie.invite.email.greeting") + " " + std::string(tradieName) + ",")
        .Markup("</p>");
  b.Markup("<p style=\"font-size:15px;margin:0 0 18px\">");
  // No space is added between the inviter and the wording after it, so "added_you" has to bring
  // its own; with no inviter the sentence starts with that wording.
  if (!inviter.empty()) b.Markup("<strong>").Text(inviter).Markup("</strong>");
  b.Text(T(ctx, "tradie.invite.email.added_you")).Markup("</p>");
  b.Markup("<p style=\"font-size:14px;margin:0 0 14px\">").Text(T(ctx, "tradie.invite.email.what_next")).Markup("</p>");
  // The anchor tag is left open here so that Attr can add the href; the ">" after it closes the
  // tag.
  b.Markup(
       "<p style=\"margin:0 0 22px\"><a style=\"display:inline-block;background:#0d9488;color:#ffffff;"
       "text-decoration:none;font-weight:600;font-size:14px;padding:11px 22px;border-radius:8px\"")
      .Attr("href", jobsLink)
      .Markup(">")
      .Text(T(ctx, "tradie.invite.email.button_jobs"))
      .Markup("</a></p>");
  b.Markup(
       "<div style=\"border-top:1px solid #e5e7eb;padding-top:18px\"><p style=\"font-size:13px;color:#374151;"
       "margin:0 0 8px\">")
      .Text(T(ctx, "tradie.invite.email.signup_intro"))
      .Markup(
          "</p><p style=\"font-size:13px;margin:0 0 8px\"><a "
          "style=\"color:#0d9488\"")
      .Attr("href", signUpLink)
      .Markup(">")
      .Text(signUpLink)
      .Markup("</a></p>");
  b.Markup("<p style=\"font-size:13px;color:#6b7280;margin:0\">")
      .Text(T(ctx, "tradie.invite.email.signup_note"))
      .Markup("</p></div><p style=\"font-size:13px;color:#6b7280;margin:18px 0 0\">")
      .Text(T(ctx, "tradie.invite.email.ignore"))
      .Markup("</p></body></html>");
  m.HTML = b.take();
  if (!tradieName.empty()) m.Text += T(ctx, "tradie.invite.email.greeting") + " " + std::string(tradieName) + ",\n\n";
  // The text ends with the sign-off borrowed from the new-job notice, which the HTML does not
  // have.
  m.Text += std::string(inviter) + T(ctx, "tradie.invite.email.added_you") + "\n\n" +
            T(ctx, "tradie.invite.email.what_next") + "\n" + std::string(jobsLink) + "\n\n" +
            T(ctx, "tradie.invite.email.signup_intro") + "\n" + std::string(signUpLink) + "\n" +
            T(ctx, "tradie.invite.email.signup_note") + "\n\n" + T(ctx, "tradie.invite.email.ignore") + "\n\n" +
            T(ctx, "tradie.newjob.email.signoff");
  return m;
}

// Called by UITradieCreate and UITradieUpdate after their write has gone through. The owner is
// read and the mail composed in the request; the sending alone is left to the background.
void sendTradieInviteEmail(Handler& h, const http::RequestContext& ctx, const std::string& ownerID,
                           const std::string& tradieEmail, const std::string& tradieName) {
  if (tradieEmail.empty() || !h.Cfg) return;
  const std::string jobs = tradieJobsLink(h.cfg());
  const std::string signUp = tradieSignUpLink(h.cfg(), tradieEmail, tradieName, h.clock());
  // The mail shows both links, so it is dropped when either is empty: self-hosted, no domain, or
  // no secret key.
  if (jobs.empty() || signUp.empty()) return;
  std::string inviter;
  try {
    // The inviter is the owner's full name, or their address when the name is null or empty. A
    // failed read is logged and the mail still goes out, without an inviter.
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
      q.QueryRow("SELECT COALESCE(NULLIF(full_name, ''), email, '') FROM owners WHERE id = $1::uuid", {q.OwnerID()})
          .TryScan(inviter);
    });
  } catch (const std::exception& e) {
    logging::Warn("sendTradieInviteEmail: read", {{"err", e.what()}});
  }
  std::shared_ptr<mailer::Sender> sender = mailSender(h, "tradie_invite");
  if (!sender) return;
  TradieInviteMail m = tradieInviteMail(ctx, tradieName, inviter, jobs, signUp);
  // The task captures copies of the sender pointer, the address and the composed mail, and nothing
  // of h or ctx, because it may run after the request has ended.
  runtime::Go("handler/tradies: invitation", [sender, email = tradieEmail, m] {
    // Failures are caught inside the task, since the request that started it can no longer report
    // them; the log gets the masked address.
    try {
      sender->SendHTML(email, m.Subject, m.HTML, m.Text);
      logging::Info("sendTradieInviteEmail: sent", {{"to_masked", maskEmail(email)}});
    } catch (const std::exception& e) {
      logging::Error("sendTradieInviteEmail: send", {{"err", e.what()}, {"to_masked", maskEmail(email)}});
    }
  });
}

}  // namespace handler
