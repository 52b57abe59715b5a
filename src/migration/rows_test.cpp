// The canonical row writer's bytes, and the reader that gives back elements as sent.
#include "migration/rows.h"

#include <gtest/gtest.h>

#include <limits>

#include "migration/zip_export.h"
#include "store/testing/testdb.h"

namespace migration {
namespace {

// Pins the exact bytes of the canonical writer and the spans of the reader. The first test runs
// single values through WriteRow, and the second reads a query result and expects RowWriter and
// the table file to give the same bytes as WriteRow over equal values. The last test checks that
// elements come back as sent and that malformed JSON throws.
TEST(CanonicalRows, WriterBytes) {
  struct Case {
    Value v;
    std::string want;
  } cases[] = {
      {Value::Null(), "null"},
      {Value::Int(-42), "-42"},
      {Value::Bool(true), "true"},
      {Value::Real(3.0), "3"},
      {Value::Real(-0.5), "-0.5"},
      {Value::Real(0.1), "0.1"},
      {Value::Real(1234567.25), "1234567.25"},
      {Value::Real(1e21), "1e+21"},
      {Value::Real(1e-7), "1e-7"},
      {Value::Real(123456789012345678.0), "123456789012345680"},
      {Value::Text("a<b>&c"), R"("a\u003cb\u003e\u0026c")"},
      {Value::Text("line\nquote\"back\\tab\t\x01"), R"("line\nquote\"back\\tab\t\u0001")"},
      {Value::Text("sep\xE2\x80\xA8par\xE2\x80\xA9"), R"("sep\u2028par\u2029")"},
      {Value::Text("m\xC4\x81ori \xF0\x9F\x8F\xA0"), "\"m\xC4\x81ori \xF0\x9F\x8F\xA0\""},
      {Value::Text("bad\xFF"), R"("bad\ufffd")"},
  };
  // Wrapping each value in an object takes it through the public writer. The cases 1e21 and 1e-7
  // lie just outside the range written without an exponent, and the text cases take in each kind
  // of escape.
  for (const auto& c : cases) EXPECT_EQ(WriteRow({{"v", c.v}}), "{\"v\":" + c.want + "}") << c.want;
  // Members by byte order of their names, whatever order they come in.
  EXPECT_EQ(WriteRow({{"b", Value::Int(1)}, {"a_z", Value::Int(2)}, {"a", Value::Int(3)}, {"B", Value::Int(4)}}),
            R"({"B":4,"a":3,"a_z":2,"b":1})");
  EXPECT_EQ(WriteRow({}), "{}");
  // JSON has no infinity, so the row is refused rather than written as something else.
  EXPECT_THROW(WriteRow({{"v", Value::Real(std::numeric_limits<double>::infinity())}}), FormatError);
}

// A result's rows as the table files carry them: each row the object WriteRow makes of the same
// values, columns in byte order of their names whatever order the result gives them, a blob as
// base64, a column left behind absent.
TEST(CanonicalRows, ResultRowsAsWriteRowWritesThem) {
  storetest::TestDB t;
  // char(10) and char(1) are control characters, char(257) is U+0101 or C4 81 in UTF-8, and
  // char(8232) is U+2028, which must come out escaped.
  const std::string sql =
      "SELECT 'Tui & <Kea> \"St\"' || char(10) || char(1) AS z, -7 AS a, x'00ff10' AS blob, 2.5 AS real, "
      "NULL AS none, 'kept' AS secret, 'm' || char(257) || ' ' || char(8232) AS b";
  const std::vector<std::string> columns{"z", "a", "blob", "real", "none", "secret", "b"};
  // The sixth flag drops "secret", which is why members below has no such entry.
  const std::vector<bool> leave{false, false, false, false, false, true, false};
  // AP8Q is the base64 of the bytes 00 ff 10 that the query selects as a blob.
  const std::vector<std::pair<std::string_view, Value>> members{{"z", Value::Text("Tui & <Kea> \"St\"\n\x01")},
                                                                {"a", Value::Int(-7)},
                                                                {"blob", Value::Text("AP8Q")},
                                                                {"real", Value::Real(2.5)},
                                                                {"none", Value::Null()},
                                                                {"b", Value::Text("m\xC4\x81 \xE2\x80\xA8")}};
  const std::string want =
      R"({"a":-7,"b":"m)"
      "\xC4\x81"
      R"( \u2028","blob":"AP8Q","none":null,"real":2.5,"z":"Tui \u0026 \u003cKea\u003e \"St\"\n\u0001"})";
  EXPECT_EQ(WriteRow(members), want);
  {
    auto rows = t->QueryNoRLS(sql);
    ASSERT_TRUE(rows.Next());
    EXPECT_EQ(WriteRow(rows, columns, leave), want);
    // Starting from a bracket shows that Append keeps what the buffer holds. The second call gives
    // the same row, since Append does not advance the result.
    std::string appended = "[";
    const RowWriter writer(columns, leave);
    writer.Append(appended, rows);
    appended += ',';
    writer.Append(appended, rows);
    EXPECT_EQ(appended, "[" + want + "," + want);
  }
  // A table's file: every row in the order read, in one array, whatever the size of its pieces.
  auto all = members;
  // The file is written without a leave list, so the column left out above is expected here.
  all.emplace_back("secret", Value::Text("kept"));
  // The same file must come out for a piece size of 1 and of 1048576. The query runs anew each
  // time because writing reads its result to the end.
  for (size_t piece : {size_t(1), size_t(1) << 20}) {
    auto two = t->QueryNoRLS(sql + " UNION ALL SELECT 'x', 1, x'', 0.25, NULL, '', ''");
    std::string file;
    EXPECT_EQ(WriteTableJSON(
                  two, "no_such_table", [&](std::string_view bytes) { file += bytes; }, piece),
              2);
    EXPECT_EQ(file, "[" + WriteRow(all) + R"(,{"a":1,"b":"","blob":"","none":null,"real":0.25,"secret":"","z":"x"}])");
  }
}

