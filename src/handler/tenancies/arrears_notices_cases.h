// The notices of rent owed on a store of either database: the overdue-rent notices (tracker, notice,
// record), the rent-arrears notice and the send-arrears-notice wizard. arrears_notices_test.cpp
// runs these on SQLite, arrears_notices_pg_test.cpp on PostgreSQL with row-level security.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <tuple>

#include "handler/documents/letters_cases.h"
#include "handler/ledger/rent_ledger.h"
#include "handler/tenancies/arrears_notice.h"
#include "handler/tenancies/overdue_notices.h"
#include "handler/tenancies/send_arrears_wizard.h"
#include "handler/tenancies/tenancies.h"
#include "jurisdiction/config.h"
#include "ledger/money_seed_testing.h"
#include "templates/tenancies/arrears_notice.h"

namespace arrearstest {

using lettertest::flashOf;
using lettertest::unq;

// Noon in New Zealand on a date (UTC midnight is 12:00 or 13:00 there).
inline runtime::TimePoint nzNoon(int y, unsigned m, unsigned d) {
  return std::chrono::sys_days{std::chrono::year{y} / m / d};
}

// Every run of white space as one space, so a sentence that wraps in a PDF is still found.
inline std::string flat(const std::string& s) {
  std::string out;
  for (char c : s) {
    const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  return out;
}

inline int occurrences(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + what.size())) ++n;
  return n;
}

struct Harness : lettertest::Harness {
  using lettertest::Harness::Harness;

  // A tenancy of the owner from start at the rent (per period of the frequency, weekly unless
  // given), its primary tenant Jane Doe.
  std::string rentTenancy(const std::string& owner, const std::string& address, const std::string& start, int weekly,
                          const std::string& email = "jane@x.nz", const std::string& country = "NZ",
                          const std::string& state = "", const std::string& frequency = "weekly") {
    std::string prop = runtime::New(), tenant = runtime::New(), id;
    db.WithAdmin([&](store::Querier& q) {
      q.Exec(
          "INSERT INTO properties (id, owner_id, address_line1, city, country, state) VALUES ($1::uuid, $2::uuid, "
          "$3, 'Wellington', $4, NULLIF($5, ''))",
          {prop, owner, address, country, state});
      q.Exec("INSERT INTO tenants (id, owner_id, full_name, email) VALUES ($1::uuid, $2::uuid, 'Jane Doe', $3)",
             {tenant, owner, email.empty() ? store::Arg(nullptr) : store::Arg(email)});
    });
    db.WithOwner(owner, [&](store::Querier& q) {
      handler::TenancyParams p;
      p.PropertyID = prop;
      p.TenantID = tenant;
      p.StartDate = start;
      p.TenancyType = "periodic";
      p.PaymentFrequency = frequency;
      if (frequency == "weekly") p.WeeklyRentCents = weekly;
      else p.RentCentsPerPeriod = weekly;  // the amount per period as set
      id = handler::createTenancyTx(q, p, handler::Activation::Live, clock);
    });
    return id;
  }
  void pay(const std::string& owner, const std::string& tenancy, const std::string& date, int cents) {
    db.WithOwner(owner, [&](store::Querier& q) { moneyseed::payment(q, owner, tenancy, date, cents, "rent"); });
  }
  void notice(const std::string& owner, const std::string& tenancy, int number, const std::string& issued,
              const std::string& window) {
    db.WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO overdue_rent_notices (owner_id, tenancy_id, notice_number, issue_date, amount_overdue_cents, "
          "overdue_since, window_start) VALUES ($1::uuid, $2::uuid, $3, $4::date, 50000, $4::date, $5::date)",
          {owner, tenancy, number, issued, window});
    });
  }
  void today(int y, unsigned m, unsigned d) { clock.Set(nzNoon(y, m, d)); }

  http::Response tracker(const std::string& owner, const std::string& id, const std::string& query = "") {
    return call(handler::UIOverdueNoticeTracker, owner, "GET", "/app/tenancies/" + id + "/overdue-notices" + query, id);
  }
  http::Response noticePage(const std::string& owner, const std::string& id) {
    return call(handler::UIOverdueNoticeGenerate, owner, "GET", "/app/tenancies/" + id + "/overdue-notice", id);
  }
  http::Response record(const std::string& owner, const std::string& id, const std::string& number) {
    return call(handler::UIOverdueNoticeRecord, owner, "POST", "/app/tenancies/" + id + "/overdue-notice", id,
                lettertest::form({{"notice_number", number}}));
  }
};

// The week of Easter 2024: rent due Monday 25 March is unpaid; Good Friday and Easter Monday are
// not working days, so on 1 April it is 3 working days in arrear (no notice yet) and on 3 April 5.
inline std::string easterTenancy(Harness& f, const std::string& address = "7 Kauri Rd") {
  f.today(2024, 3, 4);
  const std::string t = f.rentTenancy(f.A, address, "2024-03-04", 50000);
  for (auto [date, cents] :
       {std::pair{"2024-03-04", 50000}, {"2024-03-12", 50000}, {"2024-03-18", 30000}, {"2024-03-19", 20000}})
    f.pay(f.A, t, date, cents);
  return t;
}

