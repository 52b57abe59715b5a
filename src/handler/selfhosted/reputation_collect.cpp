// The instance's collection of payment-reputation observations: every rent period of every
// current, live tenancy whose tenant has an e-mail address becomes one outbox row keyed by the
// tenant's fingerprint and the due date, from the same ledger the tenancy's pages show.
#include <algorithm>
#include <map>

#include "handler/selfhosted/reputation.h"
#include "kept/kept.h"
#include "rent/ledger.h"
#include "rent/schedule.h"
#include "reputation/envelope.h"
#include "runtime/log.h"
#include "store/store.h"
#include "tenancy/current.h"

namespace handler {

int CollectPomrelPeriods(store::Store& db, rent::Date today, size_t tenanciesPerRead) {
  struct Tenancy {
    std::string id, owner, property, email, start, end, arrearsFrom;
    std::optional<std::string> activated;
  };
  const std::string todayText = rent::FormatDate(today);
  std::vector<Tenancy> tenancies;
  std::map<std::string, std::vector<rent::RentChange>> schedules;  // by property
  try {
    // The current tenancies and every schedule row, each read to its end before the next query.
    {
      auto rows = db.QueryNoRLS(
          "SELECT t.id, t.owner_id, t.property_id, COALESCE(tn.email, ''), t.start_date, COALESCE(t.end_date, ''), "
          "COALESCE(t.arrears_from, ''), t.activated_at FROM tenancies t "
          "JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
          "WHERE t.end_date IS NULL OR t.end_date > $1 ORDER BY t.id",
          {todayText});
      while (rows.Next()) {
        Tenancy t;
        rows.Scan(t.id, t.owner, t.property, t.email, t.start, t.end, t.arrearsFrom, t.activated);
        if (!t.email.empty()) tenancies.push_back(std::move(t));
      }
    }
    {
      auto rows = db.QueryNoRLS("SELECT property_id, effective_date, " + std::string(rent::kScheduleRentColumns) +
                                " FROM rent_schedule ORDER BY property_id, effective_date");
      while (rows.Next()) {
        std::string property, date, frequency;
        std::int64_t weekly = 0, perPeriod = 0;
        rows.Scan(property, date, weekly, perPeriod, frequency);
        if (auto d = rent::ParseDate(date)) schedules[property].push_back({*d, weekly, perPeriod, frequency});
      }
    }
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("sh pomrel collect: query tenancies: ") + e.what());
  }
  // The matched credits of one group of tenancies at a time (those of ids first..last in the list's
  // order, which the same conditions select), each result read to its end before the writes: a
  // group's payments are held, not the whole instance's.
  std::map<std::string, std::vector<rent::Payment>> payments;  // by tenancy, of the group
  auto readPayments = [&](const std::string& first, const std::string& last) {
    payments.clear();
    try {
      auto rows = db.QueryNoRLS(
          "SELECT tm.tenancy_id, tx.txn_date, tx.amount_cents, COALESCE(tx.description, '') FROM tenancies t "
          "CROSS JOIN transaction_matches tm CROSS JOIN transactions tx "
          "WHERE (t.end_date IS NULL OR t.end_date > $1) AND t.id >= $2::uuid AND t.id <= $3::uuid "
          "AND" TB_KEPT_MATCHED_INCOME_RULE("tx", "tm", "t") "ORDER BY t.id, tx.txn_date, tx.id",
          {todayText, first, last});
      while (rows.Next()) {
        std::string tenancy, date;
        rent::Payment p;
        rows.Scan(tenancy, date, p.amountCents, p.desc);
        if (auto d = rent::ParseDate(date)) p.date = *d;
        payments[tenancy].push_back(std::move(p));
      }
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("sh pomrel collect: query tenancies: ") + e.what());
    }
  };
  const size_t group = std::max<size_t>(1, tenanciesPerRead);
  int total = 0;
  for (size_t i = 0; i < tenancies.size(); ++i) {
    const auto& t = tenancies[i];
    if (i % group == 0) readPayments(t.id, tenancies[std::min(tenancies.size(), i + group) - 1].id);
    auto start = rent::ParseDate(t.start);
    // A start that cannot be read, or a draft, owes nothing: no periods.
    if (!start || !tenancy::TenancyIsLive(t.activated)) continue;
    std::optional<rent::Date> end, from;
    if (!t.end.empty()) end = rent::ParseDate(t.end);
    if (!t.arrearsFrom.empty()) from = rent::ParseDate(t.arrearsFrom);
    const auto& schedule = schedules[t.property];
    // The frequency of the latest schedule row, as the tenancy's ledger reads it.
    const std::string frequency =
        schedule.empty() || schedule.back().frequency.empty() ? "weekly" : schedule.back().frequency;
    const auto ledger = rent::buildRentPeriods(*start, end, from, frequency, schedule, payments[t.id], today);
    const std::string fingerprint = reputation::EmailSHA256(t.email);
    int written = 0;
    try {
      // One write transaction per tenancy.
      db.WithOwner(t.owner, [&](store::Querier& q) {
        written = 0;
        for (const auto& p : ledger.Periods) {
          // Periods before tracking began, and periods with nothing due, say nothing of how rent was paid.
          if (p.PreTracking || p.DueAmountCents <= 0) continue;
          q.Exec(
              "INSERT INTO sh_pomrel_pending (email_sha256, date_due, paid, days_late, signal_type, pushed_at) "
              "VALUES ($1, $2, $3, $4, 'period', NULL) ON CONFLICT (email_sha256, date_due, signal_type) DO UPDATE SET "
              "paid = excluded.paid, days_late = excluded.days_late, pushed_at = NULL, created_at = excluded.created_at",
              {fingerprint, p.DueDate, p.Paid ? 1 : 0, std::int64_t(p.DaysLate < 0 ? 0 : p.DaysLate)});
          ++written;
        }
      });
    } catch (const std::exception& e) {
      logging::Warn("sh pomrel: collect periods for tenancy failed", {{"tenancy_id", t.id}, {"err", e.what()}});
      continue;
    }
    total += written;
  }
  if (total > 0) logging::Info("sh pomrel: periods collected", {{"upserted", std::to_string(total)}});
  return total;
}

}  // namespace handler
