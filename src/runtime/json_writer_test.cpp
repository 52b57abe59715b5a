/*
 * Checks the writer against nlohmann::json as the reference: each test writes a value or document
 * with JSONWriter, dumps the same one with nlohmann and compares the bytes. Strings are compared
 * with markup escaping on and off, numbers at their extremes, and a nested document with its keys
 * written out of order.
 */
#include "runtime/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

using namespace std::string_literals;

// Replaces over a whole dump, which is sound because JSON's own punctuation never uses these three
// characters.
std::string markup(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '<') out += "\\u003c";
    else if (c == '>') out += "\\u003e";
    else if (c == '&') out += "\\u0026";
    else out += c;
  }
  return out;
}

// The expected text. The replace handler matters for the cases with invalid UTF-8: nlohmann's
// default handler would throw on them.
std::string dumped(const nlohmann::json& j, bool escapeMarkup) {
  std::string d = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return escapeMarkup ? markup(d) : d;
}

// Every text a string member may hold, as the writer and nlohmann each write it.
TEST(JSONWriter, StringsAreWrittenAsNlohmannDumpsThem) {
  std::string allASCII;
  for (int c = 0; c < 0x80; ++c) allASCII += char(c);
  // Covers both paths of String: pure ASCII, escaped by the writer itself, and text with bytes
  // from 0x80 up, handed to nlohmann. The latter includes a stray byte, a sequence cut short and
  // an overlong form. The s suffix keeps the text after the embedded zero byte.
  const std::string cases[] = {
      "",
      "plain",
      "quote \" and \\ backslash",
      "tab\tline\nfeed\rform\fback\b",
      allASCII,
      "<b>Tom & Jerry</b>",
      "Ōtautahi Māori",
      "snowman \xe2\x98\x83 & <",
      "bad \xff byte",
      "cut \xe2\x98",
      "\xc0\xaf overlong",
      "nul \0 in"s,
  };
  for (bool escape : {true, false}) {
    for (const std::string& s : cases) {
      std::string out;
      runtime::JSONWriter w(out, escape);
      w.String(s);
      EXPECT_EQ(out, dumped(nlohmann::json(s), escape)) << s;
    }
  }
}

TEST(JSONWriter, NumbersAndLiteralsAreWrittenAsNlohmannDumpsThem) {
  // Includes the values whose text is easy to get wrong: negative zero keeps its sign, whole
  // numbers keep a decimal part, and NaN and infinity become null.
  const double doubles[] = {0.0,
                            -0.0,
                            1.0,
                            0.1,
                            2.5,
                            1e300,
                            -1234.5678,
                            1e-7,
                            123456789012345.0,
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};
  for (double d : doubles) {
    std::string out;
    runtime::JSONWriter(out).Double(d);
    EXPECT_EQ(out, nlohmann::json(d).dump()) << d;
  }
  // The two limits are the longest texts Int has to fit in its buffer.
  const std::int64_t ints[] = {0, -1, 42, std::numeric_limits<std::int64_t>::min(),
                               std::numeric_limits<std::int64_t>::max()};
  for (std::int64_t i : ints) {
    std::string out;
    runtime::JSONWriter(out).Int(i);
    EXPECT_EQ(out, nlohmann::json(i).dump()) << i;
  }
}

// Objects come out in key order whatever order their members are written in, nested or in arrays.
TEST(JSONWriter, DocumentsMatchNlohmannWithKeysInOrder) {
  std::string out;
  runtime::JSONWriter w(out);
  w.BeginArray();
  for (int i = 0; i < 3; ++i) {
    w.BeginObject();
    w.Member("zeta", i);
    // The value may be a temporary, since it is copied into out at once; the keys are literals
    // because the writer keeps only views of them until EndObject.
    w.Member("alpha", "a<" + std::to_string(i));
    w.Key("nested");
    w.BeginObject();
    w.Member("b", true);
    w.Member("a", nullptr);
    w.Key("list");
    w.BeginArray();
    w.Int(1);
    w.BeginObject();
    w.EndObject();
    w.BeginArray();
    w.EndArray();
    w.String("x");
    w.EndArray();
    w.EndObject();
    // Only the middle object gets this member, so the other two show that an absent value leaves
    // neither a key nor a stray comma.
    w.Optional("maybe", i == 1 ? std::optional<std::int16_t>(7) : std::nullopt);
    w.Member("alphabet", 2.5);
    w.Member("", false);
    w.EndObject();
  }
  w.EndArray();

  // nlohmann keeps object members sorted by key, so the order they are listed in here does not
  // affect the dump.
  nlohmann::json want = nlohmann::json::array();
  for (int i = 0; i < 3; ++i) {
    nlohmann::json o = {
        {"zeta", i},
        {"alpha", "a<" + std::to_string(i)},
        {"nested",
         {{"b", true}, {"a", nullptr}, {"list", {1, nlohmann::json::object(), nlohmann::json::array(), "x"}}}},
        {"alphabet", 2.5},
        {"", false}};
    if (i == 1) o["maybe"] = 7;
    want.push_back(o);
  }
  EXPECT_EQ(out, dumped(want, true));

  std::string empty;
  runtime::JSONWriter e(empty);
  e.BeginArray();
  e.EndArray();
  EXPECT_EQ(empty, "[]");
}

}  // namespace
