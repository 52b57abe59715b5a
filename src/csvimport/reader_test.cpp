// The statement CSV reader, trimming and normalisation.
#include "csvimport/reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace csvimport;
using ::testing::ElementsAre;

namespace {

// Feeds short literal texts to the reader and checks the fields, file lines, errors and cleaned
// text that come out. This helper drops the line numbers where only the fields matter. The tests
// of RecordList use ReadRecords as the yardstick, so the two ways of reading cannot drift apart
// unnoticed on these texts.
std::vector<std::vector<std::string>> fields(std::string_view text, ReadOptions opt = {}) {
  std::vector<std::vector<std::string>> out;
  for (auto& r : ReadRecords(text, opt)) out.push_back(r.fields);
  return out;
}

}  // namespace

TEST(Reader, QuotesCommasLineFeedsEmptyLinesAndRaggedRows) {
  using V = std::vector<std::string>;
  EXPECT_THAT(fields("a,\"b,c\",\"say \"\"hi\"\"\"\n\n x , y\n\"two\nlines\",\n"),
              ElementsAre(V{"a", "b,c", "say \"hi\""}, V{" x ", " y"}, V{"two\nlines", ""}));
  EXPECT_THAT(fields("a,b,"), ElementsAre(V{"a", "b", ""}));
  EXPECT_THAT(fields("\"\""), ElementsAre(V{""}));
  // Comment lines only where the layout has them; a "#" inside a field stays.
  EXPECT_THAT(fields("# note\nx,Invoice #1234\n", {.comments = true}), ElementsAre(V{"x", "Invoice #1234"}));
  // Without the comments option a "#" line is a record like any other.
  EXPECT_THAT(fields("# note\n"), ElementsAre(V{"# note"}));
}

TEST(Reader, RecordsKnowTheirFileLine) {
  auto recs = ReadRecords("h\n\n\"a\nb\",1\nc\n", {.firstLine = 3});
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].line, 3);
  EXPECT_EQ(recs[1].line, 5);
  EXPECT_EQ(recs[2].line, 7);
}

TEST(Reader, SyntaxErrorsNameTheLine) {
  struct Case {
    std::string text;
    int line;
    std::string reason;
  } cases[] = {
      {"a,b\nc,d\"e\n", 2, "a quote inside an unquoted field"},
      {"a\n \"x\",1\n", 2, "a quote inside an unquoted field"},
      {"a\n\"x\"y,1\n", 2, "text after a closing quote"},
      {"a\nb\n\"open,\nmore\n", 3, "a quoted field is not closed"},
      {"\"", 1, "a quoted field is not closed"},
  };
  for (const auto& c : cases) {
    try {
      ReadRecords(c.text);
      ADD_FAILURE() << c.text;
    } catch (const SyntaxError& e) {
      EXPECT_EQ(e.line, c.line) << c.text;
      EXPECT_EQ(e.reason, c.reason) << c.text;
    }
    // The list that reads records on demand refuses the text as it is made, before any record is used.
    try {
      RecordList list(c.text);
      ADD_FAILURE() << c.text;
    } catch (const SyntaxError& e) {
      EXPECT_EQ(e.line, c.line) << c.text;
      EXPECT_EQ(e.reason, c.reason) << c.text;
    }
  }
}

// The list gives the records ReadRecords gives, with their file lines, in any order and as often
// as asked.
TEST(Reader, RecordListReadsTheSameRecordsAgain) {
  struct Case {
    std::string text;
    ReadOptions opt;
  } cases[] = {
      {"a,\"b,c\",\"say \"\"hi\"\"\"\n\n x , y\n\"two\nlines\",\n", {}},
      {"h\n\n\"a\nb\",1\nc\n", {.firstLine = 3}},
      {"# note\nx,Invoice #1234\n# again\n\ny,\"#2\"", {.comments = true}},
      {"a,b,", {}},
      {"\"\"", {}},
      {"", {}},
      {"\n\n", {.firstLine = 7}},
  };
  for (const auto& c : cases) {
    const std::vector<Record> want = ReadRecords(c.text, c.opt);
    const RecordList list(c.text, c.opt);
    ASSERT_EQ(list.size(), want.size()) << c.text;
    EXPECT_EQ(list.empty(), want.empty()) << c.text;
    // Records are asked for from last to first and twice each, so a look-up that leaned on the one
    // before it would fail.
    for (size_t k = want.size(); k-- > 0;) {
      for (int twice = 0; twice < 2; ++twice) {
        const Record got = list[k];
        EXPECT_EQ(got.fields, want[k].fields) << c.text << " record " << k;
        EXPECT_EQ(got.line, want[k].line) << c.text << " record " << k;
      }
    }
  }
}

// A quote left open makes the whole line fall back to the plain split, which keeps the quote
// character as text.
TEST(Reader, SplitLineFallsBackToCommas) {
  EXPECT_THAT(splitCSVLine("a,\"b,c\""), ElementsAre("a", "b,c"));
  EXPECT_THAT(splitCSVLine("a,\"b,c"), ElementsAre("a", "\"b", "c"));
  EXPECT_THAT(splitCSVLine(""), ElementsAre(""));
}

TEST(Reader, TrimIsUnicodeWhiteSpaceOnly) {
  // The ends hold a two-byte no-break space and a three-byte ideographic space, so the trim has to
  // step by characters and not by bytes.
  EXPECT_EQ(Trim("\xC2\xA0\t x y\xE3\x80\x80\n"), "x y");
  EXPECT_EQ(Trim("\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");
  EXPECT_EQ(Trim(" \xC3\xA9 "), "\xC3\xA9");
}

TEST(Reader, NormaliseLineEndsBomAndWindows1252) {
  // One byte that is not UTF-8 switches the whole text to Windows-1252: in "Caf\xE9,\x80" the E9
  // is followed by a comma, so E9 becomes C3 A9 and 80 becomes the three bytes E2 82 AC. The
  // expected firstLine counts the line feeds trimmed from the front, plus one.
  struct Case {
    std::string raw, text;
    int firstLine;
  } cases[] = {
      {"a\r\nb\rc\n", "a\nb\nc", 1},
      {"\xEF\xBB\xBF"
       "Date,x\r\n",
       "Date,x", 1},
      {"\n \n\r\nDate\n\n", "Date", 4},
      {"Caf\xE9,\x80"
       "5\n",
       "Caf\xC3\xA9,\xE2\x82\xAC"
       "5",
       1},
      {"Caf\xC3\xA9", "Caf\xC3\xA9", 1},
      {"  \r\n ", "", 2},
      {"a\r\r\nb \r\n\xC2\xA0", "a\n\nb", 1},
      {"\xC2\xA0\r\n\tx,y\r", "x,y", 2},
      {"\xEF\xBB\xBF\r\n\r\nCaf\xE9\r\n\r\n", "Caf\xC3\xA9", 3},
  };
  for (const auto& c : cases) {
    Content got = Normalise(c.raw);
    EXPECT_EQ(got.text, c.text) << c.raw;
    EXPECT_EQ(got.firstLine, c.firstLine) << c.raw;
  }
}
