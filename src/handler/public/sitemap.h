// The main site's sitemap (cloud edition): the fixed public pages, every blog article, the
// property-manager directory's profile and city pages, and the entry pages of the property-manager
// site and the applicant portal. Built at most once an hour and kept in memory; above 50,000
// addresses it becomes a sitemap index with numbered parts.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "runtime/clock.h"

namespace handler {

struct SitemapArticle {
  std::string slug;
  std::string date;        // "YYYY-MM-DD" the article was published
  bool alternates = true;  // the article has translations
};
struct SitemapProfile {
  std::string slug, citySlug, kind, parentSlug;
  std::string lastmod;  // "YYYY-MM-DD"
};
struct SitemapCity {
  std::string slug;
  std::string lastmod;  // "YYYY-MM-DD"
};
struct SitemapInput {
  std::string domain;  // the application's domain
  std::vector<SitemapArticle> articles;
  std::vector<SitemapProfile> profiles;
  std::vector<SitemapCity> cities;
};

// The served documents: "/sitemap.xml" (the whole urlset, or the index when the addresses do not
// fit in one) and the index's parts "/sitemap-1.xml", "/sitemap-2.xml", ... (empty without index).
struct Sitemaps {
  std::string main;
  std::vector<std::string> parts;
  size_t urls = 0;
};

constexpr size_t kSitemapMaxURLs = 50000;  // the protocol's limit per file
constexpr std::string_view kSitemapFloorDate = "2026-04-15";

// The documents for these inputs; every value written into them is XML-escaped.
Sitemaps buildSitemaps(const SitemapInput& in, size_t maxURLs = kSitemapMaxURLs);

// The inputs read now: the blog catalogue and the directory's visible profiles and their cities
// (a failing directory query leaves its section out and is logged).
SitemapInput loadSitemapInput(Handler& h);

// The last built documents, rebuilt on a request once they are an hour old; one rebuild at a time
// (meanwhile other requests get the previous documents).
class SitemapCache {
 public:
  using Loader = std::function<SitemapInput()>;
  SitemapCache(Loader load, const runtime::Clock& clock, std::chrono::seconds maxAge = std::chrono::hours(1));
  std::shared_ptr<const Sitemaps> Get();

 private:
  Loader load_;
  const runtime::Clock& clock_;
  std::chrono::seconds maxAge_;
  std::mutex buildMu_;  // held by the one rebuild
  std::mutex mu_;       // guards current_ and builtAt_
  std::shared_ptr<const Sitemaps> current_;
  runtime::TimePoint builtAt_{};
};

// GET /sitemap.xml and GET /sitemap-{n}.xml from the cache: application/xml, public for an hour.
void UISitemapXML(SitemapCache& cache, http::Request& req, http::Response& res);

}  // namespace handler
