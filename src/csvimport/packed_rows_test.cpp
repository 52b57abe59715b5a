// The packed list of a statement's lines gives back each line as it was added, across blocks and
// with texts of every length.
#include "csvimport/packed_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace csvimport;

namespace {

// Flattens a line to one string, once from the Row that went in and once from the RowView that
// came out, and compares the two for small, boundary-sized, oversized and numerous lines. Both
// overloads must join the same fields in the same order, or equal lines would differ.
std::string text(const Row& r) {
  return r.Date + "|" + r.Description + "|" + r.TxnType + "|" + r.Reference + "|" + r.Particulars + "|" + r.Code + "|" +
         r.OtherAccount + "|" + r.ImportHash + "|" + std::to_string(r.AmountCents) + "|" + std::to_string(r.Line);
}

std::string text(const RowView& r) {
  return std::string(r.Date) + "|" + std::string(r.Description) + "|" + std::string(r.TxnType) + "|" +
         std::string(r.Reference) + "|" + std::string(r.Particulars) + "|" + std::string(r.Code) + "|" +
         std::string(r.OtherAccount) + "|" + std::string(r.ImportHash) + "|" + std::to_string(r.AmountCents) + "|" +
         std::to_string(r.Line);
}

}  // namespace

// Lengths 254, 255 and 256 stand round the switch in the length's form: 254 still fits the single
// byte, 255 already takes the marker and four bytes. The 3 MiB text fills a block of its own, so
// the short lines before and after it lie in two other blocks.
TEST(PackedRows, EveryLineComesBackAsAdded) {
  struct Case {
    std::string name;
    std::vector<Row> rows;
  } cases[] = {
      {"empty texts and extreme amounts",
       {Row{"", "", 0, "", "", "", "", "", "", 0},
        Row{"2024-03-01", "RENT", INT32_MIN, "DEBIT", "r", "p", "c", "12-3456", std::string(32, 'a'), 2},
        Row{"2024-03-02", "x", INT32_MAX, "CREDIT", "", "", "", "", std::string(32, 'b'), 1 << 30}}},
      {"texts about the one-byte length's limit",
       {Row{"2024-03-01", std::string(254, 'd'), 1, "CREDIT", std::string(255, 'r'), std::string(256, 'p'), "", "", "h",
            7},
        Row{"2024-03-01", std::string(70000, 'e'), -1, "DEBIT", "", "", "", "", "h", 8}}},
      {"a line larger than a block, between small ones",
       {Row{"2024-01-01", "before", 1, "CREDIT", "", "", "", "", "h1", 1},
        Row{"2024-01-02", std::string(3 << 20, 'x'), 2, "CREDIT", "", "", "", "", "h2", 2},
        Row{"2024-01-03", "after", 3, "CREDIT", "", "", "", "", "h3", 3}}},
  };
  // Enough lines of a statement to fill several blocks.
  Case many{"lines across many blocks", {}};
  // From the 10,000th line on each takes 104 bytes: 8 for the numbers, 8 for the lengths and 88 of
  // text. All 30,000 come to about 3.1 million bytes, which spreads them over three blocks.
  for (int i = 0; i < 30000; ++i)
    many.rows.push_back(Row{"2025-01-" + std::to_string(10 + i % 20), "PAYMENT FROM TENANT NUMBER " + std::to_string(i),
                            i * 100, "CREDIT", "REF" + std::to_string(i), "", "", "", std::string(32, 'f'), i + 2});
  for (const Case* c : {&cases[0], &cases[1], &cases[2], &many}) {
    SCOPED_TRACE(c->name);
    PackedRows packed;
    // All lines go in before the first is read back, so a later block that disturbed an earlier
    // line would show.
    for (const auto& r : c->rows) packed.Add(r);
    ASSERT_EQ(packed.size(), c->rows.size());
    for (size_t i = 0; i < c->rows.size(); ++i) ASSERT_EQ(text(packed[i]), text(c->rows[i])) << "line " << i;
  }
}
