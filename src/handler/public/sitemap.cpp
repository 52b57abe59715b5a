// The main site's sitemap: the documents built from their inputs, the inputs read from the blog
// catalogue and the directory, and the hourly cache behind the two routes.
#include "handler/public/sitemap.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "blog/catalogue.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {

// The views point at string literals, so a page can be copied freely. Priority is text because it
// is written out exactly as listed.
struct FixedPage {
  std::string_view path, changefreq, priority;
};

// The order here is the order in the document. The array's length is part of its type, so adding
// or removing a page means changing 28 too, and the layout test counts on the same number. A new
// city page also belongs in kFixedCities, otherwise the directory would list that city a second
// time.
constexpr std::array<FixedPage, 28> kFixedPages = {{
    {"/nz/", "weekly", "1.0"},
    {"/faq", "monthly", "0.8"},
    {"/switch", "monthly", "0.8"},
    {"/contact", "monthly", "0.6"},
    {"/security", "monthly", "0.7"},
    {"/ethics", "monthly", "0.8"},
    {"/privacy", "monthly", "0.5"},
    {"/terms", "monthly", "0.3"},
    {"/blog", "weekly", "0.8"},
    {"/integrations/xero", "monthly", "0.8"},
    {"/self-hosted", "monthly", "0.9"},
    {"/self-hosted/setup", "monthly", "0.7"},
    {"/self-hosted/download", "monthly", "0.8"},
    {"/property-managers", "weekly", "0.9"},
    {"/property-managers/for-managers", "monthly", "0.7"},
    {"/property-managers/auckland", "weekly", "0.8"},
    {"/property-managers/wellington", "weekly", "0.8"},
    {"/property-managers/christchurch", "weekly", "0.8"},
    {"/property-managers/hamilton", "monthly", "0.7"},
    {"/property-managers/tauranga", "monthly", "0.7"},
    {"/property-managers/dunedin", "monthly", "0.7"},
    {"/property-managers/napier-hastings", "monthly", "0.6"},
    {"/property-managers/nelson", "monthly", "0.6"},
    {"/au/", "weekly", "0.9"},
    {"/au/faq", "monthly", "0.7"},
    {"/au/contact", "monthly", "0.5"},
    {"/au/privacy", "monthly", "0.5"},
    {"/au/terms", "monthly", "0.3"},
}};

// The cities the fixed pages already list.
constexpr std::array<std::string_view, 8> kFixedCities = {"auckland", "wellington", "christchurch",    "hamilton",
                                                          "tauranga", "dunedin",    "napier-hastings", "nelson"};

// Locale, hreflang and the address suffix of each language alternate.
constexpr std::array<std::array<std::string_view, 2>, 3> kAlternates = {{
    {"en-NZ", ""},
    {"zh-Hans-NZ", "?lang=zh-cn"},
    {"mi", "?lang=mi"},
}};

// Works byte by byte, so UTF-8 text passes through unchanged. Each input character is looked at
// once, so the ampersand of an entity just written is not escaped again: "a&b" becomes "a&amp;b".
void appendEscaped(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
}

// The later of a date and the floor, both "YYYY-MM-DD" (text order is date order).
std::string_view floored(std::string_view date) { return date < kSitemapFloorDate ? kSitemapFloorDate : date; }

// The path is put together per entry and so is owned. The three views must point at constants or
// into the SitemapInput, which has to outlive the entries.
struct Entry {
  std::string base, path;
  std::string_view lastmod, changefreq, priority;  // lastmod "" for none
  bool alternates = false;
};

