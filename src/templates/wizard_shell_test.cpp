// The wizard frame: step states, the step-count line and escaping.
#include "templates/wizard_shell.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// Renders the frame with a bare context and a fixed child, and returns the page as a string. The
// locale is set to "en" because the tests look for English text such as "Step 1 of 3".
std::string draw(int current, int total, std::vector<std::string> labels, std::string title = "Start a new tenancy",
                 std::string cancel = "/app/tenancies") {
  http::RequestContext ctx;
  ctx.locale = "en";
  html::Html h;
  html::WizardShell(h, ctx, title, current, total, labels, cancel, [](html::Html& h) { h.Markup("<p>BODY</p>"); });
  return h.take();
}

// The state of each indicator item, in order: "done", "current" or "upcoming".
std::vector<std::string> states(const std::string& page) {
  std::vector<std::string> out;
  // Reads the state from the background class of the item's outer div. The character class stops
  // at the closing quote, so the match can't run on into the bubble's classes.
  std::regex item("<li class=\"flex-1 min-w-0\"><div class=\"[^\"]*(bg-green-50|bg-indigo-50|bg-gray-100)");
  // The iterator refers to both page and item, so the two must outlive the loop.
  for (std::sregex_iterator it(page.begin(), page.end(), item), end; it != end; ++it) {
    std::string c = (*it)[1];
    out.push_back(c == "bg-green-50" ? "done" : c == "bg-indigo-50" ? "current" : "upcoming");
  }
  return out;
}

// Besides ordinary steps, the table holds a step before the first (0 of 3), one past the last (5
// of 3) and fewer labels than the total (2 of 4 with two labels).
TEST(WizardShell, StepStatesAndCount) {
  using V = std::vector<std::string>;
  const V three{"Property", "Tenant", "Terms"};
  struct Case {
    int current, total;
    V labels, want;
    const char* count;
  } cases[] = {
      {1, 3, three, {"current", "upcoming", "upcoming"}, "Step 1 of 3"},
      {3, 3, three, {"done", "done", "current"}, "Step 3 of 3"},
      {0, 3, three, {"upcoming", "upcoming", "upcoming"}, "Step 0 of 3"},
      {5, 3, three, {"done", "done", "done"}, "Step 5 of 3"},
      {1, 1, {"Choose tenancy"}, {"current"}, "Step 1 of 1"},
      {2, 4, {"A", "B"}, {"done", "current"}, "Step 2 of 4"},
  };
  for (const auto& c : cases) {
    std::string page = draw(c.current, c.total, c.labels);
    EXPECT_EQ(states(page), c.want) << c.count;
    EXPECT_NE(page.find(c.count), std::string::npos) << c.count;
  }
  std::string done = draw(3, 3, three);
  size_t ticks = 0;
  // The pattern joins the bubble's colour to the tick, so a tick in another colour would not
  // count. Starting again at at + 1 keeps the search from finding the same match twice.
  for (size_t at = done.find("bg-green-600 text-white\">\u2713</span>"); at != std::string::npos;
       at = done.find("bg-green-600 text-white\">\u2713</span>", at + 1))
    ++ticks;
  EXPECT_EQ(ticks, 2u) << "items 1 and 2 show the green tick";
  EXPECT_NE(done.find("ring-2 ring-indigo-500\"><span aria-hidden=\"true\""), std::string::npos);
  EXPECT_EQ(done.find("aria-current=\"step\""), std::string::npos);
}

TEST(WizardShell, FrameEscapesAndHoldsChildren) {
  // Each caller-supplied text carries characters that need escaping: tags in the label and title,
  // an ampersand and quotes in the cancel link.
  std::string page = draw(1, 1, {"<b>x</b>"}, "Rent <script>", "/app/x?a=1&b=\"2\"");
  EXPECT_NE(page.find("<h1 class=\"text-2xl font-semibold text-gray-900\">Rent &lt;script&gt;</h1>"),
            std::string::npos);
  // The title is used twice, in the heading and by Base in the title element, so both places are
  // checked.
  EXPECT_NE(page.find("<title>Rent &lt;script&gt; - TallowBrook</title>"), std::string::npos);
  EXPECT_NE(page.find("&lt;b&gt;x&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(page.find("href=\"/app/x?a=1&amp;b=&#34;2&#34;\""), std::string::npos);
  EXPECT_NE(page.find("<main class=\"flex-1 w-full max-w-3xl mx-auto px-4 sm:px-6 py-8\"><p>BODY</p></main>"),
            std::string::npos);
  EXPECT_NE(page.find("aria-label=\"Wizard progress\""), std::string::npos);
  EXPECT_EQ(page.find("name=\"_csrf\""), std::string::npos) << "the frame carries no form of its own";
}

}  // namespace
