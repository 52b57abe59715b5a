// For the morning-job tests on both databases: the arrears job through an SMTP sink on a fixed
// clock, the clean-up after a payment, and the rent-increase job.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "handler/ledger/payment_follow_ups.h"
#include "handler/ledger/transactions.h"
#include "handler/notifications/prefs.h"
#include "handler/reminders/auto_reminders.h"
#include "handler/reminders/reminders_cases.h"
#include "jurisdiction/config.h"
#include "ledger/ledger.h"
#include "ledger/money_seed_testing.h"
#include "mailer/smtp_server_testing.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/encoding.h"
#include "runtime/go.h"

namespace autoremindertest {

using reminderstest::Linked;

// 08:00 in New Zealand on a January day of 2025 (NZDT, UTC+13).
inline runtime::TimePoint morning(int month, int day) {
  using namespace std::chrono;
  return sys_days{year{2025} / month / day} - hours{5};
}

inline std::string plainBody(const std::string& msg) {
  size_t p = msg.find("\r\n\r\n");
  if (p == std::string::npos) return "";
  std::string clean;
  for (char c : msg.substr(p + 4))
    if (c != '\r' && c != '\n') clean += c;
  return runtime::base64Decode(clean).value_or("");
}

struct World {
  handler::Handler& h;
  runtime::FakeClock& clock;
  std::string owner;

  void exec(const std::string& sql, store::Args args) {
    h.DB->WithOwner(owner, [&](store::Querier& q) { q.Exec(sql, args); });
  }
  long long count(const std::string& sql, store::Args args) {
    long long n = 0;
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) { q.QueryRow(sql, args).Scan(n); });
    return n;
  }
  // Weekly $400 from 2025-01-06, automatic reminders on, nothing paid.
  Linked tenancy(const std::string& address = "12 Rata Street", const std::string& name = "Ana Roa",
                 const std::string& country = "NZ", const std::string& state = "") {
    Linked l = reminderstest::addTenancy(h, owner, address, name, "ana@example.com", "2025-01-06");
    exec("UPDATE tenancies SET auto_reminders_enabled = true WHERE id = $1::uuid", {l.tenancy});
    exec("UPDATE properties SET country = $2, state = NULLIF($3, '') WHERE id = $1::uuid",
         {l.property, country, state});
    rent(l.property, "2025-01-06", 40000);
    return l;
  }
  // A ledger row (an expense) created `age` before now: what makes the owner's data fresh.
  void ledgerRowAged(std::chrono::hours age) {
    ledger::NewLine line;
    line.TxnDate = "2025-01-01";
    line.AmountCents = -1000;
    line.Description = "fees";
    line.CreatedAt = clock.Now() - age;
    h.DB->WithOwner(owner, [&](store::Querier& q) { ledger::RecordLine(q, owner, line, ledger::Repeat::Store); });
  }
  // The property's weekly rent from a date.
  void rent(const std::string& property, const std::string& from, long long weekly) {
    h.DB->WithOwner(owner, [&](store::Querier& q) { moneyseed::rent(q, owner, property, from, weekly); });
  }
  // Every line of the owner deleted, as from the transactions page.
  void deleteEveryLine() {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      std::vector<std::string> ids;
      auto rows = q.Query("SELECT id::text FROM transactions WHERE owner_id = $1::uuid", {owner});
      while (rows.Next()) rows.Scan(ids.emplace_back());
      for (const auto& id : ids) EXPECT_EQ(ledger::DeleteLine(q, owner, id), ledger::Deleted::Done);
    });
  }
  long long reminders(const std::string& tenancy, const std::string& title, bool open) {
    return count("SELECT COUNT(*) FROM reminders WHERE tenancy_id = $1::uuid AND title = $2 AND completed = $3",
                 {tenancy, title, !open});
  }
  long long allReminders() { return count("SELECT COUNT(*) FROM reminders WHERE owner_id = $1::uuid", {owner}); }
};

