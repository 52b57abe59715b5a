// The send pipeline, the one-shot send and the notification mail layout.
#include "handler/mail/mail.h"

#include <optional>

#include "mailer/compose.h"
#include "mailer/mailer.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/html.h"

namespace handler {
namespace {

constexpr std::string_view kSecurityCategories[] = {"account_locked", "password_reset", "password_changed",
                                                    "totp_enabled", "totp_disabled"};

std::string preview(std::string_view body) { return std::string(body.substr(0, 500)); }

std::optional<std::string> nullIfEmpty(std::string_view s) {
  if (s.empty()) return std::nullopt;
  return std::string(s);
}

bool isCategoryAllowed(Handler& h, std::string_view owner, std::string_view category) {
  for (auto c : kSecurityCategories)
    if (category == c) return true;
  try {
    std::string cadence;
    bool enabled = false;
    bool found = false;
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      found = q.QueryRow(
                   "SELECT COALESCE(email_cadence, 'immediate'), COALESCE(email_enabled, false) FROM "
                   "notification_preferences WHERE owner_id = $1::uuid AND category = $2",
                   {q.OwnerID(), category})
                  .TryScan(cadence, enabled);
    });
    if (!found || cadence == "off" || cadence == "digest") return false;
    return enabled;
  } catch (const std::exception& e) {
    logging::Warn("isCategoryAllowed: query failed, conservative no", {{"err", e.what()}});
    return false;
  }
}

bool isUnsubscribed(Handler& h, std::string_view to, std::string_view kind, std::string_view value,
                    std::string_view owner) {
  try {
    bool found = false;
    h.DB->WithAdmin([&](store::Querier& q) {
      q.QueryRow(
           "SELECT EXISTS (SELECT 1 FROM email_unsubscribes WHERE lower(recipient_email) = lower($1) AND "
           "COALESCE(owner_id::text, '') = $4 AND ((scope_kind = $2 AND COALESCE(scope_value, '') = $3) OR "
           "scope_kind = 'all'))",
           {to, kind, value, owner})
          .Scan(found);
    });
    return found;
  } catch (const std::exception& e) {
    logging::Warn("isUnsubscribed: query failed, conservative block", {{"err", e.what()}});
    return true;
  }
}

}  // namespace

std::shared_ptr<mailer::Sender> mailSender(const Handler& h) {
  if (!h.cfg().SMTPHost.empty()) return std::make_shared<mailer::Mailer>(mailer::MailerFromConfig(h.cfg()));
  return h.MailRelay;
}

std::string stripHTMLForText(std::string_view html) {
  std::string out;
  bool inTag = false;
  for (char c : html) {
    if (c == '<') inTag = true;
    else if (c == '>') {
      inTag = false;
      out += ' ';
    } else if (!inTag) out += c;
  }
  std::string collapsed;
  for (char c : out) {
    bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (blank) {
      if (!collapsed.empty() && collapsed.back() != ' ') collapsed += ' ';
    } else {
      collapsed += c;
    }
  }
  while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
  return collapsed;
}

SendResult SendEmail(Handler& h, const EmailSpec& s) {
  const runtime::Config& cfg = h.cfg();
  if (!s.Category.empty() && !isCategoryAllowed(h, s.OwnerID, s.Category)) {
    logging::Info("SendEmail: category off",
                  {{"owner_id", s.OwnerID}, {"category", s.Category}, {"message_key", s.MessageKey}});
    return {false, "category_off", {}};
  }
  if (cfg.SMTPHost.empty() && !h.MailRelay) {
    logging::Warn("SendEmail: no mail sender configured", {{"message_key", s.MessageKey}});
    return {false, "smtp_disabled", {}};
  }
  if (!s.UnsubKind.empty() && isUnsubscribed(h, s.To, s.UnsubKind, s.UnsubVal, s.OwnerID)) {
    logging::Info("SendEmail: recipient unsubscribed",
                  {{"to_masked", s.To}, {"kind", s.UnsubKind}, {"value", s.UnsubVal}, {"message_key", s.MessageKey}});
    return {false, "unsubscribed", {}};
  }
  const auto now = h.clock().Now();
  if (!s.Dedupe.Bucket.empty() && s.Dedupe.Window.count() > 0) {
    try {
      bool recent = false;
      h.DB->WithOwner(s.OwnerID, [&](store::Querier& q) {
        q.QueryRow(
             "SELECT EXISTS (SELECT 1 FROM sent_emails WHERE owner_id = $1::uuid AND dedupe_bucket = $2 AND sent_at > $3)",
             {q.OwnerID(), s.Dedupe.Bucket, now - s.Dedupe.Window})
            .Scan(recent);
      });
      if (recent) {
        logging::Info("SendEmail: deduped", {{"bucket", s.Dedupe.Bucket},
                                             {"window", std::to_string(s.Dedupe.Window.count()) + "s"},
                                             {"message_key", s.MessageKey}});
        return {false, "deduped", {}};
      }
    } catch (const std::exception& e) {
      logging::Warn("SendEmail: dedupe check failed - continuing", {{"err", e.what()}});
    }
  }
  // Claim the key, then send: a claimed key is spent whatever the send does.
  bool claimed = false;
  try {
    h.DB->WithOwner(s.OwnerID, [&](store::Querier& q) {
      claimed = q.Exec(
                    "INSERT INTO sent_emails (owner_id, message_key, to_email, cc_email, subject, body_preview, "
                    "dedupe_bucket, sent_at) VALUES ($1::uuid, $2, $3, $4, $5, $6, $7, $8) "
                    "ON CONFLICT (message_key) DO NOTHING",
                    {q.OwnerID(), s.MessageKey, s.To, s.CC, s.Subject, preview(s.Body), nullIfEmpty(s.Dedupe.Bucket),
                     now}) > 0;
    });
  } catch (const std::exception& e) {
    return {false, "db_error", std::string("sendOnceEmailWithBucket: db: ") + e.what()};
  }
  if (!claimed) {
    logging::Info("SendEmail: already sent", {{"message_key", s.MessageKey}});
    return {false, "already_sent", {}};
  }
  try {
    mailSender(h)->SendWithCC(s.To, s.CC, s.Subject, s.Body);
  } catch (const std::exception& e) {
    return {false, "smtp_failed", e.what()};
  }
  logging::Info("SendEmail: sent", {{"message_key", s.MessageKey},
                                    {"to_masked", s.To},
                                    {"category", s.Category},
                                    {"bucket", s.Dedupe.Bucket}});
  return {true, "sent", {}};
}

