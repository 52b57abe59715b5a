// The maintenance behaviours, written once and run on SQLite (maintenance_test.cpp) and on
// PostgreSQL with row-level security (maintenance_pg_test.cpp): create with its checks, the list
// in the standard order with its pages, status changes, updates, the completed cost's push,
// delete, the tenancy tab and owner isolation.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "handler/accounting_sync.h"
#include "handler/badges.h"
#include "handler/maintenance/maintenance.h"
#include "handler/properties/properties.h"
#include "handler/tenancies/tenancy_choices.h"
#include "handler/tenancies/wizards_env_testing.h"
#include "handler/tradie_notifier.h"
#include "handler/tradies/tradies.h"

namespace mainttest {

using ::testing::HasSubstr;
using ::testing::Not;
using wizardtest::Fields;
using wizardtest::kA;
using wizardtest::kB;

// Redirects are compared as whole strings, path and flash query together, so a case pins both
// where a request lands and which message it carries.
inline std::string location(const http::Response& r) { return r.headers.Get("Location"); }

// Every new-job call, as "tradie|title".
struct RecordingTradies : handler::TradieNotifier {
  // In call order and never emptied by the recorder itself. A case that wants only later calls
  // clears it first, as updateCases does after its create.
  std::vector<std::string> calls;
  // Appends without a lock, and the cases read the vector as soon as the handler returns, so they
  // rely on this being called on the request's own thread, unlike the accounting pushes below.
  void NewJob(const http::RequestContext&, const std::string&, const std::string& tradie, const std::string& title,
              const std::string&) override {
    calls.push_back(tradie + "|" + title);
  }
};

// Every expense push, as "key|cents|date|category|description"; pushes run in the background.
struct RecordingAccounting : handler::AccountingSync {
  // Guards calls: the pushes append from background threads while the case's thread reads.
  std::mutex mu;
  std::condition_variable cv;
  // Read it through settled(). A direct read takes no lock and may come before a push has arrived.
  std::vector<std::string> calls;
  void SyncTenantContact(const std::string&, const std::string&, const std::string&, const std::string&) override {}
  void PushRentPayment(const std::string&, const std::string&, const std::string&, std::int64_t,
                       const std::string&) override {}
  // The bool and the first two strings are dropped, so no case checks them. A 150.00 bill for
  // "Roof" completed on 1 March is recorded as "maint:<id>|15000|2026-03-01|maintenance|Roof".
  void PushExpense(const std::string&, const std::string&, const std::string& description, const std::string& category,
                   std::int64_t cents, const std::string& date, bool, const std::string& key) override {
    std::lock_guard<std::mutex> l(mu);
    calls.push_back(key + "|" + std::to_string(cents) + "|" + date + "|" + category + "|" + description);
    cv.notify_all();
  }
  // The calls once there are n of them, after a moment for any stray one to arrive too.
  std::vector<std::string> settled(size_t n) {
    // A unique_lock rather than a lock_guard, because the wait and the pause below both have to
    // release the mutex.
    std::unique_lock<std::mutex> l(mu);
    // The predicate also covers pushes that arrived before the wait began. After ten seconds the
    // wait gives up and the calls so far are returned, so a missing push shows as a failed
    // comparison and not as a hang.
    cv.wait_for(l, std::chrono::seconds(10), [&] { return calls.size() >= n; });
    // The mutex is released during the pause. A late push would otherwise block in PushExpense and
    // be absent from the result, and the cases that expect no further push would pass wrongly.
    l.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    l.lock();
    // Returned as a copy made under the lock, so the caller can compare it while other pushes
    // still arrive.
    return calls;
  }
};

// The test environment with both outside services replaced by recorders, plus short forms of the
// handler calls. After start() the handler holds plain pointers to the two members, so an Env has
// to stay where it is: a copy's handler would still point at the first one's recorders.
struct Env : wizardtest::Env {
  RecordingTradies tradies;
  RecordingAccounting accounting;

