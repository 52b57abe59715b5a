// The inspection rules without the database: default rooms, checklist JSON, the routine date, a
// visit's mileage and the comparison.
#include "model/inspection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace model {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono;

// The type is matched by exact text, and the order of the rooms is part of what is checked.
TEST(InspectionRules, DefaultRooms) {
  EXPECT_THAT(generateDefaultItems(3, 1, "residential"),
              ElementsAre("Bedroom 1", "Bedroom 2", "Bedroom 3", "Bathroom", "Kitchen", "Lounge", "Laundry", "Hallway",
                          "Garage", "Outdoor Area"));
  EXPECT_THAT(generateDefaultItems(2, 2, "apartment"), ElementsAre("Bedroom 1", "Bedroom 2", "Bathroom 1", "Bathroom 2",
                                                                   "Kitchen", "Lounge", "Laundry", "Hallway"));
  // The capital A keeps this from matching "apartment", so Garage and Outdoor Area stay: 2
  // bedrooms + 2 bathrooms + 4 common rooms + 2 = 10.
  EXPECT_EQ(generateDefaultItems(2, 2, "Apartment").size(), 10u);
  EXPECT_THAT(generateDefaultItems(0, 0, "unit"), ElementsAre("Kitchen", "Lounge", "Laundry", "Hallway"));
}

TEST(InspectionRules, ChecklistJSON) {
  // Blank rows go before numbering, so "Deck", posted fourth, gets order 1 and the stored orders
  // have no gaps.
  const auto names = templateNamesFromForm({"  Kitchen ", "", "   ", "Deck"});
  EXPECT_EQ(buildTemplateItemsJSON(names),
            R"([{"name":"Kitchen","category":"room","order":0},{"name":"Deck","category":"room","order":1}])");
  EXPECT_EQ(buildTemplateItemsJSON({}), "[]");
  EXPECT_THAT(parseTemplateItems(buildTemplateItemsJSON(names)), ElementsAre("Kitchen", "Deck"));
  // An empty name and a missing name drop only their own element, and unknown members such as
  // "extra" are ignored.
  EXPECT_THAT(parseTemplateItems(R"([{"name":""},{"order":1},{"name":"Hall","extra":true}])"), ElementsAre("Hall"));
  // Some of these fail to parse, "{}" is no array, and the other arrays hold elements that are not
  // objects; each way the result is empty, not an exception.
  for (const char* bad : {"", "{}", "[1,2]", "[\"Kitchen\"]", "not json"})
    EXPECT_TRUE(parseTemplateItems(bad).empty()) << bad;
  // Quotes are escaped as JSON needs, but angle brackets are stored as they are, so escaping for
  // HTML is not part of this format.
  EXPECT_EQ(buildTemplateItemsJSON({"Say \"hi\" <b>"}), R"([{"name":"Say \"hi\" <b>","category":"room","order":0}])");
}

TEST(InspectionRules, NextRoutineTakesTheLastDayOfAShorterMonth) {
  // The months are added in one step and only the final month limits the day: 31 December + 3 is
  // 31 March, though February lies between. 30 November + 3 is tried both into a leap year and
  // into a common one.
  const struct {
    year_month_day today;
    int months;
    year_month_day want;
  } cases[] = {
      {2024y / 11 / 30, 3, 2025y / 2 / 28}, {2023y / 11 / 30, 3, 2024y / 2 / 29}, {2025y / 3 / 5, 3, 2025y / 6 / 5},
      {2025y / 10 / 31, 3, 2026y / 1 / 31}, {2025y / 12 / 31, 3, 2026y / 3 / 31}, {2025y / 8 / 31, 6, 2026y / 2 / 28},
      {2025y / 3 / 5, 6, 2025y / 9 / 5},
  };
  for (const auto& c : cases) EXPECT_EQ(nextRoutineInspection(c.today, c.months), c.want);
}

TEST(InspectionRules, VisitMileage) {
  auto m = visitMileage("2025-03-05", 12, 117);
  // 12 km each way is 24 km, and 24 * 117 = 2808 cents.
  EXPECT_EQ(m.Cents, 2808);
  EXPECT_EQ(m.Description, "Inspection visit - 2025-03-05 - 24 km round trip @ $1.17/km (IRD)");
  EXPECT_EQ(visitMileage("2025-03-05", 12, 126).Cents, 3024);
  // A rate below one dollar keeps its leading zero.
  EXPECT_EQ(visitMileage("2025-03-05", 12, 86).Description,
            "Inspection visit - 2025-03-05 - 24 km round trip @ $0.86/km (IRD)");
}

TEST(InspectionRules, Comparison) {
  // The kitchen appears twice and its second item counts, so it goes from fair (1) to damaged (3),
  // not from good. "study" has no move-out item, and "deck" below has no move-in item.
  std::vector<ComparisonItem> in = {{"bathroom", "good", "", false},    {"kitchen", "good", "old", false},
                                    {"kitchen", "fair", "newer", true}, {"lounge", "poor", "", false},
                                    {"odd", "fair", "", false},         {"study", "good", "", false}};
  std::vector<ComparisonItem> out = {{"bathroom", "good", "", false},
                                     {"deck", "good", "", false},
                                     {"kitchen", "damaged", "", true},
                                     {"lounge", "fair", "", false},
                                     {"odd", "weird", "", false}};
  // "odd" goes from fair (1) to an unknown condition that ranks as 0, hence "better". "deck" comes
  // last because rooms found only at move-out follow all the move-in rooms.
  auto c = compareInspections(in, out);
  std::vector<std::string> got;
  for (const auto& r : c.Rows) got.push_back(r.Room + ":" + r.Delta);
  EXPECT_THAT(got, ElementsAre("bathroom:same", "kitchen:worse", "lounge:better", "odd:better", "study:incomplete",
                               "deck:incomplete"));
  EXPECT_EQ(c.WorseCount, 1);
  // Row 1 is the kitchen, with the notes and photo of its second item; row 4 is the study, whose
  // move-out side stays empty.
  EXPECT_EQ(c.Rows[1].MoveInNotes, "newer");
  EXPECT_TRUE(c.Rows[1].MoveInPhoto);
  EXPECT_EQ(c.Rows[4].MoveOutCond, "");
  EXPECT_EQ(ConditionSeverity("weird"), 0);
}

}  // namespace
}  // namespace model
