// Template text, parsing through a template and the header search of the mapping page.
#include "csvimport/template.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace csvimport;

namespace {

// Gives back the ParseError text, or an empty string when the text is accepted, so a table row
// with an empty error expects success. Another kind of exception passes through and fails the
// test.
std::string specError(std::string_view text) {
  try {
    ParseTemplateSpec(text);
  } catch (const ParseError& e) {
    return e.what();
  }
  return "";
}

std::string parseError(std::string_view content, std::string_view spec) {
  try {
    ParseWithTemplate(content, spec, "X");
  } catch (const ParseError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(TemplateSpec, ReadAndWrite) {
  // One text covers the tolerated spellings: a comment, a blank line, a plus sign, a CR at the
  // line end, spaces around the value or "=", and field names and letters in either case. It also
  // maps amount beside debit and credit, which is accepted.
  TemplateSpec s = ParseTemplateSpec("# mine\n\nskip: +2 \r\nheaders:3\nDATE = c\namount=d\ncredit=E\ndebit=f\n");
  EXPECT_EQ(s.SkipLines, 2);
  EXPECT_EQ(s.HeaderLine, 3);
  EXPECT_EQ(s.DateCol, 2);
  EXPECT_EQ(s.AmountCol, 3);
  EXPECT_EQ(s.CreditCol, 4);
  EXPECT_EQ(s.DescCol, -1);
  // The keyword skip is matched by case, though field names are not. "skip:x" has no date either,
  // so a bad line is reported before missing fields, and "# only" shows that date is checked
  // before the amount columns.
  struct Case {
    std::string text, error;
  } cases[] = {
      {"date=A", "template spec must have either amount or both debit+credit columns"},
      {"date=A\ndebit=B", "template spec must have either amount or both debit+credit columns"},
      {"Skip:2\ndate=A\namount=B", "invalid spec line: Skip:2"},
      {"skip:x", "invalid skip value: skip:x"},
      {"headers:1.5", "invalid headers value: headers:1.5"},
      {"amount=4", "invalid column letter '4' in: amount=4"},
      {"balance=E", "unknown field 'balance' in: balance=E"},
      {"# only\n\n", "template spec missing required field: date"},
      {"date=A\ndebit=B\ncredit=C", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(specError(c.text), c.error) << c.text;
  // The map iterates alphabetically (amount, bogus, code, ...), so the expected text proves the
  // fixed field order. An unknown name and a field with empty letters are left out.
  EXPECT_EQ(BuildTemplateSpec(0, 0, {{"amount", "D"}, {"date", "A"}, {"credit", "E"}, {"bogus", "F"}, {"code", ""}}),
            "skip:0\nheaders:0\ndate=A\namount=D\ncredit=E\n");
}

TEST(TemplateSpec, ColumnLetters) {
  // Letters count as digits 1 to 26, less one at the end: "BA" is 2*26 + 1 - 1 = 52 and "AAA" is
  // 676 + 26 + 1 - 1 = 702. Twenty Zs would overflow 64 bits and must give -1.
  struct Case {
    std::string letters;
    std::int64_t index;
  } cases[] = {
      {"a", 0},     {"Z", 25},  {"AA", 26}, {"ab", 27}, {"AZ", 51}, {"BA", 52},       {"ZZ", 701},
      {"AAA", 702}, {" b ", 1}, {"", -1},   {"A1", -1}, {"4", -1},  {"\xC3\x89", -1}, {"ZZZZZZZZZZZZZZZZZZZZ", -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(ColLetterToIndex(c.letters), c.index) << c.letters;
    if (c.index >= 0) {
      // Compares indexes, not letters, because " b " and "ab" do not come back in the same
      // spelling.
      EXPECT_EQ(ColLetterToIndex(ColLetter(c.index)), c.index);
    }
  }
  EXPECT_EQ(ColLetter(0), "A");
  EXPECT_EQ(ColLetter(26), "AA");
  EXPECT_EQ(ColLetter(702), "AAA");
  EXPECT_EQ(ColLetter(-1), "");
}

TEST(ParseWithTemplate, MappedColumnsFromTheHeaderLineOn) {
  const std::string file =
      "Statement for account 12-3456\nExported 2025-03-20\nPosted,Narrative,Money\n10/03/2025,J SMITH RENT,500.00\n"
      "11/03/2025,PLUMBER,-120.50\n12/03/2025,BAD,$5\n";
  // Both settings hold the header's zero-based index and are not added: starting at index 4 would
  // lose the J SMITH row.
  Result r = ParseWithTemplate(file, "skip:2\nheaders:2\ndate=A\ndescription=B\namount=C\n", "Coop");
  EXPECT_EQ(r.Bank, "Coop");
  ASSERT_EQ(r.Rows.size(), 2u);
  // A literal hash, so a change in the hash function itself fails here; the later check calls
  // importHash and would follow such a change.
  EXPECT_EQ(r.Rows[0].ImportHash, "d080227370d0c33420ed7d78f2b595ac");
  EXPECT_EQ(r.Rows[0].Line, 4);
  EXPECT_EQ(r.Rows[1].AmountCents, -12050);
  EXPECT_EQ(r.Rows[1].TxnType, "DEBIT");
  ASSERT_EQ(r.Skipped.size(), 1u);
  // "$5" is not readable as an amount, so the row is noted under its one-based file line instead
  // of ending the parse.
  EXPECT_EQ(r.Skipped[0].Line, 6);
  // Through a sink: the same lines in order, none kept in Rows, the unread line still noted.
  std::vector<std::string> viaSink;
  Result s = ParseWithTemplate(file, "skip:2\nheaders:2\ndate=A\ndescription=B\namount=C\n", "Coop", 1,
                               [&](Row&& row) { viaSink.push_back(row.ImportHash + " " + row.Description); });
  EXPECT_TRUE(s.Rows.empty());
  // RowCount counts the rows handed to the sink, without the skipped one.
  EXPECT_EQ(s.RowCount, 2u);
  EXPECT_EQ(viaSink,
            (std::vector<std::string>{r.Rows[0].ImportHash + " J SMITH RENT", r.Rows[1].ImportHash + " PLUMBER"}));
  EXPECT_EQ(s.Skipped.size(), 1u);
  EXPECT_EQ(ParseWithTemplate(file, "skip:2\ndate=A\namount=C", "").Bank, "Custom");

  // Debit and credit columns: magnitudes, whatever sign is written; short records.
  r = ParseWithTemplate("d,x,dr,cr\n01/03/2024,a,3.00,10.00\n02/03/2024,b,-45.10,\n03/03/2024,c\n04/03/2024,,,\n",
                        "date=A\ndescription=B\ndebit=C\ncredit=D", "");
  ASSERT_EQ(r.Rows.size(), 2u);
  // Credit less debit: 1000 - 300 = 700 cents. The next row's debit of -45.10 still counts as
  // money out, and the last two records have no amount and are passed over.
  EXPECT_EQ(r.Rows[0].AmountCents, 700);
  EXPECT_EQ(r.Rows[0].TxnType, "CREDIT");
  EXPECT_EQ(r.Rows[1].AmountCents, -4510);
  EXPECT_EQ(r.Rows[1].ImportHash, importHash("2024-03-02", "-45.10", "b", ""));

  // A file without a header keeps its first line; a negative skip starts at the first line.
  r = ParseWithTemplate("01/03/2024,5\n02/03/2024,6\n", "skip:-3\nheaders:-1\ndate=A\namount=B\nreference=Z", "");
  // The first cell reads as a date, so that line is kept as data. Column Z is index 25, far beyond
  // these two cells, and reads as empty.
  ASSERT_EQ(r.Rows.size(), 2u);
  EXPECT_EQ(r.Rows[0].Reference, "");

  EXPECT_EQ(parseError("a\nb\nc\nDate,Amount\n", "skip:3\ndate=A\namount=B"), "No data rows found after headers");
  EXPECT_EQ(parseError("a\nb\nc\nd\ne", "headers:9\ndate=A\namount=B"),
            "CSV file has fewer lines than skip/header setting");
  EXPECT_EQ(parseError("x", "date=A"),
            "parse template spec: template spec must have either amount or both debit+credit columns");
  // The unclosed quote has to arrive as something catchable as ParseError, since the helper
  // catches nothing else.
  EXPECT_EQ(parseError("Date,Amount\n01/03/2024,\"5\n", "date=A\namount=B"),
            "CSV parse: line 2: a quoted field is not closed");
}

TEST(DetectUnknownFormat, HeaderAndSamples) {
  auto u = DetectUnknownFormat(
      "Statement\nAccount 12\nDate,Details,Amount\n1/03/2024,a,1\n\n2/03/2024,b,2\n3,c,3\n4,d,4\n"
      "5,e,5\n6,f,6\n");
  EXPECT_EQ(u.HeaderLine, 2);
  EXPECT_EQ(u.SkipLines, 2);
  EXPECT_THAT(u.Headers, ::testing::ElementsAre("Date", "Details", "Amount"));
  // Six data rows follow the header and five are kept; the blank line between the first two takes
  // no sample place.
  ASSERT_EQ(u.SampleRows.size(), 5u);
  EXPECT_THAT(u.SampleRows[1], ::testing::ElementsAre("2/03/2024", "b", "2"));
  // No line has two text cells, so the first non-blank line is taken, and its index counts the
  // blank line before it.
  EXPECT_EQ(DetectUnknownFormat("\n1,2\n3,4\n").HeaderLine, 1);
  for (auto [content, error] : {std::pair{"a,b,c", "File has headers but no data rows"},
                                std::pair{"  \n ", "Could not find any data in file"}}) {
    try {
      DetectUnknownFormat(content);
      // Reached only when nothing was thrown, which would otherwise pass unnoticed.
      ADD_FAILURE() << content;
    } catch (const ParseError& e) {
      EXPECT_STREQ(e.what(), error);
    }
  }
}
