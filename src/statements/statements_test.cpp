// The management fee table, the month arithmetic and the statement money format.
#include "statements/statements.h"

#include <gtest/gtest.h>

namespace statements {
namespace {

// Each row holds a schedule, a gross rent in cents and a GST percentage, followed by the expected
// result. The fee is rounded to whole cents first and GST is taken from the rounded fee: 8% of
// 12345 is 987.6, so 988, and 15% of 988 is 148.2, so 148. A zero rent or a zero rate makes no fee
// due, whereas a fee that merely rounds to 0 is still due.
TEST(ManagementFee, TableOfSchedules) {
  struct Case {
    FeeSchedule s;
    std::int64_t gross;
    int gst;
    bool due;
    std::int64_t base, gstCents;
    // Null where the row checks the amounts only.
    const char* text;
  } cases[] = {
      {{"percent", 8, false}, 1000, 15, true, 80, 12, "Management fee (8.00% of $10.00 rent) + GST $0.12"},
      {{"percent", 8, false}, 12345, 15, true, 988, 148, nullptr},
      {{"percent", 8, false}, 999, 15, true, 80, 12, nullptr},
      {{"percent", 8, false}, 200000, 15, true, 16000, 2400, "Management fee (8.00% of $2,000.00 rent) + GST $24.00"},
      {{"percent", 8, true}, 1000, 15, true, 80, 0, "Management fee (8.00% of $10.00 rent) (GST incl.)"},
      {{"percent", 8, false}, 1000, 10, true, 80, 8, nullptr},  // an Australian manager
      {{"percent", 8.5, false}, 1000, 15, true, 85, 13, nullptr},
      {{"percent", 0.1, false}, 5, 15, true, 0, 0, nullptr},  // 0.005 rounds to 0
      {{"fixed", 150, false}, 1, 15, true, 15000, 2250, "Management fee ($150.00 fixed) + GST $22.50"},
      {{"fixed", 19.99, true}, 1, 15, true, 1999, 0, nullptr},
      {{"fixed", 4.35, false}, 1, 15, true, 435, 65, nullptr},
      {{"markup_percent", 10, false}, 1000, 15, true, 0, 0, nullptr},
      {{"percent", 8, false}, 0, 15, false, 0, 0, nullptr},
      {{"percent", 0, false}, 1000, 15, false, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    auto f = computeManagementFee(c.s, c.gross, c.gst);
    SCOPED_TRACE(c.s.RateType + " " + std::to_string(c.s.Rate) + " on " + std::to_string(c.gross));
    EXPECT_EQ(f.Due, c.due);
    EXPECT_EQ(f.BaseCents, c.base);
    EXPECT_EQ(f.GSTCents, c.gstCents);
    // For a GST-inclusive schedule the GST is 0, so the total equals the base.
    EXPECT_EQ(f.TotalCents, c.base + c.gstCents);
    if (c.text) {
      EXPECT_EQ(f.Description, c.text);
    }
  }
}

TEST(StatementMonths, Periods) {
  // 2024 is a leap year, so February must end on the 29th.
  EXPECT_EQ(monthPeriod("2024-02")->End, "2024-02-29");
  EXPECT_EQ(monthPeriod("2025-03")->Start, "2025-03-01");
  for (auto bad : {"2025-3", "2025-13", "2025-00", "25-03", "2025-03x", "", "abcd-ef"})
    EXPECT_FALSE(monthPeriod(bad)) << bad;
  EXPECT_EQ(previousMonth("2025-01-15").Start, "2024-12-01");
  // September has no 31st, so the day of the given date must not be carried into the earlier
  // month.
  EXPECT_EQ(previousMonth("2025-10-31").End, "2025-09-30");
}

TEST(StatementLines, TrustMovesAndFeeDates) {
  struct Case {
    const char* type;
    std::int64_t cents;
    const char* entry;  // "" for none
    std::int64_t entryCents;
  } cases[] = {
      {"rent", 200000, "receipt", 200000},    {"adjustment", 150, "adjustment", 150},
      {"management_fee", 2, "adjustment", 2}, {"management_fee", -18400, "fee", 18400},
      {"letting_fee", -300, "fee", 300},      {"inspection_fee", -100, "fee", 100},
      {"renewal_fee", -200, "fee", 200},      {"maintenance", -15000, "expense", 15000},
      {"expense", -11500, "expense", 11500},  {"rent", -500, "expense", 500},
      {"other", -50, "expense", 50},          {"other", 0, "", 0},
  };
  // The sign counts as well as the type: a management_fee of -18400 becomes a fee of 18400, while
  // one of +2 becomes an adjustment. Entry amounts are positive, and a zero line makes no entry.
  for (const auto& c : cases) {
    auto move = trustMoveOf(c.type, c.cents);
    EXPECT_EQ(move ? move->Type : "", c.entry) << c.type << " " << c.cents;
    if (move) {
      EXPECT_EQ(move->Cents, c.entryCents) << c.type << " " << c.cents;
    }
  }
  const Period march{"2025-03-01", "2025-03-31"};
  // A date after the period is pulled back to its last day; a date inside it, the last day
  // included, stays as it is.
  EXPECT_EQ(feeEntryDate(march, "2025-04-06"), "2025-03-31");
  EXPECT_EQ(feeEntryDate(march, "2025-03-31"), "2025-03-31");
  EXPECT_EQ(feeEntryDate(march, "2025-03-15"), "2025-03-15");
  EXPECT_TRUE(isTrustDebit("refund"));
  EXPECT_FALSE(isTrustDebit("adjustment"));
  EXPECT_FALSE(isTrustEntryType("bonus"));
}

}  // namespace
}  // namespace statements