// The payment follow-ups with the clean-up of stage reminders alone (no receipt, no notice).
struct DismissOnly final : handler::PaymentFollowUps {
  handler::LedgerFollowUps real;
  explicit DismissOnly(handler::Handler& h) : real(h) {}
  void SendAutoReceipt(const std::string&, const std::string&) override {}
  void SendPaymentNotification(const std::string&, const std::string&, std::int64_t, const std::string&) override {}
  void DismissOverdueReminders(const std::string& owner, const std::string& tenancy) override {
    real.DismissOverdueReminders(owner, tenancy);
  }
};

inline void RunArrearsJob(handler::Handler& h, runtime::Config& cfg, runtime::FakeClock& clock,
                          const std::string& owner, const std::string& ownerEmail) {
  World w{h, clock, owner};
  mailtest::SMTPServer srv;
  cfg.SMTPHost = "127.0.0.1";
  cfg.SMTPPort = srv.port();
  cfg.SMTPFrom = "noreply@tallowbrook.test";
  clock.Set(morning(1, 9));
  const Linked t = w.tenancy();
  w.ledgerRowAged(std::chrono::hours(48));
  const std::string day3 = "Rent overdue (day 3) - Ana Roa";

  // Day 3: the landlord's reminder, no mail.
  auto run = handler::SendAutoReminders(h);
  EXPECT_EQ(run.remindersCreated, 1);
  EXPECT_EQ(run.emailsSent, 0);
  std::string body;
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    q.QueryRow("SELECT body FROM reminders WHERE tenancy_id = $1::uuid AND title = $2", {t.tenancy, day3}).Scan(body);
  });
  EXPECT_TRUE(body.starts_with("Ana Roa owes $400 for 12 Rata Street, Wellington. Overdue 3 days. Auto-notify: ON."))
      << body;

  // Day 4: one mail to the tenant, its copy to the owner (a mail of its own, without the tenant's
  // unsubscribe link); the day-3 reminder completed by the job.
  clock.Set(morning(1, 10));
  run = handler::SendAutoReminders(h);
  EXPECT_EQ(run.emailsSent, 1);
  auto mails = srv.deliveries(2);
  ASSERT_EQ(mails.size(), 2u);
  const mailtest::Delivery* toTenant = nullptr;
  bool toOwner = false;
  for (const auto& m : mails)
    for (const auto& r : m.Rcpts) {
      if (r == "ana@example.com") toTenant = &m;
      toOwner |= r == ownerEmail;
    }
  ASSERT_TRUE(toTenant);
  EXPECT_TRUE(toOwner);
  EXPECT_NE(toTenant->Data.find("Subject: Rent payment reminder - 12 Rata Street, Wellington"), std::string::npos);
  const std::string text = plainBody(toTenant->Data);
  for (const char* s : {"Expected: $400", "Received: $0", "Balance due: $400", "Days overdue: 4"})
    EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
  EXPECT_EQ(w.count("SELECT COUNT(*) FROM sent_emails WHERE message_key = $1",
                    {"auto-reminder:" + t.tenancy + ":informal:2025-01-10"}),
            1);
  EXPECT_EQ(w.reminders(t.tenancy, day3, /*open=*/true), 0);
  EXPECT_EQ(w.count("SELECT COUNT(*) FROM reminders WHERE title = $1 AND completed AND completed_at IS NOT NULL",
                    {day3}),
            1);
  EXPECT_EQ(w.count("SELECT COUNT(*) FROM crm_log WHERE tenancy_id = $1::uuid", {t.tenancy}), 1);

  // A rerun, and two runs at once, add nothing.
  const long long before = w.allReminders();
  run = handler::SendAutoReminders(h);
  EXPECT_EQ(run.remindersCreated + run.emailsSent, 0);
  std::thread other([&] { handler::SendAutoReminders(h); });
  handler::SendAutoReminders(h);
  other.join();
  EXPECT_EQ(w.allReminders(), before);
  EXPECT_EQ(srv.deliveries().size(), 2u);

  // The next mornings the day-3 stage stays done (its mail completed it): nothing is filed again
  // and nothing mailed again.
  for (int day : {11, 12}) {
    clock.Set(morning(1, day));
    run = handler::SendAutoReminders(h);
    EXPECT_EQ(run.remindersCreated + run.emailsSent, 0) << day;
  }
  EXPECT_EQ(w.count("SELECT COUNT(*) FROM reminders WHERE title = $1", {day3}), 1);
  EXPECT_EQ(srv.deliveries().size(), 2u);

  // Matching a payment runs the clean-up after its commit. On day 7 (the second week due too) the
  // day-7 reminder is filed; $200 leaves it open, $600 more clears the arrears and completes it
  // (completed_at stays empty: a new spell of arrears files its stages again).
  const std::string day7 = "Overdue notice due (day 7) - Ana Roa";
  clock.Set(morning(1, 13));
  run = handler::SendAutoReminders(h);
  EXPECT_EQ(run.remindersCreated, 1);
  EXPECT_EQ(w.reminders(t.tenancy, day7, true), 1);
  EXPECT_EQ(srv.deliveries().size(), 2u);
  DismissOnly followUps(h);
  h.FollowUps = &followUps;
  // A match hands the receipt and the payment notice to the background pool with this object: wait
  // for those tasks before it goes out of scope (declared after it, so destroyed first).
  struct WaitForTasks {
    ~WaitForTasks() { runtime::WaitForBackgroundTasks(std::chrono::seconds(10)); }
  } waitForTasks;
  for (const bool clears : {false, true}) {
    std::string txn;
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      txn = moneyseed::line(q, owner, "2025-01-13", clears ? 60000 : 20000, "rent");
    });
    http::Request req;
    req.method = "POST";
    req.path = "/app/transactions/" + txn + "/match";
    req.params = {{"id", txn}};
    req.body = "tenancy_id=" + t.tenancy;
    req.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    req.ctx.ownerID = owner;
    http::Response res;
    handler::UITransactionMatchSave(h, req, res);
    ASSERT_EQ(res.status, 303) << res.body;
    EXPECT_EQ(w.reminders(t.tenancy, day7, true), clears ? 0 : 1) << clears;
  }
  EXPECT_EQ(w.count("SELECT COUNT(*) FROM reminders WHERE title = $1 AND completed AND completed_at IS NULL", {day7}),
            1);
  h.FollowUps = nullptr;
}

