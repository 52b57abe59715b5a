// The send pipeline, the one-shot send and the notification mail layout.
#include "handler/mail/mail.h"

#include <cctype>
#include <optional>

#include <utf8proc.h>

#include "handler/mail/unsubscribe.h"
#include "handler/notifications.h"
#include "i18n/i18n.h"
#include "mailer/compose.h"
#include "mailer/mailer.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/html.h"
#include "templates/overlord/pages.h"

namespace handler {
namespace {

// Used by SendOnceEmail; SendEmail doesn't check it.
constexpr long long kDailyRecipientCap = 20;

// Invalid UTF-8 sequences as U+FFFD.
std::string validUTF8(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                              static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    // utf8proc_iterate returns the length of the character, or a negative value for a bad
    // sequence. Moving on by one byte then lets the next valid character be found: "a\xFFb"
    // becomes "a", U+FFFD, "b".
    if (n <= 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, static_cast<size_t>(n)));
      i += static_cast<size_t>(n);
    }
  }
  return out;
}

std::string trimSpace(std::string_view s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string_view::npos ? std::string() : std::string(s.substr(a, b - a + 1));
}

// Security categories pass before the database is asked, so neither a preference nor a failed
// query can hold them back. For the others mail is opt-in: a missing preference row, a cadence of
// "off" or "digest", a disabled flag or a failed query each mean no.
bool isCategoryAllowed(Handler& h, std::string_view owner, std::string_view category) {
  if (isSecurityCategory(category)) return true;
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

// Looks for an opt-out stored for this recipient and owner, either for the exact kind and value or
// for "all". Null owners and values are compared as empty text, so an empty owner argument matches
// rows without an owner. If the query fails the answer is true: holding back a mail is preferred
// to sending one to somebody who may have opted out.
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

std::shared_ptr<mailer::Sender> mailTransport(const Handler& h) {
  // A configured SMTP host takes precedence over the relay. The mailer is built from the
  // configuration on each call, so callers get their own. A null result means that mail can't be
  // sent at present, and callers must test for it.
  if (!h.cfg().SMTPHost.empty()) return std::make_shared<mailer::Mailer>(mailer::MailerFromConfig(h.cfg()));
  // The cloud relay only while it can send (a linked instance).
  if (h.MailRelay && h.MailRelay->Available()) return h.MailRelay;
  return nullptr;
}

namespace {

// A transport that records each mail it sent in sent_emails: one insert after the send.
class RecordingSender final : public mailer::Sender {
 public:
  // Keeps a reference to the handler, which must therefore outlive this sender. An empty ownerID
  // is allowed and makes record() write rows without an owner.
  RecordingSender(const Handler& h, std::shared_ptr<mailer::Sender> inner, std::string_view kind,
                  std::string_view ownerID)
      : h_(h), inner_(std::move(inner)), kind_(kind), owner_(ownerID) {}

  bool Available() const override { return inner_->Available(); }
  // Lets smtpMailer look behind the wrapper. The pointer stays owned by this object.
  mailer::Sender* inner() const { return inner_.get(); }
  void Send(std::string_view to, std::string_view subject, std::string_view body,
            std::string_view listUnsubscribe = {}) override {
    // The send comes first here and in the other overrides: if it throws, the exception goes to
    // the caller and no row is written.
    inner_->Send(to, subject, body, listUnsubscribe);
    record(to, "", subject, body);
  }
  void SendHTML(std::string_view to, std::string_view subject, std::string_view htmlBody, std::string_view textBody,
                std::string_view listUnsubscribe = {}) override {
    inner_->SendHTML(to, subject, htmlBody, textBody, listUnsubscribe);
    // The plain text is preferred for the preview; the HTML stands in when there is no text
    // version.
    record(to, "", subject, textBody.empty() ? htmlBody : textBody);
  }
  void SendHTMLWithLogo(std::string_view to, std::string_view subject, std::string_view htmlBody,
                        std::string_view textBody, std::string_view logoPNG,
                        std::string_view listUnsubscribe = {}) override {
    inner_->SendHTMLWithLogo(to, subject, htmlBody, textBody, logoPNG, listUnsubscribe);
    record(to, "", subject, textBody.empty() ? htmlBody : textBody);
  }
  void SendHTMLWithLogoAndAttachments(std::string_view to, std::string_view cc, std::string_view replyTo,
                                      std::string_view subject, std::string_view htmlBody, std::string_view textBody,
                                      std::string_view logoPNG, const std::vector<mailer::Attachment>& attachments,
                                      std::string_view listUnsubscribe = {}) override {
    inner_->SendHTMLWithLogoAndAttachments(to, cc, replyTo, subject, htmlBody, textBody, logoPNG, attachments,
                                           listUnsubscribe);
    record(to, cc, subject, textBody.empty() ? htmlBody : textBody);
  }
  void SendHTMLWithReplyTo(std::string_view to, std::string_view replyTo, std::string_view subject,
                           std::string_view htmlBody, std::string_view textBody,
                           std::string_view listUnsubscribe = {}) override {
    inner_->SendHTMLWithReplyTo(to, replyTo, subject, htmlBody, textBody, listUnsubscribe);
    record(to, "", subject, textBody.empty() ? htmlBody : textBody);
  }
  void SendPasswordReset(std::string_view to, std::string_view subject, std::string_view htmlBody,
                         std::string_view textBody, std::string_view logoPNG,
                         std::string_view listUnsubscribe = {}) override {
    inner_->SendPasswordReset(to, subject, htmlBody, textBody, logoPNG, listUnsubscribe);
    record(to, "", subject, textBody.empty() ? htmlBody : textBody);
  }
  void SendWithCC(std::string_view to, std::string_view cc, std::string_view subject, std::string_view body,
                  std::string_view listUnsubscribe = {}) override {
    inner_->SendWithCC(to, cc, subject, body, listUnsubscribe);
    record(to, cc, subject, body);
  }

 private:
  // Writes the row for a mail that has already gone out, which is why a failed insert is logged
  // and not thrown: the caller would take an exception for a failed send. The key ends in a new
  // id, so sending the same mail twice gives two rows, unlike the claimed keys of SendEmail and
  // SendOnceEmail.
  void record(std::string_view to, std::string_view cc, std::string_view subject, std::string_view text) const {
    const std::string key = kind_ + ":" + runtime::New();
    try {
      auto insert = [&](store::Querier& q, const std::optional<std::string>& owner) {
        q.Exec(
            "INSERT INTO sent_emails (owner_id, message_key, to_email, cc_email, subject, body_preview, sent_at) "
            "VALUES ($1::uuid, $2, $3, $4, $5, $6, $7)",
            {owner, key, to, cc, subject, sentMailPreview(text), h_.clock().Now()});
      };
      // Without an owner there is no owner scope to write in, so the row goes in through the admin
      // scope with a null owner_id.
      if (owner_.empty()) h_.DB->WithAdmin([&](store::Querier& q) { insert(q, std::nullopt); });
      else h_.DB->WithOwner(owner_, [&](store::Querier& q) { insert(q, q.OwnerID()); });
    } catch (const std::exception& e) {
      logging::Warn("mailSender: sent mail not recorded",
                    {{"kind", kind_}, {"to_masked", maskEmail(to)}, {"err", e.what()}});
    }
  }

  const Handler& h_;
  std::shared_ptr<mailer::Sender> inner_;
  std::string kind_, owner_;
};

}  // namespace

// Returns null when no transport is available, just as mailTransport does. Without a database the
// bare transport is returned and nothing is recorded. An empty kind becomes "mail", the prefix of
// the recorded message keys.
std::shared_ptr<mailer::Sender> mailSender(const Handler& h, std::string_view kind, std::string_view ownerID) {
  auto inner = mailTransport(h);
  if (!inner || !h.DB) return inner;
  return std::make_shared<RecordingSender>(h, std::move(inner), kind.empty() ? "mail" : kind, ownerID);
}

// Gives the SMTP mailer behind a sender, whether wrapped or not, and null for the relay or a null
// sender. The result is borrowed: it is valid as long as the sender passed in.
mailer::Mailer* smtpMailer(mailer::Sender* sender) {
  if (auto* r = dynamic_cast<RecordingSender*>(sender)) sender = r->inner();
  return dynamic_cast<mailer::Mailer*>(sender);
}

std::string stripHTMLForText(std::string_view html) { return mailer::htmlToPlain(html); }

// Runs its checks from category preference through transport, opt-out and dedupe window, then
// claims the message key and sends. The checks come before the claim so that a refused mail
// doesn't use up its key and may be sent later. Refusals and failures come back as a status, with
// Error filled for "db_error" and "smtp_failed" alone. Spec fields switch steps off when empty: no
// Category skips the preference check, no UnsubKind skips both the opt-out check and the link.
SendResult SendEmail(Handler& h, const EmailSpec& s) {
  const runtime::Config& cfg = h.cfg();
  if (!s.Category.empty() && !isCategoryAllowed(h, s.OwnerID, s.Category)) {
    logging::Info("SendEmail: category off",
                  {{"owner_id", s.OwnerID}, {"category", s.Category}, {"message_key", s.MessageKey}});
    return {false, "category_off", {}};
  }
  if (!mailTransport(h)) {
    logging::Warn("SendEmail: no mail sender configured", {{"message_key", s.MessageKey}});
    return {false, "smtp_disabled", {}};
  }
  if (!s.UnsubKind.empty() && isUnsubscribed(h, s.To, s.UnsubKind, s.UnsubVal, s.OwnerID)) {
    logging::Info("SendEmail: recipient unsubscribed", {{"to_masked", maskEmail(s.To)},
                                                        {"kind", s.UnsubKind},
                                                        {"value", s.UnsubVal},
                                                        {"message_key", s.MessageKey}});
    return {false, "unsubscribed", {}};
  }
  const auto now = h.clock().Now();
  // Needs both a bucket and a positive window. With a 24-hour window, a row of the same owner and
  // bucket from 23 hours ago stops the mail; one exactly 24 hours old doesn't, as the comparison
  // is strict. Rows are written before sending, so a failed attempt counts too.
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
      // A failed check lets the mail through, since the key claim below still stops a repeat of
      // this same message.
      logging::Warn("SendEmail: dedupe check failed - continuing", {{"err", e.what()}});
    }
  }
  // The unsubscribe link: only where people can reach it (a public base), and only for the
  // addressed recipient.
  std::string body = s.Body, link;
  if (!s.UnsubKind.empty()) {
    const std::string base = cfg.PublicBase();
    if (base.empty()) {
      logging::Info("SendEmail: no public base URL - sending without unsubscribe link",
                    {{"message_key", s.MessageKey}});
    } else {
      link = unsubURL(base, buildUnsubToken(h, s.OwnerID, s.To, s.UnsubKind, s.UnsubVal));
      body = appendUnsubFooter(s.Body, link);
    }
  }
  // Claim the key, then send: a claimed key is spent whatever the send does.
  bool claimed = false;
  // The insert itself decides who may send: of two calls with the same key, one gets the row and
  // the other sees zero rows changed. A database error ends the call unsent, because without the
  // row nothing would stop a repeat.
  try {
    h.DB->WithOwner(s.OwnerID, [&](store::Querier& q) {
      claimed = q.Exec(
                    "INSERT INTO sent_emails (owner_id, message_key, to_email, cc_email, subject, body_preview, "
                    "dedupe_bucket, sent_at) VALUES ($1::uuid, $2, $3, $4, $5, $6, $7, $8) "
                    "ON CONFLICT (message_key) DO NOTHING",
                    {q.OwnerID(), s.MessageKey, s.To, s.CC, s.Subject, sentMailPreview(body),
                     nullIfEmpty(s.Dedupe.Bucket), now}) > 0;
    });
  } catch (const std::exception& e) {
    return {false, "db_error", std::string("sendOnceEmailWithBucket: db: ") + e.what()};
  }
  if (!claimed) {
    logging::Info("SendEmail: already sent", {{"message_key", s.MessageKey}});
    return {false, "already_sent", {}};
  }
  auto sender = mailTransport(h);
  try {
    // One mail can serve both addresses when it carries no link or when there is no copy to send.
    if (link.empty() || s.CC.empty()) {
      sender->SendWithCC(s.To, s.CC, s.Subject, body, link);
    } else {
      // The copy goes out on its own, without the recipient's link: whoever opened it would
      // otherwise unsubscribe the recipient.
      sender->SendWithCC(s.To, "", s.Subject, body, link);
      try {
        // Uses s.Body, the text without the footer. An error is caught here and not by the outer
        // catch, because the recipient already has the mail and the result must remain "sent".
        sender->SendWithCC(s.CC, "", s.Subject, s.Body);
      } catch (const std::exception& e) {
        logging::Warn("SendEmail: copy not sent",
                      {{"message_key", s.MessageKey}, {"cc_masked", maskEmail(s.CC)}, {"err", e.what()}});
      }
    }
  } catch (const std::exception& e) {
    return {false, "smtp_failed", e.what()};
  }
  logging::Info("SendEmail: sent", {{"message_key", s.MessageKey},
                                    {"to_masked", maskEmail(s.To)},
                                    {"category", s.Category},
                                    {"bucket", s.Dedupe.Bucket}});
  return {true, "sent", {}};
}

