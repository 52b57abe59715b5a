// The public blog: the article list, the article page (retired addresses answer 301) and the
// read-depth beacon of the cloud edition.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "blog/catalogue.h"
#include "blog/reads.h"
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/public/blog.h"

namespace handler {

// GET /blog, /nz/blog, /au/blog
void UIBlogList(Handler& h, http::Request& req, http::Response& res);
// GET /blog/{slug}, /nz/blog/{slug}, /au/blog/{slug}
void UIBlogPost(Handler& h, http::Request& req, http::Response& res);
// GET /blog/{slug}/{n} (cloud edition): 204, and one blog_reads row through the writer's queue
// (none when the writer is null).
void UIBlogReadMilestone(Handler& h, blog::BlogReadsWriter* reads, http::Request& req, http::Response& res);

// The list's entries: every article, newest first, equal dates in catalogue order.
std::vector<html::BlogListItem> blogListItems(std::string_view locale);
// Up to three other articles sharing a tag, in catalogue order, available in the locale.
std::vector<html::BlogListItem> relatedArticles(const blog::BlogArticle& a, std::string_view locale);
// Where a retired slug goes: "/blog/<current>" with "?lang=<code>" when the request's lang
// normalises to a known locale; nothing for a slug that is not retired.
std::optional<std::string> legacyBlogLocation(std::string_view slug, std::string_view lang);

}  // namespace handler