void writeEntry(std::string& out, const Entry& e) {
  out += "  <url>\n    <loc>";
  appendEscaped(out, e.base);
  appendEscaped(out, e.path);
  out += "</loc>\n";
  // An empty date drops the whole element instead of writing an empty one.
  if (!e.lastmod.empty()) {
    out += "    <lastmod>";
    appendEscaped(out, e.lastmod);
    out += "</lastmod>\n";
  }
  // Change frequency and priority go out unescaped, as they come from literals in this file and
  // hold no reserved character.
  out.append("    <changefreq>").append(e.changefreq).append("</changefreq>\n");
  out.append("    <priority>").append(e.priority).append("</priority>\n");
  // Each alternate is the same address plus a language suffix. The suffix follows the path
  // directly, so a path with a query of its own would not fit here. The x-default link repeats the
  // plain address, the same one as en-NZ.
  if (e.alternates) {
    for (const auto& [hreflang, suffix] : kAlternates) {
      out.append("    <xhtml:link rel=\"alternate\" hreflang=\"").append(hreflang).append("\" href=\"");
      appendEscaped(out, e.base);
      appendEscaped(out, e.path);
      out.append(suffix).append("\"/>\n");
    }
    out += "    <xhtml:link rel=\"alternate\" hreflang=\"x-default\" href=\"";
    appendEscaped(out, e.base);
    appendEscaped(out, e.path);
    out += "\"/>\n";
  }
  out += "  </url>\n";
}

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr std::string_view kURLSetStart =
    "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\" xmlns:xhtml=\"http://www.w3.org/1999/xhtml\">\n";
constexpr std::string_view kURLSetEnd = "</urlset>\n";

}  // namespace

// Collects all addresses in one list first, then decides between a single urlset and an index, so
// the split depends only on the final count. The list's order is fixed pages, articles, profiles,
// cities, entry pages.
Sitemaps buildSitemaps(const SitemapInput& in, size_t maxURLs) {
  // Zero means the default limit. Left at zero, the loop that cuts the parts would never advance.
  if (maxURLs == 0) maxURLs = kSitemapMaxURLs;
  const std::string site = "https://" + in.domain;
  std::vector<Entry> entries;
  // The 5 stands for the entry pages added at the end. Skipped profiles and cities only leave some
  // of the reserved room unused.
  entries.reserve(kFixedPages.size() + in.articles.size() + in.profiles.size() + in.cities.size() + 5);
  for (const FixedPage& p : kFixedPages)
    entries.push_back({site, std::string(p.path), kSitemapFloorDate, p.changefreq, p.priority, true});
  // An empty date sorts before the floor and so becomes the floor date. The same holds for
  // profiles and cities below, which leaves the entry pages as the only ones without a date.
  for (const SitemapArticle& a : in.articles)
    entries.push_back({site, "/blog/" + a.slug, floored(a.date), "monthly", "0.7", a.alternates});
  for (const SitemapProfile& p : in.profiles) {
    // A profile without a city has no page to link to.
    if (p.citySlug.empty() || p.slug.empty()) continue;
    std::string path = "/property-managers/" + p.citySlug + "/";
    // Only an agent with a known office gets the extra level: agent-7 of north-office in nelson
    // becomes /property-managers/nelson/north-office/agent-7. An agent without an office sits
    // directly under the city, as an office does.
    if (p.kind == "agent" && !p.parentSlug.empty()) path += p.parentSlug + "/";
    entries.push_back({site, path + p.slug, floored(p.lastmod), "monthly", "0.6", false});
  }
  for (const SitemapCity& c : in.cities) {
    if (c.slug.empty()) continue;
    bool fixed = false;
    // A city among the fixed pages is skipped here whatever its date, since it already has its
    // entry with its own priority.
    for (std::string_view f : kFixedCities) fixed = fixed || f == c.slug;
    if (fixed) continue;
    entries.push_back({site, "/property-managers/" + c.slug, floored(c.lastmod), "monthly", "0.7", false});
  }
  const std::string pm = "https://pm." + in.domain, apply = "https://apply." + in.domain;
  entries.push_back({pm, "/", "", "weekly", "0.9", false});
  entries.push_back({pm, "/register", "", "monthly", "0.7", false});
  entries.push_back({apply, "/", "", "weekly", "0.9", true});
  entries.push_back({apply, "/apply/login", "", "monthly", "0.6", true});
  entries.push_back({apply, "/apply/register", "", "monthly", "0.7", true});

  Sitemaps out;
  out.urls = entries.size();
  // Writes the entries from the first index up to, but not including, the second as one complete
  // document. The size reserved is a rough guess, and the string grows past it when needed.
  auto urlset = [&](size_t from, size_t to) {
    std::string doc;
    doc.reserve((to - from) * 200 + 256);
    doc.append(kDeclaration).append(kURLSetStart);
    for (size_t i = from; i < to; ++i) writeEntry(doc, entries[i]);
    doc.append(kURLSetEnd);
    return doc;
  };
  // A list of exactly maxURLs entries still fits one document: 50,000 give a plain urlset, 50,001
  // give an index with parts of 50,000 and 1.
  if (entries.size() <= maxURLs) {
    out.main = urlset(0, entries.size());
    return out;
  }
  out.main.append(kDeclaration).append("<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n");
  // Part numbers start at 1 while the vector starts at 0, so number n is parts[n - 1].
  // UISitemapXML relies on the same shift.
  for (size_t from = 0, n = 1; from < entries.size(); from += maxURLs, ++n) {
    out.parts.push_back(urlset(from, std::min(entries.size(), from + maxURLs)));
    out.main += "  <sitemap>\n    <loc>";
    appendEscaped(out.main, site + "/sitemap-" + std::to_string(n) + ".xml");
    out.main += "</loc>\n  </sitemap>\n";
  }
  out.main += "</sitemapindex>\n";
  return out;
}