// Compared with SendEmail this applies no preferences, opt-outs or dedupe window, but limits how
// much mail one recipient gets. A missing transport, a reached cap or a spent key ends the call
// quietly; a failed claim or send throws. After a failed send the key stays spent, so calling
// again with it sends nothing.
void SendOnceEmail(Handler& h, std::string_view ownerID, std::string_view messageKey, std::string_view to,
                   std::string_view cc, std::string_view subject, std::string_view body) {
  const std::string key(messageKey);
  if (!mailTransport(h)) {
    logging::Warn("SendOnceEmail: no mail sender configured, skipping", {{"key", key}});
    return;
  }
  const auto now = h.clock().Now();
  // The cap counts the recipient's mail of the last 24 hours from every owner and mail path.
  const std::string recipient = unicodeLower(trimSpace(to));
  if (!recipient.empty()) {
    try {
      const long long recent = recipientMailsLastDay(h, recipient);
      // With 19 mails in the last day this one still goes out as the twentieth; with 20 it is
      // dropped. That happens before the claim, so the key is not spent and a later call can send
      // the mail.
      if (recent >= kDailyRecipientCap) {
        logging::Warn("SendOnceEmail: per-recipient daily cap hit, dropping send",
                      {{"key", key}, {"to", maskEmail(to)}, {"count_24h", recent}, {"cap", kDailyRecipientCap}});
        return;
      }
    } catch (const std::exception& e) {
      logging::Warn("SendOnceEmail: cap count failed - continuing", {{"key", key}, {"err", e.what()}});
    }
  }
  bool claimed = false;
  try {
    h.DB->WithOwner(ownerID, [&](store::Querier& q) {
      // Claims the key as SendEmail does, but sets no dedupe_bucket, so these rows don't count
      // towards a dedupe window.
      claimed =
          q.Exec(
              "INSERT INTO sent_emails (owner_id, message_key, to_email, cc_email, subject, body_preview, sent_at) "
              "VALUES ($1::uuid, $2, $3, $4, $5, $6, $7) ON CONFLICT (message_key) DO NOTHING",
              {q.OwnerID(), messageKey, to, cc, subject, sentMailPreview(body), now}) > 0;
    });
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("SendOnceEmail: db: claim sent_emails: ") + e.what());
  }
  if (!claimed) {
    logging::Info("SendOnceEmail: already sent, skipping", {{"key", key}});
    return;
  }
  try {
    mailTransport(h)->SendWithCC(to, cc, subject, body);
  } catch (const std::exception& e) {
    logging::Error("SendOnceEmail: smtp failed (recorded in DB, won't retry automatically)",
                   {{"key", key}, {"err", e.what()}});
    throw std::runtime_error(std::string("SendOnceEmail: smtp: ") + e.what());
  }
  logging::Info("SendOnceEmail: sent", {{"key", key}, {"to", maskEmail(to)}, {"cc", maskEmail(cc)}});
}

