// Sign-in pre-sync on payment days.
#include "handler/banking/presync.h"

#include <algorithm>
#include <cstdlib>

#include "bankfeed/provider.h"
#include "handler/banking/bank_sync.h"
#include "handler/handler.h"
#include "jurisdiction/config.h"
#include "rent/periods.h"
#include "runtime/go.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {

// Weekly and fortnightly count whole 24-hour days from midnight UTC of the effective date, while
// monthly compares days of the month in New Zealand. An effective date that is today in New
// Zealand may still lie up to 13 hours ahead in UTC; the division truncates that to day 0, which
// is due.
bool isPaymentDay(runtime::TimePoint now, std::string_view frequency, std::string_view effectiveDate) {
  auto eff = rent::ParseDate(effectiveDate);
  if (!eff) return true;
  const long d = std::chrono::duration_cast<std::chrono::hours>(now - std::chrono::sys_days{*eff}).count() / 24;
  if (frequency == "weekly") {
    long r = d % 7;
    // Remainder 6 is the day before the next due day. From 4 March, 10 March gives 6 (due) and 13
    // March gives 9 % 7 = 2 (not due).
    return r <= 1 || r >= 6;
  }
  if (frequency == "fortnightly") {
    long r = d % 14;
    return r <= 1 || r >= 13;
  }
  if (frequency == "monthly") {
    static const jurisdiction::Zone nz = jurisdiction::Zone::Named("Pacific/Auckland");
    int today = static_cast<int>(unsigned(nz.DateOf(now).day()));
    int due = static_cast<int>(unsigned(std::chrono::year_month_day{*eff}.day()));
    int diff = std::abs(today - due);
    // Go round the month end the short way: due on the 31st, 1 May differs by 30, which becomes 1;
    // 3 May differs by 28, which becomes 3 and is outside the window.
    if (diff > 15) diff = 31 - diff;
    return diff <= 2;
  }
  return true;
}

int preSyncDays(std::string_view oldestSyncDate, std::string_view today) {
  auto from = rent::ParseDate(oldestSyncDate), to = rent::ParseDate(today);
  if (!from || !to) return 2;
  // The extra day reaches back to the day before the oldest sync: 26 April to 6 May is 10 + 1 =
  // 11. A start date after today gives a small or negative number, which the clamp lifts to 2.
  long days = (*to - *from).count() + 1;
  return static_cast<int>(std::clamp<long>(days, 2, 90));
}

bool shouldSyncToday(Handler& h, const std::string& owner) {
  const auto now = h.clock().Now();
  const std::string today = bankfeed::NZDate(now);
  bool any = false, due = false;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      // Joins each tenancy to its property's latest schedule already in force; a tenancy without
      // one yields no row and so does not set `any`.
      auto rows = q.Query(
          "SELECT rs.payment_frequency, rs.effective_date::text FROM tenancies t JOIN rent_schedule rs "
          "ON rs.property_id = t.property_id AND rs.owner_id = t.owner_id WHERE t.owner_id = $1::uuid "
          "AND (t.end_date IS NULL OR t.end_date >= $2::date) AND rs.effective_date = (SELECT MAX(r2.effective_date) "
          "FROM rent_schedule r2 WHERE r2.property_id = t.property_id AND r2.owner_id = t.owner_id "
          "AND r2.effective_date <= $2::date)",
          {q.OwnerID(), today});
      while (rows.Next() && !due) {
        std::string freq, eff;
        try {
          rows.Scan(freq, eff);
        } catch (const store::ScanError&) {
          // An unreadable row is skipped before `any` is set, so if no row can be read the answer
          // is still yes.
          continue;
        }
        any = true;
        due = isPaymentDay(now, freq, eff);
      }
    });
  } catch (const std::exception& e) {
    logging::Warn("shouldSyncToday: schedules", {{"err", e.what()}});
    return true;
  }
  return due || !any;
}

void PreSyncForOwner(Handler& h, const std::string& owner, std::function<void()> done) {
  if (!h.Cfg || h.cfg().AkahuAppToken.empty() || !h.DB) return;
  std::optional<runtime::TimePoint> latest, oldestAkahu;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      // An aggregate without GROUP BY returns one row even when the owner has no connections; both
      // values are then null. MAX covers all providers, MIN only Akahu.
      q.QueryRow(
           "SELECT MAX(last_synced_at), MIN(CASE WHEN provider = 'akahu' THEN last_synced_at END) "
           "FROM bank_connections WHERE owner_id = $1::uuid",
           {q.OwnerID()})
          .Scan(latest, oldestAkahu);
    });
  } catch (const std::exception& e) {
    logging::Warn("PreSyncForOwner: last sync", {{"err", e.what()}});
    return;
  }
  if (!latest) return;  // a first sync is never started here
  const auto now = h.clock().Now();
  const std::string today = bankfeed::NZDate(now);
  // Compares New Zealand dates as text, which sorts correctly for year-month-day.
  if (bankfeed::NZDate(*latest) >= today) return;
  if (!shouldSyncToday(h, owner)) return;
  // If only other providers have synced, today stands in for the oldest date and the look-back is
  // the minimum of 2 days.
  const int days = preSyncDays(oldestAkahu ? bankfeed::NZDate(*oldestAkahu) : today, today);
  logging::Info("PreSyncForOwner: triggered on login", {{"owner", owner}, {"days", days}});
  // `h` is captured by reference and must outlive the task; `owner` is copied. The early returns
  // above never call `done`.
  runtime::Go("handler/sync: pre-sync", [&h, owner, days, done = std::move(done)] {
    BankSync sync(h);
    try {
      SyncResult r = sync.runAkahuSync(bankfeed::Context::WithTimeout(std::chrono::seconds(60)), owner, days);
      if (r.Err) logging::Warn("PreSyncForOwner: sync failed", {{"owner", owner}, {"err", *r.Err}});
      logging::Info("PreSyncForOwner: done",
                    {{"owner", owner}, {"fetched", r.Fetched}, {"inserted", r.Inserted}, {"matched", r.Matched}});
    } catch (const std::exception& e) {
      logging::Warn("PreSyncForOwner: sync failed", {{"owner", owner}, {"err", e.what()}});
    }
    // Outside the try block, so it runs after a failed sync too.
    if (done) done();
  });
}

}  // namespace handler
