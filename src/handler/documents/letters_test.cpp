// Letters filed, signed and mailed, and the library's actions, on SQLite.
#include "handler/documents/letters_cases.h"
#include "handler/mail/mail.h"
#include "store/testing/testdb.h"

namespace {

// Runs the shared letter cases against a SQLite test database, then checks the small text helpers
// directly. A case test builds a fresh fixture with two owners and hands its harness to a
// lettertest function, while the last test needs no store at all.
struct LettersLite {
  storetest::TestDB db;
  // Both owners are added through db and then read by f, so the three must stay declared in this
  // order.
  std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  lettertest::Harness f{db.db(), a, b};
};

TEST(LettersSQLite, EmailLetter) {
  LettersLite l;
  lettertest::emailLetterCases(l.f);
}
TEST(LettersSQLite, Refusals) {
  LettersLite l;
  lettertest::refusalCases(l.f);
}
TEST(LettersSQLite, UnsignedAndNames) {
  LettersLite l;
  lettertest::unsignedAndNamesCases(l.f);
}
TEST(LettersSQLite, SelfHostedRelayFailure) {
  LettersLite l;
  lettertest::selfHostedRelayFailureCases(l.f);
}
TEST(LettersSQLite, SelfHostedLinkedSignsInsideThePDF) {
  LettersLite l;
  lettertest::selfHostedLinkedCases(l.f);
}
TEST(LettersSQLite, Library) {
  LettersLite l;
  lettertest::libraryCases(l.f);
}
TEST(LettersSQLite, CertifiedCopy) {
  LettersLite l;
  lettertest::certifiedCases(l.f);
}
TEST(Letters, PostedWholeNumbers) {
  EXPECT_EQ(handler::postedWhole("", 100), 0);
  EXPECT_EQ(handler::postedWhole("950", 1000), 950);
  // The last value has 23 digits, more than 64 bits can hold, so overflow must be refused as well.
  for (const char* bad : {"-950", "+9", "9.50", "950abc", " 9", "1001", "99999999999999999999999"})
    EXPECT_FALSE(handler::postedWhole(bad, 1000)) << bad;
  // Three bytes would split the two-byte character, so it is dropped whole.
  EXPECT_EQ(handler::utf8Prefix("ab\xC4\x81", 3), "ab");
  // The 8-byte prefix makes 208 bytes, which is cut to 197 plus three dots.
  EXPECT_EQ(handler::mergedDescription({std::string(200, 'x')}).size(), 200u);
  EXPECT_EQ(handler::mergedDescription({"a.pdf", "b.pdf"}), "Merged: a.pdf, b.pdf");
  EXPECT_EQ(handler::quoteForMessage("x\"y\n.docx"), "\"x\\\"y\\n.docx\"");
  EXPECT_EQ(handler::letterFileName("2/15 Smith\\St"), "2-15 Smith-St");
}

}  // namespace
