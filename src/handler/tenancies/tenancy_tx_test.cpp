#include "handler/tenancies/tenancy_tx.h"

#include <gtest/gtest.h>

#include <map>

#include "handler/tenancies/first_reminders_cases.h"
#include "handler/tenancies/tenancy_fixture_testing.h"

using namespace handler;
using tenancytest::Fixture;

namespace {
struct Reminder {
  std::string due, body;
  bool completed = false;
};
std::map<std::string, Reminder> reminders(Fixture& f, const std::string& tenancy) {
  std::map<std::string, Reminder> out;
  auto rows =
      f.t->QueryNoRLS("SELECT title, due_date, COALESCE(body, ''), completed FROM reminders WHERE tenancy_id = $1",
                      {tenancy});
  while (rows.Next()) {
    std::string title;
    Reminder r;
    rows.Scan(title, r.due, r.body, r.completed);
    out[title] = r;
  }
  return out;
}

TenancyParams fixedTerm(const std::string& prop, const std::string& tenant) {
  TenancyParams p;
  p.PropertyID = prop;
  p.TenantID = tenant;
  p.StartDate = "2026-03-01";
  p.EndDate = "2027-03-01";
  p.TenancyType = "fixed";
  p.PaymentFrequency = "weekly";
  p.WeeklyRentCents = 50000;
  p.BondCents = 200000;
  return p;
}

std::string create(Fixture& f, const TenancyParams& p, Activation a = Activation::Live) {
  std::string id;
  f.t->WithOwner(f.owner, [&](store::Querier& q) { id = createTenancyTx(q, p, a, f.clock); });
  return id;
}
}  // namespace

TEST(CreateTenancyTx, LiveFixedTermInNewZealand) {
  Fixture f;
  std::string prop = f.property(), ann = f.tenant("Ann");
  std::string id = create(f, fixedTerm(prop, ann));

  auto r = reminders(f, id);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r["Fixed-term tenancy ending soon"].due, "2026-12-31");
  EXPECT_EQ(r["Rent review eligibility"].due, "2027-03-01");
  EXPECT_EQ(r["Rent increase notice deadline"].due, "2026-12-31");
  EXPECT_EQ(r["Rent increase notice deadline"].body,
            "To increase rent from 1 March 2027, you must serve written notice by this date (60 days required).");
  EXPECT_EQ(r["Routine inspection due"].due, "2026-06-01");
  EXPECT_EQ(r["Bond lodgement overdue"].due, "2026-04-01");
  EXPECT_NE(r["Bond lodgement overdue"].body.find("Tenancy Services (MBIE) within 23 working days"), std::string::npos);

  EXPECT_EQ(f.count("SELECT COUNT(*) FROM rent_schedule WHERE property_id = $1 AND effective_date = '2026-03-01' "
                    "AND weekly_rent_cents = 50000",
                    {prop}),
            1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenancy_tenants WHERE tenancy_id = $1 AND tenant_id = $2", {id, ann}), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenancies WHERE id = $1 AND activated_at IS NOT NULL AND owner_id = $2",
                    {id, f.owner}),
            1);
}

