// The blog's handlers: list, article page with its retired addresses, and the milestone beacon.
#include "handler/public/blog.h"

#include <algorithm>

#include "blog/reads.h"
#include "handler/auth/google.h"
#include "handler/helpers.h"
#include "i18n/negotiate.h"
#include "templates/helpers.h"

namespace handler {

// Turns the article catalogue into a list page and article pages, and counts how far articles are
// read. An article request first tries legacyBlogLocation, then the catalogue, and falls back to a
// redirect to the list; only a found article is drawn, together with the entries relatedArticles
// picks. Titles, summaries and content go through blogVariant, so the request's locale decides the
// wording. The milestone handler draws no page: it answers 204 and queues one entry for the reads
// writer.
std::vector<html::BlogListItem> blogListItems(std::string_view locale) {
  const auto& all = blog::BlogArticles();
  std::vector<const blog::BlogArticle*> sorted;
  sorted.reserve(all.size());
  for (const auto& a : all) sorted.push_back(&a);
  std::stable_sort(sorted.begin(), sorted.end(), [](const blog::BlogArticle* x, const blog::BlogArticle* y) {
    return x->PublishedAt > y->PublishedAt;
  });
  std::vector<html::BlogListItem> items;
  items.reserve(sorted.size());
  for (const auto* a : sorted) {
    auto v = blog::blogVariant(*a, locale);
    items.push_back(
        {a->Slug, std::string(v.Title), std::string(v.Summary), blog::blogLongDate(a->PublishedAt), a->Tags});
  }
  return items;
}

std::vector<html::BlogListItem> relatedArticles(const blog::BlogArticle& a, std::string_view locale) {
  std::vector<html::BlogListItem> out;
  for (const auto& other : blog::BlogArticles()) {
    // The walk stops at three matches, so catalogue order, not date, decides which related
    // articles are shown.
    if (out.size() == 3) break;
    if (other.Slug == a.Slug || !blog::AvailableIn(other, locale)) continue;
    bool shared = std::any_of(other.Tags.begin(), other.Tags.end(), [&](const std::string& t) {
      return std::find(a.Tags.begin(), a.Tags.end(), t) != a.Tags.end();
    });
    if (!shared) continue;
    out.push_back({other.Slug,
                   std::string(blog::blogVariant(other, locale).Title),
                   "",
                   blog::blogShortDate(other.PublishedAt),
                   {}});
  }
  return out;
}

std::optional<std::string> legacyBlogLocation(std::string_view slug, std::string_view lang) {
  auto to = blog::LegacyBlogRedirect(slug);
  if (!to) return std::nullopt;
  std::string loc = "/blog/" + std::string(*to);
  // Only a known locale code travels on: the raw value reached the Location header before.
  if (std::string code = i18n::normalizeLocale(lang); !code.empty()) loc += "?lang=" + code;
  return loc;
}

void UIBlogList(Handler&, http::Request& req, http::Response& res) {
  auto items = blogListItems(html::locale(req.ctx));
  render(res, req, [&](html::Html& p) { html::BlogListPage(p, req.ctx, items); });
}

void UIBlogPost(Handler& h, http::Request& req, http::Response& res) {
  const std::string slug = req.Param("slug");
  // Retired slugs are looked up before the catalogue, because the fallback below would send them
  // to the list instead of their current article.
  if (auto loc = legacyBlogLocation(slug, req.Query("lang"))) {
    res.Redirect(*loc, 301);
    return;
  }
  const blog::BlogArticle* a = blog::FindBlogArticle(slug);
  if (!a) {
    res.Redirect("/blog", 301);
    return;
  }
  const std::string locale = html::locale(req.ctx);
  auto v = blog::blogVariant(*a, locale);
  html::BlogPostData d;
  d.Slug = a->Slug;
  d.Title = v.Title;
  d.Summary = v.Summary;
  d.Author = a->Author;
  d.Date = blog::blogLongDate(a->PublishedAt);
  d.ISODate = blog::blogSitemapDate(a->PublishedAt);
  for (const auto& t : a->Tags) {
    const std::string key = "blog.tag." + t;
    std::string label = html::T(req.ctx, key);
    // T hands back the key itself when it has no text for it. A tag "tax" without a translation
    // comes back as "blog.tag.tax", and the page then shows plain "tax".
    d.Tags.push_back(label == key ? t : label);
  }
  d.Content = html::SafeHtml::Trusted(std::string(v.Content));
  d.AnswerLede = blog::blogLede(*a, locale);
  // Built without the /nz or /au prefix, so the regional addresses of an article all name one
  // canonical page.
  d.CanonicalURL = "https://" + html::settings().PublicSiteDomain + "/blog/" + a->Slug;
  d.RelatedArticles = relatedArticles(*a, locale);
  d.DualAudience = a->DualAudience;
  auto aud = req.Cookie("tb_aud");
  d.ShowAudienceSurvey = !aud || aud->empty();
  d.GoogleSignIn = googleSignInConfigured(h);
  render(res, req, [&](html::Html& p) { html::BlogPostPage(p, req.ctx, d); });
}

void UIBlogReadMilestone(Handler& h, blog::BlogReadsWriter* reads, http::Request& req, http::Response& res) {
  const int n = blog::ParseBlogMilestone(req.Param("n"));
  if (n == 0) {
    res.Error("404 page not found", 404);
    return;
  }
  // Set before the null check, so the beacon gets the same 204 whether or not a writer is there.
  res.status = 204;
  if (!reads) return;
  const std::string slug = req.Param("slug");
  // The clock is read once: the day inside the hash and the time of the entry then agree, even
  // around midnight.
  const auto now = h.clock().Now();
  const std::string address = blog::BlogReadAddress(req.ctx.clientIP.empty() ? req.RemoteIP() : req.ctx.clientIP);
  reads->Enqueue({slug, n, blog::BlogReadHash(address, blog::NZDay(now), slug), now});
}

}  // namespace handler
