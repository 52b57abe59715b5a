// The duplicate rule of statement lines against stored rows.
#include "csvimport/duplicates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace csvimport;

TEST(Duplicates, HashOrSameSizeNearDateAndHalfTheWords) {
  DuplicateIndex idx;
  idx.Add({"1", "h1", "2024-03-10", 50000, "Rent payment SMITH", false});
  idx.Add({"2", "", "2024-03-10", -5000, "alpha beta gamma", false});
  idx.Add({"3", "", "2024-03-20", 700, "", false});
  idx.Add({"4", "", "2024-03-20", 800, "one two", false});
  struct Case {
    std::string hash, date;
    std::int64_t cents;
    std::string desc;
    bool dup;
  } cases[] = {
      {"h1", "1999-01-01", 1, "", true},                       // a stored hash, whatever else
      {"", "2024-03-11", 50000, "SMITH, rent", true},          // 2 of 2 words, a day later
      {"", "2024-03-09", -50000, "smith rent", true},          // a debit of the same size
      {"", "2024-03-12", 50000, "smith rent", false},          // two days apart
      {"", "2024-03-10", 5000, "alpha delta epsilon", false},  // 1 of 3 both ways
      {"", "2024-03-10", 5000, "alpha delta", true},           // 1 of 2: exactly half
      {"", "2024-03-10", 5000, "to nz !!", false},             // no words
      {"", "2024-03-20", 700, "anything here", false},         // the stored row has no words
      {"", "bad", 800, "one two", false},
      {"", "2024-03-20", 800, "ONE tā", true},  // tā is three bytes: a word
      {"", "2024-03-20", 801, "one two", false},
  };
  for (const auto& c : cases) EXPECT_EQ(idx.IsDuplicate(c.hash, c.date, c.cents, c.desc), c.dup) << c.desc;
}

TEST(Duplicates, EachOpenManualEntryIsPairedOnce) {
  DuplicateIndex idx;
  idx.Add({"m1", "", "2026-03-15", 50000, "Payment received", true});
  idx.Add({"m2", "", "2026-03-15", 50000, "Payment received", false});  // already paired or not manual
  EXPECT_EQ(idx.ClaimManual("2026-03-15", -50000), "");
  EXPECT_EQ(idx.ClaimManual("2026-03-16", 50000), "");
  EXPECT_EQ(idx.ClaimManual("2026-03-15", 50000), "m1");
  EXPECT_EQ(idx.ClaimManual("2026-03-15", 50000), "");
}

TEST(Duplicates, Words) {
  EXPECT_THAT(DescriptionWords(" \"Rent,\" (SMITH) to  NZ; rent. "), ::testing::UnorderedElementsAre("rent", "smith"));
}

TEST(Duplicates, TheRowsTheLinesReachJudgeThemAsTheWholeLedgerDoes) {
  const std::vector<StoredTxn> ledger = {
      {"1", "h1", "2024-03-10", 50000, "Rent payment SMITH", false},
      {"2", "", "2024-03-10", -5000, "alpha beta gamma", false},
      {"3", "h3", "2024-03-20", 800, "one two", false},
      {"m1", "", "2026-03-15", 42000, "Payment received", true},
      {"9", "h9", "2024-03-10", 123400, "Rent payment SMITH", false},  // another hash and amount
  };
  struct Line {
    std::string hash, date;
    std::int64_t cents;
    std::string desc;
  };
  const std::vector<Line> lines = {
      {"h1", "1999-01-01", 1, ""},               // reaches row 1 by its hash alone
      {"", "2024-03-11", 50000, "SMITH, rent"},  // row 1 by its amount
      {"", "2024-03-09", 5000, "alpha delta"},   // row 2: a debit of the same size
      {"", "2024-03-20", 801, "one two"},        // no row
      {"", "2026-03-15", 42000, "anything"},     // the open manual entry
  };
  DuplicateKeys keys;
  for (const auto& l : lines) keys.Add(l.hash, l.cents);
  DuplicateIndex whole, reached;
  int kept = 0;
  for (const auto& t : ledger) {
    whole.Add(t);
    if (!keys.Reaches(t.ImportHash, t.AmountCents)) continue;
    reached.Add(t);
    ++kept;
  }
  EXPECT_EQ(kept, 3);  // rows 1 and 2 and the manual entry; not 3 (800 cents) nor 9
  EXPECT_FALSE(keys.Reaches("h9", 123400));
  EXPECT_FALSE(keys.Reaches("", 800));
  // Keys added after a look-up count from then on; repeated keys change nothing.
  DuplicateKeys more = keys;
  more.Add("h9", 123400);
  more.Add("h1", 1);
  EXPECT_TRUE(more.Reaches("h9", 7));
  EXPECT_TRUE(more.Reaches("", -123400));
  EXPECT_TRUE(more.Reaches("h1", 2));
  EXPECT_FALSE(more.Reaches("h8", 800));
  for (const auto& l : lines) {
    EXPECT_EQ(reached.IsDuplicate(l.hash, l.date, l.cents, l.desc), whole.IsDuplicate(l.hash, l.date, l.cents, l.desc))
        << l.date << " " << l.cents;
    EXPECT_EQ(reached.ClaimManual(l.date, l.cents), whole.ClaimManual(l.date, l.cents)) << l.date << " " << l.cents;
  }
}
