// The two lists of prospective landlords (cloud edition): the public waitlist and the Australian
// landlord leads.
#pragma once
#include <string>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// POST /waitlist, /nz/waitlist, /au/waitlist: stores the address (lower case, trimmed, at most 254
// bytes, of the waitlist's address pattern) with its demo wish, keeping the first sign-up's
// address, and in the cloud one from the Australian site also as an Australian landlord lead;
// answers the home page of the request's country whatever happened, so a robot learns nothing.
void UIWaitlistSignup(Handler& h, http::Request& req, http::Response& res);

// The address pattern of the waitlist: letters, digits and ._%+- before the "@", letters, digits,
// dots and hyphens after it, ending in a dot and two or more letters.
bool waitlistEmailOK(std::string_view email);

struct AULandlordLead {
  std::string email, fullName, source;
  std::string profileShareID;  // empty: none
  std::string ip, userAgent, stateCode, city;
};
// Records (or refreshes) an Australian landlord lead, one row per lower-cased address: a stored
// name is kept, state, city and share are kept when the new ones are empty, source, address and
// browser are the new ones. An address that isValidEmail refuses stores nothing. Never throws:
// a failure is logged. Nothing in the self-hosted edition.
void captureAULandlordWaitlist(Handler& h, const AULandlordLead& lead);

}  // namespace handler
