/*
 * Drives the tenancy form handlers, the tenancy list and the row loaders through hand-built
 * requests, then checks both the answer and the rows left in the database. The tests build on one
 * fixture that supplies an owner, a property and a tenant, and add tenancies either by posting the
 * form or by calling the create transaction directly. Refusals are checked in pairs: the message
 * or status, and that nothing was written. Expected arrears and reminders depend on the fixture's
 * clock, which stands at 1 March 2026 in New Zealand, so moving it changes the figures.
 */
#include "handler/tenancies/tenancies.h"

#include <gtest/gtest.h>

#include <set>

#include "handler/tenancies/arrears_totals_cases.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "handler/tenancies/tenancy_tx.h"
#include "ledger/money_seed_testing.h"
#include "templates/html.h"

using namespace handler;
using tenancytest::Fixture;
using tenancytest::request;

namespace {

// Adds to the fixture one property and one tenant, plus short calls to the handlers. The base is
// built first, so the member initialisers can already insert rows through it.
struct Seed : Fixture {
  std::string prop = property(), ann = tenant("Ann");

  // Posts the create form as the fixture's owner. The handler takes the request and response by
  // reference, so both are named locals here.
  http::Response post(tenancytest::Fields fields) {
    auto req = request(owner, "POST", "/app/tenancies", fields);
    http::Response res;
    UITenancyCreate(h, req, res);
    return res;
  }
  // A form post of any fields (the names need not be literals).
  http::Response postAll(const std::vector<std::pair<std::string, std::string>>& fields) {
    // The request is made without fields, and the encoded body and its content type are then set
    // by hand.
    auto req = request(owner, "POST", "/app/tenancies");
    http::Values v;
    for (const auto& [k, val] : fields) v.Add(k, val);
    req.method = "POST";
    req.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    req.body = v.Encode();
    http::Response res;
    UITenancyCreate(h, req, res);
    return res;
  }
  // The handler gets the id from the path parameters, so it is passed there as well as in the
  // address.
  http::Response update(const std::string& id, tenancytest::Fields fields) {
    auto req = request(owner, "POST", "/app/tenancies/" + id, fields, {{"id", id}});
    http::Response res;
    UITenancyUpdate(h, req, res);
    return res;
  }
  // Takes the owner as an argument so that a test can also look at the list through another
  // owner's eyes.
  std::string list(const std::string& who) {
    auto req = request(who, "GET", "/app/tenancies");
    http::Response res;
    UITenanciesList(h, req, res);
    EXPECT_EQ(res.status, 200);
    return res.body;
  }
  // Writes a live tenancy without going through the form. Each call makes a new property, so
  // tenancies with the same dates do not overlap, while the tenant is the same one throughout. The
  // weekly rent is in cents, and a null end leaves the end date unset.
  std::string create(const std::string& start, int weekly, const char* end = nullptr) {
    TenancyParams p;
    p.PropertyID = property();
    p.TenantID = ann;
    p.StartDate = start;
    if (end) p.EndDate = end;
    p.TenancyType = "periodic";
    p.PaymentFrequency = "weekly";
    p.WeeklyRentCents = weekly;
    std::string id;
    t->WithOwner(owner, [&](store::Querier& q) { id = createTenancyTx(q, p, Activation::Live, clock); });
    return id;
  }
  // Records a payment in cents against the tenancy, dated as given, so a test can place it before
  // or after the day from which rent is tracked.
  void pay(const std::string& tenancy, int cents, const std::string& date) {
    t->WithOwner(owner, [&](store::Querier& q) { moneyseed::payment(q, owner, tenancy, date, cents, ""); });
  }
};

}  // namespace

