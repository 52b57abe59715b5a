/*
 * Sends real mail through a Mailer to a loopback SMTP server and checks what that server recorded:
 * the envelope, the raw message, TLS and the login. A sending test starts its own server, points a
 * Mailer at it with to(), sends, and then calls deliveries(n), which waits for n mails before the
 * checks look at them. Failed sends are told apart by the text errorOf takes from the SendError,
 * since its prefix names the step that failed. The last test needs no server and checks address
 * rewriting and settings directly.
 */
#include "mailer/mailer.h"

#include <gtest/gtest.h>

#include "mailer/smtp_server_testing.h"
#include "runtime/config.h"

using namespace mailer;

namespace {
// The port is known only once the server runs, so it is read from srv. The host must be the
// address srv listens on, so a server started with another Host needs it passed here too. User and
// Pass stay unset until a test fills them in.
Mailer to(const mailtest::SMTPServer& srv, std::string host = "127.0.0.1") {
  Mailer m;
  m.Host = host;
  m.Port = srv.port();
  m.From = "TallowBrook <mail@tb.example>";
  return m;
}
// An empty result means nothing was thrown. An exception other than SendError passes through and
// fails the test.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const SendError& e) {
    return e.what();
  }
  return "";
}
// The lines of one part's body after the given header line, up to the next boundary.
std::vector<std::string> bodyLines(const std::string& msg, const std::string& after) {
  // The header line must be present in msg, as the search for the blank line that ends the part's
  // headers starts from it.
  size_t p = msg.find(after);
  p = msg.find("\r\n\r\n", p) + 4;
  std::vector<std::string> lines;
  // Base64 has no dash in its alphabet, so a line that starts with "--" can only be the boundary.
  while (p < msg.size() && msg.compare(p, 2, "--") != 0) {
    size_t e = msg.find("\r\n", p);
    lines.push_back(msg.substr(p, e - p));
    p = e + 2;
  }
  return lines;
}
}  // namespace

TEST(Mailer, MixedLayoutInTestMode) {
  mailtest::SMTPServer srv({.CheckWording = false});
  Mailer m = to(srv);
  m.TestMode = true;
  m.TestAddress = "qa@sink.test";
  // 58 bytes make 20 base64 groups, 80 characters, so a 76-character line limit leaves a second
  // line of 4.
  std::string pdf(58, '\x25');
  m.SendHTMLWithLogoAndAttachments("Ann@x.nz", "bo@y.nz", "ll@z.nz", "Lease", "<p>Hi</p>", "Hi", "",
                                   {{"R\xC3\xA9sum\xC3\xA9 1.pdf", "application/pdf", pdf}});
  auto d = srv.deliveries(1);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].MailFrom, "mail@tb.example");
  EXPECT_EQ(d[0].Rcpts, (std::vector<std::string>{"qa+Ann-at-x.nz@sink.test", "qa+bo-at-y.nz@sink.test"}));
  const std::string& msg = d[0].Data;
  EXPECT_NE(msg.find("To: qa+Ann-at-x.nz@sink.test"), std::string::npos);
  EXPECT_NE(msg.find("Cc: qa+bo-at-y.nz@sink.test"), std::string::npos);
  EXPECT_NE(msg.find("Reply-To: ll@z.nz"), std::string::npos);
  EXPECT_NE(msg.find("@tb.example>"), std::string::npos);
  EXPECT_EQ(msg.find("image/png"), std::string::npos);
  EXPECT_EQ(msg.find("List-Unsubscribe"), std::string::npos);
  // The plain filename gets one underscore for each accented letter, while filename* carries the
  // letter's two UTF-8 bytes percent-encoded.
  EXPECT_NE(msg.find("filename=\"R_sum_ 1.pdf\"; filename*=UTF-8''R%C3%A9sum%C3%A9%201.pdf"), std::string::npos);
  auto lines = bodyLines(msg, "filename*=");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 76u);
  EXPECT_EQ(lines[1].size(), 4u);
}

TEST(Mailer, OperationsChooseTheirLayout) {
  mailtest::SMTPServer srv({.CheckWording = false});
  Mailer m = to(srv);
  // Leading blanks and a capital tag still count as HTML, but the "<span>" opening of the next
  // mail does not and goes out as plain text.
  m.Send("a@x.nz", "one", "  <P>hi");
  m.Send("a@x.nz", "two", "<span>x");
  m.SendWithCC("a@x.nz", "b@x.nz", "three", "plain", "https://ll.example.test/unsub/t");
  m.SendHTMLWithReplyTo("a@x.nz", "", "four", "<p>h</p>", "h");
  m.SendPasswordReset("a@x.nz", "five", "<p>h</p>", "h", "PNG");
  // Deliveries come back in order of arrival and the sends ran one after another, so d[0] to d[4]
  // match the calls above.
  auto d = srv.deliveries(5);
  ASSERT_EQ(d.size(), 5u);
  EXPECT_NE(d[0].Data.find("multipart/alternative"), std::string::npos);
  EXPECT_EQ(d[1].Data.find("multipart/"), std::string::npos);
  EXPECT_NE(d[1].Data.find("Content-Type: text/plain; charset=UTF-8"), std::string::npos);
  EXPECT_EQ(d[2].Rcpts, (std::vector<std::string>{"a@x.nz", "b@x.nz"}));
  EXPECT_NE(d[2].Data.find("List-Unsubscribe: <https://ll.example.test/unsub/t>"), std::string::npos);
  EXPECT_EQ(d[3].Data.find("Reply-To"), std::string::npos);
  EXPECT_NE(d[4].Data.find("multipart/related"), std::string::npos);
  EXPECT_NE(d[4].Data.find("Content-ID: <logo>"), std::string::npos);
}