  // Call it before anything else on the Env: until then the handler does not report to the
  // recorders.
  void start(store::Store* s) {
    init(s);
    h.Tradies = &tradies;
    h.Accounting = &accounting;
  }
  // Inserts the row directly. Each contractor gets the contact type 'Plumber', which the search
  // cases rely on, both as the "detail" of a hit and as text that "PLUMB" matches.
  std::string tradie(const std::string& owner, const std::string& name) {
    std::string id = runtime::New();
    db->WithOwner(owner, [&](store::Querier& q) {
      q.Exec("INSERT INTO tradies (id, owner_id, contact_type, full_name) VALUES ($1::uuid, $2::uuid, 'Plumber', $3)",
             {id, q.OwnerID(), name});
    });
    return id;
  }
  // A request row written directly, created at the given UTC time.
  std::string request(const std::string& owner, const std::string& prop, const std::string& title,
                      const std::string& status, const std::string& priority, const std::string& created,
                      const std::string& tenancy = "") {
    // Goes past the handlers, so there is no activity row, no contractor call and no push, and any
    // status can be set at once. completed_at is not set, even for a 'completed' row; a case that
    // needs a completion time must go through setStatus.
    std::string id = runtime::New();
    db->WithOwner(owner, [&](store::Querier& q) {
      // NULLIF turns the default empty tenancy into NULL before the cast, since an empty string is
      // not a valid uuid. The created time also fills updated_at.
      q.Exec(
          "INSERT INTO maintenance_requests (id, owner_id, property_id, tenancy_id, title, status, priority, "
          "created_at, updated_at) VALUES ($1::uuid, $2::uuid, $3::uuid, NULLIF($4, '')::uuid, $5, $6, $7, "
          "$8::timestamptz, $8::timestamptz)",
          {id, q.OwnerID(), prop, tenancy, title, status, priority, created});
    });
    return id;
  }
  // Looks up by title alone, across owners, so the title has to be unique in the case that uses
  // it.
  std::string idOf(const std::string& title) {
    return text("SELECT id::text FROM maintenance_requests WHERE title = $1", {title});
  }
  // Counts over the whole log with no owner in the statement, so refused calls by the second owner
  // would be noticed too.
  long long activity(const std::string& action) {
    return count("SELECT COUNT(*) FROM activity_log WHERE action = $1", {action});
  }
  // The headers are there for the htmx variant; a plain form post leaves them empty.
  http::Response create(const std::string& owner, const Fields& f, const Fields& headers = {}) {
    return call(handler::UIMaintenanceCreate, owner, "POST", f, "", headers);
  }
  http::Response update(const std::string& owner, const std::string& id, const Fields& f) {
    return call(handler::UIMaintenanceUpdate, owner, "POST", f, id);
  }
  http::Response setStatus(const std::string& owner, const std::string& id, const std::string& status) {
    return call(handler::UIMaintenanceUpdateStatus, owner, "POST", {{"status", status}}, id);
  }
};

// The rows of a list page's table, in order, as their titles.
inline std::vector<std::string> titlesIn(const std::string& body, const std::vector<std::string>& titles) {
  // Each title is paired with its position in the page, and sorting the pairs gives page order.
  // Titles that are not on the page drop out, so one comparison checks both which rows are present
  // and their order.
  std::vector<std::pair<size_t, std::string>> at;
  // The enclosing ">" and "<" demand the whole text of an element, so "Working" is not found
  // inside a longer title. Only the first place counts.
  for (const auto& t : titles)
    if (size_t p = body.find(">" + t + "<"); p != std::string::npos) at.emplace_back(p, t);
  std::sort(at.begin(), at.end());
  std::vector<std::string> out;
  for (auto& [p, t] : at) out.push_back(t);
  return out;
}

// The HTML of the table row holding the title.
inline std::string rowOf(const std::string& body, const std::string& title) {
  size_t p = body.find(">" + title + "<");
  // An absent title gives "", in which every "has not" check would succeed. Pair such checks with
  // at least one text the row must have, as the button table does.
  if (p == std::string::npos) return "";
  // Searches back for the row's opening tag and forward for its closing one, which works as long
  // as no table is nested inside a row.
  size_t from = body.rfind("<tr", p), to = body.find("</tr>", p);
  return body.substr(from, to - from);
}

inline size_t countOf(const std::string& s, const std::string& what) {
  // Counts matches that do not overlap, as each step skips the whole match. The text sought must
  // not be empty: the step would be 0 and the loop would not end.
  size_t n = 0;
  for (size_t p = 0; (p = s.find(what, p)) != std::string::npos; p += what.size()) ++n;
  return n;
}

// Create: the acceptance post, the return rule, the cost reader, the messages and the checks of
// what the post names.
inline void createCases(Env& e) {
  // Three tenancies that differ in one respect each: tenancy fits prop, elsewhere is the same
  // owner's but of the other property, and theirs belongs to the second owner. The last two must
  // be refused in a post that names prop.
  const std::string prop = e.property(kA, "12 Rata St"), other = e.property(kA, "9 Other Rd");
  const std::string ann = e.tenant(kA, "Ann"), bea = e.tenant(kB, "Bea");
  const std::string tenancy = e.tenancy(kA, prop, ann, "2026-01-01");
  const std::string elsewhere = e.tenancy(kA, other, ann, "2026-01-01");
  const std::string theirs = e.tenancy(kB, e.property(kB, "2 Side Rd"), bea, "2026-01-01");
  const std::string bob = e.tradie(kA, "Bob"), stranger = e.tradie(kB, "Sam");

  // One post covers several rules: the title is trimmed, "URGENT" is not in the lower-case
  // vocabulary and falls back to normal, the dollar sign and thousands comma are accepted, and an
  // actual cost may be given before the work is done.
  auto made = e.create(kA, {{"title", "  Leaky tap "},
                            {"property_id", prop},
                            {"priority", "URGENT"},
                            {"estimated_cost", "$1,234.50"},
                            {"actual_cost", "99"},
                            {"tradie_id", bob}});
  ASSERT_EQ(made.status, 303) << made.body;
  EXPECT_EQ(location(made), "/app/maintenance?flash=flash.maintenance_created");
  // Has no WHERE, which works only because this is the first request of the case; keep other
  // creates below it. "$1,234.50" must be stored as 123450 cents and "99" as 9900, with no
  // completion time.
  EXPECT_EQ(e.text("SELECT title || '|' || priority || '|' || status || '|' || estimated_cost_cents::text || '|' || "
                   "actual_cost_cents::text || '|' || COALESCE(completed_at::text, 'null') || '|' || "
                   "assigned_tradie_id::text FROM maintenance_requests"),
            "Leaky tap|normal|reported|123450|9900|null|" + bob);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM activity_log WHERE action = 'maintenance.create' AND summary = "
                    "'Created maintenance request: Leaky tap' AND property_id = $1::uuid",
                    {prop}),
            1);
  // The contractor is told once, with the trimmed title and not the text as posted.
  EXPECT_EQ(e.tradies.calls, std::vector<std::string>{bob + "|Leaky tap"});

  // Where a create returns to.
  const struct {
    // Only the tenancy tab's path is kept here, with the flash appended. "/app" goes to the list
    // instead, and so do a path with two leading slashes, which a browser reads as another host,
    // and one with an encoded line break, which could split the Location header.
    const char* ret;
    std::string want;
  } returns[] = {
      {"/app/tenancies/X/maintenance", "/app/tenancies/X/maintenance?flash=flash.maintenance_created"},
      {"/app", "/app/maintenance?flash=flash.maintenance_created"},
      {"//evil", "/app/maintenance?flash=flash.maintenance_created"},
      {"/app/x%0d%0aSet-Cookie:a=b", "/app/maintenance?flash=flash.maintenance_created"},
  };
  for (const auto& c : returns)
    EXPECT_EQ(location(e.create(kA, {{"title", "Ret"}, {"property_id", prop}, {"return", c.ret}})), c.want) << c.ret;
  // An htmx request gets 200 with HX-Redirect, because the browser itself follows a 303 inside a
  // background request and htmx would never see its headers.
  auto hx = e.create(kA, {{"title", "Hx"}, {"property_id", prop}}, {{"HX-Request", "true"}});
  EXPECT_EQ(hx.status, 200);
  EXPECT_EQ(hx.headers.Get("HX-Redirect"), "/app/maintenance?flash=flash.maintenance_created");

  // Costs read by the house money reader.
  const struct {
    // Amounts that show whether cents are exact. In binary floating point 19.99 * 100 is just
    // under 1999 and 0.29 * 100 just under 29, so cutting off the fraction would store 1998 and
    // 28. "1,234.5" has one decimal, which means 50 cents and not 5.
    const char* typed;
    long long cents;
  } good[] = {{"19.99", 1999}, {"0.29", 29}, {"1,234.5", 123450}, {"1.01", 101}};
  for (const auto& c : good) {
    const std::string title = std::string("Cost ") + c.typed;
    ASSERT_EQ(e.create(kA, {{"title", title}, {"property_id", prop}, {"estimated_cost", c.typed}}).status, 303);
    EXPECT_EQ(e.count("SELECT estimated_cost_cents FROM maintenance_requests WHERE title = $1", {title}), c.cents)
        << c.typed;
  }
  // Taken after the last accepted create. The count below must equal it, which shows that none of
  // the refused posts in between left a row.
  const long long before = e.count("SELECT COUNT(*) FROM maintenance_requests");
  // A sign, an exponent, misplaced commas, letters, a symbol without digits and a fraction of a
  // cent. Each must be refused with a message rather than rounded or read in part.
  for (const char* bad : {"-5", "1e3", "1,2,3", "abc", "$", "0.004"}) {
    // A refused form comes back with status 200 and the typed values, so the user loses nothing.
    // The notes are checked because they are a textarea, whose value is element content and not an
    // attribute.
    auto est = e.create(kA, {{"title", "Bad"}, {"property_id", prop}, {"estimated_cost", bad}, {"notes", "kept"}});
    EXPECT_EQ(est.status, 200) << bad;
    EXPECT_THAT(est.body, HasSubstr("Estimated cost must be an amount in dollars, e.g. 150.00.")) << bad;
    EXPECT_THAT(est.body, HasSubstr("value=\"Bad\"")) << bad;
    EXPECT_THAT(est.body, HasSubstr(">kept</textarea>")) << bad;
    auto act = e.create(kA, {{"title", "Bad"}, {"property_id", prop}, {"actual_cost", bad}});
    EXPECT_THAT(act.body, HasSubstr("Actual cost must be an amount in dollars, e.g. 150.00.")) << bad;
  }
  // The field shows the text as typed. It cannot be rebuilt from cents, as "1,2,3" has no amount,
  // which is why the form keeps the cost texts apart from the record.
  auto typed = e.create(kA, {{"title", "Bad"}, {"property_id", prop}, {"actual_cost", "1,2,3"}});
  EXPECT_THAT(typed.body, HasSubstr("name=\"actual_cost\" value=\"1,2,3\""));

  // Messages: the first failing rule only, and the references checked inside the write.
  auto none = e.create(kA, {});
  EXPECT_EQ(none.status, 200);
  EXPECT_THAT(none.body, HasSubstr("Title is required"));
  EXPECT_THAT(none.body, Not(HasSubstr("Property is required")));
  const struct {
    // Added to a post that is otherwise valid, so the one extra field must be the cause of the
    // refusal. Both wrong tenancies give the same message, so the answer does not reveal that the
    // second one exists. 2025-02-30 has the right shape but is no day of the calendar.
    Fields extra;
    const char* msg;
  } refused[] = {
      {{{"tenancy_id", elsewhere}}, "Choose a tenancy of this property."},
      {{{"tenancy_id", theirs}}, "Choose a tenancy of this property."},
      {{{"tradie_id", stranger}}, "Choose one of your contractors."},
      {{{"due_date", "2025-02-30"}}, "Due date must be a date (YYYY-MM-DD)."},
  };
  for (const auto& c : refused) {
    Fields f{{"title", "Refused"}, {"property_id", prop}};
    f.insert(f.end(), c.extra.begin(), c.extra.end());
    auto res = e.create(kA, f);
    EXPECT_EQ(res.status, 200) << c.msg;
    EXPECT_THAT(res.body, HasSubstr(c.msg));
    EXPECT_THAT(res.body, HasSubstr("value=\"Refused\""));
  }
  // Another owner's property is not one of the owner's.
  EXPECT_THAT(e.create(kB, {{"title", "Refused"}, {"property_id", prop}}).body, HasSubstr("Property is required"));
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM maintenance_requests"), before);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM maintenance_requests WHERE title = 'Refused'"), 0);
  // Still only the call of the first create: a refused post that names a contractor must not
  // notify anyone.
  EXPECT_EQ(e.tradies.calls.size(), 1u);

  // A tenancy of the property and a due date are stored.
  ASSERT_EQ(
      e.create(kA,
               {{"title", "With tenancy"}, {"property_id", prop}, {"tenancy_id", tenancy}, {"due_date", "2026-03-10"}})
          .status,
      303);
  EXPECT_EQ(e.text("SELECT tenancy_id::text || ' ' || due_date::text FROM maintenance_requests WHERE title = "
                   "'With tenancy'"),
            tenancy + " 2026-03-10");
}

