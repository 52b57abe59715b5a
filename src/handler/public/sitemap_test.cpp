// The sitemap: its layout on an empty directory (the cloud's first day, and what a database without
// the directory gives), the directory's sections on SQLite (sitemap_pg_test.cpp runs them on
// PostgreSQL), the split into an index above 50,000 addresses and the hourly cache.
#include "handler/public/sitemap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "blog/catalogue.h"
#include "handler/public/sitemap_cases.h"
#include "runtime/clock.h"
#include "store/testing/testdb.h"

namespace {

using sitemapcases::count;
using ::testing::HasSubstr;

// The database holds no profiles, so the document consists of the fixed pages, the articles and
// the entry pages alone.
TEST(Sitemap, LayoutWithAnEmptyDirectory) {
  storetest::TestDB db;
  const std::string doc = sitemapcases::sitemapOf(db.db());
  const size_t articles = blog::BlogArticles().size();
  EXPECT_EQ(articles, 47u);
  // With 47 articles this comes to 28 + 47 + 5 = 80 entries. Adding an article or a fixed page
  // means updating the numbers here.
  EXPECT_EQ(count(doc, "<url>"), 28u + articles + 5u);
  // Compares the opening byte for byte up to the end of the first entry, which pins the order of
  // elements and alternates and also that "/nz/" heads the fixed pages.
  EXPECT_TRUE(doc.starts_with(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\" "
      "xmlns:xhtml=\"http://www.w3.org/1999/xhtml\">\n  <url>\n    <loc>https://example.test/nz/</loc>\n"
      "    <lastmod>2026-04-15</lastmod>\n    <changefreq>weekly</changefreq>\n    <priority>1.0</priority>\n"
      "    <xhtml:link rel=\"alternate\" hreflang=\"en-NZ\" href=\"https://example.test/nz/\"/>\n"
      "    <xhtml:link rel=\"alternate\" hreflang=\"zh-Hans-NZ\" href=\"https://example.test/nz/?lang=zh-cn\"/>\n"
      "    <xhtml:link rel=\"alternate\" hreflang=\"mi\" href=\"https://example.test/nz/?lang=mi\"/>\n"
      "    <xhtml:link rel=\"alternate\" hreflang=\"x-default\" href=\"https://example.test/nz/\"/>\n  </url>\n"));
  EXPECT_TRUE(doc.ends_with("  </url>\n</urlset>\n"));
  // Articles in catalogue order, dated by publication with the floor.
  size_t at = 0, floored = 0;
  for (const blog::BlogArticle& a : blog::BlogArticles()) {
    const std::string loc = "<loc>https://example.test/blog/" + a.Slug + "</loc>\n    <lastmod>";
    // The search starts at the previous article's hit, so an article written out of catalogue
    // order is not found and the test stops there.
    size_t found = doc.find(loc, at);
    ASSERT_NE(found, std::string::npos) << a.Slug;
    at = found;
    // Looks at the ten characters right after the opening lastmod tag. An article published on the
    // floor date itself counts as well as the earlier ones.
    if (doc.compare(found + loc.size(), 10, "2026-04-15") == 0) ++floored;
  }
  // 30 of the 47 articles carry the floor date, and the rest keep their own. The article checked
  // next is one of those.
  EXPECT_EQ(floored, 30u);
  EXPECT_THAT(doc, HasSubstr("<loc>https://example.test/blog/xero-property-management-nz</loc>\n"
                             "    <lastmod>2026-05-21</lastmod>\n    <changefreq>monthly</changefreq>\n"
                             "    <priority>0.7</priority>\n"));
  // The property-manager site and the applicant portal: no date; the portal with its alternates.
  EXPECT_THAT(doc, HasSubstr("  <url>\n    <loc>https://pm.example.test/</loc>\n    <changefreq>weekly</changefreq>\n"
                             "    <priority>0.9</priority>\n  </url>\n"));
  // The change frequency follows the address at once, which shows that no lastmod was written in
  // between.
  EXPECT_THAT(doc,
              HasSubstr(
                  "  <url>\n    <loc>https://pm.example.test/register</loc>\n    <changefreq>monthly</changefreq>\n"));
  EXPECT_THAT(
      doc,
      HasSubstr(
          "  <url>\n    <loc>https://apply.example.test/apply/register</loc>\n"
          "    <changefreq>monthly</changefreq>\n    <priority>0.7</priority>\n"
          "    <xhtml:link rel=\"alternate\" hreflang=\"en-NZ\" href=\"https://apply.example.test/apply/register\"/>\n"));
}

TEST(Sitemap, DirectoryOnSQLite) {
  storetest::TestDB db;
  sitemapcases::DirectorySections(db.db());
}

// Needs no database: the input is filled by hand with 50,001 - 33 = 49,968 profiles, each with a
// city, as one without a city would be skipped and upset the count.
TEST(Sitemap, AboveFiftyThousandAnIndexOfNumberedParts) {
  handler::SitemapInput in;
  in.domain = "example.test";
  // 28 fixed pages and 5 entry pages: 50,001 addresses in all with these profiles.
  for (int i = 0; i < 50001 - 33; ++i)
    in.profiles.push_back({"p" + std::to_string(i), "gore", "office", "", "2026-05-01"});
  handler::Sitemaps s = handler::buildSitemaps(in);
  EXPECT_EQ(s.urls, 50001u);
  ASSERT_EQ(s.parts.size(), 2u);
  EXPECT_EQ(
      s.main,
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
      "  <sitemap>\n    <loc>https://example.test/sitemap-1.xml</loc>\n  </sitemap>\n"
      "  <sitemap>\n    <loc>https://example.test/sitemap-2.xml</loc>\n  </sitemap>\n</sitemapindex>\n");
  EXPECT_EQ(count(s.parts[0], "<url>"), 50000u);
  EXPECT_EQ(count(s.parts[1], "<url>"), 1u);
  // The entry pages come last in the list, so the one address that spills over is the last of
  // them.
  EXPECT_THAT(s.parts[1], HasSubstr("<loc>https://apply.example.test/apply/register</loc>"));
  // One address fewer: a single urlset.
  in.profiles.pop_back();
  // With one profile gone the total is exactly 50,000, the largest list that still fits a single
  // document.
  handler::Sitemaps one = handler::buildSitemaps(in);
  EXPECT_TRUE(one.parts.empty());
  EXPECT_EQ(count(one.main, "<url>"), 50000u);
}

// The fake clock moves only when told to, so the age of the cache is exact and the test does not
// wait.
TEST(Sitemap, BuiltAtMostOnceAnHour) {
  runtime::FakeClock clock(std::chrono::system_clock::now());
  int loads = 0;
  handler::SitemapCache cache(
      [&] {
        ++loads;
        handler::SitemapInput in;
        in.domain = "example.test";
        // Each load names its city after its own number, so the documents show which load they
        // came from.
        in.cities.push_back({"city-" + std::to_string(loads), "2026-05-01"});
        return in;
      },
      clock);
  auto first = cache.Get();
  // Compares the pointers, not the text: an equal but rebuilt document would fail here.
  EXPECT_EQ(cache.Get(), first);
  clock.Advance(std::chrono::minutes(59));
  EXPECT_EQ(cache.Get(), first);
  EXPECT_EQ(loads, 1);
  // 59 and 2 minutes make 61, just past the default age of one hour, so the next Get has to load
  // again.
  clock.Advance(std::chrono::minutes(2));
  auto second = cache.Get();
  EXPECT_EQ(loads, 2);
  EXPECT_THAT(second->main, HasSubstr("/property-managers/city-2</loc>"));

  // The answer: the document, a part of an index only when there is one.
  http::Request req;
  http::Response res;
  req.path = "/sitemap.xml";
  handler::UISitemapXML(cache, req, res);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.headers.Get("Content-Type"), "application/xml; charset=utf-8");
  EXPECT_EQ(res.headers.Get("Cache-Control"), "public, max-age=3600");
  EXPECT_EQ(res.body, second->main);
  // A fresh response, so that nothing set by the first answer can be mistaken for this one's.
  http::Response part;
  // The cached documents list 28 + 5 + 1 = 34 addresses in a single urlset, so there is no part 1
  // to serve.
  req.path = "/sitemap-1.xml";
  handler::UISitemapXML(cache, req, part);
  EXPECT_EQ(part.status, 404);
}

}  // namespace
