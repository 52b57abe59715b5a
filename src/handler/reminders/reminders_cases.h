// For the reminder tests on both databases: the JSON API with its refusals and owner isolation.
// Each scenario takes a Handler over a store holding owners a and b.
#pragma once
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "handler/handler.h"
#include "handler/reminders/reminders.h"
#include "http/request.h"
#include "http/response.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace reminderstest {

using Fn = void (*)(handler::Handler&, http::Request&, http::Response&);

// Handlers are called without a router, so an id in the path is not picked out here: a test for
// one reminder passes it a second time in params, as {{"id", id}}.
inline http::Request request(const std::string& owner, const std::string& method, const std::string& path,
                             std::string body = "", std::vector<std::pair<std::string, std::string>> params = {}) {
  http::Request r;
  r.method = method;
  r.path = path;
  // Splits at the first '?': "/reminders?due_before=x" gives path "/reminders" and rawQuery
  // "due_before=x". Without a '?' the path stays whole and rawQuery keeps its default.
  if (size_t q = path.find('?'); q != std::string::npos) {
    r.path = path.substr(0, q);
    r.rawQuery = path.substr(q + 1);
  }
  // The owner is set straight on the context, with no sign-in, so a test changes owner by passing
  // another id.
  r.ctx.ownerID = owner;
  r.ctx.locale = "en";
  r.body = std::move(body);
  for (auto& p : params) r.params.push_back(std::move(p));
  return r;
}

// The request is taken by value and the response starts fresh, so nothing a handler sets on either
// carries over to the next call.
inline http::Response call(handler::Handler& h, Fn fn, http::Request req) {
  http::Response res;
  fn(h, req, res);
  return res;
}

// With exceptions off, a body that isn't JSON gives a discarded value instead of throwing here.
inline nlohmann::json parse(const http::Response& res) { return nlohmann::json::parse(res.body, nullptr, false); }

// A property, tenant and current tenancy of the owner; returns their ids.
struct Linked {
  std::string property, tenant, tenancy;
};
// The defaults describe one tenancy; a second owner's call passes its own address, name and email
// to keep the two apart. The tenancy row goes in last because it names the other two.
inline Linked addTenancy(handler::Handler& h, const std::string& owner, const std::string& address = "12 Rata Street",
                         const std::string& tenantName = "Ana Roa", const std::string& email = "ana@example.com",
                         const std::string& start = "2025-01-06") {
  // Filled in the order the members are declared: property, tenant, tenancy. The ids are made up
  // front so that the three inserts can refer to each other and the caller gets them back.
  Linked l{runtime::New(), runtime::New(), runtime::New()};
  h.DB->WithOwner(owner, [&](store::Querier& q) {
    q.Exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Wellington')",
           {l.property, owner, address});
    // An empty email is stored as NULL, not as an empty string.
    q.Exec("INSERT INTO tenants (id, owner_id, full_name, email) VALUES ($1::uuid, $2::uuid, $3, NULLIF($4, ''))",
           {l.tenant, owner, tenantName, email});
    q.Exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) VALUES "
        "($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, NOW())",
        {l.tenancy, owner, l.property, l.tenant, start});
  });
  return l;
}

