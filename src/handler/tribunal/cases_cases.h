// The tribunal case behaviours, written once and run on SQLite (cases_test.cpp) and PostgreSQL
// with row-level security (cases_pg_test.cpp): the register and new-case form, the case page's
// arrears schedule and statistics, the update, damage items, the report, the self-hosted answer
// and owner isolation.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handler/search.h"
#include "handler/tenancies/wizards_env_testing.h"
#include "handler/tribunal/cases.h"
#include "ledger/money_seed_testing.h"
#include "templates/search_picker.h"

namespace tribunaltest {

using ::testing::HasSubstr;
using ::testing::Not;
using wizardtest::Fields;
using wizardtest::kA;
using wizardtest::kB;

inline std::string location(const http::Response& r) { return r.headers.Get("Location"); }

// 2025-02-03 11:00 in New Zealand.
inline const runtime::TimePoint kToday =
    std::chrono::sys_days{std::chrono::year{2025} / 2 / 2} + std::chrono::hours{22};

// Seeding helpers write rows straight through SQL, while newCase and on go through the handlers
// themselves. start must come first, because the dates and day counts the cases expect are worked
// out from kToday.
struct Env : wizardtest::Env {
  // The pinned instant is still 2025-02-02 in UTC but already 2025-02-03 in New Zealand, so a date
  // taken from UTC instead of the property's jurisdiction shows up as one day early in the checks
  // on filed_at and damage_date.
  void start(store::Store* s) {
    init(s);
    clock.Set(kToday);
  }
  // Running inside WithOwner matters on PostgreSQL, where row-level security decides by owner
  // which rows a statement can reach.
  void exec(const std::string& owner, const std::string& sql, store::Args args) {
    db->WithOwner(owner, [&](store::Querier& q) { q.Exec(sql, args); });
  }
  // Gives the id of a tenancy with its own new property. No end date is set, so it counts as
  // current until a case updates it, and it has no rent until rent() is called.
  std::string tenancyAt(const std::string& owner, const std::string& address, const std::string& city,
                        const std::vector<std::string>& tenants, const std::string& start,
                        const std::string& country = "NZ", const std::string& state = "") {
    std::string prop = runtime::New(), id = runtime::New();
    exec(owner,
         "INSERT INTO properties (id, owner_id, title_owner_id, address_line1, city, country, state) VALUES ($1::uuid, "
         "$2::uuid, $2::uuid, $3, $4, $5, NULLIF($6, ''))",
         {prop, owner, address, city, country, state});
    // The first name becomes the tenancy's tenant_id; an empty list stores NULL there and writes
    // no tenancy_tenants rows.
    std::vector<std::string> ids;
    for (const auto& n : tenants) ids.push_back(tenant(owner, n));
    exec(owner,
         "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) VALUES ($1::uuid, "
         "$2::uuid, $3::uuid, NULLIF($4, '')::uuid, $5::date, NOW())",
         {id, owner, prop, ids.empty() ? std::string() : ids[0], start});
    // Each tenant is linked, the first one included, since the tenant_id column alone does not
    // make a name appear on the form. ON CONFLICT lets the same tenant id come up twice in the
    // list.
    for (const auto& t : ids)
      exec(owner,
           "INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ($1::uuid, $2::uuid, $3::uuid) "
           "ON CONFLICT DO NOTHING",
           {id, t, owner});
    return id;
  }
  std::string propertyOf(const std::string& tenancy) {
    return text("SELECT property_id::text FROM tenancies WHERE id = $1::uuid", {tenancy});
  }
  // Rent is seeded per property, not per tenancy, hence the lookup. The amount is in cents: 50000
  // is $500 a week.
  void rent(const std::string& owner, const std::string& tenancy, const std::string& from, int weekly) {
    const std::string property = propertyOf(tenancy);
    db->WithOwner(owner, [&](store::Querier& q) { moneyseed::rent(q, owner, property, from, weekly); });
  }
  void pay(const std::string& owner, const std::string& tenancy, const std::string& date, int cents) {
    db->WithOwner(owner, [&](store::Querier& q) { moneyseed::payment(q, owner, tenancy, date, cents, "rent"); });
  }
  // The acceptance fixture: weekly $500 from 2025-01-06, paid 01-06 $500, 01-16 $500, 01-20 $250.
  std::string rataStreet(const std::string& owner) {
    // Tia Roa is given twice and ahead of Ana Ngata on purpose: the pages must show "Ana Ngata &
    // Tia Roa", which proves both the sorting and the removal of duplicates.
    std::string t = tenancyAt(owner, "12 Rata Street", "Wellington", {"Tia Roa", "Ana Ngata", "Tia Roa"}, "2025-01-06");
    rent(owner, t, "2025-01-06", 50000);
    // The three payments come to $1,250 against five periods of $500 due from 01-06 to 02-03. They
    // cover the first two periods and half of the third, leaving running balances of 0, 0, -$250,
    // -$750 and -$1,250.
    pay(owner, t, "2025-01-06", 50000);
    pay(owner, t, "2025-01-16", 50000);
    pay(owner, t, "2025-01-20", 25000);
    return t;
  }
  // Creates the case through the handler and reads its id from the last path segment of the
  // redirect. The check is an EXPECT because ASSERT cannot be used in a function that returns a
  // value; with no Location, npos + 1 wraps to 0 and the id comes back empty. The notes carry
  // spaces so that a caller can check they are trimmed.
  std::string newCase(const std::string& owner, const std::string& tenancy, const std::string& type = "rent_arrears") {
    auto r = call(handler::UITribunalCreate, owner, "POST",
                  {{"tenancy_id", tenancy}, {"case_type", type}, {"notes", " n "}});
    EXPECT_EQ(r.status, 303) << r.body;
    std::string loc = location(r);
    return loc.substr(loc.rfind('/') + 1);
  }
  // Calls a handler directly, without a router, so the path parameters a route would supply are
  // added by hand. Use it for routes with a case id. Fields travel in the query string for GET and
  // as a form body for any other method.
  http::Response on(wizardtest::Fn fn, const std::string& owner, const std::string& method, const std::string& id,
                    const Fields& f = {}, const std::string& item = "") {
    http::Request r;
    http::Values v;
    for (const auto& [k, val] : f) v.Add(k, val);
    http::SetTarget(r, method == "GET" && !f.empty() ? "/x?" + v.Encode() : "/x");
    r.method = method;
    r.ctx.ownerID = owner;
    r.ctx.locale = "en";
    if (method != "GET") {
      r.body = v.Encode();
      r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    }
    r.params.emplace_back("id", id);
    if (!item.empty()) r.params.emplace_back("item_id", item);
    http::Response res;
    fn(h, r, res);
    return res;
  }
};

// The HTML of the table row whose first cell holds text.
inline std::string rowWith(const std::string& body, const std::string& text) {
  // The angle brackets make the text match a whole cell, so a date inside a longer text does not
  // count. The first match in the page wins, whichever column it is in. A missing row gives an
  // empty string, which fails a HasSubstr check but would satisfy a negated one.
  size_t p = body.find(">" + text + "<");
  if (p == std::string::npos) return "";
  size_t from = body.rfind("<tr", p), to = body.find("</tr>", p);
  return body.substr(from, to - from);
}

// One long scenario whose steps build on each other: the damage items, the filed status and the
// case id are all used further down. It needs an empty database, as some checks count whole
// tables.
inline void caseCases(Env& e) {
  const std::string rata = e.rataStreet(kA);
  const std::string au = e.tenancyAt(kA, "3 Bay Rd", "Sydney", {"Sam"}, "2025-01-06", "AU", "NSW");
  const std::string theirs = e.tenancyAt(kB, "9 Side Rd", "Napier", {"Bea"}, "2025-01-06");

  // Ended seven months before today: not offered; five months: offered; no tenant: so labelled.
  const std::string ended7 = e.tenancyAt(kA, "7 Old Rd", "Napier", {"Sev"}, "2023-01-01");
  const std::string ended5 = e.tenancyAt(kA, "5 Old Rd", "Napier", {"Gone"}, "2023-01-01");
  // Only the link row goes; tenant_id still points at the tenant. The label "no tenant" expected
  // below therefore shows that names are read from tenancy_tenants.
  e.exec(kA, "DELETE FROM tenancy_tenants WHERE tenancy_id = $1::uuid", {ended5});
  // Six months before 2025-02-03 is 2024-08-03. An end on 2024-07-02 falls before that limit and
  // one on 2024-09-03 after it.
  e.exec(kA, "UPDATE tenancies SET end_date = '2024-07-02' WHERE id = $1::uuid", {ended7});
  e.exec(kA, "UPDATE tenancies SET end_date = '2024-09-03' WHERE id = $1::uuid", {ended5});
  // The new-case form offers the owner's NZ tenancies only, tenants sorted and distinct.
  auto form = e.call(handler::UITribunalNew, kA, "GET", {{"tenancy_id", rata}});
  ASSERT_EQ(form.status, 200);
  EXPECT_THAT(form.body, HasSubstr("12 Rata Street, Wellington - Ana Ngata &amp; Tia Roa"));
  EXPECT_THAT(form.body, HasSubstr("value=\"" + rata + "\" selected"));
  EXPECT_THAT(form.body, Not(HasSubstr("3 Bay Rd")));
  EXPECT_THAT(form.body, Not(HasSubstr("9 Side Rd")));
  EXPECT_THAT(form.body, Not(HasSubstr("7 Old Rd")));
  EXPECT_THAT(form.body, HasSubstr("5 Old Rd, Napier - no tenant"));
  // Byte order puts "12" before "5" because '1' sorts below '5'; a numeric order would reverse
  // them.
  EXPECT_LT(form.body.find("12 Rata Street"), form.body.find("5 Old Rd")) << "by address line, byte order";

  // Create: an AU tenancy, another owner's and a malformed id are 404; empty fields 400.
  EXPECT_EQ(e.call(handler::UITribunalCreate, kA, "POST", {{"tenancy_id", au}, {"case_type", "damage"}}).status, 404);
  EXPECT_EQ(e.call(handler::UITribunalCreate, kA, "POST", {{"tenancy_id", theirs}, {"case_type", "damage"}}).status,
            404);
  EXPECT_EQ(e.call(handler::UITribunalCreate, kA, "POST", {{"tenancy_id", "x"}, {"case_type", "damage"}}).status, 404);
  EXPECT_EQ(e.call(handler::UITribunalCreate, kA, "POST", {{"tenancy_id", rata}}).status, 400);
  // None of the refused requests may leave a row behind.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tribunal_cases"), 0);
  const std::string id = e.newCase(kA, rata);
  EXPECT_EQ(e.text("SELECT status || '|' || notes FROM tribunal_cases WHERE id = $1::uuid", {id}), "draft|n");

  // The register.
  auto list = e.call(handler::UITribunalList, kA, "GET");
  ASSERT_EQ(list.status, 200);
  EXPECT_THAT(list.body, HasSubstr("Ana Ngata &amp; Tia Roa"));
  EXPECT_THAT(list.body, HasSubstr("Rent arrears"));
  EXPECT_THAT(list.body, HasSubstr(">Draft<"));

  // The case page: schedule rows, colours and the statistics of the one definition.
  auto page = e.on(handler::UITribunalView, kA, "GET", id);
  ASSERT_EQ(page.status, 200) << page.body;
  const std::string b = page.body;
  EXPECT_THAT(rowWith(b, "2025-01-06"), HasSubstr("bg-green-50"));
  EXPECT_THAT(rowWith(b, "2025-01-06"), HasSubstr("on time"));
  EXPECT_THAT(rowWith(b, "2025-01-13"), HasSubstr("+3d"));
  EXPECT_THAT(rowWith(b, "2025-01-13"), HasSubstr("bg-amber-50"));
  // Half paid, so the row is amber rather than red. Its lateness keeps running up to today: 01-20
  // to 02-03 is 14 days.
  const std::string partial = rowWith(b, "2025-01-20");
  EXPECT_THAT(partial, HasSubstr("$250"));
  EXPECT_THAT(partial, HasSubstr("+14d"));
  EXPECT_THAT(partial, HasSubstr("-$250"));
  EXPECT_THAT(partial, HasSubstr("bg-amber-50"));
  EXPECT_THAT(partial, HasSubstr("text-red-700\">-<"));
  EXPECT_THAT(rowWith(b, "2025-01-27"), HasSubstr("-$750"));
  EXPECT_THAT(rowWith(b, "2025-01-27"), HasSubstr("bg-red-50"));
  // The period due today is in the schedule and its running balance, but not in the arrears total,
  // which is why this row shows -$1,250 while the page reports $750.
  EXPECT_THAT(rowWith(b, "2025-02-03"), HasSubstr("-$1,250"));
  EXPECT_THAT(rowWith(b, "2025-02-03"), HasSubstr("bg-red-50"));
  // Four periods fall due before today. They are 0, 3, 14 and 7 days late: 24 / 4 gives the
  // average of 6.0, the longest is 14, and one on time out of four is 25%. The expected 2 payments
  // match the fully paid periods, not the three payments seeded.
  for (const char* s : {"$750 in arrears", ">2</strong> payments received", "6.0 days", "14 days", ">25%<", "3 late"})
    EXPECT_THAT(b, HasSubstr(s)) << s;

  // Damage items: the acceptance carpet, a fully depreciated one, a refused date.
  auto add = [&](const Fields& f) { return e.on(handler::UITribunalDamageAdd, kA, "POST", id, f); };
  // The order of the fields matters, as the next item changes them by index. The claim starts from
  // 5/20 of $2,500, which is $625. From 2017-03-15 to 2024-03-15 is 2,557 days, or 7.0007 years of
  // 365.25 days, so slightly less than 30% of the ten-year life remains: 18746 cents rather than a
  // flat 18750.
  Fields carpet{{"description", "Lounge carpet"}, {"item_type", "carpet"},
                {"useful_life_years", "10"},      {"install_date", "2017-03-15"},
                {"damage_date", "2024-03-15"},    {"total_quantity", "20"},
                {"damaged_quantity", "5"},        {"replacement_cost_dollars", "$2,500"}};
  auto added = add(carpet);
  EXPECT_EQ(location(added), "/app/tribunal/" + id + "?flash=flash.damage_item_added");
  EXPECT_EQ(e.count("SELECT calculated_claim_cents FROM tribunal_damage_items WHERE description = 'Lounge carpet'"),
            18746);
  Fields old = carpet;
  old[0].second = "Old blinds";
  // Index 3 is install_date. Ten years from 2012-06-01 end well before the damage in 2024, so
  // nothing of the item's life is left.
  old[3].second = "2012-06-01";
  ASSERT_EQ(add(old).status, 303);
  const long long before = e.count("SELECT COUNT(*) FROM tribunal_damage_items");
  // Each pair spoils one field of an otherwise valid carpet, so the refusal can only come from
  // that value: a day that does not exist, a wrong date format, an exponent and a negative amount.
  for (const auto& [field, value] :
       std::vector<std::pair<std::string, std::string>>{{"damage_date", "2024-02-30"},
                                                        {"install_date", "15/03/2017"},
                                                        {"replacement_cost_dollars", "1e3"},
                                                        {"replacement_cost_dollars", "-5"}}) {
    Fields bad = carpet;
    for (auto& [k, v] : bad)
      if (k == field) v = value;
    EXPECT_EQ(location(add(bad)), "/app/tribunal/" + id + "?flash=ERR:flash.tribunal_bad_input") << value;
  }
  // A refused item must not be stored, not even in part.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tribunal_damage_items"), before);
  // A missing damage date becomes the property's today, and an unreadable useful life falls back
  // to 20 years for this door. Neither is refused, unlike the malformed dates and amounts above.
  Fields noDate{{"description", "Door"},
                {"item_type", "door"},
                {"replacement_cost_dollars", "100"},
                {"useful_life_years", "x"}};
  ASSERT_EQ(add(noDate).status, 303);
  EXPECT_EQ(
      e.text(
          "SELECT damage_date::text || '|' || useful_life_years FROM tribunal_damage_items WHERE description = 'Door'"),
      "2025-02-03|20");
  page = e.on(handler::UITribunalView, kA, "GET", id);
  EXPECT_THAT(page.body, HasSubstr("7.0 yrs old · 3.0 yrs remaining of 10"));
  EXPECT_THAT(page.body, HasSubstr("fully depreciated"));
  EXPECT_THAT(page.body, HasSubstr("$187.46"));

  // The update: a stage stamps its date with the property's today; a bad amount changes nothing.
  auto upd = e.on(handler::UITribunalUpdate, kA, "POST", id,
                  {{"status", "filed"}, {"amount_awarded_dollars", "19.99"}, {"bond_ordered_to_landlord", "on"}});
  EXPECT_EQ(location(upd), "/app/tribunal/" + id + "?flash=flash.case_updated");
  // 19.99 has to arrive as exactly 1999 cents; multiplying it by 100 in floating point and
  // truncating would give 1998.
  EXPECT_EQ(e.text("SELECT filed_at::text || '|' || amount_awarded_cents FROM tribunal_cases WHERE id = $1::uuid",
                   {id}),
            "2025-02-03|1999");
  // The status sent along is valid, so finding "filed" afterwards proves that the bad amount stops
  // the whole update and not just its own column.
  auto bad = e.on(handler::UITribunalUpdate, kA, "POST", id, {{"status", "closed"}, {"amount_awarded_dollars", "abc"}});
  EXPECT_EQ(location(bad), "/app/tribunal/" + id + "?flash=ERR:flash.tribunal_bad_input");
  EXPECT_EQ(e.text("SELECT status FROM tribunal_cases WHERE id = $1::uuid", {id}), "filed");

  // The report.
  auto report = e.on(handler::UITribunalReport, kA, "GET", id);
  ASSERT_EQ(report.status, 200);
  EXPECT_THAT(report.body, HasSubstr("Total rent arrears: <span class=\"text-red-700\">$750"));
  EXPECT_THAT(report.body, HasSubstr("Rent arrears Claim"));

  // Owner B reaches none of it, and nothing changes.
  const std::string item = e.text("SELECT id::text FROM tribunal_damage_items WHERE description = 'Door'");
  // Including updated_at catches a write by the other owner that happens to leave the status as it
  // was.
  const std::string snapshot =
      e.text("SELECT status || updated_at::text FROM tribunal_cases WHERE id = $1::uuid", {id});
  EXPECT_EQ(e.on(handler::UITribunalView, kB, "GET", id).status, 404);
  EXPECT_EQ(e.on(handler::UITribunalReport, kB, "GET", id).status, 404);
  EXPECT_EQ(e.on(handler::UITribunalUpdate, kB, "POST", id, {{"status", "closed"}}).status, 404);
  // The same carpet was accepted for owner A, so this 404 comes from the ownership of the case and
  // not from the input.
  EXPECT_EQ(e.on(handler::UITribunalDamageAdd, kB, "POST", id, carpet).status, 404);
  EXPECT_EQ(e.on(handler::UITribunalDamageDelete, kB, "POST", id, {}, item).status, 404);
  EXPECT_THAT(e.call(handler::UITribunalList, kB, "GET").body, Not(HasSubstr("Rata")));
  EXPECT_EQ(e.text("SELECT status || updated_at::text FROM tribunal_cases WHERE id = $1::uuid", {id}), snapshot);
  // Checked before owner A deletes the item, so its later disappearance is A's doing.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tribunal_damage_items WHERE id = $1::uuid", {item}), 1);
  EXPECT_EQ(location(e.on(handler::UITribunalDamageDelete, kA, "POST", id, {}, item)),
            "/app/tribunal/" + id + "?flash=flash.item_removed_tribunal");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tribunal_damage_items WHERE id = $1::uuid", {item}), 0);
  EXPECT_EQ(e.on(handler::UITribunalDamageDelete, kA, "POST", id, {}, item).status, 404) << "already gone";

  // The self-hosted edition: every route answers 303 to /app/.
  for (auto fn : {handler::UITribunalList, handler::UITribunalNew, handler::UITribunalTenancySearch,
                  handler::UITribunalCreate, handler::UITribunalView, handler::UITribunalReport}) {
    // Built by hand because Env::on does not set selfHosted. The owner and case id are real, so
    // the redirect cannot be mistaken for the answer to an unknown case.
    http::Request r;
    http::SetTarget(r, "/x");
    r.method = "GET";
    r.ctx.ownerID = kA;
    r.ctx.selfHosted = true;
    r.params.emplace_back("id", id);
    http::Response res;
    fn(e.h, r, res);
    EXPECT_EQ(res.status, 303);
    EXPECT_EQ(location(res), "/app/");
  }
}

// Past html::kPickerListMax tenancies a case may be about, the new-case form's tenancy is a
// type-ahead search of them (New Zealand properties', current or ended in the last six months, by
// address or tenant name, the owner's only); the preselected one is its choice and posts as before.
inline void newCasePickerCases(Env& e) {
  std::vector<std::string> ids;
  for (long i = 0; i < html::kPickerListMax; ++i)
    ids.push_back(e.tenancyAt(kA, std::to_string(100 + i) + " Totara St", "Napier", {"Renter " + std::to_string(i)},
                              "2025-01-06"));
  // Neither of these two, nor owner B's tenancy, may count towards the limit or turn up in a
  // search. Otherwise the first form below would already have switched to the picker.
  const std::string au = e.tenancyAt(kA, "1 Bay Rd", "Sydney", {"Sam Bay"}, "2025-01-06", "AU", "NSW");
  const std::string ended = e.tenancyAt(kA, "7 Old Rd", "Napier", {"Sev Old"}, "2023-01-01");
  e.exec(kA, "UPDATE tenancies SET end_date = '2024-07-02' WHERE id = $1::uuid", {ended});
  e.tenancyAt(kB, "9 Side Rd", "Napier", {"Bea Side"}, "2025-01-06");
  auto form = [&](const Fields& query = {}) {
    auto res = e.call(handler::UITribunalNew, kA, "GET", query);
    EXPECT_EQ(res.status == 0 ? 200 : res.status, 200);
    return res.body;
  };
  // Exactly kPickerListMax tenancies still give a plain select.
  std::string b = form();
  EXPECT_THAT(b, HasSubstr("<select id=\"tenancy_id\""));
  EXPECT_THAT(b, HasSubstr("139 Totara St, Napier - Renter 39"));  // the non-NZ one does not count
  EXPECT_THAT(b, Not(HasSubstr("data-search-picker")));

  // One more tenancy tips the form over to the search. Its two tenants also serve the search by
  // name below.
  ids.push_back(e.tenancyAt(kA, "999 Last St", "Napier", {"Ana Last", "Tia Last"}, "2025-01-06"));
  b = form({{"tenancy_id", ids[4]}});
  EXPECT_THAT(b, Not(HasSubstr("<select id=\"tenancy_id\"")));
  // In picker mode the other tenancies are not written into the page; only the preselected "Renter
  // 4" appears, as the value of a hidden input.
  EXPECT_THAT(b, Not(HasSubstr("Totara St, Napier - Renter 3")));
  EXPECT_THAT(b, HasSubstr("data-search-url=\"/app/tribunal/tenancies/search\" data-field=\"tenancy_id\""));
  EXPECT_THAT(b,
              HasSubstr("name=\"tenancy_id\" value=\"" + ids[4] + "\"><span>104 Totara St, Napier - Renter 4</span>"));
  EXPECT_THAT(b, HasSubstr("/static/search-picker.js"));
  // Preselecting a tenancy that a case may not be about is ignored: the form still loads, but
  // without a chosen value.
  for (const std::string& other : {au, ended})
    EXPECT_THAT(form({{"tenancy_id", other}}), Not(HasSubstr("type=\"hidden\" name=\"tenancy_id\"")));

  auto search = [&](const std::string& owner, const std::string& q) {
    return e.call(handler::UITribunalTenancySearch, owner, "GET", {{"q", q}}).body;
  };
  EXPECT_THAT(search(kA, "tia last"),
              HasSubstr("\"id\":\"" + ids.back() + "\",\"name\":\"999 Last St, Napier - Ana Last \\u0026 Tia Last\""));
  EXPECT_THAT(search(kA, "104 Totara"), HasSubstr(ids[4]));
  // Each of these searches matches a tenancy that exists but is barred: by country, by end date,
  // and by owner. The answer is an empty array with its newline, not an error.
  EXPECT_EQ(search(kA, "Sam Bay"), "[]\n");
  EXPECT_EQ(search(kA, "Old Rd"), "[]\n");
  EXPECT_EQ(search(kB, "Totara"), "[]\n");
  EXPECT_THAT(search(kB, "Side"), HasSubstr("9 Side Rd"));
  const std::string all = search(kA, "Totara");
  std::size_t hits = 0;
  // Counts results by their "id" keys. All the Totara St tenancies match, so the exact count shows
  // the cap at work; this relies on kPickerListMax being no smaller than kSearchResults.
  for (auto at = all.find("\"id\""); at != std::string::npos; at = all.find("\"id\"", at + 1)) ++hits;
  EXPECT_EQ(hits, static_cast<std::size_t>(handler::kSearchResults));

  const std::string made = e.newCase(kA, ids[4]);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tribunal_cases WHERE id = $1::uuid", {made}), 1);
}

}  // namespace tribunaltest
