// The fill of the schedule rows' year of rent after the migration that adds the column.
#include "rent/annual_fill.h"

#include <fmt/format.h>

#include "rent/periods.h"

namespace rent {

// Builds the UPDATE for one combination of rents and frequency, with the year's rent worked out by
// AnnualRentOf. Only null rows are filled, so a rerun changes nothing; a null period rent matches
// 0, a null frequency 'weekly'.
std::string AnnualRentFillSQL(std::int64_t weeklyCents, std::int64_t periodCents, std::string_view frequency) {
  std::string quoted = "'";
  for (char c : frequency) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  quoted += "'";
  const std::int64_t annual = AnnualRentOf({Date{}, weeklyCents, periodCents, std::string(frequency)});
  return fmt::format(
      "UPDATE rent_schedule SET annual_rent_cents = {} WHERE annual_rent_cents IS NULL AND weekly_rent_cents = {} "
      "AND COALESCE(rent_cents_per_period, 0) = {} AND COALESCE(payment_frequency, 'weekly') = {}",
      annual, weeklyCents, periodCents, quoted);
}

// Compares what follows the first underscore, so the prefix does not matter; without an underscore
// it is false.
bool AddsAnnualRent(std::string_view migrationName) {
  const size_t us = migrationName.find('_');
  return us != std::string_view::npos && migrationName.substr(us + 1) == kAnnualRentMigration;
}

}  // namespace rent
