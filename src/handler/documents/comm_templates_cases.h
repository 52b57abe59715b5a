// Letters from templates on a store of either database: the fill page's inputs, the print view
// and its refusals, the overdue-rent notice's arrears, the send road and owner isolation.
// comm_templates_test.cpp runs these on SQLite, comm_templates_pg_test.cpp on PostgreSQL.
#pragma once
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <regex>

#include "handler/documents/comm_templates.h"
#include "handler/documents/letters_cases.h"
#include "handler/properties/properties.h"
#include "handler/search.h"
#include "handler/tenancies/tenancy_choices.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "ledger/money_seed_testing.h"
#include "templates/html.h"
#include "templates/search_picker.h"

namespace tpltest {

// Aroha Smith at 12 Rata Street, Nelson, 450.50 a week from 2025-02-04, owner Jo Bloggs; the clock
// at 2025-03-04 09:00 in New Zealand.
struct World {
  // Borrowed, not owned: the harness must outlive the World. What the constructor writes goes into
  // the harness's own database and clock, so it stays there after the World is gone.
  lettertest::Harness& f;
  // Id of Aroha Smith's tenancy, set last in the constructor. The cases below pass it as
  // tenancy_id; the other tenancies' ids come from add().
  std::string tenancy;
  World(lettertest::Harness& harness) : f(harness) {
    // 20:00 UTC on 3 March is 09:00 on 4 March in New Zealand, 13 hours ahead in daylight time.
    // The UTC day and the property's day differ on purpose: a letter that took the UTC date would
    // be one day early and fail the date checks below.
    f.clock.Set(std::chrono::sys_days{std::chrono::year{2025} / 3 / 3} + std::chrono::hours{20});
    // The name and phone are what the letters sign off with; the print and send cases look for
    // both values in the text.
    f.db.WithAdmin([&](store::Querier& q) {
      q.Exec("UPDATE owners SET full_name = 'Jo Bloggs', phone = '021 555 0100' WHERE id = $1::uuid", {f.A});
    });
    tenancy = add(f.A, "12 Rata Street", "Nelson", "NZ", "Aroha Smith", "aroha@example.com", 45050, "weekly");
  }

  // Writes the property, the tenant, the tenancy and its rent in one admin block and returns the
  // tenancy's id. Weekly is in cents (45050 is $450.50). perPeriod is the amount per payment
  // period, also in cents, and 0 means that none was given. An empty email stands for a tenant
  // without one.
  std::string add(const std::string& owner, const std::string& address, const std::string& city,
                  const std::string& country, const std::string& tenant, const std::string& email, int weekly,
                  const std::string& frequency, int perPeriod = 0) {
    // The ids are made before any insert, because the tenancy row has to name the property and the
    // tenant.
    std::string prop = runtime::New(), person = runtime::New(), id = runtime::New();
    f.db.WithAdmin([&](store::Querier& q) {
      // Only an Australian property gets a state, here always NSW; for other countries the CASE
      // has no ELSE and yields NULL.
      q.Exec(
          "INSERT INTO properties (id, owner_id, address_line1, city, country, state) VALUES ($1::uuid, $2::uuid, "
          "$3, $4, $5, CASE WHEN $5 = 'AU' THEN 'NSW' END)",
          {prop, owner, address, city, country});
      // NULLIF turns the empty string into NULL, so a tenant without an address is stored as
      // having none rather than a blank one.
      q.Exec("INSERT INTO tenants (id, owner_id, full_name, email) VALUES ($1::uuid, $2::uuid, $3, NULLIF($4, ''))",
             {person, owner, tenant, email});
      // A set activated_at makes the tenancy live. NOW() is the database's clock, not the
      // harness's; a case that wants a draft clears the column afterwards.
      q.Exec(
          "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) VALUES "
          "($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2025-02-04', NOW())",
          {id, owner, prop, person});
      // The rent starts on the same day as the tenancy, so its weeks run from 4 February: the
      // arrears worked out in printCases rest on that.
      moneyseed::rent(q, owner, prop, "2025-02-04", weekly, frequency, perPeriod);
    });
    return id;
  }

  // Records a rent payment by owner A, dated one day after the tenancy starts. Amounts add up over
  // calls, and the id must be a tenancy of owner A because the owner is fixed here.
  void pay(const std::string& id, int cents) {
    f.db.WithAdmin([&](store::Querier& q) { moneyseed::payment(q, f.A, id, "2025-02-05", cents, "rent"); });
  }