// Bad amounts and dates are refused with the field's message, the form as typed and no row written;
// an amount as people type it is read.
TEST(UITenancyCreate, RefusesWhatDoesNotReadAndOverlaps) {
  Seed s;
  const std::string other = s.property();
  using Fields = std::vector<std::pair<std::string, std::string>>;
  // The order matters: the code below changes the rent as element 3 and the property as element 0.
  Fields base = {{"property_id", s.prop}, {"tenant_id", s.ann}, {"start_date", "2026-02-01"}, {"weekly_rent", "500"}};
  // The first entry of extra is the bad value. The field names the input whose error is expected,
  // and the message is the text in full.
  struct Case {
    std::vector<std::pair<std::string, std::string>> extra;
    std::string field, message;
  };
  // The rent cases separate the reasons for refusal. A number that reads but is too high, negative
  // or zero gets its own message. Exponents, "NaN", a comma in the wrong place and fractions below
  // a cent do not read as an amount at all. An empty rent gets the same message as zero. 30
  // February has the right shape but is not a day, and the bytes FF FE are not valid UTF-8.
  const Case cases[] = {
      {{{"end_date", "2026-01-01"}}, "end_date", "The end date is before the start date."},
      {{{"weekly_rent", "99999999"}}, "weekly_rent", "Rent must be at most $100,000."},
      {{{"weekly_rent", "-1"}}, "weekly_rent", "Rent cannot be negative."},
      {{{"weekly_rent", "1e9"}}, "weekly_rent", "Rent: enter an amount such as 550 or $1,250.50."},
      {{{"weekly_rent", "NaN"}}, "weekly_rent", "Rent: enter an amount such as 550 or $1,250.50."},
      {{{"weekly_rent", "5,00"}}, "weekly_rent", "Rent: enter an amount such as 550 or $1,250.50."},
      {{{"weekly_rent", "0.004"}}, "weekly_rent", "Rent: enter an amount such as 550 or $1,250.50."},
      {{{"weekly_rent", "0"}}, "weekly_rent", "Rent: enter the rent for each payment period, such as 550."},
      {{{"weekly_rent", ""}}, "weekly_rent", "Rent: enter the rent for each payment period, such as 550."},
      {{{"bond_amount", "-5"}}, "bond_amount", "Bond cannot be negative."},
      {{{"start_date", "2026-02-30"}}, "start_date", "Start date: enter a date as YYYY-MM-DD."},
      {{{"notes", std::string(5001, 'x')}}, "notes", "Notes: at most 5000 characters, please."},
      {{{"notes", std::string(100'000, 'x')}}, "notes", "Notes: at most 5000 characters, please."},
      {{{"bond_reference", "Bad\xFF\xFE"}},
       "bond_reference",
       "Bond reference: holds characters that could not be read. Please type it again."},
      {{{"tenant_insurance_policy", std::string(201, 'x')}},
       "tenant_insurance_policy",
       "Insurance policy: at most 200 characters, please."},
      {{{"payment_frequency", "yearly"}},
       "payment_frequency",
       "Payment frequency: choose one of weekly, fortnightly, monthly."},
      {{{"tenancy_type", "castle"}}, "tenancy_type", "Tenancy type: choose one of periodic, fixed."},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh copy of the good form, so the changed field is the only thing
    // wrong with it.
    Fields f = base;
    for (const auto& [k, v] : c.extra) {
      // A field already in the form is overwritten and a new one is appended, so no name is posted
      // twice.
      bool replaced = false;
      for (auto& [fk, fv] : f)
        if (fk == k) fv = v, replaced = true;
      if (!replaced) f.push_back({k, v});
    }
    auto res = s.postAll(f);
    // A refused form comes back with 200, whereas a saved one answers with a 303 redirect.
    EXPECT_EQ(res.status, 200) << c.message;
    if (c.field == "payment_frequency" || c.field == "tenancy_type") {  // lists: the message stands above the form
      EXPECT_NE(res.body.find(html::Escape(c.message)), std::string::npos) << c.message;
    } else {
      // The message must stand in the element whose id is the field's name plus "-error". The
      // input refers to that same id, checked next, so assistive technology reads the error with
      // its field.
      EXPECT_NE(res.body.find("id=\"" + c.field + "-error\">" + html::Escape(c.message) + "</p>"), std::string::npos)
          << c.message;
      EXPECT_NE(res.body.find("aria-invalid=\"true\" aria-describedby=\"" + c.field + "-error\""), std::string::npos)
          << c.message;
    }
    // The form comes back as typed.
    // (Inputs; selects, text areas and unreadable bytes are not compared here.)
    if (c.extra[0].second.size() < 100 && c.field != "payment_frequency" && c.field != "tenancy_type" &&
        c.field != "bond_reference") {
      // The typed text is escaped before the search because the page holds it in escaped form.
      EXPECT_NE(res.body.find("value=\"" + html::Escape(c.extra[0].second) + "\""), std::string::npos) << c.message;
    }
    // Checked inside the loop, so a row written by mistake is reported with the case that wrote
    // it.
    EXPECT_EQ(s.count("SELECT COUNT(*) FROM tenancies"), 0) << c.message;
  }

  // "$5,000.00" is 500000 cents.
  Fields ok = base;
  // Element 3 is the rent; a dollar sign, a thousands comma and cents are all accepted.
  ok[3].second = "$5,000.00";
  ok.push_back({"end_date", "2026-12-31"});
  EXPECT_EQ(s.postAll(ok).status, 303);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM rent_schedule WHERE weekly_rent_cents = 500000"), 1);

  // A second tenancy meeting the first's days on the same property is refused; another property is not.
  Fields overlap = {{"property_id", s.prop},
                    {"tenant_id", s.ann},
                    {"start_date", "2026-12-31"},
                    {"weekly_rent", "500"}};
  // The first tenancy runs to 31 December 2026 and this one begins on that same day. The end date
  // belongs to the tenancy, so one shared day is already an overlap.
  auto res = s.postAll(overlap);
  EXPECT_EQ(res.status, 200);
  EXPECT_NE(res.body.find("This property already has a tenancy over these dates."), std::string::npos);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM tenancies"), 1);
  // The same dates and tenant on another property are accepted: the rule is about the property,
  // not the tenant.
  overlap[0].second = other;
  EXPECT_EQ(s.postAll(overlap).status, 303);
  // Starting on 1 January 2027, the day after the first one ends, is accepted on the same
  // property.
  EXPECT_EQ(s.postAll(
                 {{"property_id", s.prop}, {"tenant_id", s.ann}, {"start_date", "2027-01-01"}, {"weekly_rent", "500"}})
                .status,
            303);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM tenancies"), 3);
}

TEST(UITenancyCreate, RequiredFieldsAndPetBondLimit) {
  Seed s;
  // The start date and the rent are both missing; the message for the date is the one looked for.
  auto res = s.post({{"property_id", s.prop}, {"tenant_id", s.ann}});
  EXPECT_EQ(res.status, 200);
  EXPECT_NE(res.body.find("id=\"start_date-error\">Enter the start date.</p>"), std::string::npos) << res.body;

  // The limit is two weeks' rent: 2 x $500 = $1,000, so this is one cent too much.
  res = s.post({{"property_id", s.prop},
                {"tenant_id", s.ann},
                {"start_date", "2026-03-01"},
                {"weekly_rent", "500"},
                {"pet_bond_amount", "1000.01"}});
  EXPECT_EQ(res.status, 303);
  // This refusal is a redirect with a flash, unlike the field errors. The status is 303 just as
  // for a saved form, so the address and the row count have to be checked as well.
  EXPECT_EQ(res.headers.Get("Location"), "/app/tenancies/new?flash=flash.pet_bond_exceeds_2_weeks");
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM tenancies"), 0);

  // Exactly two weeks' rent is allowed.
  res = s.post({{"property_id", s.prop},
                {"tenant_id", s.ann},
                {"start_date", "2026-03-01"},
                {"weekly_rent", "500"},
                {"pet_bond_amount", "1000"}});
  EXPECT_EQ(res.status, 303);
  EXPECT_EQ(res.headers.Get("Location"), "/app/tenancies?flash=flash.tenancy_created");
  // No tenancy type was posted, so the stored one shows the default, periodic.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM tenancies WHERE pet_bond_cents = 100000 AND tenancy_type = 'periodic'"), 1);
  // One entry for three posts: the two refused ones left nothing in the log.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM activity_log WHERE action = 'tenancy.create'"), 1);
}

TEST(UITenancyCreate, SavesEveryFieldOfTheForm) {
  Seed s;
  auto res = s.post({{"property_id", s.prop},
                     {"tenant_id", s.ann},
                     {"start_date", "2026-03-01"},
                     {"weekly_rent", "500"},
                     {"arrears_from", "2026-04-01"},
                     {"auto_reminders", "true"},
                     {"payment_notifications", "true"},
                     {"ll_auto_receipt", "true"},
                     {"tenant_insurance_required", "true"},
                     {"tenant_insurance_provider", "AA"},
                     {"tenant_insurance_policy", "P-1"},
                     {"tenant_insurance_expiry", "2027-01-01"},
                     {"bond_lodged", "yes"},
                     {"return", "/app/properties/x?tab=1"}});
  // The return address already has a query, so the flash is joined to it with "&" and the tab is
  // kept.
  EXPECT_EQ(res.headers.Get("Location"), "/app/properties/x?tab=1&flash=flash.tenancy_created");
  // The boxes posted as "true" are stored as 1. The bond was posted as "yes", which does not count
  // as ticked, so bond_lodged is expected to be 0.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM tenancies WHERE arrears_from = '2026-04-01' AND auto_reminders_enabled = 1 "
                    "AND payment_notifications_enabled = 1 AND ll_auto_receipt = 1 AND tenant_insurance_required = 1 "
                    "AND tenant_insurance_provider = 'AA' AND tenant_insurance_policy = 'P-1' "
                    "AND tenant_insurance_expiry = '2027-01-01' AND bond_lodged = 0"),
            1);

  // A return address outside the application is ignored; an htmx post is redirected by header.
  // (On a property of its own: the first tenancy above is still running on s.prop.)
  auto req = tenancytest::request(s.owner, "POST", "/app/tenancies",
                                  {{"property_id", s.property()},
                                   {"tenant_id", s.ann},
                                   {"start_date", "2026-03-01"},
                                   {"weekly_rent", "500"},
                                   {"return", "https://evil.example/"}});
  req.headers.Set("HX-Request", "true");
  http::Response hx;
  UITenancyCreate(s.h, req, hx);
  // A browser would follow a 303 inside the htmx request and the page would be swapped in as a
  // fragment. The answer is therefore 200, with the address in HX-Redirect for htmx to load.
  EXPECT_EQ(hx.status, 200);
  EXPECT_EQ(hx.headers.Get("HX-Redirect"), "/app/tenancies?flash=flash.tenancy_created");
}

TEST(UITenancyCreate, OtherOwnersRowsAreRefused) {
  Seed s;
  std::string other = s.t.AddOwner("b@example.com");
  std::string theirProp = s.property(other), theirTenant = s.tenant(other, "Zed");
  // The other owner's id is tried in three places: as the property, as the main tenant and as a
  // co-tenant. The rest of each form belongs to the posting owner, so that one id must cause the
  // refusal.
  for (auto fields :
       {tenancytest::Fields{
            {"property_id", theirProp}, {"tenant_id", s.ann}, {"start_date", "2026-03-01"}, {"weekly_rent", "500"}},
        tenancytest::Fields{
            {"property_id", s.prop}, {"tenant_id", theirTenant}, {"start_date", "2026-03-01"}, {"weekly_rent", "500"}},
        tenancytest::Fields{{"property_id", s.prop},
                            {"tenant_id", s.ann},
                            {"start_date", "2026-03-01"},
                            {"weekly_rent", "500"},
                            {"co_tenant_ids", theirTenant}}}) {
    EXPECT_EQ(s.post(fields).status, 404);
  }
  // This matters most for the co-tenant case, where the property and main tenant are valid: the
  // tenancy must not be left behind without its co-tenant.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM tenancies"), 0);
}

TEST(UITenancyUpdate, KeepsWhatTheFormDoesNotChange) {
  Seed s;
  std::string id = s.create("2025-03-01", 50000);
  // A rent rise recorded later, and a notice date set through the API.
  s.t->WithOwner(s.owner, [&](store::Querier& q) {
    // The rent row needs the property's id, and create made a property of its own for this
    // tenancy, so it is not s.prop.
    std::string prop;
    q.QueryRow("SELECT property_id FROM tenancies WHERE id = $1", {id}).Scan(prop);
    // From 1 January 2026 the rent is $550, next to the opening row of $500 from 1 March 2025.
    moneyseed::rent(q, s.owner, prop, "2026-01-01", 55000);
  });
  s.t->ExecNoRLS("UPDATE tenancies SET notice_given_date = '2026-02-01' WHERE id = $1", {id});
  std::string bob = s.tenant("Bob");

  // The edit page shows $550 (in force today); saving it unchanged leaves the opening row at $500.
  auto res = s.update(id, {{"start_date", "2025-03-01"},
                           {"weekly_rent", "550.00"},
                           {"payment_frequency", "weekly"},
                           {"tenancy_type", "periodic"},
                           {"co_tenant_ids", bob},
                           {"bond_lodged", "true"}});
  EXPECT_EQ(res.status, 303);
  EXPECT_EQ(res.headers.Get("Location"), "/app/tenancies?flash=flash.tenancy_updated");
  // The posted $550 equals the rent in force, so it is not taken as a change. Writing it to the
  // opening row would raise the rent of every week since March 2025. Here count is used to read
  // the amount itself.
  EXPECT_EQ(s.count("SELECT weekly_rent_cents FROM rent_schedule WHERE effective_date = '2025-03-01'"), 50000);
  // The form did not post a notice date at all, so the stored one must survive. An empty value,
  // posted further down, clears it.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM tenancies WHERE id = $1 AND notice_given_date = '2026-02-01'", {id}), 1);
  // The main tenant and Bob, who was added as co-tenant.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM tenancy_tenants WHERE tenancy_id = $1", {id}), 2);
  // The bond was posted as lodged, so no reminder about lodging it may remain.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM reminders WHERE tenancy_id = $1 AND title = 'Bond lodgement overdue'", {id}),
            0);

  // A changed rent from the stored start corrects the opening row once the re-pricing of the
  // periods already due is confirmed, and the flash says so; unticking co-tenants leaves the primary
  // tenant.
  res = s.update(id, {{"start_date", "2025-04-01"},
                      {"weekly_rent", "510"},
                      {"tenancy_type", "periodic"},
                      {"notice_given_date", ""},
                      {"rent_from", "2025-03-01"}});
  EXPECT_EQ(res.status, 200);
  // The page asks for confirmation with a value made of the start of the corrected rent, the
  // amount in cents and the frequency: $510 is 51000. The frequency was not posted, so weekly
  // comes from what is stored.
  EXPECT_NE(res.body.find("name=\"rent_reprice_confirm\" value=\"2025-03-01:51000:weekly\""), std::string::npos);
  // Until the confirmation is posted, the opening row keeps its old amount.
  EXPECT_EQ(s.count("SELECT weekly_rent_cents FROM rent_schedule WHERE effective_date = '2025-03-01'"), 50000);
  // The same form with the confirmation value added. It has to match the correction being made, so
  // a confirmation stands for this date, amount and frequency.
  res = s.update(id, {{"start_date", "2025-04-01"},
                      {"weekly_rent", "510"},
                      {"tenancy_type", "periodic"},
                      {"notice_given_date", ""},
                      {"rent_from", "2025-03-01"},
                      {"rent_reprice_confirm", "2025-03-01:51000:weekly"}});
  // A different flash key from an ordinary save tells the owner that past rent was corrected.
  EXPECT_EQ(res.headers.Get("Location"), "/app/tenancies?flash=flash.tenancy_rent_corrected");
  // The row keeps its date of 1 March although the tenancy's start moves to 1 April in the same
  // post: rent_from chooses the row, not the new start date.
  EXPECT_EQ(s.count("SELECT weekly_rent_cents FROM rent_schedule WHERE effective_date = '2025-03-01'"), 51000);
  // No co-tenant was posted, which is how a form with all boxes unticked arrives, so Bob is
  // removed and the main tenant stays.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM tenancy_tenants WHERE tenancy_id = $1", {id}), 1);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM tenancies WHERE id = $1 AND notice_given_date IS NULL "
                    "AND start_date = '2025-04-01'",
                    {id}),
            1);
}

