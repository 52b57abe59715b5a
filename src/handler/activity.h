// The owner's activity log and the owner's jurisdiction, shared by every feature.
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/context.h"

namespace jurisdiction {
struct Config;
}
namespace store {
class Querier;
}

namespace handler {

// Records one activity_log row in the owner's scope. The actor is the request's acting-as user
// when set (none for a share-link visitor, "share:..."), else the owner; ctx may be null for
// background work. Empty ids are stored as NULL. A failure is logged, never passed on.
void logActivity(Handler& h, const http::RequestContext* ctx, std::string_view ownerID, std::string_view tenancyID,
                 std::string_view propertyID, std::string_view action, std::string_view summary);

// The same entry written inside the caller's transaction q, so that it commits or rolls back with
// the write it records (a crash can leave neither without the other). The statement names ownerID,
// so q may be the owner's scope or the operator scope. A failure throws and undoes the write.
void logActivityTx(store::Querier& q, const http::RequestContext* ctx, std::string_view ownerID,
                   std::string_view tenancyID, std::string_view propertyID, std::string_view action,
                   std::string_view summary);

// The owner's rule record; New Zealand when the owner is missing, the read fails or the code is unknown.
const jurisdiction::Config& ownerJurisdiction(Handler& h, std::string_view ownerID);

// Today's date ("YYYY-MM-DD") in the owner's jurisdiction: the day every current-tenancy test
// (tenancy::CurrentTenancySQL) is made against, in lists, pages, the API and property removal.
std::string ownerToday(Handler& h, std::string_view ownerID);
// ownerToday of the request's account (ctx.ownerID) from the jurisdiction its session's read left
// in the context, without reading the owner again; read as ownerToday where the context has none.
std::string accountToday(Handler& h, const http::RequestContext& ctx);
// Today's date in a property's jurisdiction (its country and state): the day a date about that
// property, or a tenancy of it, is stated on.
std::string propertyToday(const Handler& h, std::string_view country, std::string_view state);

}  // namespace handler
