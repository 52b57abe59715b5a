// Outgoing mail: the one Sender interface every feature sends through, and its SMTP transport that
// composes a MIME message and delivers it with STARTTLS where the server offers it.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {
struct Config;
}

namespace mailer {

// The transport did not accept the mail; the message says at which step ("mailer: rcpt ...").
class SendError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One file sent with a mail (and, with the same shape, one file of a parsed inbound mail).
struct Attachment {
  std::string Filename;
  std::string ContentType;
  std::string Data;
};

// Every operation sends one mail and returns when the transport accepted it, else throws
// SendError; nothing retries. to and cc are bare addresses (also the envelope recipients; an empty
// cc means none); replyTo goes into its header as given. listUnsubscribe, when not empty, is the
// https address of a one-click unsubscribe for the addressed recipient (RFC 8058): the mail then
// carries List-Unsubscribe and List-Unsubscribe-Post, so only mail to that one recipient passes it.
class Sender {
 public:
  virtual ~Sender() = default;
  // Whether the transport can send at all right now (a relay that is not linked cannot).
  virtual bool Available() const { return true; }
  // One mail; a body that looksHTML() goes out with a plain-text alternative.
  virtual void Send(std::string_view to, std::string_view subject, std::string_view body,
                    std::string_view listUnsubscribe = {}) {
    SendWithCC(to, "", subject, body, listUnsubscribe);
  }
  virtual void SendHTML(std::string_view to, std::string_view subject, std::string_view htmlBody,
                        std::string_view textBody, std::string_view listUnsubscribe = {}) = 0;
  // The HTML refers to the logo as "cid:logo".
  virtual void SendHTMLWithLogo(std::string_view to, std::string_view subject, std::string_view htmlBody,
                                std::string_view textBody, std::string_view logoPNG,
                                std::string_view listUnsubscribe = {}) = 0;
  virtual void SendHTMLWithLogoAndAttachments(std::string_view to, std::string_view cc, std::string_view replyTo,
                                              std::string_view subject, std::string_view htmlBody,
                                              std::string_view textBody, std::string_view logoPNG,
                                              const std::vector<Attachment>& attachments,
                                              std::string_view listUnsubscribe = {}) = 0;
  virtual void SendHTMLWithReplyTo(std::string_view to, std::string_view replyTo, std::string_view subject,
                                   std::string_view htmlBody, std::string_view textBody,
                                   std::string_view listUnsubscribe = {}) = 0;
  // The password-reset mail; a transport may mark it as such.
  virtual void SendPasswordReset(std::string_view to, std::string_view subject, std::string_view htmlBody,
                                 std::string_view textBody, std::string_view logoPNG,
                                 std::string_view listUnsubscribe = {}) {
    SendHTMLWithLogo(to, subject, htmlBody, textBody, logoPNG, listUnsubscribe);
  }
  virtual void SendWithCC(std::string_view to, std::string_view cc, std::string_view subject, std::string_view body,
                          std::string_view listUnsubscribe = {}) = 0;
};

// SMTP delivery, one session per mail: STARTTLS when the server offers it (certificate checked),
// PLAIN authentication only over TLS unless the host is the local machine.
struct Mailer final : Sender {
  std::string Host;  // empty: mail is not configured
  std::string Port = "587";
  std::string User;  // empty: no authentication
  std::string Pass;
  std::string From;  // a bare address or "Name <address>"
  bool TestMode = false;
  std::string TestAddress;    // test mode diverts every recipient here; empty: nothing is diverted
  std::string CAFile;         // trusted roots for the server certificate; empty: the system's
  long TimeoutSeconds = 600;  // the whole session; a mail sent inside a request uses a short one

  using Sender::Send;
  using Sender::SendPasswordReset;
  void SendHTML(std::string_view to, std::string_view subject, std::string_view htmlBody, std::string_view textBody,
                std::string_view listUnsubscribe = {}) override;
  void SendHTMLWithLogo(std::string_view to, std::string_view subject, std::string_view htmlBody,
                        std::string_view textBody, std::string_view logoPNG,
                        std::string_view listUnsubscribe = {}) override;
  void SendHTMLWithLogoAndAttachments(std::string_view to, std::string_view cc, std::string_view replyTo,
                                      std::string_view subject, std::string_view htmlBody, std::string_view textBody,
                                      std::string_view logoPNG, const std::vector<Attachment>& attachments,
                                      std::string_view listUnsubscribe = {}) override;
  void SendHTMLWithReplyTo(std::string_view to, std::string_view replyTo, std::string_view subject,
                           std::string_view htmlBody, std::string_view textBody,
                           std::string_view listUnsubscribe = {}) override;
  void SendWithCC(std::string_view to, std::string_view cc, std::string_view subject, std::string_view body,
                  std::string_view listUnsubscribe = {}) override;

  // The recipient after test mode: "test+ann-at-example.com@box.example" for ann@example.com.
  std::string safeRecipient(std::string_view address) const;
  // The bare address of From; From itself when it holds no address in angle brackets.
  std::string envelopeSender() const;
  // The domain of the sender: Message-ID domain of every mail.
  std::string fromDomain() const;
  // The SMTP session: envelope sender, recipients in order, the composed message.
  void sendMail(const std::vector<std::string>& recipients, const std::string& message) const;
};

// A Mailer from the settings: host, port, user and password; From from SMTPFrom, else the user;
// test mode unless AppEnv is "prod", diverting to SMTPTo (SMTP_TEST_ADDRESS).
Mailer MailerFromConfig(const runtime::Config& cfg);

}  // namespace mailer
