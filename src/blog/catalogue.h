// The blog's article catalogue: the 47 articles the program carries, assembled once at start in
// their fixed order (the table in catalogue.cpp, the texts from assets/blog/<slug>.md), and the
// table of retired article addresses. Read without locks by the blog pages and the sitemap.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/clock.h"

namespace blog {

struct BlogArticle {
  std::string Slug;                                    // the address key: /blog/<Slug>
  std::string Title;                                   // English
  std::string Summary;                                 // English, one or two sentences
  std::string Author;                                  // the byline, the same on every article
  runtime::TimePoint PublishedAt;                      // midnight UTC of the publication date
  std::vector<std::string> Tags;                       // lower-case, hyphen-joined, in display order
  std::string Content;                                 // English body, an HTML fragment
  std::string TitleZH, SummaryZH, ContentZH;           // Chinese; no Chinese version when ContentZH is empty
  std::string TitleMI, SummaryMI, ContentMI;           // Māori; no Māori version when ContentMI is empty
  std::string AnswerLede, AnswerLedeZH, AnswerLedeMI;  // plain text; empty: no lede
  bool DualAudience = false;                           // speaks to tenants as well as landlords
};

// The byline every article carries unless BLOG_BYLINE names another.
inline constexpr std::string_view kDefaultBlogByline = "Sam Whitcombe";

// Builds the catalogue with this byline ("" keeps the default). The first of this call and the
// first BlogArticles() decides; the process entry calls it before serving.
void InitBlogArticles(std::string_view byline);
// The 47 articles in catalogue order (group order, not date order). Never changes once built.
const std::vector<BlogArticle>& BlogArticles();

// The article whose slug equals the text byte for byte (no case folding, no trimming); null when none.
const BlogArticle* FindBlogArticle(std::string_view slug);
// The current slug of a retired one; nothing for any other text.
std::optional<std::string_view> LegacyBlogRedirect(std::string_view slug);

// Title, summary and body in a locale: the Chinese or Māori three when that body is present, else
// the English three (taken as one unit, decided by the body alone).
struct BlogVariant {
  std::string_view Title, Summary, Content;
};
BlogVariant blogVariant(const BlogArticle& a, std::string_view locale);
// The answer lede in a locale, chosen on its own; "" when the article has none.
std::string_view blogLede(const BlogArticle& a, std::string_view locale);
// Whether a reader in this locale gets the article in a language they chose: every article in
// "en"; in "zh-cn" and "mi" its translation, or its English text when it has none (the page then
// shows English); in any other locale none.
bool AvailableIn(const BlogArticle& a, std::string_view locale);
// Whether the article has a Chinese or a Māori body (the sitemap's language alternates).
bool HasTranslations(const BlogArticle& a);

// Date forms, English month names in every locale: "10 April 2026", "10 Apr 2026", "2026-04-10".
std::string blogLongDate(runtime::TimePoint t);
std::string blogShortDate(runtime::TimePoint t);
std::string blogSitemapDate(runtime::TimePoint t);

}  // namespace blog
