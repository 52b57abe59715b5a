// The notice pages on a store of either database: notices_test.cpp runs these on SQLite,
// notices_pg_test.cpp on PostgreSQL with row-level security.
#pragma once
#include <gtest/gtest.h>

#include "handler/documents/letters_cases.h"
#include "handler/tenancies/notices.h"
#include "jurisdiction/service.h"
#include "ledger/money_seed_testing.h"
#include "templates/html.h"

namespace noticetest {

// 2025-03-10 12:00 in New Zealand (Monday), 07:00 in Perth.
inline const runtime::TimePoint kMonday =
    std::chrono::sys_days{std::chrono::year{2025} / 3 / 9} + std::chrono::hours{23};

// Test fixture for the notice pages. The constructor sets the clock and owner A's contact details,
// tenancyIn and fixedTerm seed rows straight into the store, and termination, ftn, welcome, breach
// and entry each send one request to their page as a given owner. The clock and the mails belong
// to the fixture, so a case that moves the clock leaves it moved for whatever runs next on the
// same Harness.
struct Harness : lettertest::Harness {
  Harness(store::Store& d, std::string a, std::string b) : lettertest::Harness(d, std::move(a), std::move(b)) {
    clock.Set(kMonday);
    // The letters print the owner's phone and company ("Owner Ltd<br>021 555 0100" on the
    // termination letter, "Olive Owner - Owner Ltd" on the welcome letter), so owner A gets both
    // here. Owner B is left as seeded and serves as the stranger whose requests must end in 404.
    db.WithAdmin([&](store::Querier& q) {
      q.Exec("UPDATE owners SET phone = '021 555 0100', company_name = 'Owner Ltd' WHERE id = $1::uuid", {A});
    });
  }

  // A tenancy of owner A at a property in the country and state, with its tenants (the first the
  // primary one).
  // No tenants: the tenancy's one tenant is unlinked from it.
  std::string tenancyIn(const std::string& country, const std::string& state, std::vector<std::string> tenants) {
    // Read before the placeholder is added: after the push_back the list is no longer empty and
    // the wish for no tenants would be lost. The placeholder is needed because the tenancy row
    // below takes ids[0] as its tenant.
    const bool none = tenants.empty();
    if (none) tenants.push_back("Unlinked");
    std::string prop = runtime::New(), id = runtime::New();
    std::vector<std::string> ids;
    db.WithAdmin([&](store::Querier& q) {
      // NULLIF stores an empty country or state as NULL, so a case passing "" tests a property
      // whose state was not filled in, not one holding an empty text. Other values go in as given,
      // padding and case included, which the " nsw " and "qld" cases of entryCases rely on.
      q.Exec(
          "INSERT INTO properties (id, owner_id, address_line1, city, country, state) VALUES ($1::uuid, $2::uuid, "
          "'7 Notice Rd', 'Napier', NULLIF($3, ''), NULLIF($4, ''))",
          {prop, A, country, state});
      for (const auto& name : tenants) {
        ids.push_back(runtime::New());
        q.Exec("INSERT INTO tenants (id, owner_id, full_name, email) VALUES ($1::uuid, $2::uuid, $3, $4)",
               {ids.back(), A, name, "t" + std::to_string(ids.size()) + "@example.com"});
      }
      // The first name becomes the tenancy's own tenant_id, which makes it the primary tenant. The
      // start date is fixed at 1 January 2024, the day welcomeCases expects to read back, and no
      // end date is given, so the tenancy is periodic until fixedTerm sets one.
      q.Exec(
          "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $2::uuid, "
          "$3::uuid, $4::uuid, '2024-01-01')",
          {id, A, prop, ids[0]});
      // Each tenant, the primary one included, is linked through tenancy_tenants. ON CONFLICT DO
      // NOTHING lets a link that already exists stand instead of failing the seeding.
      for (const auto& t : ids)
        q.Exec(
            "INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ($1::uuid, $2::uuid, $3::uuid) "
            "ON CONFLICT DO NOTHING",
            {id, t, A});
      // Runs last, once the links are in, and takes them out again. The tenancy's tenant_id still
      // points at the placeholder, yet the pages must print "(no tenants on record)", so these
      // cases also show that the names are read from the links.
      if (none) q.Exec("DELETE FROM tenancy_tenants WHERE tenancy_id = $1::uuid", {id});
    });
    // The tenancy's id alone goes back to the caller. fixedTerm has to look up the owner and the
    // property again before it can add rents.
    return id;
  }

  http::Response termination(const std::string& owner, const std::string& id, const std::string& body = "") {
    // An empty body makes the request a GET and anything else a POST; the other page helpers
    // follow the same rule. A post with no content therefore needs at least one named field with a
    // blank value, as welcomeCases does with parking_info. The id goes in twice, in the path and
    // as call's own argument.
    return call(handler::UITerminationNotice, owner, body.empty() ? "GET" : "POST",
                "/app/tenancies/" + id + "/termination-notice", id, body);
  }
  // A fixed term to `end` (empty: periodic) with rents (date, weekly cents) paid by `frequency`
  // (`centsPerPeriod` a period as set; 0: the weekly figure converted).
  std::string fixedTerm(const std::string& country, const std::string& state, const std::string& end,
                        std::vector<std::pair<std::string, long long>> rent = {},
                        const std::string& frequency = "weekly", long long centsPerPeriod = 0) {
    // Builds on tenancyIn with one fixed tenant, Fay Tenant, whose name the mail cases expect in
    // the flash after sending. The end date and the rents are added to that tenancy in a second
    // step.
    const std::string id = tenancyIn(country, state, {"Fay Tenant"});
    db.WithAdmin([&](store::Querier& q) {
      // An empty end becomes NULL before the cast to date, since '' is no valid date in
      // PostgreSQL. NULL is what makes the tenancy periodic, the state in which the fixed-term
      // page redirects instead of showing a form.
      q.Exec("UPDATE tenancies SET end_date = NULLIF($1, '')::date WHERE id = $2::uuid", {end, id});
      std::string owner, property;
      // Rent rows hang on the property and its owner, not on the tenancy, so both ids are read
      // back from the row just seeded.
      q.QueryRow("SELECT owner_id::text, property_id::text FROM tenancies WHERE id = $1::uuid", {id})
          .Scan(owner, property);
      // cents is a weekly figure whatever the frequency. With centsPerPeriod 0 it is converted:
      // 50000 a week paid monthly is shown as $2,166.67 (500 x 52 / 12). Pass centsPerPeriod where
      // the amount as set must survive without rounding. An empty list leaves the property without
      // any rent row from here.
      for (const auto& [date, cents] : rent)
        moneyseed::rent(q, owner, property, date, cents, frequency, centsPerPeriod);
    });
    return id;
  }
  http::Response ftn(const std::string& owner, const std::string& id, const std::string& body = "") {
    return call(handler::UIFixedTermNotice, owner, body.empty() ? "GET" : "POST",
                "/app/tenancies/" + id + "/fixed-term-notice", id, body);
  }
  http::Response welcome(const std::string& owner, const std::string& id, const std::string& body = "") {
    return call(handler::UIWelcomeLetter, owner, body.empty() ? "GET" : "POST",
                "/app/tenancies/" + id + "/welcome-letter", id, body);
  }
  http::Response breach(const std::string& owner, const std::string& id, const std::string& body = "") {
    return call(handler::UIBreachNotice, owner, body.empty() ? "GET" : "POST",
                "/app/tenancies/" + id + "/breach-notice", id, body);
  }
  http::Response entry(const std::string& owner, const std::string& id, const std::string& body = "") {
    return call(handler::UIEntryNotice, owner, body.empty() ? "GET" : "POST", "/app/tenancies/" + id + "/entry-notice",
                id, body);
  }
};

using lettertest::form;

// An empty s is found in any body, so a case whose expected message is "" must be skipped rather
// than checked with has. That is why the loops below test *c.message first.
inline bool has(const std::string& body, const std::string& s) { return body.find(s) != std::string::npos; }

// The text of the element with an id ("" when absent).
inline std::string byID(const std::string& body, const std::string& id) {
  // Takes the first element carrying the id and returns what lies between the end of its opening
  // tag and the next tag. Text after a nested tag is therefore cut off, and the result is still
  // HTML-escaped, so expectations are written with &lt; and &amp;.
  auto at = body.find("id=\"" + id + "\"");
  // Absent and empty look alike to the caller. The tables below use this: a date of "" means that
  // the page shows no such element or nothing in it.
  if (at == std::string::npos) return "";
  auto open = body.find('>', at) + 1;
  return body.substr(open, body.find('<', open) - open);
}

// Runs the New Zealand termination page through one tenancy: the blank form, grounds that end on a
// day to leave, the two grounds that need the Tribunal, then tenancies and ids the page must turn
// away. The expected dates assume that the clock still stands at kMonday.
inline void terminationCases(Harness& f) {
  // Zoe is named first although Ann and Bob come before her in the alphabet. The expected "Zoe
  // Primary, Ann Other, Bob Other" thus tells the primary-first order from a plain sort by name.
  const std::string nz = f.tenancyIn("NZ", "", {"Zoe Primary", "Ann Other", "Bob Other"});
  auto get = f.termination(f.A, nz);
  ASSERT_EQ(get.status, 200) << get.body;
  EXPECT_TRUE(has(get.body, "Zoe Primary, Ann Other, Bob Other"));
  EXPECT_TRUE(has(get.body, "value=\"2025-03-10\""));  // the service date defaults to today
  EXPECT_FALSE(has(get.body, "id=\"letter\""));

  // Posts a complete form in which only ground, method and service date vary. extra_details is
  // filled in so that the letter can be checked for carrying the landlord's own text.
  auto post = [&](const std::string& ground, const std::string& method, const std::string& date = "2025-03-10") {
    return f.termination(f.A, nz,
                         form({{"ground", ground},
                               {"service_method", method},
                               {"service_date", date},
                               {"extra_details", "Sale agreement 42"}}));
  };
  auto r = post("periodic_no_cause", "in_person");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(byID(r.body, "letter-date"), "10/03/2025");
  EXPECT_EQ(byID(r.body, "served"), "10/03/2025");
  EXPECT_EQ(byID(r.body, "vacate"), "08/06/2025");  // received 10 March + 90 days
  EXPECT_TRUE(has(r.body,
                  "In accordance with the Residential Tenancies Act 1986, I am giving you written notice to "
                  "terminate this tenancy on the ground of Periodic tenancy, no cause (90 days). The required "
                  "notice period is 90 days."));
  EXPECT_EQ(byID(r.body, "served-line"), "Served in person on 10/03/2025, deemed received 10/03/2025.");
  EXPECT_TRUE(has(r.body, "Sale agreement 42"));
  EXPECT_TRUE(has(r.body, "Owner Ltd<br>021 555 0100"));
  EXPECT_FALSE(has(r.body, "tribunal-warning"));

  // One posted form and its outcome. The day to leave is the deemed receipt plus the ground's
  // notice. Posted on 10 March, the letter counts as received four working days later, on the
  // 14th, and 90 days on is 12 June. Posted on Thursday 17 April, the count skips Good Friday,
  // Easter Monday and 25 April and ends on the 28th; 42 days for owner_family give 9 June. A
  // ground is trimmed before it is looked up but must match in case, so "Owner_family" gives no
  // letter.
  struct Case {
    const char* ground;
    const char* method;
    const char* date;
    const char* vacate;  // "" : no letter
    const char* message;
  } cases[] = {
      {"periodic_no_cause", "post", "2025-03-10", "12/06/2025", ""},
      {"periodic_no_cause", "letterbox", "2025-03-10", "10/06/2025", ""},
      {"periodic_no_cause", "email_late", "2025-03-10", "09/06/2025", ""},
      {"periodic_no_cause", "email", "2025-03-10", "08/06/2025", ""},
      {" owner_family ", "in_person", "2025-03-10", "21/04/2025", ""},
      // Only the Tribunal ends the tenancy on three notices: no day to leave, and the third notice's
      // date is asked for.
      {"persistent_arrears", "in_person", "2025-03-10", "", "Enter the date the third notice was given (YYYY-MM-DD)."},
      {"owner_family", "post", "2025-04-17", "09/06/2025", ""},
      {"Owner_family", "in_person", "2025-03-10", "", ""},
      {"", "in_person", "2025-03-10", "", ""},
      {"periodic_no_cause", "in_person", "2025-03-09", "", "The service date cannot be before today (10/03/2025)."},
      {"periodic_no_cause", "in_person", "10/03/2025", "", "The service date must be a date (YYYY-MM-DD)."},
      {"periodic_no_cause", "pigeon", "2025-03-10", "", "Choose how the notice is served."},
      // Past the statute's Matariki schedule: a count of working days is refused, not guessed.
      {"periodic_no_cause", "letterbox", "2052-12-31", "",
       "New Zealand working days are known to 31/12/2052 only: serve the notice in person, or by e-mail before 17:00, to "
       "date it."},
      {"periodic_no_cause", "in_person", "2060-03-01", "30/05/2060", ""},
  };
  // A refused form still answers 200 with the form on the page, so what tells success from refusal
  // is the letter element and the message, not the status.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ground) + " " + c.method + " " + c.date);
    auto res = post(c.ground, c.method, c.date);
    ASSERT_EQ(res.status, 200);
    EXPECT_EQ(byID(res.body, "vacate"), c.vacate);
    // The letter must be there exactly when a day to leave is expected. Checking both directions
    // catches a refusal that prints a letter all the same.
    EXPECT_EQ(has(res.body, "id=\"letter\""), *c.vacate != '\0');
    EXPECT_EQ(has(res.body, "termination-form"), true);
    if (*c.message) {
      EXPECT_TRUE(has(res.body, c.message)) << res.body.substr(res.body.find("role=\"alert\""), 200);
    }
    // This holds for persistent_arrears too: without the third notice's date there is no letter,
    // and so no Tribunal part.
    EXPECT_FALSE(has(res.body, "tribunal-warning"));
  }

