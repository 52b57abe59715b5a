// The mail statements on PostgreSQL with row-level security, as the application role: the send
// pipeline's claim, deduplication and consent checks, the recipient opt-out, the one-shot cap across
// owners, category-link secrets and notifications.
#include <gtest/gtest.h>

#include <chrono>

#include "handler/mail/category_links.h"
#include "handler/mail/inbound.h"
#include "handler/mail/mail.h"
#include "handler/mail/ses_webhook.h"
#include "handler/mail/unsubscribe.h"
#include "handler/notifications.h"
#include "mailer/mailer.h"
#include "mailer/smtp_server_testing.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// 21:00 UTC on 28 February 2026. No test here advances the clock, so the one-hour deduplication
// window and the 24-hour cap stay open through a whole test.
const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 2 / 28} + std::chrono::hours{21};
const std::string kA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kB = "bbbbbbbb-0000-4000-8000-000000000002";

// The handler over a PostgreSQL store with two owners and a local SMTP server. The handler keeps
// raw pointers to the other members, so the object must stay where it was built, and the clock is
// declared before the store that receives its address.
struct PG {
  runtime::FakeClock clock{kNow};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  Handler h;
  mailtest::SMTPServer srv;

  PG() {
    db = pgtest::OpenWithTwoOwners("mail", kA, kB, &clock);
    cfg.AppDomain = "app.example.test";
    cfg.SecretKey = std::string(32, 's');
    cfg.SMTPHost = "127.0.0.1";
    cfg.SMTPPort = srv.port();
    cfg.SMTPFrom = "mail@tb.example";
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
  // Counts as the administrator, across the rows of both owners and those of none. Starting from
  // -1 keeps a query that yielded no value from passing for a count of 0.
  long long count(const std::string& sql, store::Args args = {}) {
    long long n = -1;
    db->WithAdmin([&](store::Querier& q) { q.QueryRow(sql, args).Scan(n); });
    return n;
  }
};

// A mail that goes through the consent, deduplication and claim steps. The bucket is the same
// whatever the key, so a second mail of one owner within the hour is deduped unless the test
// clears Dedupe; the mixed-case address checks that recipients are compared in lower case.
EmailSpec spec(const std::string& owner, const std::string& key) {
  EmailSpec s;
  s.OwnerID = owner;
  s.MessageKey = key;
  s.To = "Ann@X.nz";
  s.Subject = "Hello";
  s.Body = "<p>Body \xE2\x82\xAC</p>";
  s.UnsubKind = "tenancy";
  s.UnsubVal = "t1";
  s.Dedupe = {"bucket", std::chrono::hours(1)};
  return s;
}

}  // namespace

TEST(MailOnPostgres, PipelineOptOutAndCap) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster";
  PG f;
  EXPECT_EQ(SendEmail(f.h, spec(kA, "k1")).Status, "sent");
  // Deduplication decides before the claim, so the repeated key reads as deduped; only with the
  // bucket cleared below does the mail reach the claim and report already_sent.
  EXPECT_EQ(SendEmail(f.h, spec(kA, "k1")).Status, "deduped");
  auto again = spec(kA, "k1");
  again.Dedupe = {};
  EXPECT_EQ(SendEmail(f.h, again).Status, "already_sent");

  // The link of the mail records the opt-out with its owner, for that owner only.
  auto token = buildUnsubToken(f.h, kA, "Ann@X.nz", "tenancy", "t1");
  http::Request req;
  req.method = "POST";
  req.params.emplace_back("token", token);
  http::Response res;
  UIUnsubscribeConfirm(f.h, req, res);
  EXPECT_EQ(res.status, 200) << res.body;
  http::Response res2;
  // The same post twice must leave a single opt-out row, since a mail program or a reader may
  // repeat it.
  UIUnsubscribeConfirm(f.h, req, res2);
  EXPECT_EQ(
      f.count("SELECT COUNT(*) FROM email_unsubscribes WHERE recipient_email = 'ann@x.nz' AND owner_id = $1::uuid",
              {kA}),
      1);
  auto later = spec(kA, "k2");
  later.Dedupe = {};
  EXPECT_EQ(SendEmail(f.h, later).Status, "unsubscribed");
  // Owner B sends with the same bucket name, address and scope at the same instant and still gets
  // through: neither A's bucket nor A's opt-out counts for B.
  EXPECT_EQ(SendEmail(f.h, spec(kB, "k3")).Status, "sent");

  // The one-shot cap counts every owner's mail to the address.
  for (int i = 0; i < 18; ++i)
    SendOnceEmail(f.h, i % 2 ? kA : kB, "once:" + std::to_string(i), "ann@x.nz", "", "s", "b");
  // k1 and k3 plus 18 one-shot mails make 20, ten for each owner. A cap counted per owner would
  // stand at ten and let the next mail out.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM sent_emails"), 20);
  SendOnceEmail(f.h, kA, "once:over", " ANN@X.NZ ", "", "s", "b");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM sent_emails"), 20);
  EXPECT_EQ(f.srv.deliveries(20).size(), 20u);
}

