#include "kept/platform_totals.h"

#include "store/store.h"

namespace kept {

const std::string& PlatformTenancyTotalsSQL() {
  static const std::string sql =
      "SELECT (SELECT COUNT(*) FROM properties)::bigint, (SELECT COUNT(*) FROM tenancies)::bigint, "
      "(SELECT COUNT(*) FROM tenancies WHERE end_date IS NULL OR end_date >= $1::date)::bigint, "
      "(SELECT COALESCE(SUM(CAST(rs.weekly_rent_cents AS BIGINT) * 30 / 7), 0) FROM tenancies tn "
      "JOIN rent_schedule rs ON rs.property_id = tn.property_id AND rs.effective_date = "
      "(SELECT MAX(r2.effective_date) FROM rent_schedule r2 WHERE r2.property_id = tn.property_id AND "
      "r2.effective_date <= $1::date) WHERE tn.end_date IS NULL OR tn.end_date >= $2::date)::bigint";
  return sql;
}

PlatformTenancyTotals WorkPlatformTenancyTotals(store::Querier& q, const std::string& today,
                                                const std::string& days30Ago) {
  PlatformTenancyTotals t;
  q.QueryRow(PlatformTenancyTotalsSQL(), {today, days30Ago})
      .Scan(t.properties, t.tenancies, t.active, t.rentDue30DaysCents);
  return t;
}

PlatformTenancyTotals KeepPlatformTenancyTotals(store::Store& db, runtime::TimePoint now, const std::string& today,
                                                const std::string& days30Ago) {
  PlatformTenancyTotals t;
  db.WithAdmin([&](store::Querier& q) {
    t = WorkPlatformTenancyTotals(q, today, days30Ago);
    t.asOf = now;
    q.Exec(
        "INSERT INTO platform_tenancy_totals (id, properties, tenancies, active, rent_due_cents, as_of) "
        "VALUES (1, $1, $2, $3, $4, $5) ON CONFLICT (id) DO UPDATE SET properties = excluded.properties, "
        "tenancies = excluded.tenancies, active = excluded.active, rent_due_cents = excluded.rent_due_cents, "
        "as_of = excluded.as_of",
        {t.properties, t.tenancies, t.active, t.rentDue30DaysCents, now});
  });
  return t;
}

std::optional<PlatformTenancyTotals> ReadPlatformTenancyTotals(store::Querier& q) {
  PlatformTenancyTotals t;
  if (!q.QueryRow(
            "SELECT properties, tenancies, active, rent_due_cents, as_of FROM platform_tenancy_totals WHERE id = 1")
           .TryScan(t.properties, t.tenancies, t.active, t.rentDue30DaysCents, t.asOf))
    return std::nullopt;
  return t;
}

const std::string& PlatformLedgerLinesSQL() {
  static const std::string sql =
      "SELECT COUNT(*), COUNT(*) FILTER (WHERE match_status = 'matched'), COUNT(*) FILTER (WHERE match_status = "
      "'ignored') FROM transactions";
  return sql;
}

const std::string& PlatformLedgerReceivedSQL() {
  static const std::string sql =
      "SELECT COALESCE(SUM(tx.amount_cents), 0)::bigint FROM transactions tx JOIN transaction_matches m ON "
      "m.transaction_id = tx.id WHERE tx.amount_cents > 0 AND tx.txn_date >= $1::date";
  return sql;
}

PlatformLedgerTotals WorkPlatformLedgerTotals(store::Querier& q, const std::string& days30Ago) {
  PlatformLedgerTotals t;
  q.QueryRow(PlatformLedgerLinesSQL()).Scan(t.lines, t.matched, t.ignored);
  q.QueryRow(PlatformLedgerReceivedSQL(), {days30Ago}).Scan(t.received30DaysCents);
  return t;
}

PlatformLedgerTotals KeepPlatformLedgerTotals(store::Store& db, runtime::TimePoint now, const std::string& days30Ago) {
  PlatformLedgerTotals t;
  db.WithAdmin([&](store::Querier& q) {
    t = WorkPlatformLedgerTotals(q, days30Ago);
    t.asOf = now;
    q.Exec(
        "INSERT INTO platform_ledger_totals (id, lines, matched, ignored, received_cents, as_of) VALUES (1, $1, $2, $3, "
        "$4, $5) ON CONFLICT (id) DO UPDATE SET lines = excluded.lines, matched = excluded.matched, ignored = "
        "excluded.ignored, received_cents = excluded.received_cents, as_of = excluded.as_of",
        {t.lines, t.matched, t.ignored, t.received30DaysCents, now});
  });
  return t;
}

std::optional<PlatformLedgerTotals> ReadPlatformLedgerTotals(store::Querier& q) {
  PlatformLedgerTotals t;
  if (!q.QueryRow("SELECT lines, matched, ignored, received_cents, as_of FROM platform_ledger_totals WHERE id = 1")
           .TryScan(t.lines, t.matched, t.ignored, t.received30DaysCents, t.asOf))
    return std::nullopt;
  return t;
}

const std::string& PlatformSignupSourcesSQL() {
  static const std::string sql =
      "SELECT COALESCE(signup_source, 'unknown') AS source, COUNT(*)::bigint AS accounts FROM owners GROUP BY 1 ORDER BY "
      "2 DESC, 1";
  return sql;
}

const std::string& PlatformAccountCountsSQL() {
  // Each table grouped once by its owner index, then joined to the accounts.
  static const std::string sql =
      "SELECT o.id AS owner_id, COALESCE(p.n, 0)::bigint AS properties, COALESCE(t.n, 0)::bigint AS tenancies FROM owners "
      "o LEFT JOIN (SELECT owner_id, COUNT(*) AS n FROM properties GROUP BY owner_id) p ON p.owner_id = o.id LEFT JOIN "
      "(SELECT owner_id, COUNT(*) AS n FROM tenancies GROUP BY owner_id) t ON t.owner_id = o.id";
  return sql;
}

void KeepPlatformAccountCounts(store::Store& db, runtime::TimePoint now) {
  db.WithAdmin([&](store::Querier& q) {
    q.Exec("DELETE FROM platform_signup_sources");
    q.Exec("INSERT INTO platform_signup_sources (source, accounts, as_of) SELECT w.source, w.accounts, $1 FROM (" +
               PlatformSignupSourcesSQL() + ") w",
           {now});
    q.Exec("DELETE FROM platform_account_counts");
    q.Exec(
        "INSERT INTO platform_account_counts (owner_id, properties, tenancies, as_of) SELECT w.owner_id, w.properties, "
        "w.tenancies, $1 FROM (" +
            PlatformAccountCountsSQL() + ") w",
        {now});
  });
}

std::vector<SignupSource> ReadSignupSources(store::Querier& q) {
  std::vector<SignupSource> out;
  const auto read = [&](store::Rows rows) {
    while (rows.Next()) {
      SignupSource s;
      rows.Scan(s.source, s.accounts);
      out.push_back(std::move(s));
    }
  };
  read(q.Query("SELECT source, accounts FROM platform_signup_sources ORDER BY accounts DESC, source"));
  if (out.empty()) read(q.Query(PlatformSignupSourcesSQL()));
  return out;
}

}  // namespace kept
