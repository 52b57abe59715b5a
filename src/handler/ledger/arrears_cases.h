// For the arrears page tests on both databases: owner A's tenancies (as of 2026-03-01 in New
// Zealand) on the page with their figures, the reminder through a mail sink, and owner B kept out.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "handler/handler.h"
#include "handler/ledger/arrears.h"
#include "http/request.h"
#include "http/response.h"
#include "ledger/money_seed_testing.h"
#include "mailer/smtp_server_testing.h"
#include "runtime/config.h"
#include "runtime/encoding.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace arrearspagetest {

// Builds the request without a server or sign-in. The path is split at the first question mark:
// /app/arrears?page=2 becomes path /app/arrears and rawQuery page=2. The owner is set straight
// into the context.
inline http::Request request(const std::string& owner, const std::string& method, const std::string& path,
                             const std::string& tenancyID = "") {
  http::Request r;
  r.method = method;
  r.path = path;
  if (size_t q = path.find('?'); q != std::string::npos) {
    r.path = path.substr(0, q);
    r.rawQuery = path.substr(q + 1);
  }
  r.ctx.ownerID = owner;
  r.ctx.locale = "en";
  // The handlers read the ID from this parameter, not from the path, so a call may pass /x as its
  // path.
  if (!tenancyID.empty()) r.params.emplace_back("tenancyID", tenancyID);
  return r;
}

// Takes the request by value, so a handler that changes it changes only this call's copy.
inline http::Response call(handler::Handler& h, void (*fn)(handler::Handler&, http::Request&, http::Response&),
                           http::Request req) {
  http::Response res;
  fn(h, req, res);
  return res;
}

// The decoded text part of a single-part plain-text mail.
inline std::string plainBody(const std::string& msg) {
  // The first empty line ends the mail's headers. The base64 body is wrapped over several lines,
  // so line breaks are dropped before decoding. A mail without a body, or one that does not
  // decode, gives "", and the text checks then fail.
  size_t p = msg.find("\r\n\r\n");
  if (p == std::string::npos) return "";
  std::string clean;
  for (char c : msg.substr(p + 4))
    if (c != '\r' && c != '\n') clean += c;
  return runtime::base64Decode(clean).value_or("");
}

// EXPECT does not stop the run, so one pass reports every missing text.
inline void contains(const std::string& body, const std::string& text) {
  EXPECT_NE(body.find(text), std::string::npos) << "missing: " << text;
}