  // Three notices within 90 days (rent overdue, s55(1)(aa); anti-social behaviour, s55A): the letter
  // is the landlord's notice of intention to apply, with the window of 28 days after the third
  // notice, and the Tribunal's part printed in the letter itself.
  struct Tribunal {
    // The 28 days run from the third notice: 3 March gives 31 March, and 10 February gives 10
    // March, the very day of service, which still passes. 9 February ends one day earlier and is
    // refused. The forms are served by post, received on the 14th, so the 10 February case passes
    // only because the window is held against the day of service and not the day of receipt.
    const char* ground;
    const char* third;
    const char* applyBy;  // "" : refused with message
    const char* section;
    const char* message;
  } tribunal[] = {
      {"persistent_arrears", "2025-03-03", "31/03/2025", "section 55(1)(aa) of the Residential Tenancies Act 1986", ""},
      {"antisocial", "2025-02-10", "10/03/2025", "section 55A of the Residential Tenancies Act 1986", ""},
      {"antisocial", "2025-02-09", "", "",
       "The 28 days to apply to the Tribunal after the third notice ended on 09/03/2025."},
      {"antisocial", "2025-03-11", "", "",
       "The third notice must have been given on or before the day this notice is served (10/03/2025)."},
      {"persistent_arrears", "03/03/2025", "", "", "Enter the date the third notice was given (YYYY-MM-DD)."},
  };
  for (const auto& c : tribunal) {
    SCOPED_TRACE(std::string(c.ground) + " " + c.third);
    auto res = f.termination(f.A, nz,
                             form({{"ground", c.ground},
                                   {"third_notice_date", c.third},
                                   {"service_method", "post"},
                                   {"service_date", "2025-03-10"}}));
    ASSERT_EQ(res.status, 200);
    EXPECT_EQ(has(res.body, "id=\"letter\""), *c.applyBy != '\0');
    if (*c.message) {
      // The page prints its messages escaped, so the expected text goes through the same escape
      // before the search. A refused case ends here, since there is no letter whose fields could
      // be checked.
      EXPECT_TRUE(has(res.body, html::Escape(c.message))) << c.message;
      continue;
    }
    EXPECT_EQ(byID(res.body, "apply-by"), c.applyBy);
    // A notice of intention to apply gives no day to leave and no notice period. Were either
    // printed, the landlord would be telling the tenant to go on a date that only the Tribunal can
    // set.
    EXPECT_EQ(byID(res.body, "vacate"), "");
    EXPECT_FALSE(has(res.body, "You must vacate by"));
    EXPECT_FALSE(has(res.body, "The required notice period is"));
    EXPECT_TRUE(has(res.body, "RE: Notice of intention to apply to the Tribunal to end the tenancy"));
    // byID stops at the next tag, so the sentence, the section and the last day must all stand in
    // the element's own text, with no markup between them.
    const std::string warning = byID(res.body, "tribunal-warning");
    EXPECT_TRUE(has(warning, "Only the Tenancy Tribunal can end this tenancy on this ground")) << warning;
    EXPECT_TRUE(has(warning, html::Escape(c.section))) << warning;
    EXPECT_TRUE(has(warning, std::string("by ") + c.applyBy)) << warning;
    // Printed with the letter: nothing hides it from the page's print.
    const size_t at = res.body.find("id=\"tribunal-warning\"");
    EXPECT_EQ(res.body.substr(res.body.rfind('<', at), at - res.body.rfind('<', at)).find("print:hidden"),
              std::string::npos);
    // The form keeps the date as it was typed, in the order year, month, day, while the letter
    // writes dates day first. Posting the page again therefore sends a value the date reader
    // accepts.
    EXPECT_TRUE(has(res.body, "name=\"third_notice_date\" value=\"" + std::string(c.third) + "\""));
  }

  // Victoria: the note, no form, and a post gives no letter.
  const std::string vic = f.tenancyIn("AU", "VIC", {"Vic Tenant"});
  // The same ground, method and date give a letter in New Zealand above, so it is the property's
  // jurisdiction alone that stops this post.
  auto v = f.termination(
      f.A, vic,
      form({{"ground", "periodic_no_cause"}, {"service_method", "in_person"}, {"service_date", "2025-03-10"}}));
  ASSERT_EQ(v.status, 200);
  EXPECT_TRUE(has(v.body, "id=\"non-nz\""));
  EXPECT_FALSE(has(v.body, "termination-form"));
  EXPECT_FALSE(has(v.body, "id=\"letter\""));
  // Australia without a state is Queensland's, not New Zealand's.
  EXPECT_TRUE(has(f.termination(f.A, f.tenancyIn("AU", "", {"Q Tenant"})).body, "id=\"non-nz\""));
  // No tenants on record.
  EXPECT_TRUE(has(f.termination(f.A, f.tenancyIn("NZ", "", {})).body, "(no tenants on record)"));

