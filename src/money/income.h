// An owner's rent income of a period, read in one place for the reports and the accounting page:
// the matched credits per property and calendar month as the kept monthly totals hold them (a
// positive amount matched to a tenancy of the owner, counted on the property the tenancy is on).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/owned_statement.h"
#include "store/store.h"

namespace money {

// The periods these read, calendar and tax years, start on a month's first day: first and next are
// "YYYY-MM-DD", and the months from first's to the one before next's count.

struct PropertyIncome {
  std::string PropertyID;
  std::string AddressLine1;   // the property's
  std::int64_t Cents = 0;     // the sum of the period's payments
  std::int64_t Payments = 0;  // their number
  std::int64_t Months = 0;    // the months with income (the property's rows in forEachPropertyMonthIncome)
};

// Each property of the owner of q's scope with income in the period, in no set order, with the sum of
// its months (AddressLine1 left empty: the caller names its properties, and one no longer there may
// come too). This is the period's rent received wherever a page shows it per property or in total.
// fn runs after the statement has closed.
void forEachPropertyIncome(store::Querier& q, const std::string& first, const std::string& next,
                           const std::function<void(const PropertyIncome&)>& fn);

// The same rows for the given properties alone (ids as the statements give them), with their address
// line, by address then property.
void forEachPropertyIncomeOf(store::Querier& q, const std::string& first, const std::string& next,
                             const std::vector<std::string>& propertyIDs,
                             const std::function<void(const PropertyIncome&)>& fn);

struct PropertyMonthIncome {
  std::string PropertyID;
  std::string AddressLine1;   // the property's
  std::string Month;          // "YYYY-MM"
  std::int64_t Cents = 0;     // the sum of the month's payments
  std::int64_t Payments = 0;  // their number
};

// Rows [offset, offset + limit) of the list of each property and month with income in the period,
// by address, property, then month (every row when limit is below 0). first and next must be
// "YYYY-MM-DD" dates (std::invalid_argument otherwise). fn runs while a statement is open: it must
// not use q.
void forEachPropertyMonthIncome(store::Querier& q, const std::string& first, const std::string& next,
                                const std::function<void(const PropertyMonthIncome&)>& fn, std::int64_t limit = -1,
                                std::int64_t offset = 0);

// The sums of forEachPropertyIncome's rows in one statement: the period's rent received, its
// payments and its property-month rows (Months), with no row per property.
struct PeriodIncome {
  std::int64_t Cents = 0;
  std::int64_t Payments = 0;
  std::int64_t Months = 0;
};
PeriodIncome periodIncome(store::Querier& q, const std::string& first, const std::string& next);
// The statement periodIncome runs, for a caller that sends it ahead (Querier::Prefetch).
store::OwnedStatement periodIncomeStatement(const store::Querier& q, const std::string& first, const std::string& next);

// Each property and month with income in the period (the rows of forEachPropertyMonthIncome, in no
// particular order), for telling which months of other figures have income: the property's id and
// the month ("YYYY-MM"), valid only during the call. Read from the month rows' index alone. fn runs
// while a statement is open: it must not use q.
void forEachMonthWithIncome(store::Querier& q, const std::string& first, const std::string& next,
                            const std::function<void(std::string_view propertyID, std::string_view month)>& fn);

// The indicative income tax on a year's net: 33 % of a net above 0, rounded half away from zero to
// the cent (33 % of $40,946.63 is $13,512.39); 0 for a net of 0 or less.
std::int64_t IndicativeTaxCents(std::int64_t netCents);

}  // namespace money
