// The bond statistics table: bedroom figures derived from the medians, and exact-name lookups.
#include "marketrent/table.h"

#include <gtest/gtest.h>

namespace {

TEST(MarketRentTable, LookupByBedroom) {
  // The expected values are worked from the table. Hamilton City with two bedrooms has a median of
  // 470, so 385 stays 385, 554 becomes 555, and 34959 * 25 / 100 is cut to 8739. Counts of 0, -1
  // and 6 must give the overall figures, and a name that differs by case or a trailing blank must
  // give an empty record.
  const struct {
    const char* ta;
    int beds;
    bool found;
    std::int64_t median, lower, upper, bonds;
  } cases[] = {
      {"Auckland", 3, true, 700, 575, 825, 76863},
      {"Auckland", 1, true, 450, 370, 530, 64053},
      {"Auckland", 0, true, 650, 530, 780, 256212},
      {"Auckland", 6, true, 650, 530, 780, 256212},
      {"Auckland", -1, true, 650, 530, 780, 256212},
      {"Hamilton City", 2, true, 470, 385, 555, 8739},
      {"Invercargill City", 5, true, 700, 575, 825, 355},
      {"Wellington City", 1, true, 420, 345, 495, 10521},
      {"Far North District", 2, true, 550, 480, 650, 4920},
      {"Dunedin City", 0, true, 772, 540, 1050, 20754},
      {"auckland", 3, false, 0, 0, 0, 0},
      {"Auckland ", 3, false, 0, 0, 0, 0},
      {"Auckland Council", 3, false, 0, 0, 0, 0},
      {"Hutt City", 3, false, 0, 0, 0, 0},  // the stored name reads the table's through tableName
      {"", 3, false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    auto [r, found] = marketrent::LookupByBedroom(c.ta, c.beds);
    EXPECT_EQ(found, c.found) << c.ta;
    EXPECT_EQ(r.MedianWeekly, c.median) << c.ta << " " << c.beds;
    EXPECT_EQ(r.LowerQ, c.lower) << c.ta << " " << c.beds;
    EXPECT_EQ(r.UpperQ, c.upper) << c.ta << " " << c.beds;
    EXPECT_EQ(r.ActiveBonds, c.bonds) << c.ta << " " << c.beds;
  }
  EXPECT_EQ(marketrent::tableName("Hutt City"), "Lower Hutt City");
  EXPECT_EQ(marketrent::tableName("Auckland"), "Auckland");
  // The bedroom map stays on the record even after it was narrowed to one count; an authority
  // without bedroom figures has none.
  EXPECT_TRUE(marketrent::LookupByBedroom("Auckland", 3).first.ByBedrooms);
  EXPECT_FALSE(marketrent::LookupByBedroom("Far North District", 2).first.ByBedrooms);
  // Covers a remainder of 4 going up, 1 going down, and exact multiples staying. Only the first
  // pair spells out its type, from which the type of the whole list is deduced.
  for (auto [n, want] : {std::pair{369, 370}, {531, 530}, {344, 345}, {495, 495}, {0, 0}})
    EXPECT_EQ(marketrent::roundTo5(n), want);
}

}  // namespace