  // Not the owner's, unknown, not an id.
  EXPECT_EQ(f.termination(f.B, nz).status, 404);
  // An id that does not exist and a text that is no id get the same 404 as another owner's
  // tenancy. The status therefore does not tell a stranger which tenancies exist.
  EXPECT_EQ(f.termination(f.A, runtime::New()).status, 404);
  EXPECT_EQ(f.termination(f.A, "not-a-uuid").status, 404);
  // UUIDs do not depend on case, so the id in capitals must find the same tenancy. The cast to
  // unsigned char is needed because toupper is undefined for negative char values.
  std::string upper = nz;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(f.termination(f.A, upper).status, 200);
}

// Checks the notice of entry: first which Act and notice period each jurisdiction states, then the
// earliest lawful time in New Zealand for each way of serving, and last the reasons with rules of
// their own, repairs and viewings.
inline void entryCases(Harness& f) {
  // country and state are stored as written here and the page has to normalise them: "qld" in
  // small letters and " nsw " with blanks must still find their Acts. Australia without a state is
  // expected to read as Queensland.
  struct Juris {
    const char* country;
    const char* state;
    const char* act;
    const char* period;  // and, where repairs have their own, theirs
  } juris[] = {
      {"AU", "TAS", "Residential Tenancy Act 1997", "24 hours"},
      {"AU", "qld", "Residential Tenancies and Rooming Accommodation Act 2008",
       "7 days, and 48 hours for repairs or maintenance"},
      // stored as typed: still New South Wales
      {"AU", " nsw ", "Residential Tenancies Act 2010", "7 days, and 48 hours for repairs or maintenance"},
      {"AU", "", "Residential Tenancies and Rooming Accommodation Act 2008",
       "7 days, and 48 hours for repairs or maintenance"},
      {"NZ", "", "Residential Tenancies Act 1986", "48 hours, and 24 hours for repairs or maintenance"},
      {"AU", "ACT", "Residential Tenancies Act 1997 (ACT)", "7 days"},
  };
  for (const auto& j : juris) {
    SCOPED_TRACE(std::string(j.country) + "/" + j.state);
    const std::string id = f.tenancyIn(j.country, j.state, {"Tia Tenant"});
    auto r = f.entry(f.A, id);
    ASSERT_EQ(r.status, 200);
    // Entry is two weeks after service, beyond the longest period in the table (7 days), and 24
    // March is a Monday. The letter is thus allowed in each row, and the row tests the wording
    // alone.
    auto letter = f.entry(f.A, id,
                          form({{"entry_reason", "inspection"},
                                {"entry_date", "2025-03-24"},
                                {"entry_from", "10:00"},
                                {"entry_to", "11:00"},
                                {"service_method", "in_person"},
                                {"service_date", "2025-03-10"}}));
    // The comma after the Act's name is part of the check. It makes sure the name ends there,
    // which sets "Residential Tenancies Act 1997 (ACT)" apart from the same title without its
    // suffix.
    EXPECT_TRUE(has(byID(letter.body, "letter-body"), std::string("In accordance with the ") + j.act + ","))
        << byID(letter.body, "letter-body");
    EXPECT_EQ(byID(r.body, "min-notice"), "Statutory minimum notice for entry is " + std::string(j.period) +
                                              ". Serve this notice that far in advance.");
    // Australia offers no post: the form says why.
    EXPECT_EQ(has(r.body, "value=\"post\""), std::string(j.country) != "AU");
    EXPECT_EQ(has(r.body, "id=\"no-post\""), std::string(j.country) == "AU");
  }

  const std::string nz = f.tenancyIn("NZ", "", {"Tia Tenant"});
  // Posts an entry from 10:00 to 12:00, served on 10 March without a time of service. The cases
  // below vary the day, the method and the reason.
  auto post = [&](const std::string& date, const std::string& method, const std::string& reason = "inspection") {
    return f.entry(f.A, nz,
                   form({{"entry_reason", reason},
                         {"entry_date", date},
                         {"entry_from", "10:00"},
                         {"entry_to", "12:00"},
                         {"service_method", method},
                         {"service_date", "2025-03-10"},
                         {"extra_notes", ""}}));
  };
  // The 13th is the first day that works for an inspection served in person on the 10th: with no
  // time given, the 48 hours come out as if counted from the end of that day, so they cover the
  // 11th and the 12th, and entry opens at 08:00 on the next morning.
  auto ok = post("2025-03-13", "in_person");
  ASSERT_EQ(ok.status, 200);
  EXPECT_TRUE(has(ok.body, "id=\"letter\""));
  EXPECT_EQ(
      byID(ok.body, "letter-body"),
      "In accordance with the Residential Tenancies Act 1986, I am giving you at least 48 hours written notice of "
      "my intention to enter the property for the purpose set out below.");
  EXPECT_EQ(byID(ok.body, "purpose"), "Routine inspection");
  EXPECT_EQ(byID(ok.body, "entry-date"), "13/03/2025");
  // Each method moves the earliest day by its deemed receipt. Post sent on the 10th arrives on the
  // 14th, 48 hours cover the 15th and 16th, and entry opens on the 17th at 08:00. A late e-mail
  // arrives on the 11th and opens the 14th. The table holds a day on either side of both limits.
  struct Case {
    const char* date;
    const char* method;
    const char* reason;
    const char* message;  // "" : the letter
  } cases[] = {
      {"2025-03-12", "in_person", "inspection", "the earliest lawful time of entry is 13/03/2025 at 08:00."},
      {"2025-03-16", "post", "inspection", "the earliest lawful time of entry is 17/03/2025 at 08:00."},
      {"2025-03-17", "post", "inspection", ""},
      {"2025-03-14", "email_late", "inspection", ""},
      {"2025-03-13", "email_late", "inspection", "the earliest lawful time of entry is 14/03/2025 at 08:00."},
      {"13/03/2025", "in_person", "inspection", "The date of entry must be a date (YYYY-MM-DD)."},
      {"2025-03-20", "in_person", "Gas meter", ""},  // any reason text, shown as entered
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.method);
    auto r = post(c.date, c.method, c.reason);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(has(r.body, "id=\"letter\""), *c.message == '\0');
    if (*c.message) {
      EXPECT_TRUE(has(r.body, c.message));
    }
  }
  // A reason that is one of the known codes is shown by its label ("inspection" as "Routine
  // inspection"), any other text as it was typed. breach_type behaves differently: an unknown one
  // is replaced by a general phrase.
  EXPECT_EQ(byID(post("2025-03-20", "in_person", "Gas meter").body, "purpose"), "Gas meter");
  // Window empty after trimming: the form again, no letter, no message.
  auto blank = f.entry(f.A, nz,
                       form({{"entry_reason", "inspection"},
                             {"entry_date", "2025-03-20"},
                             {"entry_from", "  "},
                             {"entry_to", "12:00"},
                             {"service_method", "in_person"},
                             {"service_date", "2025-03-10"}}));
  // A field left blank counts as a form not yet filled in, so the page stays silent. A time that
  // is present but unreadable, such as "9am" in fieldRefusalCases, is answered with a message
  // instead.
  EXPECT_FALSE(has(blank.body, "id=\"letter\""));
  EXPECT_FALSE(has(blank.body, "role=\"alert\""));

  EXPECT_EQ(f.entry(f.B, nz).status, 404);
  EXPECT_EQ(f.entry(f.A, runtime::New()).status, 404);
  // One character short of a UUID: it must end as not found and never reach the database as an
  // error.
  EXPECT_EQ(f.entry(f.A, nz.substr(1)).status, 404);

  // Repairs give their own notice (New Zealand, s48: 24 hours, where an inspection needs 48): served
  // on the 10th with no time, entry for repairs from the 12th at 08:00 as for an inspection's 13th.
  auto repairs = post("2025-03-12", "in_person", "maintenance");
  EXPECT_TRUE(has(repairs.body, "id=\"letter\""));
  EXPECT_TRUE(has(byID(repairs.body, "letter-body"), "at least 24 hours written notice"))
      << byID(repairs.body, "letter-body");
  // One day before the limit for repairs: the 24 hours cover the 11th, so that day itself is still
  // refused.
  EXPECT_FALSE(has(post("2025-03-11", "in_person", "maintenance").body, "id=\"letter\""));
  // A viewing for prospective tenants or buyers needs the tenant's consent: the letter asks for it.
  auto viewing = post("2025-03-11", "in_person", "viewing");
  // The 11th has just been refused for repairs, yet a viewing on that day gets its letter. No
  // statutory period applies, because the letter asks for consent and does not announce an entry.
  EXPECT_TRUE(has(viewing.body, "RE: Request for consent to enter the rental property"));
  EXPECT_TRUE(has(byID(viewing.body, "letter-body"), "only with your consent")) << byID(viewing.body, "letter-body");
}