inline void RunLandlordDismissal(handler::Handler& h, runtime::Config& cfg, runtime::FakeClock& clock,
                                 const std::string& owner) {
  World w{h, clock, owner};
  mailtest::SMTPServer srv;
  cfg.SMTPHost = "127.0.0.1";
  cfg.SMTPPort = srv.port();
  cfg.SMTPFrom = "noreply@tallowbrook.test";
  clock.Set(morning(1, 9));
  const Linked t = w.tenancy();
  w.ledgerRowAged(std::chrono::hours(48));
  handler::SendAutoReminders(h);
  // The landlord ticks day 3 off on 01-09: on 01-10 nothing is filed and nothing is sent.
  w.exec("UPDATE reminders SET completed = true, completed_at = $2 WHERE tenancy_id = $1::uuid",
         {t.tenancy, clock.Now()});
  clock.Set(morning(1, 10));
  auto run = handler::SendAutoReminders(h);
  EXPECT_EQ(run.remindersCreated, 0);
  EXPECT_EQ(run.emailsSent, 0);
  EXPECT_EQ(srv.deliveries().size(), 0u);
}

inline void RunFirstSeenLate(handler::Handler& h, runtime::Config& cfg, runtime::FakeClock& clock,
                             const std::string& owner) {
  World w{h, clock, owner};
  mailtest::SMTPServer srv;
  cfg.SMTPHost = "127.0.0.1";
  cfg.SMTPPort = srv.port();
  cfg.SMTPFrom = "noreply@tallowbrook.test";
  clock.Set(morning(1, 26));
  const Linked t = w.tenancy();
  const Linked qld = w.tenancy("3 Gum Street", "Quinn Lee", "AU", "QLD");
  w.ledgerRowAged(std::chrono::hours(48));
  auto run = handler::SendAutoReminders(h);
  EXPECT_EQ(run.remindersCreated, 6);
  EXPECT_EQ(run.emailsSent, 4);
  auto mails = srv.deliveries(8);  // each with its copy to the owner
  ASSERT_EQ(mails.size(), 8u);
  std::string nzDemand, qldDemand, qld7;
  for (const auto& m : mails) {
    if (m.Data.find("Subject: Formal notice: Rent 20 days overdue - 12 Rata Street, Wellington") != std::string::npos)
      nzDemand = plainBody(m.Data);
    if (m.Data.find("Subject: Formal notice: Rent 20 days overdue - 3 Gum Street") != std::string::npos)
      qldDemand = plainBody(m.Data);
  }
  EXPECT_NE(nzDemand.find("when rent is 21 days or more in arrears"), std::string::npos) << nzDemand;
  EXPECT_NE(qldDemand.find("Queensland Civil and Administrative Tribunal"), std::string::npos) << qldDemand;
  EXPECT_EQ(qldDemand.find("Residential Tenancies Act"), std::string::npos);
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    q.QueryRow(
         "SELECT body FROM reminders WHERE tenancy_id = $1::uuid AND title = 'Overdue notice due (day 7) - Quinn Lee'",
         {qld.tenancy})
        .Scan(qld7);
  });
  EXPECT_EQ(qld7.find("s.55"), std::string::npos);
  EXPECT_NE(qld7.find("7 days to pay"), std::string::npos) << qld7;
  EXPECT_EQ(w.reminders(t.tenancy, "Overdue notice due (day 7) - Ana Roa", true), 1);

  // Stale data (the latest ledger row 8 days old, no bank sync): reminders, no mail.
  w.deleteEveryLine();
  w.ledgerRowAged(std::chrono::hours(24 * 8));
  const Linked late = w.tenancy("5 Totara Lane", "Tui Hona");
  run = handler::SendAutoReminders(h);
  EXPECT_EQ(run.remindersCreated, 3);
  EXPECT_EQ(run.emailsSent, 0);
  EXPECT_EQ(w.reminders(late.tenancy, "14-day notice due - Tui Hona", true), 1);
}

