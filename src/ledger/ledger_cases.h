// For the ledger service's tests on both databases: each write kind run through the service keeps
// every registered kept figure equal to its definition; ids of another account are refused with
// nothing written; repeats are skipped by their key; a batch larger than one statement is stored
// whole.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kept/kept.h"
#include "ledger/ledger.h"
#include "ledger/money_seed_testing.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace ledgertest {

// Shared test bodies for the ledger service: each Run function takes an open store and two account
// ids, and the PostgreSQL and SQLite tests call the same ones. A body seeds its data, writes
// through ledger::Own as one account (or WithAdmin where a line changes accounts), then reads the
// rows back as admin, so lines of both accounts are visible. After the writes, differences()
// recomputes the kept figures and must return an empty string. The two accounts must exist
// beforehand and the transactions table must start empty, because some checks count whole tables.
struct Account {
  std::string owner, property, tenancy, tenancy2;
};

inline void admin(store::Store& db, const std::string& sql, store::Args args) {
  db.WithAdmin([&](store::Querier& q) { q.Exec(sql, args); });
}

// A property with weekly rent and two current tenancies of it, made for owner.
inline Account account(store::Store& db, const std::string& owner) {
  Account a{owner, runtime::New(), runtime::New(), runtime::New()};
  admin(db,
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '1 Kent St', 'Napier')",
        {a.property, owner});
  // Rent goes through moneyseed because ledger_writers_test.cpp scans _cases.h files and fails on
  // a raw write to rent_schedule.
  db.WithAdmin([&](store::Querier& q) { moneyseed::rent(q, owner, a.property, "2026-01-01", 66000); });
  // Each tenancy gets its own tenant, inserted first because the tenancy row refers to it. Both
  // tenancies share the property, so a match can move between them within one account.
  for (const auto& t : {a.tenancy, a.tenancy2}) {
    const std::string tenant = runtime::New();
    admin(db, "INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Ann Lee')", {tenant, owner});
    admin(db,
          "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) "
          "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2026-01-01'::date, NOW())",
          {t, owner, a.property, tenant});
  }
  return a;
}

// Every difference of every registered figure for the owners, one per line.
inline std::string differences(store::Store& db, const std::vector<std::string>& owners) {
  std::string out;
  for (const auto& f : kept::Registry()) {
    // A figure with no definition has nothing to be compared with, so it is passed over.
    if (f.definition.empty()) continue;
    for (const auto& o : owners)
      for (const auto& d : kept::Check(db, f, o))
        out += d.table + " [" + d.key + "] kept " + d.kept + " worked " + d.worked + "\n";
  }
  // An empty result means every checked figure agrees. Callers compare it with "", so a failing
  // test prints each table, key and pair of values.
  return out;
}

inline std::string one(store::Store& db, const std::string& sql, store::Args args) {
  // Stays empty when the query finds no row, which is how the step that deletes a line proves the
  // line is gone.
  std::string v;
  db.WithAdmin([&](store::Querier& q) { q.QueryRow(sql, args).TryScan(v); });
  return v;
}

inline ledger::NewLine line(const std::string& date, std::int64_t cents, const std::string& description = "rent") {
  ledger::NewLine l;
  l.TxnDate = date;
  l.AmountCents = cents;
  l.Description = description;
  // Only negative amounts are typed here, so -12000 becomes a DEBIT; zero and positive amounts
  // keep NewLine's default type.
  if (cents < 0) l.TxnType = "DEBIT";
  return l;
}

