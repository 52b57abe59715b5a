// The owner's kept counts of properties, tenancies and tenants.
#include "money/record_counts.h"

namespace money {

namespace {

// The owner's ($1) kept count in column, 0 without a row.
std::string keptSQL(const char* column) {
  return std::string("COALESCE((SELECT c.") + column + " FROM owner_record_counts c WHERE c.owner_id = $1::uuid), 0)";
}

std::string countSQL(const char* column) { return "SELECT " + keptSQL(column) + "::bigint"; }

std::int64_t count(store::Querier& q, const std::string& sql) {
  std::int64_t n = 0;
  q.QueryRow(sql, {q.OwnerID()}).Scan(n);
  return n;
}

}  // namespace

const std::string& propertyCountSQL() {
  static const std::string sql = countSQL("properties");
  return sql;
}

std::int64_t propertyCount(store::Querier& q) { return count(q, propertyCountSQL()); }

const std::string& livePropertyCountSQL() {
  static const std::string sql =
      "(" + keptSQL("properties") +
      " - (SELECT COUNT(*) FROM properties a WHERE a.owner_id = $1::uuid AND a.archived_at IS NOT NULL))::bigint";
  return sql;
}

std::int64_t livePropertyCount(store::Querier& q) {
  static const std::string sql = "SELECT " + livePropertyCountSQL();
  return count(q, sql);
}

std::int64_t tenancyCount(store::Querier& q) {
  static const std::string sql = countSQL("tenancies");
  return count(q, sql);
}

std::int64_t tenantCount(store::Querier& q) {
  static const std::string sql = countSQL("tenants");
  return count(q, sql);
}

}  // namespace money
