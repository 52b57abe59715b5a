// The owner's kept counts of properties, tenancies and tenants (owner_record_counts).
#include "money/record_counts.h"

namespace money {

namespace {

// The kept count in column of the owner whose id is the expression owner, 0 without a row.
std::string keptSQL(const char* column, std::string_view owner) {
  return std::string("COALESCE((SELECT rc.") + column +
         " FROM owner_record_counts rc WHERE rc.owner_id = " + std::string(owner) + "), 0)";
}

std::int64_t count(store::Querier& q, const std::string& sql) {
  std::int64_t n = 0;
  q.QueryRow(sql, {q.OwnerID()}).Scan(n);
  return n;
}

}  // namespace

std::string propertyCountOfSQL(std::string_view owner) { return "(" + keptSQL("properties", owner) + ")::bigint"; }

const std::string& propertyCountSQL() {
  static const std::string sql = "SELECT " + propertyCountOfSQL("$1::uuid");
  return sql;
}

std::int64_t propertyCount(store::Querier& q) { return count(q, propertyCountSQL()); }

const std::string& livePropertyCountSQL() {
  // The archived ones from the owner's index of them (an index of those alone).
  static const std::string sql =
      "(" + keptSQL("properties", "$1::uuid") +
      " - (SELECT COUNT(*) FROM properties rc_a WHERE rc_a.owner_id = $1::uuid AND rc_a.archived_at IS NOT NULL))::bigint";
  return sql;
}

std::int64_t livePropertyCount(store::Querier& q) {
  static const std::string sql = "SELECT " + livePropertyCountSQL();
  return count(q, sql);
}

const std::string& tenancyCountSQL() {
  static const std::string sql = "(" + keptSQL("tenancies", "$1::uuid") + ")::bigint";
  return sql;
}

std::int64_t tenancyCount(store::Querier& q) {
  static const std::string sql = "SELECT " + tenancyCountSQL();
  return count(q, sql);
}

std::int64_t tenantCount(store::Querier& q) {
  static const std::string sql = "SELECT (" + keptSQL("tenants", "$1::uuid") + ")::bigint";
  return count(q, sql);
}

std::string accountPropertyCountSQL(std::string_view owner) {
  const std::string o(owner);
  return "COALESCE((SELECT k.properties FROM platform_account_counts k WHERE k.owner_id = " + o + "), " +
         propertyCountOfSQL(o) + ")::bigint";
}

std::string accountTenancyCountSQL(std::string_view owner) {
  const std::string o(owner);
  return "COALESCE((SELECT k.tenancies FROM platform_account_counts k WHERE k.owner_id = " + o + "), " +
         keptSQL("tenancies", o) + ")::bigint";
}

}  // namespace money
