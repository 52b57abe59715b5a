// The tenancy wizard and checklist behaviours, written once and run on SQLite
// (wizards_test.cpp) and on PostgreSQL with row-level security (wizards_pg_test.cpp).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "handler/tenancies/new_tenancy_wizard.h"
#include "handler/tenancies/wizards_env_test.h"

namespace wizardtest {

// Drives the wizard's handlers through `Env`, then compares the redirect address or page body and
// the stored rows with fixed expectations. Refusals redirect just as successes do, so the outcome
// is read from the `Location` header and row counts rather than from the status alone. Within each
// case function the steps share one database and run in order: ids made early are posted later,
// and totals include earlier rows. The commit and isolation cases count whole tables, so they need
// an `Env` that starts with no tenancies and no rent rows.
inline std::string location(const http::Response& r) { return r.headers.Get("Location"); }

// The commit: a draft tenancy with one rent row and one activity row; refusals write nothing.
inline void newTenancyCommitCases(Env& e) {
  const std::string prop = e.property(kA), ann = e.tenant(kA, "Ann");
  // The empty type and frequency are posted on purpose: the checks below expect them to be stored
  // as 'periodic' and 'weekly'. The rent 650.5 has one decimal and must become 65050 cents.
  Fields ok{{"property_id", prop}, {"tenant_id", ann}, {"start_date", "2026-03-01"}, {"weekly_rent", "650.5"},
            {"tenancy_type", ""}, {"payment_frequency", ""}};
  auto made = e.call(handler::UINewTenancyWizardCommit, kA, "POST", ok);
  // ASSERT leaves the function on failure, since the lookup of the new id and all later totals
  // depend on this commit.
  ASSERT_EQ(made.status, 303) << made.body;
  const std::string id = e.text("SELECT id::text FROM tenancies WHERE property_id = $1::uuid", {prop});
  EXPECT_EQ(location(made), "/app/tenancies/" + id + "?flash=flash.tenancy_created");
  EXPECT_EQ(e.text("SELECT tenancy_type FROM tenancies WHERE id = $1::uuid", {id}), "periodic");
  // A null `activated_at` is what marks the tenancy as a draft.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tenancies WHERE id = $1::uuid AND activated_at IS NULL", {id}), 1);
  // The rent row is found by property, and its effective date is the tenancy's start date.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM rent_schedule WHERE property_id = $1::uuid AND weekly_rent_cents = 65050 "
                    "AND payment_frequency = 'weekly' AND effective_date = '2026-03-01'",
                    {prop}),
            1);
  // Counted without a filter, so a second rent row under any property would fail here too.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM rent_schedule"), 1);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM activity_log WHERE action = 'tenancy.create' AND tenancy_id = $1::uuid AND "
                    "property_id IS NULL AND summary = 'system: tenancy created via wizard'",
                    {id}),
            1);

  // Refusals on a second property: each returns to the terms with its message and writes nothing.
  const std::string other = e.property(kA, "9 Other Rd");
  // Gives the second property a rent row on 2026-05-01 for the first refusal to collide with. It
  // also brings the rent table to two rows, the total checked after each refusal.
  e.db->WithOwner(kA, [&](store::Querier& q) {
    q.Exec("INSERT INTO rent_schedule (owner_id, property_id, effective_date, weekly_rent_cents, payment_frequency) "
           "VALUES ($1::uuid, $2::uuid, '2026-05-01', 40000, 'weekly')",
           {q.OwnerID(), other});
  });
  const std::string rentMsg = "err=Weekly+rent+must+be+greater+than+zero.";
  // `extra` holds the fields that differ from a valid form, and `wantErr` is matched inside the
  // `Location` header, so it is written URL-encoded: + for a space, %3B for a semicolon, %2C for a
  // comma. Several entries sit on a boundary: an end date equal to the start is refused, and
  // 100000.01 is one cent over 100000.
  struct Case {
    const char* name;
    Fields extra;
    std::string wantErr;
  } cases[] = {
      {"start on an existing rent row's date", {{"start_date", "2026-05-01"}},
       "err=Could+not+start+the+tenancy.+Please+try+again."},
      {"type in capitals", {{"tenancy_type", "Fixed"}},
       "err=Please+choose+a+tenancy+type+and+payment+frequency+from+the+list."},
      {"unknown frequency", {{"payment_frequency", "yearly"}},
       "err=Please+choose+a+tenancy+type+and+payment+frequency+from+the+list."},
      {"end before start", {{"end_date", "2026-06-01"}, {"start_date", "2026-07-01"}},
       "err=Please+enter+valid+dates%3B+the+end+date+must+be+after+the+start+date."},
      {"end on the start", {{"end_date", "2026-07-01"}, {"start_date", "2026-07-01"}},
       "err=Please+enter+valid+dates%3B+the+end+date+must+be+after+the+start+date."},
      {"no such day", {{"start_date", "2026-02-30"}},
       "err=Please+enter+valid+dates%3B+the+end+date+must+be+after+the+start+date."},
      {"no start", {{"start_date", ""}}, "err=Start+date+is+required."},
      {"rent 0", {{"weekly_rent", "0"}}, rentMsg},
      {"rent unreadable", {{"weekly_rent", "abc"}}, rentMsg},
      {"rent negative", {{"weekly_rent", "-5"}}, rentMsg},
      {"rent out of range", {{"weekly_rent", "100000.01"}}, rentMsg},
      {"bond unreadable", {{"bond_amount", "abc"}}, "err=Bond+must+be+an+amount+in+dollars%2C+e.g.+2600.00."},
      {"bond negative", {{"bond_amount", "-5"}}, "err=Bond+must+be+an+amount+in+dollars%2C+e.g.+2600.00."},
  };
  for (const auto& c : cases) {
    // Valid as it stands, so each refusal comes from the fields in `extra`.
    Fields f{{"property_id", other}, {"tenant_id", ann}, {"start_date", "2026-04-01"}, {"weekly_rent", "500"}};
    for (const auto& [k, v] : c.extra) {
      bool replaced = false;
      // Overwrites a field already in the form and appends it otherwise, so no key is posted
      // twice. For "end before start", `start_date` changes from 2026-04-01 to 2026-07-01 and
      // `end_date` is added.
      for (auto& [fk, fv] : f)
        if (fk == k) fv = v, replaced = true;
      if (!replaced) f.emplace_back(k, v);
    }
    auto r = e.call(handler::UINewTenancyWizardCommit, kA, "POST", f);
    EXPECT_EQ(r.status, 303) << c.name;
    EXPECT_TRUE(location(r).starts_with("/new-tenancy?")) << c.name << ": " << location(r);
    EXPECT_NE(location(r).find(c.wantErr), std::string::npos) << c.name << ": " << location(r);
    EXPECT_NE(location(r).find("step=3"), std::string::npos) << c.name;
    // The one tenancy is from the first commit; the two rent rows are that commit's and the seeded
    // one. In the first case this also shows that no tenancy is left behind when its rent row
    // cannot be added.
    EXPECT_EQ(e.count("SELECT COUNT(*) FROM tenancies"), 1) << c.name;
    EXPECT_EQ(e.count("SELECT COUNT(*) FROM rent_schedule"), 2) << c.name;
  }

  // The exact return address: the entries as posted, keys in alphabetical order.
  auto zero = e.call(handler::UINewTenancyWizardCommit, kA, "POST",
                     {{"property_id", other}, {"tenant_id", ann}, {"tenancy_type", "periodic"},
                      {"payment_frequency", "weekly"}, {"start_date", "2026-03-01"}, {"weekly_rent", "0"}});
  // Compares the whole address, where the loop looks only for parts of it. The bond and end date
  // were not posted, so they must not appear as empty parameters.
  EXPECT_EQ(location(zero), "/new-tenancy?err=Weekly+rent+must+be+greater+than+zero.&payment_frequency=weekly&property_id=" +
                                other + "&start_date=2026-03-01&step=3&tenancy_type=periodic&tenant_id=" + ann +
                                "&weekly_rent=0");

  // A tenancy overlapping the first one on its property is refused inside the transaction.
  auto overlap = e.call(handler::UINewTenancyWizardCommit, kA, "POST",
                        {{"property_id", prop}, {"tenant_id", ann}, {"start_date", "2026-06-01"}, {"weekly_rent", "500"}});
  // The first tenancy began on 2026-03-01 with no end date, so it still covers 2026-06-01. The
  // rent dates differ, so the message must come from the tenancy overlap and not from a rent row
  // clash.
  EXPECT_NE(location(overlap).find("err=This+property+already+has+a+tenancy+over+these+dates."), std::string::npos)
      << location(overlap);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tenancies"), 1);

  // A fixed term with a bond, on the other property.
  auto fixed = e.call(handler::UINewTenancyWizardCommit, kA, "POST",
                      {{"property_id", other}, {"tenant_id", ann}, {"start_date", "2026-04-01"},
                       {"end_date", "2027-04-01"}, {"tenancy_type", "fixed"}, {"payment_frequency", "fortnightly"},
                       {"weekly_rent", "$1,000"}, {"bond_amount", "4000"}});
  // A refusal would also give 303, so the row count below is the real proof. The rent is posted
  // with a dollar sign and a comma, which must be accepted, and the bond of 4000 must be stored as
  // 400000 cents.
  EXPECT_EQ(fixed.status, 303);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tenancies WHERE property_id = $1::uuid AND tenancy_type = 'fixed' AND "
                    "bond_amount_cents = 400000 AND end_date = '2027-04-01'",
                    {other}),
            1);
}

