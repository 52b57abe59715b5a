// Tests of the translated-text formatter: verbs, explicit indexes, missing arguments, hostile
// patterns.
#include "i18n/format.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace i18n {
namespace {

// Runs Format over tables of pattern, arguments and expected text, and compares the whole output
// string. Most tests build a list of Case rows and pass it to runCases; the infinity and NaN
// checks call Format directly. The checks are non-fatal, so one mismatch does not hide the rows
// after it. The tests share no state and can run in any order.
struct Case {
  const char* name;
  // A view with its own length, so a pattern can hold a NUL byte; a plain C string would end
  // there.
  std::string_view pattern;
  // Arg only views its text, so whatever a row points at must outlive the runCases call, as
  // literals do.
  std::vector<Arg> args;
  std::string want;
};

void runCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(Format(c.pattern, c.args), c.want) << c.name << ": " << c.pattern;
  }
}

// The int64 minimum is never negated: writeNumber strips the "-" from the finished decimal text,
// so nothing overflows.
TEST(Format, TextAndNumbers) {
  std::string owned = "Jane";
  runCases({
      {"plain text", "no placeholders", {}, "no placeholders"},
      {"text", "Hello %s!", {"world"}, "Hello world!"},
      {"std::string", "Hi %s", {owned}, "Hi Jane"},
      {"in order", "Viewing %s's data as %s", {"Jane", "viewer"}, "Viewing Jane's data as viewer"},
      {"int as %d", "%d early", {3}, "3 early"},
      {"negative", "%d", {-42}, "-42"},
      {"int64 min", "%d", {std::numeric_limits<int64_t>::min()}, "-9223372036854775808"},
      {"uint64 max", "%d", {std::numeric_limits<uint64_t>::max()}, "18446744073709551615"},
      {"int as %s", "%s transaction(s) matched", {7}, "7 transaction(s) matched"},
      {"text as %d shows as given", "%d days", {"12"}, "12 days"},
      {"float as %s", "%s", {2.5}, "2.5"},
      {"float as %d rounds", "%d", {2.6}, "3"},
      {"%v is %s", "%v and %v", {"a", 1}, "a and 1"},
      {"unicode text", "%s", {"中文 Māori"}, "中文 Māori"},
  });
}

// In "5% off %s" the space reads as a flag and "o" as an unknown verb, so only the "%" is written
// and "today" is still there for %s.
TEST(Format, PercentSigns) {
  runCases({
      {"double percent", "%s%% above market", {"12"}, "12% above market"},
      {"only percent", "100%%", {"x"}, "100%"},
      {"trailing lone percent", "50%", {"x"}, "50%"},
      {"percent before space", "5% off %s", {"today"}, "5% off today"},
  });
}

// Text that parseNumber rejects is written without the precision, otherwise "%.1f" would cut "abc"
// to "a". "1e3" is rejected because fixed-format parsing stops at the "e".
TEST(Format, FixedPrecisionFloats) {
  runCases({
      {"%.0f rounds", "%.0f", {12.6}, "13"},
      {"%.0f of 0.4", "%.0f%%", {0.4}, "0%"},
      {"%.1f", "%.1f km", {1.25}, "1.2 km"},  // 1.25 is exact: rounds to even like printf
      {"%.1f of whole", "%.1f%%", {8}, "8.0%"},
      {"%.2f", "$%.2f", {19.999}, "$20.00"},
      {"%.2f negative", "%.2f", {-1.005}, "-1.00"},  // binary 1.005 lies below the half
      {"%f default precision", "%f", {1.5}, "1.500000"},
      {"int to %.2f", "%.2f", {3}, "3.00"},
      {"text number to %.1f", "%.1f", {"2.25"}, "2.2"},
      {"text non-number to %.1f", "%.1f", {"abc"}, "abc"},
      {"text with exponent is not a number", "%.1f", {"1e3"}, "1e3"},
      {"negative zero", "%.0f", {-0.2}, "-0"},
  });
}

