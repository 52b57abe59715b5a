/*
 * Runs the inbox handlers against a fixture tenancy and checks what they answer, what they leave
 * in tenancy_messages and what mail goes out. The feed test plants rows with fixed times straight
 * into the source tables and reads them back through page(). The reply test moves from refused
 * posts to a self-hosted and then a mail-sending set-up, so its row counts depend on that order.
 * The time format test calls the template function alone.
 */
#include "handler/tenancies/tenancy_inbox.h"

#include <gtest/gtest.h>

#include "http/url.h"

#include "handler/tenancies/tenancy_fixture_testing.h"
#include "handler/tenancies/tenancy_tx.h"
#include "mailer/smtp_server_testing.h"
#include "templates/tenancies/tenancy_inbox.h"

using namespace handler;

namespace {
// ann is initialised before the constructor body runs, so the body can name her as the tenant. The
// mixed case of her address matters to the feed test, which matches it to a sent mail.
struct Inbox : tenancytest::Fixture {
  std::string ann = tenant(owner, "Ann", "Ann@Example.com");
  std::string id;
  Inbox() {
    TenancyParams p;
    p.PropertyID = property();
    p.TenantID = ann;
    p.StartDate = "2026-01-01";
    p.TenancyType = "periodic";
    t->WithOwner(owner, [&](store::Querier& q) { id = createTenancyTx(q, p, Activation::Live, clock); });
  }
  http::Response page(const std::string& who, const std::string& tid) {
    auto req = tenancytest::request(who, "GET", "/app/tenancies/" + tid + "/inbox", {}, {{"id", tid}});
    http::Response res;
    UITenancyInboxPage(h, req, res);
    return res;
  }
  http::Response reply(const std::string& who, const std::string& tid, const std::string& body) {
    auto req = tenancytest::request(who, "POST", "/x", {{"body", body}}, {{"id", tid}});
    http::Response res;
    UITenancyInboxReply(h, req, res);
    return res;
  }
};
}  // namespace

TEST(TenancyInbox, MergedFeedAndReadMarks) {
  Inbox f;
  // One character past the limit for a note's title, and one text exactly at it.
  std::string long81(81, 'x'), exact80(80, 'y');
  f.t->ExecNoRLS(
      "INSERT INTO crm_log (id, owner_id, tenancy_id, entry_type, body, logged_at) VALUES "
      "($1, $3, $4, 'note', $5, '2026-02-01 00:00:00'), ($2, $3, $4, 'email', $6, '2026-02-02 00:00:00')",
      {runtime::New(), runtime::New(), f.owner, f.id, long81, exact80});
  // One inspection feeds three events, from its created, signoff and acknowledged times. No name
  // is given for the acknowledgement, so the feed falls back to the word tenant.
  f.t->ExecNoRLS(
      "INSERT INTO inspections (id, owner_id, property_id, tenancy_id, inspection_date, inspection_type, "
      "created_at, signoff_requested_at, tenant_acknowledged_at) SELECT $1, owner_id, property_id, id, "
      "'2026-02-10', 'routine', '2026-02-03 00:00:00', '2026-02-11 00:00:00', '2026-02-12 00:00:00' "
      "FROM tenancies WHERE id = $2",
      {runtime::New(), f.id});
  f.t->ExecNoRLS(
      "INSERT INTO tenancy_messages (owner_id, tenancy_id, sender_role, body, created_at) VALUES ($1, $2, "
      "'tenant', 'The tap leaks', '2026-02-28 20:00:00')",
      {f.owner, f.id});
  // The row names no tenancy: a sent mail joins the feed by its address alone, which differs from
  // the tenant's only in case and so matches once both are lowered.
  f.t->ExecNoRLS(
      "INSERT INTO sent_emails (id, owner_id, message_key, to_email, subject, sent_at) VALUES "
      "($1, $2, 'k', 'ann@example.COM', 'Rent receipt', '2026-02-05 00:00:00')",
      {runtime::New(), f.owner});

  auto res = f.page(f.owner, f.id);
  ASSERT_EQ(res.status, 200);
  const std::string& b = res.body;
  EXPECT_NE(b.find(long81.substr(0, 80) + "..."), std::string::npos);
  EXPECT_EQ(b.find(exact80 + "..."), std::string::npos);
  EXPECT_NE(b.find("note_email"), std::string::npos);  // no catalogue text: the kind itself
  EXPECT_NE(b.find("routine inspection on 2026-02-10"), std::string::npos);
  EXPECT_NE(b.find("Acknowledged by tenant"), std::string::npos);
  EXPECT_NE(b.find("Tenant signoff requested"), std::string::npos);
  EXPECT_NE(b.find("Rent receipt"), std::string::npos);
  EXPECT_NE(b.find("Message from tenant"), std::string::npos);
  // Newest first: the message (28 Feb) before the receipt mail (5 Feb).
  EXPECT_LT(b.find("The tap leaks"), b.find("Rent receipt"));
  // The page view above has marked the tenant's message as read.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenancy_messages WHERE read_by_owner_at IS NOT NULL"), 1);

  std::string other = f.t.AddOwner("b@example.com");
  EXPECT_EQ(f.page(other, f.id).status, 404);
  EXPECT_EQ(f.page(f.owner, "abc").status, 404);
}