TEST(UITenancyUpdate, StatusMakesADraftLiveAndNeverBack) {
  Seed s;
  std::string id;
  {
    TenancyParams p;
    p.PropertyID = s.prop;
    p.TenantID = s.ann;
    p.StartDate = "2026-01-05";
    p.TenancyType = "periodic";
    p.PaymentFrequency = "weekly";
    p.WeeklyRentCents = 50000;
    s.t->WithOwner(s.owner, [&](store::Querier& q) { id = createTenancyTx(q, p, Activation::Draft, s.clock); });
  }
  // Loads the edit page afresh at each call, so it shows the status stored at that moment.
  auto edit = [&] {
    auto req = request(s.owner, "GET", "/app/tenancies/" + id + "/edit", {}, {{"id", id}});
    http::Response res;
    UITenancyEdit(s.h, req, res);
    return res.body;
  };
  // The activation time is what makes a tenancy live, so each step below is judged by it.
  const char* live = "SELECT COUNT(*) FROM tenancies WHERE id = $1 AND activated_at IS NOT NULL";
  std::string page = edit();
  EXPECT_NE(page.find("<option value=\"draft\" selected>Draft (not live yet)</option>"), std::string::npos);
  EXPECT_NE(page.find("<option value=\"active\">Active</option>"), std::string::npos);

  // Refused: a status that is none, and the end date before the stored start. Nothing changes.
  auto refused = [&](const http::Response& res, const std::string& message) {
    EXPECT_EQ(res.status, 200) << message;
    EXPECT_NE(res.body.find(message), std::string::npos) << message;
    // The draft must still be a draft after each refusal, not just show the message.
    EXPECT_EQ(s.count(live, {id}), 0) << message;
  };
  refused(s.update(id, {{"status", "ended"}, {"weekly_rent", "500"}}), "Choose Draft or Active.");
  // The post has no start date, so the end date of 31 December 2025 is compared with the stored
  // start of 5 January 2026.
  refused(s.update(id, {{"status", "active"}, {"end_date", "2025-12-31"}, {"weekly_rent", "500"}}),
          "The end date is before the start date.");
  // Draft again keeps it a draft; Active makes it live with its reminders.
  EXPECT_EQ(s.update(id, {{"status", "draft"}, {"weekly_rent", "500"}}).status, 303);
  EXPECT_EQ(s.count(live, {id}), 0);
  // A draft has no reminders; they come when it goes live.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM reminders WHERE tenancy_id = $1", {id}), 0);
  EXPECT_EQ(s.update(id, {{"status", "active"}, {"weekly_rent", "500"}}).status, 303);
  EXPECT_EQ(s.count(live, {id}), 1);
  EXPECT_GT(s.count("SELECT COUNT(*) FROM reminders WHERE tenancy_id = $1", {id}), 0);
  // Exactly one entry: saving it as a draft before this did not log that it went live.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM activity_log WHERE tenancy_id = $1 AND action = 'tenancy.live'", {id}), 1);

  // Live, the page offers no way back, and a posted draft is refused.
  EXPECT_EQ(edit().find("value=\"draft\""), std::string::npos);
  auto back = s.update(id, {{"status", "draft"}, {"weekly_rent", "500"}});
  EXPECT_EQ(back.status, 200);
  EXPECT_NE(back.body.find("A live tenancy cannot go back to draft."), std::string::npos);
  EXPECT_EQ(s.count(live, {id}), 1);
}