  // Calls the handler directly, without the router, so the slug that the router would take from
  // the path is added by hand and has to agree with the target. The owner given is the one the
  // request is made as, which lets the isolation checks use the same road.
  http::Response route(lettertest::Harness::Fn fn, const std::string& owner, const std::string& method,
                       const std::string& slug, const std::string& target, const std::string& form = "") {
    auto r = f.request(owner, method, target);
    r.params.emplace_back("slug", slug);
    // Without a form the request keeps an empty body and no content type, as a GET needs; a POST
    // with an empty form is therefore sent the same way.
    if (!form.empty()) {
      r.body = form;
      r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    }
    http::Response res;
    fn(f.h, r, res);
    return res;
  }
  // The query is appended as it stands, so callers include the leading question mark.
  http::Response fill(const std::string& owner, const std::string& slug, const std::string& query = "") {
    return route(handler::UICommTemplateFill, owner, "GET", slug, "/app/templates/" + slug + "/fill" + query);
  }
  http::Response print(const std::string& owner, const std::string& slug, const std::string& form) {
    return route(handler::UICommTemplatePrint, owner, "POST", slug, "/app/templates/" + slug + "/print", form);
  }
  http::Response send(const std::string& owner, const std::string& slug, const std::string& form) {
    return route(handler::UICommTemplateSend, owner, "POST", slug, "/app/templates/" + slug + "/send", form);
  }
  // For queries that return one whole number; stoll throws on other text, which ends the test
  // instead of comparing a wrong count.
  long long count(const std::string& sql) { return std::stoll(f.one(sql)); }
};

using lettertest::form;
// Plain substring search, case-sensitive. An empty part is found in every text, so it would prove
// nothing.
inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A monthly tenancy's letters state its rent as set and per month: "[Weekly Rent] per week" reads
// "$2,500 per month", a payment due is one month's $2,500 (not the weekly $576.92).
inline void monthlyRentCases(lettertest::Harness& f) {
  World w(f);
  // $2,500 a month is $30,000 a year, and over 52 weeks that is $576.92. Both figures are seeded,
  // so a letter that picks the weekly one by mistake shows an amount the checks can tell apart.
  const std::string id = w.add(f.A, "5 Month Rd", "Nelson", "NZ", "Mo Nth", "mo@example.com", 57692, "monthly", 250000);
  auto increase = w.fill(f.A, "rent-increase-confirm", "?tenancy_id=" + id);
  ASSERT_EQ(increase.status, 200);
  EXPECT_TRUE(has(increase.body, "The new rent amount is $2,500 per month, payable")) << increase.body;
  // The same tenancy in a letter that names a sum due: the whole month's rent must appear, and the
  // weekly figure nowhere on the page, previews and chooser included.
  auto overdue = w.fill(f.A, "overdue-informal", "?tenancy_id=" + id);
  EXPECT_TRUE(has(overdue.body, "for $2,500 has not yet")) << overdue.body;
  EXPECT_FALSE(has(overdue.body, "$576.92"));
  // A weekly tenancy reads as before.
  EXPECT_TRUE(has(w.fill(f.A, "rent-increase-confirm", "?tenancy_id=" + w.tenancy).body,
                  "The new rent amount is $450.50 per week"));
}

inline void fillPageCases(lettertest::Harness& f) {
  World w(f);
  // Owner A's only tradesperson. The last checks of this function look for the name on owner B's
  // page, where it must be missing.
  f.db.WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO tradies (id, owner_id, contact_type, full_name, company_name) VALUES ($1::uuid, $2::uuid, "
        "'tradie', 'Sam Lee', 'Lee Plumbing')",
        {runtime::New(), f.A});
  });
  // Two uses: a tenant without an e-mail, and a monthly rent given only as a weekly amount, so the
  // monthly figure has to be worked out.
  w.add(f.A, "3 Kowhai Lane", "Nelson", "NZ", "Mere Tane", "", 50000, "monthly");

  // Which inputs each letter's form shows, with a tenancy chosen.
  struct Case {
    const char* slug;
    // One flag for each optional input. Only min is not an input: it says whether the date field
    // carries a lower bound.
    bool date, time, min, date2, detail, tradie, message, noticeNo;
  };
  const Case cases[] = {
      {"inspection-48h", true, true, true, false, false, false, false, false},
      {"maintenance-ack", true, true, false, false, true, true, false, false},
      {"maintenance-scheduled", true, true, false, false, true, true, false, false},
      {"rent-increase-confirm", true, false, false, false, false, false, false, false},
      {"general", false, false, false, false, false, false, true, false},
      {"lease-renewal", true, false, false, false, false, false, false, false},
      {"overdue-informal", true, false, false, false, false, false, false, false},
      {"entry-repairs-24h", true, true, false, false, true, true, false, false},
      {"anti-social-notice", true, true, true, true, true, false, false, true},
      {"viewing-request-sale", true, true, false, true, false, false, false, false},
      {"viewing-request-reletting", true, true, false, true, false, false, false, false},
      {"overdue-formal-s55", true, false, false, false, false, false, false, true},
  };
  // Each flag is compared with what is on the page, so an input that should not be there fails
  // just as a missing one does. The slug is added to each message, since the rows share the same
  // checks.
  for (const Case& c : cases) {
    auto res = w.fill(f.A, c.slug, "?tenancy_id=" + w.tenancy);
    ASSERT_EQ(res.status, 200) << c.slug;
    const std::string& b = res.body;
    EXPECT_EQ(has(b, "id=\"extra_date\""), c.date) << c.slug;
    EXPECT_EQ(has(b, "id=\"extra_time\""), c.time) << c.slug;
    // Two days after the clock's 4 March: the earliest day that the letters with a 48-hour rule
    // let the date field take.
    EXPECT_EQ(has(b, "min=\"2025-03-06\""), c.min) << c.slug;
    EXPECT_EQ(has(b, "id=\"extra_date2\""), c.date2) << c.slug;
    EXPECT_EQ(has(b, "id=\"extra_detail\""), c.detail) << c.slug;
    EXPECT_EQ(has(b, "id=\"tradie_id\""), c.tradie) << c.slug;
    EXPECT_EQ(has(b, "id=\"extra_message\""), c.message) << c.slug;
    EXPECT_EQ(has(b, "id=\"extra_notice_no\""), c.noticeNo) << c.slug;
    EXPECT_TRUE(has(b, "id=\"template-preview\"")) << c.slug;
    EXPECT_TRUE(has(b, "Email to aroha@example.com")) << c.slug;
    EXPECT_TRUE(has(b, "action=\"/app/templates/" + std::string(c.slug) + "/send\"")) << c.slug;
  }
  // The page carries the letter twice: once filled on the server from the query, once with its
  // placeholders so that the browser can refill it as the inputs change. The time 09:05 is shown
  // as 9:05 a.m. and the date with the day first.
  auto page = w.fill(f.A, "inspection-48h", "?tenancy_id=" + w.tenancy + "&extra_date=2025-03-06&extra_time=09:05");
  EXPECT_TRUE(has(page.body, "Date: 06/03/2025\nTime: 9:05 a.m.")) << "server-filled preview";
  EXPECT_TRUE(has(page.body, "Date: [Date]\nTime: [Time]")) << "raw text for the browser";
  EXPECT_TRUE(has(page.body, "<title>Use: 48-Hour Inspection Notice"));
  // The chooser: the monthly tenancy's rent per month; no tenancy, no preview and no actions.
  auto bare = w.fill(f.A, "inspection-48h");
  // $500 a week is $26,000 a year, and a twelfth of that is $2,166.67. The option states the rent
  // in the tenancy's own frequency.
  EXPECT_TRUE(has(bare.body, "3 Kowhai Lane, Nelson - Mere Tane ($2,166.67/mo)"));
  EXPECT_TRUE(has(bare.body, "12 Rata Street, Nelson - Aroha Smith ($450.50/wk)"));
  EXPECT_FALSE(has(bare.body, "template-preview"));
  // The closing quote is part of the search, so this matches the end of a form's action and not
  // just any mention of the path.
  EXPECT_FALSE(has(bare.body, "/send\""));
  // A tenant without e-mail: no send form, the label instead.
  auto noMail = w.fill(f.A, "inspection-48h",
                       "?tenancy_id=" + f.one("SELECT t.id::text FROM tenancies t JOIN "
                                              "tenants n ON n.id = t.tenant_id WHERE "
                                              "n.full_name = 'Mere Tane'"));
  // The tenancy is found through the tenant's name because add()'s result was not kept above.
  // Without an address the send form is left out altogether, not merely disabled.
  EXPECT_TRUE(has(noMail.body, "No email on file"));
  EXPECT_FALSE(has(noMail.body, "send-form"));
  // Slugs are matched exactly: "general" is a letter, "General" is not.
  EXPECT_EQ(w.fill(f.A, "General").status, 404);
  // The library: every letter in New Zealand, the two New Zealand notices left out in Australia
  // (owner B's account is in New South Wales: its property's form made it so).
  ASSERT_EQ(f.call(handler::UIPropertyCreate, f.B, "POST", "/app/properties", "",
                   lettertest::form({{"address_line1", "1 George St"},
                                     {"city", "Sydney"},
                                     {"postcode", "2000"},
                                     {"country", "AU"},
                                     {"state", "NSW"}}))
                .status,
            303);
  for (const char* country : {"NZ", "AU"}) {
    // The library has no tenancy to go by, so the country comes from the account: A stands for New
    // Zealand, and B became Australian through the property created just above.
    auto r = f.request(std::string(country) == "NZ" ? f.A : f.B, "GET", "/app/templates");
    http::Response lib;
    handler::UICommTemplates(f.h, r, lib);
    ASSERT_EQ(lib.status, 200);
    const bool nz = std::string(country) == "NZ";
    EXPECT_EQ(has(lib.body, "Notice of Anti-Social Behaviour"), nz) << country;
    // The link carries the state (NSW), not the country (AU), because notice wording differs from
    // state to state.
    EXPECT_TRUE(has(lib.body, nz ? "href=\"/app/templates/inspection-48h/fill?jurisdiction=NZ\""
                                 : "href=\"/app/templates/inspection-48h/fill?jurisdiction=NSW\""));
    // The state's own entry notice and rent notice, and none of New Zealand's.
    EXPECT_EQ(has(lib.body, "48-Hour Inspection Notice"), nz);
    // One slug, inspection-48h, has two titles: the letter keeps its address and changes its name
    // and wording with the jurisdiction.
    EXPECT_EQ(has(lib.body, "7-Day Inspection Notice"), !nz);
    EXPECT_EQ(has(lib.body, "Send as a friendly reminder after the formal 60-day notice period has passed."), nz);
    EXPECT_TRUE(has(lib.body, "/app/help?from=templates-howto#howto"));
  }
  // Owner B sees neither A's tenancy values nor A's tenancies or tradespeople.
  auto other = w.fill(f.B, "maintenance-ack", "?tenancy_id=" + w.tenancy);
  // A foreign tenancy id is not an error here: the page opens as if none had been found, so the
  // status alone proves nothing and the absent names are what count.
  EXPECT_EQ(other.status, 200);
  EXPECT_FALSE(has(other.body, "Aroha"));
  EXPECT_FALSE(has(other.body, "Rata"));
  EXPECT_FALSE(has(other.body, "Sam Lee"));
}

