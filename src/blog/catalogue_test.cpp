// The catalogue's fixed shape: order, dates, tags and their frequencies, the retired addresses,
// the language rules, and bodies that keep to the elements and links the article page allows.
#include "blog/catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "blog/markdown.h"

namespace blog {
namespace {

TEST(BlogCatalogue, OrderDatesAndShape) {
  const auto& all = BlogArticles();
  // ASSERT ends the test when the count is off, so the fixed indexes below, up to 8, stay in
  // range.
  ASSERT_EQ(all.size(), 47u);
  EXPECT_EQ(all.front().Slug, "why-four-rental-properties-not-two");
  EXPECT_EQ(all[8].Slug, "healthy-homes-standards-nz");
  EXPECT_EQ(all.back().Slug, "xero-property-management-nz");
  // The last article is dated 21 May and the seventh 24 May, so a catalogue sorted by date would
  // fail these lines.
  EXPECT_EQ(blogSitemapDate(all.back().PublishedAt), "2026-05-21");
  EXPECT_EQ(blogLongDate(all[6].PublishedAt), "24 May 2026");
  EXPECT_EQ(blogShortDate(all[1].PublishedAt), "2 Apr 2026");
  std::set<std::string> slugs;
  int dual = 0, ledes = 0;
  std::map<std::string, int> tagCount;
  for (const auto& a : all) {
    SCOPED_TRACE(a.Slug);
    // insert reports false for a slug already in the set; with a duplicate, a lookup by slug could
    // reach just one of the two articles.
    EXPECT_TRUE(slugs.insert(a.Slug).second);
    // Lower-case words and digits joined by single hyphens: "a-b2" matches, "a--b" and "-a" do
    // not.
    EXPECT_TRUE(std::regex_match(a.Slug, std::regex("[a-z0-9]+(-[a-z0-9]+)*")));
    // The length bounds here count bytes, not characters: a vowel with a macron takes two bytes in
    // UTF-8.
    EXPECT_GE(a.Title.size(), 44u);
    EXPECT_LE(a.Title.size(), 100u);
    EXPECT_GE(a.Summary.size(), 135u);
    EXPECT_LE(a.Summary.size(), 321u);
    EXPECT_GE(a.Tags.size(), 4u);
    EXPECT_LE(a.Tags.size(), 7u);
    EXPECT_EQ(a.Author, kDefaultBlogByline);
    for (const auto& t : a.Tags) ++tagCount[t];
    dual += a.DualAudience;
    if (!a.AnswerLede.empty()) {
      ++ledes;
      EXPECT_GE(a.AnswerLede.size(), 200u);
      EXPECT_LE(a.AnswerLede.size(), 270u);
    }
  }
  EXPECT_EQ(dual, 10);
  EXPECT_EQ(ledes, 8);
  // The size is checked before the lookups below, because operator[] on a missing tag would insert
  // it with a count of 0 and change the size. A misspelt tag in one article shows up here as an
  // eighty-first entry.
  EXPECT_EQ(tagCount.size(), 80u);
  EXPECT_EQ(tagCount["landlord"], 36);
  EXPECT_EQ(tagCount["nz-law"], 26);
  EXPECT_EQ(tagCount["nz"], 19);
  EXPECT_EQ(tagCount["tenancy"], 11);
  EXPECT_EQ(tagCount["rta"], 9);
  EXPECT_EQ(tagCount["property-management"], 8);
  // The frequent tags with their own counts above are left out; "property-management" stays in,
  // since its 8 just meets the bound.
  for (const auto& [tag, n] : tagCount)
    if (tag != "landlord" && tag != "nz-law" && tag != "nz" && tag != "tenancy" && tag != "rta") {
      EXPECT_LE(n, 8) << tag;
    }
}

TEST(BlogCatalogue, LookupIsExactAndRedirectsLandOnArticles) {
  EXPECT_NE(FindBlogArticle("healthy-homes-standards-nz"), nullptr);
  // The misses differ from a real slug by case, by a slash at the end, by a space in front, or by
  // being empty.
  for (const char* miss :
       {"Healthy-Homes-Standards-NZ", "healthy-homes-standards-nz/", " healthy-homes-standards-nz", ""})
    EXPECT_EQ(FindBlogArticle(miss), nullptr) << miss;
  EXPECT_EQ(LegacyBlogRedirect("tenant-background-checks-nz").value_or(""), "tenant-screening-nz");
  EXPECT_FALSE(LegacyBlogRedirect("tenant-screening-nz"));
  for (const char* retired :
       {"insulation-requirements-nz-rental", "ventilation-requirements-nz-rental", "heating-requirements-nz-rental",
        "draught-stopping-nz-rental", "moisture-drainage-requirements-nz-rental", "healthy-homes-compliance-checklist",
        "property-management-fees-nz-comparison", "tenant-background-checks-nz", "rental-property-tax-guide-nz",
        "tenant-not-paying-rent-nz", "cheap-property-manager-nz-self-manage", "property-manager-vacancy-problem-nz"}) {
    // A retired slug has to reach an article in one step and must not be an article itself,
    // otherwise one address would have two answers.
    auto to = LegacyBlogRedirect(retired);
    ASSERT_TRUE(to) << retired;
    EXPECT_NE(FindBlogArticle(*to), nullptr) << retired;
    EXPECT_EQ(FindBlogArticle(retired), nullptr) << retired;
  }
}

// The sample has a Chinese lede without a Chinese body and a Māori body without a Māori lede, so
// it shows that the lede is chosen separately from the other three texts.
TEST(BlogCatalogue, LanguageRules) {
  BlogArticle a;
  a.Title = "T";
  a.Summary = "S";
  a.Content = "<p>en</p>";
  a.AnswerLede = "en lede";
  a.AnswerLedeZH = "zh lede";
  a.ContentMI = "<p>mi</p>";
  a.TitleMI = "";  // a translated body with an empty title keeps the three together
  a.SummaryMI = "SM";
  EXPECT_EQ(blogVariant(a, "zh-cn").Content, "<p>en</p>");
  EXPECT_EQ(blogLede(a, "zh-cn"), "zh lede");
  EXPECT_EQ(blogVariant(a, "mi").Content, "<p>mi</p>");
  EXPECT_EQ(blogVariant(a, "mi").Title, "");
  EXPECT_EQ(blogLede(a, "mi"), "en lede");
  // An unknown locale still gets the English text, although AvailableIn below says no for it.
  EXPECT_EQ(blogVariant(a, "pseudo").Title, "T");
  EXPECT_TRUE(HasTranslations(a));
  for (const char* loc : {"en", "zh-cn", "mi"}) EXPECT_TRUE(AvailableIn(a, loc)) << loc;
  EXPECT_FALSE(AvailableIn(a, "pseudo"));
  // No article in the built catalogue has a translation; the first Chinese or Māori body added
  // makes this line fail.
  for (const auto& art : BlogArticles()) EXPECT_FALSE(HasTranslations(art)) << art.Slug;
}

TEST(BlogCatalogue, BodiesKeepToTheirElementsAndLinkCurrentSlugs) {
  const std::set<std::string> allowed = {"p",     "h2",    "h3",    "ul", "ol", "li", "strong", "em", "a",
                                         "table", "thead", "tbody", "tr", "th", "td", "div",    "br"};
  // The tag pattern finds opening tags, since the slash in "</p>" fits no name character. The link
  // pattern stops at a quote, "?" or "#", so a link to a section is checked by its slug alone.
  const std::regex tag("<([a-z0-9]+)([^>]*)>"), attr(" ([a-z-]+)=\""), link("href=\"/blog/([^\"?#]*)");
  for (const auto& a : BlogArticles()) {
    SCOPED_TRACE(a.Slug);
    for (auto it = std::sregex_iterator(a.Content.begin(), a.Content.end(), tag); it != std::sregex_iterator(); ++it) {
      EXPECT_TRUE(allowed.count((*it)[1])) << (*it)[0];
      // The text needs a name of its own: the iterator below keeps positions inside it and would
      // dangle on a temporary.
      const std::string attrs = (*it)[2];
      for (auto at = std::sregex_iterator(attrs.begin(), attrs.end(), attr); at != std::sregex_iterator(); ++at) {
        const std::string name = (*at)[1];
        EXPECT_TRUE(name == "href" || name == "id" || name == "rel" || name == "target" || name == "style") << name;
      }
    }
    for (auto it = std::sregex_iterator(a.Content.begin(), a.Content.end(), link); it != std::sregex_iterator(); ++it)
      EXPECT_NE(FindBlogArticle((*it)[1].str()), nullptr) << (*it)[0];
  }
  // Links to a section of this article depend on these ids, so renaming one of its headings must
  // keep the id.
  const auto* hh = FindBlogArticle("healthy-homes-standards-nz");
  ASSERT_NE(hh, nullptr);
  for (const char* id : {"heating", "insulation", "ventilation", "moisture", "draught-stopping"})
    EXPECT_NE(hh->Content.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
}

TEST(BlogMarkdown, HeadingIDsTablesAndNoRawHTML) {
  std::string html = RenderArticleMarkdown(
      "## Heating {#heating}\n\nText with <script>x</script> & more.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n");
  EXPECT_NE(html.find("<h2 id=\"heating\">Heating</h2>"), std::string::npos) << html;
  EXPECT_EQ(html.find("<script>"), std::string::npos) << html;
  EXPECT_NE(html.find("&amp; more"), std::string::npos) << html;
  EXPECT_NE(html.find("<table>"), std::string::npos) << html;
  // A capital and a space are outside the id alphabet, so the marker stays in the heading as
  // visible text.
  EXPECT_NE(RenderArticleMarkdown("## Odd {#Bad Id}\n").find("{#Bad Id}"), std::string::npos);
}

}  // namespace
}  // namespace blog
