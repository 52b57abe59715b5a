#include "templates/html.h"

#include <gtest/gtest.h>

TEST(Html, EscapesTextAndAttributes) {
  html::Html h;
  h.Markup("<p").Attr("title", "a\"b'<c>&").Markup(">").Text("<b>&\"'</b>").Markup("</p>");
  EXPECT_EQ(h.str(), "<p title=\"a&#34;b&#39;&lt;c&gt;&amp;\">&lt;b&gt;&amp;&#34;&#39;&lt;/b&gt;</p>");
  h.Raw(html::SafeHtml::Trusted("<br>"));
  EXPECT_EQ(h.str().substr(h.str().size() - 4), "<br>");
}