// Lower-cases one code point at a time. Bytes that aren't valid UTF-8 are copied unchanged, so bad
// input neither fails nor loses data. The result can differ in length from the input, because a
// letter's lower-case form may take a different number of bytes.
std::string unicodeLower(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                              static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    if (n <= 0) {
      out += s[i++];
      continue;
    }
    utf8proc_uint8_t buf[4];
    auto m = utf8proc_encode_char(utf8proc_tolower(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(m));
    i += static_cast<size_t>(n);
  }
  return out;
}

// The recipient must be passed in lower case. Counted are the rows with this address in to_email,
// including claims whose send failed; mail that reached it as a copy on somebody else's row is
// not.
long long recipientMailsLastDay(Handler& h, std::string_view recipient) {
  long long n = 0;
  // Across all owners: the operator's scope (outside any scope the cloud database shows no rows).
  h.DB->WithAdmin([&](store::Querier& q) {
    q.QueryRow("SELECT COUNT(*) FROM sent_emails WHERE lower(to_email) = $1 AND sent_at > $2",
               {recipient, h.clock().Now() - std::chrono::hours(24)})
        .Scan(n);
  });
  return n;
}

std::string maskEmail(std::string_view address) {
  size_t at = address.find('@');
  if (at == std::string_view::npos || at == 0) return "***";
  if (at == 1) return "*@" + std::string(address.substr(2));
  return std::string(1, address[0]) + "***@" + std::string(address.substr(at + 1));
}

