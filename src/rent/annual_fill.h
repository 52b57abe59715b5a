// The year of rent of the schedule rows a migration leaves without one (annual_rent_cents), filled
// by the migration runners of both databases from rent::AnnualRentOf, so that no SQL counts periods.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace rent {

// The migration (its name after the number) that adds annual_rent_cents; the runners fill the rows in
// its transaction, after its statements.
inline constexpr std::string_view kAnnualRentMigration = "rent_schedule_annual_rent.sql";

// The rent columns (weekly figure, amount per period or 0, frequency) of the rows without a year of
// rent, each set once.
inline constexpr std::string_view kAnnualRentUnfilledSQL =
    "SELECT DISTINCT weekly_rent_cents, COALESCE(rent_cents_per_period, 0), COALESCE(payment_frequency, 'weekly') "
    "FROM rent_schedule WHERE annual_rent_cents IS NULL";

// The statement that fills the rows without a year of rent whose rent columns are these (as
// kAnnualRentUnfilledSQL reads them) with AnnualRentOf of them.
std::string AnnualRentFillSQL(std::int64_t weeklyCents, std::int64_t periodCents, std::string_view frequency);

// Whether a migration file (e.g. "1806_rent_schedule_annual_rent.sql") is the one that adds the column.
bool AddsAnnualRent(std::string_view migrationName);

}  // namespace rent