// The list: the standard order, costs, buttons per status, filters and older pages.
inline void listCases(Env& e) {
  const std::string prop = e.property(kA, "12 Rata St");
  const std::string ann = e.tenant(kA, "Ann Lee"), ben = e.tenant(kA, "Ben Ng");
  const std::string tenancy = e.tenancy(kA, prop, ann, "2026-01-01");
  // A second tenant on the tenancy, so that the list has to show both names in one row.
  e.db->WithOwner(kA, [&](store::Querier& q) {
    q.Exec("INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ($1::uuid, $2::uuid, $3::uuid)",
           {tenancy, ben, q.OwnerID()});
  });
  // Inserted in an order unlike the expected one, so insertion order cannot pass the check. The
  // "urgent" cancelled and completed rows would come first if priority outranked status.
  e.request(kA, prop, "Cancelled job", "cancelled", "urgent", "2026-02-01 10:00:00");
  e.request(kA, prop, "Completed job", "completed", "urgent", "2026-02-01 10:00:00");
  e.request(kA, prop, "Assigned urgent", "assigned", "urgent", "2026-02-03 10:00:00");
  e.request(kA, prop, "Reported low older", "reported", "low", "2026-02-01 10:00:00");
  e.request(kA, prop, "Reported low newer", "reported", "low", "2026-02-02 10:00:00", tenancy);
  const std::string working = e.request(kA, prop, "Working", "in_progress", "high", "2026-02-01 10:00:00");
  e.db->WithOwner(kA, [&](store::Querier& q) {
    // An actual cost of 0 beside an estimate of 500 cents tells a known zero from an unset cost:
    // the row must show $0 and not fall back to the estimate.
    q.Exec("UPDATE maintenance_requests SET actual_cost_cents = 0, estimated_cost_cents = 500 WHERE title = 'Working'");
    q.Exec("UPDATE maintenance_requests SET estimated_cost_cents = 12000 WHERE title = 'Assigned urgent'");
  });

  auto page = e.call(handler::UIMaintenanceList, kA, "GET");
  ASSERT_EQ(page.status, 200) << page.body;
  // Status decides first, in the order reported, assigned, in progress, completed, cancelled. A
  // low reported job therefore stands above an urgent assigned one. Within the same status and
  // priority the newer request comes first, as the two low ones show.
  const std::vector<std::string> all = {"Reported low newer", "Reported low older", "Assigned urgent", "Working",
                                        "Completed job",      "Cancelled job"};
  EXPECT_EQ(titlesIn(page.body, all), all);
  EXPECT_THAT(rowOf(page.body, "Reported low newer"), HasSubstr("Ann Lee"));
  EXPECT_THAT(rowOf(page.body, "Reported low newer"), HasSubstr("Ben Ng"));
  EXPECT_THAT(rowOf(page.body, "Working"), HasSubstr(">$0<"));
  EXPECT_THAT(rowOf(page.body, "Assigned urgent"), HasSubstr("title=\"Estimated\">~$120</span>"));

  const struct {
    const char* title;
    // The buttons follow the status: Assign for a reported job, Start for an assigned one,
    // Complete for an assigned or started one, and none of the three once it is completed or
    // cancelled.
    std::vector<std::string> has, hasNot;
  } buttons[] = {
      {"Reported low older", {">Assign<", ">Edit<", ">Delete<"}, {">Start<", ">Complete<"}},
      {"Assigned urgent", {">Start<", ">Complete<"}, {">Assign<"}},
      {"Working", {">Complete<"}, {">Assign<", ">Start<"}},
      {"Completed job", {">Edit<", ">Delete<"}, {">Assign<", ">Start<", ">Complete<"}},
      {"Cancelled job", {">Edit<", ">Delete<"}, {">Assign<", ">Start<", ">Complete<"}},
  };
  for (const auto& b : buttons) {
    const std::string row = rowOf(page.body, b.title);
    for (const auto& s : b.has) EXPECT_THAT(row, HasSubstr(s)) << b.title;
    for (const auto& s : b.hasNot) EXPECT_THAT(row, Not(HasSubstr(s))) << b.title;
  }
  const std::string noCost = rowOf(page.body, "Reported low older");
  EXPECT_EQ(countOf(noCost, "<span class=\"text-gray-500\">-</span>"), 3u);  // assignee, due date, cost

  // Filters: only well-formed ids; the tenancy's requests alone.
  auto abc = e.call(handler::UIMaintenanceList, kA, "GET", {{"property_id", "abc"}});
  EXPECT_EQ(abc.status, 200);
  EXPECT_EQ(titlesIn(abc.body, all), all);
  EXPECT_EQ(titlesIn(e.call(handler::UIMaintenanceList, kA, "GET", {{"tenancy_id", tenancy}}).body, all),
            std::vector<std::string>{"Reported low newer"});

  // 250 requests more: pages of 100 with an older link, every request once.
  e.db->WithOwner(kA, [&](store::Querier& q) {
    // The status repeats every 3 rows, the priority every 2 and the day every 28, so rows i, i +
    // 84 and i + 168 agree in all three sort values. Only the id in the page cursor tells them
    // apart; without it, rows at a page border could be skipped or repeated.
    for (int i = 0; i < 250; ++i)
      q.Exec(
          "INSERT INTO maintenance_requests (id, owner_id, property_id, title, status, priority, created_at, "
          "updated_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, $6, $7::timestamptz, $7::timestamptz)",
          {runtime::New(), q.OwnerID(), prop, "Bulk " + std::to_string(i), i % 3 ? "reported" : "assigned",
           i % 2 ? "normal" : "high",
           "2026-01-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1) + " 10:00:00"});
  });
  // Holds distinct ids while sizes counts rows, so a request shown on two pages makes the two
  // totals differ.
  std::set<std::string> seen;
  std::string next = "/app/maintenance";
  std::vector<size_t> sizes;
  while (!next.empty()) {
    // Built by hand because the next page is known only as a whole link, which has to be split
    // into path and query just as a real request would be.
    http::Request r;
    http::SetTarget(r, next);
    r.method = "GET";
    r.ctx.ownerID = kA;
    r.ctx.locale = "en";
    http::Response res;
    handler::UIMaintenanceList(e.h, r, res);
    ASSERT_EQ(res.status, 200) << res.body;
    size_t rows = 0;
    // Each row has one edit link, so these links count the rows. The id lies between
    // "/app/maintenance/", which is 17 characters long, and "/edit".
    for (size_t p = 0; (p = res.body.find("/edit\"", p)) != std::string::npos; ++p) {
      size_t from = res.body.rfind("/app/maintenance/", p) + 17;
      seen.insert(res.body.substr(from, p - from));
      ++rows;
    }
    sizes.push_back(rows);
    next.clear();
    // The link's absence ends the loop, as next stays empty. The 6 skips over the characters of
    // href=" before the address.
    if (size_t at = res.body.find("href=\"/app/maintenance?after="); at != std::string::npos) {
      EXPECT_THAT(res.body, HasSubstr("Older"));
      next = res.body.substr(at + 6, res.body.find('"', at + 6) - at - 6);
      // In the HTML the link's ampersands are written as entities. They must be plain again, or
      // the parameters after the first would be read under wrong names.
      for (size_t p; (p = next.find("&amp;")) != std::string::npos;) next.replace(p, 5, "&");
    }
    // Three pages are expected. A cursor that did not move on would follow its own link for ever,
    // and this stops it.
    ASSERT_LE(sizes.size(), 5u);
  }
  // 6 + 250 = 256 requests give pages of 100, 100 and 56. With 256 distinct ids as well, nothing
  // was left out or shown twice.
  EXPECT_EQ(sizes, (std::vector<size_t>{100, 100, 56}));
  EXPECT_EQ(seen.size(), 256u);
}

// Status changes: the vocabulary, the completion time, the same status again, the activity row.
inline void statusCases(Env& e) {
  const std::string prop = e.property(kA);
  const std::string id = e.request(kA, prop, "Gate", "reported", "normal", "2026-02-01 10:00:00");
  // The status vocabulary is case-sensitive: "Completed" is refused with 400 and not taken as
  // "completed".
  EXPECT_EQ(e.setStatus(kA, id, "Completed").status, 400);
  EXPECT_EQ(e.setStatus(kA, id, "Completed").body, "invalid status\n");
  EXPECT_EQ(e.setStatus(kA, "abc", "completed").status, 404);
  // Another owner's request answers 404, just like an id that does not exist.
  EXPECT_EQ(e.setStatus(kB, id, "completed").status, 404);
  EXPECT_EQ(e.text("SELECT status FROM maintenance_requests WHERE id = $1::uuid", {id}), "reported");

  auto done = e.setStatus(kA, id, "completed");
  EXPECT_EQ(location(done), "/app/maintenance?flash=flash.status_updated");
  const std::string completedAt =
      e.text("SELECT completed_at::text FROM maintenance_requests WHERE id = $1::uuid", {id});
  EXPECT_NE(completedAt, "<null>");
  // Moves the clock so that a completion time written again would differ from the first one.
  e.clock.Advance(std::chrono::hours(2));
  // Setting the status a request already has is no error, but it has its own message, leaves
  // completed_at alone and adds no activity row.
  auto same = e.setStatus(kA, id, "completed");
  EXPECT_EQ(location(same), "/app/maintenance?flash=flash.status_unchanged");
  EXPECT_EQ(e.text("SELECT completed_at::text FROM maintenance_requests WHERE id = $1::uuid", {id}), completedAt);
  EXPECT_EQ(e.activity("maintenance.status"), 1);

  // Reopening a completed request clears its completion time, so completed_at is not left over
  // from an earlier completion.
  EXPECT_EQ(location(e.setStatus(kA, id, "in_progress")), "/app/maintenance?flash=flash.status_updated");
  EXPECT_EQ(e.text("SELECT status || ' ' || COALESCE(completed_at::text, 'null') FROM maintenance_requests "
                   "WHERE id = $1::uuid",
                   {id}),
            "in_progress null");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM activity_log WHERE action = 'maintenance.status' AND summary = "
                    "'Changed maintenance status to in_progress' AND tenancy_id IS NULL AND property_id IS NULL"),
            1);

  // "Assign" with no contractor chosen (or one that is not the owner's) leaves the job as it was
  // and says why; with the owner's contractor chosen it is assigned.
  const std::string job = e.request(kA, prop, "Tap", "reported", "normal", "2026-02-01 11:00:00");
  const std::string theirs = e.tradie(kB, "Not Mine");
  for (const std::string& tradie : {std::string(), theirs}) {
    e.db->WithOwner(kA, [&](store::Querier& q) {
      // Written directly, as a post naming another owner's contractor would be refused. The empty
      // string becomes NULL, so the loop covers both "none chosen" and "chosen but not the
      // owner's".
      q.Exec(
          "UPDATE maintenance_requests SET assigned_tradie_id = NULLIF($3, '')::uuid WHERE id = $1::uuid AND "
          "owner_id = $2::uuid",
          {job, q.OwnerID(), tradie});
    });
    // The ERR: prefix marks the flash as a refusal. The message itself is checked further down by
    // opening the list with this same flash.
    EXPECT_EQ(location(e.setStatus(kA, job, "assigned")), "/app/maintenance?flash=ERR:flash.maintenance_assign_nobody");
    EXPECT_EQ(e.text("SELECT status FROM maintenance_requests WHERE id = $1::uuid", {job}), "reported");
  }
  EXPECT_THAT(e.call(handler::UIMaintenanceList, kA, "GET", {{"flash", "ERR:flash.maintenance_assign_nobody"}}).body,
              HasSubstr("Not assigned: no contractor is chosen for this job."));
  const std::string mine = e.tradie(kA, "Pat Plumber");
  e.db->WithOwner(kA, [&](store::Querier& q) {
    q.Exec("UPDATE maintenance_requests SET assigned_tradie_id = $3::uuid WHERE id = $1::uuid AND owner_id = $2::uuid",
           {job, q.OwnerID(), mine});
  });
  EXPECT_EQ(location(e.setStatus(kA, job, "assigned")), "/app/maintenance?flash=flash.status_updated");
  EXPECT_EQ(e.text("SELECT status FROM maintenance_requests WHERE id = $1::uuid", {job}), "assigned");
}

