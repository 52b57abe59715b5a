// The activity log pages: the account's activity with its filters and a tenancy's communications
// tab (its activity merged with its communications log).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "runtime/clock.h"
#include "store/store.h"

namespace jurisdiction {
class Zone;
}

namespace handler {

// GET /app/activity?tenancy_id=&property_id=&actor_id=: the newest 200 entries; each filter
// applies only when it is a well-formed id.
void UIActivityList(Handler& h, http::Request& req, http::Response& res);
// GET /app/tenancies/{id}/activity: the tenancy's newest 100 activity and communications entries;
// 404 for a malformed id and for a tenancy that is not the owner's.
void UITenancyActivity(Handler& h, http::Request& req, http::Response& res);

// The filters of the activity list in a fixed order (tenancy, property, actor), each only when it
// is a well-formed id: " AND a.tenancy_id = $1::uuid ..." numbered from $1, with its arguments.
struct ActivityFilters {
  std::string sql;
  std::vector<store::Arg> args;
};
ActivityFilters activityFilters(std::string_view tenancyID, std::string_view propertyID, std::string_view actorID);

// "5 Mar 2025 14:07": the moment's local day, month, year and 24-hour time in the zone.
std::string activityMoment(runtime::TimePoint t, const jurisdiction::Zone& zone);

}  // namespace handler
