// The tenancy overview: GET /app/tenancies/{id} and /app/tenancies/{id}/summary.
#pragma once
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// The tenancy's five latest activities ($1 the tenancy, $2 the owner), newest first, as its
// overview shows them: read from the tenancy's activity index in that order, ties included, so
// that they cost five rows however long the tenancy's history.
inline constexpr std::string_view kTenancyRecentActivitySQL =
    "SELECT summary, created_at FROM activity_log WHERE tenancy_id = $1::uuid AND owner_id = "
    "$2::uuid ORDER BY created_at DESC, id LIMIT 5";

// The tenancy's rent position from the rent ledger, the five latest periods, the twelve-month
// chart, the market comparison, bonds, reminders, checklist, maintenance, activity (times in the
// owner's zone) and documents; for a draft the state of its agreement. Only reads.
void UITenancySummary(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