// The steps build on each other and their order matters: owner a must start without reminders,
// since the lists are checked by exact size, and the reminder created here is completed, re-opened
// and deleted further down.
inline void RunAPI(handler::Handler& h, const std::string& a, const std::string& b) {
  using handler::CreateReminder, handler::ListReminders, handler::UpdateReminder, handler::DeleteReminder;
  const Linked mine = addTenancy(h, a);
  // These rows do exist, so the 404s below show that another owner's ids are refused, not merely
  // that unknown ids are.
  const Linked theirs = addTenancy(h, b, "9 Kauri Road", "Ben Bell", "ben@example.com");

  // Refusals before anything is written, as a table.
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  // 2024-02-30 has the right shape but is no real day, as February 2024 ends on the 29th. A
  // numeric title is valid JSON of the wrong type and gets the same 400 as an array. None of these
  // may leave a row, or the list of two below would be longer.
  for (const Case& c : std::vector<Case>{
           {"{\"title\":\"x\"}", 422, "title and due_date required"},
           {"{\"due_date\":\"2025-02-01\",\"title\":\"\"}", 422, "title and due_date required"},
           {"{\"title\":\"x\",\"due_date\":\"2024-02-30\"}", 422, "due_date must be a date (YYYY-MM-DD)"},
           {"{\"title\":\"x\",\"due_date\":\"soon\"}", 422, "due_date must be a date (YYYY-MM-DD)"},
           {"[1]", 400, "invalid JSON"},
           {"{\"title\":5,\"due_date\":\"2025-02-01\"}", 400, "invalid JSON"},
           {"{\"title\":\"x\",\"due_date\":\"2025-02-01\",\"tenancy_id\":\"" + theirs.tenancy + "\"}", 404,
            "property, tenant or tenancy not found"},
           {"{\"title\":\"x\",\"due_date\":\"2025-02-01\",\"property_id\":\"" + theirs.property + "\"}", 404,
            "property, tenant or tenancy not found"},
           {"{\"title\":\"x\",\"due_date\":\"2025-02-01\",\"tenant_id\":\"" + theirs.tenant + "\"}", 404,
            "property, tenant or tenancy not found"},
           {"{\"title\":\"x\",\"due_date\":\"2025-02-01\",\"tenant_id\":\"nope\"}", 404,
            "property, tenant or tenancy not found"},
       }) {
    auto res = call(h, CreateReminder, request(a, "POST", "/reminders", c.body));
    EXPECT_EQ(res.status, c.status) << c.body;
    // A missing "error" key reads as "", so it shows as a mismatch with the case's body printed.
    EXPECT_EQ(parse(res).value("error", ""), c.error) << c.body;
  }

  // Created: no body key without a body, the tenancy's link kept, upper-case ids accepted.
  std::string upper = mine.tenancy;
  // The cast matters because toupper is undefined for negative char values.
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  auto created =
      call(h, CreateReminder,
           request(a, "POST", "/reminders",
                   "{\"title\":\"Check smoke alarms\",\"due_date\":\"2025-02-10\",\"tenancy_id\":\"" + upper + "\"}"));
  // Fatal, because every later step needs the id read from this answer.
  ASSERT_EQ(created.status, 201) << created.body;
  auto j = parse(created);
  EXPECT_FALSE(j.contains("body"));
  EXPECT_FALSE(j.contains("completed_at"));
  // Only the link that was sent comes back: the tenancy's property is not filled in from it.
  EXPECT_FALSE(j.contains("property_id"));
  // Sent in upper case, the id must come back as it was first made.
  EXPECT_EQ(j["tenancy_id"], mine.tenancy);
  EXPECT_EQ(j["owner_id"], a);
  const std::string id = j["id"];
  auto withBody =
      call(h, CreateReminder,
           request(a, "POST", "/reminders", "{\"title\":\"Early\",\"body\":\"\",\"due_date\":\"2025-01-20\"}"));
  ASSERT_EQ(withBody.status, 201);
  // An empty body that was sent is kept as "", unlike the one left out above, whose key is absent.
  EXPECT_EQ(parse(withBody)["body"], "");
  const std::string early = parse(withBody)["id"];

  // List: open ones earliest first; due_before includes its day; completed only for exactly "true".
  auto list = parse(call(h, ListReminders, request(a, "GET", "/reminders")));
  ASSERT_EQ(list.size(), 2u);
  // "Early" was created second but is due on 20 January, before 10 February, so its first place
  // shows sorting by due date and not by creation.
  EXPECT_EQ(list[0]["id"], early);
  // The limit equals the due date of "Early", which is therefore counted; the reminder due on 10
  // February is not.
  EXPECT_EQ(parse(call(h, ListReminders, request(a, "GET", "/reminders?due_before=2025-01-20"))).size(), 1u);
  EXPECT_EQ(call(h, ListReminders, request(a, "GET", "/reminders?due_before=x")).status, 422);

  // PUT: completes (completed_at set once), then re-opens without the key (completed_at kept).
  const std::string put = "{\"title\":\"Check smoke alarms\",\"due_date\":\"2025-02-11\",\"completed\":true}";
  auto done = call(h, UpdateReminder, request(a, "PUT", "/reminders/" + id, put, {{"id", id}}));
  ASSERT_EQ(done.status, 200) << done.body;
  const std::string at = parse(done)["completed_at"];
  auto again = parse(call(h, UpdateReminder, request(a, "PUT", "/reminders/" + id, put, {{"id", id}})));
  // The same PUT sent again must not move the time of completion.
  EXPECT_EQ(again["completed_at"], at);
  // "TRUE" is not taken as the flag, so only the open reminder is listed. With "true" the
  // completed one joins it, which makes two.
  EXPECT_EQ(parse(call(h, ListReminders, request(a, "GET", "/reminders?completed=TRUE"))).size(), 1u);
  EXPECT_EQ(parse(call(h, ListReminders, request(a, "GET", "/reminders?completed=true"))).size(), 2u);
  // A PUT without "completed" counts as false, so a client that leaves the key out re-opens the
  // reminder.
  auto reopened = parse(call(h, UpdateReminder,
                             request(a, "PUT", "/reminders/" + id,
                                     "{\"title\":\"Check smoke alarms\",\"due_date\":\"2025-02-11\"}", {{"id", id}})));
  EXPECT_EQ(reopened["completed"], false);
  EXPECT_EQ(reopened["completed_at"], at);

  // Ids: malformed 400, another owner's 404 on both routes, a second delete 404.
  auto bad = call(h, UpdateReminder, request(a, "PUT", "/reminders/bad", put, {{"id", "bad"}}));
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(parse(bad)["error"], "invalid id");
  // The body is one that succeeded for owner a, so only the ownership can cause this refusal.
  EXPECT_EQ(call(h, UpdateReminder, request(b, "PUT", "/reminders/" + id, put, {{"id", id}})).status, 404);
  EXPECT_EQ(call(h, DeleteReminder, request(b, "DELETE", "/reminders/" + id, "", {{"id", id}})).status, 404);
  EXPECT_EQ(parse(call(h, ListReminders, request(b, "GET", "/reminders?completed=true"))).size(), 0u);
  // Runs after owner b's attempt: the 204 shows that the reminder was still there.
  EXPECT_EQ(call(h, DeleteReminder, request(a, "DELETE", "/reminders/" + id, "", {{"id", id}})).status, 204);
  auto gone = call(h, DeleteReminder, request(a, "DELETE", "/reminders/" + id, "", {{"id", id}}));
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(parse(gone)["error"], "reminder not found");
}

}  // namespace reminderstest