TEST(UITenancyUpdate, FixedTermReminderFollowsTheType) {
  Seed s;
  auto res = s.post({{"property_id", s.prop},
                     {"tenant_id", s.ann},
                     {"start_date", "2026-03-01"},
                     {"end_date", "2027-03-01"},
                     {"tenancy_type", "fixed"},
                     {"weekly_rent", "500"}});
  // Stops here if the create failed, as the next query needs the one row it made.
  ASSERT_EQ(res.status, 303);
  std::string id;
  s.t->QueryRowNoRLS("SELECT id FROM tenancies").Scan(id);
  const char* q = "SELECT COUNT(*) FROM reminders WHERE tenancy_id = $1 AND title = 'Fixed-term tenancy ending soon'";
  EXPECT_EQ(s.count(q, {id}), 1);
  // The end date stays the same and only the type changes, so the reminder must depend on the type
  // and not merely on there being an end date.
  s.update(id, {{"end_date", "2027-03-01"}, {"tenancy_type", "periodic"}, {"weekly_rent", "500"}});
  EXPECT_EQ(s.count(q, {id}), 0);
}

TEST(UITenancyUpdate, MissingMalformedAndForeignIdsAnswer404) {
  Seed s;
  std::string other = s.t.AddOwner("b@example.com");
  std::string theirs;
  {
    // The other owner's tenancy uses that owner's own property and tenant. No rent is set, as the
    // test does not need any.
    TenancyParams p;
    p.PropertyID = s.property(other);
    p.TenantID = s.tenant(other, "Zed");
    p.StartDate = "2026-01-01";
    p.TenancyType = "periodic";
    s.t->WithOwner(other, [&](store::Querier& q) { theirs = createTenancyTx(q, p, Activation::Live, s.clock); });
  }
  // A malformed id, a well-formed one that does not exist and one of another owner's. All three
  // get the same status and body, so the answer does not tell whether the tenancy exists.
  for (std::string id : {std::string("abc"), runtime::New(), theirs}) {
    auto res = s.update(id, {{"notes", "mine now"}});
    EXPECT_EQ(res.status, 404) << id;
    EXPECT_EQ(res.body, "404 page not found\n");
  }
  // Covers the other owner's row too, so the refused post left its notes empty.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM tenancies WHERE notes IS NOT NULL"), 0);
}

