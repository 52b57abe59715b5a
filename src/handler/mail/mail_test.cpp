#include "handler/mail/mail.h"

#include <gtest/gtest.h>

#include "handler/crm.h"
#include "handler/tenancies/tenancies.h"
#include "handler/tenancies/tenancy_fixture_test.h"
#include "handler/tenancies/tenancy_tx.h"
#include "mailer/smtp_test_server.h"

using namespace handler;

namespace {
EmailSpec spec(const std::string& owner, const std::string& key) {
  EmailSpec s;
  s.OwnerID = owner;
  s.MessageKey = key;
  s.To = "ann@example.com";
  s.Subject = "Hello";
  s.Body = "Body";
  return s;
}
}  // namespace

TEST(SendEmail, StepsInOrder) {
  tenancytest::Fixture f;
  // No transport: a category that is off still reports category_off first.
  auto s = spec(f.owner, "k0");
  s.Category = "rent";
  EXPECT_EQ(SendEmail(f.h, s).Status, "category_off");
  s.Category = "password_reset";
  EXPECT_EQ(SendEmail(f.h, s).Status, "smtp_disabled");

  mailtest::SMTPServer srv;
  f.cfg.SMTPHost = "127.0.0.1";
  f.cfg.SMTPPort = srv.port();
  f.cfg.SMTPFrom = "noreply@tallowbrook.test";
  f.t->ExecNoRLS("INSERT INTO notification_preferences (owner_id, category, email_enabled, email_cadence) "
                 "VALUES ($1, 'rent', 1, 'digest')",
                 {f.owner});
  s = spec(f.owner, "k1");
  s.Category = "rent";
  EXPECT_EQ(SendEmail(f.h, s).Status, "category_off");

  // Consent: an "all" row of this owner, in another letter case, blocks; another owner's does not.
  std::string other = f.t.AddOwner("other@example.com");
  f.t->ExecNoRLS("INSERT INTO email_unsubscribes (recipient_email, scope_kind, owner_id) VALUES ('ANN@example.com', 'all', $1)",
                 {other});
  s = spec(f.owner, "k2");
  s.UnsubKind = "tenancy";
  s.UnsubVal = "t1";
  s.Dedupe = {"b1", std::chrono::hours(24)};
  SendResult r = SendEmail(f.h, s);
  EXPECT_TRUE(r.Sent) << r.Status << r.Error;
  EXPECT_EQ(srv.messages(1).size(), 1u);
  s.MessageKey = "k3";
  EXPECT_EQ(SendEmail(f.h, s).Status, "deduped");
  s.Dedupe = {};
  s.MessageKey = "k2";
  EXPECT_EQ(SendEmail(f.h, s).Status, "already_sent");
  f.t->ExecNoRLS("INSERT INTO email_unsubscribes (recipient_email, scope_kind, owner_id) VALUES ('ANN@example.com', 'all', $1)",
                 {f.owner});
  s.MessageKey = "k4";
  EXPECT_EQ(SendEmail(f.h, s).Status, "unsubscribed");

  // A transport failure spends the key.
  f.cfg.SMTPPort = "1";
  auto fail = spec(f.owner, "k5");
  r = SendEmail(f.h, fail);
  EXPECT_EQ(r.Status, "smtp_failed");
  EXPECT_FALSE(r.Error.empty());
  EXPECT_EQ(SendEmail(f.h, fail).Status, "already_sent");
}

TEST(SendOnceEmail, OncePerKey) {
  tenancytest::Fixture f;
  EXPECT_NO_THROW(SendOnceEmail(f.h, f.owner, "once:1", "ann@example.com", "", "s", "b"));  // no transport
  mailtest::SMTPServer srv;
  f.cfg.SMTPHost = "127.0.0.1";
  f.cfg.SMTPPort = srv.port();
  f.cfg.SMTPFrom = "noreply@tallowbrook.test";
  SendOnceEmail(f.h, f.owner, "once:2", "ann@example.com", "", "s", "b");
  SendOnceEmail(f.h, f.owner, "once:2", "ann@example.com", "", "s", "b");
  EXPECT_EQ(srv.messages(1).size(), 1u);
  f.cfg.SMTPPort = "1";
  EXPECT_THROW(SendOnceEmail(f.h, f.owner, "once:3", "ann@example.com", "", "s", "b"), std::runtime_error);
}

