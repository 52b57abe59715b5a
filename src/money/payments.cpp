// A tenancy's payments as the database keeps them: the statements that read them.
#include "money/payments.h"

namespace money {

// The alias gets ".id" appended while the owner goes in whole: "t" and "$1" give "pt.tenancy_id =
// t.id AND pt.owner_id = $1".
std::string paymentTotalsJoinSQL(std::string_view tenancy, std::string_view owner) {
  return " LEFT JOIN tenancy_payment_totals pt ON pt.tenancy_id = " + std::string(tenancy) +
         ".id AND pt.owner_id = " + std::string(owner);
}

std::string lastPaidDateSQL(std::string_view tenancy, std::string_view owner) {
  return "(SELECT MAX(di.income_date) FROM tenancy_day_income di WHERE di.tenancy_id = " + std::string(tenancy) +
         ".id AND di.owner_id = " + std::string(owner) + ")";
}

std::unordered_map<std::string, std::int64_t> PaidTotals(store::Querier& q,
                                                         const std::vector<std::string>& tenancyIDs) {
  std::unordered_map<std::string, std::int64_t> out;
  if (tenancyIDs.empty()) return out;
  auto rows = q.Query(
      "SELECT pt.tenancy_id::text, pt.paid_cents::bigint FROM tenancy_payment_totals pt "
      "WHERE pt.owner_id = $1::uuid AND pt.tenancy_id = ANY($2::uuid[])",
      {q.OwnerID(), tenancyIDs});
  std::string id;
  std::int64_t cents = 0;
  while (rows.Next()) {
    rows.Scan(id, cents);
    // Keys are normalized ids, so look them up in that form; a missing key means no totals row was
    // found.
    out[store::NormalizeID(id)] = cents;
  }
  return out;
}

const std::string& tenancyPaymentsSQL() {
  static const std::string sql =
      "SELECT tp.txn_date::text, tp.amount_cents::bigint, tp.description FROM tenancy_payments tp "
      "WHERE tp.tenancy_id = $1::uuid AND tp.owner_id = $2::uuid ORDER BY tp.txn_date, tp.transaction_id";
  return sql;
}

// Both forms bind $1 to $3 alike, so parameters of ofProperties start at $4. It is spliced between
// ANDs: a condition with a top-level OR needs its own parentheses, or the OR would split off the
// owner and period conditions.
std::string paymentsInPeriodSQL(std::string_view ofProperties) {
  static const std::string columns =
      "SELECT tp.txn_date::text, tp.amount_cents, tp.description, tp.transaction_id::text, tp.tenancy_id::text ";
  static const std::string period =
      "tp.txn_date >= $2::date AND tp.txn_date < $3::date ORDER BY tp.txn_date, tp.transaction_id";
  if (ofProperties.empty()) return columns + "FROM tenancy_payments tp WHERE tp.owner_id = $1::uuid AND " + period;
  return columns +
         "FROM properties p CROSS JOIN tenancies tn CROSS JOIN tenancy_payments tp "
         "WHERE p.owner_id = $1::uuid AND " +
         std::string(ofProperties) +
         " AND tn.property_id = p.id AND tn.owner_id = p.owner_id AND tp.owner_id = tn.owner_id "
         "AND tp.tenancy_id = tn.id AND " +
         period;
}

// A format template, to be filled before it is run. The outer SELECT lets each branch keep its own
// ORDER BY and LIMIT inside a UNION ALL, where a bare branch could not; the union as a whole still
// has no set order, so a caller needing one sorts again. The owner is looked up from the tenancy's
// row, so a branch takes no owner parameter and the caller decides which tenancies are read.
const std::string& newestPaymentsOfTenancySQL() {
  static const std::string sql =
      "SELECT * FROM (SELECT tp.tenancy_id::text AS tenancy_id, tp.transaction_id::text AS id, "
      "tp.txn_date::text AS txn_date, tp.amount_cents::bigint AS amount_cents, tp.description AS description "
      "FROM tenancy_payments tp WHERE tp.owner_id = (SELECT ten.owner_id FROM tenancies ten WHERE ten.id = {0}::uuid) "
      "AND tp.tenancy_id = {0}::uuid ORDER BY tp.txn_date DESC, tp.transaction_id DESC LIMIT {1}) {2}";
  return sql;
}

}  // namespace money
