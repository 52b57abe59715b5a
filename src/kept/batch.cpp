#include "kept/batch.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include "kept/kept.h"
#include "store/store.h"

namespace kept {
namespace {

// The owner's matched income, as the registry's definitions work it (the rule,
// TB_KEPT_MATCHED_INCOME_RULE), restricted to the batch's tenancies ($2).
#define TB_BATCH_MATCHED                                       \
  " FROM transaction_matches tm, transactions tx, tenancies t" \
  " WHERE tm.owner_id = $1::uuid AND tm.tenancy_id = ANY($2::uuid[]) AND" TB_KEPT_MATCHED_INCOME_RULE("tx", "tm", "t")

// The lines the batch gained ($2), read by key, as the definitions count them (CROSS JOIN keeps
// SQLite's order: the lines first).
#define TB_BATCH_GAINED                                                            \
  " FROM transactions tx CROSS JOIN transaction_matches tm CROSS JOIN tenancies t" \
  " WHERE tx.owner_id = $1::uuid AND tx.id = ANY($2::uuid[]) AND" TB_KEPT_MATCHED_INCOME_RULE("tx", "tm", "t")

// Each statement writes a row only where its figures changed, so the triggers kept from these
// tables fire once per row that moved. $3: the touched "tenancy|YYYY-MM-DD" keys (days), or the
// touched months (property months).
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
#define TB_BATCH_PROPERTY_MONTHS                                                                      \
  " FROM (SELECT DISTINCT d.property_id, d.owner_id FROM tenancies d WHERE d.owner_id = $1::uuid"     \
  " AND d.id = ANY($2::uuid[]) AND d.property_id IS NOT NULL) b"                                      \
  " CROSS JOIN tenancies t CROSS JOIN transaction_matches tm CROSS JOIN transactions tx"              \
  " WHERE t.owner_id = b.owner_id AND t.property_id = b.property_id AND" TB_KEPT_MATCHED_INCOME_RULE( \
      "tx", "tm", "t") "AND to_char(tx.txn_date::date, 'YYYY-MM') = ANY($3::text[])"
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

// "YYYY-MM" moved by n months.
std::string addMonths(const std::string& month, int n) {
  const int i = std::stoi(month.substr(0, 4)) * 12 + std::stoi(month.substr(5, 2)) - 1 + n;
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02d", i / 12, i % 12 + 1);
  return out;
}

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
  gainsOnly_ = false;
}

void IncomeBatch::Added(const std::string& tenancyID, const std::string& date) {
  if (tenancyID.empty() || date.size() < 10) return;
  touched_.emplace(tenancyID, date.substr(0, 10));
  gainsOnly_ = false;
}

void IncomeBatch::Added(const std::string& lineID, const std::string& tenancyID, const std::string& date,
                        std::int64_t cents) {
  if (tenancyID.empty() || date.size() < 10) return;
  touched_.emplace(tenancyID, date.substr(0, 10));
  if (cents <= 0 || lineID.empty()) {
    gainsOnly_ = false;
    return;
  }
  gained_.insert(store::NormalizeID(lineID));
}

void IncomeBatch::addGains() {
  // One statement per figure for the whole batch: the gained lines read by key ($2), each line
  // once, their sums grouped by the figure's key and added to its row.
  const std::vector<store::Arg> args{owner_, std::vector<std::string>(gained_.begin(), gained_.end())};
  q_.Exec(
      "INSERT INTO tenancy_day_income (tenancy_id, owner_id, income_date, income_cents, income_count)"
      " SELECT tm.tenancy_id, tm.owner_id, tx.txn_date::date, SUM(tx.amount_cents)::bigint, COUNT(*)::bigint" TB_BATCH_GAINED
      " GROUP BY tm.tenancy_id, tm.owner_id, tx.txn_date::date"
      " ON CONFLICT (tenancy_id, income_date) DO UPDATE SET"
      " income_cents = tenancy_day_income.income_cents + excluded.income_cents,"
      " income_count = tenancy_day_income.income_count + excluded.income_count",
      args);
  q_.Exec(
      "INSERT INTO tenancy_payment_totals (tenancy_id, owner_id, paid_cents, received_cents, received_count,"
      " last_paid_date) SELECT tm.tenancy_id, tm.owner_id, SUM(CASE WHEN t.arrears_from IS NULL OR"
      " tx.txn_date::date >= t.arrears_from THEN tx.amount_cents ELSE 0 END)::bigint, SUM(tx.amount_cents)::bigint,"
      " COUNT(*)::bigint, MAX(tx.txn_date::date)" TB_BATCH_GAINED
      " GROUP BY tm.tenancy_id, tm.owner_id"
      " ON CONFLICT (tenancy_id) DO UPDATE SET paid_cents = tenancy_payment_totals.paid_cents +"
      " excluded.paid_cents, received_cents = tenancy_payment_totals.received_cents + excluded.received_cents,"
      " received_count = tenancy_payment_totals.received_count + excluded.received_count,"
      " last_paid_date = CASE WHEN tenancy_payment_totals.last_paid_date IS NULL OR"
      " excluded.last_paid_date > tenancy_payment_totals.last_paid_date THEN excluded.last_paid_date"
      " ELSE tenancy_payment_totals.last_paid_date END",
      args);
  // The property months the gained lines fall in (k, each once), each worked out whole from the
  // day rows of the property's tenancies just brought up to date, read by key in that order
  // (CROSS JOIN keeps SQLite's order), each tenancy's days of the month a range of its key: a
  // property month is the sum of its tenancies' days in it (every line they count is the
  // property's). The months' bounds ($3, $4, ...: month, its first day, the next month's first day)
  // are a VALUES list.
  std::set<std::string> months;
  for (const auto& [t, d] : touched_) months.insert(d.substr(0, 7));
  std::vector<store::Arg> monthArgs = args;
  std::string bounds;
  for (const auto& m : months) {
    const int b = static_cast<int>(monthArgs.size()) + 1;
    bounds += (bounds.empty() ? "($" : ", ($") + std::to_string(b) + "::text, $" + std::to_string(b + 1) + "::date, $" +
              std::to_string(b + 2) + "::date)";
    monthArgs.emplace_back(m);
    monthArgs.emplace_back(m + "-01");
    monthArgs.emplace_back(addMonths(m, 1) + "-01");
  }
  q_.Exec(
      "INSERT INTO property_month_income (property_id, owner_id, income_month, income_cents, income_count, own)"
      " SELECT k.property_id, $1::uuid, k.income_month, SUM(di.income_cents)::bigint, SUM(di.income_count)::bigint,"
      " EXISTS (SELECT 1 FROM properties p WHERE p.id = k.property_id AND p.owner_id = $1::uuid)"
      " FROM (SELECT DISTINCT t.property_id, to_char(tx.txn_date::date, 'YYYY-MM') AS income_month" TB_BATCH_GAINED
      " AND t.property_id IS NOT NULL) k CROSS JOIN (VALUES " +
          bounds +
          ") AS w CROSS JOIN tenancies pt CROSS JOIN tenancy_day_income di"
          " WHERE w.column1 = k.income_month AND pt.owner_id = $1::uuid AND pt.property_id = k.property_id"
          " AND di.tenancy_id = pt.id AND di.income_date >= w.column2 AND di.income_date < w.column3"
          " AND di.owner_id = pt.owner_id"
          " GROUP BY k.property_id, k.income_month"
          " ON CONFLICT (property_id, owner_id, income_month) DO UPDATE SET income_cents = excluded.income_cents,"
          " income_count = excluded.income_count WHERE property_month_income.income_cents <> excluded.income_cents"
          " OR property_month_income.income_count <> excluded.income_count",
      monthArgs);
}

void IncomeBatch::End() {
  if (ended_) return;
  ended_ = true;
  if (touched_.empty()) {
    q_.Exec("DELETE FROM kept_batch WHERE owner_id = $1::uuid", {owner_});
    return;
  }
  std::set<std::string> tenancies, days, months;
  for (const auto& [t, d] : touched_) {
    tenancies.insert(t);
    days.insert(t + "|" + d);
    months.insert(d.substr(0, 7));
  }
  const std::vector<std::string> ids(tenancies.begin(), tenancies.end());
  auto with = [&](const std::set<std::string>& keys) {
    return std::vector<store::Arg>{owner_, ids, std::vector<std::string>(keys.begin(), keys.end())};
  };
  const std::vector<store::Arg> dayArgs = with(days), propertyArgs = with(months);
  const std::vector<store::Arg> totalArgs{owner_, ids};
  // The mark stays through the grouped writes below: the triggers kept from these tables fire
  // (the arrears row, the reconciliation mark, the income since the start, the owner's months and
  // the year figures).
  if (gainsOnly_) {
    // Lines that only gained a match, each counted nowhere before: their sums are added, and the
    // property months they fall in worked out from the tenancies' day rows.
    addGains();
  } else {
    if (removes_) q_.Exec(kDaysGone, dayArgs);
    q_.Exec(kDays, dayArgs);
    if (removes_) q_.Exec(kTotalsGone, totalArgs);
    q_.Exec(kTotals, totalArgs);
    if (removes_) q_.Exec(kPropertyMonthsGone, propertyArgs);
    q_.Exec(kPropertyMonths, propertyArgs);
  }
  q_.Exec("DELETE FROM kept_batch WHERE owner_id = $1::uuid", {owner_});
  touched_.clear();
  gained_.clear();
}

#undef TB_BATCH_MATCHED
#undef TB_BATCH_GAINED

}  // namespace kept
