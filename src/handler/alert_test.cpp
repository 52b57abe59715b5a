/*
 * Drives alertAdmin with a recording sender in place of SMTP, and logoPNG against the embedded
 * file. The alert test is one sequence on a shared config, recorder and log: first the skip, then
 * a delivered mail, then a failing send. Its steps build on each other, since the recipient set
 * for the second is still needed by the third. The logo test checks the PNG signature and that two
 * calls give the same object.
 */
#include "handler/alert.h"

#include <gtest/gtest.h>

#include "mailer/mailer.h"
#include "runtime/log.h"

namespace {
// Keeps the last message passed to SendWithCC, the one method alertAdmin calls; the other
// overrides record nothing.
struct Recorder : mailer::Sender {
  std::string to, subject, body;
  bool fail = false;
  void SendWithCC(std::string_view t, std::string_view, std::string_view s, std::string_view b,
                  std::string_view) override {
    // Throws before storing, so a failed send leaves the previously recorded message in place.
    if (fail) throw mailer::SendError("mailer: dial: refused");
    to = t;
    subject = s;
    body = b;
  }
  void SendHTML(std::string_view, std::string_view, std::string_view, std::string_view, std::string_view) override {}
  void SendHTMLWithLogo(std::string_view, std::string_view, std::string_view, std::string_view, std::string_view,
                        std::string_view) override {}
  void SendHTMLWithLogoAndAttachments(std::string_view, std::string_view, std::string_view, std::string_view,
                                      std::string_view, std::string_view, std::string_view,
                                      const std::vector<mailer::Attachment>&, std::string_view) override {}
  void SendHTMLWithReplyTo(std::string_view, std::string_view, std::string_view, std::string_view, std::string_view,
                           std::string_view) override {}
};
}  // namespace

TEST(AlertAdmin, SkipsWithoutRecipientOrSMTPAndNeverThrows) {
  runtime::Config cfg;
  cfg.SMTPHost = "127.0.0.1";
  Recorder r;
  std::string log;
  // The log capture holds a pointer to this local string, so it has to be reset before the test
  // ends.
  logging::SetCapture(&log);
  handler::alertAdmin(cfg, "disk full", "x", &r);  // self-hosted: no seed e-mail
  EXPECT_TRUE(r.to.empty());
  EXPECT_NE(log.find("alertAdmin: skipped (no SMTP or no seed email)"), std::string::npos);

  cfg.OverlordSeedEmail = "ops@example.com";
  cfg.AppEnv = "prod";
  handler::alertAdmin(cfg, "Bond <API> down", "since 3 & counting", &r);
  EXPECT_EQ(r.to, "ops@example.com");
  EXPECT_EQ(r.subject, "[TallowBrook Alert] Bond <API> down");
  EXPECT_NE(r.body.find("<p><strong>Bond &lt;API&gt; down</strong></p><p>since 3 &amp; counting</p>"),
            std::string::npos);
  EXPECT_NE(r.body.find("Sent by TallowBrook prod instance"), std::string::npos);

  // Returning from the next call is itself part of the check: an exception that got out would fail
  // the test.
  r.fail = true;
  handler::alertAdmin(cfg, "again", "x", &r);
  logging::SetCapture(nullptr);
  EXPECT_NE(log.find("alertAdmin: send failed"), std::string::npos);
}

TEST(LogoPNG, LoadsTheEmbeddedLogoOnce) {
  const auto& a = handler::logoPNG();
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->substr(0, 4), "\x89PNG");
  EXPECT_EQ(&a, &handler::logoPNG());
}
