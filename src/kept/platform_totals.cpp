#include "kept/platform_totals.h"

#include <functional>

#include "kept/kept.h"
#include "store/store.h"

namespace kept {

namespace {

// The rows of a table a step of the job reads: a few milliseconds of the database's time at any
// size of the platform (at 2,000 properties on PostgreSQL 2,000 lines or tenancies took up to 12 ms,
// 1,000 up to 9 ms, the step's median 1.4 ms).
constexpr int kTenanciesPerStep = 1000;
constexpr int kLinesPerStep = 1000;
constexpr int kOwnersPerStep = 100;

// The rows of a table in ranges of their ids, each [lo, hi] holding at most n rows, the last
// reaching the greatest id: each range's figures are worked out by `each` in the scope `in` gives
// (the job's own short transaction per range, or the reader's one), and `between`, asked after
// each range but the last, may wait there and answers whether to stop (then false).
bool inRanges(const std::function<void(const std::function<void(store::Querier&)>&)>& in, const std::string& table,
              int n, const std::function<void(store::Querier&, const std::string&, const std::string&)>& each,
              const std::function<bool()>& between) {
  std::string lo = kLeastID;
  while (true) {
    std::string hi;
    in([&](store::Querier& q) {
      // The id read as it is: cast to text, it would be the column the order names, and PostgreSQL
      // would sort every row after lo by its text to find the range's end.
      if (!q.QueryRow("SELECT id FROM " + table + " WHERE id >= $1::uuid ORDER BY id LIMIT 1 OFFSET $2", {lo, n - 1})
               .TryScan(hi))
        hi = kGreatestID;
      hi = store::NormalizeID(hi);
      each(q, lo, hi);
    });
    if (hi == kGreatestID) return true;
    lo = IDAfter(hi);
    if (between && between()) return false;
  }
}

// Each statement of a figure: whole (the registry's definition, and a read that finds no row kept),
// or with the bounds of a range of ids after its own arguments.
std::string tenancyTotals(bool ranged) {
  const std::string p = ranged ? " WHERE id >= $3::uuid AND id <= $4::uuid" : "";
  const std::string t = ranged ? " AND tn.id >= $3::uuid AND tn.id <= $4::uuid" : "";
  return "SELECT (SELECT COUNT(*) FROM properties" + p + ")::bigint, (SELECT COUNT(*) FROM tenancies" + p +
         ")::bigint, (SELECT COUNT(*) FROM tenancies tn WHERE (tn.end_date IS NULL OR tn.end_date >= $1::date)" + t +
         ")::bigint, (SELECT COALESCE(SUM(CAST(rs.weekly_rent_cents AS BIGINT) * 30 / 7), 0) FROM tenancies tn "
         "JOIN rent_schedule rs ON rs.property_id = tn.property_id AND rs.effective_date = "
         "(SELECT MAX(r2.effective_date) FROM rent_schedule r2 WHERE r2.property_id = tn.property_id AND "
         "r2.effective_date <= $1::date) WHERE (tn.end_date IS NULL OR tn.end_date >= $2::date)" +
         t + ")::bigint";
}

// A range's lines, in a derived table whose LIMIT (the most rows a range holds) keeps SQLite from
// merging it into the statement: SQLite then read the matched lines through their index by date, and
// each range's step read every line of the platform's 30 days (4.6 ms a step at 2,000 properties,
// whatever the range held). Lines written after the range's bounds were read count at the next run,
// in both figures alike.
std::string rangeLines(const std::string& lo, const std::string& hi) {
  return "(SELECT id, owner_id, amount_cents, match_status, txn_date FROM transactions WHERE id >= " + lo +
         "::uuid AND id <= " + hi + "::uuid ORDER BY id LIMIT " + std::to_string(kLinesPerStep) + ") tx";
}

std::string ledgerLines(bool ranged) {
  return "SELECT COUNT(*), COUNT(*) FILTER (WHERE tx.match_status = 'matched'), COUNT(*) FILTER (WHERE "
         "tx.match_status = 'ignored') FROM " +
         (ranged ? rangeLines("$1", "$2") : std::string("transactions tx"));
}

std::string ledgerReceived(bool ranged) {
  return "SELECT COALESCE(SUM(tx.amount_cents), 0)::bigint FROM " +
         (ranged ? rangeLines("$2", "$3") : std::string("transactions tx")) +
         ", transaction_matches m, tenancies t WHERE" TB_KEPT_MATCHED_INCOME_RULE("tx", "m", "t") "AND tx.txn_date >= "
         "$1::date";
}

// Each account's counts as its own kept counts hold them (owner_record_counts): counted through the
// owner indexes, the step of a range holding a 2,000-property account read its 20,000 tenancies
// (9 ms on PostgreSQL).
std::string accountCounts(bool ranged) {
  return "SELECT o.id AS owner_id, COALESCE(c.properties, 0)::bigint AS properties, COALESCE(c.tenancies, 0)::bigint "
         "AS tenancies FROM owners o LEFT JOIN owner_record_counts c ON c.owner_id = o.id" +
         std::string(ranged ? " WHERE o.id >= $1::uuid AND o.id <= $2::uuid" : "");
}

void addTenancyTotals(store::Querier& q, const std::string& today, const std::string& days30Ago, const std::string& lo,
                      const std::string& hi, PlatformTenancyTotals& t) {
  static const std::string sql = tenancyTotals(true);
  std::int64_t properties = 0, tenancies = 0, active = 0, rent = 0;
  q.QueryRow(sql, {today, days30Ago, lo, hi}).Scan(properties, tenancies, active, rent);
  t.properties += properties;
  t.tenancies += tenancies;
  t.active += active;
  t.rentDue30DaysCents += rent;
}

void addLedgerTotals(store::Querier& q, const std::string& days30Ago, const std::string& lo, const std::string& hi,
                     PlatformLedgerTotals& t) {
  static const std::string lines = ledgerLines(true), received = ledgerReceived(true);
  std::int64_t n = 0, matched = 0, ignored = 0, cents = 0;
  q.QueryRow(lines, {lo, hi}).Scan(n, matched, ignored);
  q.QueryRow(received, {days30Ago, lo, hi}).Scan(cents);
  t.lines += n;
  t.matched += matched;
  t.ignored += ignored;
  t.received30DaysCents += cents;
}

// The job's scope for each range: a short read of its own, past the owner policies, without
// PostgreSQL's parallel workers (starting them costs a range's statement more than they save; on
// SQLite set_config only answers the value).
std::function<void(const std::function<void(store::Querier&)>&)> ownReads(store::Store& db) {
  return [&db](const std::function<void(store::Querier&)>& fn) {
    db.WithAdminRead([&](store::Querier& q) {
      std::string set;
      q.QueryRow("SELECT set_config('max_parallel_workers_per_gather', '0', true)").Scan(set);
      fn(q);
    });
  };
}

// The caller's transaction for every range.
std::function<void(const std::function<void(store::Querier&)>&)> inside(store::Querier& q) {
  return [&q](const std::function<void(store::Querier&)>& fn) { fn(q); };
}

}  // namespace

const std::string& PlatformTenancyTotalsSQL() {
  static const std::string sql = tenancyTotals(false);
  return sql;
}

PlatformTenancyTotals WorkPlatformTenancyTotals(store::Querier& q, const std::string& today,
                                                const std::string& days30Ago) {
  PlatformTenancyTotals t;
  inRanges(inside(q), "tenancies", kTenanciesPerStep,
           [&](store::Querier& q, const std::string& lo, const std::string& hi) {
             addTenancyTotals(q, today, days30Ago, lo, hi, t);
           },
           {});
  return t;
}

std::optional<PlatformTenancyTotals> KeepPlatformTenancyTotals(store::Store& db, runtime::TimePoint now,
                                                               const std::string& today, const std::string& days30Ago,
                                                               const std::function<bool()>& between) {
  PlatformTenancyTotals t;
  if (!inRanges(
          ownReads(db), "tenancies", kTenanciesPerStep,
          [&](store::Querier& q, const std::string& lo, const std::string& hi) {
            addTenancyTotals(q, today, days30Ago, lo, hi, t);
          },
          between))
    return std::nullopt;
  t.asOf = now;
  db.WithAdmin([&](store::Querier& q) {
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
  static const std::string sql = ledgerLines(false);
  return sql;
}

const std::string& PlatformLedgerReceivedSQL() {
  static const std::string sql = ledgerReceived(false);
  return sql;
}

PlatformLedgerTotals WorkPlatformLedgerTotals(store::Querier& q, const std::string& days30Ago) {
  PlatformLedgerTotals t;
  inRanges(inside(q), "transactions", kLinesPerStep,
           [&](store::Querier& q, const std::string& lo, const std::string& hi) {
             addLedgerTotals(q, days30Ago, lo, hi, t);
           },
           {});
  return t;
}

std::optional<PlatformLedgerTotals> KeepPlatformLedgerTotals(store::Store& db, runtime::TimePoint now,
                                                             const std::string& days30Ago,
                                                             const std::function<bool()>& between) {
  PlatformLedgerTotals t;
  if (!inRanges(
          ownReads(db), "transactions", kLinesPerStep,
          [&](store::Querier& q, const std::string& lo, const std::string& hi) {
            addLedgerTotals(q, days30Ago, lo, hi, t);
          },
          between))
    return std::nullopt;
  t.asOf = now;
  db.WithAdmin([&](store::Querier& q) {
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
  static const std::string sql = accountCounts(false);
  return sql;
}

bool KeepPlatformAccountCounts(store::Store& db, runtime::TimePoint now, const std::function<bool()>& between) {
  db.WithAdmin([&](store::Querier& q) {
    q.Exec("DELETE FROM platform_signup_sources");
    q.Exec("INSERT INTO platform_signup_sources (source, accounts, as_of) SELECT w.source, w.accounts, $1 FROM (" +
               PlatformSignupSourcesSQL() + ") w",
           {now});
  });
  // Each range of accounts written in its own short write; the rows of accounts gone since the last
  // run are taken away at the end.
  static const std::string upsert =
      "INSERT INTO platform_account_counts (owner_id, properties, tenancies, as_of) SELECT w.owner_id, w.properties, "
      "w.tenancies, $3 FROM (" +
      accountCounts(true) +
      ") w WHERE true ON CONFLICT (owner_id) DO UPDATE SET properties = excluded.properties, tenancies = excluded.tenancies, "
      "as_of = excluded.as_of";
  const auto writes = [&db](const std::function<void(store::Querier&)>& fn) { db.WithAdmin(fn); };
  if (!inRanges(
          writes, "owners", kOwnersPerStep,
          [&](store::Querier& q, const std::string& lo, const std::string& hi) {
            q.Exec(upsert, {lo, hi, now});
          },
          between))
    return false;
  db.WithAdmin([&](store::Querier& q) { q.Exec("DELETE FROM platform_account_counts WHERE as_of < $1", {now}); });
  return true;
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
