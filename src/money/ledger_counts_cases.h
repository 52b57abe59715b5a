// For the tests on both databases: the owner's kept count of unmatched bank lines follows each way a
// line comes, goes or changes status (one line and many in one statement, an import's insert that
// skips a line it already has, a match, a booking as an expense, an ignored line, a line put back,
// removals), equals the count of the lines after each step, and never counts another owner's; and so
// does the kept count of all the owner's lines.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "money/ledger_counts.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace ledgercounttest {

inline void CheckUnmatchedCountFollowsTheLines(store::Store& db, const std::string& owner, const std::string& other) {
  auto exec = [&](const std::string& who, const std::string& sql, store::Args args) {
    db.WithOwner(who, [&](store::Querier& q) { q.Exec(sql, args); });
  };
  auto counts = [&](const std::string& who) {
    std::int64_t kept = -1, lines = -1;
    db.WithOwnerRead(who, [&](store::Querier& q) {
      kept = money::unmatchedLineCount(q);
      q.QueryRow("SELECT COUNT(*)::bigint FROM transactions WHERE owner_id = $1::uuid AND match_status = 'unmatched'",
                 {q.OwnerID()})
          .Scan(lines);
    });
    return std::pair{kept, lines};
  };
  // The kept count of all the owner's lines and the count of them.
  auto allLines = [&](const std::string& who) {
    std::int64_t kept = -1, lines = -1;
    db.WithOwnerRead(who, [&](store::Querier& q) {
      q.QueryRow("SELECT " + money::lineCountSQL() +
                     ", (SELECT COUNT(*)::bigint FROM transactions WHERE owner_id = $1::uuid)",
                 {q.OwnerID()})
          .Scan(kept, lines);
    });
    return std::pair{kept, lines};
  };
  const std::string a = runtime::New(), b = runtime::New(), c = runtime::New(), d = runtime::New(), e = runtime::New(),
                    theirs = runtime::New();
  const std::string insert =
      "INSERT INTO transactions (id, owner_id, txn_date, description, amount_cents, match_status, import_hash) VALUES ";
  struct Step {
    const char* what;
    std::string who, sql;
    std::vector<store::Arg> args;
    std::int64_t mine, others;  // the counts after the step
  };
  const std::vector<Step> steps = {
      {"nothing yet", owner, "SELECT 1", {}, 0, 0},
      {"one line",
       owner,
       insert + "($1::uuid, $2::uuid, '2026-02-01', 'a', 100, 'unmatched', 'h-a')",
       {a, owner},
       1,
       0},
      {"three lines in one statement, one of them matched already",
       owner,
       insert + "($1::uuid, $4::uuid, '2026-02-02', 'b', 200, 'unmatched', 'h-b'), "
                "($2::uuid, $4::uuid, '2026-02-03', 'c', -300, 'unmatched', 'h-c'), "
                "($3::uuid, $4::uuid, '2026-02-04', 'd', 400, 'matched', 'h-d')",
       {b, c, d, owner},
       3,
       0},
      {"an import that skips the line it has and adds one",
       owner,
       insert + "($1::uuid, $3::uuid, '2026-02-01', 'a again', 100, 'unmatched', 'h-a'), "
                "($2::uuid, $3::uuid, '2026-02-05', 'e', 500, 'unmatched', 'h-e') "
                "ON CONFLICT (owner_id, import_hash) WHERE import_hash IS NOT NULL DO NOTHING",
       {runtime::New(), e, owner},
       4,
       0},
      {"another owner's line",
       other,
       insert + "($1::uuid, $2::uuid, '2026-02-01', 'x', 100, 'unmatched', 'h-x')",
       {theirs, other},
       4,
       1},
      {"a match",
       owner,
       "UPDATE transactions SET match_status = 'matched' WHERE id = $1::uuid AND owner_id = $2::uuid",
       {a, owner},
       3,
       1},
      {"an expense",
       owner,
       "UPDATE transactions SET match_status = 'expense', expense_category = 'repairs' WHERE id = $1::uuid AND "
       "owner_id = $2::uuid",
       {c, owner},
       2,
       1},
      {"an edit of an unmatched line's text and amount",
       owner,
       "UPDATE transactions SET description = 'b2', amount_cents = 250 WHERE id = $1::uuid AND owner_id = $2::uuid",
       {b, owner},
       2,
       1},
      {"two lines ignored in one statement",
       owner,
       "UPDATE transactions SET match_status = 'ignored' WHERE owner_id = $1::uuid AND id IN ($2::uuid, $3::uuid)",
       {owner, b, e},
       0,
       1},
      {"every line back to unmatched in one statement",
       owner,
       "UPDATE transactions SET match_status = 'unmatched' WHERE owner_id = $1::uuid",
       {owner},
       5,
       1},
      {"a matched line removed",
       owner,
       "UPDATE transactions SET match_status = 'matched' WHERE id = $1::uuid AND owner_id = $2::uuid",
       {d, owner},
       4,
       1},
      {"", owner, "DELETE FROM transactions WHERE id = $1::uuid AND owner_id = $2::uuid", {d, owner}, 4, 1},
      {"two unmatched lines removed in one statement",
       owner,
       "DELETE FROM transactions WHERE owner_id = $1::uuid AND id IN ($2::uuid, $3::uuid)",
       {owner, a, b},
       2,
       1},
      {"the other owner's line removed", other, "DELETE FROM transactions WHERE owner_id = $1::uuid", {other}, 2, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    exec(s.who, s.sql, store::Args(s.args));
    for (const auto& [who, want] : {std::pair{owner, s.mine}, std::pair{other, s.others}}) {
      auto [kept, lines] = counts(who);
      EXPECT_EQ(kept, lines) << (who == owner ? "owner" : "other owner");
      EXPECT_EQ(kept, want) << (who == owner ? "owner" : "other owner");
      auto [keptAll, all] = allLines(who);
      EXPECT_EQ(keptAll, all) << (who == owner ? "owner's lines" : "other owner's lines");
    }
  }
}

}  // namespace ledgercounttest
