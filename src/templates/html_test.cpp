/*
 * Pins the exact output of the Html buffer and the addresses that SanitizeURL lets through,
 * comparing whole strings so that one changed entity fails.
 */
#include "templates/html.h"

#include <gtest/gtest.h>

TEST(Html, EscapesTextAndAttributes) {
  html::Html h;
  h.Markup("<p").Attr("title", "a\"b'<c>&").Markup(">").Text("<b>&\"'</b>").Markup("</p>");
  EXPECT_EQ(h.str(), "<p title=\"a&#34;b&#39;&lt;c&gt;&amp;\">&lt;b&gt;&amp;&#34;&#39;&lt;/b&gt;</p>");
  h.Raw(html::SafeHtml::Trusted("<br>"));
  EXPECT_EQ(h.str().substr(h.str().size() - 4), "<br>");
}

TEST(Html, ChildrenSlotRendersOnceAndEmptyRendersNothing) {
  int calls = 0;
  html::Html h;
  h.Markup("<div>")
      .Render([&](html::Html& h) {
        // Counts the calls because a slot run twice could have side effects that the markup alone
        // would not explain.
        ++calls;
        h.Text("x");
      })
      .Render({})
      .Markup("</div>");
  EXPECT_EQ(h.str(), "<div>x</div>");
  EXPECT_EQ(calls, 1);
}

TEST(Html, SanitizeURL) {
  // A colon matters only ahead of the first slash, question mark or hash: "./a:b" passes, while in
  // "page:with-colon/after" the part "page" is read as an unknown scheme.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/app/properties?a=1&b=2", "/app/properties?a=1&b=2"},
      {"https://example.org/x", "https://example.org/x"},
      {"HTTP://example.org", "HTTP://example.org"},
      {"mailto:a@b.nz", "mailto:a@b.nz"},
      {"page:with-colon/after", "#ZgotmplZ"},
      {"./a:b", "./a:b"},
      {"?q=a:b", "?q=a:b"},
      {"javascript:alert(1)", "#ZgotmplZ"},
      {"JavaScript:alert(1)", "#ZgotmplZ"},
      {" java\tscript:alert(1)", "#ZgotmplZ"},
      {"data:text/html,x", "#ZgotmplZ"},
  };
  for (const auto& c : cases) EXPECT_EQ(html::SanitizeURL(c.in), c.out) << c.in;
  html::Html h;
  h.URLAttr("href", "javascript:x").URLAttr("src", "/a?b=1&c=2");
  EXPECT_EQ(h.str(), " href=\"#ZgotmplZ\" src=\"/a?b=1&amp;c=2\"");
}
