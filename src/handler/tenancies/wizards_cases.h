// The tenancy wizard and checklist behaviours, written once and run on SQLite
// (wizards_test.cpp) and on PostgreSQL with row-level security (wizards_pg_test.cpp).
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "handler/properties/properties.h"
#include "handler/tenancies/end_of_tenancy.h"
#include "handler/tenancies/end_tenancy_wizard.h"
#include "handler/tenancies/new_tenancy_wizard.h"
#include "handler/tenancies/summary.h"
#include "handler/tenancies/tenancy_checklist.h"
#include "handler/tenancies/wizards_env_testing.h"
#include "ledger/money_seed_testing.h"

namespace wizardtest {

inline std::string location(const http::Response& r) { return r.headers.Get("Location"); }

// The commit: a draft tenancy with one rent row and one activity row; refusals write nothing.
inline void newTenancyCommitCases(Env& e) {
  const std::string prop = e.property(kA), ann = e.tenant(kA, "Ann");
  // The type and the frequency are posted blank on purpose: the commit has to fill in "periodic"
  // and "weekly". The rent has a single decimal, so 650.5 must become 65050 cents, not 6505.
  Fields ok{{"property_id", prop},    {"tenant_id", ann},   {"start_date", "2026-03-01"},
            {"weekly_rent", "650.5"}, {"tenancy_type", ""}, {"payment_frequency", ""}};
  auto made = e.call(handler::UINewTenancyWizardCommit, kA, "POST", ok);
  // ASSERT leaves this function on failure; without a tenancy the id read next, and everything
  // built on it, would mean nothing.
  ASSERT_EQ(made.status, 303) << made.body;
  const std::string id = e.text("SELECT id::text FROM tenancies WHERE property_id = $1::uuid", {prop});
  EXPECT_EQ(location(made), "/app/tenancies/" + id + "?flash=flash.tenancy_created");
  EXPECT_EQ(e.text("SELECT tenancy_type FROM tenancies WHERE id = $1::uuid", {id}), "periodic");
  // A NULL activated_at is what marks a draft: the wizard creates the tenancy without making it
  // live.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tenancies WHERE id = $1::uuid AND activated_at IS NULL", {id}), 1);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM rent_schedule WHERE property_id = $1::uuid AND weekly_rent_cents = 65050 "
                    "AND payment_frequency = 'weekly' AND effective_date = '2026-03-01'",
                    {prop}),
            1);
  // Counted over the whole table, so a second rent row under any other property would show up here
  // too.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM rent_schedule"), 1);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM activity_log WHERE action = 'tenancy.create' AND tenancy_id = $1::uuid AND "
                    "property_id IS NULL AND summary = 'system: tenancy created via wizard'",
                    {id}),
            1);

  // Refusals on a second property: each returns to the terms with its message and writes nothing.
  const std::string other = e.property(kA, "9 Other Rd");
  // Sets up the first refusal, whose start date meets this row. It also brings the rent rows to
  // two, the number each refusal below must leave unchanged.
  e.db->WithOwner(kA, [&](store::Querier& q) { moneyseed::rent(q, q.OwnerID(), other, "2026-05-01", 40000); });
  // Shared by the four rent cases: zero, unreadable, negative, and one cent above 100000 dollars.
  const std::string rentMsg = "err=Rent+must+be+greater+than+zero.";
  // `extra` holds the fields that differ from the loop's base form. `wantErr` is matched against
  // the raw Location header and is therefore URL-encoded: + for a space, %3B for a semicolon, %2C
  // for a comma, %27 for an apostrophe.
  struct Case {
    const char* name;
    Fields extra;
    std::string wantErr;
  } cases[] = {
      {"start on an existing rent row's date",
       {{"start_date", "2026-05-01"}},
       "err=Could+not+start+the+tenancy.+Please+try+again."},
      {"type in capitals",
       {{"tenancy_type", "Fixed"}},
       "err=Please+choose+a+tenancy+type+and+payment+frequency+from+the+list."},
      {"unknown frequency",
       {{"payment_frequency", "yearly"}},
       "err=Please+choose+a+tenancy+type+and+payment+frequency+from+the+list."},
      {"end before start",
       {{"end_date", "2026-06-01"}, {"start_date", "2026-07-01"}},
       "err=Please+enter+valid+dates%3B+the+end+date+must+be+after+the+start+date."},
      {"end on the start",
       {{"end_date", "2026-07-01"}, {"start_date", "2026-07-01"}},
       "err=Please+enter+valid+dates%3B+the+end+date+must+be+after+the+start+date."},
      {"no such day",
       {{"start_date", "2026-02-30"}},
       "err=Please+enter+valid+dates%3B+the+end+date+must+be+after+the+start+date."},
      {"no start", {{"start_date", ""}}, "err=Start+date+is+required."},
      {"rent 0", {{"weekly_rent", "0"}}, rentMsg},
      {"rent unreadable", {{"weekly_rent", "abc"}}, rentMsg},
      {"rent negative", {{"weekly_rent", "-5"}}, rentMsg},
      {"rent out of range", {{"weekly_rent", "100000.01"}}, rentMsg},
      {"bond unreadable", {{"bond_amount", "abc"}}, "err=Bond+must+be+an+amount+in+dollars%2C+e.g.+2600.00."},
      {"bond negative", {{"bond_amount", "-5"}}, "err=Bond+must+be+an+amount+in+dollars%2C+e.g.+2600.00."},
      // Four weeks of $500 is the most New Zealand's Act allows (s18).
      {"bond above the cap", {{"bond_amount", "2000.01"}}, "err=The+bond+is+more+than+the+property%27s+tenancy+law"},
  };
  for (const auto& c : cases) {
    // The base form leaves out type, frequency, end date and bond, so a case supplies just the
    // entries that get it refused. Its rent of 500 a week also sets the bond cap: 4 x 500 = 2000
    // dollars, which 2000.01 passes by one cent.
    Fields f{{"property_id", other}, {"tenant_id", ann}, {"start_date", "2026-04-01"}, {"weekly_rent", "500"}};
    for (const auto& [k, v] : c.extra) {
      bool replaced = false;
      // An entry with the same key is overwritten in place. Appending it would post the key twice
      // and leave it open which value the handler reads.
      for (auto& [fk, fv] : f)
        if (fk == k) fv = v, replaced = true;
      if (!replaced) f.emplace_back(k, v);
    }
    auto r = e.call(handler::UINewTenancyWizardCommit, kA, "POST", f);
    // A successful commit answers 303 as well, so the status proves little by itself; the address
    // below tells a refusal from a creation.
    EXPECT_EQ(r.status, 303) << c.name;
    EXPECT_TRUE(location(r).starts_with("/new-tenancy?")) << c.name << ": " << location(r);
    EXPECT_NE(location(r).find(c.wantErr), std::string::npos) << c.name << ": " << location(r);
    // Step 3 is the terms page, where the refused entries can be corrected.
    EXPECT_NE(location(r).find("step=3"), std::string::npos) << c.name;
    // Absolute counts: one tenancy from the commit above, two rent rows with the seeded one. A
    // case that writes something also fails the cases after it, so look at the first failure.
    EXPECT_EQ(e.count("SELECT COUNT(*) FROM tenancies"), 1) << c.name;
    EXPECT_EQ(e.count("SELECT COUNT(*) FROM rent_schedule"), 2) << c.name;
  }

  // The exact return address: the entries as posted, keys in alphabetical order.
  auto zero = e.call(handler::UINewTenancyWizardCommit, kA, "POST",
                     {{"property_id", other},
                      {"tenant_id", ann},
                      {"tenancy_type", "periodic"},
                      {"payment_frequency", "weekly"},
                      {"start_date", "2026-03-01"},
                      {"weekly_rent", "0"}});
  // Matched in full, unlike the cases above, so an entry that is lost, renamed or reordered on the
  // way back is noticed. The handler adds err and step itself; the other keys are those posted.
  EXPECT_EQ(location(zero),
            "/new-tenancy?err=Rent+must+be+greater+than+zero.&payment_frequency=weekly&property_id=" + other +
                "&start_date=2026-03-01&step=3&tenancy_type=periodic&tenant_id=" + ann + "&weekly_rent=0");

  // A tenancy overlapping the first one on its property is refused inside the transaction.
  auto overlap =
      e.call(handler::UINewTenancyWizardCommit, kA, "POST",
             {{"property_id", prop}, {"tenant_id", ann}, {"start_date", "2026-06-01"}, {"weekly_rent", "500"}});
  // The first tenancy began on 2026-03-01 without an end date, so it runs on and a start in June
  // falls inside it.
  EXPECT_NE(location(overlap).find("err=This+property+already+has+a+tenancy+over+these+dates."), std::string::npos)
      << location(overlap);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tenancies"), 1);

  // A fixed term with a bond of four weeks' rent, on the other property.
  auto fixed = e.call(handler::UINewTenancyWizardCommit, kA, "POST",
                      {{"property_id", other},
                       {"tenant_id", ann},
                       {"start_date", "2026-04-01"},
                       {"end_date", "2027-04-01"},
                       {"tenancy_type", "fixed"},
                       {"payment_frequency", "fortnightly"},
                       {"weekly_rent", "$1,000"},
                       {"bond_amount", "2000"}});
  // "$1,000" is read with its sign and comma as 100000 cents a fortnight, which is 50000 a week.
  // Four weeks of that are 2000 dollars, so this bond sits exactly on the cap and must pass, where
  // one cent more was refused above.
  EXPECT_EQ(fixed.status, 303);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tenancies WHERE property_id = $1::uuid AND tenancy_type = 'fixed' AND "
                    "bond_amount_cents = 200000 AND end_date = '2027-04-01'",
                    {other}),
            1);
  // The rent is taken per fortnight as entered; its weekly equivalent is kept beside it.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM rent_schedule WHERE property_id = $1::uuid AND rent_cents_per_period = "
                    "100000 AND weekly_rent_cents = 50000 AND payment_frequency = 'fortnightly'",
                    {other}),
            1);
}

