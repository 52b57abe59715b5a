// The public site's own pages on the landlord router: the legal and policy documents, the FAQ
// and the switching page.
#pragma once
#include "handler/handler.h"
#include "http/router.h"

namespace server {

// GET /privacy, /terms, /security, /ethics, /complaints and /cdr-policy, each also under /nz and
// /au, in both editions.
void addLegalRoutes(http::Router& r, handler::Handler& h);
// GET /faq and /switch, each also under /nz and /au, in both editions.
void addLandingRoutes(http::Router& r, handler::Handler& h);
// The cloud's forms for visitors: GET and POST /contact and POST /waitlist, each also under /nz
// and /au, all behind the one contact limiter (the CSRF check covers the six posts). The
// self-hosted edition serves neither: nobody there would read what they store.
void addVisitorFormRoutes(http::Router& r, handler::Handler& h, const http::Middleware& limiter);
// The property-manager directory (cloud edition): the index, city and search pages, the page for
// managers, a listed manager's page and its thank-you page; the three posts (the enquiry about a
// firm, the sign-up, the enquiry to a listed manager) behind the one contact limiter.
void addPMDirectoryRoutes(http::Router& r, handler::Handler& h, const http::Middleware& limiter);

}  // namespace server
