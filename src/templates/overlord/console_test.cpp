// The console's formatters, figure cards and script components.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "templates/html.h"
#include "templates/overlord/console.h"
#include "templates/overlord/pages.h"

namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// Builds the instant from calendar fields through sys_days, which counts in UTC and never consults
// the process zone, so expected values hold even while a test changes TZ. The time parts default
// to midnight; pass a real calendar date, as nothing here checks it.
runtime::TimePoint utc(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
  using namespace std::chrono;
  return sys_days(year_month_day(year(y), month(m), day(d))) + hours(hh) + minutes(mm) + seconds(ss);
}

TEST(ConsoleFormat, DollarsGroupThreesThroughout) {
  struct Case {
    std::int64_t cents;
    const char* want;
  };
  // Cents are dropped toward zero on both sides: 99 gives "0" and -99999 gives "-999", with no
  // comma after the sign. INT64_MIN is the edge case because its magnitude does not fit in
  // int64_t, so negating the amount before dividing by 100 would overflow.
  for (auto c : {Case{0, "0"}, Case{99, "0"}, Case{99999, "999"}, Case{100000, "1,000"}, Case{1234567, "12,345"},
                 Case{123456789, "1,234,567"}, Case{-250000, "-2,500"}, Case{-99999, "-999"},
                 Case{100000000000, "1,000,000,000"}, Case{INT64_MIN, "-92,233,720,368,547,758"}})
    EXPECT_EQ(html::overlordFmtDollars(c.cents), c.want) << c.cents;
  EXPECT_EQ(html::overlordPluralS(0), "s");
  EXPECT_EQ(html::overlordPluralS(1), "");
  EXPECT_EQ(html::overlordPluralS(2), "s");
}

TEST(ConsoleFormat, BlogFiguresAndFloats) {
  // 2 * 100 / 3 is 66 after integer division, not a rounded 67. The base count comes first in both
  // functions, and a zero base is answered before dividing: "-" here, "0%" for the drop bar, even
  // when the other count is 5.
  EXPECT_EQ(html::blogCompletePct(3, 2), "66%");
  EXPECT_EQ(html::blogCompletePct(0, 5), "-");
  EXPECT_EQ(html::blogDropBar(0, 5), "0%");
  EXPECT_EQ(html::blogDropBar(4, 6), "150%");
  EXPECT_EQ(html::fmtFloat(2), "2.0");
  // Unlike the percentages, this one rounds: truncation would give "3.4".
  EXPECT_EQ(html::fmtFloat(3.456), "3.5");
}

TEST(ConsoleFormat, LastLogin) {
  // Noon is the reference for the boundaries below. Elapsed time decides the wording, not the
  // calendar day: 12:01 the day before is still "23h ago", exactly 24 hours is "Yesterday", and
  // exactly 48 hours already shows the date. Seven fraction digits are one too many, so that text
  // comes back unchanged.
  const runtime::TimePoint now = utc(2025, 3, 10, 12);
  struct Case {
    std::string stored;
    const char* want;
  };
  for (const auto& c : std::vector<Case>{
           {"2025-03-10 11:59:30", "0m ago"},
           {"2025-03-10 11:00:01.000000", "59m ago"},
           {"2025-03-10 11:00:00+00", "1h ago"},
           {"2025-03-09 12:01:00.5+00", "23h ago"},
           {"2025-03-09 12:00:00", "Yesterday"},
           {"2025-03-08 12:00:00", "08 Mar 2025"},
           {"2025-03-05 01:00:00.000000", "05 Mar 2025"},
           {"2025-03-06 01:00:00+13", "06 Mar 2025"},  // the date in its own offset
           {"2025-03-10T11:30:00Z", "30m ago"},
           {"", ""},
           {"never", "never"},
           {"2025-03-10 11:00:00.1234567", "2025-03-10 11:00:00.1234567"},
       })
    EXPECT_EQ(html::formatLastLogin(c.stored, now), c.want) << c.stored;
  // The house's stored form is read as UTC: an hour ago, not thirteen.
  EXPECT_EQ(html::formatLastLogin("2025-03-05 01:00:00.000000", utc(2025, 3, 5, 2)), "1h ago");
}