// Each write kind in turn; after each, the line's state and every kept figure of both accounts.
inline void RunEveryWriteKeepsTheFigures(store::Store& db, const std::string& ownerA, const std::string& ownerB) {
  const Account a = account(db, ownerA), b = account(db, ownerB);
  std::string pay, debit, bank;
  // Puts a line's owner, match status, tenancy, cents and reconciliation status in one string to
  // compare. The LEFT JOIN keeps a line that has no match and shows its tenancy as "-", as in
  // "<owner> unmatched - 33000 fresh".
  auto state = [&](const std::string& id) {
    return one(db,
               "SELECT t.owner_id::text || ' ' || t.match_status || ' ' || COALESCE(m.tenancy_id::text, '-') || ' ' || "
               "t.amount_cents || ' ' || t.reconciliation_status FROM transactions t LEFT JOIN transaction_matches m "
               "ON m.transaction_id = t.id WHERE t.id = $1::uuid",
               {id});
  };
  // The line and want members are functions, not strings, because pay, debit and bank are empty
  // until an earlier write fills them. They must be called after write.
  struct Step {
    const char* name;
    std::function<void()> write;
    std::function<std::string()> line;  // the line's state after the write
    std::function<std::string()> want;
  };
  // The steps form one story and depend on their order: each starts from the rows the previous one
  // left. Inserting or moving a step changes the states expected after it.
  const std::vector<Step> steps = {
      {"a payment recorded matched",
       [&] {
         pay = *ledger::Own(db, ownerA, ledger::RecordPayment, line("2026-02-03", 66000), ledger::MatchTo{a.tenancy},
                            ledger::Repeat::Store);
       },
       [&] { return state(pay); }, [&] { return ownerA + " matched " + a.tenancy + " 66000 fresh"; }},
      {"moved to the other tenancy",
       [&] {
         // The payment is already matched to the first tenancy, so the move needs
         // Rematch::Replace; OnlyUnmatched would refuse it, as the later pass shows.
         EXPECT_TRUE(
             ledger::Own(db, ownerA, ledger::Match, pay, ledger::MatchTo{a.tenancy2}, ledger::Rematch::Replace));
       },
       [&] { return state(pay); }, [&] { return ownerA + " matched " + a.tenancy2 + " 66000 fresh"; }},
      {"its amount and date edited",
       [&] {
         // Moves the line from February back into January and halves it from 66000 to 33000 while
         // it stays matched, so figures that depend on its day or amount have to follow an edit as
         // well as a new match.
         EXPECT_TRUE(ledger::Own(db, ownerA, ledger::EditLine, pay,
                                 ledger::LineEdit{.TxnDate = "2026-01-27", .AmountCents = 33000}));
       },
       [&] { return state(pay); }, [&] { return ownerA + " matched " + a.tenancy2 + " 33000 fresh"; }},
      {"unmatched", [&] { EXPECT_TRUE(ledger::Own(db, ownerA, ledger::Unmatch, pay)); }, [&] { return state(pay); },
       [&] { return ownerA + " unmatched - 33000 fresh"; }},
      {"ignored", [&] { EXPECT_TRUE(ledger::Own(db, ownerA, ledger::Ignore, pay)); }, [&] { return state(pay); },
       [&] { return ownerA + " ignored - 33000 fresh"; }},
      {"restored", [&] { EXPECT_TRUE(ledger::Own(db, ownerA, ledger::Unignore, pay)); }, [&] { return state(pay); },
       [&] { return ownerA + " unmatched - 33000 fresh"; }},
      {"matched by a pass",
       [&] {
         // The restore left the line unmatched, so this pass may take it. The second call offers
         // the other tenancy and must return false, and the expected state still names the first
         // one.
         EXPECT_TRUE(ledger::Own(db, ownerA, ledger::Match, pay, ledger::MatchTo{a.tenancy, "exact", 95, ""},
                                 ledger::Rematch::OnlyUnmatched));
         // A second pass leaves it.
         EXPECT_FALSE(ledger::Own(db, ownerA, ledger::Match, pay, ledger::MatchTo{a.tenancy2, "exact", 95, ""},
                                  ledger::Rematch::OnlyUnmatched));
       },
       [&] { return state(pay); }, [&] { return ownerA + " matched " + a.tenancy + " 33000 fresh"; }},
      {"a debit recorded and booked as an expense",
       [&] {
         debit =
             *ledger::Own(db, ownerA, ledger::RecordLine, line("2026-02-05", -12000, "plumber"), ledger::Repeat::Store);
         // Booking changes the status to expense but adds no match, so the tenancy in the expected
         // state is "-".
         EXPECT_TRUE(ledger::Own(db, ownerA, ledger::BookExpense, debit, a.property, "repairs"));
       },
       [&] { return state(debit); }, [&] { return ownerA + " expense - -12000 fresh"; }},
      {"a bank line flagged as repeating the payment, then replacing it",
       [&] {
         // Same amount and tenancy as the payment, one day after its edited date of 2026-01-27.
         auto l = line("2026-01-28", 33000);
         l.Source = "bank";
         bank = *ledger::Own(db, ownerA, ledger::RecordPayment, l, ledger::MatchTo{a.tenancy}, ledger::Repeat::Store);
         EXPECT_TRUE(ledger::Own(db, ownerA, ledger::FlagLikelyDuplicate, bank, pay));
         // The call names only the bank line; the ManualID it returns must be the payment flagged
         // just above.
         auto r = ledger::Own(db, ownerA, ledger::ReplaceManualWithBank, bank, std::string_view());
         // A failed ASSERT leaves only this lambda, so r is not read when empty, but the loop
         // still runs the step's state and figure checks.
         ASSERT_TRUE(r);
         EXPECT_EQ(r->ManualID, pay);
         // The step's own check looks at the bank line only, so the payment is checked here. It
         // must end ignored and without a match, leaving a single matched line for the 33000.
         EXPECT_EQ(state(pay), ownerA + " ignored - 33000 replaced_by_bank");
       },
       [&] { return state(bank); }, [&] { return ownerA + " matched " + a.tenancy + " 33000 replaced_by_bank"; }},
      {"the matched bank line moved to the other account, matched there",
       [&] {
         // Own acts for a single account, while a move touches two, so it runs as admin with both
         // owners passed. The match to the first account's tenancy must give way to one of the
         // second account's.
         db.WithAdmin([&](store::Querier& q) { EXPECT_TRUE(ledger::MoveToOwner(q, ownerA, bank, ownerB, b.tenancy)); });
       },
       [&] { return state(bank); }, [&] { return ownerB + " matched " + b.tenancy + " 33000 replaced_by_bank"; }},
      {"the booked debit moved to the other account, unmatched",
       [&] {
         // The debit was booked against the first account's property. Moved without a tenancy, it
         // must arrive unmatched and no longer as an expense.
         db.WithAdmin([&](store::Querier& q) { EXPECT_TRUE(ledger::MoveToOwner(q, ownerA, debit, ownerB, "")); });
       },
       [&] { return state(debit); }, [&] { return ownerB + " unmatched - -12000 fresh"; }},
      {"the moved line deleted",
       [&] { EXPECT_EQ(ledger::Own(db, ownerB, ledger::DeleteLine, bank), ledger::Deleted::Done); },
       [&] { return state(bank); }, [&] { return std::string(); }},
      {"the property released",
       [&] {
         const auto l = line("2026-02-10", 66000);
         // The old payment is ignored by now, so pay is pointed at a new matched line. Releasing
         // the property must remove that match but keep the line and its 66000.
         pay = *ledger::Own(db, ownerA, ledger::RecordPayment, l, ledger::MatchTo{a.tenancy}, ledger::Repeat::Store);
         ledger::Own(db, ownerA, ledger::ReleaseProperty, a.property);
       },
       [&] { return state(pay); }, [&] { return ownerA + " unmatched - 66000 fresh"; }},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.write();
    EXPECT_EQ(s.line(), s.want());
    // Checked after each step and for both accounts, so a figure that drifts is reported under the
    // step that caused it.
    EXPECT_EQ(differences(db, {ownerA, ownerB}), "");
  }
}

