// The counts that guard the service kept in the database, where every node of the cloud edition
// sees the same ones: the rate limits (rate_limit_counters) and the spent anti-spam tokens
// (antispam_spent_tokens). The self-hosted edition, one process, keeps them in memory instead
// (ProcessLimits, antispam::ProcessSpentTokens).
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "antispam/antispam.h"
#include "middleware/ratelimit.h"
#include "runtime/clock.h"

namespace store {
class Store;
}

namespace middleware {

// Each key's count runs in a window that begins at its first request counted after the previous
// window ended: at most the limit's maximum are accepted in each. A refused request is not counted.
// A count waits at most 50 ms on the database: when it cannot be reached in that time the request
// is counted in this node's memory instead (a warning is logged), and so is every request of the
// next second, without asking the database. Rows of ended windows are removed about once an hour.
// maxScale multiplies every limit's maximum: 1 in service; a load test's node (APP_ENV=test,
// RATE_LIMIT_SCALE) raises it so that many connections of one address and account are counted
// as always but not refused.
std::unique_ptr<Limits> NewStoreLimits(store::Store& db, const runtime::Clock* clock = nullptr,
                                       std::int64_t maxScale = 1);

// The maxScale of a node: the RATE_LIMIT_SCALE setting's whole number when the node runs under
// APP_ENV=test, else 1 (a service node keeps its limits whatever the setting says; so does a test
// node given a value that is not a whole number of 1 or more).
std::int64_t LimitScaleSetting(std::string_view appEnv, std::string_view setting);

// A token is spent by its row's insert, so of two nodes given the same token one accepts it. When
// the database cannot be reached the token is refused. Rows older than a token's life are removed
// about once an hour.
std::unique_ptr<antispam::SpentTokens> NewStoreSpentTokens(store::Store& db);

}  // namespace middleware
