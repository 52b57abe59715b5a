// For the tests on both databases: the owner's kept count of unmatched bank lines follows each way a
// line comes, goes or changes status (one line and many in one statement, an import's insert that
// skips a line it already has, a match, a booking as an expense, an ignored line, a line put back,
// removals), equals the count of the lines after each step, and never counts another owner's; and so
// does the kept count of all the owner's lines.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ledger/ledger.h"
#include "ledger/money_fixture_testing.h"
#include "money/ledger_counts.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace ledgercounttest {

inline void CheckUnmatchedCountFollowsTheLines(store::Store& db, const std::string& owner, const std::string& other) {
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
  // A tenancy of a property of the owner, for a match and a booking.
  const std::string property = runtime::New(), tenant = runtime::New(), tenancy = runtime::New();
  db.WithOwner(owner, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '1 Kauri St', 'Napier')",
        {property, owner});
    q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Ann Lee')", {tenant, owner});
    q.Exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $2::uuid, "
        "$3::uuid, $4::uuid, '2026-01-01')",
        {tenancy, owner, property, tenant});
  });
  const auto line = [](const std::string& id, const std::string& date, const std::string& desc, std::int64_t cents,
                       const std::string& hash, const std::string& status = "unmatched") {
    ledger::NewLine l;
    l.ID = id;
    l.TxnDate = date;
    l.Description = desc;
    l.AmountCents = cents;
    l.MatchStatus = status;
    l.ImportHash = hash;
    return l;
  };
  struct Step {
    const char* what;
    std::string who;
    std::function<void(store::Querier&)> write;
    std::int64_t mine, others;  // the counts after the step
  };
  const std::vector<Step> steps = {
      {"nothing yet", owner, [](store::Querier&) {}, 0, 0},
      {"one line", owner,
       [&](store::Querier& q) {
         ledger::RecordLine(q, owner, line(a, "2026-02-01", "a", 100, "h-a"), ledger::Repeat::Store);
       },
       1, 0},
      // A matched line with no match row: a copy kept for history.
      {"three lines in one statement, one of them matched already", owner,
       [&](store::Querier& q) {
         ledger::RecordLines(q, owner,
                             {line(b, "2026-02-02", "b", 200, "h-b"), line(c, "2026-02-03", "c", -300, "h-c"),
                              line(d, "2026-02-04", "d", 400, "h-d", "matched")},
                             ledger::Repeat::Store);
       },
       3, 0},
      {"an import that skips the line it has and adds one", owner,
       [&](store::Querier& q) {
         EXPECT_EQ(ledger::RecordLines(q, owner,
                                       {line(runtime::New(), "2026-02-01", "a again", 100, "h-a"),
                                        line(e, "2026-02-05", "e", -500, "h-e")},
                                       ledger::Repeat::SkipSameImportHash),
                   std::vector<std::string>{e});
       },
       4, 0},
      {"another owner's line", other,
       [&](store::Querier& q) {
         ledger::RecordLine(q, other, line(theirs, "2026-02-01", "x", 100, "h-x"), ledger::Repeat::Store);
       },
       4, 1},
      {"a match", owner,
       [&](store::Querier& q) {
         EXPECT_TRUE(ledger::Match(q, owner, a, ledger::MatchTo{tenancy}, ledger::Rematch::OnlyUnmatched));
       },
       3, 1},
      {"an expense", owner,
       [&](store::Querier& q) { EXPECT_TRUE(ledger::BookExpense(q, owner, c, property, "repairs")); }, 2, 1},
      {"an edit of an unmatched line's text and amount", owner,
       [&](store::Querier& q) {
         EXPECT_TRUE(ledger::EditLine(q, owner, b, {.Description = "b2", .AmountCents = -250}));
       },
       2, 1},
      {"two lines ignored in one statement", owner,
       [&](store::Querier& q) { EXPECT_EQ(ledger::IgnoreUnmatchedDebits(q, owner), 2); }, 0, 1},
      {"every line back to unmatched in one statement", owner,
       [&](store::Querier& q) { moneyfixture::everyLineUnmatchedInOneStatement(q, owner); }, 5, 1},
      {"a matched line removed", owner,
       [&](store::Querier& q) {
         EXPECT_TRUE(ledger::Match(q, owner, d, ledger::MatchTo{tenancy}, ledger::Rematch::OnlyUnmatched));
       },
       4, 1},
      {"", owner, [&](store::Querier& q) { EXPECT_EQ(ledger::DeleteLine(q, owner, d), ledger::Deleted::Done); }, 4, 1},
      {"two unmatched lines removed in one statement", owner,
       [&](store::Querier& q) { moneyfixture::linesRemovedInOneStatement(q, owner, a, b); }, 2, 1},
      {"the other owner's line removed", other,
       [&](store::Querier& q) { EXPECT_EQ(ledger::DeleteLine(q, other, theirs), ledger::Deleted::Done); }, 2, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    db.WithOwner(s.who, s.write);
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