// An id of another account is refused, and nothing is written.
inline void RunRefusesAnotherAccountsIDs(store::Store& db, const std::string& ownerA, const std::string& ownerB) {
  const Account a = account(db, ownerA), b = account(db, ownerB);
  const std::string mine =
      *ledger::Own(db, ownerA, ledger::RecordLine, line("2026-02-03", 66000), ledger::Repeat::Store);
  const std::string theirs =
      *ledger::Own(db, ownerB, ledger::RecordLine, line("2026-02-03", -5000), ledger::Repeat::Store);
  // Covers both directions: an own line with a foreign tenancy, then a foreign line with an own
  // tenancy. Checking only one of the two ids would let one of these through.
  EXPECT_FALSE(ledger::Own(db, ownerA, ledger::Match, mine, ledger::MatchTo{b.tenancy}, ledger::Rematch::Replace));
  EXPECT_FALSE(ledger::Own(db, ownerA, ledger::Match, theirs, ledger::MatchTo{a.tenancy}, ledger::Rematch::Replace));
  // The line must not be stored without its match either: its 100 cents would turn the final count
  // and sum into 3 and 61100.
  EXPECT_FALSE(ledger::Own(db, ownerA, ledger::RecordPayment, line("2026-02-04", 100), ledger::MatchTo{b.tenancy},
                           ledger::Repeat::Store));
  EXPECT_FALSE(ledger::Own(db, ownerA, ledger::Ignore, theirs));
  // Here the line belongs to the caller and the property does not.
  EXPECT_FALSE(ledger::Own(db, ownerB, ledger::BookExpense, theirs, a.property, "repairs"));
  EXPECT_FALSE(ledger::Own(db, ownerA, ledger::FlagLikelyDuplicate, mine, theirs));
  EXPECT_FALSE(ledger::Own(db, ownerA, ledger::EditLine, theirs, ledger::LineEdit{.AmountCents = 1}));
  EXPECT_EQ(ledger::Own(db, ownerA, ledger::DeleteLine, theirs), ledger::Deleted::NotFound);
  // Admin scope does not lift the ownership rules: this line is not the giving account's, and in
  // the next call the tenancy is not the receiving account's.
  db.WithAdmin([&](store::Querier& q) { EXPECT_FALSE(ledger::MoveToOwner(q, ownerA, theirs, ownerB, "")); });
  db.WithAdmin([&](store::Querier& q) { EXPECT_FALSE(ledger::MoveToOwner(q, ownerA, mine, ownerB, a.tenancy)); });
  // The first line of this batch is valid and the second names a foreign property. The whole batch
  // must throw, and the valid line must not remain, or the count below would be 3.
  auto booked = line("2026-02-05", -700);
  booked.MatchStatus = "expense";
  booked.ExpensePropertyID = b.property;
  EXPECT_THROW(ledger::Own(db, ownerA, ledger::RecordLines, std::vector<ledger::NewLine>{line("2026-02-05", 1), booked},
                           ledger::Repeat::Store),
               store::Error);
  // A write for one account inside another account's scope is refused before any statement.
  db.WithOwner(ownerA, [&](store::Querier& q) { EXPECT_THROW(ledger::Ignore(q, ownerB, theirs), store::Error); });
  // Counts the whole table, not one account: two lines, both still unmatched, and 66000 - 5000 =
  // 61000. A stored, changed or deleted line would show in one of the three numbers.
  EXPECT_EQ(one(db,
                "SELECT COUNT(*) || ' ' || SUM(CASE WHEN match_status = 'unmatched' THEN 1 ELSE 0 END) || ' ' || "
                "SUM(amount_cents) FROM transactions",
                {}),
            "2 2 61000");
  EXPECT_EQ(one(db, "SELECT COUNT(*) FROM transaction_matches", {}), "0");
}