// The chooser offers live current tenancies only; past html::kPickerListMax of them it is a
// type-ahead over GET /app/tenancies/search?live=1, whose answers keep to the owner's live ones.
inline void chooserCases(lettertest::Harness& f) {
  World w(f);
  // Both start as live tenancies, since add() activates what it creates; the updates below turn
  // one into a draft and the other into an ended one.
  const std::string draft = w.add(f.A, "7 Draft Road", "Nelson", "NZ", "Dee Raft", "", 40000, "weekly");
  const std::string ended = w.add(f.A, "9 Gone Street", "Nelson", "NZ", "Ed Ended", "", 40000, "weekly");
  f.db.WithAdmin([&](store::Querier& q) {
    q.Exec("UPDATE tenancies SET activated_at = NULL WHERE id = $1::uuid", {draft});
    // Three days before the clock's today, so the tenancy counts as over.
    q.Exec("UPDATE tenancies SET end_date = '2025-03-01' WHERE id = $1::uuid", {ended});
  });
  auto listed = w.fill(f.A, "inspection-48h").body;
  EXPECT_TRUE(has(listed, "<select id=\"tenancy_id\""));
  EXPECT_TRUE(has(listed, "12 Rata Street, Nelson - Aroha Smith ($450.50/wk)"));
  EXPECT_FALSE(has(listed, "Draft Road"));
  EXPECT_FALSE(has(listed, "Gone Street"));
  // The type-ahead script is loaded only when the page needs it; a short list is a plain select.
  EXPECT_FALSE(has(listed, "search-picker.js"));

  // Runs one search as the given owner and returns the names in the order answered. The status
  // check is inside, so a failing request shows its query.
  auto search = [&](const std::string& owner, const std::string& query) {
    auto r = f.request(owner, "GET", "/app/tenancies/search?" + query);
    http::Response res;
    handler::UITenancySearch(f.h, r, res);
    EXPECT_EQ(res.status, 200) << query;
    std::vector<std::string> names;
    for (const auto& hit : nlohmann::json::parse(res.body)) names.push_back(hit["name"]);
    return names;
  };
  using names = std::vector<std::string>;
  // The lower-case "rata" finds "Rata": the search ignores case.
  EXPECT_EQ(search(f.A, "q=rata&live=1"), names{"12 Rata Street - Aroha Smith"});
  EXPECT_EQ(search(f.A, "q=Dee&live=1"), names{});
  // Without live=1 the same draft is found, which shows that the empty answer above comes from the
  // filter and not from a failed match.
  EXPECT_EQ(search(f.A, "q=Dee"), names{"7 Draft Road - Dee Raft"});  // other pickers keep drafts
  EXPECT_EQ(search(f.A, "q=Gone&live=1"), names{});
  // Owner B searches for a live tenancy that exists, but only in A's account.
  EXPECT_EQ(search(f.B, "q=Rata&live=1"), names{});

  // Past a select's size: the type-ahead, the chosen tenancy shown as its choice.
  for (long i = 0; i < html::kPickerListMax; ++i)
    w.add(f.A, std::to_string(100 + i) + " Kauri Road", "Richmond", "NZ", "Tenant " + std::to_string(i), "", 40000,
          "weekly");
  // The loop added exactly kPickerListMax live tenancies, and Aroha Smith's makes one more, so the
  // list is just past the limit. The draft and the ended one do not count towards it.
  auto many = w.fill(f.A, "inspection-48h", "?tenancy_id=" + w.tenancy).body;
  EXPECT_FALSE(has(many, "<select id=\"tenancy_id\""));
  EXPECT_FALSE(has(many, "Kauri Road"));
  EXPECT_TRUE(has(many, "data-search-url=\"/app/tenancies/search?live=1\""));
  // With no select to mark an option in, the chosen tenancy travels in a hidden input with its
  // label beside it; without it the form would lose the choice on submit.
  EXPECT_TRUE(has(many, "<input type=\"hidden\" name=\"tenancy_id\" value=\"" + w.tenancy +
                            "\"><span>12 Rata Street, "
                            "Nelson - Aroha Smith ($450.50/wk)</span>"));
  EXPECT_TRUE(has(many, "search-picker.js"));
  EXPECT_TRUE(has(many, "id=\"template-preview\""));
  // The same page without a tenancy in the query must not show one as chosen.
  EXPECT_FALSE(has(w.fill(f.A, "inspection-48h").body, "name=\"tenancy_id\" value=\"" + w.tenancy + "\"><span>"));
  // More tenancies match than are answered: the result is cut at kSearchResults. The check holds
  // only while that number is no greater than kPickerListMax, the number of Kauri Road tenancies.
  EXPECT_EQ(search(f.A, "q=kauri&live=1").size(), size_t(handler::kSearchResults));
}

