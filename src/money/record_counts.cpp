// The owner's kept counts of properties and tenancies.
#include "money/record_counts.h"

#include <string>

namespace money {

std::int64_t propertyCount(store::Querier& q) {
  std::int64_t n = 0;
  q.QueryRow("SELECT COALESCE((SELECT c.properties FROM owner_record_counts c WHERE c.owner_id = $1::uuid), 0)::bigint",
             {q.OwnerID()})
      .Scan(n);
  return n;
}

std::int64_t tenancyCount(store::Querier& q) {
  std::int64_t n = 0;
  q.QueryRow("SELECT COALESCE((SELECT c.tenancies FROM owner_record_counts c WHERE c.owner_id = $1::uuid), 0)::bigint",
             {q.OwnerID()})
      .Scan(n);
  return n;
}

}  // namespace money