// Steps 1 and 2: picking, adding, and the pages.
inline void newTenancyStepCases(Env& e) {
  // The last argument archives the second property. It serves both as a property that is listed
  // and as one that cannot be picked.
  const std::string prop = e.property(kA, "1 Main St"), archived = e.property(kA, "2 Old Rd", "NZ", "", true);
  auto pick = e.call(handler::UINewTenancyWizardProperty, kA, "POST", {{"mode", "pick"}, {"property_id", prop}});
  EXPECT_EQ(location(pick), "/new-tenancy?step=2&property_id=" + prop);
  // Despite the variable's name this is not the same id in capitals: the first eight characters
  // are replaced, which leaves a well-formed id that belongs to no property.
  auto upper = e.call(handler::UINewTenancyWizardProperty, kA, "POST",
                      {{"mode", "pick"}, {"property_id", std::string("AAAAAAAA") + prop.substr(8)}});
  EXPECT_EQ(location(upper), "/new-tenancy?err=Please+pick+a+property+from+the+list.") << "another id";
  // An archived property, text that is no id, and an id one character short share one message, so
  // the answer does not say which check failed.
  for (const std::string& bad : {archived, std::string("not-an-id"), prop.substr(1)}) {
    auto r = e.call(handler::UINewTenancyWizardProperty, kA, "POST", {{"mode", "pick"}, {"property_id", bad}});
    EXPECT_EQ(location(r), "/new-tenancy?err=Please+pick+a+property+from+the+list.") << bad;
  }
  // There is no step 4, so the wizard shows its first page. The err text comes from the address
  // and is printed on that page, so its markup must arrive escaped.
  auto step1 = e.call(handler::UINewTenancyWizard, kA, "GET", {{"step", "4"}, {"err", "<b>x</b>"}});
  EXPECT_NE(step1.body.find("Which property?"), std::string::npos);
  EXPECT_NE(step1.body.find("2 Old Rd, Napier"), std::string::npos) << "archived properties are listed";
  EXPECT_NE(step1.body.find("&lt;b&gt;x&lt;/b&gt;"), std::string::npos);

  // Adding a property: address and city required; the country and state are the account's, which
  // a New South Wales property added through the property form made so.
  auto noCity = e.call(handler::UINewTenancyWizardProperty, kA, "POST", {{"mode", "add"}, {"address_line1", "5 A St"}});
  EXPECT_EQ(location(noCity), "/new-tenancy?err=Address+and+city+are+required.");
  ASSERT_EQ(e.call(handler::UIPropertyCreate, kA, "POST",
                   {{"address_line1", "1 George St"},
                    {"city", "Sydney"},
                    {"postcode", "2000"},
                    {"country", "AU"},
                    {"state", "NSW"}})
                .status,
            303);
  // No country or state is posted here; both must come from the account. The blanks around the
  // address are there to be trimmed.
  auto added = e.call(handler::UINewTenancyWizardProperty, kA, "POST",
                      {{"mode", "add"},
                       {"address_line1", " 7 Beach Rd "},
                       {"city", "Sydney"},
                       {"suburb", "Bondi"},
                       {"postcode", "2026"},
                       {"linz_address_id", ""}});
  ASSERT_EQ(added.status, 303);
  // Looking the row up by the trimmed address is itself the check of the trimming: with the blanks
  // stored, no row would match.
  const std::string newProp = e.text("SELECT id::text FROM properties WHERE address_line1 = '7 Beach Rd'");
  EXPECT_EQ(location(added), "/new-tenancy?step=2&property_id=" + newProp);
  EXPECT_EQ(e.text("SELECT country || '/' || state || '/' || suburb || '/' || property_type || '/' || "
                   "title_owner_id::text FROM properties WHERE id = $1::uuid",
                   {newProp}),
            "AU/NSW/Bondi/residential/" + kA);

  // Step 2: a tenant with a phone only; both contacts empty is refused.
  auto noContact = e.call(handler::UINewTenancyWizardTenant, kA, "POST",
                          {{"property_id", prop}, {"mode", "add"}, {"full_name", "Bo"}});
  // The refusal keeps the property in the address, so the tenant can be entered again without
  // starting over.
  EXPECT_EQ(location(noContact),
            "/new-tenancy?step=2&property_id=" + prop + "&err=Please+provide+an+email+or+phone+for+the+tenant.");
  auto phone = e.call(handler::UINewTenancyWizardTenant, kA, "POST",
                      {{"property_id", prop}, {"mode", "add"}, {"full_name", " Bo "}, {"phone", "021 555"}});
  const std::string bo = e.text("SELECT id::text FROM tenants WHERE full_name = 'Bo'");
  EXPECT_EQ(location(phone), "/new-tenancy?step=3&property_id=" + prop + "&tenant_id=" + bo);
  // An email that was not posted has to be stored as NULL, which this helper reports as "<null>",
  // and not as an empty string.
  EXPECT_EQ(e.text("SELECT email FROM tenants WHERE id = $1::uuid", {bo}), "<null>");
  auto pickTenant = e.call(handler::UINewTenancyWizardTenant, kA, "POST",
                           {{"property_id", prop}, {"mode", "pick"}, {"tenant_id", bo}});
  EXPECT_EQ(location(pickTenant), "/new-tenancy?step=3&property_id=" + prop + "&tenant_id=" + bo);
  // The property is checked again in the tenant step: an archived one leads back to the start,
  // even though the tenant is a valid choice.
  EXPECT_EQ(location(e.call(handler::UINewTenancyWizardTenant, kA, "POST",
                            {{"property_id", archived}, {"mode", "pick"}, {"tenant_id", bo}})),
            "/new-tenancy");

  // The step pages: a bad property id goes back to the start; a current tenancy shows the warning.
  EXPECT_EQ(location(e.call(handler::UINewTenancyWizard, kA, "GET", {{"step", "2"}, {"property_id", prop.substr(1)}})),
            "/new-tenancy");
  // Step 3 needs a tenant as well as a property. Without tenant_id the wizard starts over instead
  // of showing an incomplete form.
  EXPECT_EQ(location(e.call(handler::UINewTenancyWizard, kA, "GET", {{"step", "3"}, {"property_id", prop}})),
            "/new-tenancy");
  // Created after the picking cases, so that those ran on a property without a tenancy.
  e.tenancy(kA, prop, bo, "2026-01-10");
  auto step2 = e.call(handler::UINewTenancyWizard, kA, "GET", {{"step", "2"}, {"property_id", prop}});
  EXPECT_NE(step2.body.find("This property already has an active tenancy"), std::string::npos);
  EXPECT_NE(step2.body.find("Bo started on 10/01/2026"), std::string::npos);
  // Once ended, the note says when, in the same date format.
  auto endOn = [&](const char* end) {
    e.db->WithOwner(kA, [&](store::Querier& q) {
      // A null pointer binds SQL NULL, so endOn(nullptr) removes the end date and the tenancy is
      // current again.
      q.Exec("UPDATE tenancies SET end_date = $1::date WHERE owner_id = $2::uuid AND property_id = $3::uuid",
             {end ? store::Arg(end) : store::Arg(nullptr), q.OwnerID(), prop});
    });
  };
  // The end lies before the cases' today, 1 March 2026, so the note has to change from "started
  // on" to "ended on".
  endOn("2026-01-20");
  auto ended = e.call(handler::UINewTenancyWizard, kA, "GET", {{"step", "2"}, {"property_id", prop}});
  EXPECT_NE(ended.body.find("Bo ended on 20/01/2026"), std::string::npos);
  endOn(nullptr);
  auto step3 = e.call(handler::UINewTenancyWizard, kA, "GET",
                      {{"step", "3"},
                       {"property_id", prop},
                       {"tenant_id", bo},
                       {"tenancy_type", "FIXED"},
                       {"payment_frequency", "monthly"},
                       {"weekly_rent", "12\"3"}});
  // "FIXED" is not exactly "fixed", so the form falls back to periodic, while the valid "monthly"
  // is kept.
  EXPECT_NE(step3.body.find("value=\"periodic\" checked"), std::string::npos);
  EXPECT_NE(step3.body.find("value=\"monthly\" selected"), std::string::npos);
  // The unreadable rent is shown again as typed. Its quote must be escaped, or it would close the
  // value attribute early.
  EXPECT_NE(step3.body.find("value=\"12&#34;3\""), std::string::npos);
  EXPECT_NE(step3.body.find("Step 3 of 3"), std::string::npos);
}

