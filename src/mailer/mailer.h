// Outgoing mail: the one Sender interface every feature sends through, and its SMTP transport that
// composes a MIME message and delivers it with STARTTLS where the server offers it.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace runtime {
struct Config;
}

namespace mailer {

// The transport did not accept the mail; the message says at which step ("mailer: rcpt ...").
class SendError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Sender {
 public:
  virtual ~Sender() = default;
  // One mail to one address with an optional copy address (empty: none). The body is plain text,
  // or a whole HTML document (sent with a plain-text alternative). Throws SendError.
  virtual void SendWithCC(std::string_view to, std::string_view cc, std::string_view subject,
                          std::string_view body) = 0;
};

// SMTP delivery, one session per mail: STARTTLS when the server offers it (certificate checked),
// PLAIN/LOGIN authentication only over TLS unless the host is the local machine.
struct Mailer final : Sender {
  std::string Host;
  std::string Port = "587";
  std::string User;
  std::string Pass;
  std::string From;  // a bare address or "Name <address>"
  bool TestMode = false;
  std::string TestAddress;  // test mode diverts every recipient here; empty: nothing is diverted

  void SendWithCC(std::string_view to, std::string_view cc, std::string_view subject, std::string_view body) override;

  // The recipient after test mode: "test+ann-at-example.com@box.example" for ann@example.com.
  std::string safeRecipient(std::string_view address) const;
  // The bare address of From.
  std::string envelopeSender() const;
};

// A Mailer from the settings: host, port, user and password; From from SMTPFrom, else the user;
// test mode unless AppEnv is "prod", diverting to SMTPTo.
Mailer MailerFromConfig(const runtime::Config& cfg);

// True when the body, after leading blanks and line breaks, begins with "<!doctype" or "<html"
// (any case).
bool looksHTML(std::string_view body);
// Readable text of an HTML body: tags dropped, block ends as line breaks, entities decoded.
std::string htmlToPlain(std::string_view html);
// The whole message as sent (CRLF line ends), for the given (already rewritten) recipients.
std::string buildMessage(std::string_view from, std::string_view to, std::string_view cc, std::string_view subject,
                         std::string_view body, std::string_view messageIDDomain);

}  // namespace mailer
