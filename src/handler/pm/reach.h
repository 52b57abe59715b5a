// A property manager's reach: the properties the console's pages work on. Console reads run in
// the operator scope (assigned properties belong to the landlords) with the manager bound as a
// parameter of every statement.
#pragma once
#include <string>
#include <string_view>

#include "store/store.h"

namespace handler {

// SQL condition over the properties row under `alias`: the manager's own property linked to a
// landlord contact or flagged managed, or any property with an open management assignment to the
// manager. The manager's id is bound as $param:
//   p.id IN (SELECT id FROM properties WHERE owner_id = $1::uuid AND (landlord_contact_id IS NOT NULL
//            OR is_pm_managed) UNION ALL SELECT property_id FROM pm_property_assignments
//            WHERE pm_owner_id = $1::uuid AND ended_at IS NULL)
std::string pmReachSQL(std::string_view alias, int param);

// The scope of the console's pages that only read: the operator scope, read-only (on SQLite a
// reader connection rather than the writer).
inline constexpr store::TxOptions kPMRead{store::Isolation::ReadCommitted, store::Access::ReadOnly};

}  // namespace handler