// Updates: the assignee's mail, emptied fields, a completed request's state kept, refusals.
inline void updateCases(Env& e) {
  const std::string prop = e.property(kA), otherProp = e.property(kA, "9 Other Rd");
  const std::string a = e.tradie(kA, "Al"), b = e.tradie(kA, "Bo");
  ASSERT_EQ(e.create(kA, {{"title", "Fence"},
                          {"property_id", prop},
                          {"tradie_id", a},
                          {"description", "Old"},
                          {"due_date", "2026-04-01"},
                          {"estimated_cost", "50"},
                          {"notes", "n"}})
                .status,
            303);
  const std::string id = e.idOf("Fence");
  // The create above has already notified the first contractor; clearing leaves only the calls the
  // updates make.
  e.tradies.calls.clear();
  // Posts only title, property and contractor. The description, due date, estimate and notes
  // stored by the create are left out on purpose, to see what a missing field does.
  auto save = [&](const std::string& tradie) {
    return e.update(kA, id, {{"title", "Fence"}, {"property_id", prop}, {"tradie_id", tradie}});
  };
  // Saving with the same contractor sends nothing. The next save changes the contractor and
  // notifies the new one, and the last removes the contractor and again notifies nobody.
  EXPECT_EQ(location(save(a)), "/app/maintenance?flash=flash.maintenance_updated");
  EXPECT_TRUE(e.tradies.calls.empty());
  save(b);
  EXPECT_EQ(e.tradies.calls, std::vector<std::string>{b + "|Fence"});
  save("");
  EXPECT_EQ(e.tradies.calls.size(), 1u);
  // An update stores the whole form, so a field left out is cleared to NULL and not kept. Anything
  // that posts here must send every value it wants to keep; an empty cost means unknown, not 0.
  EXPECT_EQ(e.text("SELECT COALESCE(assigned_tradie_id::text, 'null') || '|' || COALESCE(description, 'null') || '|' "
                   "|| COALESCE(due_date::text, 'null') || '|' || COALESCE(estimated_cost_cents::text, 'null') || '|' "
                   "|| COALESCE(notes, 'null') FROM maintenance_requests WHERE id = $1::uuid",
                   {id}),
            "null|null|null|null|null");
  EXPECT_EQ(e.activity("maintenance.update"), 3);

  // A completed request keeps its status and completion time.
  e.setStatus(kA, id, "completed");
  const std::string completedAt =
      e.text("SELECT completed_at::text FROM maintenance_requests WHERE id = $1::uuid", {id});
  // Thirty hours on, a later day as well, so a completion time renewed by the update would show.
  e.clock.Advance(std::chrono::hours(30));
  EXPECT_EQ(e.update(kA, id, {{"title", "Fence 2"}, {"property_id", prop}}).status, 303);
  EXPECT_EQ(e.text("SELECT title || ' ' || status || ' ' || completed_at::text FROM maintenance_requests "
                   "WHERE id = $1::uuid",
                   {id}),
            "Fence 2 completed " + completedAt);

  // A refused save shows what was posted and changes nothing.
  auto refused =
      e.update(kA, id,
               {{"title", "Typed title"}, {"property_id", otherProp}, {"priority", "urgent"}, {"actual_cost", "1e3"}});
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body, HasSubstr("Actual cost must be an amount in dollars, e.g. 150.00."));
  EXPECT_THAT(refused.body, HasSubstr("value=\"Typed title\""));
  EXPECT_THAT(refused.body, HasSubstr("value=\"urgent\" selected"));
  EXPECT_THAT(refused.body, HasSubstr("value=\"1e3\""));
  EXPECT_THAT(refused.body, HasSubstr("action=\"/app/maintenance/" + id + "\""));
  EXPECT_EQ(e.text("SELECT title FROM maintenance_requests WHERE id = $1::uuid", {id}), "Fence 2");

  // Missing, malformed and another owner's ids.
  const std::string missing = runtime::New();
  // Valid fields in each of these, so the id alone causes the 404: unknown, malformed, and
  // belonging to another owner.
  EXPECT_EQ(e.update(kA, missing, {{"title", "X"}, {"property_id", prop}}).status, 404);
  EXPECT_EQ(e.update(kA, "abc", {{"title", "X"}, {"property_id", prop}}).status, 404);
  EXPECT_EQ(e.update(kB, id, {{"title", "X"}, {"property_id", prop}}).status, 404);
  EXPECT_EQ(e.call(handler::UIMaintenanceEdit, kB, "GET", {}, id).status, 404);
  auto edit = e.call(handler::UIMaintenanceEdit, kA, "GET", {}, id);
  EXPECT_EQ(edit.status, 200);
  EXPECT_THAT(edit.body, HasSubstr("Edit Maintenance Request"));
  EXPECT_EQ(e.text("SELECT title FROM maintenance_requests WHERE id = $1::uuid", {id}), "Fence 2");
}

