// The feature-request board on SQLite, its moderation and the age texts.
#include <gtest/gtest.h>

#include "handler/public/feedback_cases.h"
#include "handler/public/moderation.h"
#include "store/testing/testdb.h"
#include "templates/public/feedback.h"

namespace {

// The table fixes where each rule stops as well as what it catches. "scrap" and "Dickens" pass
// because a listed word must stand alone. Texts that open with 2024-2025 or +6421 count as a phone
// number, while the same years at the end, or +64 followed by a space, do not. For capitals, 20
// characters with 19 capitals are hidden, but 20 with 10, or 10 capitals alone, are not.
TEST(FeedbackModeration, WholeWordsLinksNumbersAndCapitals) {
  struct Case {
    std::string text, note;  // note "" for a clean text
  };
  for (const Case& c : std::vector<Case>{
           {"Parse bank statements", ""},
           {"scrap the old report", ""},
           {"Dickens would approve", ""},
           {"coarse sparse parse", ""},
           {"This is crap", "Auto-hidden: Contains inappropriate language"},
           {"DAMN slow page", "Auto-hidden: Contains inappropriate language"},
           {"Email me at jo@example.com", "Auto-hidden: Contains URL or web link; Contains email address"},
           {"see WWW.EXAMPLE", "Auto-hidden: Contains URL or web link"},
           {"site.co is fine", ""},
           {"021 123 4567", "Auto-hidden: Contains phone number"},
           {"+64 21 123 4567", ""},
           {"+6421 123 4567", "Auto-hidden: Contains phone number"},
           {"2024-2025 tax year", "Auto-hidden: Contains phone number"},
           {"tax year 2024-2025", ""},
           {"ABCDEFGHIJ ABCDEFGHI", "Auto-hidden: Excessive uppercase"},
           {"ABCDEFGHIJ abcdefghi", ""},
           {"ABCDEFGHIJ", ""},
           {"ABCDEFGHIJKLMNOPQRS ", "Auto-hidden: Excessive uppercase"},
           {"", ""},
           {"   ", ""},
       }) {
    auto r = handler::moderateContent(c.text);
    EXPECT_EQ(r.clean, c.note.empty()) << c.text;
    // An absent note reads as "", so a clean text must carry no reason. Several reasons are joined
    // with "; " in a fixed order, as the e-mail case shows.
    EXPECT_EQ(r.note.value_or(""), c.note) << c.text;
  }
}

TEST(FeedbackAges, MinutesHoursDaysThenTheDate) {
  using namespace std::chrono;
  http::RequestContext ctx;
  ctx.locale = "en";
  // The later moment is passed in as created plus c.after, so no clock is involved.
  const sys_seconds created = sys_days{year{2025} / March / 5} + hours(9);
  struct Case {
    seconds after;
    std::string text;
  };
  // Ages round down: 23h 59m is still "23h ago" and 29 days 23 hours "29d ago". From exactly 30
  // days the text is the day of creation, not the current day.
  for (const Case& c : std::vector<Case>{{seconds(5), "0m ago"},
                                         {minutes(59), "59m ago"},
                                         {minutes(60), "1h ago"},
                                         {hours(23) + minutes(59), "23h ago"},
                                         {hours(24), "1d ago"},
                                         {hours(29 * 24 + 23), "29d ago"},
                                         {hours(30 * 24), "5 Mar 2025"}}) {
    EXPECT_EQ(html::feedbackTimeAgoI18n(ctx, created, created + c.after), c.text) << c.after.count();
  }
}

TEST(FeedbackBoard, ModerationVotesDeleteAndOwnerIsolation) {
  // Declared before the handler, which keeps a pointer to its store, so the store is destroyed
  // last.
  storetest::TestDB db;
  handler::Handler h;
  h.DB = &db.db();
  const std::string a = db.AddOwner("a@example.nz"), b = db.AddOwner("b@example.nz");
  feedbacktest::Run(h, a, b);
}

}  // namespace
