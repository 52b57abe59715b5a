/*
 * Runs short sample mails through mailFaults, readerFaults and messageFaults and compares the
 * fault lines each gives with those expected. The tables pin the number and order of the faults
 * and how each line starts, so the quoted words after a prefix can vary. The message test feeds
 * messageFaults with what the compose functions build, so a change to either the composing or the
 * reading side can fail it. The last test sends the result of greeting back through mailFaults,
 * which ties the two together.
 */
#include "mailer/wording.h"

#include <gtest/gtest.h>

#include "mailer/compose.h"

using mailer::mailFaults;

namespace {

// Each mail with the faults it must show (the start of each fault line); none for one that reads right.
TEST(MailWording, FindsWhatAReaderWouldSeeBroken) {
  // The faults are prefixes in the order they are reported: subject, then text part, then HTML
  // part. A new row must list them so, as in the "Questionnaire" row, where both text faults come
  // before the HTML one. An empty html stands for a plain mail and adds no HTML fault.
  struct Case {
    const char* subject;
    const char* html;
    const char* text;
    std::vector<std::string> faults;
  } cases[] = {
      {"Rent received - 2/9 Kowhai Terrace",
       "<p>Hi Ann,</p><p><a href=\"https://x.test/r\">Receipt</a></p>",
       "Hi Ann,\nReceipt: https://x.test/r",
       {}},
      {"Your rent payment of - 2/9 Kowhai Terrace",
       "",
       "Dear Ann,\nYour rent payment of $12.50 arrived.",
       {"subject: a value missing after \"of\""}},
      {"Questionnaire",
       "<p>Ann Smith,</p><p><a href=\"https://x.test/q\">Answer</a></p>",
       "Ann Smith,\nPlease answer.",
       {"text part: no link to https://x.test/q", "text part: a greeting without its salutation",
        "HTML part: a greeting without its salutation"}},
      {"Welcome", "", "Hi,\nYour account is ready.\nKind regards,\nJo", {"text part: a greeting without its name"}},
      {"Welcome",
       "",
       "Dear ,\nYour rent of  for the flat.",
       {"text part: a greeting without its name", "text part: a value missing before"}},
      {"Arrears of $ - Main St",
       "",
       "Hello,\nYou owe $.",
       {"subject: an amount missing", "text part: an amount missing"}},
      {" - 12 Main St", "", "Kia ora Ann,\nThanks,\nJo", {"subject: a separator with nothing"}},
      {"Invoice  for Jo",
       "",
       "Hi there,\nSee the invoice (). Ngā mihi,",
       {"subject: two blanks", "text part: empty brackets"}},
      {"",
       "<p>Hi Jo,</p><p>Write to <a href=\"mailto:a@x.test\">Ann</a> or <a href=\"https://x.test/p?a=1&amp;b=2\">open</a></p>",
       "Hi Jo,\nWrite to Ann (a@x.test) or open https://x.test/p?a=1&b=2",
       {"subject: empty"}},
  };
  for (const auto& c : cases) {
    const auto got = mailFaults(c.subject, c.html, c.text);
    std::string all;
    for (const auto& g : got) all += g + "\n";
    // The counts must agree before the loop below indexes both lists by the same i. ASSERT leaves
    // the whole test at the first mismatch, so later rows do not run; the message prints every
    // fault found.
    ASSERT_EQ(got.size(), c.faults.size()) << c.subject << "\n" << all;
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_TRUE(got[i].starts_with(c.faults[i])) << got[i] << " / " << c.faults[i];
  }
}

// A whole message as the mailer composes it: subject in encoded words, base64 parts, an attached
// text file that is no part of the mail's words.
TEST(MailWording, ReadsAComposedMessage) {
  const mailer::Envelope e{"a@x.test", "b@x.test", {}, {}, "Your rent payment of - 2/9 K\u014dwhai Terrace", {}};
  // The attachment holds "Dear ,", which would be a greeting fault if it were read as part of the
  // mail. The count of three below therefore also shows that it was left out: one fault for the
  // subject and one for each body part.
  const auto faults = mailer::messageFaults(
      mailer::buildMixed(e, "<p>Hi,</p><p>Thanks.</p>", "Hi,\nThanks.", "", {{"notes.txt", "text/plain", "Dear ,"}}));
  ASSERT_EQ(faults.size(), 3u);
  // Compared in full, unlike the greeting faults, so that the decoded subject is checked to its
  // end, including the two-byte letter in the street name.
  EXPECT_EQ(faults[0], "subject: a value missing after \"of\": \"Your rent payment of - 2/9 K\u014dwhai Terrace\"");
  EXPECT_TRUE(faults[1].starts_with("text part: a greeting without its name")) << faults[1];
  EXPECT_TRUE(faults[2].starts_with("HTML part: a greeting without its name")) << faults[2];
  // The same shape of subject, but with a word that needs no value before the dash. It must pass
  // in both an HTML message and a plain one.
  const mailer::Envelope ok{"a@x.test", "b@x.test", {}, {}, "Rent received - 2/9 K\u014dwhai Terrace", {}};
  EXPECT_TRUE(mailer::messageFaults(mailer::buildHTMLMessage(ok, "<p>Hi Ann,</p>", "Hi Ann,")).empty());
  EXPECT_TRUE(mailer::messageFaults(mailer::buildMessage(ok, "Hi Ann,\nThanks.")).empty());
}

// A mail to a person greets them by name near its top, and writes dates and long durations as a
// person reads them; a link may carry either.
TEST(MailWording, ReaderFaults) {
  // The rows sit on the edges of the rules: 59 mins passes while 90 min is a fault, and
  // 12026-12-200 passes because further digits surround what looks like a date. The "Welcome" row
  // has no text part, so its greeting is looked for in the HTML, and its link may carry both a
  // date and 1440 minutes.
  struct Case {
    const char* subject;
    const char* html;
    const char* text;
    std::vector<std::string> faults;
  } cases[] = {
      {"Inspection results - 2 Main St",
       "",
       "Inspection results\n------\nHi Ann Smith,\nIt was completed on 20/12/2026.",
       {}},
      {"Welcome",
       "<h1>Welcome</h1><p>Kia ora Ann,</p><p>Open https://x.test/r?d=2026-12-20&m=1440 minutes</p>",
       "",
       {}},
      {"Credit report ready", "", "The credit report for Ann is now ready.", {"text part: no greeting"}},
      {"Hello", "", "Hello,\nYour account.", {"text part: no greeting"}},
      {"Hi", "", "Hi there,\nYour account.", {"text part: no greeting"}},
      {"Done",
       "",
       "Hi Jo,\nIt was completed on 2026-12-20.\nThis link expires in 1440 minutes.",
       {"text part: a date written as year-month-day: \"2026-12-20\"",
        "text part: an hour or more written in minutes: \"1440 minutes\""}},
      {"Code", "", "Hi Jo,\nThis code expires in 10 minutes; the sign-in waits 59 mins. Ref 12026-12-200.", {}},
      {"Due 2027-02-01",
       "<p>Dear Jo,</p><p>In 90 min.</p>",
       "Dear Jo,\nSoon.",
       {"subject: a date written", "HTML part: an hour or more written in minutes: \"90 min\""}},
  };
  // A mail to an address given without a name greets nobody, but greets.
  EXPECT_TRUE(mailer::readerFaults("Demo", "", "Hello,\nYour demo.", mailer::Reader::Nameless).empty());
  // Nameless lifts only the need for a name; a mail with no greeting line at all is still one
  // fault.
  EXPECT_EQ(mailer::readerFaults("Demo", "", "Your demo.", mailer::Reader::Nameless).size(), 1u);
  for (const auto& c : cases) {
    const auto got = mailer::readerFaults(c.subject, c.html, c.text);
    std::string all;
    for (const auto& g : got) all += g + "\n";
    ASSERT_EQ(got.size(), c.faults.size()) << c.subject << "\n" << all;
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_TRUE(got[i].starts_with(c.faults[i])) << got[i] << " / " << c.faults[i];
  }
}

// Blanks around a name are trimmed, and a name of blanks alone counts as empty and gives "Hello,".
// The line break inside a name becomes one space, so the greeting stays on one line, while the
// quote mark is kept.
TEST(MailWording, GreetingNeverLacksItsName) {
  EXPECT_EQ(mailer::greeting("Hi", " Ann Smith "), "Hi Ann Smith,");
  EXPECT_EQ(mailer::greeting("Dear", ""), "Hello,");
  EXPECT_EQ(mailer::greeting("Hi", " \t"), "Hello,");
  EXPECT_EQ(mailer::greeting("Dear", "A\"B\r\nX"), "Dear A\"B X,");
  // The nameless fallback must itself read right to mailFaults; readerFaults would still report it
  // for a Named reader, as the "Hello" row above shows.
  EXPECT_TRUE(mailFaults("Welcome", "", mailer::greeting("Hi", "") + "\nWelcome.").empty());
}

}  // namespace
