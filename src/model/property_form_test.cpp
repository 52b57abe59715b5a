/*
 * Checks how posted form texts become optional values, mostly through tables that pair an input
 * with the wanted result. The number and money cases put accepted texts next to near misses, so a
 * reader that became more lenient would fail. The Healthy Homes cases go one step further and pass
 * standards through hhColumns, the form in which they are stored. No database is needed.
 */
#include "model/property_form.h"

#include <gtest/gtest.h>

namespace model {
namespace {

TEST(PropertyFormValues, WholeNumbers) {
  struct Case {
    const char* in;
    std::optional<std::int16_t> want;
  } cases16[] = {{"3", 3},
                 {"", std::nullopt},
                 {" 3", std::nullopt},
                 {"3.0", std::nullopt},
                 {"-2", -2},
                 {"+4", 4},
                 {"007", 7},
                 {"32767", 32767},
                 {"-32768", -32768},
                 {"40000", std::nullopt},
                 {"-", std::nullopt},
                 {"+", std::nullopt},
                 {"++4", std::nullopt},
                 {"+-4", std::nullopt}};
  // The input is printed on failure, since the table rows have no names of their own.
  for (const auto& c : cases16) EXPECT_EQ(parseInt16(c.in), c.want) << c.in;

  EXPECT_EQ(parseInt64("9223372036854775807"), INT64_MAX);
  // One above the largest 64-bit value must give none and not the nearest value that fits.
  EXPECT_EQ(parseInt64("9223372036854775808"), std::nullopt);
  EXPECT_EQ(parseInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(parseInt64("1,000"), std::nullopt);
  EXPECT_EQ(parseInt64("12 "), std::nullopt);
}

TEST(PropertyFormValues, DollarsToCents) {
  struct Case {
    const char* in;
    std::optional<std::int64_t> want;
  } cases[] = {{" 20 ", 2000},
               {"2.50", 250},
               {"19.99", 1999},
               {"0.125", std::nullopt},
               {"12.345", std::nullopt},
               {"1.005", std::nullopt},
               {"-0", 0},
               {"-5", std::nullopt},
               {"$450", 45000},
               {"1,000", 100000},
               {"5,00", std::nullopt},
               {"   ", std::nullopt},
               {"1e3", std::nullopt},
               {"NaN", std::nullopt},
               {"Infinity", std::nullopt},
               {"99999999999999999999", std::nullopt}};
  // Amounts with a third decimal are refused and not rounded, and a comma is accepted only where
  // it groups thousands: "1,000" is 100000 cents but "5,00" is none.
  for (const auto& c : cases) EXPECT_EQ(parseInt64Cents(c.in), c.want) << c.in;
}

TEST(PropertyFormValues, HealthyHomesAnswers) {
  EXPECT_EQ(parseHHStandard("true", ""), (HHStandard{true, std::nullopt, false}));
  EXPECT_EQ(parseHHStandard("false", "2024-03-01"), (HHStandard{false, "2024-03-01", false}));
  // Exempt is its own answer, not a compliant one.
  EXPECT_EQ(parseHHStandard("exempt", "2024-03-01"), (HHStandard{std::nullopt, "2024-03-01", true}));
  // Answers are matched exactly, so a different case or a leading blank means unknown, not
  // compliant.
  for (const char* other : {"", "True", "TRUE", "yes", "1", " true", "Exempt"})
    EXPECT_EQ(parseHHStandard(other, ""), HHStandard{}) << other;
  // The date is kept as posted, whatever the answer.
  EXPECT_EQ(parseHHStandard("", " 2024-13-99 ").Date, " 2024-13-99 ");

  // Deliberately breaks the rule that an exempt standard has no answer, to show that hhColumns
  // drops the answer and keeps the date.
  HHColumns exempt = hhColumns(HHStandard{true, "2024-03-01", true});
  EXPECT_FALSE(exempt.compliant);
  EXPECT_TRUE(exempt.exempt);
  EXPECT_EQ(exempt.date, "2024-03-01");
  // A recorded "no" must stay false; turning it into NULL would read as unknown.
  EXPECT_EQ(hhColumns(HHStandard{false, std::nullopt, false}).compliant, false);
}

}  // namespace
}  // namespace model