// Entry on the days each Act allows: a Sunday (Sunday 23 March 2025) and a public holiday (Good
// Friday, 18 April 2025) are refused with the reason where the Act bars them, and pass with the
// tenant's agreement recorded, which the letter states.
inline void entryDayCases(Harness& f) {
  // Which days each state closes to entry without agreement. Victoria differs between the two
  // columns, so a single flag for both kinds of day would not do; Tasmania and the Northern
  // Territory bar neither.
  const struct {
    const char* state;
    bool sundayBarred, holidayBarred;
  } states[] = {{"NSW", true, true}, {"QLD", true, true},  {"SA", true, true},    {"WA", true, true},
                {"ACT", true, true}, {"VIC", false, true}, {"TAS", false, false}, {"NT", false, false}};
  for (const auto& s : states) {
    SCOPED_TRACE(s.state);
    const std::string id = f.tenancyIn("AU", s.state, {"Sol Tenant"});
    // Service on 10 March lies 13 days before the Sunday and longer before Good Friday, so the
    // notice period is met in each state and only the kind of day can cause a refusal. An empty
    // tenant_agreed stands for the box left unticked.
    auto post = [&](const std::string& date, bool agreed) {
      return f.entry(f.A, id,
                     form({{"entry_reason", "inspection"},
                           {"entry_date", date},
                           {"entry_from", "10:00"},
                           {"entry_to", "11:00"},
                           {"service_method", "in_person"},
                           {"service_date", "2025-03-10"},
                           {"tenant_agreed", agreed ? "1" : ""}}));
    };
    // Both dates run through the same four checks: refused or allowed without agreement, the
    // reason named only when refused, and allowed with agreement. Each tuple pairs its date with
    // that state's flag and the words of the refusal.
    for (const auto& [date, barred, words] : {std::tuple{"2025-03-23", s.sundayBarred, "is a Sunday"},
                                              std::tuple{"2025-04-18", s.holidayBarred, "is a public holiday"}}) {
      auto r = post(date, false);
      ASSERT_EQ(r.status, 200);
      EXPECT_EQ(has(r.body, "id=\"letter\""), !barred) << date;
      EXPECT_EQ(has(r.body, words), barred) << date;
      auto agreed = post(date, true);
      EXPECT_TRUE(has(agreed.body, "id=\"letter\"")) << date;
      // The sentence belongs only on a day that would otherwise be barred. On an open day the
      // recorded agreement adds nothing to the letter, even though it was posted.
      EXPECT_EQ(byID(agreed.body, "agreed-line"), barred ? "Entry on this day is as agreed with you." : "") << date;
    }
  }
}

// Counts days from Monday 10 March 2025, the day kMonday falls on in New Zealand: isoDay(28) is
// 2025-04-07 and isoDay(-3) is 2025-03-07. The literal is a real date, so the parsed value can be
// dereferenced without a check.
inline std::string isoDay(int fromMonday) {
  return jurisdiction::dateText(jurisdiction::addDays(*jurisdiction::parseDate("2025-03-10"), fromMonday));
}

// A monthly tenancy's offers are in its own period, as set: $2,500 a month, not its weekly $576.92;
// the letter's e-mail form carries the amount with its frequency.
inline void fixedTermMonthlyCase(Harness& f) {
  // Both figures are stored on purpose. 57692 cents a week converted back to a month gives
  // $2,499.99 (576.92 x 52 / 12), so only a page that reads the amount as set can show $2,500.
  const std::string id = f.fixedTerm("NZ", "", "2025-06-01", {{"2023-01-01", 57692}}, "monthly", 250000);
  auto get = f.ftn(f.A, id);
  ASSERT_EQ(get.status, 200);
  EXPECT_TRUE(has(get.body, "Rent remains the same ($2,500/mo)")) << get.body;
  EXPECT_TRUE(has(get.body, "New monthly rent ($)"));
  // The field is called fixed_new_weekly_rent but carries the amount in the tenancy's own period,
  // here dollars a month. The thousands comma must be accepted as well.
  auto post = f.ftn(f.A, id,
                    form({{"offer_fixed_term", "1"},
                          {"new_fixed_term_months", "12"},
                          {"fixed_rent_change", "increase"},
                          {"fixed_new_weekly_rent", "2,600"},
                          {"service_date", "2025-03-10"},
                          {"service_method", "in_person"}}));
  ASSERT_TRUE(has(post.body, "id=\"letter\"")) << post.body;
  EXPECT_TRUE(has(post.body,
                  "The monthly rent for the new term would be <strong>$2,600</strong> per month (currently $2,500)"));
  EXPECT_TRUE(has(post.body, "name=\"current_rent_cents\" value=\"250000\""));
  EXPECT_TRUE(has(post.body, "name=\"payment_frequency\" value=\"monthly\""));
  // One leftover "per week" anywhere on the page would give a monthly amount the wrong period, so
  // the whole body is searched and not just the sentence about the offer.
  EXPECT_FALSE(has(post.body, "per week"));
  // The notice to remedy's e-mail form carries the rent as set with its frequency.
  auto remedy = f.breach(f.A, id, form({{"breach_type", "damage"}, {"breach_details", "x"}, {"remedy_action", "y"}}));
  // This breach form posts no service fields, and the New Zealand letter is expected all the same,
  // with its hidden e-mail fields holding the rent as set and its frequency.
  EXPECT_TRUE(has(remedy.body, "name=\"rent_cents_per_period\" value=\"250000\"")) << remedy.body;
  EXPECT_TRUE(has(remedy.body, "name=\"payment_frequency\" value=\"monthly\""));
  // The refusal is worded for the tenancy's period too: it says monthly and suggests an amount of
  // a month's size.
  auto bad = f.ftn(f.A, id,
                   form({{"offer_periodic", "1"},
                         {"periodic_rent_change", "decrease"},
                         {"periodic_new_weekly_rent", "x"},
                         {"service_date", "2025-03-10"},
                         {"service_method", "in_person"}}));
  EXPECT_TRUE(has(bad.body, "Enter the new monthly rent as an amount of dollars above 0, such as 2400 or 2400.50."));
}