// Steps 1 and 2: picking, adding, and the pages.
inline void newTenancyStepCases(Env& e) {
  const std::string prop = e.property(kA, "1 Main St"), archived = e.property(kA, "2 Old Rd", "NZ", "", true);
  auto pick = e.call(handler::UINewTenancyWizardProperty, kA, "POST", {{"mode", "pick"}, {"property_id", prop}});
  EXPECT_EQ(location(pick), "/new-tenancy?step=2&property_id=" + prop);
  // Swaps the first eight characters of a real id for A's: still a well-formed id, but one that
  // matches no property.
  auto upper = e.call(handler::UINewTenancyWizardProperty, kA, "POST",
                      {{"mode", "pick"}, {"property_id", std::string("AAAAAAAA") + prop.substr(8)}});
  EXPECT_EQ(location(upper), "/new-tenancy?err=Please+pick+a+property+from+the+list.") << "another id";
  // An archived property, text that is no id and an id one character short all get the same answer
  // as an unknown id.
  for (const std::string& bad : {archived, std::string("not-an-id"), prop.substr(1)}) {
    auto r = e.call(handler::UINewTenancyWizardProperty, kA, "POST", {{"mode", "pick"}, {"property_id", bad}});
    EXPECT_EQ(location(r), "/new-tenancy?err=Please+pick+a+property+from+the+list.") << bad;
  }
  // Step 4 does not exist, so the first step is shown, and the message from the query must come
  // out escaped.
  auto step1 = e.call(handler::UINewTenancyWizard, kA, "GET", {{"step", "4"}, {"err", "<b>x</b>"}});
  EXPECT_NE(step1.body.find("Which property?"), std::string::npos);
  // Listing and picking differ: the archived property appears here although picking it was refused
  // above.
  EXPECT_NE(step1.body.find("2 Old Rd, Napier"), std::string::npos) << "archived properties are listed";
  EXPECT_NE(step1.body.find("&lt;b&gt;x&lt;/b&gt;"), std::string::npos);

  // Adding a property: address and city required; the country is the request's.
  auto noCity = e.call(handler::UINewTenancyWizardProperty, kA, "POST", {{"mode", "add"}, {"address_line1", "5 A St"}});
  EXPECT_EQ(location(noCity), "/new-tenancy?err=Address+and+city+are+required.");
  auto added = e.call(handler::UINewTenancyWizardProperty, kA, "POST",
                      {{"mode", "add"}, {"address_line1", " 7 Beach Rd "}, {"city", "Sydney"}, {"suburb", "Bondi"},
                       {"postcode", "2026"}, {"linz_address_id", ""}},
                      "", {}, "NSW");
  ASSERT_EQ(added.status, 303);
  // Finding the row by the bare address also proves that the posted spaces were trimmed.
  const std::string newProp = e.text("SELECT id::text FROM properties WHERE address_line1 = '7 Beach Rd'");
  EXPECT_EQ(location(added), "/new-tenancy?step=2&property_id=" + newProp);
  // The request's "NSW" must be stored as country AU. Joining with || yields null if any part is
  // null, so one comparison also proves that all four columns are filled.
  EXPECT_EQ(e.text("SELECT country || '/' || suburb || '/' || property_type || '/' || title_owner_id::text FROM "
                   "properties WHERE id = $1::uuid",
                   {newProp}),
            "AU/Bondi/residential/" + kA);

  // Step 2: a tenant with a phone only; both contacts empty is refused.
  auto noContact = e.call(handler::UINewTenancyWizardTenant, kA, "POST",
                          {{"property_id", prop}, {"mode", "add"}, {"full_name", "Bo"}});
  // The property id stays in the address, so the user returns to step 2 with the choice kept.
  EXPECT_EQ(location(noContact), "/new-tenancy?step=2&property_id=" + prop +
                                     "&err=Please+provide+an+email+or+phone+for+the+tenant.");
  auto phone = e.call(handler::UINewTenancyWizardTenant, kA, "POST",
                      {{"property_id", prop}, {"mode", "add"}, {"full_name", " Bo "}, {"phone", "021 555"}});
  const std::string bo = e.text("SELECT id::text FROM tenants WHERE full_name = 'Bo'");
  EXPECT_EQ(location(phone), "/new-tenancy?step=3&property_id=" + prop + "&tenant_id=" + bo);
  // A missing email must be stored as null, not as an empty string.
  EXPECT_EQ(e.text("SELECT email FROM tenants WHERE id = $1::uuid", {bo}), "<null>");
  auto pickTenant = e.call(handler::UINewTenancyWizardTenant, kA, "POST",
                           {{"property_id", prop}, {"mode", "pick"}, {"tenant_id", bo}});
  EXPECT_EQ(location(pickTenant), "/new-tenancy?step=3&property_id=" + prop + "&tenant_id=" + bo);
  // The tenant is valid here, so the archived property alone sends the user back to the start,
  // without a message.
  EXPECT_EQ(location(e.call(handler::UINewTenancyWizardTenant, kA, "POST",
                            {{"property_id", archived}, {"mode", "pick"}, {"tenant_id", bo}})),
            "/new-tenancy");

  // The step pages: a bad property id goes back to the start; a current tenancy shows the warning.
  EXPECT_EQ(location(e.call(handler::UINewTenancyWizard, kA, "GET", {{"step", "2"}, {"property_id", prop.substr(1)}})),
            "/new-tenancy");
  // Step 3 needs a tenant as well as a property.
  EXPECT_EQ(location(e.call(handler::UINewTenancyWizard, kA, "GET", {{"step", "3"}, {"property_id", prop}})),
            "/new-tenancy");
  // Created only now, because the step 2 page below must name this tenant and start date in its
  // warning.
  e.tenancy(kA, prop, bo, "2026-01-10");
  auto step2 = e.call(handler::UINewTenancyWizard, kA, "GET", {{"step", "2"}, {"property_id", prop}});
  EXPECT_NE(step2.body.find("This property already has an active tenancy"), std::string::npos);
  EXPECT_NE(step2.body.find("Bo started on 2026-01-10"), std::string::npos);
  auto step3 = e.call(handler::UINewTenancyWizard, kA, "GET",
                      {{"step", "3"}, {"property_id", prop}, {"tenant_id", bo}, {"tenancy_type", "FIXED"},
                       {"payment_frequency", "monthly"}, {"weekly_rent", "12\"3"}});
  // "FIXED" in capitals is not a known type, so the page falls back to periodic, while the valid
  // "monthly" is kept. The unreadable rent is shown again as typed, with its quote escaped.
  EXPECT_NE(step3.body.find("value=\"periodic\" checked"), std::string::npos);
  EXPECT_NE(step3.body.find("value=\"monthly\" selected"), std::string::npos);
  EXPECT_NE(step3.body.find("value=\"12&#34;3\""), std::string::npos);
  EXPECT_NE(step3.body.find("Step 3 of 3"), std::string::npos);
}

