// The public landing pages: the country home pages, the FAQ and the switching page; and the
// client's address and country, which other features read as well.
#pragma once
#include <string>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /nz/ (cloud) and /au/: the home page of the request's jurisdiction.
void UIHomePage(Handler& h, http::Request& req, http::Response& res);
// GET /faq, /nz/faq, /au/faq: the Australian FAQ for an Australian jurisdiction, else the New Zealand one.
void UIFAQPage(Handler& h, http::Request& req, http::Response& res);
// GET /switch, /nz/switch, /au/switch.
void UISwitchPage(Handler& h, http::Request& req, http::Response& res);

// The client's address without a port, as the chain start decided it (forwarding headers only
// from trusted proxies); the connection's address when the chain start did not run.
std::string clientIP(const http::Request& req);
// The ISO country of clientIP in the country database of the handler's geo-blocker; "" without
// one or without a match.
std::string viewerCountry(const Handler& h, const http::Request& req);

}  // namespace handler
