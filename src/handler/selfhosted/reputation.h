// The cloud's intake of the payment-reputation observations that linked instances push.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "rent/periods.h"
#include "runtime/clock.h"

namespace store {
class Querier;
class Store;
}  // namespace store

namespace handler {

inline constexpr size_t kPomrelMaxBody = 2u << 20;  // bytes of a batch read; the rest is cut off

// The severity of a period from its whole days late: 0, 1 (1-7), 3 (8-14), 7 (15-21), 15 (more).
double pomrelSeverity(std::int64_t daysLate);

// POST /api/sh/pomrel/push (grant token): the sealed batch; 200 {"accepted": n}; 503 without the
// cloud's document key; 401 for a machine not registered to the grant's account; 400 for a batch
// that does not open, verify or read.
void SHPomrelPush(Handler& h, http::Request& req, http::Response& res);

// Instance: turns the ledger of every current, live tenancy whose tenant has an e-mail address into
// outbox rows (sh_pomrel_pending), one per rent period with rent due, tracked from the arrears date,
// up to `today` (New Zealand's date); a row met again is rewritten and waits to be pushed again.
// One write transaction per tenancy; a tenancy that fails is logged and skipped. Returns the rows
// written; throws std::runtime_error "sh pomrel collect: ..." when the tenancies cannot be read.
// The tenancies' payments are read tenanciesPerRead tenancies at a time (memory holds one group's).
inline constexpr size_t kPomrelTenanciesPerRead = 1000;
int CollectPomrelPeriods(store::Store& db, rent::Date today, size_t tenanciesPerRead = kPomrelTenanciesPerRead);

inline constexpr int kPomrelBatch = 1000;
struct PomrelPushSettings {
  std::string cloudURL;                // empty: not linked, nothing is pushed
  std::string machineKey;              // the instance's Ed25519 key (64 bytes)
  std::string docCert;                 // the certificate batches are sealed for
  std::function<std::string()> grant;  // the current grant token, asked once per batch
};
// Pushes the unpushed outbox rows, oldest first, in batches of 1000 (one POST each, 30 s, at most
// 16 KiB of answer read), marking each accepted batch by one statement. Returns the rows pushed;
// throws std::runtime_error "sh pomrel push: ..." at the first batch that fails (earlier batches
// stay pushed) or that cannot be marked.
std::int64_t PushPomrelObservations(store::Store& db, const PomrelPushSettings& s, runtime::TimePoint now);
// Whether nothing was pushed since the 1st of this month (New Zealand time), or that cannot be read.
bool PomrelPushDueThisMonth(store::Store& db, runtime::TimePoint now);
// The monthly job: collect, then push (each failure logged as a warning).
void RunPomrelJob(Handler& h);

}  // namespace handler
