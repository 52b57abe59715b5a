// The canonical row writer's bytes, and the reader that gives back elements as sent.
#include "migration/rows.h"

#include <gtest/gtest.h>

#include <limits>

namespace migration {
namespace {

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
  for (const auto& c : cases) EXPECT_EQ(WriteRow({{"v", c.v}}), "{\"v\":" + c.want + "}") << c.want;
  // Members by byte order of their names, whatever order they come in.
  EXPECT_EQ(WriteRow({{"b", Value::Int(1)}, {"a_z", Value::Int(2)}, {"a", Value::Int(3)}, {"B", Value::Int(4)}}),
            R"({"B":4,"a":3,"a_z":2,"b":1})");
  EXPECT_EQ(WriteRow({}), "{}");
  EXPECT_THROW(WriteRow({{"v", Value::Real(std::numeric_limits<double>::infinity())}}), FormatError);
}

TEST(CanonicalRows, ReaderKeepsEachElementsBytes) {
  const std::string doc =
      "{ \"version\" : 1, \"li\\u0073t\": [ {\"a\":1} ,{\"b\" : \"x\\\"y\"},\n null ],\"none\":null, "
      "\"obj\":{\"k\":[1,2]} }";
  auto members = ObjectMembers(doc);
  ASSERT_EQ(members.size(), 4u);
  EXPECT_EQ(members[0].first, "version");
  EXPECT_EQ(members[0].second, "1");
  EXPECT_EQ(members[1].first, "list");
  auto rows = ArrayElements(members[1].second);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], R"({"a":1})");
  EXPECT_EQ(rows[1], R"({"b" : "x\"y"})");
  EXPECT_EQ(rows[2], "null");
  EXPECT_TRUE(ArrayElements(members[2].second).empty());
  EXPECT_EQ(members[3].second, R"({"k":[1,2]})");
  EXPECT_TRUE(ArrayElements("[]").empty());
  for (const std::string& bad :
       std::vector<std::string>{"{", "{\"a\":}", "{\"a\":1,}", "{\"a\":1} x", "[1 2]", "{\"a\":01}", "{\"a\":\"\x01\"}",
                                "{\"a\":tru}", "[\"\\q\"]", std::string(300, '[') + std::string(300, ']')})
    EXPECT_THROW(bad[0] == '[' ? (void)ArrayElements(bad) : (void)ObjectMembers(bad), FormatError) << bad;
}

}  // namespace
}  // namespace migration