TEST(NotifEmail, EscapesTextKeepsBody) {
  auto m = notifEmail("A & B", "pre", "<p>Body <b>x</b></p>", "Open", "https://x.example/a", "", "tallowbrook.test");
  EXPECT_NE(m.HTML.find("A &amp; B"), std::string::npos);
  EXPECT_NE(m.HTML.find("<p>Body <b>x</b></p>"), std::string::npos);
  EXPECT_NE(m.HTML.find("href=\"https://x.example/a\""), std::string::npos);
  EXPECT_EQ(notifEmail("t", "p", "b", "Open", "", "", "").HTML.find("Open"), std::string::npos);
}

TEST(BondTopup, RequestsTheMaximumAndLogsOnlyWhatWasSent) {
  tenancytest::Fixture f;
  f.t->ExecNoRLS("UPDATE owners SET full_name = 'Olive Owner' WHERE id = $1", {f.owner});
  std::string ann = f.tenant(f.owner, "Ann <b>", "ann@example.com");
  TenancyParams p;
  p.PropertyID = f.property();
  p.TenantID = ann;
  p.StartDate = "2026-01-01";
  p.TenancyType = "periodic";
  p.PaymentFrequency = "weekly";
  p.WeeklyRentCents = 20000;
  p.BondCents = 50000;
  p.PetBondCents = 10000;
  std::string id;
  f.t->WithOwner(f.owner, [&](store::Querier& q) { id = createTenancyTx(q, p, Activation::Live, f.clock); });
  auto post = [&] {
    auto req = tenancytest::request(f.owner, "POST", "/app/tenancies/" + id + "/bond-topup-notify", {}, {{"id", id}});
    http::Response res;
    UIBondTopupNotify(f.h, req, res);
    return res;
  };

  // No transport: nothing is claimed as sent and nothing is logged.
  auto res = post();
  EXPECT_EQ(res.headers.Get("Location"), "/app/tenancies/" + id + "?flashErr=flash.bond_topup_notify_failed");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM crm_log"), 0);

  mailtest::SMTPServer srv;
  f.cfg.SMTPHost = "127.0.0.1";
  f.cfg.SMTPPort = srv.port();
  f.cfg.SMTPFrom = "noreply@tallowbrook.test";
  res = post();
  EXPECT_EQ(res.headers.Get("Location"), "/app/tenancies/" + id + "?flash=flash.bond_topup_notify_ok");
  std::string body;
  f.t->QueryRowNoRLS("SELECT body FROM crm_log WHERE tenancy_id = $1 AND entry_type = 'email'", {id}).Scan(body);
  EXPECT_NE(body.find("[Email sent: Bond top-up request sent to tenant]"), std::string::npos);
  EXPECT_NE(body.find("Current bond: $500.00<br>Required bond: $800.00<br>Top-up amount: $300.00"), std::string::npos);
  EXPECT_NE(body.find("Residential Tenancies Act 1986"), std::string::npos);
  EXPECT_NE(body.find("maximum 4 weeks"), std::string::npos);
  EXPECT_NE(body.find("Ann &lt;b&gt;"), std::string::npos);
  auto msgs = srv.messages(1);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_NE(msgs[0].find("Cc: owner@example.com"), std::string::npos);

  // Within 24 hours: no second mail, no second entry.
  res = post();
  EXPECT_EQ(res.headers.Get("Location"), "/app/tenancies/" + id + "?flashErr=flash.bond_topup_notify_recent");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM crm_log"), 1);

  // A bond at the maximum: straight back, nothing sent.
  f.t->ExecNoRLS("UPDATE tenancies SET bond_amount_cents = 80000 WHERE id = $1", {id});
  EXPECT_EQ(post().headers.Get("Location"), "/app/tenancies/" + id);
  // No tenant e-mail; foreign and malformed ids.
  f.t->ExecNoRLS("UPDATE tenants SET email = NULL WHERE id = $1", {ann});
  EXPECT_EQ(post().headers.Get("Location"), "/app/tenancies/" + id + "?flashErr=flash.bond_topup_notify_no_email");
  std::string other = f.t.AddOwner("b@example.com");
  auto req = tenancytest::request(other, "POST", "/x", {}, {{"id", id}});
  http::Response r404;
  UIBondTopupNotify(f.h, req, r404);
  EXPECT_EQ(r404.status, 404);
}

TEST(MailText, StripHTMLForText) {
  EXPECT_EQ(stripHTMLForText("<p>Kia&nbsp;ora <b>Ann</b></p>"), "Kia&nbsp;ora Ann");
  EXPECT_EQ(stripHTMLForText("  a \n\t b  "), "a b");
}