std::string utf8Prefix(std::string_view s, size_t maxBytes) {
  if (s.size() <= maxBytes) return std::string(s);
  // Reading s[end] is in range because the string is longer than maxBytes here. For the 5-byte
  // "caf\xC3\xA9" and a limit of 4, s[4] is a continuation byte, so end steps back to 3 and "caf"
  // is returned.
  size_t end = maxBytes;
  // Step back over continuation bytes to the start of the character the cut would split.
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return std::string(s.substr(0, end));
}

std::string sentMailPreview(std::string_view body) {
  auto ends = [](char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '<' || c == '>' || c == ')' ||
           c == ']';
  };
  std::string out;
  size_t i = 0;
  while (i < body.size()) {
    const size_t at = body.find("://", i);
    if (at == std::string_view::npos) {
      out.append(body.substr(i));
      break;
    }
    // Copies the text up to and including "://". The loop below then adds the host, stopping at a
    // path, query, fragment or a character that ends the link.
    out.append(body.substr(i, at + 3 - i));
    size_t j = at + 3;
    while (j < body.size() && !ends(body[j]) && body[j] != '/' && body[j] != '?' && body[j] != '#') out += body[j++];
    // A link without a path, query or fragment is kept whole. Otherwise the rest is skipped up to
    // the ending character, which stays in place and is copied by the next round.
    if (j < body.size() && (body[j] == '/' || body[j] == '?' || body[j] == '#')) {
      out += "/\u2026";
      while (j < body.size() && !ends(body[j])) ++j;
    }
    i = j;
  }
  // maskCodes is given the whole text and the cut to 500 bytes comes after it, so a code lying
  // across the limit is not cut before masking.
  return utf8Prefix(html::maskCodes(out), 500);
}