// What stops the tenant's mail: the tenancy's automatic reminders off, or the tenant unsubscribed
// from the tenancy's mail. The owner's "rent" e-mail preference (off) does not.
inline void RunTenantOptOuts(handler::Handler& h, runtime::Config& cfg, runtime::FakeClock& clock,
                             const std::string& owner, const std::string& ownerEmail) {
  World w{h, clock, owner};
  mailtest::SMTPServer srv;
  cfg.SMTPHost = "127.0.0.1";
  cfg.SMTPPort = srv.port();
  cfg.SMTPFrom = "noreply@tallowbrook.test";
  clock.Set(morning(1, 9));
  const Linked off = w.tenancy("1 Kowhai Way", "Oli Fa");
  const Linked unsub = w.tenancy("2 Kowhai Way", "Una Su");
  const Linked plain = w.tenancy("3 Kowhai Way", "Pita Ne");
  const std::vector<std::pair<std::string, std::string>> emails{{off.tenant, "oli@example.com"},
                                                                {unsub.tenant, "una@example.com"},
                                                                {plain.tenant, "pita@example.com"}};
  for (const auto& [tenant, email] : emails)
    w.exec("UPDATE tenants SET email = $2 WHERE id = $1::uuid", {tenant, email});
  w.exec("UPDATE tenancies SET auto_reminders_enabled = false WHERE id = $1::uuid", {off.tenancy});
  h.DB->WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO email_unsubscribes (recipient_email, scope_kind, scope_value, owner_id) VALUES "
        "('una@example.com', 'tenancy', $1, $2::uuid)",
        {unsub.tenancy, owner});
  });
  handler::loadNotificationPrefs(h, owner);  // the defaults: "rent" e-mail off
  w.ledgerRowAged(std::chrono::hours(48));

  handler::SendAutoReminders(h);
  std::string offBody;
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    q.QueryRow("SELECT body FROM reminders WHERE tenancy_id = $1::uuid", {off.tenancy}).Scan(offBody);
  });
  EXPECT_NE(offBody.find("Auto-notify: OFF."), std::string::npos) << offBody;

  clock.Set(morning(1, 10));
  EXPECT_EQ(handler::SendAutoReminders(h).emailsSent, 1);
  std::vector<std::string> to;
  for (const auto& m : srv.deliveries(2))
    for (const auto& r : m.Rcpts) to.push_back(r);
  std::sort(to.begin(), to.end());
  std::vector<std::string> want{ownerEmail, "pita@example.com"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(to, want);
}

