// The sitemap's cases that read the database, told once and run on SQLite (sitemap_test.cpp) and
// PostgreSQL (sitemap_pg_test.cpp).
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "handler/public/sitemap.h"
#include "runtime/config.h"
#include "store/store.h"

namespace sitemapcases {

inline size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// The whole document for a store, as the cloud at example.test builds it.
inline std::string sitemapOf(store::Store& db) {
  runtime::Config cfg;
  cfg.AppEnv = "prod";
  cfg.AppDomain = "example.test";
  handler::Handler h;
  h.Cfg = &cfg;
  h.DB = &db;
  handler::Sitemaps s = handler::buildSitemaps(handler::loadSitemapInput(h));
  EXPECT_TRUE(s.parts.empty());
  return s.main;
}

// The directory's profile and city sections: visibility, nesting under the office, the fixed
// cities not repeated, the update time standing in for a scrape, escaping, no page for a profile
// without a city.
inline void DirectorySections(store::Store& db) {
  int n = 0;
  auto add = [&](const char* kind, const char* slug, const char* city, const char* parent, bool hidden, bool optedOut,
                 const char* scraped, const char* updated) {
    const std::string num = std::to_string(++n);
    const std::string id = "5e0d1b7a-0000-4000-8000-" + std::string(12 - num.size(), '0') + num;
    db.ExecNoRLS(
        "INSERT INTO public_pm_profiles (id, kind, parent_id, slug, city_slug, hidden, opted_out_at, last_scraped_at, "
        "updated_at) VALUES ($1::uuid, $2, $3::uuid, $4, $5, $6, $7::timestamptz, $8::timestamptz, $9::timestamptz)",
        {id, kind, parent ? store::Arg(std::string(parent)) : store::Arg(nullptr), slug, city, hidden,
         optedOut ? store::Arg(*store::ParseTime("2026-05-01 00:00:00")) : store::Arg(nullptr),
         *store::ParseTime(scraped), *store::ParseTime(updated)});
    return id;
  };
  const std::string office =
      add("office", "north-office", "nelson", nullptr, false, false, "2026-06-02 10:00:00", "2026-06-01 00:00:00");
  add("agent", "agent-7", "nelson", office.c_str(), false, false, "2026-03-01 00:00:00", "2026-03-01 00:00:00");
  for (const char* slug : {"kapiti-a", "kapiti-b", "kapiti-c"})
    add("office", slug, "kapiti-coast", nullptr, false, false, "2026-01-01 00:00:00", "2026-05-20 08:00:00");
  add("office", "a&b", "x<y", nullptr, false, false, "2026-05-03 00:00:00", "2026-05-03 00:00:00");
  add("office", "no-city", "", nullptr, false, false, "2026-05-03 00:00:00", "2026-05-03 00:00:00");
  add("office", "hidden-office", "gore", nullptr, true, false, "2026-05-03 00:00:00", "2026-05-03 00:00:00");
  const std::string gone =
      add("office", "gone-office", "taupo", nullptr, false, true, "2026-05-03 00:00:00", "2026-05-03 00:00:00");
  add("agent", "orphan-agent", "taupo", gone.c_str(), false, false, "2026-05-03 00:00:00", "2026-05-03 00:00:00");

  const std::string doc = sitemapOf(db);
  // The agent under its office; its old scrape floored; the office's own scrape date.
  EXPECT_THAT(doc,
              ::testing::HasSubstr("<loc>https://example.test/property-managers/nelson/north-office/agent-7</loc>\n"
                                   "    <lastmod>2026-04-15</lastmod>\n    <changefreq>monthly</changefreq>\n"
                                   "    <priority>0.6</priority>\n  </url>\n"));
  EXPECT_THAT(doc, ::testing::HasSubstr("<loc>https://example.test/property-managers/nelson/north-office</loc>\n"
                                        "    <lastmod>2026-06-02</lastmod>\n"));
  // Nelson is a fixed city: listed once, by the fixed pages.
  EXPECT_EQ(count(doc, "<loc>https://example.test/property-managers/nelson</loc>"), 1u);
  // Kapiti Coast: once, as a city at 0.7, dated by the latest update of its profiles.
  EXPECT_EQ(count(doc, "<loc>https://example.test/property-managers/kapiti-coast</loc>"), 1u);
  EXPECT_THAT(doc, ::testing::HasSubstr("<loc>https://example.test/property-managers/kapiti-coast</loc>\n"
                                        "    <lastmod>2026-05-20</lastmod>\n    <changefreq>monthly</changefreq>\n"
                                        "    <priority>0.7</priority>\n"));
  // The city with the most profiles first.
  EXPECT_LT(doc.find("/property-managers/kapiti-coast</loc>"), doc.find("/property-managers/x&lt;y</loc>"));
  // Reserved characters escaped.
  EXPECT_THAT(doc, ::testing::HasSubstr("<loc>https://example.test/property-managers/x&lt;y/a&amp;b</loc>"));
  EXPECT_EQ(doc.find("a&b"), std::string::npos);
  EXPECT_EQ(doc.find("x<y"), std::string::npos);
  // Neither hidden nor opted out, nor under an opted-out office; no profile without a city.
  for (const char* absent : {"hidden-office", "gore", "gone-office", "orphan-agent", "no-city", "/unknown/"})
    EXPECT_EQ(doc.find(absent), std::string::npos) << absent;
  // The agent left out with its office still counts for its city (its own row is visible).
  EXPECT_EQ(count(doc, "<loc>https://example.test/property-managers/taupo</loc>"), 1u);
  // Six profiles listed: the office, its agent, three in Kapiti Coast and a&b.
  EXPECT_EQ(count(doc, "<priority>0.6</priority>\n  </url>"), 6u);
}

}  // namespace sitemapcases