// Lets an empty dedupe bucket be stored as SQL NULL instead of an empty string.
std::optional<std::string> nullIfEmpty(std::string_view s) {
  if (s.empty()) return std::nullopt;
  return std::string(s);
}

NotifEmail notifEmail(std::string_view locale, std::string_view title, std::string_view preheader,
                      std::string_view bodyHTML, std::string_view buttonLabel, std::string_view buttonLink,
                      std::string_view unsubLink, std::string_view appDomain) {
  const std::string site = "https://" + std::string(appDomain);
  html::Html h;
  h.Markup(
       "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
       "content=\"width=device-width, initial-scale=1\"><meta name=\"x-apple-disable-message-reformatting\">"
       "<title>")
      .Text(title)
      .Markup(
          "</title></head><body style=\"margin:0;padding:0;background:#f1f5f9\"><div style=\"display:none;"
          "max-height:0;max-width:0;overflow:hidden;opacity:0;mso-hide:all\">")
      .Text(preheader)
      .Markup(
          "</div><table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" "
          "style=\"background:#f1f5f9;font-family:-apple-system,BlinkMacSystemFont,'Segoe UI',Roboto,Helvetica,"
          "Arial,sans-serif\"><tr><td align=\"center\" style=\"padding:32px 16px\"><table role=\"presentation\" "
          "width=\"600\" cellpadding=\"0\" cellspacing=\"0\" style=\"width:100%;max-width:600px\"><tr><td "
          "style=\"background:#0f766e;border-radius:12px 12px 0 0;padding:24px 32px\"><a")
      .Attr("href", site)
      .Markup(
          " style=\"color:#ffffff;font-size:20px;font-weight:bold;text-decoration:none\">TallowBrook</a></td></tr>"
          "<tr><td style=\"background:#ffffff;padding:32px 32px 24px\"><h1 style=\"margin:0 0 16px;font-size:22px;"
          "font-weight:bold;color:#0f172a\">")
      .Text(title)
      .Markup("</h1><div style=\"font-size:15px;line-height:1.6;color:#374151\">")
      .Raw(html::SafeHtml::Trusted(std::string(bodyHTML)))
      .Markup("</div>");
  // A button needs both a label and a link; with either one missing it is left out here and in the
  // text version.
  if (!buttonLabel.empty() && !buttonLink.empty())
    h.Markup(
         "<table role=\"presentation\" cellpadding=\"0\" cellspacing=\"0\" style=\"margin-top:24px\"><tr><td "
         "style=\"background:#0d9488;border-radius:8px\"><a")
        .Attr("href", buttonLink)
        .Markup(
            " style=\"display:block;padding:12px 28px;color:#ffffff;font-size:15px;font-weight:600;"
            "text-decoration:none;white-space:nowrap\">")
        .Text(buttonLabel)
        .Markup("</a></td></tr></table>");
  h.Markup(
       "</td></tr><tr><td style=\"background:#f8fafc;border-top:1px solid #e2e8f0;border-radius:0 0 12px 12px;"
       "padding:20px 32px\"><p style=\"margin:0 0 8px;font-size:13px;color:#94a3b8\"><a")
      .Attr("href", site)
      .Markup(" style=\"color:#94a3b8;text-decoration:none\">TallowBrook</a>&nbsp;&middot;&nbsp;<a")
      .Attr("href", site + "/app/settings#notifications")
      .Markup(" style=\"color:#94a3b8;text-decoration:none\">")
      .Text(i18n::T(locale, "notif.email.settings_link"))
      .Markup("</a>");
  // Mail without an unsubscribe link still has the settings link above.
  if (!unsubLink.empty())
    h.Markup("&nbsp;&middot;&nbsp;<a")
        .Attr("href", unsubLink)
        .Markup(" style=\"color:#94a3b8;text-decoration:none\">")
        .Text(i18n::T(locale, "notif.email.unsub_link"))
        .Markup("</a>");
  h.Markup("</p><p style=\"margin:0;font-size:12px;color:#cbd5e1\">")
      .Text(i18n::T(locale, "notif.email.footer_body"))
      .Markup("</p></td></tr></table></td></tr></table></body></html>");
  NotifEmail out;
  out.HTML = h.take();
  out.Text = plainTextFallback(title, bodyHTML, buttonLabel, buttonLink, unsubLink, site);
  return out;
}