inline void printCases(lettertest::Harness& f) {
  World w(f);
  // The form gives only the tenancy and the date; the amount, the address and the owner's phone
  // are filled from the database.
  auto ok = w.print(f.A, "overdue-informal", form({{"tenancy_id", w.tenancy}, {"extra_date", "2025-03-04"}}));
  ASSERT_EQ(ok.status, 200);
  EXPECT_TRUE(has(ok.body, "due on 04/03/2025 for $450.50 has not yet been received."));
  EXPECT_TRUE(has(ok.body, "<title>Overdue Rent Reminder (Informal) - 12 Rata Street, Nelson</title>"));
  EXPECT_TRUE(has(ok.body, "021 555 0100"));
  // Leaving out the date refuses the print with a redirect to the fill page. The tenancy stays in
  // the query, so the choice is not lost, and the message names the placeholder still open. The
  // location is compared in its encoded form.
  auto refused = w.print(f.A, "overdue-informal", form({{"tenancy_id", w.tenancy}}));
  EXPECT_EQ(refused.status, 303);
  EXPECT_EQ(refused.headers.Get("Location"),
            "/app/templates/overdue-informal/fill?tenancy_id=" + w.tenancy +
                "&flash=ERR%3APlease+fill+in+all+fields+before+printing%3A+%5BDate%5D");
  EXPECT_EQ(w.print(f.A, "unknown", "").status, 404);

  // The overdue-rent notice states the arrears: two of four weeks paid, then all four.
  const std::string s55 = form({{"tenancy_id", w.tenancy}, {"extra_date", "2025-03-04"}, {"extra_notice_no", "1"}});
  // 90100 cents is two weeks at $450.50. By 4 March four weeks have ended (from 4, 11, 18 and 25
  // February), so the payment covers the first two and leaves 18 February to 3 March, again $901.
  // The week that begins on 4 March is not yet overdue.
  w.pay(w.tenancy, 90100);
  auto notice = w.print(f.A, "overdue-formal-s55", s55);
  ASSERT_EQ(notice.status, 200) << notice.headers.Get("Location");
  EXPECT_TRUE(has(notice.body, "Dates for which rent is overdue: 18/02/2025 to 03/03/2025"));
  EXPECT_TRUE(has(notice.body, "Amount of overdue rent: $901\n"));
  EXPECT_TRUE(has(notice.body, "Date of notice: 04/03/2025"));
  // The second payment brings the total to $1,802, all four weeks. With no arrears, the two
  // placeholders stay open and the unfilled-field check refuses the notice.
  w.pay(w.tenancy, 90100);
  auto paid = w.print(f.A, "overdue-formal-s55", s55);
  EXPECT_EQ(lettertest::unq(lettertest::flashOf(paid)),
            "ERR:Please fill in all fields before printing: [overdue dates], [overdue amount]");
  // New Zealand notices refuse an Australian property; other letters do not.
  const std::string au = w.add(f.A, "1 George Street", "Sydney", "AU", "Kim Ng", "kim@example.com", 60000, "weekly");
  EXPECT_EQ(lettertest::flashOf(
                w.print(f.A, "overdue-formal-s55", form({{"tenancy_id", au}, {"extra_date", "2025-03-04"}}))),
            "ERR:flash.letter_nz_only");
  // The form has no fields besides the tenancy, yet the country is the reason given: that refusal
  // comes before the one for unfilled fields.
  EXPECT_EQ(lettertest::flashOf(w.send(f.A, "anti-social-notice", form({{"tenancy_id", au}}))),
            "ERR:flash.letter_nz_only");
  // The fill page still opens for the wrong country and explains itself; only printing and sending
  // are refused.
  EXPECT_TRUE(has(w.fill(f.A, "anti-social-notice", "?tenancy_id=" + au).body, "New Zealand tenancies only"));
  // The counterpart: the country alone does not block a letter that is not tied to New Zealand.
  EXPECT_EQ(w.print(f.A, "overdue-informal", form({{"tenancy_id", au}, {"extra_date", "2025-03-04"}})).status, 200);
  // A letter of both countries is filled for the Australian tenancy in its state's words: the New
  // South Wales entry notice of 7 days, printable and copyable, with no word of New Zealand's 48 hours.
  auto entry = w.fill(f.A, "inspection-48h", "?tenancy_id=" + au);
  ASSERT_EQ(entry.status, 200);
  EXPECT_TRUE(has(entry.body, "id=\"print-form\"") && has(entry.body, "id=\"copy-letter\"")) << entry.body;
  EXPECT_TRUE(has(entry.body, "7-Day Inspection Notice"));
  // The page escapes the apostrophe, so the expected text has to hold its entity form.
  EXPECT_TRUE(has(entry.body, "at least 7 days&#39; written notice of an inspection"));
  EXPECT_FALSE(has(entry.body, "48 hours"));
  EXPECT_FALSE(has(entry.body, "ERR:"));
  // 12 March is eight days after the clock's today, beyond the seven days this letter speaks of.
  auto printed =
      w.print(f.A, "inspection-48h", form({{"tenancy_id", au}, {"extra_date", "2025-03-12"}, {"extra_time", "10:00"}}));
  ASSERT_EQ(printed.status, 200) << printed.headers.Get("Location");
  EXPECT_TRUE(has(printed.body,
                  "Under the Residential Tenancies Act 2010, I am required to give you at least 7 days&#39; "
                  "written notice of an inspection."));
  // Owner B cannot print A's tenancy: its values stay empty, so the letter is refused.
  auto other = w.print(f.B, "overdue-informal", form({{"tenancy_id", w.tenancy}, {"extra_date", "2025-03-04"}}));
  // The date was given, so what remains open is a value that only the tenancy could have filled.
  EXPECT_EQ(lettertest::unq(lettertest::flashOf(other)),
            "ERR:Please fill in all fields before printing: [Weekly Rent]");
}

