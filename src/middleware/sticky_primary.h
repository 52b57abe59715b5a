// Primary-database stickiness: each request starts with its own flag cleared; the cloud store sets
// it after a write so the rest of the request reads from the primary. With a read replica, a
// request that wrote leaves a short-lived cookie (tb_wrote, the time it was done, after its last
// commit), and the same browser's requests within the replica's lag of it start sticky: a session
// reads its own writes on the next request too, on any node.
#pragma once
#include <string_view>

#include "http/router.h"
#include "runtime/clock.h"

namespace store {
class ReadPool;
}

namespace middleware {

inline constexpr std::string_view kWroteCookie = "tb_wrote";

// pool: the store's replica (null, or one without a replica: no cookie). clock: "now" (the system
// clock when null). A GET or HEAD request also reads under one store::ReadSpan (on SQLite: one
// read transaction for the whole request, ended early by a write of the request).
http::Middleware StickyPrimary(const store::ReadPool* pool = nullptr, const runtime::Clock* clock = nullptr);

}  // namespace middleware