// The accounting push: only a completed request's positive actual cost, keyed by the request and
// dated its completion day in the property's zone.
inline void accountingCases(Env& e) {
  const std::string prop = e.property(kA);
  ASSERT_EQ(e.create(kA, {{"title", "Roof"}, {"property_id", prop}}).status, 303);
  const std::string id = e.idOf("Roof");
  // Has a cost but is cancelled further down, never completed, so it must never reach the
  // accounting service.
  ASSERT_EQ(e.create(kA, {{"title", "Drain"}, {"property_id", prop}, {"actual_cost", "80"}}).status, 303);
  const std::string drain = e.idOf("Drain");
  // The cost is stored while the request is still open, which must not push. The push comes with
  // the completion.
  EXPECT_EQ(e.update(kA, id, {{"title", "Roof"}, {"property_id", prop}, {"actual_cost", "150"}}).status, 303);
  e.setStatus(kA, drain, "cancelled");
  e.setStatus(kA, id, "completed");  // 2026-03-01 10:00 in New Zealand
  const std::string bill = "maint:" + id + "|15000|2026-03-01|maintenance|Roof";
  // Compares the whole list, so it also shows that neither the cancelled drain nor the update
  // before completion was pushed.
  EXPECT_EQ(e.accounting.settled(1), std::vector<std::string>{bill});

  // A new title on a later day keeps the key and the completion day; the collaborator's claim
  // holds it to the one bill.
  e.clock.Advance(std::chrono::hours(24));
  e.update(kA, id, {{"title", "Roof fixed"}, {"property_id", prop}, {"actual_cost", "150"}});
  e.setStatus(kA, id, "completed");  // unchanged: nothing
  // Two calls: the completion and the save with the new title, which pushes again under the same
  // key. The repeated "completed" would be a third.
  auto calls = e.accounting.settled(2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1], "maint:" + id + "|15000|2026-03-01|maintenance|Roof fixed");
  // Once the request leaves "completed", saving its cost pushes nothing, so the total stays at
  // two.
  e.setStatus(kA, id, "cancelled");
  e.update(kA, id, {{"title", "Roof fixed"}, {"property_id", prop}, {"actual_cost", "150"}});
  EXPECT_EQ(e.accounting.settled(2).size(), 2u);
}

