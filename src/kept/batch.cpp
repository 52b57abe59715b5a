#include "kept/batch.h"

#include <exception>
#include <vector>

#include "store/store.h"

namespace kept {
namespace {

// The owner's matched income, as the registry's definitions work it: positive, matched lines
// through their matches, where line, match and tenancy name the same owner; restricted to the
// batch's tenancies ($2).
#define TB_BATCH_MATCHED                                                                      \
  " FROM transaction_matches tm"                                                              \
  " JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id"          \
  " JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id"                    \
  " WHERE tm.owner_id = $1::uuid AND tm.tenancy_id = ANY($2::uuid[]) AND tx.amount_cents > 0" \
  " AND tx.match_status = 'matched'"

// Each statement writes a row only where its figures changed, so the triggers kept from these
// tables fire once per row that moved. $3: the touched "tenancy|YYYY-MM-DD" keys (days), the touched
// "tenancy|YYYY-MM" keys (months), or the touched months (property months).
const char* const kDays =
    "INSERT INTO tenancy_day_income (tenancy_id, owner_id, income_date, income_cents, income_count)"
    " SELECT tm.tenancy_id, tm.owner_id, tx.txn_date::date, SUM(tx.amount_cents)::bigint, COUNT(*)::bigint" TB_BATCH_MATCHED
    " AND (tm.tenancy_id::text || '|' || tx.txn_date::date::text) = ANY($3::text[])"
    " GROUP BY tm.tenancy_id, tm.owner_id, tx.txn_date::date"
    " ON CONFLICT (tenancy_id, income_date) DO UPDATE SET income_cents = excluded.income_cents,"
    " income_count = excluded.income_count WHERE tenancy_day_income.income_cents <> excluded.income_cents"
    " OR tenancy_day_income.income_count <> excluded.income_count";
const char* const kDaysGone =
    "DELETE FROM tenancy_day_income WHERE owner_id = $1::uuid AND tenancy_id = ANY($2::uuid[])"
    " AND (tenancy_id::text || '|' || income_date::date::text) = ANY($3::text[]) AND NOT EXISTS (SELECT 1" TB_BATCH_MATCHED
    " AND tm.tenancy_id = tenancy_day_income.tenancy_id AND tx.txn_date::date = tenancy_day_income.income_date::date)";
const char* const kMonths =
    "INSERT INTO tenancy_month_income (tenancy_id, owner_id, income_month, income_cents, income_count)"
    " SELECT tm.tenancy_id, tm.owner_id, to_char(tx.txn_date::date, 'YYYY-MM'), SUM(tx.amount_cents)::bigint,"
    " COUNT(*)::bigint" TB_BATCH_MATCHED
    " AND (tm.tenancy_id::text || '|' || to_char(tx.txn_date::date, 'YYYY-MM')) = ANY($3::text[])"
    " GROUP BY tm.tenancy_id, tm.owner_id, to_char(tx.txn_date::date, 'YYYY-MM')"
    " ON CONFLICT (tenancy_id, income_month) DO UPDATE SET income_cents = excluded.income_cents,"
    " income_count = excluded.income_count WHERE tenancy_month_income.income_cents <> excluded.income_cents"
    " OR tenancy_month_income.income_count <> excluded.income_count";
const char* const kMonthsGone =
    "DELETE FROM tenancy_month_income WHERE owner_id = $1::uuid AND tenancy_id = ANY($2::uuid[])"
    " AND (tenancy_id::text || '|' || income_month) = ANY($3::text[]) AND NOT EXISTS (SELECT 1" TB_BATCH_MATCHED
    " AND tm.tenancy_id = tenancy_month_income.tenancy_id"
    " AND to_char(tx.txn_date::date, 'YYYY-MM') = tenancy_month_income.income_month)";
const char* const kTotals =
    "INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents, received_cents, received_count, last_paid_date)"
    " SELECT tm.tenancy_id, tm.owner_id, SUM(CASE WHEN t.arrears_from IS NULL OR tx.txn_date::date >= t.arrears_from"
    " THEN tx.amount_cents ELSE 0 END)::bigint, SUM(tx.amount_cents)::bigint, COUNT(*)::bigint,"
    " MAX(tx.txn_date::date)" TB_BATCH_MATCHED
    " GROUP BY tm.tenancy_id, tm.owner_id"
    " ON CONFLICT (tenancy_id) DO UPDATE SET paid_cents = excluded.paid_cents, received_cents = excluded.received_cents,"
    " received_count = excluded.received_count, last_paid_date = excluded.last_paid_date"
    " WHERE tenancy_payment_totals.paid_cents <> excluded.paid_cents"
    " OR tenancy_payment_totals.received_cents <> excluded.received_cents"
    " OR tenancy_payment_totals.received_count <> excluded.received_count"
    " OR COALESCE(tenancy_payment_totals.last_paid_date::text, '') <> COALESCE(excluded.last_paid_date::text, '')";
const char* const kTotalsGone =
    "UPDATE tenancy_payment_totals SET paid_cents = 0, received_cents = 0, received_count = 0, last_paid_date = NULL"
    " WHERE owner_id = $1::uuid AND tenancy_id = ANY($2::uuid[]) AND (received_count <> 0 OR paid_cents <> 0)"
    " AND NOT EXISTS (SELECT 1" TB_BATCH_MATCHED " AND tm.tenancy_id = tenancy_payment_totals.tenancy_id)";
// The touched months of the touched tenancies' properties (every tenancy of those properties
// counts in them), read from the touched tenancies' properties (b, each once) to their tenancies (t) by index,
// in that order (CROSS JOIN keeps SQLite's order).
#define TB_BATCH_PROPERTY_MONTHS                                                                  \
  " FROM (SELECT DISTINCT d.property_id, d.owner_id FROM tenancies d WHERE d.owner_id = $1::uuid" \
  " AND d.id = ANY($2::uuid[]) AND d.property_id IS NOT NULL) b"                                  \
  " CROSS JOIN tenancies t CROSS JOIN transaction_matches tm CROSS JOIN transactions tx"          \
  " WHERE t.owner_id = b.owner_id AND t.property_id = b.property_id AND tm.tenancy_id = t.id"     \
  " AND tm.owner_id = t.owner_id AND tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id"     \
  " AND tx.amount_cents > 0 AND tx.match_status = 'matched' AND to_char(tx.txn_date::date, 'YYYY-MM') = ANY($3::text[])"
const char* const kPropertyMonths =
    "INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents, income_count, own)"
    " SELECT t.property_id, tm.owner_id, to_char(tx.txn_date::date, 'YYYY-MM'), SUM(tx.amount_cents)::bigint,"
    " COUNT(*)::bigint, EXISTS (SELECT 1 FROM properties p WHERE p.id = t.property_id AND p.owner_id = $1::uuid)" TB_BATCH_PROPERTY_MONTHS
    " GROUP BY t.property_id, tm.owner_id, to_char(tx.txn_date::date, 'YYYY-MM')"
    " ON CONFLICT (property_id, owner_id, income_month) DO UPDATE SET income_cents = excluded.income_cents,"
    " income_count = excluded.income_count WHERE property_month_income.income_cents <> excluded.income_cents"
    " OR property_month_income.income_count <> excluded.income_count";
const char* const kPropertyMonthsGone =
    "DELETE FROM property_month_income WHERE owner_id = $1::uuid AND income_month = ANY($3::text[])"
    " AND property_id IN (SELECT b.property_id FROM tenancies b WHERE b.owner_id = $1::uuid AND b.id = ANY($2::uuid[])"
    " AND b.property_id IS NOT NULL) AND (property_id::text || '|' || income_month) NOT IN (SELECT"
    " t.property_id::text || '|' || to_char(tx.txn_date::date, 'YYYY-MM')" TB_BATCH_PROPERTY_MONTHS ")";

#undef TB_BATCH_MATCHED
#undef TB_BATCH_PROPERTY_MONTHS

}  // namespace

IncomeBatch::IncomeBatch(store::Querier& q, std::string ownerID)
    : q_(q), owner_(std::move(ownerID)), exceptions_(std::uncaught_exceptions()) {
  q_.Exec("INSERT INTO kept_batch (owner_id) VALUES ($1::uuid) ON CONFLICT (owner_id) DO NOTHING", {owner_});
}

IncomeBatch::~IncomeBatch() {
  if (ended_ || std::uncaught_exceptions() > exceptions_) return;
  try {
    End();
  } catch (...) {
    // A destructor throws nothing: the mark stays with the transaction, which its failed
    // statement ends.
  }
}

void IncomeBatch::Touch(const std::string& tenancyID, const std::string& date) {
  if (tenancyID.empty() || date.size() < 10) return;
  touched_.emplace(tenancyID, date.substr(0, 10));
  removes_ = true;
}

void IncomeBatch::Added(const std::string& tenancyID, const std::string& date) {
  if (tenancyID.empty() || date.size() < 10) return;
  touched_.emplace(tenancyID, date.substr(0, 10));
}

void IncomeBatch::End() {
  if (ended_) return;
  ended_ = true;
  // The mark goes first: the grouped writes below fire the triggers kept from these tables.
  q_.Exec("DELETE FROM kept_batch WHERE owner_id = $1::uuid", {owner_});
  if (touched_.empty()) return;
  std::set<std::string> tenancies, days, tenancyMonths, months;
  for (const auto& [t, d] : touched_) {
    tenancies.insert(t);
    days.insert(t + "|" + d);
    tenancyMonths.insert(t + "|" + d.substr(0, 7));
    months.insert(d.substr(0, 7));
  }
  const std::vector<std::string> ids(tenancies.begin(), tenancies.end());
  auto with = [&](const std::set<std::string>& keys) {
    return std::vector<store::Arg>{owner_, ids, std::vector<std::string>(keys.begin(), keys.end())};
  };
  const std::vector<store::Arg> dayArgs = with(days), monthArgs = with(tenancyMonths), propertyArgs = with(months);
  const std::vector<store::Arg> totalArgs{owner_, ids};
  if (removes_) q_.Exec(kDaysGone, dayArgs);
  q_.Exec(kDays, dayArgs);
  if (removes_) q_.Exec(kMonthsGone, monthArgs);
  q_.Exec(kMonths, monthArgs);
  if (removes_) q_.Exec(kTotalsGone, totalArgs);
  q_.Exec(kTotals, totalArgs);
  if (removes_) q_.Exec(kPropertyMonthsGone, propertyArgs);
  q_.Exec(kPropertyMonths, propertyArgs);
  touched_.clear();
}

}  // namespace kept
