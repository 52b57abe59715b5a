// The tests' one place that writes money lines, their matches and rent rows as rows, not through
// the ledger and rent services: for the tests of what the database keeps itself (the triggers and
// kept figures fed by these tables, migrations) and of rows the services refuse to make but older
// data holds. Every other test seeds money as a user's action would, through ledger:: and rent::.
#pragma once
#include <string>

#include "runtime/ids.h"
#include "store/store.h"

namespace moneyfixture {

// A rent row of the property as it stands, in the caller's owner scope (a rent of 0 included).
inline void rentRow(store::Querier& q, const std::string& owner, const std::string& property,
                    const std::string& effective, long long weeklyCents, const std::string& frequency = "weekly") {
  q.Exec(
      "INSERT INTO rent_schedule (id, owner_id, property_id, effective_date, weekly_rent_cents, payment_frequency) "
      "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::date, $5, $6)",
      {runtime::New(), owner, property, effective, weeklyCents, frequency});
}

}  // namespace moneyfixture
