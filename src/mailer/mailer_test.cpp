#include "mailer/mailer.h"

#include <gtest/gtest.h>

#include "mailer/smtp_test_server.h"

using namespace mailer;

TEST(Mailer, SendsPlainAndHTMLWithCopy) {
  mailtest::SMTPServer srv;
  Mailer m;
  m.Host = "127.0.0.1";
  m.Port = srv.port();
  m.From = "TallowBrook <noreply@tallowbrook.test>";
  m.SendWithCC("ann@example.com", "owner@example.com", "Bond top-up request - 1 Main St", "Hello\nthere");
  m.SendWithCC("bob@example.com", "", "Kia ora \xC4\x81", "<!DOCTYPE html><html><body><p>Hi &amp; bye</p></body></html>");
  auto msgs = srv.messages(2);
  ASSERT_EQ(msgs.size(), 2u);
  std::string all = msgs[0] + msgs[1];
  EXPECT_NE(all.find("Cc: owner@example.com"), std::string::npos);
  EXPECT_NE(all.find("From: TallowBrook <noreply@tallowbrook.test>"), std::string::npos);
  EXPECT_NE(all.find("multipart/alternative"), std::string::npos);
  EXPECT_NE(all.find("Subject: =?UTF-8?B?"), std::string::npos);
}

TEST(Mailer, RefusalsAndRewrites) {
  Mailer none;
  EXPECT_THROW(none.SendWithCC("a@example.com", "", "s", "b"), SendError);
  Mailer m;
  m.Host = "127.0.0.1";
  m.Port = "1";  // nothing listens
  try {
    m.SendWithCC("a@example.com", "", "s", "b");
    FAIL();
  } catch (const SendError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("mailer: dial 127.0.0.1:1", 0), 0u) << e.what();
  }
  EXPECT_THROW(m.SendWithCC("a@example.com\r\nRCPT TO:<x@y>", "", "s", "b"), SendError);

  m.TestMode = true;
  m.TestAddress = "box@test.example";
  EXPECT_EQ(m.safeRecipient("ann@example.com"), "box+ann-at-example.com@test.example");
  EXPECT_EQ(m.safeRecipient(""), "");
  m.From = "Ann <ann@example.com>";
  EXPECT_EQ(m.envelopeSender(), "ann@example.com");

  EXPECT_TRUE(looksHTML("  \n<HTML><body>x</body></html>"));
  EXPECT_FALSE(looksHTML("<span>x</span>"));
  EXPECT_EQ(htmlToPlain("<html><head><style>p{}</style></head><body><p>Hi &amp; bye</p><p>Two<br>lines</p></body></html>"),
            "Hi & bye\nTwo\nlines");
}
