/*
 * Holds the readers of money text and its writers to tables of inputs and exact results. The two
 * readers share their grammar and part ways at a third decimal: "12.345" is 1235 cents to
 * ParseMoneyCents and nothing to ParseTypedMoneyCents. The writers are checked in the other
 * direction, from cents to text, for grouping, padding and the place of the sign.
 */
#include "model/money.h"
#include "model/money_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace model {
namespace {

// Only the third decimal decides the rounding: "0.125" gives 13, but "1.0049" stays at 100
// whatever follows the 4. The largest amount is tried from both sides: ".08" overflows while its
// digits are read, and ".075" reaches the maximum and then has no room to round up.
TEST(ParseMoneyCents, ReadsTheDecimalDigitsThemselves) {
  struct Case {
    const char* in;
    // An optional keeps a refusal apart from a real zero, such as the one "-0" gives.
    std::optional<std::int64_t> want;
  } cases[] = {
      {"20", 2000},
      {"2.50", 250},
      {"19.99", 1999},
      {"0.125", 13},
      {"12.345", 1235},
      {"1.005", 101},
      {"1.0049", 100},
      {"+4", 400},
      {"-2.5", -250},
      {"-0", 0},
      {".5", 50},
      {"5.", 500},
      {"007.10", 710},
      {"0.0099999", 1},
      {"92233720368547758.07", 9223372036854775807},
      {"92233720368547758.08", std::nullopt},   // one cent beyond the range
      {"92233720368547758.075", std::nullopt},  // rounds beyond the range
      {"", std::nullopt},
      {".", std::nullopt},
      {"-", std::nullopt},
      {" 20", std::nullopt},
      {"$450", 45000},
      {"1,000", 100000},
      {"$5,000.00", 500000},
      {"1,234,567.891", 123456789},
      {"-$2.50", -250},
      {"+$0.05", 5},
      {"5,00", std::nullopt},
      {",500", std::nullopt},
      {"1,0000", std::nullopt},
      {"1000,000", std::nullopt},
      {"1,000,", std::nullopt},
      {"$$5", std::nullopt},
      {"$-5", std::nullopt},
      {"5$", std::nullopt},
      {"1,,000", std::nullopt},
      {"1.000,5", std::nullopt},
      {"1e3", std::nullopt},
      {"nan", std::nullopt},
      {"NaN", std::nullopt},
      {"$", std::nullopt},
      {"inf", std::nullopt},
      {"1.2.3", std::nullopt},
      {"0x10", std::nullopt},
      {"+-1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseMoneyCents(c.in), c.want) << c.in;
}

// The forms' reader is the strict one: commas only between groups of three, one leading "$", and
// at most two decimals (a third is refused, never rounded to a stored $0.00).
TEST(ParseTypedMoneyCents, RefusesMoreThanTwoDecimals) {
  // The number of decimals is what counts, not their value, so "1.000" is refused although nothing
  // would be lost.
  const struct {
    const char* in;
    std::optional<std::int64_t> want;
  } cases[] = {
      {"$1,234.56", 123456},
      {"1,234.5", 123450},
      {"19.99", 1999},
      {"0.29", 29},
      {"1.005", std::nullopt},
      {"0.005", std::nullopt},
      {"0.004", std::nullopt},
      {"-5", -500},
      {"12.345", std::nullopt},
      {"1.000", std::nullopt},
      {"5.", 500},
      {".5", 50},
      {"1,23,4", std::nullopt},
      {"1,2,3", std::nullopt},
      {"$$5", std::nullopt},
      {"1e3", std::nullopt},
      {"abc", std::nullopt},
      {"$,", std::nullopt},
      {"$", std::nullopt},
      {"0", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseTypedMoneyCents(c.in), c.want) << c.in;
    // Runs the same table through the second name, so the two can't drift apart unnoticed.
    EXPECT_EQ(parseDollarsToCents(c.in), c.want) << c.in;
  }
}

}  // namespace
}  // namespace model

// 99999 and 100000 stand on either side of the first separator, and 5 shows that single cents are
// padded to "$0.05".
TEST(FormatMoneyCentsExact, AlwaysWritesTheCentsAndGroupsEveryThousand) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {125050, "$1,250.50"}, {-150, "-$1.50"}, {123456789, "$1,234,567.89"}, {40000, "$400.00"},
      {5, "$0.05"},          {0, "$0.00"},     {100000, "$1,000.00"},        {99999, "$999.99"},
  };
  for (const auto& [cents, text] : cases) EXPECT_EQ(model::FormatMoneyCentsExact(cents), text) << cents;
  // A movement of money: its sign always before the dollar sign, none for nothing (never "-$0.00").
  const std::pair<std::int64_t, const char*> moves[] = {
      {72000, "+$720.00"}, {-72000, "-$720.00"}, {0, "$0.00"}, {-1, "-$0.01"}, {536395, "+$5,363.95"}};
  for (const auto& [cents, text] : moves) EXPECT_EQ(model::FormatMoneyCentsSigned(cents), text) << cents;
}
