#include "auth/input_rules.h"

#include <gtest/gtest.h>

#include <set>

using namespace auth;

TEST(InputRules, Password) {
  const std::string s(kPasswordTooShort), l(kPasswordTooLong), c(kPasswordClasses);
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"", s},
      {"Abcdefgh1", s},  // 9 characters
      {"Abcdefg1", s},   // 8 bytes
      {"Abcdefgh12", std::nullopt},
      {"abcdefgh12", c},
      {"Abcdefghij", c},
      {"abcdefghij", c},
      {"ABCDEFGHIJ", c},
      {"abcdefgh  ", c},  // a blank is special: still two classes
      {"abcdefgh1!", std::nullopt},
      {"Abcdefghi ", std::nullopt},  // the trailing blank is the special character
      {"\xC3\xA0"
       "bcdefghij",
       c},  // "à" is special, not lower-case
      {"\xC3\x80"
       "bcdefgh12",
       std::nullopt},
      {"Abcdefg1\xC3\xA9", std::nullopt},             // 9 characters, 10 bytes
      {"Aa1!" + std::string(68, 'x'), std::nullopt},  // 72 bytes
      {"Aa1!" + std::string(69, 'x'), l},             // 73 bytes
      {"aaaa" + std::string(69, 'x'), l},             // the length cap comes before the classes
  };
  for (const auto& [pw, want] : cases) EXPECT_EQ(validatePassword(pw), want) << pw;
  // The pepper takes any length.
  EXPECT_EQ(validatePassword("Aa1!" + std::string(196, 'x'), PasswordHashing::Peppered), std::nullopt);
}

TEST(InputRules, Email) {
  const std::pair<std::string, bool> cases[] = {
      {"a@b.c", true},
      {"@b.c", false},
      {"a@", false},
      {"a@b", false},
      {"a@.c", false},
      {"a@b.", false},
      {"abc", false},
      {"", false},
      {"a@b@c.d", true},
      {"a@b.c@d", false},
      {"a@b..c", true},
      {"A@B.C", true},
      {"a b@c.d", false},
      {" a@b.c ", false},
      {"a@b.c\r\nBcc: x@y.z", false},
      {"a\t@b.c", false},
      {"a\x7f@b.c", false},
      {std::string(250, 'a') + "@b.c", true},   // 254 bytes
      {std::string(251, 'a') + "@b.c", false},  // 255 bytes
  };
  for (const auto& [e, want] : cases) EXPECT_EQ(isValidEmail(e), want) << e;
  EXPECT_EQ(normalizeEmail("  Jo@Example.NZ \t"), "jo@example.nz");
}

TEST(InputRules, TokenAndFingerprint) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    std::string t = randomToken();
    ASSERT_EQ(t.size(), 44u);
    EXPECT_EQ(t.back(), '=');
    EXPECT_EQ(t.substr(0, 43).find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos)
        << t;
    EXPECT_TRUE(seen.insert(t).second);
  }
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_NE(sha256Hex("ABC"), sha256Hex("abc"));
  EXPECT_NE(sha256Hex("abc "), sha256Hex("abc"));
}

TEST(InputRules, CutAtCharacterBoundary) {
  EXPECT_EQ(cutUTF8("abc", 5), "abc");
  EXPECT_EQ(cutUTF8("ab\xC3\xA9", 3), "ab");  // "é" would be split
  EXPECT_EQ(cutUTF8("ab\xC3\xA9", 4), "ab\xC3\xA9");
  EXPECT_EQ(cutUTF8("a\xE2\x82\xAC"
                    "b",
                    3),
            "a");  // the euro sign
}