// Delete: 404 without a request of the owner, 409 with a tradesperson's quote, else gone.
inline void deleteCases(Env& e) {
  const std::string prop = e.property(kA);
  const std::string id = e.request(kA, prop, "Paint", "reported", "normal", "2026-02-01 10:00:00");
  const std::string quoted = e.request(kA, prop, "Quoted", "reported", "normal", "2026-02-01 10:00:00");
  const std::string profile = runtime::New(), tradie = e.tradie(kA, "Q");
  // Uses the admin scope, so the owner is passed explicitly in the row and not taken from the
  // transaction. The quote needs an uploader profile, which has to be inserted first.
  e.db->WithAdmin([&](store::Querier& q) {
    q.Exec("INSERT INTO tenant_profiles (id, email, full_name) VALUES ($1::uuid, 'q@example.com', 'Q')", {profile});
    q.Exec(
        "INSERT INTO tradie_quotes (id, owner_id, maintenance_request_id, tradie_id, uploader_profile_id, "
        "amount_cents) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::uuid, 5000)",
        {runtime::New(), kA, quoted, tradie, profile});
  });
  auto del = [&](const std::string& owner, const std::string& which) {
    return e.call(handler::UIMaintenanceDelete, owner, "DELETE", {}, which);
  };
  EXPECT_EQ(del(kA, "abc").status, 404);
  EXPECT_EQ(del(kA, runtime::New()).status, 404);
  EXPECT_EQ(del(kB, id).status, 404);
  // The quote blocks the delete. The message offers cancelling as the way out, and the checks
  // below confirm that the row stays and that nothing is logged.
  auto conflict = del(kA, quoted);
  EXPECT_EQ(conflict.status, 409);
  EXPECT_EQ(conflict.body, "This request has quotes or invoices from a tradesperson; cancel it instead.\n");
  EXPECT_EQ(e.activity("maintenance.delete"), 0);
  auto gone = del(kA, id);
  EXPECT_EQ(gone.status, 200);
  EXPECT_EQ(gone.body, "");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM maintenance_requests WHERE id = $1::uuid", {id}), 0);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM maintenance_requests WHERE id = $1::uuid", {quoted}), 1);
  EXPECT_EQ(e.activity("maintenance.delete"), 1);
  // A repeated delete finds nothing: it answers 404 and adds no second activity row.
  EXPECT_EQ(del(kA, id).status, 404);
  EXPECT_EQ(e.activity("maintenance.delete"), 1);
}

// The tenancy tab, the new-request page's pickers and owner isolation on every route.
inline void tenancyAndIsolationCases(Env& e) {
  const std::string prop = e.property(kA, "12 Rata St");
  const std::string ann = e.tenant(kA, "Ann Lee");
  const std::string tenancy = e.tenancy(kA, prop, ann, "2026-01-01", "", "fixed");
  e.request(kA, prop, "Tab low", "reported", "low", "2026-02-02 10:00:00", tenancy);
  e.request(kA, prop, "Tab urgent", "reported", "urgent", "2026-02-01 10:00:00", tenancy);
  e.request(kA, prop, "Tab done", "completed", "urgent", "2026-02-03 10:00:00", tenancy);
  // Same property but no tenancy: it must stay off the tab, which shows the tenancy's requests and
  // not the property's.
  e.request(kA, prop, "Not this tenancy", "reported", "urgent", "2026-02-03 10:00:00");

  auto tab = e.call(handler::UITenancyMaintenance, kA, "GET", {}, tenancy);
  ASSERT_EQ(tab.status, 200) << tab.body;
  // Open work comes first: "Tab done" is urgent and the newest, yet stands last. Among the
  // reported ones the urgent request precedes the low one although it is older.
  EXPECT_EQ(titlesIn(tab.body, {"Tab low", "Tab urgent", "Tab done", "Not this tenancy"}),
            (std::vector<std::string>{"Tab urgent", "Tab low", "Tab done"}));
  EXPECT_THAT(tab.body, Not(HasSubstr(">Delete<")));
  EXPECT_THAT(tab.body, HasSubstr("/app/maintenance/new?tenancy_id=" + tenancy));
  EXPECT_THAT(tab.body, HasSubstr("Ann Lee"));
  EXPECT_EQ(e.call(handler::UITenancyMaintenance, kA, "GET", {}, runtime::New()).status, 404);
  EXPECT_EQ(e.call(handler::UITenancyMaintenance, kA, "GET", {}, "abc").status, 404);
  EXPECT_EQ(e.call(handler::UITenancyMaintenance, kB, "GET", {}, tenancy).status, 404);

  // The new page preselects the tenancy's property and the tenancy.
  auto fresh = e.call(handler::UIMaintenanceNew, kA, "GET", {{"tenancy_id", tenancy}});
  EXPECT_THAT(fresh.body, HasSubstr("value=\"" + prop + "\" selected"));
  EXPECT_THAT(fresh.body, HasSubstr("value=\"" + tenancy + "\" data-property=\"" + prop + "\" selected"));
  EXPECT_THAT(fresh.body, HasSubstr("value=\"normal\" selected"));
  // With the first owner's tenancy id the second owner gets an ordinary form in which that
  // property does not appear.
  EXPECT_THAT(e.call(handler::UIMaintenanceNew, kB, "GET", {{"tenancy_id", tenancy}}).body, Not(HasSubstr(prop)));

  // B sees and counts none of A's requests.
  auto theirs = e.call(handler::UIMaintenanceList, kB, "GET");
  EXPECT_EQ(theirs.status, 200);
  EXPECT_THAT(theirs.body, Not(HasSubstr("Tab low")));
  EXPECT_THAT(theirs.body, HasSubstr("No maintenance requests yet."));
  auto badge = [&](const std::string& owner) { return e.call(handler::UIMaintenanceBadge, owner, "GET").body; };
  // Four requests exist and one is completed, so the badge counts the three still open. With none
  // open, the badge is an empty span and not a 0.
  EXPECT_THAT(badge(kA), HasSubstr(">3<"));
  EXPECT_THAT(badge(kB), Not(HasSubstr(">3<")));
  EXPECT_THAT(badge(kB), HasSubstr("id=\"maintenance-badge\"></span>"));
}

