// The owner's counts of properties, tenancies and tenants, each from the owner's index of its table.
#include "money/record_counts.h"

namespace money {

namespace {

std::int64_t count(store::Querier& q, const std::string& sql) {
  std::int64_t n = 0;
  q.QueryRow(sql, {q.OwnerID()}).Scan(n);
  return n;
}

}  // namespace

std::string propertyCountOfSQL(std::string_view owner) {
  return "(SELECT COUNT(*) FROM properties rc_p WHERE rc_p.owner_id = " + std::string(owner) + ")::bigint";
}

const std::string& propertyCountSQL() {
  static const std::string sql = "SELECT " + propertyCountOfSQL("$1::uuid");
  return sql;
}

std::int64_t propertyCount(store::Querier& q) { return count(q, propertyCountSQL()); }

const std::string& livePropertyCountSQL() {
  static const std::string sql =
      "(SELECT COUNT(*) FROM properties rc_p WHERE rc_p.owner_id = $1::uuid AND rc_p.archived_at IS NULL)::bigint";
  return sql;
}

std::int64_t livePropertyCount(store::Querier& q) {
  static const std::string sql = "SELECT " + livePropertyCountSQL();
  return count(q, sql);
}

const std::string& tenancyCountSQL() {
  static const std::string sql = "(SELECT COUNT(*) FROM tenancies rc_t WHERE rc_t.owner_id = $1::uuid)::bigint";
  return sql;
}

std::int64_t tenancyCount(store::Querier& q) {
  static const std::string sql = "SELECT " + tenancyCountSQL();
  return count(q, sql);
}

std::int64_t tenantCount(store::Querier& q) {
  static const std::string sql = "SELECT (SELECT COUNT(*) FROM tenants rc_n WHERE rc_n.owner_id = $1::uuid)::bigint";
  return count(q, sql);
}

std::string accountPropertyCountSQL(std::string_view owner) {
  const std::string o(owner);
  return "COALESCE((SELECT k.properties FROM platform_account_counts k WHERE k.owner_id = " + o + "), " +
         propertyCountOfSQL(o) + ")::bigint";
}

std::string accountTenancyCountSQL(std::string_view owner) {
  const std::string o(owner);
  return "COALESCE((SELECT k.tenancies FROM platform_account_counts k WHERE k.owner_id = " + o +
         "), (SELECT COUNT(*) FROM tenancies rc_t WHERE rc_t.owner_id = " + o + "))::bigint";
}

}  // namespace money
