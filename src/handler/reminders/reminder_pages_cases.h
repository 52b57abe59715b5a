// For the reminders pages on both databases: the form's refusals and redirects, the list's colours
// and paging, the tick with its inspection follow-up, and owner B kept out.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "handler/reminders/pages.h"
#include "handler/reminders/reminders_cases.h"
#include "http/url.h"
#include "runtime/clock.h"
#include "templates/html.h"
#include "templates/list_pages.h"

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
  auto quick =
      call(h, UIReminderCreate, form(a, "/app/reminders", "title=Yesterday&due_date=2026-02-28&redirect=/app/"));
  EXPECT_EQ(quick.status, 303);
  EXPECT_EQ(quick.headers.Get("Location"), "/app/");
  auto plain = call(h, UIReminderCreate,
                    form(a, "/app/reminders",
                         "title=Today&due_date=2026-03-01&body=See+/app/tenancies&redirect=https://x.test/"));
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
  auto updated =
      call(h, UIReminderUpdate, form(a, "/x", "title=Today+edited&due_date=2026-03-02&return=/app/", {{"id", today}}));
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
  for (const Case& c :
       {Case{sys_days{year{2024} / 11 / 30}, "2025-02-28"}, Case{sys_days{year{2023} / 11 / 30}, "2024-02-29"}}) {
    clock.Set(c.day - hours{1});  // 23:00 UTC the day before: that day in New Zealand
    std::string id = runtime::New();
    h.DB->WithOwner(a, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO reminders (id, owner_id, tenancy_id, title, due_date) VALUES ($1::uuid, $2::uuid, "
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

  // Completed ones a page at a time behind "Older", open ones behind "Later": each following page
  // continues its own list alone, from the last row of the one before.
  h.DB->WithOwner(a, [&](store::Querier& q) {
    for (int i = 0; i < 52; ++i)
      q.Exec("INSERT INTO reminders (owner_id, title, due_date, completed) VALUES ($1::uuid, $2, '2025-01-01', true)",
             {a, "Done " + std::to_string(i)});
    for (int i = 0; i < 99; ++i)
      q.Exec("INSERT INTO reminders (owner_id, title, due_date) VALUES ($1::uuid, $2, '2026-06-01')",
             {a, "Open " + std::to_string(i)});
  });
  auto count = [](const std::string& page, const std::string& what) {
    size_t n = 0;
    for (size_t p = page.find(what); p != std::string::npos; p = page.find(what, p + 1)) ++n;
    return n;
  };
  auto follow = [&](const std::string& page, const std::string& param) {
    size_t at = page.find("/app/reminders?" + param + "=");
    if (at == std::string::npos) return std::string();
    std::string link = page.substr(at, page.find('"', at) - at);
    for (size_t p; (p = link.find("%7E")) != std::string::npos;) link.replace(p, 3, "~");
    return call(h, UIRemindersList, reminderstest::request(a, "GET", link)).body;
  };
  const std::string open = "aria-pressed=\"false\"", done = "reminder-done";
  auto first = call(h, UIRemindersList, reminderstest::request(a, "GET", "/app/reminders")).body;
  // Open: Yesterday, the two inspections' follow-ups and the 99 = 102; completed: 52 + the ticked
  // one + the two inspections = 55.
  EXPECT_EQ(count(first, open), static_cast<size_t>(kOpenRemindersPage));
  EXPECT_EQ(count(first, done), static_cast<size_t>(kCompletedRemindersPage));
  EXPECT_LT(first.find("rem-" + yesterday), first.find("Open 0"));
  // Every reminder shows exactly once over its list's pages, and each later page shows its list
  // alone with a link back to the first.
  const auto walk = [&](const std::string& param, const std::string& mark, const std::string& other) {
    std::set<std::string> seen;
    size_t rows = 0;
    bool later = false;
    for (std::string page = first; !page.empty(); page = follow(page, param), later = true) {
      if (later) {
        EXPECT_EQ(count(page, other), 0u) << param;
        EXPECT_NE(page.find("href=\"/app/reminders\""), std::string::npos) << param;
      }
      for (size_t p = page.find("id=\"rem-"); p != std::string::npos; p = page.find("id=\"rem-", p + 1))
        if (page.substr(p, page.find("</li>", p) - p).find(mark) != std::string::npos) {
          seen.insert(page.substr(p + 8, 36));
          ++rows;
        }
    }
    EXPECT_EQ(rows, seen.size()) << param;
    return seen.size();
  };
  EXPECT_EQ(walk("later", open, done), 102u);
  EXPECT_EQ(walk("older", done, open), 55u);
  // A malformed cursor is the first page.
  EXPECT_EQ(count(call(h, UIRemindersList, reminderstest::request(a, "GET", "/app/reminders?later=x~y")).body, open),
            static_cast<size_t>(kOpenRemindersPage));
}

// The form and the JSON API read a reminder by the same rules: a text over its length, bytes that
// are not UTF-8 and a day the calendar lacks are refused with the field's message (the form again
// with what was typed; JSON 422 naming the field), and nothing is stored or changed.
inline void RunFieldRefusals(handler::Handler& h, const std::string& a) {
  using namespace handler;
  using nlohmann::json;
  ASSERT_EQ(
      call(h, UIReminderCreate, form(a, "/app/reminders", "title=Gutters&body=Both+sides&due_date=2026-03-04")).status,
      303);
  const std::string id = idOf(h, a, "Gutters");
  auto stored = [&] {
    std::string s;
    h.DB->WithOwnerRead(a, [&](store::Querier& q) {
      q.QueryRow(
           "SELECT COUNT(*) || '|' || MIN(title) || '|' || MIN(body) || '|' || MIN(due_date)::text FROM reminders "
           "WHERE owner_id = $1::uuid",
           {q.OwnerID()})
          .Scan(s);
    });
    return s;
  };
  const std::string before = stored();
  const std::string longText(100'000, 'x');
  struct Case {
    std::string field, value, message, jsonError;
  } cases[] = {
      {"title", longText, "Title: at most 200 characters, please.", ""},
      {"title", "Bad\xFF\xFE", "Title: holds characters that could not be read. Please type it again.", ""},
      {"body", longText, "Notes: at most 5000 characters, please.", ""},
      {"body", "Bad\xFF", "Notes: holds characters that could not be read. Please type it again.", ""},
      {"due_date", "2026-02-30", "Due date must be a date", "due_date must be a date (YYYY-MM-DD)"},
  };
  for (const auto& c : cases) {
    http::Values v;
    v.Set("title", "Fence");
    v.Set("body", "Paint");
    v.Set("due_date", "2026-03-09");
    v.Set(c.field, c.value);
    const bool readable = c.value.find('\xFF') == std::string::npos;
    for (bool create : {true, false}) {
      auto res = create ? call(h, UIReminderCreate, form(a, "/app/reminders", v.Encode()))
                        : call(h, UIReminderUpdate, form(a, "/app/reminders/" + id, v.Encode(), {{"id", id}}));
      EXPECT_EQ(res.status, 422) << c.field;
      EXPECT_NE(res.body.find(html::Escape(c.message)), std::string::npos) << c.field;
      if (readable) {
        EXPECT_TRUE(res.body.find("value=\"" + html::Escape(c.value) + "\"") != std::string::npos ||
                    res.body.find(">" + html::Escape(c.value) + "</textarea>") != std::string::npos)
            << c.field << ": what was typed is shown";
      }
    }
    json body = {{"title", "Fence"}, {"body", "Paint"}, {"due_date", "2026-03-09"}};
    if (!readable) {
      // Not JSON text: the parser refuses the body.
      std::string raw = "{\"title\":\"Fence\",\"due_date\":\"2026-03-09\",\"" + c.field + "\":\"" + c.value + "\"}";
      EXPECT_EQ(call(h, CreateReminder, reminderstest::request(a, "POST", "/reminders", raw)).status, 400);
      continue;
    }
    body[c.field] = c.value;
    for (bool create : {true, false}) {
      auto res = create ? call(h, CreateReminder, reminderstest::request(a, "POST", "/reminders", body.dump()))
                        : call(h, UpdateReminder,
                               reminderstest::request(a, "PUT", "/reminders/" + id, body.dump(), {{"id", id}}));
      EXPECT_EQ(res.status, 422) << c.field;
      json got = json::parse(res.body);
      if (c.jsonError.empty()) {
        EXPECT_EQ(got["field"], c.field);
        EXPECT_EQ(got["error"], c.message);
      } else {
        EXPECT_EQ(got["error"], c.jsonError);
      }
    }
  }
  EXPECT_EQ(stored(), before);
}

// The list a month at a time: made through the form and ticked through the tick box, each month
// shows its own reminders alone with its counts from the database, and steps to the months either
// side; a month's "Later" pages stay in that month; a text that is not a month is the usual list.
inline void RunMonths(handler::Handler& h, runtime::FakeClock& clock, const std::string& a, const std::string& b) {
  using namespace handler;
  using namespace std::chrono;
  clock.Set(sys_days{year{2026} / 3 / 9} + hours{21});  // 10 March 2026 in New Zealand
  const auto add = [&](const std::string& owner, const std::string& title, const std::string& due) {
    ASSERT_EQ(call(h, UIReminderCreate, form(owner, "/app/reminders", "title=" + title + "&due_date=" + due)).status,
              303)
        << title;
  };
  // February: one open, one done; March: 25 open (more than a page) on its first and last days,
  // two done; April: nothing; May: one open. Owner B has one of its own in March.
  add(a, "feb-open", "2026-02-27");
  add(a, "feb-done", "2026-02-01");
  for (int i = 0; i < 25; ++i) add(a, "mar-" + std::to_string(i), i % 2 ? "2026-03-31" : "2026-03-01");
  add(a, "mar-done-1", "2026-03-10");
  add(a, "mar-done-2", "2026-03-02");
  add(a, "may-open", "2026-05-01");
  add(b, "theirs", "2026-03-15");
  for (const char* t : {"feb-done", "mar-done-1", "mar-done-2"})
    ASSERT_EQ(call(h, UIReminderToggle, reminderstest::request(a, "POST", "/x", "", {{"id", idOf(h, a, t)}})).status,
              200);

  auto get = [&](const std::string& owner, const std::string& target) {
    auto res = call(h, UIRemindersList, reminderstest::request(owner, "GET", target));
    EXPECT_EQ(res.status, 200) << target;
    return res.body;
  };
  auto titles = [](const std::string& page) {
    std::set<std::string> out;
    const std::string mark = "<p class=\"text-sm font-medium ";
    for (size_t p = page.find(mark); p != std::string::npos; p = page.find(mark, p + 1)) {
      const size_t t = page.find('>', p) + 1;
      out.insert(page.substr(t, page.find('<', t) - t));
    }
    return out;
  };
  auto countOf = [](const std::string& page) {
    const size_t c = page.find("id=\"reminders-month-count\"");
    if (c == std::string::npos) return std::string();
    const size_t t = page.find('>', c) + 1;
    return page.substr(t, page.find('<', t) - t);
  };
  auto link = [](const std::string& page, const std::string& rel) {
    const size_t r = page.find("rel=\"" + rel + "\"");
    if (r == std::string::npos) return std::string();
    const size_t a = page.rfind("href=\"", r) + 6;
    std::string href = page.substr(a, page.find('"', a) - a);
    for (size_t p; (p = href.find("&amp;")) != std::string::npos;) href.replace(p, 5, "&");
    for (size_t p; (p = href.find("%7E")) != std::string::npos;) href.replace(p, 3, "~");
    return href;
  };

  struct Case {
    std::string target, count;
    std::set<std::string> shown;
    std::string previous, next;
  };
  const std::vector<Case> cases = {
      {"/app/reminders?month=2026-02", "1 open, 1 completed", {"feb-open", "feb-done"}, "2026-01", "2026-03"},
      {"/app/reminders?month=2026-04", "0 open, 0 completed", {}, "2026-03", "2026-05"},
      {"/app/reminders?month=2026-05", "1 open, 0 completed", {"may-open"}, "2026-04", "2026-06"},
      {"/app/reminders?month=2026-12", "0 open, 0 completed", {}, "2026-11", "2027-01"},
  };
  for (const Case& c : cases) {
    const std::string page = get(a, c.target);
    EXPECT_EQ(countOf(page), c.count) << c.target;
    EXPECT_EQ(titles(page), c.shown) << c.target;
    EXPECT_EQ(link(page, "prev"), "/app/reminders?month=" + c.previous) << c.target;
    EXPECT_EQ(link(page, "next"), "/app/reminders?month=" + c.next) << c.target;
    EXPECT_NE(page.find("href=\"/app/reminders\""), std::string::npos) << c.target;
  }
  EXPECT_NE(get(a, "/app/reminders?month=2026-04").find("No reminders due in April 2026."), std::string::npos);

  // March: a page of its open ones, its two done ones; "Later" continues March alone.
  const std::string march = get(a, "/app/reminders?month=2026-03");
  EXPECT_EQ(countOf(march), "25 open, 2 completed");
  EXPECT_EQ(titles(march).size(), static_cast<size_t>(kOpenRemindersPage) + 2);
  std::set<std::string> seen = titles(march);
  const size_t later = march.find("/app/reminders?later=");
  ASSERT_NE(later, std::string::npos);
  std::string next = march.substr(later, march.find('"', later) - later);
  for (size_t p; (p = next.find("&amp;")) != std::string::npos;) next.replace(p, 5, "&");
  for (size_t p; (p = next.find("%7E")) != std::string::npos;) next.replace(p, 3, "~");
  EXPECT_NE(next.find("&month=2026-03"), std::string::npos) << next;
  const std::string rest = get(a, next);
  for (const auto& t : titles(rest)) {
    EXPECT_EQ(t.rfind("mar-", 0), 0u) << t;
    seen.insert(t);
  }
  std::set<std::string> all = {"mar-done-1", "mar-done-2"};
  for (int i = 0; i < 25; ++i) all.insert("mar-" + std::to_string(i));
  EXPECT_EQ(seen, all);
  EXPECT_EQ(march.find("theirs"), std::string::npos);

  // The usual list shows today's month in the bar with a link to it; B counts its own alone; a
  // text that is not a month is the usual list.
  const std::string first = get(a, "/app/reminders");
  EXPECT_EQ(countOf(first), "25 open, 2 completed");
  EXPECT_NE(first.find("feb-open"), std::string::npos);
  EXPECT_NE(first.find("href=\"/app/reminders?month=2026-03\""), std::string::npos);
  EXPECT_EQ(countOf(get(b, "/app/reminders?month=2026-03")), "1 open, 0 completed");
  for (const char* bad : {"2026-13", "2026-3", "x", "2026-03-01"})
    EXPECT_EQ(countOf(get(a, std::string("/app/reminders?month=") + bad)), "25 open, 2 completed") << bad;
}

// The month bar's count stops past html::kPeriodCountMax as the other period bars do: a month of
// 1,000 reminders (one ticked) shows its two counts, one more shows "More than 1000 reminders"; the
// month before keeps its own count, and the other owner's page is its own.
inline void RunMonthCountCap(handler::Handler& h, runtime::FakeClock& clock, const std::string& a,
                             const std::string& b) {
  using namespace handler;
  using namespace std::chrono;
  clock.Set(sys_days{year{2026} / 3 / 9} + hours{21});  // 10 March 2026 in New Zealand
  const auto add = [&](const std::string& owner, const std::string& title, const std::string& due) {
    ASSERT_EQ(call(h, UIReminderCreate, form(owner, "/app/reminders", "title=" + title + "&due_date=" + due)).status,
              303)
        << title;
  };
  add(a, "feb", "2026-02-27");
  for (int i = 0; i < html::kPeriodCountMax; ++i)
    add(a, "mar-" + std::to_string(i), i % 2 ? "2026-03-31" : "2026-03-01");
  add(b, "theirs", "2026-03-15");
  ASSERT_EQ(
      call(h, UIReminderToggle, reminderstest::request(a, "POST", "/x", "", {{"id", idOf(h, a, "mar-7")}})).status,
      200);
  const auto countOf = [&](const std::string& owner, const std::string& target) {
    auto res = call(h, UIRemindersList, reminderstest::request(owner, "GET", target));
    EXPECT_EQ(res.status, 200) << target;
    const size_t c = res.body.find("id=\"reminders-month-count\"");
    if (c == std::string::npos) return std::string();
    const size_t t = res.body.find('>', c) + 1;
    return res.body.substr(t, res.body.find('<', t) - t);
  };
  EXPECT_EQ(countOf(a, "/app/reminders"), "999 open, 1 completed");
  add(a, "one-more", "2026-03-20");
  struct Case {
    std::string owner, target, count;
  };
  for (const Case& c : std::vector<Case>{{a, "/app/reminders", "More than 1000 reminders"},
                                         {a, "/app/reminders?month=2026-03", "More than 1000 reminders"},
                                         {a, "/app/reminders?month=2026-02", "1 open, 0 completed"},
                                         {b, "/app/reminders?month=2026-03", "1 open, 0 completed"}})
    EXPECT_EQ(countOf(c.owner, c.target), c.count) << c.target;
}

}  // namespace reminderpagestest
