// The CSV writer's fields: when they are quoted, and the formula guard on outside text only.
#include "money/csv.h"

#include <gtest/gtest.h>

namespace {

TEST(CSVField, QuotingAndTheFormulaGuard) {
  const struct {
    const char* in;
    money::CSVSource source;
    const char* out;
  } cases[] = {
      {"General", money::CSVSource::Ours, "General"},
      {"", money::CSVSource::Ours, ""},
      {"1 Main St, Auckland", money::CSVSource::Outside, "\"1 Main St, Auckland\""},
      {"say \"hi\"", money::CSVSource::Outside, "\"say \"\"hi\"\"\""},
      {"two\nlines", money::CSVSource::Outside, "\"two\nlines\""},
      {" leading", money::CSVSource::Outside, "\" leading\""},
      {"\\.", money::CSVSource::Outside, "\"\\.\""},
      {"\\.x", money::CSVSource::Outside, "\\.x"},
      {"=SUM(A1)", money::CSVSource::Outside, "'=SUM(A1)"},
      {"=SUM(A1)", money::CSVSource::Ours, "=SUM(A1)"},
      {"-150.00", money::CSVSource::Ours, "-150.00"},
      {"+64 21", money::CSVSource::Outside, "'+64 21"},
      {"@x", money::CSVSource::Outside, "'@x"},
      {"\tx", money::CSVSource::Outside, "'\tx"},
      {"=a,b", money::CSVSource::Outside, "\"'=a,b\""},
      {"Ngaire & Co <x>", money::CSVSource::Outside, "Ngaire & Co <x>"},
  };
  for (const auto& c : cases) EXPECT_EQ(money::csvField(c.in, c.source), c.out) << c.in;
  EXPECT_EQ(money::csvRecord({"a", "", "b"}), "a,,b\n");
  // A whole file starts with the UTF-8 byte-order mark, the records after it unchanged.
  EXPECT_EQ(money::csvDocument("T\xC4\x81maki,1\n"), "\xEF\xBB\xBFT\xC4\x81maki,1\n");
  EXPECT_EQ(money::csvDocument(""), "\xEF\xBB\xBF");
}

}  // namespace