// The tenancy picker holds each tenancy to its own property's date: at 01:00 on 1 March in New
// Zealand it is still 28 February in Perth.
inline void pickerCases(Env& e) {
  // Noon UTC on 28 February: 01:00 on 1 March in New Zealand (UTC+13 in summer) and 20:00 on 28
  // February in Perth (UTC+8).
  e.clock.Set(std::chrono::sys_days{std::chrono::year{2026} / 2 / 28} + std::chrono::hours{12});
  const std::string nz = e.property(kA, "1 Kiwi St"), wa = e.property(kA, "2 Swan St", "AU", "WA");
  const std::string t = e.tenant(kA, "Tess");
  // Both tenancies end on 28 February. In New Zealand that day is over, so this one is gone from
  // the picker; in Perth it is still running, and the last day counts as current. One shared date
  // for all properties would get one of the two wrong.
  const std::string endedNZ = e.tenancy(kA, nz, t, "2025-01-01", "2026-02-28");
  const std::string currentWA = e.tenancy(kA, wa, t, "2025-01-01", "2026-02-28");
  const std::string future = e.tenancy(kA, nz, t, "2026-06-01");
  auto page = e.call(handler::UIMaintenanceNew, kA, "GET");
  EXPECT_THAT(page.body, Not(HasSubstr("value=\"" + endedNZ + "\"")));
  EXPECT_THAT(page.body, HasSubstr("value=\"" + currentWA + "\""));
  EXPECT_THAT(page.body, HasSubstr("value=\"" + future + "\""));
  EXPECT_THAT(page.body, HasSubstr("2 Swan St - Tess"));

  // A request whose tenancy has since ended still shows it chosen, and a save keeps it.
  const std::string id = e.request(kA, nz, "Old job", "completed", "normal", "2026-02-01 10:00:00", endedNZ);
  auto edit = e.call(handler::UIMaintenanceEdit, kA, "GET", {}, id);
  EXPECT_THAT(edit.body,
              HasSubstr("value=\"" + endedNZ + "\" data-property=\"" + nz + "\" selected>1 Kiwi St - Tess<"));
  // Once only: the stored tenancy is added when the current ones lack it, and must not appear as a
  // second option.
  EXPECT_EQ(countOf(edit.body, "value=\"" + endedNZ + "\""), 1u);
  // Another owner's tenancy named on a refused post is not offered.
  const std::string theirs = e.tenancy(kB, e.property(kB), e.tenant(kB, "Bea"), "2025-01-01", "2025-06-01");
  // The empty title forces the form to be shown again, which is where a foreign id could otherwise
  // slip into the page.
  auto refused = e.create(kA, {{"title", ""}, {"property_id", nz}, {"tenancy_id", theirs}});
  EXPECT_THAT(refused.body, Not(HasSubstr(theirs)));
}

// The names a picker's search answers, in order.
inline std::vector<std::string> hitNames(const http::Response& r) {
  std::vector<std::string> names;
  // Plain text search over the JSON, where 8 is the length of "name":" with its quotes. A name
  // containing an escaped quote would be cut short, so the fixtures have none.
  for (size_t p = r.body.find("\"name\":\""); p != std::string::npos; p = r.body.find("\"name\":\"", p + 1)) {
    const size_t start = p + 8;
    names.push_back(r.body.substr(start, r.body.find('"', start) - start));
  }
  return names;
}