TEST(TenancyInbox, Replies) {
  Inbox f;
  EXPECT_EQ(f.reply(f.owner, f.id, "   ").headers.Get("Location"),
            "/app/tenancies/" + f.id + "/inbox?flash=ERR:flash.message_empty");
  // 5001 characters are one over the limit, and the bytes FF and FE occur in no valid UTF-8 text.
  for (auto [body, message] :
       {std::pair<std::string, std::string>{std::string(5001, 'x'), "Message: at most 5000 characters, please."},
        {"Bad\xFF\xFE", "Message: holds characters that could not be read. Please type it again."}})
    EXPECT_EQ(f.reply(f.owner, f.id, body).headers.Get("Location"),
              "/app/tenancies/" + f.id + "/inbox?flash=" + http::QueryEscape("ERR:" + message));
  std::string other = f.t.AddOwner("b@example.com");
  EXPECT_EQ(f.reply(other, f.id, "hi").headers.Get("Location"),
            "/app/tenancies/" + f.id + "/inbox?flash=ERR:flash.message_send_failed");
  // None of the four replies so far may have left a row.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenancy_messages"), 0);

  // Self-hosted: stored, and the landlord told that no mail went out.
  f.cfg.AppEnv = "self-hosted";
  EXPECT_EQ(f.reply(f.owner, f.id, " See you Monday ").headers.Get("Location"),
            "/app/tenancies/" + f.id + "/inbox?flash=flash.message_sent_no_mail");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenancy_messages WHERE body = 'See you Monday' AND sender_role = 'owner' "
                    "AND read_by_owner_at IS NOT NULL"),
            1);

  // Cloud: the tenant is mailed a link to the portal.
  mailtest::SMTPServer srv;
  f.cfg.AppEnv = "prod";
  f.cfg.SMTPHost = "127.0.0.1";
  f.cfg.SMTPPort = srv.port();
  f.cfg.SMTPFrom = "noreply@tallowbrook.test";
  EXPECT_EQ(f.reply(f.owner, f.id, "Hello").headers.Get("Location"),
            "/app/tenancies/" + f.id + "/inbox?flash=flash.message_sent");
  // The mail is sent by a background task that the redirect does not wait for, so it is looked for
  // at the receiving server.
  auto msgs = srv.messages(1);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_NE(msgs[0].find("New message about your tenancy"), std::string::npos);
}

TEST(TenancyInbox, TimeFormat) {
  using namespace std::chrono;
  auto now = tenancytest::kNow;  // Sunday 1 March 2026, 10:00 in New Zealand
  // Six full days make the change: at 144 hours the date is shown, one minute less gives weekday
  // and time.
  EXPECT_EQ(html::fmtInboxTime(now - hours(24 * 6), now), "23 Feb 2026");
  EXPECT_EQ(html::fmtInboxTime(now - hours(24 * 6) + minutes(1), now), "Mon 10:01am");
  // 10:00 plus 4 hours 5 minutes is 14:05, shown as 2:05pm; times ahead of now take the weekday
  // form too.
  EXPECT_EQ(html::fmtInboxTime(now + hours(4) + minutes(5), now), "Sun 2:05pm");
  // Noon must read 12:00pm, not 0:00pm, as a bare hour modulo 12 would give.
  EXPECT_EQ(html::fmtInboxTime(now + hours(2), now), "Sun 12:00pm");
}
