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

// The condition of an open assignment to the manager ($param) on the pm_property_assignments row
// under `reach_a`, for a statement that reads the assigned properties' rows of another table by
// joining the assignments.
std::string pmOpenAssignmentSQL(int param);

// The same condition tested on each properties row under `alias` on its own (its landlord contact
// or flag, then an open assignment to the manager by the property's id), for a statement that
// starts from a few rows already picked by id: the id list above would read the whole reach first.
std::string pmReachEachSQL(std::string_view alias, int param);

// How many of the manager's own properties ($param) are in reach by their own link or flag (the
// first half of the reach), from the account's kept console counts: a scalar expression.
std::string pmOwnReachCountSQL(int param);

// The properties in reach as rows, for a statement that reads the whole reach: `select` (its
// columns over the properties row under `alias`, and any joins that follow the properties) is read
// from the manager's own properties in reach, then, UNION ALL, from the properties assigned to the
// manager. Each half is one read of an index, where the id list above looks every property up by
// its id. A property may come twice (its owner's and assigned to the manager): the reader keeps one.
//   <select> FROM properties p <joins> WHERE <own half> UNION ALL
//   <select> FROM pm_property_assignments reach_a JOIN properties p ON p.id = reach_a.property_id <joins>
//   WHERE <open assignment to the manager>
std::string pmReachRowsSQL(std::string_view select, std::string_view alias, std::string_view joins, int param);
// The same two halves, each with conditions of its own over the properties row (`filter`, from
// " AND") and its own end (`tail`: an ORDER BY and LIMIT), each a subquery: so each half reads its
// index in that order and stops at its limit, and the reader sorts at most both limits' rows. A
// property may come twice, as above.
std::string pmReachRowsEachSQL(std::string_view select, std::string_view alias, std::string_view filter,
                               std::string_view tail, int param);
// The condition of the first half alone (the manager's own managed property, over the properties
// row `alias`), and the second half of pmReachRowsEachSQL alone (a subquery reach_assigned).
std::string pmOwnManagedSQL(std::string_view alias, int param);
std::string pmAssignedRowsEachSQL(std::string_view select, std::string_view alias, std::string_view filter,
                                  std::string_view tail, int param);

// The scope of the console's pages that only read: the operator scope, read-only (on SQLite a
// reader connection rather than the writer).
inline constexpr store::TxOptions kPMRead{store::Isolation::ReadCommitted, store::Access::ReadOnly};

}  // namespace handler