// An owner with more properties, contractors and current tenancies than a select lists: the form's
// pickers are type-ahead searches, the chosen values shown as chips (the owner's only), and the
// search routes answer the owner's matches.
inline void searchPickerCases(Env& e) {
  e.clock.Set(std::chrono::sys_days{std::chrono::year{2026} / 2 / 28} + std::chrono::hours{12});
  const std::string tess = e.tenant(kA, "Tess");
  std::string kiwi, kiwiTenancy, bob;
  // Runs up to and including the limit, so there is one item more than a select may list, the
  // smallest number that switches the pickers to searches. Numbering from 100 keeps the digits
  // equally long, so that sorting by text follows the number.
  for (long i = 0; i <= html::kPickerListMax; ++i) {
    const std::string n = std::to_string(100 + i);
    const std::string prop = e.property(kA, n + " Bulk Rd");
    const std::string tenancy = e.tenancy(kA, prop, tess, "2025-01-01");
    const std::string tradie = e.tradie(kA, "Bulk " + n);
    // Keeps the ids of number 100, the first property with its tenancy and contractor; the later
    // checks use these three.
    if (i == 0) kiwi = prop, kiwiTenancy = tenancy, bob = tradie;
  }
  // The second owner has one of each, with names the first owner's searches would also match if
  // they were not limited by owner.
  const std::string few = e.property(kB, "9 Kiwi St"), bTradie = e.tradie(kB, "Bulk B");
  const std::string bTenancy = e.tenancy(kB, few, e.tenant(kB, "Tess B"), "2025-01-01");

  auto page = e.call(handler::UIMaintenanceNew, kA, "GET", {{"tenancy_id", kiwiTenancy}});
  EXPECT_THAT(page.body, Not(HasSubstr("<select id=\"property_id\"")));
  EXPECT_THAT(page.body, Not(HasSubstr("<select id=\"tenancy_id\"")));
  EXPECT_THAT(page.body, Not(HasSubstr("<select id=\"tradie_id\"")));
  // The contractor is "Bulk 101" while the property is "101 Bulk Rd", so this text can come only
  // from a contractor.
  EXPECT_THAT(page.body, Not(HasSubstr("Bulk 101")));  // no contractor is listed
  for (auto url : {"/app/properties/search", "/app/tenancies/search", "/app/tradies/search"})
    EXPECT_THAT(page.body, HasSubstr(std::string("data-search-url=\"") + url + "\""));
  // Makes the tenancy search send the chosen property along, so its hits are limited to that
  // property.
  EXPECT_THAT(page.body, HasSubstr("data-search-with=\"property_id\""));
  EXPECT_THAT(page.body, HasSubstr("/static/search-picker.js"));
  // The preselected tenancy and its property are the chips.
  EXPECT_THAT(page.body, HasSubstr("name=\"property_id\" value=\"" + kiwi + "\"><span>100 Bulk Rd, Napier</span>"));
  EXPECT_THAT(page.body,
              HasSubstr("name=\"tenancy_id\" value=\"" + kiwiTenancy + "\"><span>100 Bulk Rd - Tess</span>"));

  // A refused post shows its choices again; another owner's contractor has no chip.
  auto refused = e.create(kA, {{"title", ""}, {"property_id", kiwi}, {"tradie_id", bob}});
  EXPECT_THAT(refused.body, HasSubstr("Title is required"));
  EXPECT_THAT(refused.body, HasSubstr("name=\"tradie_id\" value=\"" + bob + "\"><span>Bulk 100</span>"));
  EXPECT_THAT(refused.body, HasSubstr("aria-label=\"Remove Bulk 100\""));
  // All three ids belong to the second owner. None may come back as a field value: it would have
  // no chip to show, yet would be posted again unseen.
  refused = e.create(kA, {{"title", ""}, {"property_id", few}, {"tradie_id", bTradie}, {"tenancy_id", bTenancy}});
  EXPECT_THAT(refused.body, Not(HasSubstr("value=\"" + bTradie + "\"")));
  EXPECT_THAT(refused.body, Not(HasSubstr("value=\"" + few + "\"")));
  EXPECT_THAT(refused.body, Not(HasSubstr("value=\"" + bTenancy + "\"")));
  // Saved through the pickers' fields, the edit page shows the chips of the stored choices.
  ASSERT_EQ(e.create(kA, {{"title", "Gutter"}, {"property_id", kiwi}, {"tenancy_id", kiwiTenancy}, {"tradie_id", bob}})
                .status,
            303);
  auto edit = e.call(handler::UIMaintenanceEdit, kA, "GET", {}, e.idOf("Gutter"));
  EXPECT_THAT(edit.body, HasSubstr("name=\"tradie_id\" value=\"" + bob + "\"><span>Bulk 100</span>"));
  EXPECT_THAT(edit.body, HasSubstr("name=\"tenancy_id\" value=\"" + kiwiTenancy + "\""));

  // The searches: the owner's matches by name, as typed (LIKE's wildcards are text), at most ten.
  auto names = [&](wizardtest::Fn fn, const std::string& owner, const Fields& q) {
    return hitNames(e.call(fn, owner, "GET", q));
  };
  // The text is trimmed and case is ignored: " 100 bulk " finds "100 Bulk Rd".
  EXPECT_EQ(names(handler::UIPropertySearch, kA, {{"q", " 100 bulk "}}),
            std::vector<std::string>{"100 Bulk Rd, Napier"});
  EXPECT_EQ(names(handler::UIPropertySearch, kA, {{"q", "bulk"}}).size(), 10u);
  EXPECT_TRUE(names(handler::UIPropertySearch, kA, {{"q", "kiwi"}}).empty());
  EXPECT_EQ(names(handler::UIPropertySearch, kB, {{"q", "kiwi"}}), std::vector<std::string>{"9 Kiwi St, Napier"});
  // As a LIKE pattern "1_0" would match 100 and 110. Taken as text it matches nothing.
  EXPECT_TRUE(names(handler::UIPropertySearch, kA, {{"q", "1_0"}}).empty());
  // A blank text answers an empty array and not the first ten properties.
  EXPECT_EQ(e.call(handler::UIPropertySearch, kA, "GET", {{"q", "  "}}).body, "[]\n");
  EXPECT_EQ(e.call(handler::UIPropertySearch, kA, "GET", {{"q", std::string(101, 'b')}}).body, "[]\n");

  auto hit = e.call(handler::UITradieSearch, kA, "GET", {{"q", "bulk 100"}});
  // Compares the full body, so the field names, their order and the closing newline are part of
  // what the search promises.
  EXPECT_EQ(hit.body, "[{\"detail\":\"Plumber\",\"id\":\"" + bob + "\",\"name\":\"Bulk 100\"}]\n");
  EXPECT_EQ(names(handler::UITradieSearch, kA, {{"q", "PLUMB"}}).size(), 10u);  // by contact type
  EXPECT_EQ(names(handler::UITradieSearch, kB, {{"q", "bulk"}}), std::vector<std::string>{"Bulk B"});

  // Tenancies: current ones (not yet started too) of the property asked for, never an ended one.
  e.tenancy(kA, kiwi, e.tenant(kA, "Old Olive"), "2024-01-01", "2026-01-31");
  e.tenancy(kA, kiwi, e.tenant(kA, "Future Fay"), "2026-06-01");
  // Two tenancies at one address are ordered by the tenant's name.
  EXPECT_EQ(names(handler::UITenancySearch, kA, {{"q", "100 bulk"}, {"property_id", kiwi}}),
            (std::vector<std::string>{"100 Bulk Rd - Future Fay", "100 Bulk Rd - Tess"}));
  // The first ten by address, matched by the tenant's name, the address, or over the " - " between.
  const std::vector<std::string> firstTen = {"100 Bulk Rd - Future Fay", "100 Bulk Rd - Tess", "101 Bulk Rd - Tess",
                                             "102 Bulk Rd - Tess",       "103 Bulk Rd - Tess", "104 Bulk Rd - Tess",
                                             "105 Bulk Rd - Tess",       "106 Bulk Rd - Tess", "107 Bulk Rd - Tess",
                                             "108 Bulk Rd - Tess"};
  // Fay does not match "tess", so the list starts one later and one more address, 109, fills the
  // tenth place.
  std::vector<std::string> tessTen(firstTen.begin() + 1, firstTen.end());
  tessTen.push_back("109 Bulk Rd - Tess");
  // The text is matched against the label as shown, "address - tenant". "rd - t" therefore matches
  // across the separator, while "rd tess" lacks the dash and "rd -f" the space after it, and both
  // find nothing. "140 bulk rd - tess" needs the loop above to have reached 140.
  for (const auto& [text, want] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"TESS", tessTen},
           {"bulk", firstTen},
           {"rd - t", tessTen},
           {"d -", firstTen},
           {"- f", {"100 Bulk Rd - Future Fay"}},
           {"-", firstTen},
           {"ulk rd - fu", {"100 Bulk Rd - Future Fay"}},
           {"140 bulk rd - tess", {"140 Bulk Rd - Tess"}},
           {"rd tess", {}},
           {"rd -f", {}},
       })
    EXPECT_EQ(names(handler::UITenancySearch, kA, {{"q", text}}), want) << text;
  EXPECT_TRUE(names(handler::UITenancySearch, kA, {{"q", "olive"}}).empty());
  // A well-formed property id that is not the owner's leaves no hits; the filter is not dropped.
  EXPECT_TRUE(names(handler::UITenancySearch, kA, {{"q", "tess"}, {"property_id", few}}).empty());
  // A malformed property id, by contrast, is ignored, and the search covers all of the owner's
  // tenancies.
  EXPECT_EQ(names(handler::UITenancySearch, kB, {{"q", "tess"}, {"property_id", "abc"}}),
            std::vector<std::string>{"9 Kiwi St - Tess B"});
}

}  // namespace mainttest
