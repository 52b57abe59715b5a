/*
 * Reads an owner's line counts from the one kept row in owner_transaction_counts. The two
 * expressions leave $1 for the enclosing statement to bind, and COALESCE makes an owner without a
 * row count 0.
 */
#include "money/ledger_counts.h"

namespace money {

const std::string& unmatchedLineCountSQL() {
  static const std::string sql =
      "COALESCE((SELECT c.unmatched_count FROM owner_transaction_counts c WHERE c.owner_id = $1::uuid), 0)::bigint";
  return sql;
}

const std::string& lineCountSQL() {
  static const std::string sql =
      "COALESCE((SELECT c.line_count FROM owner_transaction_counts c WHERE c.owner_id = $1::uuid), 0)::bigint";
  return sql;
}

std::int64_t unmatchedLineCount(store::Querier& q) {
  std::int64_t n = 0;
  static const std::string sql = "SELECT " + unmatchedLineCountSQL();
  q.QueryRow(sql, {q.OwnerID()}).Scan(n);
  return n;
}

}  // namespace money
