// The mail steps every feature shares: the send pipeline for mail governed by the owner's
// preferences and the recipient's consent, the one-shot send, and the notification mail layout.
#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "handler/handler.h"

namespace mailer {
class Sender;
struct Mailer;
}  // namespace mailer

namespace handler {

// The transport of a mail: a fresh SMTP Mailer when an SMTP host is configured, else the cloud
// relay (Handler::MailRelay) while it is available (the instance is linked), else null (nothing
// can be sent). Unrecorded: for the paths that claim their mail's message key in sent_emails
// themselves before they send.
std::shared_ptr<mailer::Sender> mailTransport(const Handler& h);

// The transport of mailTransport that records every mail it sends: once the transport accepted a
// mail, one sent_emails row under the key "kind:<new id>" (the kind names the mail on the operator's
// list), for the account ownerID (empty: a mail no account sends, seen only by the operator), with
// the preview of sentMailPreview. A failed record is logged and changes nothing of the send.
// Null when mailTransport is.
std::shared_ptr<mailer::Sender> mailSender(const Handler& h, std::string_view kind = "mail",
                                           std::string_view ownerID = {});
// The SMTP Mailer a sender of mailSender or mailTransport sends through (to set its time-out or test
// diversion), null when it sends through the relay.
mailer::Mailer* smtpMailer(mailer::Sender* sender);

// The text part that features send beside their own HTML: the mail's plain form
// (mailer::htmlToPlain), its paragraphs as lines and each link's address after its words.
std::string stripHTMLForText(std::string_view html);

struct DedupeScope {
  std::string Bucket;  // empty: no deduplication
  std::chrono::seconds Window{0};
};

struct EmailSpec {
  std::string OwnerID;
  std::string Category;    // a notification category; empty: no preference check
  std::string MessageKey;  // unique over all mail: a claimed key never sends again
  std::string To;
  std::string CC;
  std::string Subject;
  std::string Body;  // plain text or a whole HTML document
  DedupeScope Dedupe;
  std::string UnsubKind;  // "tenancy", "category" or "all"; empty: no consent check
  std::string UnsubVal;
};

struct SendResult {
  bool Sent = false;
  // "sent", "category_off", "smtp_disabled", "unsubscribed", "deduped", "already_sent", "db_error"
  // or "smtp_failed".
  std::string Status;
  std::string Error;  // set for "db_error" and "smtp_failed"
};

// Runs the mail through the owner's category preference, the transport check, the recipient's
// unsubscribe registry, the deduplication bucket, the unsubscribe link (footer and List-Unsubscribe,
// when UnsubKind is set and a public base URL exists), the claim of its message key in sent_emails
// and the send; the first step that decides gives the status. Never throws. With a link, the copy
// (CC) goes out as a mail of its own without the link.
SendResult SendEmail(Handler& h, const EmailSpec& spec);

// The mails of every owner to the recipient (trimmed, lower case) in the last 24 hours: the one-shot
// send's daily cap. Throws on a failed read.
long long recipientMailsLastDay(Handler& h, std::string_view recipient);

// The address masked for log lines: "a***@example.com", "*@example.com" for a one-letter local part,
// "***" without a local part or "@".
std::string maskEmail(std::string_view address);
// The longest prefix of at most maxBytes that ends between two UTF-8 characters.
std::string utf8Prefix(std::string_view s, size_t maxBytes);
// What sent_emails.body_preview keeps of a mail's text: its first 500 bytes with every web
// address cut to its origin ("https://apply.example.nz/…") and every token or one-time code
// "[code]" (html::maskCodes), so no live link (a share, an unsubscribe or a sign-in link) or code
// is kept where the mail log is read.
std::string sentMailPreview(std::string_view body);
// Full Unicode lower case of UTF-8 text (invalid bytes kept as they are).
std::string unicodeLower(std::string_view s);
// The database NULL for empty text.
std::optional<std::string> nullIfEmpty(std::string_view s);

// One mail per message key, without preference or consent checks. Nothing (a warning) without a
// transport or when the recipient (trimmed, lower case) already had 20 mails from any owner in 24
// hours; a key claimed before sends nothing. Throws "SendOnceEmail: db: ..." when the claim fails and "SendOnceEmail:
// smtp: ..." when the transport refuses (the key stays spent).
void SendOnceEmail(Handler& h, std::string_view ownerID, std::string_view messageKey, std::string_view to,
                   std::string_view cc, std::string_view subject, std::string_view body);

struct NotifEmail {
  std::string HTML;
  std::string Text;
};
// The notification mail: a branded card with the title, the preheader as hidden preview text, the
// body (trusted HTML of our own, inserted as it is), a button when both label and link are given,
// and a footer with the product and notification-settings links (https://appDomain...) and the
// unsubscribe link when given; the footer's texts in the locale. Text: plainTextFallback.
NotifEmail notifEmail(std::string_view locale, std::string_view title, std::string_view preheader,
                      std::string_view bodyHTML, std::string_view buttonLabel, std::string_view buttonLink,
                      std::string_view unsubLink, std::string_view appDomain);
// The same in English.
NotifEmail notifEmail(std::string_view title, std::string_view preheader, std::string_view bodyHTML,
                      std::string_view buttonLabel, std::string_view buttonLink, std::string_view unsubLink,
                      std::string_view appDomain);
// The text version: the title underlined with one "-" per byte, the body with line-break,
// paragraph and list tags turned into lines and other tags dropped (references stay), the button as
// "label: link", then "---", the product name, the site's address and "Unsubscribe: link".
std::string plainTextFallback(std::string_view title, std::string_view bodyHTML, std::string_view buttonLabel,
                              std::string_view buttonLink, std::string_view unsubLink, std::string_view siteURL);

}  // namespace handler