void SendOnceEmail(Handler& h, std::string_view ownerID, std::string_view messageKey, std::string_view to,
                   std::string_view cc, std::string_view subject, std::string_view body) {
  const runtime::Config& cfg = h.cfg();
  if (cfg.SMTPHost.empty() && !h.MailRelay) {
    logging::Warn("SendOnceEmail: no mail sender configured", {{"message_key", std::string(messageKey)}});
    return;
  }
  const auto now = h.clock().Now();
  long long recent = 0;
  try {
    // Across all owners: the operator's scope (outside any scope the cloud database shows no rows).
    h.DB->WithAdmin([&](store::Querier& q) {
      q.QueryRow("SELECT COUNT(*) FROM sent_emails WHERE lower(to_email) = lower($1) AND sent_at > $2",
                 {std::string(to), now - std::chrono::hours(24)})
          .Scan(recent);
    });
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("SendOnceEmail: db: ") + e.what());
  }
  if (recent >= 20) {
    logging::Warn("SendOnceEmail: recipient rate limit", {{"to_masked", std::string(to)}});
    return;
  }
  bool claimed = false;
  try {
    h.DB->WithOwner(ownerID, [&](store::Querier& q) {
      claimed = q.Exec(
                    "INSERT INTO sent_emails (owner_id, message_key, to_email, cc_email, subject, body_preview, sent_at) "
                    "VALUES ($1::uuid, $2, $3, $4, $5, $6, $7) ON CONFLICT (message_key) DO NOTHING",
                    {q.OwnerID(), messageKey, to, cc, subject, preview(body), now}) > 0;
    });
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("SendOnceEmail: db: ") + e.what());
  }
  if (!claimed) return;
  try {
    mailSender(h)->SendWithCC(to, cc, subject, body);
  } catch (const std::exception& e) {
    logging::Warn("SendOnceEmail: send failed", {{"err", e.what()}});
    throw std::runtime_error(std::string("SendOnceEmail: smtp: ") + e.what());
  }
}

NotifEmail notifEmail(std::string_view title, std::string_view preheader, std::string_view bodyHTML,
                      std::string_view buttonLabel, std::string_view buttonLink, std::string_view unsubLink,
                      std::string_view appDomain) {
  html::Html h;
  h.Markup("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width, initial-scale=1\"><title>")
      .Text(title)
      .Markup("</title></head><body style=\"margin:0;padding:0;background:#f3f4f6;font-family:Arial,Helvetica,"
              "sans-serif;color:#111827\"><div style=\"display:none;max-height:0;overflow:hidden\">")
      .Text(preheader)
      .Markup("</div><table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
              "align=\"center\" style=\"padding:24px\"><table role=\"presentation\" width=\"560\" cellpadding=\"0\" "
              "cellspacing=\"0\" style=\"background:#ffffff;border-radius:8px;padding:24px\"><tr><td><h1 "
              "style=\"font-size:20px;margin:0 0 16px\">")
      .Text(title)
      .Markup("</h1><div style=\"font-size:15px;line-height:1.5\">")
      .Raw(html::SafeHtml::Trusted(std::string(bodyHTML)))
      .Markup("</div>");
  if (!buttonLabel.empty() && !buttonLink.empty())
    h.Markup("<p style=\"margin:24px 0\"><a")
        .URLAttr("href", buttonLink)
        .Markup(" style=\"background:#4f46e5;color:#ffffff;padding:10px 18px;border-radius:6px;text-decoration:none;"
                "font-weight:bold\">")
        .Text(buttonLabel)
        .Markup("</a></p>");
  h.Markup("</td></tr></table><p style=\"font-size:12px;color:#6b7280\">TallowBrook");
  if (!appDomain.empty()) h.Markup(" &middot; ").Text(appDomain);
  if (!unsubLink.empty()) h.Markup(" &middot; <a").URLAttr("href", unsubLink).Markup(" style=\"color:#6b7280\">Unsubscribe</a>");
  h.Markup("</p></td></tr></table></body></html>");
  NotifEmail out;
  out.HTML = h.take();
  out.Text = mailer::htmlToPlain(out.HTML);
  return out;
}

}  // namespace handler
