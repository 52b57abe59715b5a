// The cloud's intake of the payment-reputation observations that linked instances push.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "runtime/clock.h"

namespace store {
class Querier;
}

namespace handler {

inline constexpr size_t kPomrelMaxBody = 2u << 20;  // bytes of a batch read; the rest is cut off

// The severity of a period from its whole days late: 0, 1 (1-7), 3 (8-14), 7 (15-21), 15 (more).
double pomrelSeverity(std::int64_t daysLate);
// The identity of a tenant fingerprint (made on first sight, its last_updated_at set after); its id.
std::string upsertIdentityByEmail(store::Querier& q, const std::string& emailSHA256, runtime::TimePoint now);

// POST /api/sh/pomrel/push (grant token): the sealed batch; 200 {"accepted": n}; 503 without the
// cloud's document key; 401 for a machine not registered to the grant's account; 400 for a batch
// that does not open, verify or read.
void SHPomrelPush(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