TEST(CreateTenancyTx, ShortTermDraftsAndRules) {
  Fixture f;
  std::string ann = f.tenant("Ann");

  // Six months: no rent reminders.
  auto p = fixedTerm(f.property(), ann);
  p.EndDate = "2026-09-01";
  auto r = reminders(f, create(f, p));
  EXPECT_EQ(r.count("Rent review eligibility"), 0u);
  EXPECT_EQ(r.count("Rent increase notice deadline"), 0u);
  EXPECT_EQ(r.size(), 3u);

  // Periodic with a bond reference, in Queensland: only the review, notice and inspection.
  p = fixedTerm(f.property(f.owner, "2 Main St", "AU", "QLD"), ann);
  p.TenancyType = "Fixed";  // not exactly "fixed"
  p.BondReference = "B-1";
  r = reminders(f, create(f, p));
  EXPECT_EQ(r.size(), 3u);
  EXPECT_EQ(r.count("Fixed-term tenancy ending soon"), 0u);

  // Australia without a state gets the Australian default (Queensland's) rules, never New
  // Zealand's; an empty bond reference is none.
  p = fixedTerm(f.property(f.owner, "3 Main St", "AU", ""), ann);
  p.BondReference = "";
  p.BondLodged = true;
  r = reminders(f, create(f, p));
  EXPECT_EQ(r["Bond lodgement overdue"].body.find("Tenancy Services (MBIE)"), std::string::npos);
  EXPECT_EQ(r["Bond lodgement overdue"].due, "2026-03-11");

  // Queensland's own rules for the bond.
  p = fixedTerm(f.property(f.owner, "4 Main St", "AU", "QLD"), ann);
  r = reminders(f, create(f, p));
  EXPECT_EQ(r["Bond lodgement overdue"].due, "2026-03-11");

  // In the Northern Territory the landlord holds the bond: nothing to lodge, no lodgement reminder.
  p = fixedTerm(f.property(f.owner, "5 Main St", "AU", "NT"), ann);
  r = reminders(f, create(f, p));
  EXPECT_EQ(r.count("Bond lodgement overdue"), 0u);

  // A tenancy that took no bond has nothing to lodge either.
  p = fixedTerm(f.property(f.owner, "6 Main St", "NZ", ""), ann);
  p.BondCents = 0;
  r = reminders(f, create(f, p));
  EXPECT_EQ(r.count("Bond lodgement overdue"), 0u);
  EXPECT_EQ(r.count("Routine inspection due"), 1u);

  // A draft has its rent row but no reminders until activated, once.
  p = fixedTerm(f.property(), ann);
  std::string draft = create(f, p, Activation::Draft);
  EXPECT_TRUE(reminders(f, draft).empty());
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenancies WHERE id = $1 AND activated_at IS NULL", {draft}), 1);
  f.t->WithOwner(f.owner, [&](store::Querier& q) { activateTenancyTx(q, draft, f.clock); });
  EXPECT_EQ(reminders(f, draft).size(), 5u);
  f.t->ExecNoRLS("DELETE FROM reminders WHERE tenancy_id = $1", {draft});
  f.t->WithOwner(f.owner, [&](store::Querier& q) { activateTenancyTx(q, draft, f.clock); });
  EXPECT_TRUE(reminders(f, draft).empty());
  EXPECT_THROW(f.t->WithOwner(f.owner, [&](store::Querier& q) { activateTenancyTx(q, runtime::New(), f.clock); }),
               store::NotFound);
}

TEST(CreateTenancyTx, CoTenantsRentRowsAndOwnership) {
  Fixture f;
  std::string prop = f.property(), ann = f.tenant("Ann"), bob = f.tenant("Bob");
  auto p = fixedTerm(prop, ann);
  p.CoTenantIDs = {ann, "", bob, bob, "  "};
  p.CoTenantIDs.back() = "";
  std::string id = create(f, p);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenancy_tenants WHERE tenancy_id = $1", {id}), 2);

  // The same property and start again: the rent row is overwritten, not duplicated.
  p.CoTenantIDs.clear();
  p.WeeklyRentCents = 52000;
  p.PaymentFrequency = "fortnightly";
  create(f, p);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM rent_schedule WHERE property_id = $1", {prop}), 1);
  EXPECT_EQ(f.count("SELECT weekly_rent_cents FROM rent_schedule WHERE property_id = $1", {prop}), 52000);

  // No rent: no rent row.
  std::string prop2 = f.property();
  p = fixedTerm(prop2, ann);
  p.WeeklyRentCents = 0;
  create(f, p);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM rent_schedule WHERE property_id = $1", {prop2}), 0);

  // Another owner's property, tenant or co-tenant is refused and nothing stays.
  std::string other = f.t.AddOwner("other@example.com");
  std::string theirProp = f.property(other), theirTenant = f.tenant(other, "Zed");
  long long before = f.count("SELECT COUNT(*) FROM tenancies");
  EXPECT_THROW(create(f, fixedTerm(theirProp, ann)), ReferenceError);
  EXPECT_THROW(create(f, fixedTerm(prop, theirTenant)), ReferenceError);
  p = fixedTerm(prop, ann);
  p.CoTenantIDs = {theirTenant};
  EXPECT_THROW(create(f, p), ReferenceError);
  // Upper-case ids of the owner's own rows are accepted.
  p.CoTenantIDs = {};
  for (auto& c : p.PropertyID) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_NO_THROW(create(f, p));
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenancies"), before + 1);
}

