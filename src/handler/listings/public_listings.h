// The public side of a vacancy (cloud edition): the listings board of the listings host, a listed
// property's own page under /rent/{slug} and the visitor's viewing request from it.
#pragma once
#include <optional>
#include <string>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET / on the listings host: every listed property of a property-manager account with a subdomain.
void UIPublicListingsBoard(Handler& h, http::Request& req, http::Response& res);

// GET /rent/{slug}: the listed property's page; a slug of no listed property redirects (302) to the
// manager's vacancies on an account host and to the board on the listings host.
void UIPMPublicListing(Handler& h, http::Request& req, http::Response& res);

// POST /rent/{slug}/book: the viewing request, stored as an enquiry of the manager and then mailed.
void UIPMPublicBookViewing(Handler& h, http::Request& req, http::Response& res);

// The caps of the request's fields, in bytes.
inline constexpr std::size_t kBookingNameMax = 100, kBookingEmailMax = 254, kBookingPhoneMax = 40,
                             kBookingMessageMax = 2000;

}  // namespace handler