TEST(UITenanciesList, BadgesAndOwnerScope) {
  Seed s;
  // 2026-03-01 in New Zealand: started 14 days ago at $500 a week, nothing paid.
  std::string owing = s.create("2026-02-15", 50000);
  std::string paid = s.create("2026-02-15", 50000);
  // Pays exactly the two weeks due, so this tenancy shows as received.
  s.pay(paid, 100000, "2026-02-20");
  s.pay(paid, 50000, "2026-02-01");  // before the start: does not count
  // Ended the day before the fixture's today.
  std::string ended = s.create("2025-01-01", 50000, "2026-02-28");
  std::string body = s.list(s.owner);
  EXPECT_NE(body.find("14 days arrears"), std::string::npos);
  EXPECT_NE(body.find("title=\"$1,000 Overdue\""), std::string::npos);
  EXPECT_NE(body.find("Received"), std::string::npos);
  EXPECT_NE(body.find("Ended"), std::string::npos);
  EXPECT_NE(body.find("id=\"tenancy-" + owing + "\""), std::string::npos);
  EXPECT_NE(body.find("$500/wk"), std::string::npos);

  std::string other = s.t.AddOwner("b@example.com");
  std::string theirs = s.list(other);
  EXPECT_EQ(theirs.find(owing), std::string::npos);
  // The second owner gets the text for an empty list, not merely a list without the first owner's
  // row.
  EXPECT_NE(theirs.find("No tenancies yet"), std::string::npos);
}

