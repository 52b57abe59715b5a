// For tests that check the kept payments themselves: an owner's rows of the payment totals and of
// the payments as the database keeps them, read whole, and the faults a test puts into the totals
// to see them written afresh. The pages read these tables through payments.h; a test reads what
// is kept here, beside the statements that read it.
#pragma once
#include <map>
#include <string>
#include <tuple>

#include "money/payments.h"
#include "store/store.h"

namespace paymentstest {

// The owner's kept paid totals (paid_cents, the sum since tracking starts), by tenancy id in lower
// case, each row's, zero or not.
inline std::map<std::string, long long> paidCents(store::Querier& q, const std::string& owner) {
  std::map<std::string, long long> out;
  auto rows =
      q.Query("SELECT tenancy_id::text, paid_cents::bigint FROM tenancy_payment_totals WHERE owner_id = $1::uuid",
              {owner});
  while (rows.Next()) {
    std::string id;
    long long cents = 0;
    rows.Scan(id, cents);
    out[store::NormalizeID(id)] = cents;
  }
  return out;
}

// Rows of (tenancy id, latest date, sum, number) of the statement over the owner ($1), by tenancy id
// in lower case: the kept latest date ("" for none), sum and number of each tenancy's matched
// credits (received), or a fresh scan's.
using Received = std::tuple<std::string, long long, long long>;
inline std::map<std::string, Received> receivedRows(store::Querier& q, const std::string& sql,
                                                    const std::string& owner) {
  std::map<std::string, Received> out;
  auto rows = q.Query(sql, {owner});
  while (rows.Next()) {
    std::string id;
    Received r;
    rows.Scan(id, std::get<0>(r), std::get<1>(r), std::get<2>(r));
    out[store::NormalizeID(id)] = r;
  }
  return out;
}
// The kept ones; the rows with none of the three are left out.
inline std::map<std::string, Received> received(store::Querier& q, const std::string& owner) {
  return receivedRows(q,
                      "SELECT t.tenancy_id::text, COALESCE(" + money::lastPaidDateSQL("t", "t.owner_id") +
                          "::text, ''), t.received_cents::bigint, t.received_count::bigint FROM (SELECT tenancy_id AS "
                          "id, tenancy_id, owner_id, received_cents, received_count FROM tenancy_payment_totals) t "
                          "WHERE t.owner_id = $1::uuid AND (t.received_cents <> 0 OR t.received_count <> 0)",
                      owner);
}

// Rows of (tenancy id, date, transaction id, description, amount) of the statement over the owner
// ($1): "tenancy date transaction description" (ids in lower case) to the amount.
inline std::map<std::string, long long> paymentRows(store::Querier& q, const std::string& sql,
                                                    const std::string& owner) {
  std::map<std::string, long long> out;
  auto rows = q.Query(sql, {owner});
  while (rows.Next()) {
    std::string tenancy, date, transaction, description;
    long long cents = 0;
    rows.Scan(tenancy, date, transaction, description, cents);
    out[store::NormalizeID(tenancy) + " " + date + " " + store::NormalizeID(transaction) + " " + description] = cents;
  }
  return out;
}
// The owner's kept payments.
inline std::map<std::string, long long> payments(store::Querier& q, const std::string& owner) {
  return paymentRows(q,
                     "SELECT tenancy_id::text, txn_date::text, transaction_id::text, description, "
                     "amount_cents::bigint FROM tenancy_payments WHERE owner_id = $1::uuid",
                     owner);
}

// The tenancy's kept totals gone wrong by a hand edit (every figure changed), and another's gone.
inline void totalsEditedByHand(store::Querier& q, const std::string& tenancy) {
  q.Exec(
      "UPDATE tenancy_payment_totals SET paid_cents = 1, received_cents = 2, received_count = 3 "
      "WHERE tenancy_id = $1::uuid",
      {tenancy});
}
inline void totalsRemoved(store::Querier& q, const std::string& tenancy) {
  q.Exec("DELETE FROM tenancy_payment_totals WHERE tenancy_id = $1::uuid", {tenancy});
}

}  // namespace paymentstest
