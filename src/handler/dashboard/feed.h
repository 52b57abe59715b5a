// The home page's recent activity: activity entries, communications and matched rent since the
// previous sign-in, newest first.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "runtime/clock.h"
#include "templates/dashboard/dashboard.h"

namespace jurisdiction {
class Zone;
}

namespace handler {

struct DashboardFeed {
  std::vector<html::FeedItem> Items;  // at most 20
  bool HasMore = false;               // more than 20 were found
};

// Since the owner's previous sign-in (the second newest login_events row), else the last 7 days;
// times in the owner's zone. Never fails: a failed read gives a shorter or empty feed.
DashboardFeed loadDashboardFeed(Handler& h, std::string_view ownerID);

// "Today, 9:05 AM", "Yesterday, 11:50 PM", "3 days ago, Friday" or, 7 or more days back,
// "5 Mar, Tuesday": t against now, both read in the zone, days counted between local dates.
std::string relativeTime(runtime::TimePoint t, runtime::TimePoint now, const jurisdiction::Zone& zone);

// The first n characters (code points) of a UTF-8 text, never splitting one.
std::string firstChars(std::string_view s, size_t n);

// "$1,250.00": cents with a dollar sign, thousands commas and always two decimals.
std::string rentAmount(std::int64_t cents);

}  // namespace handler
