// Tests of the amenity bit mask and the expense category lists.
#include "model/amenities.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/expense_categories.h"

namespace model {
namespace {

using ::testing::ElementsAre;

// Checks the amenity mask in both directions and the expense category lists per country. The
// amenity test starts from fixed masks, then walks the whole table to prove that no two bits
// overlap and that keys and mask convert back without loss. The category test pins sizes, a few
// positions and the choice of list by country code.
TEST(Amenities, MaskAndKeys) {
  EXPECT_TRUE(HasAmenity(65, "heat_pump"));
  EXPECT_TRUE(HasAmenity(65, "furnished"));
  EXPECT_FALSE(HasAmenity(65, "dryer"));
  // With every bit set, only the unknown key can make this false.
  EXPECT_FALSE(HasAmenity(-1, "jacuzzi"));
  EXPECT_THAT(AmenitiesToKeys(65), ElementsAre("furnished", "heat_pump"));
  EXPECT_THAT(AmenitiesToKeys(0), ElementsAre());
  std::vector<std::string> keys = {"dryer", "jacuzzi", "deck"};
  // dryer is 16 and deck is 512; jacuzzi is unknown and adds nothing.
  EXPECT_EQ(AmenitiesFromKeys(keys), 528);

  // Every bit is a distinct power of two and round-trips through its key.
  std::int64_t all = 0;
  for (const auto& a : Amenities()) {
    EXPECT_EQ(all & a.Bit, 0) << a.Key;
    all |= a.Bit;
  }
  EXPECT_EQ(Amenities().size(), 17u);
  EXPECT_EQ(AmenitiesToKeys(all).size(), 17u);
  EXPECT_EQ(AmenitiesFromKeys(AmenitiesToKeys(all)), all);
  EXPECT_EQ(Amenities()[16].I18nKey(), "property.amenity.air_con");
}

TEST(ExpenseCategories, ListsByCountry) {
  auto nz = ExpenseCategoriesNZ();
  auto au = ExpenseCategoriesAU();
  // ASSERT ends the test on a wrong size, before the indexing below could run past the list.
  ASSERT_EQ(nz.size(), 13u);
  ASSERT_EQ(au.size(), 18u);
  EXPECT_EQ(nz[3].Value, "agent_fees");
  EXPECT_EQ(nz[3].Label, "Agent / Management Fees");
  EXPECT_EQ(nz.back().Value, "other");
  EXPECT_EQ(au[5].Label, "Depreciation (Division 40 Assets)");
  EXPECT_EQ(au.back().Label, "Sundry Rental Expenses");

  EXPECT_EQ(ExpenseCategoriesForCountry("AU").size(), 18u);
  // The code is matched by case: "au" gets the 13 entries of the default list, as the empty code
  // does.
  EXPECT_EQ(ExpenseCategoriesForCountry("au").size(), 13u);
  EXPECT_EQ(ExpenseCategoriesForCountry("NZ").size(), 13u);
  EXPECT_EQ(ExpenseCategoriesForCountry("").size(), 13u);
  EXPECT_EQ(ExpenseCategories().size(), 13u);

  // Callers get their own copies.
  nz[0].Label = "changed";
  EXPECT_EQ(ExpenseCategoriesNZ()[0].Label, "Rates");
}

}  // namespace
}  // namespace model