NotifEmail notifEmail(std::string_view title, std::string_view preheader, std::string_view bodyHTML,
                      std::string_view buttonLabel, std::string_view buttonLink, std::string_view unsubLink,
                      std::string_view appDomain) {
  return notifEmail("en", title, preheader, bodyHTML, buttonLabel, buttonLink, unsubLink, appDomain);
}

// Turns the body into text in two passes: known tags are first swapped for line breaks or list
// dashes, then the remaining tags are removed. Title, button and unsubscribe link are added as
// plain lines around it. The underline has one dash per byte of the title, so "Rent due" gets
// eight.
std::string plainTextFallback(std::string_view title, std::string_view bodyHTML, std::string_view buttonLabel,
                              std::string_view buttonLink, std::string_view unsubLink, std::string_view siteURL) {
  std::string out(title);
  out += "\n" + std::string(title.size(), '-') + "\n\n";
  // Matched exactly, including case and without attributes. A tag like <p style="..."> isn't found
  // here and falls to the second pass, while its </p> still gives a line break. As each entry ends
  // in ">", none is the beginning of another and their order doesn't matter.
  static constexpr std::pair<std::string_view, std::string_view> kSwaps[] = {
      {"<br />", "\n"}, {"<br/>", "\n"},   {"<br>", "\n"}, {"<p>", ""},     {"</p>", "\n"},
      {"<strong>", ""}, {"</strong>", ""}, {"<b>", ""},    {"</b>", ""},    {"<li>", "- "},
      {"</li>", "\n"},  {"<ul>", ""},      {"<ol>", ""},   {"</ul>", "\n"}, {"</ol>", "\n"}};
  std::string swapped;
  // Goes over the input once and doesn't look at replacement text again. On a match i jumps past
  // the tag; otherwise one byte is copied.
  for (size_t i = 0; i < bodyHTML.size();) {
    bool hit = false;
    for (auto [from, to] : kSwaps)
      if (bodyHTML.substr(i, from.size()) == from) {
        swapped += to;
        i += from.size();
        hit = true;
        break;
      }
    if (!hit) swapped += bodyHTML[i++];
  }
  // Drops everything from "<" to the next ">". <a href="x">Pay</a> leaves "Pay", so link targets
  // inside the body are lost and the button's address has to be written out separately below.
  bool inTag = false;
  std::string text;
  for (char c : swapped) {
    if (c == '<') inTag = true;
    else if (c == '>') inTag = false;
    else if (!inTag) text += c;
  }
  out += validUTF8(text);
  out += "\n";
  if (!buttonLabel.empty() && !buttonLink.empty())
    out += "\n" + std::string(buttonLabel) + ": " + std::string(buttonLink) + "\n";
  out += "\n---\nTallowBrook\n" + std::string(siteURL) + "\n";
  if (!unsubLink.empty()) out += "\nUnsubscribe: " + std::string(unsubLink) + "\n";
  return out;
}

}  // namespace handler