// A line that repeats a held key is skipped; a batch longer than a statement is stored whole.
inline void RunRepeatsAndBatches(store::Store& db, const std::string& ownerA, const std::string& ownerB) {
  // Account A's lines keyed by import hash, account B's by provider id.
  std::vector<ledger::NewLine> hashed, provided;
  // 260 lines share a day but have distinct keys and amounts from 100 to 359, enough to need more
  // than one statement.
  for (int i = 0; i < 260; ++i) {
    auto l = line("2026-03-01", 100 + i);
    l.ImportHash = "h" + std::to_string(i);
    hashed.push_back(l);
    // Cleared so that the second account's copy carries only the provider id and cannot be skipped
    // by its hash.
    l.ImportHash.reset();
    l.ProviderID = "p" + std::to_string(i);
    provided.push_back(l);
  }
  EXPECT_EQ(ledger::Own(db, ownerA, ledger::RecordLines, hashed, ledger::Repeat::SkipSameImportHash).size(), 260u);
  EXPECT_EQ(ledger::Own(db, ownerB, ledger::RecordLines, provided, ledger::Repeat::SkipSameProviderID).size(), 260u);
  // Keeps h0, already held, and gives the other line a new key, so exactly one id should come
  // back.
  hashed.resize(2);
  hashed[1].ImportHash = "new";
  const auto again = ledger::Own(db, ownerA, ledger::RecordLines, hashed, ledger::Repeat::SkipSameImportHash);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(one(db, "SELECT import_hash FROM transactions WHERE id = $1::uuid", {again[0]}), "new");
  provided.resize(2);
  provided[1].ProviderID = "new";
  EXPECT_EQ(ledger::Own(db, ownerB, ledger::RecordLines, provided, ledger::Repeat::SkipSameProviderID).size(), 1u);
  // The other account's keys are its own: A holds none of B's provider ids.
  EXPECT_EQ(ledger::Own(db, ownerA, ledger::RecordLines, provided, ledger::Repeat::SkipSameProviderID).size(), 2u);
  // 260 from the first batch, 1 with the new hash and 2 with provider ids make 263; the other
  // account has 260 + 1 = 261.
  EXPECT_EQ(one(db, "SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid", {ownerA}), "263");
  EXPECT_EQ(one(db, "SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid", {ownerB}), "261");
  EXPECT_EQ(differences(db, {ownerA, ownerB}), "");
}