// Each mail sent is recorded once; a mail without an account is the operator's alone, an
// account's mail its own.
TEST(MailOnPostgres, SentMailRecordedOnceAndSeenByItsAccountOnly) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster";
  PG f;
  const std::string link = "https://app.example.test/reset-password/Ab3" + std::string(40, 'z');
  mailSender(f.h, "password_reset")->SendPasswordReset("ann@x.nz", "Reset", "<p>" + link + "</p>", link, "");
  mailSender(f.h, "pm_invite", kA)->SendHTML("bo@x.nz", "Invite", "<p>Join</p>", "Join: " + link);
  SendOnceEmail(f.h, kB, "once:b", "cy@x.nz", "", "Code", "Your code: 123456");
  EXPECT_EQ(f.srv.deliveries(3).size(), 3u);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM sent_emails"), 3);
  // Without an ownerID the row's owner_id is NULL, and the key is the kind with a new id after it,
  // hence the pattern.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM sent_emails WHERE owner_id IS NULL AND message_key LIKE 'password_reset:%'"),
            1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM sent_emails WHERE body_preview LIKE '%reset-password%' OR body_preview "
                    "LIKE '%123456%'"),
            0);
  for (const auto& [owner, want] : {std::pair{kA, 1LL}, std::pair{kB, 1LL}}) {
    long long n = -1;
    // The statement has no owner condition, so row-level security alone brings the three rows down
    // to one for each account.
    f.db->WithOwner(owner, [&](store::Querier& q) { q.QueryRow("SELECT COUNT(*) FROM sent_emails").Scan(n); });
    EXPECT_EQ(n, want) << owner;
    // No account may write a row of none.
    EXPECT_THROW(f.db->WithOwner(owner,
                                 [&, owner = owner](store::Querier& q) {
                                   // The key differs for each owner, so the refusal can't come
                                   // from a duplicate key.
                                   q.Exec(
                                       "INSERT INTO sent_emails (owner_id, message_key, to_email, subject) VALUES "
                                       "(NULL, $1, 'x@x.nz', 's')",
                                       {"none:" + owner});
                                 }),
                 std::exception);
  }
}

TEST(MailOnPostgres, NotificationsAndCategoryLinks) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster";
  PG f;
  f.cfg.EmailNotificationsEnabled = true;
  std::string url = GenerateUnsubscribeURL(f.h, kA, "rent");
  EXPECT_FALSE(url.empty());
  EXPECT_NE(getOrCreateUnsubscribeSecret(f.h, kA), getOrCreateUnsubscribeSecret(f.h, kB));
  // Without a preference row the mail of this category is off even though notification mail is
  // switched on: the next call writes the in-app row and sends nothing.
  EXPECT_FALSE(ShouldSendEmail(f.h, kA, "tenancy"));
  CreateNotification(f.h, kA, "tenancy", "Email from Ann", "Rent", std::string("/app/crm"));
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM notifications WHERE owner_id = $1::uuid AND category = 'tenancy'", {kA}), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM sent_emails"), 0);
  f.db->WithOwner(kA, [](store::Querier& q) {
    q.Exec(
        "INSERT INTO notification_preferences (owner_id, category, email_enabled) VALUES ($1::uuid, 'tenancy', true)",
        {q.OwnerID()});
  });
  CreateNotification(f.h, kA, "tenancy", "Email from Ann", "Rent", std::string("/app/crm"));
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM sent_emails WHERE owner_id = $1::uuid", {kA}), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM notifications WHERE owner_id = $1::uuid", {kB}), 0);
}