inline void trackerCountsWorkingDaysCases(Harness& f) {
  const std::string t = easterTenancy(f);
  f.today(2024, 4, 1);
  auto early = f.tracker(f.A, t);
  ASSERT_EQ(early.status, 200) << early.body;
  EXPECT_NE(early.body.find("$500"), std::string::npos);
  EXPECT_NE(early.body.find("Rent is overdue by <strong>3 working day(s)</strong>"), std::string::npos) << early.body;
  EXPECT_EQ(early.body.find("id=\"issue-notice\""), std::string::npos);
  EXPECT_NE(early.body.find("No notices issued yet."), std::string::npos);
  // The notice page is not offered before the Act allows a notice: back to the tracker.
  auto tooEarly = f.noticePage(f.A, t);
  EXPECT_EQ(tooEarly.headers.Get("Location"), "/app/tenancies/" + t + "/overdue-notices");
  EXPECT_EQ(f.record(f.A, t, "1").headers.Get("Location"),
            "/app/tenancies/" + t + "/overdue-notices?flashErr=flash.notice_changed");

  f.today(2024, 4, 3);
  auto due = f.tracker(f.A, t);
  EXPECT_NE(due.body.find("$1,000"), std::string::npos);
  EXPECT_NE(due.body.find(">9</dd>"), std::string::npos) << "calendar days in arrears";
  EXPECT_NE(due.body.find(">5</dd>"), std::string::npos) << "working days in arrears";
  EXPECT_NE(due.body.find("id=\"issue-notice\""), std::string::npos);
  EXPECT_NE(due.body.find(">1st Notice</a>"), std::string::npos);
  // Timeline rows stay in calendar days: 9 reaches day 3 and day 7.
  EXPECT_EQ(occurrences(due.body, "data-reached=\"1\""), 2);

  auto page = f.noticePage(f.A, t);
  ASSERT_EQ(page.status, 200) << page.body;
  for (const char* want :
       {"1st Notice in 90-Day Period", "$1,000", "25/03/2024", "(from 03/04/2024)",
        "You have the right to challenge this notice", "No other notice has been given",
        "within <strong>28 days after the third notice</strong>", "name=\"notice_number\" value=\"1\""})
    EXPECT_NE(page.body.find(want), std::string::npos) << want;
  EXPECT_EQ(page.body.find("21 days"), std::string::npos);
}