// A sign-in seconds ago is "just now" on the owners list whatever the server's own zone: the stored
// instant is UTC (a process in New Zealand once read its local time back as UTC: "-779m ago").
TEST(ConsoleFormat, LastLoginWhateverTheProcessZone) {
  const char* was = std::getenv("TZ");
  // Copied before the loop because setenv may invalidate the pointer getenv returned. Afterwards
  // the pointer serves only to tell an unset variable from an empty one.
  const std::string saved = was ? was : "";
  for (const char* zone : {"Pacific/Auckland", "America/Los_Angeles", "UTC"}) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone, 1);
    // Makes the C library take up the new TZ; without it local-time conversions could go on using
    // the previous zone.
    tzset();
    const runtime::TimePoint now = utc(2026, 12, 28, 5, 34);
    html::OverlordOwner o;
    o.LastLogin = now - seconds(20);
    html::Html h;
    html::overlordOwnerRow(h, o, now);
    const std::string row = h.take();
    // The ">" matters: a bare "0m ago" would also be found inside "10m ago".
    EXPECT_NE(row.find(">0m ago<"), std::string::npos) << row;
  }
  // The zone is process-wide, so it must be put back for the tests that follow. The loop uses
  // EXPECT rather than ASSERT, so a failed check still reaches this point.
  if (was) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(ConsoleFormat, NewZealandTimesAndIDs) {
  // March falls in daylight time (UTC+13), so 01:07 becomes 14:07; July is standard time (UTC+12),
  // so midnight becomes noon. A fixed offset would fail one of the two.
  EXPECT_EQ(html::consoleTimeNZ(utc(2026, 3, 5, 1, 7, 9)), "2026-03-05 14:07:09");
  EXPECT_EQ(html::consoleTimeNZ(utc(2026, 7, 1)), "2026-07-01 12:00:00");
  EXPECT_EQ(html::consoleTimeNZ("2026-03-05 01:07:09.000000"), "2026-03-05 14:07:09");
  EXPECT_EQ(html::consoleDateNZ(utc(2026, 7, 1), true), "01 Jul 2026 12:00");
  EXPECT_TRUE(html::isConsoleUUID("ABCDEF01-2345-6789-abcd-ef0123456789"));
  // In turn: 35 characters, a "g" among the hexadecimal digits, a digit where the first "-"
  // belongs, and empty text.
  for (const char* bad : {"abcdef01-2345-6789-abcd-ef012345678", "abcdef01-2345-6789-abcd-ef012345678g",
                          "abcdef0112345-6789-abcd-ef0123456789", ""})
    EXPECT_FALSE(html::isConsoleUUID(bad)) << bad;
}

TEST(ConsoleComponents, CardsAndTables) {
  html::Html h;
  // An empty colour selects the default text-gray-900; a given one replaces it, so the two classes
  // never compete.
  html::analyticsCard(h, "Views", "1,234", "");
  EXPECT_NE(h.str().find("class=\"text-2xl font-bold mt-1 text-gray-900\">1,234<"), std::string::npos);
  html::Html a;
  html::analyticsCard(a, "<b>", "<i>", "text-amber-600");
  EXPECT_NE(a.str().find("class=\"text-2xl font-bold mt-1 text-amber-600\">&lt;i&gt;<"), std::string::npos);
  EXPECT_EQ(a.str().find("text-gray-900"), std::string::npos);
  EXPECT_NE(a.str().find("&lt;b&gt;"), std::string::npos);
  html::Html t;
  // An empty label is shown as the "(direct)" placeholder. The count is grouped as it stands, not
  // divided by 100 as overlordFmtDollars would do with 1234567.
  html::analyticsTable(t, "Pages", {{"", 1234567}, {"/x<y>", 2}});
  EXPECT_NE(t.str().find("<span class=\"text-gray-500 italic\">(direct)</span>"), std::string::npos);
  EXPECT_NE(t.str().find(">1,234,567<"), std::string::npos);
  EXPECT_NE(t.str().find("/x&lt;y&gt;"), std::string::npos);
  html::Html e;
  html::analyticsTable(e, "Empty", {});
  EXPECT_NE(e.str().find("No data yet"), std::string::npos);
  html::Html u;
  html::usageCard(u, "Events", "12");
  // Compares the whole markup, so any change to the card's classes or structure must be repeated
  // here.
  EXPECT_EQ(u.str(),
            "<div class=\"bg-white rounded-lg border border-gray-200 p-4\"><p class=\"text-xs text-gray-500 mb-1\">"
            "Events</p><p class=\"text-xl font-bold text-gray-900\">12</p></div>");
}