// The two directory queries fail separately: each catch empties its own section, so rows read
// before the failure are not published as if they were the full list. The articles stay in either
// case.
SitemapInput loadSitemapInput(Handler& h) {
  SitemapInput in;
  in.domain = h.cfg().AppDomain;
  for (const blog::BlogArticle& a : blog::BlogArticles())
    in.articles.push_back({a.Slug, blog::blogSitemapDate(a.PublishedAt), blog::HasTranslations(a)});
  // Keeps the first ten characters, the date, and gives an empty string for a missing time.
  auto date = [](const std::optional<store::TimePoint>& t) { return t ? store::FormatTime(*t).substr(0, 10) : ""; };
  // The visible profiles, each agent under its office when the office is visible too.
  try {
    // The join is a left join so that offices and agents without a parent stay in. If parent_id
    // matches no row, o.hidden is null, the comparison is not true and the agent drops out, just
    // as it does under a hidden office.
    auto rows = h.DB->QueryNoRLS(
        "SELECT a.slug, a.city_slug, COALESCE(a.last_scraped_at, a.updated_at), a.kind, COALESCE(o.slug, '') "
        "FROM public_pm_profiles a LEFT JOIN public_pm_profiles o ON o.id = a.parent_id "
        "WHERE a.hidden = false AND a.opted_out_at IS NULL "
        "AND (a.parent_id IS NULL OR (o.hidden = false AND o.opted_out_at IS NULL)) "
        "ORDER BY a.kind, COALESCE(a.last_scraped_at, a.updated_at) DESC, a.slug");
    while (rows.Next()) {
      // Columns that may be null are read into optionals. The parent slug needs none because the
      // query turns its null into an empty string, which buildSitemaps takes as no office.
      std::optional<std::string> slug, city, kind;
      std::optional<store::TimePoint> seen;
      SitemapProfile p;
      rows.Scan(slug, city, seen, kind, p.parentSlug);
      p.slug = slug.value_or("");
      p.citySlug = city.value_or("");
      p.kind = kind.value_or("");
      p.lastmod = date(seen);
      in.profiles.push_back(std::move(p));
    }
  } catch (const std::exception& e) {
    in.profiles.clear();
    logging::Warn("sitemap: directory profiles left out", {{"err", e.what()}});
  }
  // The directory's cities, the most profiles first.
  try {
    // Counts each visible profile by its own row, without looking at its office, so an agent left
    // out above can still bring its city into the list.
    auto rows = h.DB->QueryNoRLS(
        "SELECT city_slug, MAX(last_scraped_at), MAX(updated_at) FROM public_pm_profiles "
        "WHERE hidden = false AND opted_out_at IS NULL AND city_slug IS NOT NULL AND city_slug <> '' "
        "GROUP BY city_slug ORDER BY COUNT(*) DESC, city_slug");
    while (rows.Next()) {
      SitemapCity c;
      std::optional<store::TimePoint> scraped, updated;
      rows.Scan(c.slug, scraped, updated);
      // Takes the later of both dates, and an empty one loses to a real one. Scraped 2026-01-01
      // and updated 2026-05-20 gives 2026-05-20, whereas a profile's own date prefers the scrape.
      c.lastmod = std::max(date(scraped), date(updated));
      in.cities.push_back(std::move(c));
    }
  } catch (const std::exception& e) {
    in.cities.clear();
    logging::Warn("sitemap: directory cities left out", {{"err", e.what()}});
  }
  return in;
}

