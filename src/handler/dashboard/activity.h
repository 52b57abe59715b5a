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

// GET /app/activity?tenancy_id=&property_id=&actor_id=&before=: the newest kActivityPageSize
// entries, or those older than the `before` cursor, newest first; each filter applies only when it
// is a well-formed id, and a malformed cursor is ignored.
inline constexpr int kActivityPageSize = 50;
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

// The cursor of an older page of the activity list: the last entry shown, as its stored creation
// time and id ("<time>|<id>"); empty (false) for a text that is not one.
struct ActivityCursor {
  std::string createdAt, id;
  explicit operator bool() const { return !id.empty(); }
};
ActivityCursor activityCursor(std::string_view text);

// "5 Mar 2025 14:07": the moment's local day, month, year and 24-hour time in the zone.
std::string activityMoment(runtime::TimePoint t, const jurisdiction::Zone& zone);

}  // namespace handler
