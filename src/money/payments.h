// A tenancy's payments as the database keeps them: their totals per tenancy (tenancy_payment_totals:
// paid_cents, the matched credits on or after its arrears-from date, which its arrears are worked
// out from; received_cents and received_count, every positive matched credit; the latest payment's
// date is its latest day of income, tenancy_day_income) and
// each payment beside its tenancy in ledger order (tenancy_payments: date, amount, description), both
// the matched income (TB_KEPT_MATCHED_INCOME_RULE).
// Nothing outside the money, ledger and kept modules names the two tables: a page reads them
// through the statements built here. Each is in the PostgreSQL dialect; a parameter is named by its
// number ($N).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/store.h"

namespace money {

// The totals of the tenancy of alias `tenancy` as alias pt, joined on the owner `owner` (an SQL
// expression: the tenancy's owner column, or a parameter): " LEFT JOIN ... pt ON ...", so that a
// tenancy without payments has no totals (read as COALESCE(pt.paid_cents, 0)).
std::string paymentTotalsJoinSQL(std::string_view tenancy, std::string_view owner);

// The date of the latest matched payment of the tenancy of alias `tenancy` of the owner `owner` (as
// above), NULL when it has none: a scalar subquery reading the tenancy's latest day of income by key.
std::string lastPaidDateSQL(std::string_view tenancy, std::string_view owner);

// The paid totals (paid_cents) of the scope owner's tenancies among tenancyIDs, by tenancy id in
// lower case, in one statement; none for a tenancy without payments or not the owner's. Throws the
// store's errors.
std::unordered_map<std::string, std::int64_t> PaidTotals(store::Querier& q, const std::vector<std::string>& tenancyIDs);

// The payments of a tenancy ($1) of the owner ($2) in ledger order (date, then transaction): date,
// amount, description.
const std::string& tenancyPaymentsSQL();

// The owner's ($1) payments dated from $2 to the day before $3, in date order (then transaction):
// date, amount, description, transaction id, tenancy id. All of an owner's are one range of the
// payments by date, read in its order; with ofProperties (a condition on alias p, over the owner's
// properties), only those of those properties' tenancies, each tenancy's range of the key read from
// its property (CROSS JOIN keeps SQLite to that order).
std::string paymentsInPeriodSQL(std::string_view ofProperties = {});

// One tenancy's newest matched payments, as a branch of a UNION ALL over several tenancies
// ({0}: the tenancy's id parameter, {1}: the limit's parameter, {2}: the branch's alias): tenancy id,
// transaction id, date, amount, description, newest first, read newest first from the key until the
// limit.
const std::string& newestPaymentsOfTenancySQL();

}  // namespace money