SitemapCache::SitemapCache(Loader load, const runtime::Clock& clock, std::chrono::seconds maxAge)
    : load_(std::move(load)), clock_(clock), maxAge_(maxAge) {}

// Where both locks are held, buildMu_ is taken before mu_. mu_ is not held while load_ runs, so a
// slow load does not stop readers from fetching the current documents. The shared pointer keeps a
// caller's documents alive after they are replaced.
std::shared_ptr<const Sitemaps> SitemapCache::Get() {
  std::shared_ptr<const Sitemaps> cur;
  {
    std::lock_guard lock(mu_);
    if (current_ && clock_.Now() - builtAt_ < maxAge_) return current_;
    cur = current_;
  }
  // Stale or never built: one request rebuilds; the others keep serving the old documents (and
  // only wait when there are none yet).
  std::unique_lock build(buildMu_, std::try_to_lock);
  if (!build.owns_lock()) {
    if (cur) return cur;
    build.lock();
    // The build just waited for has normally filled current_. If it threw, current_ is still empty
    // and this request goes on to build, already holding buildMu_.
    std::lock_guard lock(mu_);
    if (current_) return current_;
  }
  {
    std::lock_guard lock(mu_);
    // Another request may have finished a rebuild between the first age check and the moment
    // buildMu_ was taken. Without this second look the documents would be built twice in a row.
    if (current_ && clock_.Now() - builtAt_ < maxAge_) return current_;
  }
  // If the load throws, current_ and builtAt_ are untouched and the locks are released, so the
  // next stale request tries again.
  auto built = std::make_shared<const Sitemaps>(buildSitemaps(load_()));
  std::lock_guard lock(mu_);
  current_ = built;
  // The age counts from the end of the build, not from its start.
  builtAt_ = clock_.Now();
  return current_;
}

void UISitemapXML(SitemapCache& cache, http::Request& req, http::Response& res) {
  // Holding the shared pointer keeps body valid until it is copied, even if another request swaps
  // the documents meanwhile.
  std::shared_ptr<const Sitemaps> s = cache.Get();
  const std::string* body = nullptr;
  std::string_view path = req.path;
  if (path == "/sitemap.xml") {
    body = &s->main;
  } else if (path.starts_with("/sitemap-") && path.ends_with(".xml")) {
    // 9 is the length of "/sitemap-" and 13 adds the 4 of ".xml". "/sitemap-12.xml" has 15
    // characters, which leaves the 2 of "12". Prefix and suffix cannot overlap, so the subtraction
    // does not go below zero.
    std::string_view n = path.substr(9, path.size() - 13);
    size_t i = 0;
    // Refusing a leading zero gives each part a single address, so "/sitemap-01.xml" is not found.
    // At most six digits keep the number far from overflowing.
    bool digits = !n.empty() && n.size() < 7 && n.front() != '0';
    for (char c : n) {
      digits = digits && c >= '0' && c <= '9';
      if (digits) i = i * 10 + static_cast<size_t>(c - '0');
    }
    // Without an index parts is empty, so any numbered address ends in the 404 below.
    if (digits && i >= 1 && i <= s->parts.size()) body = &s->parts[i - 1];
  }
  if (!body) {
    res.Error("404 page not found", 404);
    return;
  }
  res.headers.Set("Content-Type", "application/xml; charset=utf-8");
  res.headers.Set("Cache-Control", "public, max-age=3600");
  res.status = 200;
  res.body = *body;
}

}  // namespace handler