TEST(CanonicalRows, ReaderKeepsEachElementsBytes) {
  const std::string doc =
      "{ \"version\" : 1, \"li\\u0073t\": [ {\"a\":1} ,{\"b\" : \"x\\\"y\"},\n null ],\"none\":null, "
      "\"obj\":{\"k\":[1,2]} }";
  auto members = ObjectMembers(doc);
  ASSERT_EQ(members.size(), 4u);
  EXPECT_EQ(members[0].first, "version");
  EXPECT_EQ(members[0].second, "1");
  // Names are decoded, while the values beside them keep their bytes.
  EXPECT_EQ(members[1].first, "list");
  auto rows = ArrayElements(members[1].second);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], R"({"a":1})");
  // Blanks and escapes inside an element stay as sent; only those around it are dropped.
  EXPECT_EQ(rows[1], R"({"b" : "x\"y"})");
  EXPECT_EQ(rows[2], "null");
  // A null in place of the array means no elements, whereas the null inside the list above counts
  // as one.
  EXPECT_TRUE(ArrayElements(members[2].second).empty());
  EXPECT_EQ(members[3].second, R"({"k":[1,2]})");
  EXPECT_TRUE(ArrayElements("[]").empty());
  // The first character picks the reader: a bracket goes to ArrayElements, a brace to
  // ObjectMembers. The 300 nested brackets are well formed and fail only on the limit of 256.
  for (const std::string& bad :
       std::vector<std::string>{"{", "{\"a\":}", "{\"a\":1,}", "{\"a\":1} x", "[1 2]", "{\"a\":01}", "{\"a\":\"\x01\"}",
                                "{\"a\":tru}", "[\"\\q\"]", std::string(300, '[') + std::string(300, ']')})
    EXPECT_THROW(bad[0] == '[' ? (void)ArrayElements(bad) : (void)ObjectMembers(bad), FormatError) << bad;
}

}  // namespace
}  // namespace migration
