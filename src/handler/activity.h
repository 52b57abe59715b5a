// The owner's activity log and the owner's jurisdiction, shared by every feature.
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/context.h"

namespace jurisdiction {
struct Config;
}

namespace handler {

// Records one activity_log row in the owner's scope. The actor is the request's acting-as user
// when set (none for a share-link visitor, "share:..."), else the owner; ctx may be null for
// background work. Empty ids are stored as NULL. A failure is logged, never passed on.
void logActivity(Handler& h, const http::RequestContext* ctx, std::string_view ownerID, std::string_view tenancyID,
                 std::string_view propertyID, std::string_view action, std::string_view summary);

// The owner's rule record; New Zealand when the owner is missing, the read fails or the code is unknown.
const jurisdiction::Config& ownerJurisdiction(Handler& h, std::string_view ownerID);

// Today's date ("YYYY-MM-DD") in the owner's jurisdiction: the day every current-tenancy test
// (tenancy::CurrentTenancySQL) is made against, in lists, pages, the API and property removal.
std::string ownerToday(Handler& h, std::string_view ownerID);

}  // namespace handler
