// The current tenancies within a property manager's reach, with their rent in force and arrears:
// what the console home, the portfolio overview and the rent roll read.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"

namespace handler {

struct ManagedTenancy {
  std::string ID, PropertyID, StartDate;
  std::string TenancyType;  // "fixed", "periodic", ...
  std::optional<std::string> EndDate, ArrearsFrom;
  std::string PropertyAddress;  // address line 1, ", ", city
  std::string AllTenantNames;   // primary tenant first, then the others by name
  std::string ContactID, ContactName;  // the property's landlord contact of this manager; empty when none
  std::int64_t WeeklyRentCents = 0;    // rent in force on the later of today and the start
  std::string PaymentFrequency = "weekly";
  std::int64_t ArrearsCents = 0;
  long DaysInArrears = 0;
  std::string Today;  // the property's local date the row was judged on
};

// Every tenancy of a property in the manager's reach (pmReachSQL) that is still running after
// today (an end date later than today in the property's jurisdiction; no end date) and has rent in
// force above 0, with its arrears (tenancy::currentTenancyArrears, drafts owe nothing). Order:
// landlord contact name, properties without a contact last, then address. Two statements whatever
// the number of tenancies. Without names, AllTenantNames holds the primary tenant's name alone (for
// a caller that shows no names). Throws the store's errors.
std::vector<ManagedTenancy> loadManagedTenancies(Handler& h, std::string_view managerID, bool withNames = true);

}  // namespace handler
