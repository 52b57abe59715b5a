// The public blog's pages: the navigation bar and hero strip, the article list, and the article
// page with its structured data, audience survey, calls to action, read-depth beacon hooks,
// related articles and share strip. Scripts live in /static/blog.js.
#pragma once
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

void blogNav(Html& h, const http::RequestContext& ctx);
void blogHero(Html& h, const http::RequestContext& ctx);

struct BlogListItem {
  std::string Slug;
  std::string Title;
  std::string Summary;
  std::string Date;  // "10 April 2026" on the list, "10 Apr 2026" in related links
  std::vector<std::string> Tags;
};

void BlogListPage(Html& h, const http::RequestContext& ctx, const std::vector<BlogListItem>& items);

struct BlogPostData {
  std::string Slug;
  std::string Title;
  std::string Summary;
  std::string Author;
  std::string Date;               // long form
  std::string ISODate;            // "YYYY-MM-DD", for the structured data
  std::vector<std::string> Tags;  // display labels
  SafeHtml Content;               // the catalogue's body, inserted as it is
  std::string AnswerLede;
  std::string CanonicalURL;  // https://<public site>/blog/<slug>
  std::vector<BlogListItem> RelatedArticles;
  bool DualAudience = false;
  bool ShowAudienceSurvey = false;
  // The survey's follow-up offers "Continue with Google" (only where Google sign-in works).
  bool GoogleSignIn = false;
};

// The structured-data script element: one BlogPosting object, members in byte order at every
// level, "<", ">", "&", U+2028 and U+2029 escaped so no value can end the element.
std::string blogJSONLD(const BlogPostData& d);

void BlogPostPage(Html& h, const http::RequestContext& ctx, const BlogPostData& d);

}  // namespace html
