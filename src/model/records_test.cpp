// Tests of the rules of the shared records and the accessibility column.
#include "model/records.h"

#include <gtest/gtest.h>

#include "store/store.h"

namespace model {
namespace {

using namespace std::chrono;
// A fixed instant, 10:00 UTC on 15 June 2024, keeps the results independent of the clock.
const Instant kNow = sys_days{year{2024} / 6 / 15} + hours(10);

TEST(PMComplianceItem, ExpiryWarning) {
  struct Case {
    const char* name;
    std::optional<Instant> expiry;
    std::string want;
  };
  // The cases sit on both sides of each boundary. Two hours before kNow is the same calendar day
  // yet "expired", because instants are compared and not dates.
  const Case cases[] = {
      {"no expiry", std::nullopt, ""},
      {"earlier today", kNow - hours(2), "expired"},
      {"exactly the reminder days ahead", kNow + days(30), "warning"},
      {"one day more", kNow + days(31), "ok"},
      {"part of a day more still counts as 30", kNow + days(30) + hours(23), "warning"},
      {"right now", kNow, "warning"},
  };
  for (const auto& c : cases) {
    PMComplianceItem item;
    item.ExpiryDate = c.expiry;
    item.ReminderDays = 30;
    EXPECT_EQ(item.ExpiryWarning(kNow), c.want) << c.name;
  }
}

TEST(Records, SmallRules) {
  Owner owner;
  owner.AccountType = "pm";
  EXPECT_TRUE(owner.IsPM());
  owner.AccountType = "agent";
  EXPECT_FALSE(owner.IsPM());

  auto viewing = [](Instant at, const char* status) {
    Viewing v;
    v.ScheduledAt = at;
    v.Status = status;
    return v;
  };
  // The time is an hour ahead in the first three checks, so the status alone decides; the last
  // check keeps the passing status and moves the time back instead.
  EXPECT_FALSE(viewing(kNow + hours(1), "no_show").IsUpcoming(kNow));
  EXPECT_FALSE(viewing(kNow + hours(1), "cancelled").IsUpcoming(kNow));
  EXPECT_TRUE(viewing(kNow + hours(1), "scheduled").IsUpcoming(kNow));
  EXPECT_FALSE(viewing(kNow - hours(1), "scheduled").IsUpcoming(kNow));

  PMComplianceItem item;
  item.Category = "membership";
  EXPECT_EQ(item.CategoryI18nKey(), "pm.compliance.cat_membership");
  item.Category = "training";
  EXPECT_EQ(item.CategoryI18nKey(), "pm.compliance.cat_other");

  TrustLedgerEntry entry;
  for (const char* t : {"fee", "refund", "expense", "disbursement"}) {
    entry.EntryType = t;
    EXPECT_TRUE(entry.IsDebit()) << t;
  }
  for (const char* t : {"receipt", "adjustment"}) {
    entry.EntryType = t;
    EXPECT_FALSE(entry.IsDebit()) << t;
  }
  // This relies on the loop above leaving "adjustment" as the entry's last type.
  EXPECT_EQ(entry.EntryTypeI18nKey(), "pm.trust.type_adjustment");

  auto tenancy = [](const char* pref, bool autoReceipt) {
    Tenancy t;
    t.TenantReceiptPref = pref;
    t.LLAutoReceipt = autoReceipt;
    return t;
  };
  EXPECT_TRUE(tenancy("receive", false).ShouldSendReceipt());
  EXPECT_FALSE(tenancy("do_not_receive", true).ShouldSendReceipt());
  EXPECT_TRUE(tenancy("unset", true).ShouldSendReceipt());
  // An empty preference is neither of the tenant's two choices, so the landlord's setting, here
  // false, decides.
  EXPECT_FALSE(tenancy("", false).ShouldSendReceipt());

  auto defaults = DefaultComplianceItems();
  // ASSERT stops the test here on a wrong size, since the indexes 0 and 6 below would otherwise
  // read past a shorter list.
  ASSERT_EQ(defaults.size(), 7u);
  EXPECT_EQ(defaults[0].Category, "qualification");
  EXPECT_EQ(defaults[6].Title, "Fit and proper person declaration");
}

store::Cell cell(store::Cell::Kind kind, std::string_view s = {}, std::int64_t i = 0) {
  store::Cell c;
  c.kind = kind;
  c.s = s;
  c.i = i;
  return c;
}
store::Cell text(std::string_view s) { return cell(store::Cell::Kind::Text, s); }

TEST(PropertyAccessibility, StoresAsJson) {
  PropertyAccessibility a;
  EXPECT_EQ(a.Value(), "{}");
  EXPECT_FALSE(a.Any());
  a.Hoist = true;
  EXPECT_EQ(a.Value(), R"({"hoist":true})");
  EXPECT_TRUE(a.Any());

  PropertyAccessibility full;
  full.Modified = true;
  full.LevelShower = true;
  full.Notes = "Ramp at the back";
  PropertyAccessibility back;
  back.Scan(text(full.Value()));
  EXPECT_EQ(back, full);

  // Scanning resets what was there.
  for (auto empty : {text("{}"), text(""), cell(store::Cell::Kind::Blob), store::Cell{}}) {
    // Starting from a copy of the filled record makes a field that Scan leaves untouched show up
    // as a difference.
    PropertyAccessibility r = full;
    r.Scan(empty);
    EXPECT_EQ(r, PropertyAccessibility{});
  }
}

TEST(PropertyAccessibility, ScanFailures) {
  PropertyAccessibility a;
  // The try block is there because the message is checked too; FAIL ends the test if nothing is
  // thrown.
  try {
    a.Scan(cell(store::Cell::Kind::Int, {}, 5));
    FAIL();
  } catch (const store::ScanError& e) {
    EXPECT_STREQ(e.what(), "PropertyAccessibility.Scan: unsupported source type int64");
  }
  // Three different failures: text that is not JSON, a member of the wrong type, and a root that
  // is not an object.
  EXPECT_THROW(a.Scan(text("{not json")), store::ScanError);
  EXPECT_THROW(a.Scan(text(R"({"hoist":"yes"})")), store::ScanError);
  EXPECT_THROW(a.Scan(text("[]")), store::ScanError);
  // An unknown member is ignored and does not stop the known ones from being read.
  a.Scan(text(R"({"hoist":true,"unknown":1})"));
  EXPECT_TRUE(a.Hoist);
}

TEST(PropertyAccessibility, Clean) {
  PropertyAccessibility a;
  // Trimming has to come before the cut to 500: cutting first would spend three places on the
  // leading spaces and newline and leave only 497 x's.
  a.Notes = "  \n" + std::string(600, 'x') + "  ";
  a.Clean();
  EXPECT_EQ(a.Notes, std::string(500, 'x'));
  a.Notes = "  short  ";
  a.Clean();
  EXPECT_EQ(a.Notes, "short");
}

}  // namespace
}  // namespace model