// Owner B cannot reach A's records through the wizard.
inline void newTenancyIsolationCases(Env& e) {
  const std::string prop = e.property(kA), ann = e.tenant(kA, "Ann");
  const std::string bProp = e.property(kB, "8 B St"), bob = e.tenant(kB, "Bob");
  // A foreign tenant, a foreign property, then both, so each id has to be checked against the
  // owner separately.
  for (auto [p, t] : {std::pair{prop, bob}, std::pair{bProp, ann}, std::pair{prop, ann}}) {
    auto r = e.call(handler::UINewTenancyWizardCommit, kB, "POST",
                    {{"property_id", p}, {"tenant_id", t}, {"start_date", "2026-03-01"}, {"weekly_rent", "500"}});
    EXPECT_EQ(r.status, 303);
    // The bare address carries no message, unlike a refusal of the terms, which returns to step 3
    // with the entries.
    EXPECT_EQ(location(r), "/new-tenancy");
  }
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tenancies"), 0);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM rent_schedule"), 0);
  EXPECT_EQ(location(e.call(handler::UINewTenancyWizardProperty, kB, "POST", {{"mode", "pick"}, {"property_id", prop}})),
            "/new-tenancy?err=Please+pick+a+property+from+the+list.");
  // The property is B's own, so B stays on step 2 and only the tenant is refused.
  EXPECT_EQ(location(e.call(handler::UINewTenancyWizardTenant, kB, "POST",
                            {{"property_id", bProp}, {"mode", "pick"}, {"tenant_id", ann}})),
            "/new-tenancy?step=2&property_id=" + bProp + "&err=Please+pick+a+tenant+from+the+list.");
  auto step1 = e.call(handler::UINewTenancyWizard, kB, "GET");
  EXPECT_EQ(step1.body.find("1 Main St"), std::string::npos);
  auto step2 = e.call(handler::UINewTenancyWizard, kB, "GET", {{"step", "2"}, {"property_id", bProp}});
  // Searches the whole page for these three letters, so a word such as "Annual" in the page text
  // would fail it too.
  EXPECT_EQ(step2.body.find("Ann"), std::string::npos);
}

}  // namespace wizardtest
