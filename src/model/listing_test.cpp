// Tests of the listing description cleaner.
#include "model/listing.h"

#include <gtest/gtest.h>

#include "model/text.h"

namespace model {
namespace {

TEST(SanitiseListingDescription, Cases) {
  struct Case {
    const char* name;
    // A std::string rather than a literal pointer, so that the control character case can give its
    // length of 5 explicitly.
    std::string in;
    std::string want;
  };
  // Order matters in several cases. In "x<a <b>>y" the tag pattern takes "<a <b>" and leaves
  // "x>y"; the bracket pass then gives "xy". In the broken script tag it takes "<scr<script>", so
  // "ipt" and the text between the tags remain. "3 > 2 and 1 < 2" holds no tag, and the blanks
  // doubled by removing its brackets shrink to one.
  const Case cases[] = {
      {"empty", "", ""},
      {"plain text unchanged", "Sunny two-bedroom unit.\nClose to shops.", "Sunny two-bedroom unit.\nClose to shops."},
      {"tags removed", "<b>Sunny</b> <i>unit</i>", "Sunny unit"},
      {"tag inside a tag", "x<a <b>>y", "xy"},
      {"broken script tag", "Warm<scr<script>ipt>alert(1)</script> home", "Warmiptalert(1) home"},
      {"stray brackets removed", "3 > 2 and 1 < 2", "3 2 and 1 2"},
      {"e-mail address", "Mail jo.smith+rent@example.co.nz today", "Mail today"},
      {"address with a scheme", "See https://example.com/listing?id=4 now", "See now"},
      {"bare domain", "Visit myrentals.co.nz or www.rent.example for more", "Visit or for more"},
      {"upper-case domain", "Visit RENTALS.COM please", "Visit please"},
      {"four blank lines become one", "a\n\n\n\n\nb", "a\n\nb"},
      {"carriage return disappears", "line one\r\nline two", "line one\nline two"},
      {"tab survives alone", "a\tb", "a\tb"},
      {"runs of blanks and tabs", "a  \t b", "a b"},
      {"trailing blanks of each line", "a  \nb\t\n c ", "a\nb\n c"},
      {"control characters",
       std::string("a\x01\x7f"
                   "b\x0b",
                   5),
       "ab"},
      {"surrounding white space", "  \n hello \n\n", "hello"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SanitiseListingDescription(c.in), c.want) << c.name;
  }
}

TEST(SanitiseListingDescription, KeepsTheFirst1500Characters) {
  std::string in;
  // Alternates a two-byte and a one-byte character, so 1500 characters take 2250 bytes; a limit
  // counted in bytes would fail here.
  for (int i = 0; i < 1600; ++i) in += (i % 2) ? "a" : "\xc4\x81";  // a and ā
  std::string out = SanitiseListingDescription(in);
  EXPECT_EQ(CodePointCount(out), 1500u);
  EXPECT_EQ(out, FirstCodePoints(in, 1500));
  // Nothing is trimmed after the cut.
  std::string spaced = std::string(1499, 'x') + " y";
  // The input has 1501 characters, and dropping the "y" leaves the blank as the last one kept.
  EXPECT_EQ(SanitiseListingDescription(spaced), std::string(1499, 'x') + " ");
}

TEST(Text, TrimAndCount) {
  // A no-break space and an ideographic space are trimmed like ASCII blanks.
  EXPECT_EQ(TrimSpace("\xc2\xa0 hi \xe3\x80\x80"), "hi");
  EXPECT_EQ(TrimSpace(" \t\n"), "");
  // Characters of one, two and three bytes count as one each.
  EXPECT_EQ(CodePointCount("a\xc4\x81\xe2\x82\xac"), 3u);
  EXPECT_EQ(FirstCodePoints("\xc4\x81\xc4\x81", 1), "\xc4\x81");
}

}  // namespace
}  // namespace model