// Owner B cannot reach A's records through the wizard.
inline void newTenancyIsolationCases(Env& e) {
  const std::string prop = e.property(kA), ann = e.tenant(kA, "Ann");
  const std::string bProp = e.property(kB, "8 B St"), bob = e.tenant(kB, "Bob");
  // Owner B posts A's property with B's tenant, B's property with A's tenant, and then both of
  // A's. A single foreign id must be enough for a refusal.
  for (auto [p, t] : {std::pair{prop, bob}, std::pair{bProp, ann}, std::pair{prop, ann}}) {
    auto r = e.call(handler::UINewTenancyWizardCommit, kB, "POST",
                    {{"property_id", p}, {"tenant_id", t}, {"start_date", "2026-03-01"}, {"weekly_rent", "500"}});
    EXPECT_EQ(r.status, 303);
    // No err and no entries are carried back, unlike the refusals of a form whose ids are the
    // owner's.
    EXPECT_EQ(location(r), "/new-tenancy");
  }
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tenancies"), 0);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM rent_schedule"), 0);
  // The message is the one an unknown id gets, so B cannot learn from it that the property exists.
  EXPECT_EQ(location(
                e.call(handler::UINewTenancyWizardProperty, kB, "POST", {{"mode", "pick"}, {"property_id", prop}})),
            "/new-tenancy?err=Please+pick+a+property+from+the+list.");
  // B's own property is accepted and kept in the address; just the foreign tenant is refused, so
  // the wizard stays on step 2.
  EXPECT_EQ(location(e.call(handler::UINewTenancyWizardTenant, kB, "POST",
                            {{"property_id", bProp}, {"mode", "pick"}, {"tenant_id", ann}})),
            "/new-tenancy?step=2&property_id=" + bProp + "&err=Please+pick+a+tenant+from+the+list.");
  auto step1 = e.call(handler::UINewTenancyWizard, kB, "GET");
  // The absence is checked on the pages too, since a list that showed A's rows would reveal them
  // without any post.
  EXPECT_EQ(step1.body.find("1 Main St"), std::string::npos);
  auto step2 = e.call(handler::UINewTenancyWizard, kB, "GET", {{"step", "2"}, {"property_id", bProp}});
  EXPECT_EQ(step2.body.find("Ann"), std::string::npos);
}

