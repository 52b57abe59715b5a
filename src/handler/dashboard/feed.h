// The home page's recent activity: activity entries, communications and matched rent since the
// previous sign-in, newest first.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "runtime/clock.h"
#include "templates/dashboard/dashboard.h"

namespace jurisdiction {
class Zone;
}
namespace store {
class Querier;
}

namespace handler {

struct DashboardFeed {
  std::vector<html::FeedItem> Items;  // at most 20
  bool HasMore = false;               // more than 20 were found
};

// Since the owner's previous sign-in (the second newest login_events row), else the last 7 days;
// times in the owner's zone. Never fails: a failed read gives a shorter or empty feed.
DashboardFeed loadDashboardFeed(Handler& h, std::string_view ownerID);
// The same feed read in the caller's owner scope, since previousSignIn (unset: the last 7 days
// before now); a failed read throws.
DashboardFeed readDashboardFeed(store::Querier& q, const std::optional<runtime::TimePoint>& previousSignIn,
                                runtime::TimePoint now, const jurisdiction::Zone& zone);
// The owner's previous sign-in ($1 the owner; one row, or none): the second newest login_events row.
const std::string& previousSignInSQL();
// readDashboardFeed's statement ($1 the owner, $2 the since point) and its since point, for a
// caller that sends it ahead (store::Querier::Prefetch).
const std::string& dashboardFeedSQL();
runtime::TimePoint dashboardFeedSince(const std::optional<runtime::TimePoint>& previousSignIn, runtime::TimePoint now);

// "Today, 9:05 AM", "Yesterday, 11:50 PM", "3 days ago, Friday" or, 7 or more days back,
// "5 Mar, Tuesday": t against now, both read in the zone, days counted between local dates.
std::string relativeTime(runtime::TimePoint t, runtime::TimePoint now, const jurisdiction::Zone& zone);

// The first n characters (code points) of a UTF-8 text, never splitting one.
std::string firstChars(std::string_view s, size_t n);

// "$1,250.00": cents with a dollar sign, thousands commas and always two decimals.
std::string rentAmount(std::int64_t cents);

}  // namespace handler