// Zeros go between sign and digits: -42 in width 5 is "-" plus "42", three characters, so two
// zeros give "-0042".
TEST(Format, WidthFlagsAndTruncation) {
  runCases({
      {"zero pad", "%02d:%02d", {5, 30}, "05:30"},
      {"zero pad negative", "%05d", {-42}, "-0042"},
      {"plus sign", "%+d", {5}, "+5"},
      {"space sign", "% d", {5}, " 5"},
      {"right-justified text", "[%5s]", {"ab"}, "[   ab]"},
      {"left-justified text", "[%-5s]", {"ab"}, "[ab   ]"},
      {"width counts code points", "[%4s]", {"中文"}, "[  中文]"},
      {"precision cuts text", "%.3s", {"abcdef"}, "abc"},
      {"precision cuts by code point", "%.1s", {"中文"}, "中"},
      {"zero-padded float", "%06.2f", {3.14159}, "003.14"},
  });
}

// An explicit index also moves the running position: "%[2]s" takes "b", so the plain %s after it
// takes "c".
TEST(Format, ExplicitIndexes) {
  runCases({
      {"reordered",
       "In accordance with the %[3]s, notice on the ground of %[1]s. Period %[2]s days.",
       {"arrears", "14", "Act"},
       "In accordance with the Act, notice on the ground of arrears. Period 14 days."},
      {"index then next", "%[2]s %s", {"a", "b", "c"}, "b c"},
      {"index with %d", "%[2]d/%[1]d", {1, 2}, "2/1"},
      {"same argument twice", "%[1]s-%[1]s", {"x"}, "x-x"},
      {"flags before index", "%-[1]4s|", {"ab"}, "ab  |"},
      {"index before verb", "%.1[1]f", {2.25}, "2.2"},
  });
}

// Two paths give the same literal result: a valid placeholder without an argument is copied whole,
// while a malformed index yields just "%" and the rest follows as ordinary text.
TEST(Format, MissingArgumentsStayLiteral) {
  runCases({
      {"no arguments", "%s and %d", {}, "%s and %d"},
      {"fewer arguments", "%s and %s", {"one"}, "one and %s"},
      {"index past the end", "%[3]s", {"a", "b"}, "%[3]s"},
      {"surplus arguments ignored", "%s", {"a", "b"}, "a"},
      {"index zero is not a placeholder", "%[0]s", {"a"}, "%[0]s"},
      {"unclosed index", "%[1s", {"a"}, "%[1s"},
      {"non-numeric index", "%[x]s", {"a"}, "%[x]s"},
  });
}

// readNumber stops accumulating once the value reaches 1000000, so a long digit run stays far
// above the limit of 64 without overflowing.
TEST(Format, HostilePatternsRenderHarmlessly) {
  runCases({
      // The flash banner uses an unknown key as its own pattern, so the pattern is user text.
      {"flash query", "%n%s%x", {"a"}, "%na%x"},
      {"unknown verbs consume nothing", "%n %p %x %q %s", {"ok"}, "%n %p %x %q ok"},
      {"star width", "%*d", {5, 3}, "%*d"},
      {"huge width", "%999999999d", {1}, "%999999999d"},
      {"width above limit", "%65s", {"a"}, "%65s"},
      {"precision above limit", "%.21f", {1.0}, "%.21f"},
      {"width at limit", "%64s", {"a"}, std::string(63, ' ') + "a"},
      {"long digit run", "%99999999999999999999s", {"a"}, "%99999999999999999999s"},
      {"percent at end after flags", "%-", {"a"}, "%-"},
      {"nul byte passes", std::string_view("a\0%s", 4), {"b"}, std::string("a\0b", 3)},
  });
}

TEST(Format, SpecialFloats) {
  double inf = std::numeric_limits<double>::infinity();
  // The zero flag is ignored for non-finite values, so "inf" in width 5 gets two spaces.
  EXPECT_EQ(Format("%05.1f", std::vector<Arg>{inf}), "  inf");
  EXPECT_EQ(Format("%.0f", std::vector<Arg>{-inf}), "-inf");
  EXPECT_EQ(Format("%.1f", std::vector<Arg>{std::numeric_limits<double>::quiet_NaN()}), "nan");
}

}  // namespace
}  // namespace i18n