inline size_t occurrences(const std::string& s, std::string_view needle) {
  size_t n = 0;
  // The search resumes one character after the last match, so overlapping matches count too: "aa"
  // is found twice in "aaa".
  for (size_t at = s.find(needle); at != std::string::npos; at = s.find(needle, at + 1)) ++n;
  return n;
}

// The move-in checklist: load, whole-form save, refusals, documents and the rules of the property.
inline void moveInCases(Env& e) {
  const std::string prop = e.property(kA), ann = e.tenant(kA, "Ann");
  const std::string id = e.tenancy(kA, prop, ann, "2026-02-01");
  auto page = e.call(handler::UITenancyChecklistGet, kA, "GET", {}, id);
  ASSERT_EQ(page.status, 200) << page.body;
  // A New Zealand property has ten steps; the Australian cases below expect eight.
  EXPECT_NE(page.body.find("0/10 steps"), std::string::npos);
  EXPECT_NE(page.body.find("Healthy Homes compliance statement provided"), std::string::npos);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tenancy_checklist"), 0) << "viewing writes nothing";

  // A save: amounts in cents, skips in step order, the fetch answer.
  Fields form{{"tenancy_agreement_signed_at", "2026-02-01"},
              {"bond_amount_dollars", "1200.10"},
              {"skip_smoke_alarms", "1"},
              {"skip_bond_received", "1"},
              {"meter_notes", "Elec 1"},
              {"bond_lodgement_ref", "BN-1"}};
  // The header marks a background save, answered with 200 and an empty body. The same form without
  // it gets a redirect further down.
  auto saved = e.call(handler::UITenancyChecklistPost, kA, "POST", form, id, {{"X-Requested-With", "fetch"}});
  EXPECT_EQ(saved.status, 200);
  EXPECT_EQ(saved.body, "");
  // 1200.10 must give exactly 120010 cents; an amount carried as a binary fraction and cut off
  // could come out a cent short.
  EXPECT_EQ(e.count("SELECT bond_amount_cents FROM tenancy_checklist WHERE tenancy_id = $1::uuid", {id}), 120010);
  // The smoke alarm skip was posted first, yet the list is stored in the order of the steps, so it
  // does not depend on the order of the form's fields.
  EXPECT_EQ(e.text("SELECT skipped_steps FROM tenancy_checklist"), "bond_received,smoke_alarms");
  page = e.call(handler::UITenancyChecklistGet, kA, "GET", {}, id);
  EXPECT_NE(page.body.find("value=\"1200.10\""), std::string::npos);
  // Three steps count as done: the agreement by its date, and the bond and the smoke alarms
  // because they are skipped. 3 of 10 gives the 30% below.
  EXPECT_NE(page.body.find("3/10 steps"), std::string::npos);
  EXPECT_NE(page.body.find("width: 30%"), std::string::npos);
  // Index 1 is the bond amount, so the order of the form's entries matters here. Posting back the
  // value the page displayed must leave the stored cents as they are.
  form[1].second = "1200.10";
  auto again = e.call(handler::UITenancyChecklistPost, kA, "POST", form, id);
  EXPECT_EQ(again.status, 303);
  EXPECT_EQ(location(again), "/app/tenancies/" + id + "/checklist?flash=flash.checklist_saved");
  EXPECT_EQ(e.count("SELECT bond_amount_cents FROM tenancy_checklist WHERE tenancy_id = $1::uuid", {id}), 120010);

  // Unreadable dates and amounts are refused whole; the stored row stays.
  for (auto [field, value] : {std::pair<std::string, std::string>{"bond_amount_dollars", "-5"},
                              {"bond_amount_dollars", "abc"},
                              {"bond_amount_dollars", "21474837"},
                              {"keys_handed_at", "2026-02-30"},
                              {"bond_received_at", "tomorrow"}}) {
    // Each post carries a single field. Because fields left out are cleared by a save, an
    // unchanged 120010 afterwards shows that nothing at all was written. 21474837 dollars would be
    // 2147483700 cents, above the 32-bit maximum of 2147483647.
    auto r = e.call(handler::UITenancyChecklistPost, kA, "POST", {{field, value}}, id, {{"X-Requested-With", "fetch"}});
    EXPECT_EQ(r.status, 422) << field << "=" << value;
    EXPECT_EQ(r.body.find("Dates must be YYYY-MM-DD and amounts in dollars, e.g. 1200.50."), 0u) << r.body;
    EXPECT_EQ(e.count("SELECT bond_amount_cents FROM tenancy_checklist WHERE tenancy_id = $1::uuid", {id}), 120010);
  }
  // Notes over their length or not UTF-8: refused with the field's message; the stored row stays.
  for (auto [field, value, message] :
       {std::tuple<std::string, std::string, std::string>{"meter_notes", std::string(100'000, 'm'),
                                                          "Meter notes: at most 5000 characters, please."},
        {"general_notes", "Bad\xFF\xFE",
         "General notes: holds characters that could not be read. Please type it again."}}) {
    auto r = e.call(handler::UITenancyChecklistPost, kA, "POST", {{field, value}}, id, {{"X-Requested-With", "fetch"}});
    EXPECT_EQ(r.status, 422) << field;
    // Position 0 means the body has to begin with the message. The failure output is cut to 200
    // characters because the posted value alone has 100,000.
    EXPECT_EQ(r.body.find(message), 0u) << r.body.substr(0, 200);
    EXPECT_EQ(e.count("SELECT bond_amount_cents FROM tenancy_checklist WHERE tenancy_id = $1::uuid", {id}), 120010);
  }
  // A field left out is cleared; a stored 0 shows as 0.00.
  e.call(handler::UITenancyChecklistPost, kA, "POST", {{"bond_amount_dollars", "0"}}, id);
  // That post held nothing but the bond amount, so the meter notes saved earlier must now be NULL.
  EXPECT_EQ(e.text("SELECT COALESCE(meter_notes, 'cleared') FROM tenancy_checklist"), "cleared");
  // A bond of 0 is an amount that was entered, so it comes back as 0.00; an empty field would look
  // as if nothing had been stored.
  EXPECT_NE(e.call(handler::UITenancyChecklistGet, kA, "GET", {}, id).body.find("value=\"0.00\""), std::string::npos);

  // Documents of the property: the newer condition report is linked; one without a link offers the upload.
  e.document(kA, prop, "condition_report", "k/old", "old.pdf", "2026-01-01 10:00:00");
  // The last argument is the time that decides which report is newer. This one is a month after
  // "k/old", so its file must be the one linked.
  e.document(kA, prop, "condition_report", "k/new", "new.pdf", "2026-02-01 10:00:00");
  e.document(kA, prop, "tenancy_agreement", "k/nourl", "agreement.pdf", "2026-02-01 10:00:00");
  page = e.call(handler::UITenancyChecklistGet, kA, "GET", {}, id);
  EXPECT_NE(page.body.find("href=\"/dl/k/new\">View: new.pdf"), std::string::npos) << page.body;
  EXPECT_EQ(page.body.find("old.pdf"), std::string::npos);
  // The condition report is not among the three, because it has a document that can be opened. The
  // property in the address makes the upload belong to the right one.
  EXPECT_EQ(occurrences(page.body, "href=\"/app/documents?property=" + prop + "\">Upload document"), 3u)
      << "the agreement (no link), bond lodgement and Healthy Homes steps";
}

// An Australian property of a New Zealand account: eight steps, the state's bond authority,
// and a save that keeps the New Zealand-only values stored earlier.
inline void moveInAustraliaCases(Env& e) {
  const std::string prop = e.property(kA, "3 George St", "AU", "NSW"), ann = e.tenant(kA, "Ann");
  const std::string id = e.tenancy(kA, prop, ann, "2026-02-01");
  e.db->WithOwner(kA, [&](store::Querier& q) {
    // Written straight to the table because the Australian form does not offer these fields. The
    // row stands for values saved while the New Zealand steps applied.
    q.Exec(
        "INSERT INTO tenancy_checklist (id, owner_id, tenancy_id, insulation_statement_at, bond_lodgement_ref, "
        "skipped_steps) VALUES ($1::uuid, $2::uuid, $3::uuid, '2026-01-20', 'REF-9', 'healthy_homes')",
        {runtime::New(), q.OwnerID(), id});
  });
  Fields all;
  // These eight dates complete the eight Australian steps: New Zealand's ten without Healthy Homes
  // and the insulation statement.
  for (const char* f : {"tenancy_agreement_signed_at", "bond_received_at", "bond_lodged_at", "smoke_alarms_checked_at",
                        "meter_readings_at", "keys_handed_at", "condition_report_at", "tenant_info_pack_at"})
    all.emplace_back(f, "2026-02-02");
  // Posted blank, which would clear the date on a New Zealand property. Here the field is not part
  // of the form, so the blank must be ignored.
  all.emplace_back("insulation_statement_at", "");
  auto saved = e.call(handler::UITenancyChecklistPost, kA, "POST", all, id, {{"X-Requested-With", "fetch"}});
  EXPECT_EQ(saved.status, 200);
  // The three values were sent in different ways, the date as a blank and the other two not at
  // all, and all three must survive. The substr drops a time part from the date's text.
  EXPECT_EQ(
      e.text(
          "SELECT substr(insulation_statement_at::text, 1, 10) || '/' || bond_lodgement_ref || '/' || skipped_steps FROM "
          "tenancy_checklist WHERE tenancy_id = $1::uuid",
          {id}),
      "2026-01-20/REF-9/healthy_homes");
  auto page = e.call(handler::UITenancyChecklistGet, kA, "GET", {}, id);
  EXPECT_EQ(page.body.find("Healthy Homes"), std::string::npos);
  EXPECT_EQ(page.body.find("Insulation statement"), std::string::npos);
  EXPECT_EQ(page.body.find("bond_lodgement_ref"), std::string::npos);
  EXPECT_EQ(page.body.find("Tenancy Services"), std::string::npos);
  EXPECT_NE(page.body.find("Lodge the bond with NSW Fair Trading - Rental Bonds Online"), std::string::npos);
  // The stored healthy_homes skip must not be counted: it belongs to no step of this property, and
  // counting it would give nine of eight.
  EXPECT_NE(page.body.find("8/8 steps"), std::string::npos);
  EXPECT_NE(page.body.find("All steps complete!"), std::string::npos);
  EXPECT_NE(page.body.find("data-total=\"8\""), std::string::npos);
  auto summary = e.call(handler::UITenancySummary, kA, "GET", {}, id);
  EXPECT_NE(summary.body.find("font-semibold\">8/8</p>"), std::string::npos) << "the summary counts alike";
}

// Owner B reaches none of A's checklists.
inline void checklistIsolationCases(Env& e) {
  const std::string prop = e.property(kA), ann = e.tenant(kA, "Ann");
  const std::string id = e.tenancy(kA, prop, ann, "2026-02-01");
  // B gets 404, the answer for a tenancy that does not exist, so the response does not confirm the
  // id.
  EXPECT_EQ(e.call(handler::UITenancyChecklistGet, kB, "GET", {}, id).status, 404);
  EXPECT_EQ(e.call(handler::UITenancyChecklistPost, kB, "POST", {{"general_notes", "x"}}, id).status, 404);
  // Here the owner is right and the id is wrong: one character short, then one too long in the
  // post below. Both must end as 404 and not as a database error.
  EXPECT_EQ(e.call(handler::UITenancyChecklistGet, kA, "GET", {}, id.substr(1)).status, 404);
  EXPECT_EQ(e.call(handler::UITenancyChecklistPost, kA, "POST", {}, id + "0").status, 404);
  // The posts above must have been refused before a checklist row was created for the tenancy.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tenancy_checklist"), 0);
}

// The move-out checklist: skips, the notice rule, progress, amounts, refusals and the answers.
inline void moveOutCases(Env& e) {
  const std::string prop = e.property(kA), ann = e.tenant(kA, "Ann");
  const std::string id = e.tenancy(kA, prop, ann, "2026-02-01");
  auto page = e.call(handler::UIEndOfTenancyGet, kA, "GET", {}, id);
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_NE(page.body.find("0/8 steps"), std::string::npos);
  EXPECT_NE(page.body.find("Not set"), std::string::npos);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM end_of_tenancy"), 0) << "viewing writes nothing";

  // One post covers several rules: skips sent against the order of the steps, an amount with one
  // decimal, an amount of zero and a note made of blanks.
  auto fetch = e.call(handler::UIEndOfTenancyPost, kA, "POST",
                      {{"skip_keys", "1"},
                       {"skip_notice", "1"},
                       {"bond_claim_amount_dollars", "1200.5"},
                       {"bond_released_amount_dollars", "0"},
                       {"inspection_notes", "  "}},
                      id, {{"X-Requested-With", "fetch"}});
  EXPECT_EQ(fetch.status, 200);
  EXPECT_EQ(fetch.body, "");
  // Sent as keys then notice, stored as notice then keys: the list follows the steps, as on the
  // move-in checklist.
  EXPECT_EQ(e.text("SELECT skipped_steps FROM end_of_tenancy WHERE tenancy_id = $1::uuid", {id}), "notice,keys");
  EXPECT_EQ(e.count("SELECT bond_claim_amount_cents FROM end_of_tenancy"), 120050);
  // Zero is stored as 0 and not as NULL, although the page shows it as an empty field below. The
  // move-in form differs: it shows a stored 0 as 0.00.
  EXPECT_EQ(e.count("SELECT bond_released_amount_cents FROM end_of_tenancy"), 0);
  EXPECT_EQ(e.text("SELECT inspection_notes FROM end_of_tenancy"), "  ") << "blanks are stored as sent";
  page = e.call(handler::UIEndOfTenancyGet, kA, "GET", {}, id);
  EXPECT_NE(page.body.find(
                "name=\"bond_claim_amount_dollars\" aria-label=\"Claim amount\" placeholder=\"Claim amount\" "
                "value=\"1200.50\""),
            std::string::npos);
  EXPECT_NE(page.body.find(
                "name=\"bond_released_amount_dollars\" aria-label=\"Released amount\" placeholder=\"Released "
                "amount\" value=\"\""),
            std::string::npos);
  // One button for each of the two skipped steps; a third would mean that a step counts as skipped
  // without having been posted.
  EXPECT_EQ(occurrences(page.body, ">Undo skip</button>"), 2u);

  // Refusals write nothing: the earlier amount stays.
  for (auto [field, value] : {std::pair<std::string, std::string>{"bond_claim_amount_dollars", "-5"},
                              {"bond_released_amount_dollars", "12,50"},
                              {"notice_given_at", "2026-13-01"}}) {
    // "12,50" must be refused and not read as 12.50 or 1250, and month 13 is no date. As each post
    // leaves the claim amount out, a partial save would have cleared it.
    auto r = e.call(handler::UIEndOfTenancyPost, kA, "POST", {{field, value}}, id, {{"X-Requested-With", "fetch"}});
    EXPECT_EQ(r.status, 422) << field << "=" << value;
    EXPECT_EQ(e.count("SELECT bond_claim_amount_cents FROM end_of_tenancy"), 120050);
  }
  for (auto [field, value, message] :
       {std::tuple<std::string, std::string, std::string>{"notice_notes", std::string(100'000, 'n'),
                                                          "Notice notes: at most 5000 characters, please."},
        {"bond_notes", "Bad\xFF", "Bond notes: holds characters that could not be read. Please type it again."}}) {
    auto r = e.call(handler::UIEndOfTenancyPost, kA, "POST", {{field, value}}, id, {{"X-Requested-With", "fetch"}});
    EXPECT_EQ(r.status, 422) << field;
    EXPECT_EQ(r.body.find(message), 0u) << r.body.substr(0, 200);
    EXPECT_EQ(e.count("SELECT bond_claim_amount_cents FROM end_of_tenancy"), 120050);
  }

  // A stored skip list with blanks around its keys; notice_by alone makes the notice step done.
  e.db->WithOwner(kA, [&](store::Querier& q) {
    // Puts the row into a state the form does not produce, to test the reading side by itself. The
    // two skips and the inspection date make three finished steps, provided the blanks around the
    // keys are trimmed; otherwise just one would count.
    q.Exec(
        "UPDATE end_of_tenancy SET skipped_steps = ' notice , keys ', notice_by = NULL, "
        "final_inspection_at = '2026-02-20' WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid",
        {id, q.OwnerID()});
  });
  page = e.call(handler::UIEndOfTenancyGet, kA, "GET", {}, id);
  EXPECT_NE(page.body.find("3/8 steps"), std::string::npos);
  // 3 of 8 is 37.5 percent, and the server cuts it to 37.
  EXPECT_NE(page.body.find("width: 37%"), std::string::npos) << "three of eight, the fraction dropped";
  EXPECT_NE(page.body.find("data-round=\"nearest\""), std::string::npos) << "the script rounds to 38";

  // The ordinary submit: a field left out is cleared; only exactly "fetch" is the background save.
  auto submit =
      e.call(handler::UIEndOfTenancyPost, kA, "POST", {{"notice_by", "mutual"}}, id, {{"X-Requested-With", "Fetch"}});
  // "Fetch" with a capital is not the expected value, so this is handled as an ordinary form post
  // and answered with a redirect.
  EXPECT_EQ(submit.status, 303);
  EXPECT_EQ(location(submit), "/app/tenancies/" + id + "/end-of-tenancy?flash=flash.eot_checklist_saved");
  // The form held neither amounts nor skips, so both columns go back to NULL. Clearing the skips
  // this way is what undoing a skip relies on.
  EXPECT_EQ(e.text("SELECT COALESCE(bond_claim_amount_cents::text, 'cleared') || '/' || COALESCE(skipped_steps, "
                   "'none') FROM end_of_tenancy"),
            "cleared/none");
  page = e.call(handler::UIEndOfTenancyGet, kA, "GET", {{"flash", "flash.eot_checklist_saved"}}, id);
  // The single finished step is the notice: notice_by is set, with no notice date and no skip left
  // to account for it.
  EXPECT_NE(page.body.find("1/8 steps"), std::string::npos);
  EXPECT_NE(page.body.find("value=\"mutual\" selected"), std::string::npos);
  EXPECT_NE(page.body.find("Tenancy Services"), std::string::npos);
  EXPECT_NE(page.body.find("RTA 2024"), std::string::npos);
}

// An Australian property: the state's bond authority in the bond hints, no New Zealand statute.
inline void moveOutAustraliaCases(Env& e) {
  const std::string prop = e.property(kA, "3 George St", "AU", "VIC"), ann = e.tenant(kA, "Ann");
  const std::string id = e.tenancy(kA, prop, ann, "2026-02-01");
  auto page = e.call(handler::UIEndOfTenancyGet, kA, "GET", {}, id);
  ASSERT_EQ(page.status, 200);
  // The absences matter as much as the texts found below: a page that printed the New Zealand
  // hints beside the state's would still pass the positive checks.
  EXPECT_EQ(page.body.find("Tenancy Services"), std::string::npos);
  EXPECT_EQ(page.body.find("RTA 2024"), std::string::npos);
  EXPECT_EQ(page.body.find("35 days"), std::string::npos);
  EXPECT_NE(page.body.find("Notice periods vary by state."), std::string::npos);
  EXPECT_NE(page.body.find("submitted to Residential Tenancies Bond Authority (RTBA)."), std::string::npos);
}

// The end-tenancy picker.
inline void endTenancyPickerCases(Env& e) {
  const std::string ann = e.tenant(kA, "Ann");
  // With nothing to choose from, the picker answers with a page of its own and does not redirect.
  auto none = e.call(handler::UIEndTenancyWizard, kA, "GET");
  EXPECT_EQ(none.status, 200);
  EXPECT_NE(none.body.find("No active tenancies"), std::string::npos);

  const std::string first = e.tenancy(kA, e.property(kA, "1 A St"), ann, "2025-01-01");
  // Checked while this is the one active tenancy: the choice is then skipped and the wizard goes
  // straight to its move-out checklist. Creating the others earlier would bring up the list
  // instead.
  EXPECT_EQ(location(e.call(handler::UIEndTenancyWizard, kA, "GET")), "/app/tenancies/" + first + "/end-of-tenancy");

  const std::string fixed = e.tenancy(kA, e.property(kA, "2 B St"), ann, "2025-06-01", "2027-06-01", "fixed");
  const std::string newest = e.tenancy(kA, e.property(kA, "3 C St"), ann, "2026-01-01");
  // The cases' today is 1 March 2026, so this tenancy ends today and the next one ended yesterday.
  // The pair marks both sides of the boundary for the list and for the post.
  const std::string today = e.tenancy(kA, e.property(kA, "4 D St"), ann, "2025-02-01", "2026-03-01");
  const std::string yesterday = e.tenancy(kA, e.property(kA, "5 E St"), ann, "2025-02-01", "2026-02-28");
  auto page = e.call(handler::UIEndTenancyWizard, kA, "GET");
  ASSERT_EQ(page.status, 200);
  // The three are 1 A St, 2 B St and 3 C St; the fixed term counts because its end lies in 2027.
  EXPECT_NE(page.body.find("3 active tenancies"), std::string::npos);
  EXPECT_NE(page.body.find("value=\"" + newest + "\" checked"), std::string::npos) << "newest start first, checked";
  // Newest start first: 2026-01-01, then 2025-06-01, then 2025-01-01. That is the reverse of the
  // order of addresses, so a list sorted by address would fail here.
  EXPECT_LT(page.body.find("3 C St"), page.body.find("2 B St"));
  EXPECT_LT(page.body.find("2 B St"), page.body.find("1 A St"));
  EXPECT_EQ(page.body.find("4 D St"), std::string::npos) << "ending today is not listed";
  EXPECT_EQ(page.body.find("5 E St"), std::string::npos);
  EXPECT_NE(page.body.find("Fixed - ends</span><span class=\"block text-xs text-gray-600\">01/06/2027"),
            std::string::npos);
  // The periodic ones are 1 A St and 3 C St; the fixed term shows its end date instead.
  EXPECT_EQ(occurrences(page.body, ">Periodic</span>"), 2u);
  (void)fixed;

  auto pick = [&](const std::string& owner, const std::string& id) {
    return location(e.call(handler::UIEndTenancyWizardPick, owner, "POST", {{"tenancy_id", id}}));
  };
  // The post is more lenient than the list: on its last day a tenancy can still be taken to the
  // move-out checklist.
  EXPECT_EQ(pick(kA, today), "/app/tenancies/" + today + "/end-of-tenancy") << "a post naming it passes";
  // From the day after its end, the pick leads to the tenancy's own page with a note and not to
  // the checklist.
  EXPECT_EQ(pick(kA, yesterday), "/app/tenancies/" + yesterday + "?flash=flash.tenancy_already_ended");
  std::string upper = newest;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The id is accepted in capitals, and the address carries the stored lower-case form.
  EXPECT_EQ(pick(kA, upper), "/app/tenancies/" + newest + "/end-of-tenancy");
  // One character short, one too long, empty, and the right length but with a "g", which is no
  // hexadecimal digit. None is a readable id, so the message asks for a choice.
  for (const std::string& bad : {newest.substr(1), newest + "0", std::string(""), "g" + newest.substr(1)})
    EXPECT_EQ(pick(kA, bad), "/end-tenancy?flashErr=flash.select_tenancy") << bad;
  // This id is well formed but has no row, which gives a different message from the unreadable
  // ones above.
  EXPECT_EQ(pick(kA, runtime::New()), "/end-tenancy?flashErr=flash.tenancy_not_found");
  auto shown = e.call(handler::UIEndTenancyWizard, kA, "GET", {{"flashErr", "flash.select_tenancy"}});
  EXPECT_NE(shown.body.find("role=\"alert\""), std::string::npos);
  // The address carries a message key; the page must show its text, not the key.
  EXPECT_NE(shown.body.find("Please choose a tenancy."), std::string::npos);

  // Owner B sees and reaches none of them.
  auto b = e.call(handler::UIEndTenancyWizard, kB, "GET");
  EXPECT_NE(b.body.find("No active tenancies"), std::string::npos);
  // The tenancy exists but belongs to A, and B gets the same answer as for an unknown id.
  EXPECT_EQ(pick(kB, newest), "/end-tenancy?flashErr=flash.tenancy_not_found");
  EXPECT_EQ(e.call(handler::UIEndOfTenancyGet, kB, "GET", {}, newest).status, 404);
  EXPECT_EQ(e.call(handler::UIEndOfTenancyPost, kB, "POST", {{"notice_by", "tenant"}}, newest).status, 404);
  // Covers A's picks as well as B's refused post: choosing a tenancy just redirects, and no
  // checklist row is created by it.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM end_of_tenancy"), 0);
}

}  // namespace wizardtest
