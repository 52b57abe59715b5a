// The tenant names of a tenancy as SQL, for the statements of the tenancy lists, the rent ledger,
// the checklists and the manager's roll: its own tenant first, the others by name, joined by ", ".
#pragma once
#include <string_view>

namespace tenancy {

// The tenant names of tenancy t: the primary tenant's name alone when no tenancy_tenants row exists.
// Expects aliases t (tenancies) and tn (its primary tenant).
extern const std::string_view kTenantNamesSQL;
// The same names of tenancy t alone, without tn: the primary tenant is looked up only for a tenancy
// with no tenancy_tenants row (a tenancy's own tenant is listed when it is written), so a statement
// of many tenancies neither joins nor hashes every tenant of the account for its fallback.
extern const std::string_view kTenantNamesOfTenancySQL;

}  // namespace tenancy