TEST(Loaders, ActiveRowsNamesAndArrears) {
  Seed s;
  std::string zoe = s.tenant("Zoe"), mia = s.tenant("Mia"), adam = s.tenant("Adam");
  TenancyParams p;
  p.PropertyID = s.property(s.owner, "9 Zed St");
  p.TenantID = adam;
  // Given out of alphabetical order, to show that the joined names are sorted: "Adam, Mia, Zoe".
  p.CoTenantIDs = {zoe, mia};
  p.StartDate = "2026-02-15";
  p.TenancyType = "periodic";
  p.PaymentFrequency = "weekly";
  p.WeeklyRentCents = 50000;
  // Arrears are tracked from 22 February, a week after the start. Up to 1 March that is 7 days, or
  // one rent of $500.
  p.ArrearsFrom = "2026-02-22";
  std::string id;
  s.t->WithOwner(s.owner, [&](store::Querier& q) { id = createTenancyTx(q, p, Activation::Live, s.clock); });
  // If this payment were counted, it would cancel the one tracked week and the arrears would be
  // zero.
  s.pay(id, 50000, "2026-02-16");               // before the tracking start: not counted
  s.create("2026-01-01", 0);                    // no rent: not listed
  s.create("2025-01-01", 50000, "2026-02-28");  // ended yesterday: not listed
  // A tenancy is still active on its last day, so this one is listed and the one that ended
  // yesterday is not.
  std::string endsToday = s.create("2025-01-01", 50000, "2026-03-01");

  auto rows = loadActiveTenancyRows(s.h, s.owner);
  // Stops the test on a wrong size, because the lines below index the rows.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Tenancy.ID, endsToday);  // "1 Main St" sorts before "9 Zed St"
  EXPECT_EQ(rows[1].AllTenantNames, "Adam, Mia, Zoe");
  EXPECT_EQ(rows[1].ArrearsCents, 50000);  // one tracked week
  EXPECT_EQ(rows[1].DaysInArrears, 7);

  // No rows: no statement, nothing changed.
  std::vector<html::TenancyRow> none;
  EXPECT_NO_THROW(loadTenanciesArrears(s.h, s.owner, none));
}