TEST(ConsoleComponents, ScriptCallsCarryTheIdIntact) {
  struct Case {
    html::ScriptCall call;
    const char* name;
  };
  // Holds the characters that could end an attribute or open a tag. The browser decodes the
  // entities again, so the script receives the original id.
  const std::string id = "a\"b'<c>";
  for (const auto& c : {Case{html::overlordDeleteAdmin(id), "overlordDeleteAdmin"},
                        Case{html::overlordDeleteSupport(id), "overlordDeleteSupport"},
                        Case{html::overlordDeletePubSupport(id), "overlordDeletePubSupport"},
                        Case{html::overlordMarkRead(id), "overlordMarkRead"},
                        Case{html::overlordMarkPubRead(id), "overlordMarkPubRead"},
                        Case{html::overlordSendPubReply(id), "overlordSendPubReply"},
                        Case{html::overlordToggleRow(id), "overlordToggleRow"}}) {
    html::Html h;
    html::ScriptCallAttrs(h, c.call);
    // The leading space is part of the output, letting the attributes directly follow a tag name
    // or another attribute.
    EXPECT_EQ(h.str(), std::string(" data-overlord=\"") + c.name + "\" data-arg=\"a&#34;b&#39;&lt;c&gt;\"");
  }
}

TEST(ConsoleComponents, BadgeFragment) {
  html::Html h;
  html::OverlordNavBadgesFragment(h, {.owners = 12, .applicants = 0, .support = 2, .bugs = 0, .bounces = 1});
  const std::string& s = h.str();
  EXPECT_EQ(
      s.find(
          "<span id=\"badge-owners\" hx-swap-oob=\"true\" class=\"inline-flex items-center justify-center px-1.5 py-0.5 "
          "text-xs font-bold bg-red-700 text-white rounded-full min-w-[20px]\">12</span>"),
      0u);
  // A zero count still sends its span: the out-of-band swap replaces the element with the same id,
  // which clears an old number and keeps a target for the next load.
  EXPECT_NE(s.find("<span id=\"badge-applicants\" hx-swap-oob=\"true\"></span><span id=\"badge-support\""),
            std::string::npos);
  EXPECT_LT(s.find("badge-support"), s.find("badge-bugs"));
  EXPECT_LT(s.find("badge-bugs"), s.find("badge-bounces"));
}

// What the sent-mail page shows of a stored preview: the text, and nothing a reader could open.
TEST(ConsoleSentMail, PreviewKeepsTheTextAndLeavesOutLinksAndCodes) {
  // Whitespace runs collapse to one space, and head content goes along with the tags. Amounts,
  // dates and short numbers such as "10" stay, while the six-digit number becomes "[code]". A
  // decoded "&lt;" must not be taken for the start of a tag, or "<3" would be lost.
  struct Case {
    const char* stored;
    const char* shown;
  } cases[] = {
      {"Hi Jo,\n\nYour rent of $450.00 was due on 2026-03-01.", "Hi Jo, Your rent of $450.00 was due on 2026-03-01."},
      {"Verify: https://tallowbrook.test/verify-email/3f9a0c1b2d4e5f60718293a4b5c6d7e8 now", "Verify: [link] now"},
      {"<html><head><style>p{color:red}</style><title>x</title></head><body><p>Open <a href=\"http://x.test/a?t=1\">"
       "http://x.test/a?t=1</a> or www.example.com/x</p>",
       "Open [link] or [link]"},
      {"Your code is 493021. It lasts 10 minutes.", "Your code is [code]. It lasts 10 minutes."},
      {"Token a1b2c3d4e5f6a7b8c9d0 and id 5f0e2a7f-1c11-4c51-9a57-2f7d0b6c8f5e", "Token [code] and id [code]"},
      {"Tom &amp; Ana &lt;3 &quot;ok&quot; &#39;yes&#39;", "Tom & Ana <3 \"ok\" 'yes'"},
      {"Cut in a tag <a href=\"https://x.test/secr", "Cut in a tag"},
      {"Cut in a character caf\xc3", "Cut in a character caf"},
      {"", ""},
  };
  // The previews cut short lose their unfinished end: an unclosed tag with the space before it, or
  // the lone first byte of a two-byte UTF-8 character.
  for (const Case& c : cases) EXPECT_EQ(html::sentMailPreview(c.stored), c.shown) << c.stored;
}

}  // namespace
