// The rent schedule of a property (one rent per effective date, as set and as a weekly figure) as
// the pages read it (rent/changes.h writes it), and the dollar reader of the rent fields of forms.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "rent/periods.h"

namespace store {
class Querier;
}

namespace rent {

// The rent columns of a rent_schedule row (unqualified) in the order RentChange keeps them: the weekly figure, the
// amount per period (0 when not recorded) and the payment frequency ("weekly" when null).
inline constexpr std::string_view kScheduleRentColumns =
    "weekly_rent_cents::bigint, COALESCE(rent_cents_per_period, 0)::bigint, COALESCE(payment_frequency, 'weekly')";

// The schedule row in force at a property on a date, for a SELECT whose FROM already names the
// property: "LEFT JOIN LATERAL (...) <as> ON true" over the row with the latest date on or before
// `on` (an SQL date expression), matched on `propertyID` and `ownerID` (SQL expressions, e.g.
// "p.id", "p.owner_id"). RentInForceColumnsSQL(as) then reads it as RentChange keeps it: the weekly
// figure, the amount per period (0 when not recorded) and the frequency, 0, 0 and "weekly" when no
// row is in force.
std::string RentInForceJoinSQL(std::string_view propertyID, std::string_view ownerID, std::string_view on,
                               std::string_view as);
std::string RentInForceColumnsSQL(std::string_view as);

// The rent in force on `on` (YYYY-MM-DD) at each of `propertyIDs` that has a row of the scope's
// owner dated on or before it, one call per property (its id as text; the change's date is not
// filled). Reads only those properties' rows.
void ForEachRentInForce(store::Querier& q, std::string_view on, const std::vector<std::string>& propertyIDs,
                        const std::function<void(const std::string& propertyID, const RentChange& in)>& fn);

// A year of the rent in force on `on` (YYYY-MM-DD; AnnualRentOf of each property's row in force)
// summed over the scope's owner's properties, less that of `leftOut`: from the owner's kept changes
// (owner_rent_in_force_changes), the rows of `leftOut` alone read. The accounting page's expected
// rent.
std::int64_t AnnualRentInForceCents(store::Querier& q, std::string_view on, const std::vector<std::string>& leftOut);

// Every row of the property's schedule, oldest first, with rows whose date cannot be read left out.
std::vector<RentChange> LoadSchedule(store::Querier& q, std::string_view propertyID);

// The schedules of the owner's properties picked, read at once: each property's rows (by its
// normalised id) oldest first, rows whose date cannot be read left out; a property without rows
// has no entry.
std::map<std::string, std::vector<RentChange>> LoadSchedules(store::Querier& q,
                                                             const std::vector<std::string>& propertyIDs);

// A rent amount typed as dollars: trimmed, then read by the strict money reader; empty, unreadable,
// negative or beyond what 32-bit cents can hold gives 0 (no rent). "$500" and "1,000" are unreadable.
std::int32_t parseRentDollars(std::string_view text);

}  // namespace rent