TEST(Mailer, FailuresNameTheirStep) {
  // A refused copy: the send fails naming it, and nothing reaches DATA.
  mailtest::SMTPServer srv({.RefuseRcpts = {"bo@y.nz"}, .CheckWording = false});
  Mailer m = to(srv);
  std::string err = errorOf([&] { m.SendWithCC("Ann@x.nz", "bo@y.nz", "s", "b"); });
  EXPECT_TRUE(err.starts_with("mailer: rcpt bo@y.nz: 550")) << err;
  // Without a count deliveries() returns at once; asking for one mail here would wait about five
  // seconds for nothing.
  EXPECT_TRUE(srv.deliveries().empty());

  Mailer none;
  EXPECT_EQ(errorOf([&] { none.Send("a@x.nz", "s", "b"); }),
            "mailer: SMTP not configured (SMTP_HOST unset) - email feature disabled");
  Mailer closed = to(srv);
  // Nothing is expected to listen on port 1, so the connection itself fails and the error gives
  // host and port.
  closed.Port = "1";
  EXPECT_TRUE(errorOf([&] { closed.Send("a@x.nz", "s", "b"); }).starts_with("mailer: dial 127.0.0.1:1: ")) << err;
  // A line break inside an address would end the SMTP command and begin another, so the send has
  // to fail at the rcpt step.
  EXPECT_TRUE(errorOf([&] { m.Send("a@x.nz\r\nRCPT TO:<x@y>", "s", "b"); }).starts_with("mailer: rcpt "));
}

TEST(Mailer, StartTLSAndCredentials) {
  mailtest::SMTPServer tls({.StartTLS = true, .CheckWording = false});
  Mailer m = to(tls);
  m.User = "ll";
  m.Pass = "secret";
  // A certificate the machine does not trust fails the session before anything is sent.
  EXPECT_TRUE(errorOf([&] { m.Send("a@x.nz", "s", "b"); }).starts_with("mailer: starttls: "));
  // Trusting the server's own certificate is the only change, so the success that follows shows
  // that trust decided the first result. The single delivery also shows that the failed attempt
  // left no mail.
  m.CAFile = tls.certFile();
  m.Send("a@x.nz", "s", "b");
  auto d = tls.deliveries(1);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_TRUE(d[0].TLS);
  EXPECT_EQ(d[0].AuthUser, "ll");

  // A server on another machine that offers no STARTTLS never sees the credentials.
  mailtest::SMTPServer plain({.Host = "127.0.0.3", .CheckWording = false});
  Mailer p = to(plain, "127.0.0.3");
  p.User = "ll";
  p.Pass = "secret";
  EXPECT_TRUE(errorOf([&] { p.Send("a@x.nz", "s", "b"); }).starts_with("mailer: auth: "));
  // With no user there is nothing to authenticate, and the same server then takes the mail without
  // TLS.
  p.User.clear();
  p.Send("a@x.nz", "s", "b");
  EXPECT_FALSE(plain.deliveries(1).at(0).TLS);
}

TEST(Mailer, RefusedQuitAfterAcceptanceIsASend) {
  // Once the server has accepted the data the mail is delivered; an error raised over QUIT could
  // lead a caller to send it twice.
  mailtest::SMTPServer srv({.FailQuit = true, .CheckWording = false});
  Mailer m = to(srv);
  EXPECT_NO_THROW(m.Send("a@x.nz", "s", "b"));
  EXPECT_EQ(srv.deliveries(1).size(), 1u);
}

TEST(Mailer, RewritesAndSettings) {
  Mailer m;
  m.TestMode = true;
  m.TestAddress = "box@test.example";
  EXPECT_EQ(m.safeRecipient("ann@example.com"), "box+ann-at-example.com@test.example");
  EXPECT_EQ(m.safeRecipient(""), "");
  // An empty TestAddress turns the rewriting off even though TestMode is still true.
  m.TestAddress.clear();
  EXPECT_EQ(m.safeRecipient("ann@example.com"), "ann@example.com");
  m.From = "Ann <ann@example.com>";
  EXPECT_EQ(m.envelopeSender(), "ann@example.com");
  EXPECT_EQ(m.fromDomain(), "example.com");
  // A sender without an "@" is used whole as the envelope sender, and the domain falls back to a
  // fixed name.
  m.From = "smtpuser";
  EXPECT_EQ(m.envelopeSender(), "smtpuser");
  EXPECT_EQ(m.fromDomain(), "tallowbrook.local");

  runtime::Config cfg;
  cfg.SMTPHost = "mail.example";
  cfg.SMTPUser = "u@example";
  cfg.AppEnv = "prod";
  // No sender or port was set above, so the user name stands in as From and the port becomes 587.
  Mailer c = MailerFromConfig(cfg);
  EXPECT_EQ(c.From, "u@example");
  EXPECT_EQ(c.Port, "587");
  EXPECT_FALSE(c.TestMode);
}
