// The tenancy inbox: the merged feed of a tenancy and the landlord's messages to the tenant.
#pragma once
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /app/tenancies/{id}/inbox
void UITenancyInboxPage(Handler& h, http::Request& req, http::Response& res);
// POST /app/tenancies/{id}/inbox/reply
void UITenancyInboxReply(Handler& h, http::Request& req, http::Response& res);

// Tells the other side of a tenancy that a message waits, with a button to where it can be read.
// One mail per message key; English texts. Failures are logged, never passed on.
void notifyNewTenancyMessage(Handler& h, std::string_view ownerID, std::string_view toEmail, std::string_view toName,
                             std::string_view propertyAddress, std::string_view ctaURL, std::string_view messageKey);

}  // namespace handler
