// The statements of the current tenancies a form offers to choose from.
#include "tenancy/choices.h"

#include <fmt/format.h>

#include "runtime/ids.h"
#include "tenancy/current.h"

namespace tenancy {

std::string currentTenancyChoicesSQL(const TenancyChoiceQuery& query, TenancyChoiceSpan span) {
  // The properties (idx_properties_owner_address), each one's current tenancies
  // (idx_tenancies_property_owner), then the tenant of those: the label is matched row by row, and
  // only the rows of the span are joined and sorted. CROSS JOIN keeps SQLite to that order;
  // PostgreSQL plans it as an inner join.
  std::string sql =
      "SELECT t.id::text, t.property_id::text, p.address_line1 || ' - ' || tn.full_name, t.end_date::text, "
      "COALESCE(p.country, 'NZ'), COALESCE(p.state, ''), COALESCE(t.start_date::text, '') FROM properties p "
      "CROSS JOIN tenancies t CROSS JOIN tenants tn WHERE p.owner_id = $1::uuid AND t.property_id = p.id AND "
      "t.owner_id = p.owner_id AND tn.id = t.tenant_id AND tn.owner_id = t.owner_id";
  int n = 1;
  if (!query.all) sql += " AND " + CurrentTenancySQL("t", ++n);
  if (!query.text.empty())
    sql += fmt::format(" AND (p.address_line1 || ' - ' || tn.full_name) ILIKE ${} ESCAPE '!'", ++n);
  if (query.live) sql += " AND t.activated_at IS NOT NULL";
  if (runtime::Valid(query.propertyID)) sql += fmt::format(" AND p.id = ${}::uuid", ++n);
  // Bounded on both sides: PostgreSQL's plan for any bounds then expects a few properties and walks
  // them (one bound, it expects a third of the table and joins it whole).
  if (span != TenancyChoiceSpan::All) {
    sql += fmt::format(" AND p.address_line1 {} ${}", span == TenancyChoiceSpan::After ? ">" : ">=", n + 1);
    sql += fmt::format(" AND p.address_line1 <= ${}", n + 2);
    n += 2;
  }
  sql += " ORDER BY p.address_line1, tn.full_name, t.id";
  if (query.scan > 0) sql += fmt::format(" LIMIT ${}", ++n);
  return sql;
}

std::string currentTenancyChoicesOfSQL(const TenancyChoiceQuery& query) {
  int n = 1;
  const std::string current = query.all ? "" : " AND " + CurrentTenancySQL("t", ++n);
  const int like = ++n, properties = ++n, tenants = ++n, after = ++n, upTo = ++n, limit = ++n;
  // Each half reads its listed rows' tenancies by their own index (idx_tenancies_property_owner,
  // idx_tenancies_tenant_owner), then the property and tenant of each; the label is matched row by
  // row, and only the rows read are sorted.
  const std::string rows = fmt::format(
      "SELECT t.id::text AS id, t.property_id::text AS property_id, p.address_line1 || ' - ' || tn.full_name AS "
      "label, t.end_date::text AS end_date, COALESCE(p.country, 'NZ') AS country, COALESCE(p.state, '') AS state, "
      "COALESCE(t.start_date::text, '') AS start_date, p.address_line1 AS k1, tn.full_name AS k2, t.id AS k3 FROM "
      "tenancies t CROSS JOIN properties p CROSS JOIN tenants tn WHERE t.owner_id = $1::uuid AND {{}} AND p.id = "
      "t.property_id AND p.owner_id = t.owner_id AND tn.id = t.tenant_id AND tn.owner_id = t.owner_id{}{} AND "
      "(p.address_line1 || ' - ' || tn.full_name) ILIKE ${} ESCAPE '!'",
      current, query.live ? " AND t.activated_at IS NOT NULL" : "", like);
  return "SELECT u.id, u.property_id, u.label, u.end_date, u.country, u.state, u.start_date FROM (" +
         fmt::format(fmt::runtime(rows), fmt::format("t.property_id = ANY(${}::uuid[])", properties)) + " UNION " +
         fmt::format(fmt::runtime(rows), fmt::format("t.tenant_id = ANY(${0}::uuid[])", tenants)) +
         fmt::format(
             " AND (${0}::text IS NULL OR p.address_line1 > ${0}) AND (${1}::text IS NULL OR "
             "p.address_line1 <= ${1})) u ORDER BY u.k1, u.k2, u.k3 LIMIT ${2}",
             after, upTo, limit);
}

const std::string& addressesAheadSQL(bool after) {
  static const std::string first =
                               "SELECT MIN(c.a), MAX(c.a), COUNT(*) FROM (SELECT address_line1 AS a FROM properties "
                               "WHERE owner_id = $1::uuid ORDER BY address_line1 LIMIT $2) c",
                           later =
                               "SELECT MIN(c.a), MAX(c.a), COUNT(*) FROM (SELECT address_line1 AS a FROM properties "
                               "WHERE owner_id = $1::uuid AND address_line1 > $2 ORDER BY address_line1 LIMIT $3) c";
  return after ? later : first;
}

// Latest end date first, no end date before any: the order of idx_tenancies_owner_end_current read
// backwards on PostgreSQL (forwards from the owner's open tenancies on SQLite, where NULL sorts
// first), so the current tenancies come first and the ended ones are never reached, and
// PostgreSQL's plan for any owner reads the owner's entries, not the table from its start until
// enough rows of the owner came (every row for an owner with none).
const std::string& moreCurrentTenanciesSQL(bool live) {
  static const std::string any = "SELECT COUNT(*) FROM (SELECT 1 FROM tenancies t WHERE " +
                                 CurrentOwnedTenancySQL("t", 1, 2) +
                                 " ORDER BY t.end_date DESC NULLS FIRST LIMIT $3) c",
                           liveOnly =
                               "SELECT COUNT(*) FROM (SELECT 1 FROM tenancies t WHERE " +
                               CurrentOwnedTenancySQL("t", 1, 2) +
                               " AND t.activated_at IS NOT NULL ORDER BY t.end_date DESC NULLS FIRST LIMIT $3) c";
  return live ? liveOnly : any;
}

// Ordered as idx_tenants_owner_list is: PostgreSQL's plan for any owner then reads the owner's
// entries of it, not the table from its start until enough rows of the owner came (every row for an
// owner with none).
const std::string& currentTenantsUpToSQL() {
  static const std::string sql =
      "SELECT COUNT(*) FROM (SELECT 1 FROM tenants WHERE owner_id = $1::uuid AND deactivated_at IS NULL "
      "ORDER BY (deactivated_at IS NOT NULL) LIMIT $2) c";
  return sql;
}

}  // namespace tenancy
