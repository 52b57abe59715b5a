// Tests of the recovery answer comparison and the stored question list.
#include "auth/recovery.h"

#include <gtest/gtest.h>

using namespace auth;

// The rows sit at the edges of the rules. Against 55000 cents, "555" is 55500, exactly 500 off,
// and passes, while "544.99" is 54499, 501 off, and fails. "12 main" has just six letters and
// digits, the fewest allowed. "Ain Str" also has six, so it reaches the word search and fails
// there.
TEST(Recovery, MatchesAnswer) {
  struct Case {
    const char* answer;
    const char* expected;
    const char* type;
    bool match;
  };
  for (auto c : std::initializer_list<Case>{
           {"550", "55000", "cents", true},
           {"$550", "55000", "cents", true},
           {"550.00", "55000", "cents", true},
           {"545", "55000", "cents", true},
           {"555", "55000", "cents", true},
           {"544.99", "55000", "cents", false},
           {" 1,050 ", "105000", "cents", true},
           {"five hundred", "55000", "cents", false},
           {"550", "not cents", "cents", false},
           {"12 main", "12 Main Street", "address", true},
           {"12 Main Street, Springfield", "12 Main Street", "address", true},
           {"Main Road", "12 Main Street", "address", false},
           {"12", "12 Main Street", "address", false},
           {"street", "12 Main Street", "address", false},
           {"2 Main", "12 Main Street", "address", false},  // whole words only
           {"Ain Str", "12 Main Street", "address", false},
           {"jane smith", "Jane Smith", "name", true},
           {"JANE SMITH", "Jane Smith", "name", true},
           {"jane  smith", "Jane Smith", "name", false},
           {"ÉMILE ZOLA", "émile zola", "name", true},
           {"", "Jane Smith", "name", false},
           {"   ", "12 Main Street", "address", false},
           {"", "0", "cents", false},
       })
    EXPECT_EQ(matchesAnswer(c.answer, c.expected, c.type), c.match)
        << c.type << ": '" << c.answer << "' vs '" << c.expected << "'";
}

TEST(Recovery, PassMarkTokenAndQuestionList) {
  EXPECT_EQ(RequiredCorrect(2), 2);
  EXPECT_EQ(RequiredCorrect(3), 2);
  EXPECT_EQ(RequiredCorrect(5), 2);
  EXPECT_EQ(RequiredCorrect(6), 3);
  EXPECT_EQ(qFieldName(0), "q0");

  std::string tok = NewRecoveryToken();
  EXPECT_EQ(tok.size(), 64u);
  EXPECT_NE(tok, NewRecoveryToken());
  // The hash is taken over the token's text as it stands, without decoding any hex first.
  EXPECT_EQ(HashRecoveryToken("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  // The quotes inside the first label make the round trip depend on JSON escaping.
  std::vector<RecoveryQuestion> qs = {{"What is \"it\"?", "name", "Jane"}, {"Rent?", "cents", "55000"}};
  auto back = DecodeQuestions(EncodeQuestions(qs));
  // These two stop the test on failure, because the lines after them dereference the result and
  // index into it.
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0].Label, "What is \"it\"?");
  EXPECT_EQ((*back)[1].Answer, "55000");
  // Comparing the exact text pins the key order and the absence of spaces in the stored form.
  EXPECT_EQ(EncodeQuestions({{"L", "name", "A"}}), R"([{"label":"L","type":"name","answer":"A"}])");
  // The inputs fail at different checks: two do not parse, "{}" is no array, "[1]" holds a
  // non-object, and the last has a number as its label.
  for (const char* bad : {"", "{}", "[1]", "[{\"label\":3}]", "not json"}) EXPECT_FALSE(DecodeQuestions(bad)) << bad;
}