// Payment totals kept by the database's triggers through matches, re-matches, ignores, deletions
// and a property removal; the list figures equal CalcArrears.
TEST(Loaders, KeptPaymentTotalsGiveTheArrearsCalcArrearsGives) {
  Seed s;
  // The sequence and its checks are in the shared header, which the PostgreSQL tests run with
  // their own fixture.
  arrearstest::CheckKeptTotalsAndListArrears(s.h, s.owner);
}

TEST(UITenanciesList, PagesOfFiftyNewestFirstWithoutGapsOrRepeats) {
  Seed s;
  std::set<std::string> made;
  // One full page of 50 and 11 more. Each tenancy has its own property, so the equal start dates
  // do not clash. The set holds the ids the pages must give back.
  for (int i = 0; i < 61; ++i) made.insert(s.create("2026-02-15", 50000));
  // Twenty share one created_at: the id breaks the tie, also across the page boundary.
  s.t->ExecNoRLS(
      "UPDATE tenancies SET created_at = '2026-01-01 00:00:00' WHERE id IN "
      "(SELECT id FROM tenancies ORDER BY id LIMIT 20)");
  std::vector<std::string> seen;
  std::vector<size_t> sizes;
  std::string target = "/app/tenancies";
  bool newestLink = false;
  // Follows the link to the next page as the page itself gives it, until a page has none.
  while (!target.empty()) {
    auto req = tenancytest::request(s.owner, "GET", target);
    http::Response res;
    UITenanciesList(s.h, req, res);
    ASSERT_EQ(res.status, 200);
    const std::string& body = res.body;
    size_t before = seen.size();
    // Skips the 12 characters of the marker and takes the 36 of the UUID.
    for (size_t at = body.find("id=\"tenancy-"); at != std::string::npos; at = body.find("id=\"tenancy-", at + 1))
      seen.push_back(body.substr(at + 12, 36));
    sizes.push_back(seen.size() - before);
    // Remembers whether one of the pages offered the way back to the newest tenancies.
    newestLink = newestLink || body.find("Newest tenancies") != std::string::npos;
    target.clear();
    if (size_t next = body.find("rel=\"next\" href=\""); next != std::string::npos) {
      // Moves past the 17 characters of the search text, to the start of the address.
      next += 17;
      target = body.substr(next, body.find('"', next) - next);
      // The address stands in an HTML attribute, where "&" is written as an entity, so it is
      // turned back before it is requested.
      for (size_t amp; (amp = target.find("&amp;")) != std::string::npos;) target.replace(amp, 5, "&");
    }
    // Ends the loop if the pages keep linking onwards, for example when a cursor does not advance.
    ASSERT_LT(sizes.size(), 5u);
  }
  // With the twenty equal times sorted last, the break comes after 41 others and 9 of these,
  // leaving 11 for the second page.
  EXPECT_EQ(sizes, (std::vector<size_t>{50, 11}));
  EXPECT_TRUE(newestLink);
  // Shows that no tenancy was left out; the size check below it finds repeats, which a set would
  // hide.
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), made);
  EXPECT_EQ(seen.size(), made.size()) << "a tenancy shown twice";
  // A cursor that does not read shows the first page.
  auto req = tenancytest::request(s.owner, "GET", "/app/tenancies?after=%3Cscript%3E");
  http::Response res;
  UITenanciesList(s.h, req, res);
  EXPECT_EQ(res.status, 200);
  // The link to older tenancies shows that this is a page with more after it, not an error or an
  // empty list.
  EXPECT_NE(res.body.find("Older tenancies"), std::string::npos);
}