// A bank statement's lines and the other keyed lines in one batch, each skipped by its own key: a
// statement line by its day and import hash, a payout's or an invoice's key whatever its day, and
// another account's keys are its own. The ids come back in the batch's order.
inline void RunEachKeySkipsItsRepeats(store::Store& db, const std::string& ownerA, const std::string& ownerB) {
  // All these lines are of 5000 cents, so amount cannot tell them apart; the description shows
  // which ones were stored.
  auto keyed = [](const std::string& source, const std::string& key, const std::string& date,
                  const std::string& description) {
    auto l = line(date, 5000, description);
    l.Source = source;
    l.ImportHash = key;
    return l;
  };
  const std::vector<ledger::NewLine> first = {
      keyed("csv_import", "h1", "2026-03-02", "statement 1"),
      keyed("csv_import", "h2", "2026-03-03", "statement 2"),
      keyed("pm_payout", "pm_payout_s1", "2026-03-04", "payout 1"),
      keyed("xero", "xero:i1", "2026-03-05", "invoice 1"),
  };
  ASSERT_EQ(ledger::Own(db, ownerA, ledger::RecordLines, first, ledger::Repeat::SkipSameImportHash).size(), 4u);
  struct Case {
    const char* name;
    ledger::NewLine again;
    bool stored;
  };
  // Skipped and stored lines are mixed on purpose: only the second, fifth and seventh are new, so
  // ids that ignored the gaps or changed order would not match.
  const std::vector<Case> cases = {
      {"a statement line of the same day and hash", keyed("csv_import", "h1", "2026-03-02", "statement 1 again"),
       false},
      {"a statement line of a new hash", keyed("csv_import", "h3", "2026-03-02", "statement 3"), true},
      {"a payout's key on another day", keyed("pm_payout", "pm_payout_s1", "2026-04-01", "payout 1 again"), false},
      {"an invoice's key on another day", keyed("xero", "xero:i1", "2026-03-09", "invoice 1 again"), false},
      {"a payout of a new key", keyed("pm_payout", "pm_payout_s2", "2026-03-04", "payout 2"), true},
      {"a statement line of the same day and hash, again", keyed("csv_import", "h2", "2026-03-03", "statement 2 again"),
       false},
      {"a statement line of another new hash", keyed("csv_import", "h4", "2026-03-03", "statement 4"), true},
  };
  std::vector<ledger::NewLine> batch;
  std::vector<std::string> want;
  for (const auto& c : cases) {
    batch.push_back(c.again);
    if (c.stored) want.push_back(c.again.Description);
  }
  const auto ids = ledger::Own(db, ownerA, ledger::RecordLines, batch, ledger::Repeat::SkipSameImportHash);
  std::vector<std::string> got;
  for (const auto& id : ids) got.push_back(one(db, "SELECT description FROM transactions WHERE id = $1::uuid", {id}));
  // Comparing descriptions as lists checks order as well as content: statement 3, payout 2,
  // statement 4.
  EXPECT_EQ(got, want);
  for (const auto& c : cases) {
    // A skipped line's new description must be found nowhere, which also shows that a repeat does
    // not overwrite the held line.
    EXPECT_EQ(one(db, "SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid AND description = $2",
                  {ownerA, c.again.Description}),
              c.stored ? "1" : "0")
        << c.name;
  }
  // Each again alone, as a second import or payout would record it: the same keys are skipped.
  for (const auto& c : cases)
    EXPECT_TRUE(ledger::Own(db, ownerA, ledger::RecordLines, std::vector<ledger::NewLine>{c.again},
                            ledger::Repeat::SkipSameImportHash)
                    .empty())
        << c.name;
  // The other account holds none of these keys.
  EXPECT_EQ(ledger::Own(db, ownerB, ledger::RecordLines, first, ledger::Repeat::SkipSameImportHash).size(), 4u);
  // 4 first lines and 3 new ones; recording each case again alone added nothing.
  EXPECT_EQ(one(db, "SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid", {ownerA}), "7");
  EXPECT_EQ(differences(db, {ownerA, ownerB}), "");
}

}  // namespace ledgertest
