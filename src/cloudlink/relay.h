// The cloud relay sender: the mail transport of a linked instance that has no SMTP server. Each
// mail is one JSON request to the cloud's POST /api/sh/mail/send with the current grant token.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mailer/mailer.h"

namespace cloudlink {

// The request body of one relayed mail: keys in order to, subject, html_body, then text_body,
// reply_to, email_type, list_unsubscribe and attachments, each only when not empty; compact JSON
// with "<", ">" and "&" written as \u003c, \u003e and \u0026.
std::string relayRequestJSON(const std::vector<std::string>& to, std::string_view subject, std::string_view htmlBody,
                             std::string_view textBody, std::string_view replyTo, std::string_view emailType,
                             std::string_view listUnsubscribe, const std::vector<mailer::Attachment>& attachments);

// "<pre>" + the text escaped for HTML + "</pre>".
std::string preformatted(std::string_view text);

struct RelayMailer final : mailer::Sender {
  std::string RelayURL;                   // the cloud service's base URL
  std::function<std::string()> GetGrant;  // the current grant token, "" when none
  std::function<bool()> IsLinked;         // whether the instance is linked; unset: linked

  // Whether this transport can send now: only while the instance is linked.
  bool Available() const override { return !IsLinked || IsLinked(); }

  using Sender::Send;
  void SendHTML(std::string_view to, std::string_view subject, std::string_view htmlBody, std::string_view textBody,
                std::string_view listUnsubscribe = {}) override;
  void SendHTMLWithLogo(std::string_view to, std::string_view subject, std::string_view htmlBody,
                        std::string_view textBody, std::string_view logoPNG,
                        std::string_view listUnsubscribe = {}) override;
  void SendHTMLWithLogoAndAttachments(std::string_view to, std::string_view cc, std::string_view replyTo,
                                      std::string_view subject, std::string_view htmlBody, std::string_view textBody,
                                      std::string_view logoPNG, const std::vector<mailer::Attachment>& attachments,
                                      std::string_view listUnsubscribe = {}) override;
  void SendHTMLWithReplyTo(std::string_view to, std::string_view replyTo, std::string_view subject,
                           std::string_view htmlBody, std::string_view textBody,
                           std::string_view listUnsubscribe = {}) override;
  void SendPasswordReset(std::string_view to, std::string_view subject, std::string_view htmlBody,
                         std::string_view textBody, std::string_view logoPNG,
                         std::string_view listUnsubscribe = {}) override;
  // Plain text goes out escaped inside <pre>; a copy (cc) is sent to as a second recipient.
  void SendWithCC(std::string_view to, std::string_view cc, std::string_view subject, std::string_view body,
                  std::string_view listUnsubscribe = {}) override;

  // The one request: throws mailer::SendError "relay: ..." on any failure.
  void sendTyped(const std::vector<std::string>& to, std::string_view replyTo, std::string_view subject,
                 std::string_view htmlBody, std::string_view textBody, std::string_view emailType,
                 std::string_view listUnsubscribe, const std::vector<mailer::Attachment>& attachments) const;
};

}  // namespace cloudlink
