// The tenancy's latest activities as its overview shows them, as SQL.
#pragma once
#include <string_view>

namespace tenancy {

// The tenancy's five latest activities ($1 the tenancy, $2 the owner), newest first: read from the
// tenancy's activity index in that order, ties included, so that they cost five rows however long
// the tenancy's history.
inline constexpr std::string_view kRecentActivitySQL =
    "SELECT summary, created_at FROM activity_log WHERE tenancy_id = $1::uuid AND owner_id = "
    "$2::uuid ORDER BY created_at DESC, id LIMIT 5";

}  // namespace tenancy
