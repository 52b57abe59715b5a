// The job that keeps the arrears figures of the kept arrears rows.
#include "arrears/keep_figures.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "arrears/kept_rows.h"
#include "arrears/tenancy.h"
#include "jurisdiction/config.h"
#include "jurisdiction/resolve.h"
#include "jurisdiction/todays.h"
#include "rent/periods.h"
#include "rent/schedule.h"
#include "runtime/log.h"
#include "runtime/steps.h"

namespace arrears {

namespace {

// The account's jurisdiction, New Zealand's when it cannot be read (logged).
const jurisdiction::Config& accountJurisdiction(store::Store& db, const std::string& ownerID) {
  try {
    return jurisdiction::ForAccountID(db, ownerID);
  } catch (const std::exception& e) {
    logging::Error("arrears figures: owner read failed, New Zealand rules used",
                   {{"owner", ownerID}, {"err", e.what()}});
    return jurisdiction::GetByCode("NZ");
  }
}

// A property's schedule rows into a tenancy's basis.
void attachSchedule(TenancyArrearsBasis& b, const std::vector<rent::RentChange>& schedule) {
  b.schedule = schedule;
  b.frequencies.reserve(schedule.size());
  for (const auto& row : schedule) b.frequencies.push_back(row.frequency);
}

// One owner's rows without a figure for its todays, worked out and kept. A row whose figure changes
// between the earliest and the latest today (while the places are on two dates) gets one that does
// not hold for both, so it is read in full until the dates agree: it is written once, not again at
// each run.
int keepOwnerFigures(store::Store& db, runtime::TimePoint now, const std::string& ownerID, runtime::Steps& steps) {
  const auto every = jurisdiction::Todays::At(now, accountJurisdiction(db, ownerID));
  struct Row {
    std::string id;
    std::optional<std::string> property;
    TenancyArrearsBasis basis;
    std::optional<std::string> keptOn, keptUntil, settledUntil, overdueSince;
    bool counts = false, rentPositive = false;
    std::int64_t weekly = 0, arrears = 0, latestWeekly = 0;
  };
  // The ids of the rows lacking a figure are read kFiguresPerRead at a time, each read a short scope
  // of its own and its rows kept before the next, until a read finds fewer or keeps none of those it
  // found (a row whose figure stands as worked out is found again, and is not kept again).
  int kept = 0;
  for (;;) {
    std::vector<std::string> ids;
    std::optional<rent::Date> earliest;
    if (!steps.next()) return kept;
    db.WithOwnerRead(ownerID, [&](store::Querier& q) {
      // The dates of the owner's own places, as the pages read the figures.
      const jurisdiction::Todays todays = every.OwnPlaces(q);
      earliest = rent::ParseDate(todays.Earliest());
      if (!earliest) return;
      static const std::string readSQL = keptFigureLacking("w.tenancy_id::text", "w.owner_id = $1::uuid", 2, 3) +
                                         " LIMIT " + std::to_string(kFiguresPerRead);
      auto r = q.Query(readSQL, {q.OwnerID(), todays.Latest(), todays.Earliest()});
      while (r.Next()) {
        std::string id;
        r.Scan(id);
        ids.push_back(store::NormalizeID(id));
      }
    });
    if (!earliest || ids.empty()) return kept;
    // Each write scope reads a bounded number of the rows with what they are worked out from, works
    // them out and writes them before it ends, so that a new day's figures of a large portfolio hold
    // no row's lock for long and never take the database for seconds at a time. The rows are
    // locked as they are read (those a write holds are left to the next run): a write of what a
    // row is worked from takes the row away and puts it back without a figure, so it waits for the
    // figure written from what the scope read, and clears it. With the figure, the day its days in
    // arrears count from while it owes, and the bound the lists skip a row by (settled_until: owing
    // nothing, with the latest rent row's weekly rent above 0, up to that day) where the figure says
    // so for its whole run; else none.
    static const std::string lockSQL =
        "SELECT w.tenancy_id::text, w.property_id::text, w.start_date::text, w.end_date::text, w.arrears_from::text, "
        "w.activated_at::text, w.paid_cents::bigint, w.kept_on::text, w.kept_until::text, w.kept_counts, "
        "w.kept_weekly_cents::bigint, w.kept_arrears_cents::bigint, w.settled_until::text, w.rent_positive, "
        "w.latest_weekly_cents::bigint, w.kept_overdue_since::text FROM " +
        keptRowsSQL("w") +
        " WHERE w.owner_id = $1::uuid AND w.tenancy_id = ANY($2::uuid[]) ORDER BY w.tenancy_id FOR UPDATE SKIP LOCKED";
    static const std::string writeSQL =
        "UPDATE tenancy_arrears_watch SET kept_on = $3::date, kept_until = $4::date, kept_counts = $5, "
        "kept_arrears_cents = $6, kept_weekly_cents = $7, settled_until = $8::date, kept_overdue_since = $9::date "
        "WHERE owner_id = $1::uuid AND tenancy_id = $2::uuid";
    static const std::vector<rent::RentChange> kNoSchedule;
    int keptNow = 0;
    for (size_t from = 0; from < ids.size(); from += kFiguresPerScope) {
      const std::vector<std::string> chunk(ids.begin() + static_cast<std::ptrdiff_t>(from),
                                           ids.begin() + static_cast<std::ptrdiff_t>(
                                                             std::min(ids.size(), from + kFiguresPerScope)));
      if (!steps.next()) return kept + keptNow;
      db.WithOwner(ownerID, [&](store::Querier& q) {
        std::vector<Row> rows;
        std::vector<std::string> properties;
        {
          auto r = q.Query(lockSQL, {q.OwnerID(), chunk});
          while (r.Next()) {
            Row& row = rows.emplace_back();
            std::optional<std::string> start;
            r.Scan(row.id, row.property, start, row.basis.endDate, row.basis.arrearsFrom, row.basis.activatedAt,
                   row.basis.paidCents, row.keptOn, row.keptUntil, row.counts, row.weekly, row.arrears,
                   row.settledUntil, row.rentPositive, row.latestWeekly, row.overdueSince);
            row.basis.startDate = start.value_or("");
            if (row.property) properties.push_back(*(row.property = store::NormalizeID(*row.property)));
          }
        }
        std::sort(properties.begin(), properties.end());
        properties.erase(std::unique(properties.begin(), properties.end()), properties.end());
        const auto schedules = rent::LoadSchedules(q, properties);
        for (Row& row : rows) {
          auto it = row.property ? schedules.find(*row.property) : schedules.end();
          attachSchedule(row.basis, it == schedules.end() ? kNoSchedule : it->second);
          const KeptArrearsFigure f = keptArrearsFigure(row.basis, *earliest);
          const std::optional<std::string> settled =
              f.counts && f.arrearsCents == 0 && row.rentPositive && f.weeklyCents == row.latestWeekly
                  ? std::optional<std::string>(rent::FormatDate(f.until))
                  : std::nullopt;
          const std::optional<std::string> since =
              f.overdueSince ? std::optional<std::string>(rent::FormatDate(*f.overdueSince)) : std::nullopt;
          const auto day = [](const std::optional<std::string>& d) {
            return d ? std::optional<std::string>(d->substr(0, 10)) : std::nullopt;
          };
          if (row.keptOn == rent::FormatDate(f.from) && row.keptUntil == rent::FormatDate(f.until) &&
              row.counts == f.counts && row.weekly == f.weeklyCents && row.arrears == f.arrearsCents &&
              day(row.settledUntil) == settled && day(row.overdueSince) == since)
            continue;
          keptNow += static_cast<int>(
              q.Exec(writeSQL, {q.OwnerID(), row.id, rent::FormatDate(f.from), rent::FormatDate(f.until), f.counts,
                                f.arrearsCents, f.weeklyCents, settled, since}));
        }
      });
    }
    kept += keptNow;
    if (ids.size() < kFiguresPerRead || keptNow == 0) return kept;
  }
}

}  // namespace

int KeepFigures(store::Store& db, runtime::TimePoint now, std::string_view readOnlyOwner,
                const std::function<bool()>& between) {
  // The places' todays: an account's today is one of them, so these are every owner's earliest and
  // latest.
  const auto todays = jurisdiction::Todays::At(now, jurisdiction::GetByCode("NZ"));
  const std::string skip = readOnlyOwner.empty() ? std::string() : store::NormalizeID(std::string(readOnlyOwner));
  std::vector<std::string> owners;
  db.WithAdminRead([&](store::Querier& q) {
    auto r = q.Query(ownersLackingKeptFiguresSQL(), {todays.Latest(), todays.Earliest()});
    std::string id;
    while (r.Next()) {
      r.Scan(id);
      owners.push_back(store::NormalizeID(id));
    }
  });
  int kept = 0;
  runtime::Steps steps{between};
  for (const auto& owner : owners) {
    // The shared demonstration account is read-only: nothing is kept for it.
    if (owner == skip) continue;
    if (steps.stop) break;
    try {
      kept += keepOwnerFigures(db, now, owner, steps);
    } catch (const std::exception& e) {
      logging::Error("arrears figures: owner", {{"owner", owner}, {"err", e.what()}});
    }
  }
  return kept;
}

}  // namespace arrears
