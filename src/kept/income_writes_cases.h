// For the income writes' tests on both databases: writes made in one transaction (matches, an
// unmatch, a match moved to another tenancy, many lines matched at once, the matcher's pass) leave
// every registered figure equal to its definition, as do writes outside it and a transaction rolled
// back.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jurisdiction/todays.h"
#include "kept/kept_cases.h"
#include "ledger/ledger.h"
#include "ledger/money_seed_testing.h"
#include "matching/matching.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace incomewrites {

inline void RunIncomeWritesKeepEveryFigure(store::Store& db, const std::string& a, const std::string& b) {
  auto admin = [&](const std::string& sql, store::Args args) {
    db.WithAdmin([&](store::Querier& q) { q.Exec(sql, args); });
  };
  auto property = [&](const std::string& owner) {
    std::string id = runtime::New();
    admin(
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '1 Kent St', 'Napier')",
        {id, owner});
    db.WithAdmin([&](store::Querier& q) { moneyseed::rent(q, owner, id, "2026-01-01", 66000); });
    return id;
  };
  auto tenancy = [&](const std::string& owner, const std::string& prop, const std::string& name,
                     const std::string& arrearsFrom) {
    std::string tenant = runtime::New(), id = runtime::New();
    admin("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, $3)", {tenant, owner, name});
    admin(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, arrears_from, activated_at) "
        "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2026-01-01'::date, NULLIF($5, '')::date, NOW())",
        {id, owner, prop, tenant, arrearsFrom});
    return id;
  };
  auto line = [&](const std::string& owner, const std::string& date, int cents, const std::string& text) {
    ledger::NewLine l;
    l.TxnDate = date;
    l.AmountCents = cents;
    l.Description = text;
    return *ledger::Own(db, owner, ledger::RecordLine, l, ledger::Repeat::Store);
  };
  const std::vector<std::string> owners{a, b};
  const std::string pa = property(a), pa2 = property(a), pb = property(b);
  const std::string t1 = tenancy(a, pa, "Ann Walker", ""), t2 = tenancy(a, pa2, "Bob Ngata", "2026-02-10"),
                    tb = tenancy(b, pb, "Cy Lee", "");
  const std::string l1 = line(a, "2026-02-03", 66000, "rent"), l2 = line(a, "2026-02-17", 66000, "rent"),
                    l3 = line(a, "2026-02-24", 12000, "part"), l4 = line(a, "2026-03-02", 66000, "rent");
  const std::string lb = line(b, "2026-02-03", 50000, "rent");
  // One already matched, in a transaction of its own.
  ASSERT_TRUE(ledger::Own(db, a, ledger::Match, l4, ledger::MatchTo{t1}, ledger::Rematch::OnlyUnmatched));
  ASSERT_TRUE(ledger::Own(db, b, ledger::Match, lb, ledger::MatchTo{tb}, ledger::Rematch::OnlyUnmatched));
  EXPECT_EQ(kepttest::differences(db, owners), "") << "before the transaction";

  // In one transaction: three matches, one moved to the other tenancy (before its tracking
  // starts), the line matched before unmatched. The other owner writes meanwhile.
  db.WithOwner(a, [&](store::Querier& q) {
    auto match = [&](const std::string& txn, const std::string& t, ledger::Rematch r) {
      ASSERT_TRUE(ledger::Match(q, a, txn, ledger::MatchTo{t}, r));
    };
    match(l1, t1, ledger::Rematch::OnlyUnmatched);
    match(l2, t1, ledger::Rematch::OnlyUnmatched);
    match(l3, t2, ledger::Rematch::OnlyUnmatched);
    match(l1, t2, ledger::Rematch::Replace);
    ASSERT_TRUE(ledger::Unmatch(q, a, l4));
  });
  ASSERT_TRUE(ledger::Own(db, b, ledger::Unmatch, lb));
  EXPECT_EQ(kepttest::differences(db, owners), "") << "after the transaction";
  long long paid1 = -1, paid2 = -1;
  db.WithAdmin([&](store::Querier& q) {
    q.QueryRow("SELECT paid_cents::bigint FROM tenancy_payment_totals WHERE tenancy_id = $1::uuid", {t1}).Scan(paid1);
    q.QueryRow("SELECT paid_cents::bigint FROM tenancy_payment_totals WHERE tenancy_id = $1::uuid", {t2}).Scan(paid2);
  });
  EXPECT_EQ(paid1, 66000);  // l2
  EXPECT_EQ(paid2, 12000);  // l3; l1 is dated before t2's tracking starts

  ASSERT_TRUE(ledger::Own(db, a, ledger::Match, l4, ledger::MatchTo{t1}, ledger::Rematch::OnlyUnmatched));
  EXPECT_EQ(kepttest::differences(db, owners), "") << "after a match of its own";

  // A transaction that fails leaves the figures as they were.
  EXPECT_THROW(db.WithOwner(a,
                            [&](store::Querier& q) {
                              ASSERT_TRUE(ledger::Unmatch(q, a, l2));
                              throw std::runtime_error("failed");
                            }),
               std::runtime_error);
  EXPECT_EQ(kepttest::differences(db, owners), "") << "after a transaction rolled back";

  // Many lines matched at once: another account's line, a tenancy of another account and a line
  // matched already are left; the rest is matched.
  const std::string m1 = line(a, "2026-03-20", 66000, "x"), m2 = line(a, "2026-03-21", 66000, "y");
  db.WithOwner(a, [&](store::Querier& q) {
    const auto got = ledger::MatchUnmatched(
        q, a,
        {{m1, ledger::MatchTo{t1}}, {lb, ledger::MatchTo{t1}}, {m2, ledger::MatchTo{tb}}, {l4, ledger::MatchTo{t2}}});
    EXPECT_EQ(got, std::vector<std::string>{m1});
  });
  std::string status, of;
  db.WithAdmin([&](store::Querier& q) {
    q.QueryRow("SELECT string_agg(match_status, ',' ORDER BY txn_date) FROM transactions WHERE id = ANY($1::uuid[])",
               {std::vector<std::string>{lb, m1, m2}})
        .Scan(status);
    q.QueryRow("SELECT tenancy_id::text FROM transaction_matches WHERE transaction_id = $1::uuid", {l4}).Scan(of);
  });
  EXPECT_EQ(status, "unmatched,matched,unmatched");
  EXPECT_EQ(of, t1);
  EXPECT_EQ(kepttest::differences(db, owners), "") << "after matching many lines at once";

  // A former tenancy of Ann's property paid in the pass's month: the property's month counts its
  // line beside the pass's.
  const std::string t0 = tenancy(a, pa, "Dee Former", "");
  admin("UPDATE tenancies SET end_date = '2026-02-28'::date WHERE id = $1::uuid", {t0});
  ASSERT_TRUE(ledger::Own(db, a, ledger::Match, line(a, "2026-03-01", 30000, "final rent"), ledger::MatchTo{t0},
                          ledger::Rematch::OnlyUnmatched));
  // The matcher's pass: payments naming their tenants, one or two weeks' rent.
  for (int i = 0; i < 6; ++i) {
    line(a, "2026-03-0" + std::to_string(3 + i), i % 2 ? 132000 : 66000, i % 3 ? "ANN WALKER RENT" : "BOB NGATA");
  }
  // Its sums added to rows already there: a day with a match (m1's), two lines of one day, and a
  // line dated before the tenancy's tracking starts (not paid towards its arrears).
  line(a, "2026-03-20", 66000, "ANN WALKER RENT");
  line(a, "2026-03-05", 66000, "ANN WALKER RENT");
  line(a, "2026-02-05", 66000, "BOB NGATA");
  std::vector<matching::NewMatch> made;
  db.WithOwner(a,
               [&](store::Querier& q) { made = matching::runMatchingTx(q, jurisdiction::Todays::On("2026-03-10")); });
  EXPECT_GE(made.size(), 7u);
  EXPECT_EQ(kepttest::differences(db, owners), "") << "after the matcher's pass";
}

}  // namespace incomewrites