// The letter's own fields go through the field reader for printing and sending alike: a day the
// calendar lacks, a text over its length, bytes that are not UTF-8 draw the fill page again (422)
// with the field's message and what was typed; nothing is mailed or filed.
inline void fillRefusalCases(lettertest::Harness& f) {
  World w(f);
  // Kept as text, since it is only compared with the same query at the end; the number itself does
  // not matter.
  const std::string docs = f.one("SELECT COUNT(*) FROM documents");
  struct Case {
    // Field is the form input that receives the bad value, and message is the exact text expected,
    // label included. The lengths lie beyond their limits: 21 characters against 20, and 100,000
    // against 5,000.
    std::string slug, field, value, message;
  } cases[] = {
      {"inspection-48h", "extra_date", "2025-02-30", "Date: enter a date as YYYY-MM-DD."},
      {"inspection-48h", "extra_time", std::string(21, '9'), "Time: at most 20 characters, please."},
      {"general", "extra_message", std::string(100'000, 'm'), "Message: at most 5000 characters, please."},
      {"general", "extra_message", "Bad\xFF\xFE",
       "Message: holds characters that could not be read. Please type it again."},
  };
  for (const auto& c : cases)
    for (bool send : {false, true}) {
      // Starts from a form with a good date and time, then puts the bad value in. The order
      // matters: set earlier, a bad extra_date or extra_time would be replaced by the good one and
      // nothing would be refused.
      http::Values v;
      v.Set("tenancy_id", w.tenancy);
      v.Set("extra_date", "2025-03-06");
      v.Set("extra_time", "09:05");
      v.Set(c.field, c.value);
      auto res = send ? w.send(f.A, c.slug, v.Encode()) : w.print(f.A, c.slug, v.Encode());
      // 422 draws the page in the same answer, unlike the redirect for unfilled fields, so the
      // typed text can be shown again without travelling through a URL.
      EXPECT_EQ(res.status, 422) << c.field;
      EXPECT_TRUE(has(res.body, html::Escape(c.message))) << c.field << ": " << c.message;
      // Bytes that are not UTF-8 cannot be repeated on the page, so the echo is checked only for
      // the readable values.
      if (c.value.find('\xFF') == std::string::npos) {
        EXPECT_TRUE(has(res.body, html::Escape(c.value))) << c.field;
      }
    }
  // Checked once after the loop, so it covers all print and send attempts together.
  EXPECT_TRUE(f.mail->mails.empty());
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM documents"), docs);
}

inline void sendCases(lettertest::Harness& f) {
  World w(f);
  const std::string post = form({{"tenancy_id", w.tenancy}, {"extra_date", "2025-03-06"}, {"extra_time", "09:05"}});
  auto res = w.send(f.A, "inspection-48h", post);
  ASSERT_EQ(res.status, 303);
  EXPECT_EQ(res.headers.Get("Location"),
            "/app/templates/inspection-48h/fill?tenancy_id=" + w.tenancy + "&flash=flash.email_sent_with_pdf");
  // An ASSERT, because the next line takes the first mail and would read past an empty list.
  ASSERT_EQ(f.mail->mails.size(), 1u);
  const auto& m = f.mail->mails[0];
  EXPECT_EQ(m.to, "aroha@example.com");
  EXPECT_EQ(m.cc, f.one("SELECT email FROM owners WHERE id = '" + f.A + "'"));
  EXPECT_EQ(m.replyTo, "ll+kp7@tallowbrook.test");
  EXPECT_EQ(m.subject, "Property Inspection Notice - 12 Rata Street, Nelson");
  // Twenty characters: the greeting (17), two line breaks and the first letter of the text. This
  // shows that nothing stands before the greeting.
  EXPECT_EQ(m.text.substr(0, 20), "Dear Aroha Smith,\n\nT");
  EXPECT_TRUE(has(m.text, "Date: 06/03/2025\nTime: 9:05 a.m."));
  ASSERT_EQ(m.files.size(), 1u);
  EXPECT_EQ(m.files[0].Filename, "48-Hour Inspection Notice - 12 Rata Street, Nelson.pdf");
  // The text is read back out of the attachment, so this proves that the PDF holds the filled
  // letter and not only that a file was attached.
  auto pdf = pdftest::inspect(m.files[0].Data);
  EXPECT_TRUE(has(pdf.text, "Time: 9:05 a.m.")) << pdf.text;
  EXPECT_EQ(pdf.check, 0);
  // The filed document has the hash of the attachment: what is kept on record is byte for byte
  // what the tenant received.
  EXPECT_EQ(f.one("SELECT sha256 FROM documents WHERE owner_id = '" + f.A + "' AND doc_type = 'correspondence'"),
            handler::sha256Hex(m.files[0].Data));
  const std::string key = f.one("SELECT message_key FROM sent_emails WHERE to_email = 'aroha@example.com'");
  // The key joins letter, tenancy and a 13-digit number; the pattern checks the number's length,
  // not its value.
  EXPECT_TRUE(std::regex_match(key, std::regex("^comm-template:inspection-48h:" + w.tenancy + ":\\d{13}$"))) << key;
  EXPECT_EQ(w.count("SELECT COUNT(*) FROM crm_log WHERE entry_type = 'email'"), 1);
  // Cut at 41 characters, the length of the heading and its two line breaks; the text of the
  // letter follows.
  EXPECT_EQ(f.one("SELECT body FROM crm_log WHERE entry_type = 'email'").substr(0, 41),
            "[Email sent: 48-Hour Inspection Notice]\n\n");

  // Refusals before anything is written: no e-mail on file, unfilled fields, another owner.
  const long long docs = w.count("SELECT COUNT(*) FROM documents");
  const std::string silent = w.add(f.A, "5 Totara Road", "Nelson", "NZ", "Wiremu", "", 45000, "weekly");
  EXPECT_EQ(lettertest::flashOf(
                w.send(f.A, "inspection-48h",
                       form({{"tenancy_id", silent}, {"extra_date", "2025-03-06"}, {"extra_time", "09:05"}}))),
            "ERR:flash.no_email_on_file");
  EXPECT_EQ(lettertest::unq(lettertest::flashOf(w.send(f.A, "general", form({{"tenancy_id", w.tenancy}})))),
            "ERR:Please fill in all fields before sending: [Your message here]");
  // Owner B posts a form that worked for A. As the tenancy is not B's, no tenant is filled in, and
  // the answer is the one for a missing address, which does not reveal that the tenancy exists.
  EXPECT_EQ(lettertest::flashOf(w.send(f.B, "inspection-48h", post)), "ERR:flash.no_email_on_file");
  EXPECT_EQ(w.count("SELECT COUNT(*) FROM documents"), docs);
  EXPECT_EQ(f.mail->mails.size(), 1u);

  // The transport refuses: the error is shown, nothing is logged or recorded as sent.
  f.mail->refuse = true;
  // The letter itself is complete, so it gets past the earlier refusals and fails only at the
  // transport.
  auto failed = w.send(f.A, "general", form({{"tenancy_id", w.tenancy}, {"extra_message", "The gutters."}}));
  EXPECT_EQ(lettertest::unq(lettertest::flashOf(failed)), "ERR:Email failed: rec: refused");
  // Both counts are still 1 from the first send; a failed one must not leave a trace that reads as
  // sent.
  EXPECT_EQ(w.count("SELECT COUNT(*) FROM crm_log"), 1);
  EXPECT_EQ(w.count("SELECT COUNT(*) FROM sent_emails"), 1);
  // Reset before the next send, which has to go through.
  f.mail->refuse = false;

  // Without a document store the letter still goes, unsaved, and says so.
  f.h.DocumentStore = nullptr;
  // No ERR: prefix: the mail went out, and only the filing was skipped, which the owner is told.
  EXPECT_EQ(lettertest::flashOf(w.send(f.A, "general", form({{"tenancy_id", w.tenancy}, {"extra_message", "Hi."}}))),
            "flash.email_sent_unsaved");
  EXPECT_EQ(f.mail->mails.back().text,
            "Dear Aroha Smith,\n\nHi.\n\nIf you have any questions, please feel free to "
            "contact me.\n\nKind regards,\nJo Bloggs");
}

inline void customCases(lettertest::Harness& f) {
  World w(f);
  // Posts to a custom letter's route; the id is passed as the path parameter and may be empty, as
  // it is for create.
  auto post = [&](const std::string& owner, lettertest::Harness::Fn fn, const std::string& target,
                  const std::string& id,
                  const std::string& body) { return f.call(fn, owner, "POST", target, id, body); };
  auto refused =
      post(f.A, handler::UICustomTemplateCreate, "/app/templates/custom", "", form({{"title", ""}, {"body", "x"}}));
  // A refused form is drawn again with status 200, while a saved one redirects with 303; the
  // status tells the two apart.
  EXPECT_EQ(refused.status, 200);
  EXPECT_TRUE(has(refused.body, "Title is required"));
  auto created =
      post(f.A, handler::UICustomTemplateCreate, "/app/templates/custom", "",
           form({{"title", "Gutters"}, {"subject", ""}, {"body", "Hi [Tenant Name], see you [Date] at [Time]."}}));
  EXPECT_EQ(created.status, 303);
  // The message sits before the fragment, because what follows the # never reaches the server.
  EXPECT_EQ(created.headers.Get("Location"), "/app/templates?flash=flash.template_created#custom");
  // The redirect does not name the new letter, so its id is read from the database by title.
  const std::string id = f.one("SELECT id::text FROM custom_templates WHERE title = 'Gutters'");
  const std::string base = "/app/templates/custom/" + id;

  auto page = f.call(handler::UICustomTemplateFill, f.A, "GET", base + "/fill?tenancy_id=" + w.tenancy, id);
  ASSERT_EQ(page.status, 200);
  // The inputs follow from the text: the body holds [Date] and [Time], so the page asks for both.
  EXPECT_TRUE(has(page.body, "id=\"extra_date\""));
  EXPECT_TRUE(has(page.body, "id=\"extra_time\""));
  EXPECT_TRUE(has(page.body, "action=\"" + base + "/send\""));
  const std::string values = form({{"tenancy_id", w.tenancy}, {"extra_date", "2025-03-06"}, {"extra_time", "09:05"}});
  auto printed = post(f.A, handler::UICustomTemplatePrint, base + "/print", id, values);
  EXPECT_TRUE(has(printed.body, "Hi Aroha Smith, see you 06/03/2025 at 9:05 a.m.")) << printed.headers.Get("Location");
  auto sent = post(f.A, handler::UICustomTemplateSend, base + "/send", id, values);
  EXPECT_EQ(sent.headers.Get("Location"), base + "/fill?tenancy_id=" + w.tenancy + "&flash=flash.email_sent_with_pdf");
  ASSERT_EQ(f.mail->mails.size(), 1u);
  // The subject was left empty, and the title takes its place, followed by the property.
  EXPECT_EQ(f.mail->mails[0].subject, "Gutters - 12 Rata Street, Nelson");
  // Works without a WHERE because this is the only mail sent so far in this case.
  const std::string key = f.one("SELECT message_key FROM sent_emails");
  // A custom letter appears in the key as custom/ and its id, so it cannot be mistaken for a
  // built-in slug.
  EXPECT_TRUE(std::regex_match(key, std::regex("^comm-template:custom/" + id + ":" + w.tenancy + ":\\d{13}$"))) << key;

  // Owner B: not found everywhere, and nothing changes.
  EXPECT_EQ(f.call(handler::UICustomTemplateEdit, f.B, "GET", base + "/edit", id).status, 404);
  EXPECT_EQ(f.call(handler::UICustomTemplateFill, f.B, "GET", base + "/fill", id).status, 404);
  EXPECT_EQ(post(f.B, handler::UICustomTemplatePrint, base + "/print", id, values).status, 404);
  EXPECT_EQ(post(f.B, handler::UICustomTemplateSend, base + "/send", id, values).status, 404);
  // B's update is answered with an error on the page instead of a 404, so the check reads the
  // body, and the title query below shows that A's letter is unchanged.
  auto update = post(f.B, handler::UICustomTemplateUpdate, base, id, form({{"title", "Mine"}, {"body", "Mine"}}));
  EXPECT_TRUE(has(update.body, "Database error"));
  EXPECT_EQ(f.call(handler::UICustomTemplateDelete, f.B, "DELETE", base, id).status, 404);
  EXPECT_EQ(f.one("SELECT title FROM custom_templates WHERE id = '" + id + "'"), "Gutters");
  auto bLibrary = f.call(handler::UICommTemplates, f.B, "GET", "/app/templates");
  // The library lists only the owner's own letters.
  EXPECT_FALSE(has(bLibrary.body, "Gutters"));

  // A edits, then deletes.
  auto edited =
      post(f.A, handler::UICustomTemplateUpdate, base, id, form({{"title", "Gutters 2"}, {"body", "Hello."}}));
  EXPECT_EQ(edited.headers.Get("Location"), "/app/templates?flash=flash.template_updated#custom");
  EXPECT_TRUE(has(f.call(handler::UICommTemplates, f.A, "GET", "/app/templates").body, "Gutters 2"));
  EXPECT_EQ(f.call(handler::UICustomTemplateDelete, f.A, "DELETE", base, id).status, 200);
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM custom_templates"), "0");
  EXPECT_EQ(f.call(handler::UICustomTemplateDelete, f.A, "DELETE", base, id).status, 404)
      << "a second delete finds nothing";
  // An id that is not well-formed gives the same 404 as an unknown one, not a database error.
  EXPECT_EQ(f.call(handler::UICustomTemplateEdit, f.A, "GET", base + "/edit", "nope").status, 404);
}

}  // namespace tpltest
