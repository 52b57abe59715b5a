// The public site's own pages on the landlord router: the legal and policy documents, the FAQ,
// the switching page and the blog.
#pragma once
#include <memory>

#include "blog/reads.h"
#include "handler/handler.h"
#include "http/router.h"

namespace server {

// GET /privacy, /terms, /security, /ethics, /complaints and /cdr-policy, each also under /nz and
// /au, in both editions.
void addLegalRoutes(http::Router& r, handler::Handler& h);
// GET /faq and /switch, each also under /nz and /au, in both editions; and the blog
// (addBlogRoutes, its writer of read-depth rows in the cloud edition).
void addLandingRoutes(http::Router& r, handler::Handler& h);
// GET /blog and /blog/{slug}, each also under /nz and /au, in both editions; with a writer of
// read-depth rows (the cloud edition) also GET /blog/{slug}/{n}, which has no /nz or /au form.
// The route owns the writer: it stops, after writing what is queued, with the router. Builds the
// article catalogue first, with the byline of the BLOG_BYLINE setting of the environment.
void addBlogRoutes(http::Router& r, handler::Handler& h, std::shared_ptr<blog::BlogReadsWriter> reads);
// The cloud's forms for visitors: GET and POST /contact and POST /waitlist, each also under /nz
// and /au, all behind the one contact limiter (the CSRF check covers the six posts). The
// self-hosted edition serves neither: nobody there would read what they store.
void addVisitorFormRoutes(http::Router& r, handler::Handler& h, const http::Middleware& limiter);
// The property-manager directory (cloud edition): the index, city and search pages, the page for
// managers, a listed manager's page and its thank-you page; the three posts (the enquiry about a
// firm, the sign-up, the enquiry to a listed manager) behind the one contact limiter.
void addPMDirectoryRoutes(http::Router& r, handler::Handler& h, const http::Middleware& limiter);
// The cloud's sitemap: GET /sitemap.xml and the parts of an index, /sitemap-1.xml and on, from
// one cache built at most once an hour.
void addSitemapRoutes(http::Router& r, handler::Handler& h);

}  // namespace server