TEST(MailOnPostgres, BounceFlagsTenantsOfEveryOwner) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster";
  PG f;
  for (const auto& [owner, email] : {std::pair{kA, "Ann@X.nz"}, std::pair{kB, "ann@x.nz"}, std::pair{kB, "bo@x.nz"}})
    f.db->WithOwner(owner, [&, email = email](store::Querier& q) {
      q.Exec("INSERT INTO tenants (owner_id, full_name, email) VALUES ($1::uuid, 'T', $2)", {q.OwnerID(), email});
    });
  // The first reason stays: after the second call both rows still say General. The address matches
  // without regard to letter case and across owners, so A's and B's Ann are flagged while the
  // third tenant keeps 0.
  flagTenantBounce(f.h, "ann@x.nz", "General");
  flagTenantBounce(f.h, "ann@x.nz", "later");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenants WHERE email_bounced = 1 AND email_bounce_reason = 'General'"), 2);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenants WHERE email_bounced = 0"), 1);
}

TEST(MailOnPostgres, InboundRepliesFiledForTheOwner) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster";
  PG f;
  std::string tenant, tenancy, prop;
  f.db->WithOwner(kA, [&](store::Querier& q) {
    q.QueryRow(
         "INSERT INTO properties (owner_id, address_line1, city) VALUES ($1::uuid, '1 Main St', 'Napier') "
         "RETURNING id::text",
         {q.OwnerID()})
        .Scan(prop);
    // Stored with a capital JO while the message comes from jo, so the match has to ignore letter
    // case.
    q.QueryRow("INSERT INTO tenants (owner_id, full_name, email) VALUES ($1::uuid, 'Jo', 'JO@x.nz') RETURNING id::text",
               {q.OwnerID()})
        .Scan(tenant);
    q.QueryRow(
         "INSERT INTO tenancies (owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $2::uuid, "
         "$3::uuid, '2026-01-01') RETURNING id::text",
         {q.OwnerID(), prop, tenant})
        .Scan(tenancy);
  });
  auto msg = imap::ParseRawMessage("From: Jo <jo@x.nz>\r\nMessage-ID: <p1@x>\r\nSubject: Hi\r\n\r\nhello");
  processOneInboundForOwner(f.h, kA, "a@example.com", "A", msg);
  // The same Message-ID again: the mail is filed once, with one log entry, one inbound row and one
  // notification.
  processOneInboundForOwner(f.h, kA, "a@example.com", "A", msg);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM crm_log WHERE tenancy_id = $1::uuid AND entry_type = 'email'", {tenancy}), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM inbound_emails WHERE tenant_id = $1::uuid", {tenant}), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM notifications WHERE owner_id = $1::uuid AND link = '/app/crm'", {kA}), 1);
  // Another owner's filing never matches this owner's tenant.
  auto other = imap::ParseRawMessage("From: jo@x.nz\r\nMessage-ID: <p2@x>\r\n\r\nhello");
  // B's mail is still stored, with tenant_id NULL, since the sender's address belongs to a tenant
  // of A alone.
  processOneInboundForOwner(f.h, kB, "b@example.com", "B", other);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM inbound_emails WHERE owner_id = $1::uuid AND tenant_id IS NULL", {kB}), 1);
}

}  // namespace handler
