/*
 * Checks the dollar reader against a table of texts, and the rent schedule through a test
 * database. The schedule test writes rows with RecordChange in one owner's scope, then reads them
 * back both by plain SQL and through LoadSchedule. The steps build on each other: the first row
 * must exist before it can be corrected, and the final read from a second owner's scope means
 * something only because the first owner's read found rows.
 */
#include "rent/schedule.h"

#include <gtest/gtest.h>

#include "rent/changes.h"
#include "store/testing/testdb.h"

using namespace rent;

TEST(ParseRentDollars, Table) {
  struct Case {
    const char* in;
    std::int32_t want;
  } cases[] = {
      {"500", 50000},
      {" 19.99 ", 1999},
      {"1.005", 0},
      {"+2.5", 250},
      {"", 0},
      {"-5", 0},
      {"$500", 50000},
      {"1,000", 100000},
      {"5,00", 0},
      {"1e3", 0},
      {"nan", 0},
      {"21474836.47", 2147483647},
      {"21474836.48", 0},
      {"99999999999999999999", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parseRentDollars(c.in), c.want) << c.in;
}

TEST(Schedule, ACorrectionOverwritesRentAndFrequencyOnly) {
  storetest::TestDB t;
  std::string owner = t.AddOwner("a@example.com");
  std::string prop = "11111111-1111-4111-8111-111111111111";
  t->ExecNoRLS("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1, $2, '1 Main St', 'Napier')",
               {prop, owner});
  // Sets no notes on the step, so the later check on "kept" shows that a correction leaves the
  // stored notes alone.
  auto correct = [&](store::Querier& q, const char* date, std::int64_t cents, const char* frequency) {
    Step s;
    s.effectiveDate = date;
    s.centsPerPeriod = cents;
    s.frequency = frequency;
    RecordChange(q, owner, prop, s, SameDate::Correct, *ParseDate("2024-01-01"), {});
  };
  t->WithOwner(owner, [&](store::Querier& q) {
    Step kept{"2025-03-01", 50000, 0, "weekly"};
    kept.notes = "kept";
    RecordChange(q, owner, prop, kept, SameDate::Refuse, *ParseDate("2024-01-01"), {});
    correct(q, "2025-03-01", 55000, "monthly");
    // No row has this date yet, so the correction adds one; with the overwritten March row that
    // makes the two counted below.
    correct(q, "2024-01-01", 45000, "weekly");
  });
  long long n = 0;
  std::string freq, notes;
  t->QueryRowNoRLS("SELECT COUNT(*) FROM rent_schedule WHERE property_id = $1", {prop}).Scan(n);
  EXPECT_EQ(n, 2);
  t->QueryRowNoRLS("SELECT payment_frequency, notes FROM rent_schedule WHERE effective_date = '2025-03-01'")
      .Scan(freq, notes);
  EXPECT_EQ(freq, "monthly");
  EXPECT_EQ(notes, "kept");
  t->WithOwnerRead(owner, [&](store::Querier& q) {
    auto s = LoadSchedule(q, prop);
    ASSERT_EQ(s.size(), 2u);
    // This row was written last but has the earlier date, so finding it first shows that the order
    // comes from the dates, not from insertion.
    EXPECT_EQ(FormatDate(s[0].date), "2024-01-01");
    // The rent as entered per month, and its weekly equivalent rounded (55,000 x 12 / 52 = 12,692.3).
    EXPECT_EQ(s[1].periodCents, 55000);
    EXPECT_EQ(s[1].frequency, "monthly");
    EXPECT_EQ(s[1].weeklyCents, 12692);
  });
  // Another owner's scope sees none of it.
  std::string other = t.AddOwner("b@example.com");
  t->WithOwnerRead(other, [&](store::Querier& q) { EXPECT_TRUE(LoadSchedule(q, prop).empty()); });
}
