#include "money/ledger_counts.h"

namespace money {

std::int64_t unmatchedLineCount(store::Querier& q) {
  std::int64_t n = 0;
  q.QueryRow(
       "SELECT COALESCE((SELECT c.unmatched_count FROM owner_transaction_counts c WHERE c.owner_id = $1::uuid), 0)::bigint",
       {q.OwnerID()})
      .Scan(n);
  return n;
}

}  // namespace money
