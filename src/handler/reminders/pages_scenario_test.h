// For the reminders pages on both databases: the form's refusals and redirects, the list's colours
// and paging, the tick with its inspection follow-up, and owner B kept out.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "handler/reminders/pages.h"
#include "handler/reminders/reminders_scenario_test.h"
#include "runtime/clock.h"

namespace reminderpagestest {

using reminderstest::call;

inline http::Request form(const std::string& owner, const std::string& path, const std::string& body,
                          std::vector<std::pair<std::string, std::string>> params = {}) {
  http::Request r = reminderstest::request(owner, "POST", path, body, std::move(params));
  r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  return r;
}

inline std::string idOf(handler::Handler& h, const std::string& owner, const std::string& title) {
  std::string id;
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    q.QueryRow("SELECT id::text FROM reminders WHERE owner_id = $1::uuid AND title = $2 ORDER BY created_at LIMIT 1",
               {owner, title})
        .Scan(id);
  });
  return id;
}

// The list row of a reminder id in a page.
inline std::string rowOf(const std::string& page, const std::string& id) {
  size_t a = page.find("id=\"rem-" + id + "\"");
  if (a == std::string::npos) return "";
  return page.substr(a, page.find("</li>", a) - a);
}

inline void RunPages(handler::Handler& h, runtime::FakeClock& clock, const std::string& a, const std::string& b) {
  using namespace handler;
  using namespace std::chrono;
  // 2026-03-01 in New Zealand.
  clock.Set(sys_days{year{2026} / 2 / 28} + hours{21});

  // Refused posts show the form again as typed.
  auto refused = call(h, UIReminderCreate, form(a, "/app/reminders", "title=&body=Keep+me&due_date=2026-03-04"));
  EXPECT_EQ(refused.status, 422);
  EXPECT_NE(refused.body.find("Title and due date are required"), std::string::npos);
  EXPECT_NE(refused.body.find(">Keep me</textarea>"), std::string::npos);
  EXPECT_NE(refused.body.find("value=\"2026-03-04\""), std::string::npos);
  auto badDate = call(h, UIReminderCreate, form(a, "/app/reminders", "title=Gutters&due_date=2026-02-30"));
  EXPECT_EQ(badDate.status, 422);
  EXPECT_NE(badDate.body.find("value=\"Gutters\""), std::string::npos);

  // Created: the quick-add's redirect back to the dashboard, else the list with its flash.
  auto quick = call(h, UIReminderCreate, form(a, "/app/reminders", "title=Yesterday&due_date=2026-02-28&redirect=/app/"));
  EXPECT_EQ(quick.status, 303);
  EXPECT_EQ(quick.headers.Get("Location"), "/app/");
  auto plain = call(h, UIReminderCreate,
                    form(a, "/app/reminders", "title=Today&due_date=2026-03-01&body=See+/app/tenancies&redirect=https://x.test/"));
  EXPECT_EQ(plain.headers.Get("Location"), "/app/reminders?flash=flash.reminder_created");

  auto page = call(h, UIRemindersList, reminderstest::request(a, "GET", "/app/reminders"));
  ASSERT_EQ(page.status, 200) << page.body;
  const std::string yesterday = idOf(h, a, "Yesterday"), today = idOf(h, a, "Today");
  EXPECT_NE(rowOf(page.body, yesterday).find("text-red-700 font-medium"), std::string::npos);
  EXPECT_EQ(rowOf(page.body, today).find("text-red-700 font-medium"), std::string::npos);
  EXPECT_NE(rowOf(page.body, today).find("href=\"/app/tenancies\""), std::string::npos);  // the body's path linked
  EXPECT_LT(page.body.find("rem-" + yesterday), page.body.find("rem-" + today));

  // Owner B: every route with A's id answers 404 and changes nothing; B's list is empty.
  for (auto fn : {UIReminderToggle, UIReminderEdit, UIReminderDelete})
    EXPECT_EQ(call(h, fn, reminderstest::request(b, "POST", "/x", "", {{"id", today}})).status, 404);
  EXPECT_EQ(call(h, UIReminderUpdate, form(b, "/x", "title=Mine&due_date=2026-03-02", {{"id", today}})).status, 404);
  EXPECT_EQ(call(h, UIReminderToggle, reminderstest::request(a, "POST", "/x", "", {{"id", "not-an-id"}})).status, 404);
  EXPECT_EQ(call(h, UIRemindersList, reminderstest::request(b, "GET", "/app/reminders")).body.find("Yesterday"),
            std::string::npos);

  // Update keeps the refusal on the page; success returns to an application path.
  EXPECT_EQ(call(h, UIReminderUpdate, form(a, "/x", "title=&due_date=2026-03-02", {{"id", today}})).status, 422);
  auto updated = call(h, UIReminderUpdate,
                      form(a, "/x", "title=Today+edited&due_date=2026-03-02&return=/app/", {{"id", today}}));
  EXPECT_EQ(updated.headers.Get("Location"), "/app/?flash=flash.reminder_updated");

  // The tick: done rows are dimmed; ticking a tenancy's routine inspection files the next one.
  auto ticked = call(h, UIReminderToggle, reminderstest::request(a, "POST", "/x", "", {{"id", today}}));
  EXPECT_EQ(ticked.status, 200);
  EXPECT_NE(ticked.body.find("reminder-done"), std::string::npos);
  EXPECT_NE(ticked.body.find("line-through"), std::string::npos);
  const auto l = reminderstest::addTenancy(h, a);
  struct Case {
    sys_days day;
    std::string due;
  };
  for (const Case& c : {Case{sys_days{year{2024} / 11 / 30}, "2025-03-02"}, Case{sys_days{year{2023} / 11 / 30}, "2024-03-01"}}) {
    clock.Set(c.day - hours{1});  // 23:00 UTC the day before: that day in New Zealand
    std::string id = runtime::New();
    h.DB->WithOwner(a, [&](store::Querier& q) {
      q.Exec("INSERT INTO reminders (id, owner_id, tenancy_id, title, due_date) VALUES ($1::uuid, $2::uuid, "
             "$3::uuid, 'Routine inspection due', '2020-01-01')",
             {id, a, l.tenancy});
    });
    ASSERT_EQ(call(h, UIReminderToggle, reminderstest::request(a, "POST", "/x", "", {{"id", id}})).status, 200);
    long long n = 0;
    h.DB->WithOwnerRead(a, [&](store::Querier& q) {
      q.QueryRow("SELECT COUNT(*) FROM reminders WHERE tenancy_id = $1::uuid AND NOT completed AND due_date = $2::date",
                 {l.tenancy, c.due})
          .Scan(n);
    });
    EXPECT_EQ(n, 1) << c.due;
  }

  // Completed ones 50 a page behind "Older".
  h.DB->WithOwner(a, [&](store::Querier& q) {
    for (int i = 0; i < 52; ++i)
      q.Exec("INSERT INTO reminders (owner_id, title, due_date, completed) VALUES ($1::uuid, $2, '2025-01-01', true)",
             {a, "Done " + std::to_string(i)});
  });
  auto first = call(h, UIRemindersList, reminderstest::request(a, "GET", "/app/reminders")).body;
  size_t older = first.find("/app/reminders?older=");
  ASSERT_NE(older, std::string::npos);
  std::string link = first.substr(older, first.find('"', older) - older);
  for (size_t p; (p = link.find("%7E")) != std::string::npos;) link.replace(p, 3, "~");
  auto second = call(h, UIRemindersList, reminderstest::request(a, "GET", link)).body;
  size_t doneFirst = 0, doneSecond = 0;
  for (size_t p = first.find("reminder-done"); p != std::string::npos; p = first.find("reminder-done", p + 1)) ++doneFirst;
  for (size_t p = second.find("reminder-done"); p != std::string::npos; p = second.find("reminder-done", p + 1)) ++doneSecond;
  EXPECT_EQ(doneFirst, 50u);
  EXPECT_EQ(doneSecond, 5u);  // 52 + the ticked one + the two inspections, less the first 50
  EXPECT_EQ(second.find("/app/reminders?older="), std::string::npos);
}

}  // namespace reminderpagestest