// The steps build on each other: seed, page, refusals, one sent reminder, a repeat, then a second
// jurisdiction. Owners a and b must start without tenancies because totals and the empty page are
// checked exactly. cfg must be the configuration h reads, with mail not yet set up, and h must
// take today as the day named below.
inline void RunPageAndReminder(handler::Handler& h, runtime::Config& cfg, const std::string& a,
                               const std::string& ownerEmail, const std::string& b) {
  auto exec = [&](const std::string& owner, const std::string& sql, store::Args args) {
    h.DB->WithOwner(owner, [&](store::Querier& q) { q.Exec(sql, args); });
  };
  // Inserts the property and tenant before the tenancy that refers to them. An empty email is
  // stored as NULL. Both IDs are returned because rent is seeded against the property and payments
  // against the tenancy.
  auto tenancy = [&](const std::string& address, const std::string& start, const std::string& email) {
    std::string prop = runtime::New(), tenant = runtime::New(), id = runtime::New();
    exec(a, "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Napier')",
         {prop, a, address});
    exec(a, "INSERT INTO tenants (id, owner_id, full_name, email) VALUES ($1::uuid, $2::uuid, $3, NULLIF($4, ''))",
         {tenant, a, "Tenant of " + address, email});
    exec(a,
         "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) VALUES "
         "($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, NOW())",
         {id, a, prop, tenant, start});
    return std::pair{id, prop};
  };
  auto rent = [&](const std::string& prop, const std::string& from, int weekly, const std::string& freq) {
    h.DB->WithOwner(a, [&](store::Querier& q) { moneyseed::rent(q, a, prop, from, weekly, freq); });
  };
  auto pay = [&](const std::string& tenancyID, const std::string& date, int cents) {
    h.DB->WithOwner(a, [&](store::Querier& q) { moneyseed::payment(q, a, tenancyID, date, cents, "rent"); });
  };

  // Today is 2026-03-01.
  auto [t1, p1] = tenancy("1 Main St", "2026-02-08", "");  // weekly 550 from today-21, one week paid
  // Three weeks are owed, from today-21, today-14 and today-7; the week starting today is not
  // counted. 1,650 less 550 paid leaves $1,100, unpaid since today-14, hence 14 days.
  rent(p1, "2026-02-08", 55000, "weekly");
  pay(t1, "2026-02-08", 55000);
  auto [t2, p2] = tenancy("2 Main St", "2026-02-08", "");  // nothing paid
  // The same three weeks with nothing paid: $1,650 and 21 days.
  rent(p2, "2026-02-08", 55000, "weekly");
  auto [t3, p3] = tenancy("3 Main St", "2026-02-08", "");  // 500 raised to 550 from today-7, 1000 paid
  rent(p3, "2026-02-08", 50000, "weekly");
  rent(p3, "2026-02-22", 55000, "weekly");
  // Two weeks at 500 and one at 550 make 1,550; less 1,000 leaves $550. The payment covers the
  // first two weeks, so the days count from the raise, 7.
  pay(t3, "2026-02-10", 100000);
  auto [t4, p4] = tenancy("4 Main St", "2026-02-20", "Tess@Example.com");  // fortnightly from today-9
  // The amount seeded is per week: 22500 cents paid fortnightly shows as $450/fn. One period has
  // fallen due, so $450 is owed for 9 days.
  rent(p4, "2026-02-20", 22500, "fortnightly");
  auto [t5, p5] = tenancy("5 Main St", "2026-02-22", "paid@example.com");  // paid ahead
  rent(p5, "2026-02-22", 10000, "weekly");
  // 1,000 paid against one week of 100 puts this tenancy ahead, so it counts as active but not in
  // arrears.
  pay(t5, "2026-02-22", 100000);

  // The page: tiles, rows in address order, amounts without separators, the tint above twice the rent.
  auto page = call(h, handler::UIArrearsPage, request(a, "GET", "/app/arrears?flash=x&flashErr=Oops"));
  ASSERT_EQ(page.status, 200) << page.body;
  const std::string& body = page.body;
  // Five active, four in arrears, and 1,100 + 1,650 + 550 + 450 = 3,750 in total. Oops shows that
  // flashErr wins over flash.
  for (const char* s : {">5</div>", ">4</div>", ">$3,750</div>", ">1</div>", "$550/wk", "$450/fn", "$1,100", "14 days",
                        "$1,650", "21 days", "$550", "7 days", "$450", "9 days", "Oops", "Day 21+", "Practical tip"})
    contains(body, s);
  size_t r1 = body.find("1 Main St"), r2 = body.find("2 Main St"), r5 = body.find("5 Main St");
  ASSERT_TRUE(r1 < r2 && r2 < r5);
  // Row 1 owes exactly twice the rent (no tint), row 2 three times (tinted).
  EXPECT_EQ(body.substr(body.rfind("<tr", r1), r1 - body.rfind("<tr", r1)).find("bg-red-50"), std::string::npos);
  // The slice runs from the row's own opening tag to its address, so the tint of a neighbouring
  // row cannot satisfy the check. 1,650 is three times 550, above the limit of two.
  EXPECT_NE(body.substr(body.rfind("<tr", r2), r2 - body.rfind("<tr", r2)).find("bg-red-50"), std::string::npos);
  // Four reminder forms, none for the paid-up row.
  size_t forms = 0;
  for (size_t p = body.find("/remind-now"); p != std::string::npos; p = body.find("/remind-now", p + 1)) ++forms;
  EXPECT_EQ(forms, 4u);
  EXPECT_EQ(body.find("/app/arrears/" + t5 + "/remind-now"), std::string::npos);
  // Row 5 is the last in address order, so searching from its address on leaves out the other
  // rows.
  contains(body.substr(r5), "Paid up");

  // Owner B sees none of it and cannot remind A's tenant.
  auto pageB = call(h, handler::UIArrearsPage, request(b, "GET", "/app/arrears"));
  contains(pageB.body, "No active tenancies with rent schedules found.");
  EXPECT_EQ(pageB.body.find("Main St"), std::string::npos);
  // t4 is in arrears and has an email, so for its own owner it would pass those checks; the 404
  // can come only from the owner not matching.
  EXPECT_EQ(call(h, handler::UIArrearsRemindNow, request(b, "POST", "/x", t4)).status, 404);

  // The Location alone tells which branch the handler took, as each outcome has its own flash key.
  auto remind = [&](const std::string& id) {
    return call(h, handler::UIArrearsRemindNow, request(a, "POST", "/app/arrears/" + id + "/remind-now", id))
        .headers.Get("Location");
  };
  auto crm = [&] {
    long long n = 0;
    h.DB->WithOwnerRead(a, [&](store::Querier& q) {
      q.QueryRow("SELECT COUNT(*) FROM crm_log WHERE owner_id = $1::uuid", {a}).Scan(n);
    });
    return n;
  };
  // Two ways to a 404: text that is not an ID, and a well-formed ID that no tenancy has.
  EXPECT_EQ(call(h, handler::UIArrearsRemindNow, request(a, "POST", "/x", "abc")).status, 404);
  EXPECT_EQ(call(h, handler::UIArrearsRemindNow, request(a, "POST", "/x", runtime::New())).status, 404);
  EXPECT_EQ(remind(t5), "/app/arrears?flash=ERR:flash.arrears_remind_now_not_overdue");
  // This tenancy owes rent, so it passes the arrears check and stops at the missing address.
  EXPECT_EQ(remind(t2), "/app/arrears?flash=ERR:flash.arrears_remind_now_no_email");
  // t4 passes both checks and reaches the sending step with no mail server set. This failed try
  // must not use up the 12 hours, as the same tenancy is reminded successfully below.
  EXPECT_EQ(remind(t4), "/app/arrears?flash=ERR:flash.arrears_remind_now_smtp");

  mailtest::SMTPServer srv;
  // From here on h sends to the local server, whose port is known only once it exists.
  cfg.SMTPHost = "127.0.0.1";
  cfg.SMTPPort = srv.port();
  cfg.SMTPFrom = "noreply@tallowbrook.test";
  EXPECT_EQ(remind(t4), "/app/arrears?flash=flash.arrears_remind_now_ok");
  auto d = srv.deliveries(1);
  // Stops here when nothing arrived, since d[0] is read below.
  ASSERT_GE(d.size(), 1u);
  bool toTenant = false, toOwner = false;
  // Looks through every recipient of every message, so the check holds whether the owner's copy
  // travels in the same delivery or in its own.
  for (const auto& m : d)
    for (const auto& r : m.Rcpts) {
      // Either spelling passes, as the sender may lower-case the address.
      toTenant |= r == "Tess@Example.com" || r == "tess@example.com";
      toOwner |= r == ownerEmail;
    }
  EXPECT_TRUE(toTenant);
  EXPECT_TRUE(toOwner);
  contains(d[0].Data, "Subject: Rent payment reminder - 4 Main St, Napier");
  contains(plainBody(d[0].Data), "Dear Tenant of 4 Main St,\n\nThis is a friendly reminder");
  contains(plainBody(d[0].Data), "Expected: $450\nReceived: $0\nBalance due: $450\nDays overdue: 9\n");
  // Exactly one entry also shows that none of the refusals above logged anything.
  EXPECT_EQ(crm(), 1);
  // Pressed again: the 12-hour bucket refuses it; nothing more is logged.
  EXPECT_EQ(remind(t4), "/app/arrears?flash=ERR:flash.arrears_remind_now_dupe");
  EXPECT_EQ(crm(), 1);

  // A Victorian property too: the guide states each jurisdiction's law under its name, Victoria's
  // notice to vacate ending the tenancy, New Zealand's steps still there.
  exec(a,
       "INSERT INTO properties (id, owner_id, address_line1, city, country, state) VALUES ($1::uuid, $2::uuid, "
       "'6 Elm St', 'Melbourne', 'AU', 'VIC')",
       {runtime::New(), a});
  // The new property has no tenancy, yet holding it is enough to bring its jurisdiction into the
  // guide.
  const std::string both = call(h, handler::UIArrearsPage, request(a, "GET", "/app/arrears")).body;
  for (const char* s : {"data-jurisdiction=\"NZ\"", "Enforcement guide - New Zealand", "Day 21+", "Practical tip",
                        "data-jurisdiction=\"VIC\"", "Enforcement guide - Victoria",
                        // Victoria's notice to vacate waits for 14 days' rent owed, an amount.
                        "Once 14 days&#39; rent is owed: Give the notice to vacate, which ends the tenancy at least 14 "
                        "days later",
                        "Apply to the Victorian Civil and Administrative Tribunal (VCAT)"})
    contains(both, s);
  EXPECT_EQ(both.find("giving the tenant 14 days to pay"), std::string::npos);
  // New Zealand's practical tip says its advice once.
  const size_t tip = both.find("withdraw the Tribunal application");
  ASSERT_NE(tip, std::string::npos);
  EXPECT_EQ(both.find("withdraw the Tribunal", tip + 1), std::string::npos);
}