// Recording: the notice recomputed and stored once, filed, signed and mailed to the primary tenant.
inline void recordCases(Harness& f) {
  const std::string t = easterTenancy(f);
  f.today(2024, 4, 3);
  auto res = f.record(f.A, t, "1");
  ASSERT_EQ(res.status, 303) << res.body;
  EXPECT_EQ(res.headers.Get("Location"), "/app/tenancies/" + t + "/overdue-notices?flash=flash.notice_recorded");
  EXPECT_EQ(f.one("SELECT notice_number || '/' || issue_date::text || '/' || amount_overdue_cents || '/' || "
                  "overdue_since::text || '/' || window_start::text || '/' || COALESCE(notes, 'NULL') FROM "
                  "overdue_rent_notices WHERE tenancy_id = $1::uuid",
                  {t}),
            "1/2024-04-03/100000/2024-03-25/2024-04-03/NULL");
  ASSERT_EQ(f.mail->mails.size(), 1u);
  const auto& m = f.mail->mails[0];
  EXPECT_EQ(m.to, "jane@x.nz");
  EXPECT_EQ(m.cc, "a@example.com");
  EXPECT_EQ(m.subject, "Notice of Overdue Rent (#1) - 7 Kauri Rd, Wellington");
  EXPECT_NE(m.text.find("Amount overdue: $1,000"), std::string::npos) << m.text;
  // Its dates as the house writes them.
  EXPECT_NE(m.text.find("Overdue since: 25/03/2024\n90-day window started: 03/04/2024"), std::string::npos) << m.text;
  ASSERT_EQ(m.files.size(), 1u);
  EXPECT_EQ(m.files[0].Filename, "Overdue Notice #1 - 7 Kauri Rd, Wellington.pdf");
  EXPECT_EQ(f.one("SELECT doc_type || '/' || sha256 FROM documents WHERE tenancy_id = $1::uuid", {t}),
            "correspondence/" + handler::sha256Hex(m.files[0].Data));
  const std::string text = flat(pdftest::inspect(m.files[0].Data).text);
  EXPECT_NE(text.find("You have the right to challenge this notice by applying to the Tenancy Tribunal."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("No other notice has been given in this period."), std::string::npos);
  EXPECT_NE(text.find("[Signed electronically]"), std::string::npos);
  EXPECT_EQ(f.one("SELECT COUNT(*)::text FROM activity_log WHERE tenancy_id = $1::uuid AND action IN "
                  "('overdue_notice.create', 'letter.email')",
                  {t}),
            "2");
  EXPECT_EQ(f.one("SELECT title FROM notifications WHERE owner_id = $1::uuid AND category = 'rent'", {f.A}),
            "Overdue rent notice #1 recorded");

  // The same post again (a second click, another tab) finds the notice changed: nothing more.
  auto again = f.record(f.A, t, "1");
  EXPECT_EQ(again.headers.Get("Location"), "/app/tenancies/" + t + "/overdue-notices?flashErr=flash.notice_changed");
  EXPECT_EQ(f.one("SELECT COUNT(*)::text FROM overdue_rent_notices WHERE tenancy_id = $1::uuid", {t}), "1");
  EXPECT_EQ(f.mail->mails.size(), 1u);
  auto shown = f.tracker(f.A, t, "?flashErr=flash.notice_changed");
  EXPECT_NE(shown.body.find("This notice changed since the page was opened"), std::string::npos);
  EXPECT_NE(shown.body.find(">2nd Notice</a>"), std::string::npos);
  EXPECT_NE(shown.body.find("data-done=\"1\""), std::string::npos) << "box 1 ticked";

  // A number the page could not have shown.
  const std::string other = easterTenancy(f, "9 Rimu St");
  f.today(2024, 4, 3);
  EXPECT_EQ(f.record(f.A, other, "2").headers.Get("Location"),
            "/app/tenancies/" + other + "/overdue-notices?flashErr=flash.notice_changed");
  EXPECT_EQ(f.one("SELECT COUNT(*)::text FROM overdue_rent_notices WHERE tenancy_id = $1::uuid", {other}), "0");
}

// What happens when a part of the delivery is missing: the notice is recorded all the same, and
// the landlord is told what did not happen.
inline void recordWithoutDeliveryCases(Harness& f) {
  const std::string noEmail = [&] {
    f.today(2024, 3, 4);
    const std::string t = f.rentTenancy(f.A, "3 Rata St", "2024-03-04", 50000, "");
    f.pay(f.A, t, "2024-03-04", 50000);
    return t;
  }();
  f.today(2024, 3, 20);
  EXPECT_EQ(flashOf(f.record(f.A, noEmail, "1")), "flash.notice_recorded_no_email");
  EXPECT_EQ(f.one("SELECT COUNT(*)::text FROM overdue_rent_notices WHERE tenancy_id = $1::uuid", {noEmail}), "1");
  EXPECT_TRUE(f.mail->mails.empty());

  // No mail transport: recorded and filed, the landlord told the mail did not go.
  const std::string t = easterTenancy(f);
  f.today(2024, 4, 3);
  f.h.MailRelay.reset();
  auto res = f.record(f.A, t, "1");
  // The flash names why: no mail server is set up.
  const std::string why = unq(flashOf(res));
  EXPECT_TRUE(why == "ERR:flash.letter_not_emailed_no_mail|Jane Doe" ||
              why == "ERR:flash.letter_not_emailed_no_mail_sh|Jane Doe")
      << why;
  EXPECT_EQ(f.one("SELECT COUNT(*)::text FROM overdue_rent_notices WHERE tenancy_id = $1::uuid", {t}), "1");
  EXPECT_EQ(f.one("SELECT COUNT(*)::text FROM documents WHERE tenancy_id = $1::uuid", {t}), "1");
  f.h.MailRelay = f.mail;

  // No document store: mailed unfiled.
  const std::string unfiled = easterTenancy(f, "5 Totara Ave");
  f.today(2024, 4, 3);
  f.h.DocumentStore = nullptr;
  EXPECT_EQ(flashOf(f.record(f.A, unfiled, "1")), "flash.notice_recorded");
  EXPECT_EQ(f.one("SELECT COUNT(*)::text FROM documents WHERE tenancy_id = $1::uuid", {unfiled}), "0");
  ASSERT_EQ(f.mail->mails.size(), 1u);
  EXPECT_EQ(f.mail->mails[0].text.find("also available in your tenancy documents"), std::string::npos);
  f.h.DocumentStore = &f.docs;

  // A notary that refuses: filed and mailed unsigned, never claiming a signature.
  http::ServerOptions o;
  o.address = "127.0.0.1";
  o.port = 0;
  o.tls = false;
  o.ioThreads = 1;
  o.workerThreads = 1;
  http::Server srv(o, [](http::Request&, http::Response& res) {
    res.status = 500;
    res.body = "notary down";
  });
  srv.Listen();
  std::thread loop([&] { srv.Serve(); });
  f.cfg.AppEnv = "self-hosted";
  f.cfg.CloudBaseURL = "http://127.0.0.1:" + std::to_string(srv.Port());
  cloudlink::tbConfigSet(f.db, cloudlink::kGrantKey, "grant-token");
  const std::string refused = easterTenancy(f, "6 Hinau Cres");
  f.today(2024, 4, 3);
  auto res2 = f.record(f.A, refused, "1");
  srv.Shutdown(std::chrono::milliseconds(500));
  loop.join();
  EXPECT_EQ(flashOf(res2), "flash.notice_recorded");
  ASSERT_EQ(f.mail->mails.size(), 2u);
  const std::string unsignedText = pdftest::inspect(f.mail->mails[1].files.at(0).Data).text;
  EXPECT_EQ(unsignedText.find("Signed electronically"), std::string::npos) << unsignedText;
  EXPECT_EQ(f.one("SELECT sha256 FROM documents WHERE tenancy_id = $1::uuid", {refused}),
            handler::sha256Hex(f.mail->mails[1].files.at(0).Data));
}

// The window runs 90 days from its first notice; three notices open the Tribunal for 28 days.
inline void windowCases(Harness& f) {
  f.today(2025, 1, 6);
  const std::string t = f.rentTenancy(f.A, "11 Puriri Pl", "2025-01-06", 50000);
  f.notice(f.A, t, 1, "2025-03-01", "2025-03-01");
  f.notice(f.A, t, 2, "2025-03-10", "2025-03-01");
  f.today(2025, 5, 30);
  EXPECT_NE(f.tracker(f.A, t).body.find(">3rd Notice</a>"), std::string::npos);
  f.today(2025, 5, 31);
  auto closed = f.tracker(f.A, t);
  EXPECT_NE(closed.body.find(">1st Notice</a>"), std::string::npos);
  EXPECT_EQ(occurrences(closed.body, "<tr><td class=\"px-3 py-2\">"), 2) << "both rows listed";

  const std::string full = f.rentTenancy(f.A, "12 Puriri Pl", "2025-01-06", 50000);
  f.notice(f.A, full, 1, "2025-03-01", "2025-03-01");
  f.notice(f.A, full, 2, "2025-03-10", "2025-03-01");
  f.notice(f.A, full, 3, "2025-03-20", "2025-03-01");
  f.today(2025, 4, 10);
  auto open = f.tracker(f.A, full);
  EXPECT_NE(open.body.find("Tribunal application available"), std::string::npos);
  EXPECT_NE(open.body.find("by <strong>17/04/2025</strong>"), std::string::npos) << open.body;
  EXPECT_EQ(open.body.find("id=\"issue-notice\""), std::string::npos);
  EXPECT_EQ(f.noticePage(f.A, full).headers.Get("Location"), "/app/tenancies/" + full + "/overdue-notices");
  EXPECT_EQ(f.record(f.A, full, "4").headers.Get("Location"),
            "/app/tenancies/" + full + "/overdue-notices?flashErr=flash.notice_changed");
  EXPECT_EQ(f.one("SELECT COUNT(*)::text FROM overdue_rent_notices WHERE tenancy_id = $1::uuid", {full}), "3");
  f.today(2025, 4, 18);
  auto ended = f.tracker(f.A, full);
  EXPECT_NE(ended.body.find("Tribunal application period ended"), std::string::npos);
  EXPECT_NE(ended.body.find("ended on 17/04/2025"), std::string::npos);

  // The window rule on its own: unreadable window starts never count.
  const auto& nz = jurisdiction::GetByCode("NZ");
  runtime::FakeClock c{nzNoon(2025, 5, 30)};
  std::vector<html::OverdueNoticeRow> rows(2);
  rows[0].WindowStart = rows[1].WindowStart = "2025-03-01";
  EXPECT_EQ(handler::nextNoticeNumber({}, nz, c), 1);
  EXPECT_EQ(handler::nextNoticeNumber(rows, nz, c), 3);
  rows.push_back({.WindowStart = "01/03/2025"});
  EXPECT_EQ(handler::nextNoticeNumber(rows, nz, c), 3);
  rows.push_back({.WindowStart = "2025-02-01"});  // an older window: only the latest counts
  EXPECT_EQ(handler::nextNoticeNumber(rows, nz, c), 3);
  c.Set(nzNoon(2025, 5, 31));
  EXPECT_EQ(handler::nextNoticeNumber(rows, nz, c), 1);
}

// Only the owner's New Zealand tenancies: every route answers 404 otherwise.
inline void overdueIsolationCases(Harness& f) {
  const std::string t = easterTenancy(f);
  f.today(2024, 3, 4);
  const std::string qld = f.rentTenancy(f.A, "4 Wattle St", "2024-03-04", 50000, "jane@x.nz", "AU", "QLD");
  f.today(2024, 4, 3);
  for (const auto& [who, id] : {std::pair{f.B, t}, {f.A, qld}, {f.A, t.substr(1) + "x"}}) {
    EXPECT_EQ(f.tracker(who, id).status, 404) << id;
    EXPECT_EQ(f.noticePage(who, id).status, 404) << id;
    EXPECT_EQ(f.record(who, id, "1").status, 404) << id;
  }
  EXPECT_EQ(f.one("SELECT COUNT(*)::text FROM overdue_rent_notices"), "0");
  EXPECT_TRUE(f.mail->mails.empty());
}

inline http::Response arrearsPage(Harness& f, const std::string& owner, const std::string& id) {
  return f.call(handler::UIArrearsNotice, owner, "GET", "/app/tenancies/" + id + "/arrears-notice", id);
}
inline http::Response arrearsSend(Harness& f, const std::string& owner, const std::string& id) {
  return f.call(handler::UIArrearsNoticeSend, owner, "POST", "/app/tenancies/" + id + "/arrears-notice", id, "_csrf=x");
}

// The notice follows the property's statute on the page, in the PDF, its name and the mail, with
// A monthly tenancy's notice states its rent as set, per month, on the page and in the PDF.
inline void arrearsNoticeMonthlyCase(Harness& f) {
  f.today(2025, 1, 31);
  const std::string id = f.rentTenancy(f.A, "9 Month Rd", "2025-01-31", 250000, "jane@x.nz", "NZ", "", "monthly");
  f.today(2025, 3, 20);
  auto page = arrearsPage(f, f.A, id);
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_NE(page.body.find("Your current rent is $2,500 per month."), std::string::npos) << page.body;
  EXPECT_EQ(page.body.find("per week"), std::string::npos);
  auto download = f.call(handler::UIArrearsNoticePDF, f.A, "GET", "/app/tenancies/" + id + "/arrears-notice.pdf", id);
  ASSERT_EQ(download.status, 200);
  const std::string pdf = flat(pdftest::inspect(download.body).text);
  EXPECT_NE(pdf.find("Monthly rent: $2,500"), std::string::npos) << pdf;
  EXPECT_EQ(pdf.find("Weekly rent"), std::string::npos);
  // The overdue-rent notice likewise.
  auto overdue = f.noticePage(f.A, id);
  ASSERT_EQ(overdue.status, 200) << overdue.body;
  EXPECT_NE(overdue.body.find("Current monthly rent"), std::string::npos) << overdue.body;
  EXPECT_EQ(overdue.body.find("Current weekly rent"), std::string::npos);
}

// one deadline in both sentences; the owner's own jurisdiction plays no part.
inline void arrearsNoticeCases(Harness& f) {
  f.today(2025, 2, 24);
  const std::string qld = f.rentTenancy(f.A, "4 Wattle St", "2025-02-24", 50000, "jane@x.nz", "AU", "QLD");
  f.pay(f.A, qld, "2025-02-24", 79950);
  f.today(2025, 3, 20);  // four weeks due, $799.50 paid
  auto page = arrearsPage(f, f.A, qld);
  ASSERT_EQ(page.status, 200) << page.body;
  for (const char* want :
       {"NOTICE OF RENT ARREARS", "Pursuant to section 280 of the RTRA Act 2008 (7-day remedy period)", "$1,200.50",
        "$500 per week", "Queensland Civil and Administrative Tribunal (QCAT)", "20/03/2025",
        "4 Wattle St, Wellington QLD"})
    EXPECT_NE(page.body.find(want), std::string::npos) << want;
  EXPECT_NE(page.body.find("href=\"/app/tenancies/" + qld + "/arrears-notice.pdf\""), std::string::npos);
  EXPECT_EQ(occurrences(page.body, "within 7 days"), 2);
  EXPECT_EQ(page.body.find("working days"), std::string::npos);

  auto sent = arrearsSend(f, f.A, qld);
  EXPECT_EQ(sent.headers.Get("Location"), "/app/tenancies/" + qld + "?flash=flash.arrears_notice_sent");
  ASSERT_EQ(f.mail->mails.size(), 1u);
  const auto& m = f.mail->mails[0];
  EXPECT_EQ(m.subject, "Arrears Notice - 4 Wattle St, Wellington");
  EXPECT_NE(m.text.find("Amount in arrears: $1,200.50"), std::string::npos) << m.text;
  ASSERT_EQ(m.files.size(), 1u);
  EXPECT_EQ(m.files[0].Filename, "Arrears Notice - 4 Wattle St, Wellington.pdf");
  const std::string pdf = flat(pdftest::inspect(m.files[0].Data).text);
  // The notice sent is the notice shown: the page's heading, statute, amounts, address and both
  // sentences with the deadline are the PDF's.
  for (const char* want :
       {"NOTICE OF RENT ARREARS", "Pursuant to section 280 of the RTRA Act 2008 (7-day remedy period)", "$1,200.50",
        "$500", "4 Wattle St, Wellington QLD",
        "You are required to pay the outstanding amount of $1,200.50 within 7 days of receiving this "
        "notice.",
        "may apply to the Queensland Civil and Administrative Tribunal (QCAT) for an order"}) {
    EXPECT_NE(pdf.find(want), std::string::npos) << want << "\n" << pdf;
    EXPECT_NE(page.body.find(want), std::string::npos) << want;
  }
  EXPECT_EQ(pdf.find("14 days"), std::string::npos);
  // The page's download is the same notice.
  auto download = f.call(handler::UIArrearsNoticePDF, f.A, "GET", "/app/tenancies/" + qld + "/arrears-notice.pdf", qld);
  ASSERT_EQ(download.status, 200);
  EXPECT_EQ(download.headers.Get("Content-Type"), "application/pdf");
  const std::string got = flat(pdftest::inspect(download.body).text);
  for (const char* want : {"NOTICE OF RENT ARREARS", "$1,200.50", "within 7 days of receiving this notice"})
    EXPECT_NE(got.find(want), std::string::npos) << want;
  EXPECT_EQ(f.call(handler::UIArrearsNoticePDF, f.B, "GET", "/x", qld).status, 404);
  EXPECT_EQ(f.one("SELECT doc_type || '/' || description || '/' || sha256 FROM documents WHERE tenancy_id = $1::uuid",
                  {qld}),
            "correspondence/Arrears Notice/" + handler::sha256Hex(m.files[0].Data));

  // A New Zealand property: section 56, 14 days, the (s56) label.
  f.today(2025, 2, 24);
  const std::string nz = f.rentTenancy(f.A, "8 Nikau Rd", "2025-02-24", 50000);
  f.today(2025, 3, 20);
  auto nzPage = arrearsPage(f, f.A, nz);
  EXPECT_NE(nzPage.body.find("section 56 of the Residential Tenancies Act 1986"), std::string::npos);
  EXPECT_EQ(occurrences(nzPage.body, "within 14 days"), 2);
  EXPECT_EQ(flashOf(arrearsSend(f, f.A, nz)), "flash.arrears_notice_sent");
  ASSERT_EQ(f.mail->mails.size(), 2u);
  EXPECT_EQ(f.mail->mails[1].subject, "Arrears Notice (s56) - 8 Nikau Rd, Wellington");

  // Refusals: no e-mail, nothing owed, another owner's, a malformed id; a mail that did not go.
  f.today(2025, 2, 24);
  const std::string noEmail = f.rentTenancy(f.A, "1 Kowhai Ln", "2025-02-24", 50000, "");
  const std::string paid = f.rentTenancy(f.A, "2 Kowhai Ln", "2025-02-24", 50000);
  f.pay(f.A, paid, "2025-02-24", 200000);
  f.today(2025, 3, 20);
  EXPECT_EQ(flashOf(arrearsSend(f, f.A, noEmail)), "ERR:flash.error_no_tenant_email");
  EXPECT_EQ(arrearsPage(f, f.A, paid).headers.Get("Location"), "/app/tenancies/" + paid + "/rent-summary");
  EXPECT_EQ(arrearsSend(f, f.A, paid).headers.Get("Location"), "/app/tenancies/" + paid + "/rent-summary");
  EXPECT_EQ(arrearsPage(f, f.B, nz).status, 404);
  EXPECT_EQ(arrearsSend(f, f.B, nz).status, 404);
  EXPECT_EQ(arrearsPage(f, f.A, nz.substr(1)).status, 404);
  EXPECT_EQ(f.mail->mails.size(), 2u);
  f.mail->refuse = true;
  EXPECT_EQ(unq(flashOf(arrearsSend(f, f.A, nz))), "ERR:flash.letter_not_emailed_refused|Jane Doe");
  EXPECT_EQ(f.one("SELECT COUNT(*)::text FROM documents WHERE tenancy_id = $1::uuid", {nz}), "2");
  f.mail->refuse = false;
}

// Where the law's notice for unpaid rent ends the tenancy (New South Wales s88, Victoria s91ZM) the
// notice says so and names the day to vacate, the records' period after its date, on the page, in
// the PDF mailed and in the mail; New South Wales adds that paying all the rent owing keeps the
// tenancy. Queensland's s280 stays a notice to remedy, rent within 7 days.
inline void arrearsNoticeEndsTenancyCases(Harness& f) {
  const struct {
    const char *state, *address, *title, *label, *pursuant, *tribunal;
    bool cures;
  } cases[] = {
      {"NSW", "5 Gum St", "TERMINATION NOTICE - RENT ARREARS", "Termination Notice - Rent Arrears",
       "Pursuant to section 88 of the Residential Tenancies Act 2010", "NSW Civil and Administrative Tribunal (NCAT)",
       true},
      {"VIC", "6 Elm St", "NOTICE TO VACATE - RENT ARREARS", "Notice to Vacate - Rent Arrears",
       "Pursuant to section 91ZM of the Residential Tenancies Act 1997",
       "Victorian Civil and Administrative Tribunal (VCAT)", false},
  };
  const std::string cure =
      "The tenancy does not end under this notice if, before you vacate, you pay all the rent "
      "owing or enter into and keep to a repayment plan agreed with the landlord.";
  size_t mails = f.mail->mails.size();
  for (const auto& c : cases) {
    f.today(2025, 2, 24);
    const std::string id = f.rentTenancy(f.A, c.address, "2025-02-24", 50000, "jane@x.nz", "AU", c.state);
    f.pay(f.A, id, "2025-02-24", 79950);
    f.today(2025, 3, 20);  // four weeks due, $799.50 paid
    auto page = arrearsPage(f, f.A, id);
    ASSERT_EQ(page.status, 200) << page.body;
    const std::string vacate = "This is a " + std::string(c.cures ? "termination notice" : "notice to vacate") +
                               " for rent of $1,200.50 that remains unpaid. It ends the tenancy: you are required to "
                               "vacate the premises by 3 April 2025, 14 days after the date of this notice.";
    const std::string warning = "If you do not vacate the premises by 3 April 2025, the landlord may apply to the " +
                                std::string(c.tribunal) + " for an order for possession";
    ASSERT_EQ(f.call(handler::UIArrearsNoticeSend, f.A, "POST", "/x", id, "_csrf=x").headers.Get("Location"),
              "/app/tenancies/" + id + "?flash=flash.arrears_notice_sent");
    ASSERT_EQ(f.mail->mails.size(), ++mails);
    const auto& m = f.mail->mails.back();
    EXPECT_EQ(m.subject, std::string(c.label) + " - " + c.address + ", Wellington");
    EXPECT_NE(m.text.find("gives the date by which you are required to vacate"), std::string::npos) << m.text;
    EXPECT_EQ(m.text.find("pay the outstanding amount within"), std::string::npos) << m.text;
    ASSERT_EQ(m.files.size(), 1u);
    const std::string pdf = flat(pdftest::inspect(m.files[0].Data).text);
    for (const std::string& want : {std::string(c.title), std::string(c.pursuant), vacate, warning}) {
      EXPECT_NE(page.body.find(want), std::string::npos) << c.state << ": " << want;
      EXPECT_NE(pdf.find(want), std::string::npos) << c.state << ": " << want << "\n" << pdf;
    }
    EXPECT_EQ(pdf.find(cure) != std::string::npos, c.cures) << c.state << "\n" << pdf;
    EXPECT_EQ(page.body.find(cure) != std::string::npos, c.cures) << c.state;
    for (const char* never :
         {"NOTICE OF RENT ARREARS", "within 14 days of receiving", "pay the outstanding amount of"}) {
      EXPECT_EQ(page.body.find(never), std::string::npos) << c.state << ": " << never;
      EXPECT_EQ(pdf.find(never), std::string::npos) << c.state << ": " << never;
    }
  }
  // Rent unpaid for fewer days than the law asks: no notice shown, drawn or sent, the reason said.
  f.today(2025, 3, 10);
  const std::string early = f.rentTenancy(f.A, "7 Ash St", "2025-03-10", 50000, "jane@x.nz", "AU", "NSW");
  f.today(2025, 3, 20);
  const std::string reason = "/app/tenancies/" + early + "/rent-summary?flash=" +
                             http::QueryEscape("ERR:flash.arrears_notice_too_early|10|termination notice|14");
  EXPECT_EQ(arrearsPage(f, f.A, early).headers.Get("Location"), reason);
  EXPECT_EQ(f.call(handler::UIArrearsNoticePDF, f.A, "GET", "/x", early).headers.Get("Location"), reason);
  EXPECT_EQ(f.call(handler::UIArrearsNoticeSend, f.A, "POST", "/x", early, "_csrf=x").headers.Get("Location"), reason);
  EXPECT_EQ(f.mail->mails.size(), mails);
  EXPECT_EQ(f.one("SELECT COUNT(*)::text FROM documents WHERE tenancy_id = $1::uuid", {early}), "0");

  // Victoria counts the rent owed, not the days: 14 days' rent is two weeks' rent for a weekly
  // renter (owed after 10 days here) and a month's rent for a monthly one (owed at once); one week's
  // rent is not enough, and the reason names both amounts.
  const struct {
    const char *address, *start, *frequency;
    int rent;
    bool open;
  } owed[] = {
      {"8 Elm St", "2025-03-10", "weekly", 50000, true},
      {"9 Elm St", "2025-03-19", "monthly", 250000, true},
      {"10 Elm St", "2025-03-14", "weekly", 50000, false},
  };
  for (const auto& o : owed) {
    SCOPED_TRACE(o.address);
    f.today(2025, 3, 10);
    const std::string id = f.rentTenancy(f.A, o.address, o.start, o.rent, "jane@x.nz", "AU", "VIC", o.frequency);
    f.today(2025, 3, 20);
    auto r = arrearsPage(f, f.A, id);
    if (o.open) {
      EXPECT_EQ(r.status, 200) << r.headers.Get("Location");
      EXPECT_NE(r.body.find("NOTICE TO VACATE - RENT ARREARS"), std::string::npos);
    } else {
      EXPECT_EQ(r.headers.Get("Location"),
                "/app/tenancies/" + id + "/rent-summary?flash=" +
                    http::QueryEscape("ERR:flash.arrears_notice_too_early_owed|$500|notice to vacate|14|$1,000"));
    }
  }

  // Queensland: a notice to remedy, the rent within 7 days; nothing about leaving.
  f.today(2025, 2, 24);
  const std::string qld = f.rentTenancy(f.A, "4 Wattle St", "2025-02-24", 50000, "jane@x.nz", "AU", "QLD");
  f.today(2025, 3, 20);
  auto page = arrearsPage(f, f.A, qld);
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_NE(page.body.find("NOTICE OF RENT ARREARS"), std::string::npos);
  EXPECT_NE(page.body.find("You are required to pay the outstanding amount of $2,000 within 7 days of receiving this "
                           "notice."),
            std::string::npos)
      << page.body;
  EXPECT_EQ(page.body.find("vacate"), std::string::npos);
}

inline http::Response wizard(Harness& f, const std::string& owner, const std::string& query = "") {
  return f.call(handler::UISendArrearsNoticeWizard, owner, "GET", "/send-arrears-notice" + query);
}
inline http::Response pick(Harness& f, const std::string& owner, const std::string& id) {
  return f.call(handler::UISendArrearsNoticeWizardPick, owner, "POST", "/send-arrears-notice/tenancy", "",
                lettertest::form({{"tenancy_id", id}}));
}

inline void wizardCases(Harness& f) {
  // The harness's own tenancy (from 10 March 2025) is paid up to its first week.
  f.today(2025, 3, 10);
  f.pay(f.A, f.tenancy, "2025-03-10", 55000);
  EXPECT_NE(wizard(f, f.B).body.find("No arrears right now"), std::string::npos);
  EXPECT_NE(wizard(f, f.A).body.find("No arrears right now"), std::string::npos);

  f.today(2025, 2, 24);
  const std::string beach = f.rentTenancy(f.A, "2 Beach Road", "2025-02-24", 50000);
  f.today(2025, 3, 12);
  EXPECT_EQ(wizard(f, f.A).headers.Get("Location"), "/app/tenancies/" + beach + "/arrears-notice");
  f.today(2025, 2, 24);
  const std::string abel = f.rentTenancy(f.A, "14 Abel Street", "2025-02-24", 40000);
  const std::string ended = f.rentTenancy(f.A, "3 Old Road", "2025-02-24", 40000);
  f.db.WithAdmin(
      [&](store::Querier& q) { q.Exec("UPDATE tenancies SET end_date = '2025-03-01' WHERE id = $1::uuid", {ended}); });
  f.today(2025, 3, 12);
  auto list = wizard(f, f.A);
  ASSERT_EQ(list.status, 200) << list.body;
  const auto abelAt = list.body.find("14 Abel Street"), beachAt = list.body.find("2 Beach Road");
  ASSERT_NE(abelAt, std::string::npos);
  EXPECT_LT(abelAt, beachAt);
  EXPECT_NE(list.body.find("value=\"" + abel + "\" checked"), std::string::npos);
  EXPECT_NE(list.body.find("2 tenancies in arrears"), std::string::npos);
  EXPECT_EQ(list.body.find("3 Old Road"), std::string::npos);
  // Another owner's tenancies in arrears are not among the owner's candidates, nor can be picked.
  EXPECT_NE(wizard(f, f.B).body.find("No arrears right now"), std::string::npos);

  EXPECT_EQ(pick(f, f.A, abel).headers.Get("Location"), "/app/tenancies/" + abel + "/arrears-notice");
  EXPECT_EQ(pick(f, f.A, f.tenancy).headers.Get("Location"),
            "/app/tenancies/" + f.tenancy + "?flash=flash.tenancy_caught_up");
  std::string upper = abel;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& [who, id, flash] : {std::tuple{f.A, ended, "flash.tenancy_not_found"},
                                       {f.B, abel, "flash.tenancy_not_found"},
                                       {f.A, upper, "flash.tenancy_not_found"},
                                       {f.A, std::string("x"), "flash.select_tenancy"}}) {
    EXPECT_EQ(pick(f, who, id).headers.Get("Location"), std::string("/send-arrears-notice?flashErr=") + flash) << id;
  }
  EXPECT_NE(wizard(f, f.A, "?flashErr=flash.tenancy_not_found").body.find("That tenancy was not found."),
            std::string::npos);

  // Prepaid rent, an arrears start and a rise: the wizard's amount is the notice's.
  f.today(2025, 1, 6);
  const std::string mixed = f.rentTenancy(f.A, "5 Matai St", "2025-01-06", 45000);
  f.pay(f.A, mixed, "2025-01-01", 45000);  // paid ahead of the start
  f.pay(f.A, mixed, "2025-01-20", 90000);
  f.db.WithAdmin([&](store::Querier& q) {
    q.Exec("UPDATE tenancies SET arrears_from = '2025-01-13' WHERE id = $1::uuid", {mixed});
    std::string prop;
    q.QueryRow("SELECT property_id::text FROM tenancies WHERE id = $1::uuid", {mixed}).Scan(prop);
    moneyseed::rent(q, f.A, prop, "2025-02-03", 52000);
  });
  f.today(2025, 3, 12);
  const std::string listed = wizard(f, f.A).body;
  int owing = 0;
  for (const auto& r : handler::loadActiveTenancyRows(f.h, f.A)) {
    if (r.ArrearsCents <= 0) {
      EXPECT_EQ(listed.find("value=\"" + r.Tenancy.ID + "\""), std::string::npos) << r.PropertyAddress;
      continue;
    }
    ++owing;
    EXPECT_NE(listed.find("value=\"" + r.Tenancy.ID + "\""), std::string::npos) << r.PropertyAddress;
    const auto s = handler::loadRentSummaryData(f.h, f.A, r.Tenancy.ID);
    EXPECT_EQ(s.Stats.TotalArrearsCents, r.ArrearsCents) << r.PropertyAddress;
    EXPECT_NE(arrearsPage(f, f.A, r.Tenancy.ID).body.find(html::arrearsAmountStr(r.ArrearsCents)), std::string::npos)
        << r.PropertyAddress;
  }
  EXPECT_NE(listed.find(std::to_string(owing) + " tenancies in arrears"), std::string::npos) << listed;

  // Past a page of tenancies in arrears the picker shows a page at a time, by address, the count of
  // them all below it; a page past the last gives the last.
  f.today(2025, 2, 24);
  for (int i = 0; i < 50; ++i)
    f.rentTenancy(f.A, "9" + std::string(i < 10 ? "0" : "") + std::to_string(i) + " Zed Road", "2025-02-24", 40000);
  f.today(2025, 3, 12);
  // The picker's loader gives, page after page, the active rows with arrears above 0: the same
  // rows in the same order (by address), with their figures and tenant names.
  std::vector<html::TenancyRow> rows;
  for (const auto& r : handler::loadActiveTenancyRows(f.h, f.A))
    if (r.ArrearsCents > 0) rows.push_back(r);
  ASSERT_GT(rows.size(), 50u);
  std::vector<html::TenancyRow> paged;
  html::ListPageView view;
  for (int page = 1;; ++page) {
    for (auto& r : handler::loadTenanciesInArrearsPage(f.h, f.A, view, page)) paged.push_back(std::move(r));
    EXPECT_EQ(view.All, static_cast<std::int64_t>(rows.size())) << page;
    if (page >= view.Pages) break;
  }
  ASSERT_EQ(paged.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(paged[i].Tenancy.ID, rows[i].Tenancy.ID) << i;
    EXPECT_EQ(paged[i].PropertyAddress, rows[i].PropertyAddress) << i;
    EXPECT_EQ(paged[i].ArrearsCents, rows[i].ArrearsCents) << rows[i].PropertyAddress;
    EXPECT_EQ(paged[i].DaysInArrears, rows[i].DaysInArrears) << rows[i].PropertyAddress;
    EXPECT_EQ(paged[i].AllTenantNames, rows[i].AllTenantNames) << rows[i].PropertyAddress;
  }
  const std::string count = std::to_string(rows.size()) + " tenancies in arrears";
  struct Page {
    std::string query;
    size_t from, to;  // the owing rows on it
  };
  for (const Page& p : {Page{"", 0, 50}, Page{"?page=2", 50, rows.size()}, Page{"?page=7", 50, rows.size()}}) {
    const std::string body = wizard(f, f.A, p.query).body;
    size_t radios = 0;
    for (size_t at = body.find("name=\"tenancy_id\""); at != std::string::npos;
         at = body.find("name=\"tenancy_id\"", at + 1))
      ++radios;
    EXPECT_EQ(radios, p.to - p.from) << p.query;
    for (size_t i = 0; i < rows.size(); ++i)
      EXPECT_EQ(body.find("value=\"" + rows[i].Tenancy.ID + "\"") != std::string::npos, i >= p.from && i < p.to)
          << p.query << " " << i;
    EXPECT_NE(body.find(count), std::string::npos) << p.query;
    EXPECT_NE(body.find("Showing " + std::to_string(p.from + 1) + "-" + std::to_string(p.to) + " of " +
                        std::to_string(rows.size())),
              std::string::npos)
        << p.query;
    EXPECT_NE(body.find("Jane Doe"), std::string::npos) << p.query;
  }
  EXPECT_NE(wizard(f, f.A).body.find("href=\"/send-arrears-notice?page=2\""), std::string::npos);
}

}  // namespace arrearstest