TEST(Reminders, KeptUpdatedAndDeleted) {
  Fixture f;
  std::string id = create(f, fixedTerm(f.property(), f.tenant("Ann")));
  auto rules = reminderRulesNow(propertyRules("NZ", ""), f.clock);

  // A new end date moves the open reminder and its text.
  f.t->WithOwner(f.owner, [&](store::Querier& q) { ensureFixedTermReminder(q, id, std::string("2026-03-11"), rules); });
  auto r = reminders(f, id);
  EXPECT_EQ(r["Fixed-term tenancy ending soon"].due, "2026-03-01");
  EXPECT_NE(r["Fixed-term tenancy ending soon"].body.find("11 March 2026"), std::string::npos);

  // Completed reminders are the landlord's answer: neither moved nor recreated nor deleted.
  f.t->ExecNoRLS("UPDATE reminders SET completed = 1 WHERE tenancy_id = $1", {id});
  f.t->WithOwner(f.owner, [&](store::Querier& q) {
    ensureFixedTermReminder(q, id, std::string("2027-06-01"), rules);
    ensureFixedTermReminder(q, id, std::nullopt, rules);
    ensureBondLodgementReminder(q, id, "2026-03-01", rules);
    removeBondLodgementReminder(q, id);
    ensureRentReviewReminder(q, id, "2026-03-01", rules);
  });
  r = reminders(f, id);
  EXPECT_EQ(r.size(), 5u);
  EXPECT_EQ(r["Fixed-term tenancy ending soon"].due, "2026-03-01");

  // Open ones: periodic deletes the fixed-term reminder, a lodged bond removes its reminder.
  std::string id2 = create(f, fixedTerm(f.property(), f.tenant("Bob")));
  f.t->WithOwner(f.owner, [&](store::Querier& q) {
    ensureFixedTermReminder(q, id2, std::nullopt, rules);
    removeBondLodgementReminder(q, id2);
    ensureInspectionReminder(q, id2, "2026-03-01", rules);  // exists already: no second one
  });
  r = reminders(f, id2);
  EXPECT_EQ(r.count("Fixed-term tenancy ending soon"), 0u);
  EXPECT_EQ(r.count("Bond lodgement overdue"), 0u);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM reminders WHERE tenancy_id = $1 AND title = 'Routine inspection due'", {id2}),
            1);

  // A later rent row counts as the last change; once the notice deadline has begun none is made.
  f.t->ExecNoRLS("DELETE FROM reminders WHERE tenancy_id = $1", {id2});
  f.clock.Set(tenancytest::kNow + std::chrono::days{305});  // 2026-12-31 in New Zealand
  auto late = reminderRulesNow(propertyRules("NZ", ""), f.clock);
  f.t->WithOwner(f.owner, [&](store::Querier& q) { ensureRentNoticeDeadlineReminder(q, id2, "2026-03-01", late); });
  EXPECT_TRUE(reminders(f, id2).empty());
}

TEST(CreateTenancyTx, LiveTenancyGetsTheRemindersOfAnActivatedDraft) {
  Fixture f;
  firstreminderstest::RunLiveTenancyGetsTheRemindersOfAnActivatedDraft(f.t.db(), f.owner, f.clock);
}
