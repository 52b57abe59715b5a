// The current-tenancy test.
#include "tenancy/current.h"

#include <fmt/format.h>

#include "jurisdiction/todays.h"
#include "rent/periods.h"

namespace tenancy {

bool TenancyIsActive(const std::optional<std::string>& endDate, std::string_view today) {
  if (!endDate) return true;
  auto end = rent::ParseDate(*endDate);
  auto now = rent::ParseDate(today);
  // Both dates must parse before they are compared, and a tenancy ending today still counts, as
  // with the >= of CurrentTenancySQL.
  return end && now && *end >= *now;
}

std::string CurrentTenancySQL(std::string_view alias, int param) {
  return fmt::format("({0}.end_date IS NULL OR {0}.end_date >= ${1}::date)", alias, param);
}

std::string CurrentOnPropertyTodaySQL(std::string_view alias, std::string_view property, int first) {
  return fmt::format("({0}.end_date IS NULL OR {0}.end_date >= {1})", alias, jurisdiction::TodaySQL(property, first));
}

// With today 10 May, the test runs against 11 May: a tenancy ending on the 10th fails and one
// ending on the 11th passes.
jurisdiction::Todays OpenPastTodays(const jurisdiction::Todays& todays) { return todays.DaysOn(1); }

std::string CurrentOwnedTenancySQL(std::string_view alias, int ownerParam, int dateParam) {
  const auto halves = CurrentOwnedTenancySQLHalves(alias, ownerParam, dateParam);
  // The outer parentheses keep the OR together when a caller appends a further AND, as
  // moreCurrentTenanciesSQL does.
  return "((" + halves.open + ") OR (" + halves.ending + "))";
}

CurrentOwnedTenancyHalves CurrentOwnedTenancySQLHalves(std::string_view alias, int ownerParam, int dateParam) {
  // A NULL end date never satisfies >=, so the halves cannot overlap and UNION ALL repeats no
  // tenancy.
  return {fmt::format("{0}.owner_id = ${1}::uuid AND {0}.end_date IS NULL", alias, ownerParam),
          fmt::format("{0}.owner_id = ${1}::uuid AND {0}.end_date >= ${2}::date", alias, ownerParam, dateParam)};
}

// An empty string counts as not activated, the same as no value.
bool TenancyIsLive(const std::optional<std::string>& activatedAt) { return activatedAt && !activatedAt->empty(); }

std::string LiveTenancySQL(std::string_view alias) { return fmt::format("{}.activated_at IS NOT NULL", alias); }

std::string ActiveTenancyFilterSQL(std::string_view alias, int param) {
  return fmt::format("({} AND {})", CurrentTenancySQL(alias, param), LiveTenancySQL(alias));
}

}  // namespace tenancy
