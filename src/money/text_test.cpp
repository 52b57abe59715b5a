// Date forms and the Windows-1252 encoder of OFX statements.
#include "money/text.h"
#include "money/income.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <utility>

namespace {

TEST(MoneyText, Dates) {
  EXPECT_EQ(money::dayMonthYear("2025-03-07"), "7 Mar 2025");
  EXPECT_EQ(money::dayMonthYear("2024-12-31"), "31 Dec 2024");
  EXPECT_EQ(money::dayMonthYear("soon"), "soon");
  EXPECT_EQ(money::ddmmyyyy("2024-04-05"), "05/04/2024");
  EXPECT_EQ(money::ddmmyyyy("2024-4-5"), "2024-4-5");
}

TEST(MoneyText, WholeDollars) {
  for (auto [n, text] :
       {std::pair{695LL, "$695"}, {999LL, "$999"}, {1000LL, "$1,000"}, {1050LL, "$1,050"}, {12005LL, "$12,005"}})
    EXPECT_EQ(money::formatNZD0(n), text) << n;
}

TEST(MoneyText, Windows1252) {
  const struct {
    const char* in;
    size_t max;
    const char* out;
  } cases[] = {
      {"Plain text", std::string::npos, "Plain text"},
      {"M\xC4\x81rama", std::string::npos, "Marama"},  // ā -> a
      {"Caf\xC3\xA9", std::string::npos, "Caf\xE9"},   // é is in Latin-1
      {"\xE2\x82\xAC"
       "5 \xE2\x80\x94 ok",
       std::string::npos,
       "\x80"
       "5 \x97 ok"},                             // euro, em dash
      {"\xE6\x9D\xB1", std::string::npos, "?"},  // a CJK character has no base letter
      {"bad\xFFz", std::string::npos, "bad?z"},
      {"\xC4\x81\xC4\x81\xC4\x81xyz", 4, "aaax"},  // cuts count characters, not bytes
  };
  for (const auto& c : cases) EXPECT_EQ(money::toWindows1252(c.in, c.max), c.out) << c.in;
  EXPECT_EQ(money::ofxEscape("A & B <x> \"q\""), "A &amp; B &lt;x&gt; \"q\"");
  // A value ends at the line's end: line breaks fold to one space.
  EXPECT_EQ(money::ofxEscape("Rent\r\nweek 2\nand 3\r"), "Rent week 2 and 3 ");
}

TEST(MoneyText, DollarsPutTheSignBeforeTheDollarSign) {
  const std::pair<std::int64_t, const char*> cases[] = {{-400, "-$4"}, {-1, "-$0.01"},
                                                        {0, "$0"},     {123450, "$1,234.50"},
                                                        {5, "$0.05"},  {INT64_MIN, "-$92,233,720,368,547,758.08"}};
  for (const auto& [cents, want] : cases) EXPECT_EQ(money::dollarsText(cents), want) << cents;
}

}  // namespace

namespace {

// The indicative tax rounds to the nearest cent, a half cent up; nothing on a loss.
TEST(MoneyTax, ThirtyThreePerCentToTheNearestCent) {
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {4094663, 1351239}, {38000, 12540}, {280000, 92400}, {101, 33}, {1, 0}, {2, 1}, {3, 1},
      {50, 17},           {0, 0},         {-500, 0}};
  for (const auto& [net, tax] : cases) EXPECT_EQ(money::IndicativeTaxCents(net), tax) << net;
}

}  // namespace