// Walks the end-of-term letter through its date rules (term banner, interval between increases,
// day a rise starts), then the law each jurisdiction's letter states, the amounts and lengths the
// form refuses, and the periodic tenancy that has no such letter. Today is taken to be 10 March
// 2025 throughout.
inline void fixedTermCases(Harness& f) {
  // The term banner counts calendar days from the property's today (Monday 10 March 2025).
  struct Banner {
    // Days from today to the end of the term. 28 is the last count that brings the warning and 29
    // shows none; a term ending today already counts as over, so 0 and -3 share one text.
    int days;
    const char* text;
  } banners[] = {
      {28, "Only 28 days until end of fixed term. Consider sending this notice promptly."},
      {29, ""},
      {1, "Only 1 days until end of fixed term. Consider sending this notice promptly."},
      {0, "This fixed-term tenancy has already ended. The tenancy has converted to periodic."},
      {-3, "This fixed-term tenancy has already ended. The tenancy has converted to periodic."},
  };
  // These tenancies are seeded without a rent row, so the loop also shows that the page opens when
  // there is no rent to read.
  for (const auto& b : banners) {
    SCOPED_TRACE(b.days);
    auto r = f.ftn(f.A, f.fixedTerm("NZ", "", isoDay(b.days)));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(byID(r.body, "term-banner"), b.text);
  }

  // The interval between increases is the jurisdiction's (Western Australia 12 months since 29 July
  // 2024, the Northern Territory 6); a day the month lacks becomes its last day.
  struct Rule {
    // Each pair of dates lies on either side of the limit. A change on 10 March 2024 is twelve
    // months old today and allows a rise; one on the 11th has a day to go. The Northern
    // Territory's six months put the same limit at 10 September.
    const char* state;
    const char* last;
    const char* blocked;  // "" : allowed
  } rules[] = {
      {"WA", "2024-03-10", ""},
      {"WA", "2024-03-11",
       "Rent was last changed less than 12 months ago. A rent adjustment cannot take effect until 11 March 2025."},
      {"NT", "2024-09-10", ""},
      {"NT", "2024-09-11",
       "Rent was last changed less than 6 months ago. A rent adjustment cannot take effect until 11 March 2025."},
      {"", "2024-03-10", ""},
      {"", "2024-03-11",
       "Rent was last changed less than 12 months ago. A rent adjustment cannot take effect until 11 March 2025."},
  };
  for (const auto& r : rules) {
    SCOPED_TRACE(std::string(r.state) + r.last);
    // An empty state stands for New Zealand in this table, so the country follows from whether a
    // state is given. The rent row's date is the last change the page looks at.
    auto res = f.ftn(f.A, f.fixedTerm(*r.state ? "AU" : "NZ", r.state, "2025-06-01", {{r.last, 50000}}));
    EXPECT_EQ(byID(res.body, "rent-blocked"), r.blocked);
    // An increase may still be offered: it waits for the interval.
    EXPECT_TRUE(has(res.body, "periodic_rent_change_increase\" name=\"periodic_rent_change\" value=\"increase\">"));
  }

  // Effective dates of a rent change: the later of the end and receipt + notice days.
  struct Eff {
    // Received on 10 March, New Zealand's 60 days end on 9 May; by post, received on the 14th, on
    // 13 May. The ACT's date lies 56 days after receipt. These three fall after a term ending on 1
    // April, so the notice decides. In the Northern Territory row the term ends later than the
    // notice runs, so the rise waits for 2 June.
    const char* country;
    const char* state;
    const char* end;
    const char* method;
    const char* effective;
  } effs[] = {
      {"NZ", "", "2025-04-01", "in_person", "9 May 2025"},
      {"NZ", "", "2025-04-01", "post", "13 May 2025"},
      // The rise starts the periodic tenancy: the day after the term's last day.
      {"AU", "NT", "2025-06-01", "in_person", "2 June 2025"},
      {"AU", "ACT", "2025-04-01", "in_person", "5 May 2025"},
  };
  for (const auto& e : effs) {
    SCOPED_TRACE(std::string(e.state) + e.method);
    // The last rent change is more than two years back, which keeps the interval between increases
    // out of the result.
    auto r = f.ftn(f.A, f.fixedTerm(e.country, e.state, e.end, {{"2023-01-01", 50000}}),
                   form({{"offer_periodic", "1"},
                         {"periodic_rent_change", "increase"},
                         {"periodic_new_weekly_rent", "550"},
                         {"service_date", "2025-03-10"},
                         {"service_method", e.method}}));
    // On failure this prints the page from its alert on, or from the top when there is no alert,
    // since substr throws if it is started at npos.
    ASSERT_TRUE(has(r.body, "id=\"letter\""))
        << r.body.substr(r.body.find("role=\"alert\"") == std::string::npos ? 0 : r.body.find("role=\"alert\""), 300);
    EXPECT_TRUE(has(r.body, std::string("The increased rent will take effect from ") + e.effective + "."));
  }

  // The letter states the tenancy's own law: the tenant's notice to end the periodic tenancy that
  // follows, and who refunds the bond; a new term, like a rise, starts the day after the end.
  struct Law {
    // notice and bond are plain text here and are escaped at the check, because the page writes
    // the apostrophe in "days'" as an entity.
    const char *country, *state, *notice, *bond;
  } laws[] = {
      {"NZ", "", "you would need to give 21 days' written notice",
       "your bond refund will be processed through the Tenancy Services (MBIE)."},
      {"AU", "QLD", "you would need to give 14 days' written notice",
       "your bond refund will be processed through the Residential Tenancies Authority (RTA)."},
      {"AU", "NSW", "you would need to give 21 days' written notice",
       "your bond refund will be processed through the NSW Fair Trading - Rental Bonds Online."},
      {"AU", "VIC", "you would need to give 28 days' written notice",
       "your bond refund will be processed through the Residential Tenancies Bond Authority (RTBA)."},
      {"AU", "NT", "you would need to give 14 days' written notice",
       "your security deposit will be refunded by the landlord."},
  };
  for (const auto& l : laws) {
    SCOPED_TRACE(std::string(l.country) + l.state);
    // Both options are offered so that one letter carries the periodic text and the new term. The
    // term ends on 30 June, so the new one must begin on 1 July, across the turn of the month.
    auto r = f.ftn(f.A, f.fixedTerm(l.country, l.state, "2025-06-30", {{"2024-01-01", 50000}}),
                   form({{"offer_periodic", "1"},
                         {"offer_fixed_term", "1"},
                         {"new_fixed_term_months", "12"},
                         {"service_date", "2025-03-10"},
                         {"service_method", "in_person"}}));
    ASSERT_TRUE(has(r.body, "id=\"letter\"")) << r.body.substr(0, 400);
    EXPECT_TRUE(has(r.body, html::Escape(l.notice))) << r.body;
    EXPECT_TRUE(has(r.body, html::Escape(l.bond))) << r.body;
    // Only Victoria's notice is 28 days. Finding that figure in another letter would mean that one
    // state's number was printed for the rest.
    if (std::string(l.state) != "VIC") {
      EXPECT_FALSE(has(r.body, "28 days&#39; written notice"));
    }
    // Tenancy Services handles New Zealand bonds, so its name must not appear in an Australian
    // letter, wherever it might come from.
    if (*l.state != '\0') {
      EXPECT_FALSE(has(r.body, "Tenancy Services"));
    }
    EXPECT_TRUE(has(r.body, " would begin on 1 July 2025. "));
    // The footer's site is the tenancy's country's.
    EXPECT_EQ(has(r.body, "/au/ \u00B7 This letter does not constitute legal advice."), *l.state != '\0');
  }
  // The form's note names the periodic tenancy's first day too.
  EXPECT_TRUE(has(f.ftn(f.A, f.fixedTerm("NZ", "", "2025-06-30")).body,
                  "For a new fixed-term or periodic tenancy starting on 1 July 2025"));

  const std::string nz = f.fixedTerm("NZ", "", "2025-06-01", {{"2024-01-01", 50000}});
  EXPECT_TRUE(has(f.ftn(f.A, nz).body, "$500/wk"));
  // Joins the service fields to those of the case, so a refusal below comes from the field under
  // test and not from a missing date or method.
  auto post = [&](std::initializer_list<std::pair<std::string, std::string>> extra) {
    std::string body = form({{"service_date", "2025-03-10"}, {"service_method", "in_person"}});
    return f.ftn(f.A, nz, body + "&" + form(extra));
  };
  // Dollars and cents must reach the hidden field as exactly 413 cents; a conversion that cuts off
  // a fraction instead of rounding could lose one. The e-mail form sends this figure on, not the
  // text that was typed.
  auto rent =
      post({{"offer_periodic", "1"}, {"periodic_rent_change", "increase"}, {"periodic_new_weekly_rent", "4.13"}});
  EXPECT_TRUE(has(rent.body, "<strong>$4.13</strong>"));
  EXPECT_TRUE(has(rent.body, "name=\"periodic_new_rent_cents\" value=\"413\""));
  // Texts a lenient number parser might let through: an exponent far beyond any amount of cents,
  // nan, zero, a negative, plain words, nothing at all, and a fraction of a cent. Each must give
  // the message and no letter.
  for (const char* bad : {"1e300", "nan", "0", "-5", "abc", "", "4.125"}) {
    SCOPED_TRACE(bad);
    auto r = post({{"offer_periodic", "1"}, {"periodic_rent_change", "decrease"}, {"periodic_new_weekly_rent", bad}});
    EXPECT_FALSE(has(r.body, "id=\"letter\""));
    EXPECT_TRUE(has(r.body, "Enter the new weekly rent as an amount of dollars above 0"));
  }
  // 0 and 61 sit just outside the range of 1 to 60, and the last value is too large for a 32-bit
  // integer, so it must be refused rather than wrap round to some valid length.
  for (const char* months : {"0", "61", "abc", "", "-1", "99999999999"}) {
    SCOPED_TRACE(months);
    auto r = post({{"offer_fixed_term", "1"}, {"new_fixed_term_months", months}});
    EXPECT_TRUE(has(r.body, "The new fixed term must be 1 to 60 months."));
  }
  // Only option 2 ticked.
  auto two = post({{"offer_fixed_term", "1"}, {"new_fixed_term_months", "60"}, {"response_by", "2025-03-31"}});
  ASSERT_TRUE(has(two.body, "id=\"letter\""));
  EXPECT_TRUE(has(two.body, "Option 2 - Sign a new fixed-term agreement"));
  EXPECT_TRUE(has(two.body, "Option 2 - Vacate the property"));
  EXPECT_FALSE(has(two.body, "Option 1 - "));
  EXPECT_TRUE(has(two.body, "<strong>60 months</strong>"));
  EXPECT_TRUE(has(two.body, "<strong>31 March 2025</strong>"));
  // Neither: only the vacate box.
  auto none = post({});
  // The brackets on both sides make sure the label stands alone, without an option number, when
  // nothing else is offered.
  EXPECT_TRUE(has(none.body, ">Vacate the property<"));

  // An increase offered before the interval has passed takes effect once it has.
  const std::string blocked = f.fixedTerm("NZ", "", "2025-06-01", {{"2024-12-01", 50000}});
  // Three dates compete here: the day after the term's end (2 June), receipt plus 60 days (9 May),
  // and twelve months after the last change (1 December). The latest one wins, and the letter and
  // its hidden ISO field must agree on it.
  auto waits = f.ftn(f.A, blocked,
                     form({{"offer_periodic", "1"},
                           {"periodic_rent_change", "increase"},
                           {"periodic_new_weekly_rent", "600"},
                           {"service_date", "2025-03-10"},
                           {"service_method", "in_person"}}));
  ASSERT_TRUE(has(waits.body, "id=\"letter\""));
  EXPECT_TRUE(has(waits.body, "The increased rent will take effect from 1 December 2025."));
  EXPECT_TRUE(has(waits.body, "name=\"rent_increase_effective_iso\" value=\"2025-12-01\""));

  // Only a future rent row: no current rent, and it blocks increases for a year from its date.
  auto future = f.ftn(f.A, f.fixedTerm("NZ", "", "2025-06-01", {{"2025-04-01", 50000}}));
  EXPECT_TRUE(has(future.body, "Rent remains the same ($0/wk)"));
  EXPECT_TRUE(has(future.body, "until 1 April 2026"));

  // A periodic tenancy has no end to give notice of.
  const std::string periodic = f.fixedTerm("NZ", "", "");
  // With no end date there is no record to show, so the page answers 303 to the tenancy's edit
  // page, where an end can be entered, with the flash key giving the reason.
  auto redirect = f.ftn(f.A, periodic);
  EXPECT_EQ(redirect.status, 303);
  EXPECT_EQ(redirect.headers.Get("Location"),
            "/app/tenancies/" + periodic + "/edit?flash=flash.periodic_tenancy_no_end");
  EXPECT_EQ(f.ftn(f.B, nz).status, 404);
  EXPECT_EQ(f.ftn(f.A, runtime::New()).status, 404);
}