// More current tenancies than a page: the tiles count them all, each page shows its rows with every
// tenant's name (primary first, the others by name), on the first page and on a later one.
inline void RunPagedTenantNames(handler::Handler& h, const std::string& a) {
  // Needs an owner without tenancies, as the tile must read exactly 52.
  auto exec = [&](const std::string& sql, store::Args args) {
    h.DB->WithOwner(a, [&](store::Querier& q) { q.Exec(sql, args); });
  };
  auto tenant = [&](const std::string& name) {
    std::string id = runtime::New();
    exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, $3)", {id, a, name});
    return id;
  };
  std::string second, last;
  for (int i = 1; i <= 52; ++i) {
    // The zero keeps text order equal to number order; without it Lane 2 would sort after Lane 10
    // and the page limits checked below would fall elsewhere.
    const std::string address = (i < 10 ? "Lane 0" : "Lane ") + std::to_string(i);
    std::string prop = runtime::New(), id = runtime::New(), primary = tenant("Tenant of " + address);
    exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Napier')",
         {prop, a, address});
    exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) VALUES "
        "($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2026-02-08'::date, NOW())",
        {id, a, prop, primary});
    h.DB->WithOwner(a, [&](store::Querier& q) { moneyseed::rent(q, a, prop, "2026-02-08", 40000); });
    // One tenancy from each page is kept to receive a co-tenant.
    if (i == 2) second = id;
    if (i == 52) last = id;
  }
  // Amy sorts before Tenant, so finding her second on the later page shows that the primary tenant
  // leads whatever the names are. tenant(name) runs while the arguments are built, so the tenant
  // exists before the link row is inserted.
  for (const auto& [tenancy, name] :
       {std::pair{second, std::string("Zed Cotenant")}, std::pair{last, std::string("Amy Cotenant")}})
    exec("INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ($1::uuid, $2::uuid, $3::uuid)",
         {tenancy, tenant(name), a});

  auto first = call(h, handler::UIArrearsPage, request(a, "GET", "/app/arrears"));
  ASSERT_EQ(first.status, 200);
  contains(first.body, ">52</div>");
  contains(first.body, "Tenant of Lane 02, Zed Cotenant");
  // The < right after the name shows that nothing follows it, so a co-tenant has not leaked into
  // another row.
  contains(first.body, "Tenant of Lane 50<");
  // A page holds 50 rows, so Lane 51 must wait for the second one.
  EXPECT_EQ(first.body.find("Lane 51"), std::string::npos);
  auto later = call(h, handler::UIArrearsPage, request(a, "GET", "/app/arrears?page=2"));
  ASSERT_EQ(later.status, 200);
  contains(later.body, ">52</div>");
  contains(later.body, "Tenant of Lane 51<");
  contains(later.body, "Tenant of Lane 52, Amy Cotenant");
  // A row of the first page must not come back on the second.
  EXPECT_EQ(later.body.find("Lane 02"), std::string::npos);
}

}  // namespace arrearspagetest
