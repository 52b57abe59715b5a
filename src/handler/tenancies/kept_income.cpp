// The owner's kept payment figures written afresh from the ledger.
#include "handler/tenancies/tenancies.h"
#include "store/store.h"

namespace handler {

void RebuildKeptIncome(store::Querier& q) {
  const std::string owner = q.OwnerID();
  // Writers that change a tenancy's figures lock its totals row first: take them all, so none
  // runs its sums half-way through this.
  q.Exec("SELECT tenancy_id FROM tenancy_payment_totals WHERE owner_id = $1::uuid FOR UPDATE", {owner});
  q.Exec("DELETE FROM tenancy_day_income WHERE owner_id = $1::uuid", {owner});
  q.Exec(
      "INSERT INTO tenancy_day_income (tenancy_id, owner_id, income_date, income_cents, income_count) "
      "SELECT tm.tenancy_id, tm.owner_id, tx.txn_date, SUM(tx.amount_cents)::bigint, COUNT(*)::bigint "
      "FROM transaction_matches tm JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id "
      "JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id "
      "WHERE tm.owner_id = $1::uuid AND tx.amount_cents > 0 AND tx.match_status = 'matched' "
      "GROUP BY tm.tenancy_id, tm.owner_id, tx.txn_date",
      {owner});
  q.Exec("DELETE FROM tenancy_payment_totals WHERE owner_id = $1::uuid", {owner});
  q.Exec(
      "INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents, last_paid_date, received_cents, "
      "received_count) SELECT t.id, t.owner_id, COALESCE(SUM(CASE WHEN t.arrears_from IS NULL OR "
      "di.income_date >= t.arrears_from THEN di.income_cents ELSE 0 END), 0)::bigint, MAX(di.income_date), "
      "COALESCE(SUM(di.income_cents), 0)::bigint, COALESCE(SUM(di.income_count), 0)::bigint FROM tenancies t "
      "LEFT JOIN tenancy_day_income di ON di.tenancy_id = t.id AND di.owner_id = t.owner_id "
      "WHERE t.owner_id = $1::uuid GROUP BY t.id, t.owner_id, t.arrears_from",
      {owner});
  // Each tenancy's sum since its start, from its day rows.
  q.Exec("DELETE FROM tenancy_income_since_start WHERE owner_id = $1::uuid", {owner});
  q.Exec(
      "INSERT INTO tenancy_income_since_start (tenancy_id, owner_id, income_cents) SELECT t.id, t.owner_id, "
      "COALESCE(SUM(CASE WHEN di.income_date >= t.start_date THEN di.income_cents ELSE 0 END), 0)::bigint "
      "FROM tenancies t LEFT JOIN tenancy_day_income di ON di.tenancy_id = t.id AND di.owner_id = t.owner_id "
      "WHERE t.owner_id = $1::uuid GROUP BY t.id, t.owner_id, t.start_date",
      {owner});
  // The property rows last, from the day rows by month (on SQLite the day rows' own triggers
  // adjust property rows as they go, and those are then written whole).
  q.Exec("DELETE FROM property_month_income WHERE owner_id = $1::uuid", {owner});
  q.Exec(
      "INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents, income_count) "
      "SELECT t.property_id, di.owner_id, SUBSTRING(di.income_date::text FROM 1 FOR 7), SUM(di.income_cents)::bigint, "
      "SUM(di.income_count)::bigint FROM tenancy_day_income di "
      "JOIN tenancies t ON t.id = di.tenancy_id AND t.owner_id = di.owner_id WHERE di.owner_id = $1::uuid "
      "AND t.property_id IS NOT NULL GROUP BY t.property_id, di.owner_id, SUBSTRING(di.income_date::text FROM 1 FOR 7)",
      {owner});
}

}  // namespace handler