// Checks what the welcome letter reads from the tenancy (rent in its period, start date, names)
// and what it takes from the form (sections, trimmed and escaped). A post builds the letter; a GET
// shows the form alone.
inline void welcomeCases(Harness& f) {
  // cents is per week and shown is what the tenant pays each period: 500 a week is 2,166.67 a
  // month (x 52 / 12), and 450 a week is 900 a fortnight (x 2).
  struct Rent {
    long long cents;
    const char* freq;
    const char* shown;
  } rents[] = {{50000, "monthly", "$2,166.67/mo"}, {45000, "fortnightly", "$900/fn"}, {50000, "weekly", "$500/wk"}};
  for (const auto& r : rents) {
    SCOPED_TRACE(r.freq);
    const std::string id = f.fixedTerm("NZ", "", "", {{"2024-06-01", r.cents}}, r.freq);
    auto res = f.welcome(f.A, id, form({{"payment_details", "  01-1234 \n ref: name  "}}));
    ASSERT_EQ(res.status, 200) << res.body;
    EXPECT_EQ(byID(res.body, "rent"), r.shown);
    EXPECT_TRUE(has(res.body, "name=\"payment_frequency\" value=\"" + std::string(r.freq) + "\""));
  }
  // Only a future rent row: no rent.
  auto future = f.welcome(f.A, f.fixedTerm("NZ", "", "", {{"2025-03-11", 50000}}), form({{"parking_info", ""}}));
  // The row starts on 11 March, one day after today, so no rent is in force yet. The welcome
  // letter then prints "-", where the fixed-term form shows $0/wk, and the frequency falls back to
  // weekly.
  EXPECT_EQ(byID(future.body, "rent"), "-");
  EXPECT_TRUE(has(future.body, "name=\"weekly_rent_cents\" value=\"0\""));
  EXPECT_TRUE(has(future.body, "name=\"payment_frequency\" value=\"weekly\""));
  EXPECT_EQ(byID(future.body, "start"), "1 January 2024");
  // parking_info was posted blank. It is enough to make the request a post, but an empty section
  // must not leave its heading in the letter.
  EXPECT_FALSE(has(future.body, ">Parking<"));
  // No tenants.
  auto none = f.welcome(f.A, f.tenancyIn("NZ", "", {}), form({{"additional_notes", "<b>Hi</b> & bye"}}));
  EXPECT_EQ(byID(none.body, "salutation"), "Dear (no tenants on record),");
  // Text typed by the landlord must come out as text. Unescaped, the tags would become part of the
  // page.
  EXPECT_TRUE(has(none.body, "&lt;b&gt;Hi&lt;/b&gt; &amp; bye"));
  EXPECT_TRUE(has(none.body, "Olive Owner - Owner Ltd"));
  // The form first; another owner's tenancy is not found.
  const std::string nz = f.tenancyIn("NZ", "", {"W"});
  auto get = f.welcome(f.A, nz);
  // The form and the letter have separate ids, which is how the tests tell an untouched page from
  // a finished letter.
  EXPECT_TRUE(has(get.body, "id=\"welcome-form\""));
  EXPECT_FALSE(has(get.body, "id=\"welcome-letter\""));
  EXPECT_EQ(f.welcome(f.B, nz).status, 404);
  EXPECT_EQ(f.welcome(f.A, "abc").status, 404);
}

// Covers the notice to remedy where the law has one, New South Wales, where the page gives a
// termination notice in its place, and then tenancies without tenants or with blank fields.
inline void breachCases(Harness& f) {
  // An empty title means that the row does not check it. Australia without a state must cite the
  // same section as Queensland.
  struct Juris {
    const char* country;
    const char* state;
    const char* title;
    const char* legRef;
  } juris[] = {
      {"NZ", "", "Notice to Remedy Breach - 14 Days", "section 56 of the Residential Tenancies Act 1986"},
      {"AU", "QLD", "", "section 280 of the Residential Tenancies and Rooming Accommodation Act 2008"},
      {"AU", "", "", "section 280 of the Residential Tenancies and Rooming Accommodation Act 2008"},
  };
  const std::string body = form({{"breach_type", "noise"},
                                 {"breach_details", " Parties <every> night "},
                                 {"remedy_action", "Keep it down & quiet"}});
  for (const auto& j : juris) {
    SCOPED_TRACE(std::string(j.country) + j.state);
    auto r = f.breach(f.A, f.fixedTerm(j.country, j.state, "", {{"2024-01-01", 48000}}), body);
    ASSERT_EQ(r.status, 200) << r.body;
    if (*j.title) {
      EXPECT_EQ(byID(r.body, "breach-title"), j.title);
    }
    EXPECT_TRUE(has(r.body, std::string("<strong>") + j.legRef + "</strong>"));
    EXPECT_EQ(byID(r.body, "breach-nature"), "Noise or nuisance");
    // Posted with blanks around it and angle brackets inside: the letter trims the ends and
    // escapes the brackets.
    EXPECT_EQ(byID(r.body, "breach-details"), "Parties &lt;every&gt; night");
    EXPECT_TRUE(has(r.body, "name=\"weekly_rent_cents\" value=\"48000\""));
    EXPECT_TRUE(has(r.body, "Olive Owner - Owner Ltd"));
    EXPECT_EQ(
        byID(r.body, "breach-contact"),
        "If you believe this notice has been issued in error, or wish to discuss the matter, please contact me at "
        "a@example.com or 021 555 0100 .");
  }
  // New South Wales: s87 is a termination notice for a breach, its termination date at least 14 days
  // after it is given, in the legal box and the letter; no notice to remedy.
  const std::string nsw = f.fixedTerm("AU", "NSW", "", {{"2024-01-01", 48000}});
  auto form0 = f.breach(f.A, nsw);
  EXPECT_TRUE(has(form0.body,
                  "Legal Requirements - Termination Notice for Breach (section 87 of the Residential "
                  "Tenancies Act 2010)"))
      << form0.body;
  EXPECT_TRUE(
      has(byID(form0.body, "breach-legal"), "with a termination date at least 14 days after the day it is given"));
  // Australian e-mail has no 5 pm rule: the method is "E-mail", and 18:00 is accepted.
  EXPECT_TRUE(has(form0.body, "<option value=\"email\">E-mail</option>")) << form0.body;
  EXPECT_FALSE(has(form0.body, "sent before 5 pm"));
  // New South Wales needs the service fields besides the breach itself, because the termination
  // date is counted from the day the notice is received.
  auto ended = f.breach(f.A, nsw, body + "&" + form({{"service_method", "email"}, {"service_date", "2025-03-10"}}));
  ASSERT_TRUE(has(ended.body, "id=\"breach-letter\"")) << ended.body;
  EXPECT_EQ(byID(ended.body, "breach-title"), "Termination Notice - Breach of Agreement");
  // Received on 10 March, the shortest lawful date is 14 days later, the 24th. The letter writes
  // it day first, while the hidden field further down carries it as an ISO date for the e-mail.
  EXPECT_EQ(byID(ended.body, "breach-termination"), "24/03/2025");
  EXPECT_EQ(byID(ended.body, "served-line"), "Served by e-mail on 10/03/2025, deemed received 10/03/2025.");
  EXPECT_FALSE(has(ended.body, "Notice to Remedy"));
  EXPECT_TRUE(has(ended.body, "name=\"termination_date\" value=\"2025-03-24\""));

  const std::string nz = f.tenancyIn("NZ", "", {});
  auto odd = f.breach(f.A, nz, form({{"breach_type", "Noise"}, {"breach_details", "x"}, {"remedy_action", "y"}}));
  // "Noise" with a capital is not the known code "noise". The letter is still given, with a
  // general description in place of the label, unlike an unknown termination ground, which gives
  // no letter.
  EXPECT_EQ(byID(odd.body, "breach-nature"), "Breach of tenancy obligations");
  EXPECT_TRUE(has(odd.body, "To: (no tenants on record)"));
  EXPECT_TRUE(has(odd.body, "name=\"weekly_rent_cents\" value=\"0\""));
  auto blank = f.breach(f.A, nz, form({{"breach_details", "  "}, {"remedy_action", "y"}}));
  // Details made up of blanks count as missing, so the page goes back to the form even though the
  // remedy is filled in.
  EXPECT_FALSE(has(blank.body, "id=\"breach-letter\""));
  EXPECT_TRUE(has(blank.body, "id=\"breach-form\""));
  EXPECT_EQ(f.breach(f.B, nz).status, 404);
  // PostgreSQL itself accepts a UUID in braces, so a check left to the database would find this
  // tenancy there. The page must refuse the form on either database.
  EXPECT_EQ(f.breach(f.A, "{" + nz + "}").status, 404);
}

