// The operator console's platform figures: worked out from every row of the platform by a
// scheduled job (every ten minutes in the cloud, claimed once across nodes) and kept, one row each,
// in platform_tenancy_totals (properties, tenancies, rent due) and platform_ledger_totals (bank
// lines, rent received) with the time they were worked out; the dashboard reads those rows, or
// works the figures out itself while there are none. The same job keeps the account lists' counts:
// the accounts of each sign-up source (platform_signup_sources) and each account's properties and
// tenancies (platform_account_counts), which the account pages read, counting on read only an
// account the last run did not see.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/clock.h"

namespace store {
class Querier;
class Store;
}  // namespace store

namespace kept {

struct PlatformTenancyTotals {
  std::int64_t properties = 0, tenancies = 0;
  // The tenancies in force on the day (those without an end, or ending on it or later).
  std::int64_t active = 0;
  // Each tenancy's rent in force on the day (its property's latest schedule row by then) * 30 / 7,
  // over the tenancies without an end or ended in the last 30 days.
  std::int64_t rentDue30DaysCents = 0;
  runtime::TimePoint asOf{};
};

// The figures are worked out a range of ids at a time (each range a statement of a few milliseconds
// at any size of the platform: 2,000 tenancies, 2,000 bank lines, 100 accounts), the ranges summed.
// The job takes each range in its own short transaction and may wait between them (`between`,
// asked after each range but the last, answers whether to stop: then nothing is written); a read
// that finds no row kept takes them all in its own transaction, without waiting.

// The statement that works the figures out whole, for the day $1 (YYYY-MM-DD) and the day 30 days
// before it ($2): properties, tenancies, active, rent_due_cents.
const std::string& PlatformTenancyTotalsSQL();

// The figures on the day today (YYYY-MM-DD, the operator's date; days30Ago the date 30 days
// before), from every row of the platform: q must be in the operator's scope. asOf is left unset.
PlatformTenancyTotals WorkPlatformTenancyTotals(store::Querier& q, const std::string& today,
                                                const std::string& days30Ago);

// Works the figures out and writes them as of now (the scheduled job's run); none when stopped.
std::optional<PlatformTenancyTotals> KeepPlatformTenancyTotals(store::Store& db, runtime::TimePoint now,
                                                               const std::string& today, const std::string& days30Ago,
                                                               const std::function<bool()>& between = {});

// The figures last kept, or none before the first run. q must be in the operator's scope.
std::optional<PlatformTenancyTotals> ReadPlatformTenancyTotals(store::Querier& q);

struct PlatformLedgerTotals {
  // Every bank line, and those matched and ignored.
  std::int64_t lines = 0, matched = 0, ignored = 0;
  // Each credit dated on or after the day (30 days before the operator's today), once per match.
  std::int64_t received30DaysCents = 0;
  runtime::TimePoint asOf{};
};

// The statement that works the ledger's figures out whole: lines, matched, ignored.
const std::string& PlatformLedgerLinesSQL();
// The statement that works the rent received from the day $1 (YYYY-MM-DD) on, whole.
const std::string& PlatformLedgerReceivedSQL();

// The ledger's figures for the window from days30Ago on, from every row of the platform (q in the
// operator's scope). asOf is left unset.
PlatformLedgerTotals WorkPlatformLedgerTotals(store::Querier& q, const std::string& days30Ago);

// Works the ledger's figures out and writes them as of now (the scheduled job's run); none when
// stopped.
std::optional<PlatformLedgerTotals> KeepPlatformLedgerTotals(store::Store& db, runtime::TimePoint now,
                                                             const std::string& days30Ago,
                                                             const std::function<bool()>& between = {});

// The ledger's figures last kept, or none before the first run. q must be in the operator's scope.
std::optional<PlatformLedgerTotals> ReadPlatformLedgerTotals(store::Querier& q);

// The accounts of each sign-up source ("unknown" for none), most first, then by source.
struct SignupSource {
  std::string source;
  std::int64_t accounts = 0;
};
// The statement that works them out: source, accounts, in that order.
const std::string& PlatformSignupSourcesSQL();
// The statement that works out every account's counts: owner_id, properties, tenancies.
const std::string& PlatformAccountCountsSQL();

// Works both out from every account and writes them as of now, replacing the last run's rows (the
// scheduled job's run): each range of accounts in its own write, the rows of accounts gone taken
// away at the end. False when stopped (the ranges not reached keep the last run's rows).
bool KeepPlatformAccountCounts(store::Store& db, runtime::TimePoint now, const std::function<bool()>& between = {});

// The sources as last kept, or as worked out now before the first run. q must be in the
// operator's scope.
std::vector<SignupSource> ReadSignupSources(store::Querier& q);

}  // namespace kept