inline void RunRentIncrease(handler::Handler& h, runtime::FakeClock& clock, const std::string& owner) {
  World w{h, clock, owner};
  using namespace std::chrono;
  auto at = [](int y, int m, int d) { return sys_days{year{y} / m / d} - hours{5}; };
  const Linked due = reminderstest::addTenancy(h, owner, "12 Rata Street", "Ana Roa", "", "2024-01-01");
  const Linked young = reminderstest::addTenancy(h, owner, "14 Rata Street", "Bo Li", "", "2024-01-01");
  w.rent(due.property, "2024-03-05", 45005);
  w.rent(young.property, "2024-03-06", 50000);
  // Western Australia: twelve months between increases (since 29 July 2024), the state's own law in the text.
  const Linked wa = reminderstest::addTenancy(h, owner, "7 Swan Road", "Wes Ali", "", "2024-01-01");
  w.exec("UPDATE properties SET country = 'AU', state = 'WA' WHERE id = $1::uuid", {wa.property});
  w.rent(wa.property, "2024-03-01", 60000);
  clock.Set(at(2025, 3, 5));
  auto run = handler::SendRentIncreaseReminders(h);
  EXPECT_EQ(run.created, 2);
  std::string waBody;
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    q.QueryRow("SELECT body FROM reminders WHERE tenancy_id = $1::uuid", {wa.tenancy}).Scan(waBody);
  });
  const auto& waRules = jurisdiction::ForProperty("AU", "WA");
  EXPECT_NE(waBody.find("Under " + waRules.RentIncreaseLegRef +
                        ", you may now increase rent - you must give the tenant "
                        "at least " +
                        std::to_string(waRules.RentIncreaseNoticeDays) + " days' written notice."),
            std::string::npos)
      << waBody;
  EXPECT_EQ(waBody.find("Residential Tenancies Act 1986"), std::string::npos);
  std::string body;
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    q.QueryRow("SELECT body FROM reminders WHERE tenancy_id = $1::uuid AND title = $2",
               {due.tenancy, "Rent increase eligible (2025) - 12 Rata Street, Wellington"})
        .Scan(body);
  });
  EXPECT_NE(body.find("You last set the rent for 12 Rata Street, Wellington on 5 Mar 2024 ($450.05/wk)."),
            std::string::npos)
      << body;
  EXPECT_EQ(w.count("SELECT COUNT(*) FROM reminders WHERE tenancy_id = $1::uuid", {young.tenancy}), 0);
  EXPECT_EQ(handler::SendRentIncreaseReminders(h).created, 0);  // a rerun files nothing

  // On 29 February the cut-off is 28 February of the year before (12 months back, the month's last day).
  const Linked leap = reminderstest::addTenancy(h, owner, "1 Leap Road", "Lee Pa", "", "2022-01-01");
  const Linked leapLate = reminderstest::addTenancy(h, owner, "2 Leap Road", "Lee Pb", "", "2022-01-01");
  w.rent(leap.property, "2023-02-28", 30000);
  w.rent(leapLate.property, "2023-03-01", 30000);
  clock.Set(at(2024, 2, 29));
  handler::SendRentIncreaseReminders(h);
  EXPECT_EQ(w.count("SELECT COUNT(*) FROM reminders WHERE tenancy_id = $1::uuid", {leap.tenancy}), 1);
  EXPECT_EQ(w.count("SELECT COUNT(*) FROM reminders WHERE tenancy_id = $1::uuid", {leapLate.tenancy}), 0);
}

}  // namespace autoremindertest
