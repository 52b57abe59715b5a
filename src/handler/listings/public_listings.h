// The public side of a vacancy (cloud edition): the listings board of the listings host, a listed
// property's own page under /rent/{slug} and the visitor's viewing request from it.
#pragma once
#include <optional>
#include <string>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/listings/public_listings.h"

namespace handler {

// GET / on the listings host: the listed properties of property-manager accounts with a subdomain,
// a page (?page=, from 1) at a time, and how many there are in all.
void UIPublicListingsBoard(Handler& h, http::Request& req, http::Response& res);

// GET /rent/{slug}: the listed property's page; a slug of no listed property redirects (302) to the
// manager's vacancies on an account host and to the board on the listings host.
void UIPMPublicListing(Handler& h, http::Request& req, http::Response& res);

// POST /rent/{slug}/book: the viewing request, stored as an enquiry of the manager and then mailed.
void UIPMPublicBookViewing(Handler& h, http::Request& req, http::Response& res);

// An owner's listed properties as cards, each with its first photo's link when the document store
// can make one: available soonest first, undated last, newest first among equals. exclude (when
// not empty) leaves that slug and every property without one out; limit 0 or less is 6. Any
// failure of the read gives no cards.
std::vector<html::ListingCard> loadOwnerActiveListings(Handler& h, std::string_view ownerID, std::string_view exclude,
                                                       int limit);

// The caps of the request's fields, in bytes.
inline constexpr std::size_t kBookingNameMax = 100, kBookingEmailMax = 254, kBookingPhoneMax = 40,
                             kBookingMessageMax = 2000;

}  // namespace handler