// Every notice form reads its texts through the field reader: a text over its length, bytes that
// are not UTF-8 and a day the calendar lacks are refused with the field's message, the form comes
// back with what was typed.
inline void fieldRefusalCases(Harness& f) {
  const std::string nz = f.fixedTerm("NZ", "", "2025-06-01", {{"2023-01-01", 50000}});
  // Twenty times the limit of 5000 characters. The page must refuse it and still hand the whole
  // text back, so the landlord does not lose what was typed.
  const std::string longText(100'000, 'x');
  using Page = http::Response (Harness::*)(const std::string&, const std::string&, const std::string&);
  using Fields = std::vector<std::pair<std::string, std::string>>;
  // This base and the next three are complete and valid as they stand, so in each case below the
  // one field that is replaced is the sole reason for the refusal.
  const Fields termination = {{"ground", "periodic_no_cause"},
                              {"service_method", "in_person"},
                              {"service_date", "2025-03-10"}};
  const Fields entry = {{"entry_reason", "inspection"},  {"entry_date", "2025-03-24"},
                        {"entry_from", "09:00"},         {"entry_to", "10:00"},
                        {"service_method", "in_person"}, {"service_date", "2025-03-10"}};
  const Fields breach = {{"breach_type", "noise"}, {"breach_details", "Loud"}, {"remedy_action", "Stop"}};
  const Fields fixedTerm = {{"offer_fixed_term", "1"},
                            {"new_fixed_term_months", "12"},
                            {"service_method", "in_person"},
                            {"service_date", "2025-03-10"}};
  // page is a pointer to one of the Harness page methods, which lets one loop drive the five
  // forms. 0xFF and 0xFE never occur in valid UTF-8, and 30 February has the form of a date but is
  // not in the calendar, so it gets the message for a bad date.
  struct Case {
    Page page;
    Fields base;
    std::string field, value, message;
  } cases[] = {
      {&Harness::termination, termination, "extra_details", longText,
       "Additional details: at most 5000 characters, please."},
      {&Harness::termination, termination, "extra_details", "Bad\xFF\xFE",
       "Additional details: holds characters that could not be read. Please type it again."},
      {&Harness::entry, entry, "entry_from", "9am", "Time window: enter the times from and to (HH:MM)."},
      {&Harness::entry, entry, "entry_reason", std::string(201, 'r'),
       "Reason for entry: at most 200 characters, please."},
      {&Harness::entry, entry, "extra_notes", "Bad\xFF",
       "Additional notes: holds characters that could not be read. Please type it again."},
      {&Harness::ftn, fixedTerm, "response_by", "2025-02-30", "Respond by: enter a date as YYYY-MM-DD."},
      {&Harness::breach, breach, "breach_details", longText, "Details of the breach: at most 5000 characters, please."},
      {&Harness::breach, breach, "remedy_action", "Bad\xFF",
       "Action required: holds characters that could not be read. Please type it again."},
      {&Harness::breach, breach, "breach_type", std::string(101, 't'),
       "Type of breach: at most 100 characters, please."},
      {&Harness::welcome,
       {},
       "building_manager",
       std::string(201, 'b'),
       "Building manager: at most 200 characters, please."},
      {&Harness::welcome, {}, "additional_notes", longText, "Additional information: at most 5000 characters, please."},
  };
  for (const auto& c : cases) {
    http::Values v;
    for (const auto& [k, val] : c.base) v.Set(k, val);
    // Set after the base fields, so it replaces the valid value of the same name instead of adding
    // a second one. Encode then percent-encodes the raw bytes, which lets the invalid ones reach
    // the page unchanged.
    v.Set(c.field, c.value);
    auto r = (f.*c.page)(f.A, nz, v.Encode());
    ASSERT_EQ(r.status, 200) << c.field;
    EXPECT_TRUE(has(r.body, "role=\"alert\"") && has(r.body, html::Escape(c.message))) << c.field << ": " << c.message;
    // The two choices are lists: a text of one's own has no option to show.
    if (c.field != "breach_type" && c.field != "entry_reason" && c.value.find('\xFF') == std::string::npos) {
      // What was typed comes back either in an input's value or inside a textarea, depending on
      // the field, so either place will do. Unreadable bytes are left out of this check.
      EXPECT_TRUE(has(r.body, "value=\"" + html::Escape(c.value) + "\"") ||
                  has(r.body, ">" + html::Escape(c.value) + "</textarea>"))
          << c.field << ": what was typed is shown";
    }
  }
}

// A change on 29 February 2024 allows an increase from 28 February 2025 (12 months on, the month's
// last day), not from 1 March; on the 27th it is still blocked.
inline void leapDayCase(Harness& f) {
  // 23:00 UTC on the 26th is noon on 27 February in New Zealand, one day before the increase is
  // allowed.
  f.clock.Set(std::chrono::sys_days{std::chrono::year{2025} / 2 / 26} + std::chrono::hours{23});
  // Twelve months from 29 February 2024 would be a day that 2025 lacks. The rule takes the month's
  // last day, 28 February, rather than running over into March.
  const std::string id = f.fixedTerm("NZ", "", "2025-06-01", {{"2024-02-29", 50000}});
  auto r = f.ftn(f.A, id);
  EXPECT_EQ(
      byID(r.body, "rent-blocked"),
      "Rent was last changed less than 12 months ago. A rent adjustment cannot take effect until 28 February 2025.");
  // Noon on 28 February in New Zealand: the limit day itself counts as allowed, so the message is
  // gone. The clock stays here when the case ends.
  f.clock.Set(std::chrono::sys_days{std::chrono::year{2025} / 2 / 27} + std::chrono::hours{23});
  r = f.ftn(f.A, id);
  EXPECT_EQ(byID(r.body, "rent-blocked"), "");
}

// The words of a PDF with their spacing and line breaks made single blanks.
inline std::string pdfWords(const std::string& bytes) {
  // Lets a sentence be searched for in a PDF no matter where its lines break: "notice \n period"
  // becomes "notice period". Blanks at the start are dropped and runs shrink to one, though a
  // single blank may remain at the end.
  std::string out;
  for (char c : pdftest::inspect(bytes).text) {
    const bool blank = c == ' ' || c == '\n' || c == '\f' || c == '\r';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

// The notices mailed: served by e-mail at the send instant, dates worked out then.
inline void emailCases(Harness& f) {
  const std::string nz = f.tenancyIn("NZ", "", {"Zoe Primary", "Ann Other"});
  auto mail = [&](const std::string& owner, const std::string& id, const std::string& body) {
    return f.email(owner, id, body);
  };
  // No service date, method or time is posted, since the mail is itself the service. The same body
  // sent twice at different moments must therefore give different dates.
  const std::string termination =
      form({{"letter_type", "termination_notice"}, {"ground", "periodic_no_cause"}, {"extra_details", "Selling up."}});
  // Monday 10 March 2025 12:00 in New Zealand.
  auto noon = mail(f.A, nz, termination);
  // Success and refusal both redirect with 303, so the flash decides: a refusal's text starts with
  // "ERR:".
  ASSERT_EQ(noon.status, 303) << noon.body;
  EXPECT_EQ(lettertest::flashOf(noon), "Letter+emailed+to+Zoe+Primary");
  ASSERT_EQ(f.mail->mails.size(), 1u);
  EXPECT_EQ(f.mail->mails[0].to, "t1@example.com");
  std::string words = pdfWords(f.mail->mails[0].files.at(0).Data);
  EXPECT_TRUE(has(words, "NOTICE TO TERMINATE TENANCY")) << words;
  EXPECT_TRUE(has(words, "Zoe Primary, Ann Other"));
  EXPECT_TRUE(has(words, "Served by e-mail on 10 March 2025, deemed received 10 March 2025.")) << words;
  EXPECT_TRUE(has(words, "8 June 2025"));
  EXPECT_TRUE(
      has(words, "on the ground of Periodic tenancy, no cause (90 days). The required notice period is 90 days."));

  // 17:05 New Zealand time: received the next working day, vacate a day later.
  f.clock.Set(kMonday + std::chrono::hours{5} + std::chrono::minutes{5});
  // The clock now stands at 17:05, past the 17:00 limit, so receipt moves from the 10th to the
  // 11th and the 90 days end on 9 June instead of 8 June.
  ASSERT_EQ(mail(f.A, nz, termination).status, 303);
  words = pdfWords(f.mail->mails.back().files.at(0).Data);
  EXPECT_TRUE(has(words, "Served by e-mail on 10 March 2025, deemed received 11 March 2025.")) << words;
  EXPECT_TRUE(has(words, "9 June 2025"));
  EXPECT_TRUE(has(f.mail->mails.back().text, "You must vacate by 9 June 2025."));

  // Entry: 48 hours from receipt (the 11th): the 13th is too early, the 14th is lawful.
  auto entry = [&](const std::string& date, const std::string& reason = "valuation") {
    return mail(f.A, nz,
                form({{"letter_type", "entry_notice"},
                      {"entry_reason", reason},
                      {"entry_date", date},
                      {"entry_from", "09:00"},
                      {"entry_to", "10:00"}}));
  };
  // The same rule as on the page, but answered through the flash. Received on the 11th, the 48
  // hours cover the 12th and 13th, so entry opens at 08:00 on the 14th.
  EXPECT_EQ(lettertest::unq(lettertest::flashOf(entry("2025-03-13"))),
            "ERR:Time window: the earliest lawful time of entry is 14/03/2025 at 08:00.");
  auto ok = entry("2025-03-14");
  ASSERT_EQ(ok.status, 303);
  EXPECT_EQ(lettertest::flashOf(ok), "Letter+emailed+to+Zoe+Primary");
  words = pdfWords(f.mail->mails.back().files.at(0).Data);
  EXPECT_TRUE(has(words, "NOTICE OF ENTRY"));
  EXPECT_TRUE(has(words, "Valuation"));
  EXPECT_TRUE(has(words, "14 March 2025"));
  EXPECT_TRUE(has(words, "at least 48 hours written notice"));
  // rfind with position 0 looks only at the start of the text, so this asks whether the subject
  // begins with these words.
  EXPECT_EQ(f.mail->mails.back().subject.rfind("Notice of Entry - ", 0), 0u) << f.mail->mails.back().subject;
  // Two termination letters and one notice of entry: each mail that was sent is kept as a
  // document, and the entry refused for the 13th has left none behind.
  EXPECT_EQ(f.one("SELECT COUNT(*)::text FROM documents WHERE tenancy_id = $1::uuid", {nz}), "3");

  // A viewing for prospective tenants or buyers: the PDF and the mail ask the tenant's consent in
  // the page's words, and give no notice of entry.
  ASSERT_EQ(entry("2025-03-14", "viewing").status, 303);
  // A reference into the outbox, not a copy, so it is read before another letter is mailed.
  const auto& asked = f.mail->mails.back();
  words = pdfWords(asked.files.at(0).Data);
  EXPECT_TRUE(has(words, "REQUEST FOR CONSENT TO ENTER")) << words;
  EXPECT_TRUE(has(words, "only with your consent, which may not be unreasonably withheld")) << words;
  EXPECT_FALSE(has(words, "NOTICE OF ENTRY")) << words;
  EXPECT_FALSE(has(words, "written notice")) << words;
  EXPECT_EQ(asked.subject.rfind("Request for Consent to Enter - ", 0), 0u) << asked.subject;
  EXPECT_TRUE(has(asked.text, "a request for your consent to entry")) << asked.text;
  EXPECT_TRUE(has(asked.text, "only with your consent")) << asked.text;
  EXPECT_FALSE(has(asked.text, "notice of entry")) << asked.text;
  EXPECT_EQ(f.one("SELECT COUNT(*)::text FROM documents WHERE tenancy_id = $1::uuid", {nz}), "4");

  // Refused: an unknown ground, a tenancy outside New Zealand; another owner's tenancy is not found.
  const size_t sent = f.mail->mails.size();
  // The count was taken just before, and the last check of this case compares it again: none of
  // these refusals may send a mail. Here the unknown ground is named in a message, where the page
  // merely shows its form.
  EXPECT_EQ(lettertest::flashOf(
                mail(f.A, nz, form({{"letter_type", "termination_notice"}, {"ground", "Owner_family"}}))),
            "ERR:Choose+a+ground+for+termination");
  const std::string vic = f.tenancyIn("AU", "VIC", {"Vic Tenant"});
  EXPECT_EQ(lettertest::flashOf(mail(f.A, vic, termination)),
            "ERR:Termination+notices+here+are+for+New+Zealand+tenancies");
  EXPECT_EQ(mail(f.B, nz, termination).status, 404);
  EXPECT_EQ(mail(f.B, nz, form({{"letter_type", "entry_notice"}})).status, 404);
  EXPECT_EQ(f.mail->mails.size(), sent);
}

// The fixed-term notice and the notice to remedy mailed: served by e-mail at the send instant, the
// rent change dated from that receipt; an increase the interval blocks is refused by the mail too.
inline void mailedTermCases(Harness& f) {
  const std::string nz = f.fixedTerm("NZ", "", "2025-04-01", {{"2023-01-01", 50000}});
  // The body the letter page posts to be mailed. The 1999 dates are planted: end and today must
  // come from the tenancy and the clock, not from the request. The response date, by contrast, is
  // the landlord's choice and is taken as posted.
  const std::string increase = form({{"letter_type", "fixed_term_notice"},
                                     {"offer_periodic", "true"},
                                     {"periodic_rent_change", "increase"},
                                     {"periodic_new_rent_cents", "55000"},
                                     {"current_rent_cents", "50000"},
                                     {"offer_vacate", "true"},
                                     {"owner_name", "Olive Owner"},
                                     {"end_date_formatted", "1 January 1999"},
                                     {"today_formatted", "1 January 1999"},
                                     {"response_by_formatted", "31 March 2025"}});
  struct Case {
    // The moment of sending and what follows from it. At noon, receipt on 10 March plus 60 days
    // gives 9 May; at 17:05, receipt on the 11th gives 10 May. Both lie after the term's end on 1
    // April, so the notice decides the date.
    runtime::TimePoint at;
    const char* served;
    const char* effective;
  } cases[] = {
      {kMonday, "Served by e-mail on 10 March 2025, deemed received 10 March 2025.", "9 May 2025"},
      {kMonday + std::chrono::hours{5} + std::chrono::minutes{5},
       "Served by e-mail on 10 March 2025, deemed received 11 March 2025.", "10 May 2025"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.served);
    f.clock.Set(c.at);
    auto r = f.email(f.A, nz, increase);
    ASSERT_EQ(r.status, 303) << r.body;
    EXPECT_EQ(lettertest::flashOf(r), "Letter+emailed+to+Fay+Tenant");
    const std::string words = pdfWords(f.mail->mails.back().files.at(0).Data);
    EXPECT_TRUE(has(words, c.served)) << words;
    EXPECT_TRUE(has(words, std::string("This letter constitutes 60 days' written notice of rent increase as required "
                                       "under the Residential Tenancies Act 1986. The increased rent will take effect "
                                       "from ") +
                               c.effective + "."))
        << words;
    EXPECT_TRUE(has(words, "1 April 2025"));  // the tenancy's own end, not the posted text
    EXPECT_FALSE(has(words, "1999"));
    EXPECT_TRUE(has(f.mail->mails.back().text,
                    "Your fixed term ends on 1 April 2025. Please review the options "
                    "provided and respond by 31 March 2025."));
  }
  // The loop left the clock at 17:05. The breach letter at the end expects receipt on the 10th, so
  // the clock has to go back to noon first.
  f.clock.Set(kMonday);
  // Rent changed on 1 December 2024: the increase offered takes effect on 1 December 2025.
  const std::string blocked = f.fixedTerm("NZ", "", "2025-06-01", {{"2024-12-01", 50000}});
  ASSERT_EQ(lettertest::flashOf(f.email(f.A, blocked, increase)), "Letter+emailed+to+Fay+Tenant");
  EXPECT_TRUE(has(pdfWords(f.mail->mails.back().files.at(0).Data),
                  "The increased rent will take effect from 1 December 2025."));
  const size_t sent = f.mail->mails.size();
  // The page redirects a periodic tenancy to its edit form; the mail route refuses it with a flash
  // and sends nothing, although the posted fields are complete.
  EXPECT_EQ(lettertest::unq(lettertest::flashOf(f.email(f.A, f.fixedTerm("NZ", "", ""), increase))),
            "ERR:This tenancy has no fixed term to end");
  EXPECT_EQ(f.email(f.B, nz, increase).status, 404);
  EXPECT_EQ(f.mail->mails.size(), sent);
  // A decrease while increases are blocked is offered; without a response date the mail asks for none.
  ASSERT_EQ(lettertest::flashOf(f.email(f.A, blocked,
                                        form({{"letter_type", "fixed_term_notice"},
                                              {"offer_periodic", "true"},
                                              {"periodic_rent_change", "decrease"},
                                              {"periodic_new_rent_cents", "45000"},
                                              {"offer_vacate", "true"}}))),
            "Letter+emailed+to+Fay+Tenant");
  // The line break closing the expected text proves that the sentence ends there, with no
  // half-finished "respond by" after it.
  EXPECT_TRUE(
      has(f.mail->mails.back().text, "Your fixed term ends on 1 June 2025. Please review the options provided.\n"));

  // The notice to remedy states its service too.
  auto breach = f.email(f.A, nz, lettertest::Harness::breach());
  // The posted body came from the base class's breach(), named in full because the page method of
  // the same name in this Harness hides it.
  ASSERT_EQ(breach.status, 303);
  const std::string words = pdfWords(f.mail->mails.back().files.at(0).Data);
  EXPECT_TRUE(has(words, "Served by e-mail on 10 March 2025, deemed received 10 March 2025.")) << words;
}

// Today is the property's: 2025-03-10T14:30Z is the 11th in New Zealand, the 10th in Perth.
inline void todayCases(Harness& f) {
  // 14:30 UTC is 03:30 on the 11th in New Zealand (13 hours ahead in March) and 22:30 on the 10th
  // in Perth (8 hours ahead), so one instant gives the two properties different dates.
  f.clock.Set(std::chrono::sys_days{std::chrono::year{2025} / 3 / 10} + std::chrono::hours{14} +
              std::chrono::minutes{30});
  const std::string nz = f.tenancyIn("NZ", "", {"N"}), wa = f.tenancyIn("AU", "WA", {"W"});
  // The facts are loaded directly here, without a page, to check the date at its source; the
  // letters below then show that they print that same date and not the server's.
  auto nzFacts = handler::loadNoticeFacts(f.h, f.A, nz);
  auto waFacts = handler::loadNoticeFacts(f.h, f.A, wa);
  EXPECT_EQ(nzFacts.Today, "2025-03-11");
  EXPECT_EQ(waFacts.Today, "2025-03-10");
  EXPECT_EQ(waFacts.Rules->Code, "WA");
  // The letters are dated so.
  const std::string breach = form({{"breach_details", "x"}, {"remedy_action", "y"}});
  EXPECT_TRUE(has(f.breach(f.A, nz, breach).body, "<p class=\"text-right\">11/03/2025</p>"));
  EXPECT_TRUE(has(f.breach(f.A, wa, breach).body, "<p class=\"text-right\">10/03/2025</p>"));
  EXPECT_TRUE(
      has(f.welcome(f.A, nz, form({{"parking_info", "Bay 1"}})).body, "<p class=\"text-right\">11/03/2025</p>"));
  EXPECT_TRUE(
      has(f.welcome(f.A, wa, form({{"parking_info", "Bay 1"}})).body, "<p class=\"text-right\">10/03/2025</p>"));
}

}  // namespace noticetest
