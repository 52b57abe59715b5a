// For the kept-figure tests on both databases: every registered figure equals its definition after
// payments are matched and expenses booked, an expense and a booked line are moved, the expense's
// property is managed for a landlord and then not, a match is
// moved to another tenancy, a matched line is moved to another owner (and its match after it), and
// a tenancy with a matched payment is given to another owner; and rows corrupted by hand are
// reported by the check and repaired by the rebuild.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "arrears/keep_figures.h"
#include "kept/kept.h"
#include "ledger/ledger.h"
#include "ledger/money_fixture_testing.h"
#include "ledger/money_seed_testing.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace kepttest {

// Every difference of every registered figure for the owners (and of the platform's figures), one
// per line.
inline std::string differences(store::Store& db, const std::vector<std::string>& owners) {
  std::string out;
  for (const auto& f : kept::Registry()) {
    const bool platform = f.scope == kept::Scope::Platform;
    for (const auto& o : platform ? std::vector<std::string>{""} : owners)
      for (const auto& d : kept::Check(db, f, o))
        out += d.table + " " +
               (platform         ? "platform"
                : o == owners[0] ? "A"
                                 : "B") +
               " [" + d.key + "] kept " + d.kept + " worked " + d.worked + "\n";
  }
  return out;
}

// Rebuilds every registered figure of the owners and of the platform.
inline void rebuildAll(store::Store& db, const std::vector<std::string>& owners) {
  for (const auto& f : kept::Registry()) {
    if (f.scope == kept::Scope::Platform) kept::Rebuild(db, f, "");
    else
      for (const auto& o : owners) kept::Rebuild(db, f, o);
  }
}

// Returns the tenancy of the second owner that was matched from the start.
inline std::string RunMovesKeepEveryFigure(store::Store& db, const std::string& a, const std::string& b) {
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
  auto tenancy = [&](const std::string& owner, const std::string& prop, const std::string& arrearsFrom) {
    std::string tenant = runtime::New(), id = runtime::New();
    admin("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Ann')", {tenant, owner});
    admin(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, arrears_from, activated_at) "
        "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2026-01-01'::date, NULLIF($5, '')::date, NOW())",
        {id, owner, prop, tenant, arrearsFrom});
    return id;
  };
  auto matched = [&](const std::string& owner, const std::string& tenancyID, const std::string& date, int cents) {
    std::string id;
    db.WithAdmin([&](store::Querier& q) { id = moneyseed::payment(q, owner, tenancyID, date, cents, "rent"); });
    return id;
  };
  // A write of the money tables in the admin scope, through the services or the fixture.
  auto money = [&](const std::function<void(store::Querier&)>& write) { db.WithAdmin(write); };
  const std::vector<std::string> owners{a, b};
  const std::string pa = property(a), pa2 = property(a), pb = property(b);
  const std::string t1 = tenancy(a, pa, ""), t2 = tenancy(a, pa2, "2026-02-10"), tb = tenancy(b, pb, "");
  const std::string line = matched(a, t1, "2026-02-03", 66000);
  matched(a, t1, "2026-02-17", 66000);
  const std::string other = matched(a, t2, "2026-02-24", 12000);
  matched(b, tb, "2026-03-02", 50000);
  auto paid = [&](const std::string& t) {
    long long cents = 0;
    db.WithAdmin([&](store::Querier& q) {
      auto rows = q.Query("SELECT paid_cents::bigint FROM tenancy_payment_totals WHERE tenancy_id = $1::uuid", {t});
      if (rows.Next()) rows.Scan(cents);
    });
    return cents;
  };
  const std::string expense = runtime::New();
  std::string booked;
  admin(
      "INSERT INTO expenses (id, owner_id, property_id, category, description, amount_cents, expense_date) "
      "VALUES ($1::uuid, $2::uuid, $3::uuid, 'insurance', 'Cover', 30000, '2026-02-05'::date)",
      {expense, a, pa});
  money([&](store::Querier& q) { booked = moneyseed::expense(q, a, pa2, "2026-02-06", -15000, "repairs", "PLUMBER"); });
  for (const auto& [type, cents] :
       std::vector<std::pair<std::string, int>>{{"receipt", 66000}, {"fee", 5000}, {"disbursement", 40000}})
    admin(
        "INSERT INTO trust_ledger_entries (id, owner_id, entry_type, amount_cents, entry_date, property_id) "
        "VALUES ($1::uuid, $2::uuid, $3, $4, '2026-02-28'::date, $5::uuid)",
        {runtime::New(), a, type, cents, pa});
  EXPECT_EQ(differences(db, owners), "") << "after matching, booking expenses and trust entries";
  EXPECT_EQ(paid(t1), 132000);

  // A match moved to another tenancy (dated before that tenancy's tracking starts: received, not paid).
  money([&](store::Querier& q) {
    EXPECT_TRUE(ledger::Match(q, a, line, ledger::MatchTo{t2}, ledger::Rematch::Replace));
  });
  EXPECT_EQ(differences(db, owners), "") << "after moving a match to another tenancy";
  EXPECT_EQ(paid(t1), 66000);
  EXPECT_EQ(paid(t2), 12000);

  // The matched line moved to another owner: its match still names the first, so it counts nowhere.
  money([&](store::Querier& q) {
    EXPECT_TRUE(ledger::Match(q, a, line, ledger::MatchTo{t1}, ledger::Rematch::Replace));
    moneyfixture::lineGivenToAnotherAccountAlone(q, line, b);
  });
  EXPECT_EQ(differences(db, owners), "") << "after moving a matched line to another owner";
  EXPECT_EQ(paid(t1), 66000);
  // Then its match follows it, to the other owner's tenancy.
  money([&](store::Querier& q) { moneyfixture::matchGivenToAnotherAccount(q, line, b, tb); });
  EXPECT_EQ(differences(db, owners), "") << "after moving the match to the other owner's tenancy";
  EXPECT_EQ(paid(tb), 116000);

  // An expense moved to another property; a booked bank line moved to another owner (its property
  // is no longer its owner's, so it counts nowhere), then booked to that owner's property.
  admin("UPDATE expenses SET property_id = $1::uuid WHERE id = $2::uuid", {pa2, expense});
  money([&](store::Querier& q) { moneyfixture::lineGivenToAnotherAccountAlone(q, booked, b); });
  EXPECT_EQ(differences(db, owners), "") << "after moving an expense and a booked line";
  money([&](store::Querier& q) {
    EXPECT_TRUE(ledger::Unignore(q, b, booked));
    EXPECT_TRUE(ledger::BookExpense(q, b, booked, pb, "repairs"));
  });
  EXPECT_EQ(differences(db, owners), "") << "after booking the moved line to its new owner's property";
  // The expense's property managed for a landlord, then not: its lines move between the month
  // rows for a landlord and those not.
  const std::string contact = runtime::New();
  admin("INSERT INTO landlord_contacts (id, owner_id, name) VALUES ($1::uuid, $2::uuid, 'Hemi Landlord')",
        {contact, a});
  admin("UPDATE properties SET landlord_contact_id = $1::uuid WHERE id = $2::uuid", {contact, pa2});
  EXPECT_EQ(differences(db, owners), "") << "after the expense's property is managed for a landlord";
  admin("UPDATE properties SET landlord_contact_id = NULL WHERE id = $1::uuid", {pa2});
  EXPECT_EQ(differences(db, owners), "") << "after the property is no longer managed";

  // A tenancy given to another owner, its matched payment staying with the first.
  admin("UPDATE tenancies SET owner_id = $1::uuid WHERE id = $2::uuid", {b, t2});
  EXPECT_EQ(differences(db, owners), "") << "after giving a tenancy to another owner";
  EXPECT_EQ(paid(t2), 0);

  // Two of three tenancies of one property removed in one statement: their income goes, and the
  // property's months (and the sums kept from them) hold the one left.
  const std::string t3 = tenancy(a, pa, ""), t4 = tenancy(a, pa, "");
  matched(a, t3, "2026-03-03", 40000);
  matched(a, t4, "2026-03-10", 41000);
  EXPECT_EQ(differences(db, owners), "") << "after two more tenancies' payments";
  admin("DELETE FROM tenancies WHERE id IN ($1::uuid, $2::uuid)", {t1, t3});
  EXPECT_EQ(differences(db, owners), "") << "after removing two tenancies of a property in one statement";
  EXPECT_EQ(paid(t4), 41000);
  (void)other;
  return tb;
}

inline void RunCheckReportsAndRebuildRepairs(store::Store& db, const std::string& a, const std::string& b) {
  const std::string tb = RunMovesKeepEveryFigure(db, a, b);
  const kept::Figure* totals = kept::Find("tenancy_payment_totals");
  const kept::Figure* months = kept::Find("property_month_income");
  ASSERT_TRUE(totals && months);
  db.WithAdmin([&](store::Querier& q) {
    q.Exec("UPDATE tenancy_payment_totals SET paid_cents = paid_cents + 100 WHERE tenancy_id = $1::uuid", {tb});
    q.Exec("DELETE FROM property_month_income WHERE owner_id = $1::uuid", {a});
    q.Exec("UPDATE owner_month_category_expenses SET expense_cents = 1 WHERE owner_id = $1::uuid", {a});
    q.Exec("UPDATE trust_balances SET balance_cents = 0 WHERE owner_id = $1::uuid", {a});
    q.Exec("UPDATE owner_transaction_counts SET line_count = line_count + 1 WHERE owner_id = $1::uuid", {a});
    q.Exec("UPDATE property_month_expenses SET expense_count = expense_count + 1 WHERE owner_id = $1::uuid", {a});
  });
  auto diffs = kept::Check(db, *totals, b);
  ASSERT_EQ(diffs.size(), 1u);
  EXPECT_EQ(diffs[0].kept.substr(0, 6), "116100");
  EXPECT_EQ(diffs[0].worked.substr(0, 6), "116000");
  EXPECT_FALSE(kept::Check(db, *months, a).empty());
  for (const char* table :
       {"owner_month_category_expenses", "property_month_expenses", "owner_transaction_counts", "trust_balances"})
    EXPECT_EQ(kept::Check(db, *kept::Find(table), a).size(), 1u) << table;
  // The twelve-month sums and the owner's months are kept from the property months, and went with
  // them: they agree with what is kept, and the rebuild of the months (before them in the registry's
  // order) brings them back with it.
  for (const char* table : {"property_year_income", "owner_year_income", "owner_month_income_own"})
    EXPECT_TRUE(kept::Check(db, *kept::Find(table), a).empty()) << table;
  rebuildAll(db, {a, b});
  EXPECT_EQ(differences(db, {a, b}), "") << "after the rebuild";
}

}  // namespace kepttest

namespace kepttest {

// Adds what the moves leave without rows: a property of A's landlord contact in a cohort, with an
// ended tenancy beside its open one whose rent no statement has taken, delegated by A to B's agent;
// then the tenancies' arrears figures.
inline void addContactCohortAndDelegation(store::Store& db, const std::string& a, const std::string& b) {
  const std::string contact = runtime::New(), prop = runtime::New();
  db.WithAdmin([&](store::Querier& q) {
    q.Exec("INSERT INTO landlord_contacts (id, owner_id, name) VALUES ($1::uuid, $2::uuid, 'Rua Landlord')",
           {contact, a});
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city, property_type, bedrooms, landlord_contact_id) "
        "VALUES ($1::uuid, $2::uuid, '3 Rata Rd', 'Hastings', 'house', 3, $3::uuid)",
        {prop, a, contact});
    moneyseed::rent(q, a, prop, "2026-01-05", 52000);
    std::string open;
    for (const std::string end : {"", "2026-01-31"}) {
      const std::string tenant = runtime::New(), tenancy = runtime::New();
      if (end.empty()) open = tenancy;
      q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Mere')", {tenant, a});
      q.Exec(
          "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, activated_at) VALUES "
          "($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2026-01-05'::date, NULLIF($5, '')::date, NOW())",
          {tenancy, a, prop, tenant, end});
    }
    // Rent of the open tenancy that no statement has taken yet.
    moneyseed::payment(q, a, open, "2026-01-12", 52000, "RENT");
    q.Exec(
        "INSERT INTO pm_property_agents (id, property_id, agent_owner_id, granted_by, owner_id, assigned_at) "
        "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $4::uuid, NOW())",
        {runtime::New(), prop, b, a});
    q.Exec(
        "INSERT INTO inspections (id, owner_id, property_id, inspection_date, inspection_type) VALUES ($1::uuid, "
        "$2::uuid, $3::uuid, '2026-02-10'::date, 'routine')",
        {runtime::New(), a, prop});
  });
  // The arrears figures of the tenancies, as the scheduled job keeps them.
  EXPECT_GT(arrears::KeepFigures(db, std::chrono::system_clock::now()), 0);
}

// What a key's value looks like, by its text: an id, a day (or 'infinity'), a month, or else.
inline bool looksLikeID(const std::string& s) {
  return s.size() == 36 && s[8] == '-' && s[13] == '-' && s[18] == '-' && s[23] == '-';
}
inline bool looksLikeDay(const std::string& s) {
  return s == "infinity" || (s.size() == 10 && s[4] == '-' && s[7] == '-');
}
inline bool looksLikeMonth(const std::string& s) { return s.size() == 7 && s[4] == '-'; }

// One row of each figure (derived from the registry, so a new figure is covered as it is listed),
// corrupted by hand in each of three ways, is named by the check (its table, owner and key) and
// repaired by the figure's rebuild: a figure of the row changed (a number moved by 7, a flag
// turned over, a text lengthened), the row taken away, and a stray row put in (a copy of it under a
// first key no row has, or for a figure without keys, as the row of an owner who has none).
inline void RunEachFigureCorruptedIsReportedAndRebuilt(store::Store& db, const std::string& a, const std::string& b) {
  RunMovesKeepEveryFigure(db, a, b);
  addContactCohortAndDelegation(db, a, b);
  // An owner with no rows at all: the stray row of a figure without keys is put in as theirs.
  const std::string c = runtime::New();
  db.WithAdmin([&](store::Querier& q) {
    q.Exec("INSERT INTO owners (id, email, full_name) VALUES ($1::uuid, 'c@example.com', 'C')", {c});
  });
  ASSERT_EQ(differences(db, {a, b}), "") << "before any corruption";
  enum class Corruption { Changed, Removed, Stray };
  for (const auto& f : kept::Registry()) {
    if (f.mark || f.scheduled) continue;
    for (const Corruption how : {Corruption::Changed, Corruption::Removed, Corruption::Stray}) {
      // A rebuild of the kept arrears rows takes their arrears figures away: the job keeps them again.
      arrears::KeepFigures(db, std::chrono::system_clock::now());
      const char* named = how == Corruption::Changed   ? "a figure changed"
                          : how == Corruption::Removed ? "the row taken away"
                                                       : "a stray row put in";
      SCOPED_TRACE(f.table + ": " + named);
      const bool platform = f.scope == kept::Scope::Platform;
      std::vector<std::string> cols = f.keys;
      cols.insert(cols.end(), f.figures.begin(), f.figures.end());
      std::string select = platform ? "''" : "owner_id::text";
      for (const auto& col : cols) select += ", " + col;
      std::string owner, where, set;
      std::vector<std::string> key;
      std::vector<store::Cell::Kind> kinds;
      std::vector<store::Arg> args;
      db.WithAdmin([&](store::Querier& q) {
        auto rows = q.Query("SELECT " + select + " FROM " + f.table +
                                (platform ? "" : " WHERE owner_id IN ($1::uuid, $2::uuid)") + " ORDER BY 1",
                            platform ? store::Args{} : store::Args{a, b});
        // The first row with a figure that is not zero or empty (the check counts any other as no row).
        bool found = false;
        while (!found && rows.Next())
          for (size_t i = 0; i < f.figures.size(); ++i) {
            const store::Cell& cell = rows.Get(static_cast<int>(f.keys.size() + i + 1));
            found = found || (cell.kind == store::Cell::Kind::Text && !cell.s.empty() && cell.s != "0") ||
                    ((cell.kind == store::Cell::Kind::Int || cell.kind == store::Cell::Kind::Bool) && cell.i != 0);
          }
        if (!found) return;
        owner = std::string(rows.Get(0).s);
        for (size_t i = 0; i < f.keys.size(); ++i) {
          const store::Cell& cell = rows.Get(static_cast<int>(i + 1));
          kinds.push_back(cell.kind);
          key.push_back(cell.kind == store::Cell::Kind::Text || cell.kind == store::Cell::Kind::Blob
                            ? std::string(cell.s)
                        : cell.kind == store::Cell::Kind::Null ? ""
                                                               : std::to_string(cell.i));
          args.push_back(key.back());
          // A flag in the key is compared as the check writes it (1 or 0), on both databases.
          where += cell.kind == store::Cell::Kind::Bool
                       ? " AND CASE WHEN " + f.keys[i] + " THEN '1' ELSE '0' END = $" + std::to_string(args.size())
                       : " AND COALESCE(" + f.keys[i] + "::text, '') = $" + std::to_string(args.size());
        }
        for (size_t i = 0; i < f.figures.size() && set.empty(); ++i) {
          const store::Cell& cell = rows.Get(static_cast<int>(f.keys.size() + i + 1));
          if (cell.kind == store::Cell::Kind::Int) set = f.figures[i] + " = " + f.figures[i] + " + 7";
          if (cell.kind == store::Cell::Kind::Bool) set = f.figures[i] + " = NOT " + f.figures[i];
        }
        for (size_t i = 0; i < f.figures.size() && set.empty(); ++i) {
          const store::Cell& cell = rows.Get(static_cast<int>(f.keys.size() + i + 1));
          const std::string s(cell.s);
          if (cell.kind == store::Cell::Kind::Text && !looksLikeID(s) && !looksLikeDay(s))
            set = f.figures[i] + " = " + f.figures[i] + " || '~'";
        }
      });
      ASSERT_FALSE(owner.empty() && !platform) << "the fixture gives the figure no row";
      if (!platform) {
        args.push_back(owner);
        where += " AND owner_id = $" + std::to_string(args.size()) + "::uuid";
      }
      std::string sql, whose = platform ? "" : owner;
      if (how == Corruption::Changed) {
        ASSERT_FALSE(set.empty()) << "the row has no figure to change";
        sql = "UPDATE " + f.table + " SET " + set + " WHERE true" + where;
      } else if (how == Corruption::Removed) {
        sql = "DELETE FROM " + f.table + " WHERE true" + where;
      } else {
        // The copy's first key: a value of its kind that no row holds; without keys, the owner c.
        std::vector<std::string> put = cols, from = cols;
        put.insert(put.end(), f.carried.begin(), f.carried.end());
        from.insert(from.end(), f.carried.begin(), f.carried.end());
        args.emplace_back(std::string());
        const std::string n = "$" + std::to_string(args.size());
        if (key.empty()) {
          args.back() = c;
          whose = c;
          put.push_back("owner_id");
          from.push_back(n + "::uuid");
        } else {
          std::string& k = key[0];
          if (kinds[0] == store::Cell::Kind::Int) {
            k = std::to_string(std::stoll(k) + 1000003);
            from[0] = n + "::bigint";
          } else if (looksLikeID(k)) {
            k = store::NormalizeID(runtime::New());
            from[0] = n + "::uuid";
          } else if (looksLikeDay(k)) {
            k = "1901-01-01";
            from[0] = n + "::date";
          } else {
            k = looksLikeMonth(k) ? "1901-01" : k + "~";
            from[0] = n + "::text";
          }
          args.back() = k;
          if (!platform) {
            put.push_back("owner_id");
            from.push_back("owner_id");
          }
        }
        std::string p, s;
        for (size_t i = 0; i < put.size(); ++i) {
          p += (i ? ", " : "") + put[i];
          s += (i ? ", " : "") + from[i];
        }
        sql = "INSERT INTO " + f.table + " (" + p + ") SELECT " + s + " FROM " + f.table + " WHERE true" + where;
      }
      db.WithAdmin([&](store::Querier& q) { EXPECT_EQ(q.Exec(sql, args), 1) << sql; });
      std::string keyText;
      for (size_t i = 0; i < key.size(); ++i) keyText += (i ? "|" : "") + key[i];
      const auto found = kept::Check(db, f, whose);
      ASSERT_EQ(found.size(), 1u) << "after " << sql;
      EXPECT_EQ(found[0].table, f.table);
      EXPECT_EQ(found[0].ownerID, whose);
      EXPECT_EQ(found[0].key, keyText);
      EXPECT_EQ(found[0].kept.empty(), how == Corruption::Removed) << found[0].kept;
      EXPECT_EQ(found[0].worked.empty(), how == Corruption::Stray) << found[0].worked;
      EXPECT_NE(found[0].kept, found[0].worked);
      kept::Rebuild(db, f, whose);
      EXPECT_TRUE(kept::Check(db, f, whose).empty()) << "after its rebuild";
      rebuildAll(db, {a, b});
      ASSERT_EQ(differences(db, {a, b}), "") << "after rebuilding every figure";
    }
  }
  // The mark's rebuild sets it: the owner's report is worked again on its next read.
  kept::Rebuild(db, *kept::Find("owner_reconciliation_stale"), a);
  long long marked = 0;
  db.WithAdmin([&](store::Querier& q) {
    auto rows = q.Query("SELECT COUNT(*) FROM owner_reconciliation_stale WHERE owner_id = $1::uuid", {a});
    if (rows.Next()) rows.Scan(marked);
  });
  EXPECT_EQ(marked, 1);
}

}  // namespace kepttest

namespace kepttest {

// Every figure of an owner rebuilt inside a writer's own transaction in the owner's scope (as the
// migration importer does after its bulk writes): a payment the writer has just written, which its
// triggers counted already, is counted once; a figure that joins another account's
// rows (b's delegation of a property b manages for a) keeps them; and the owner policies apply
// again after it (`policies`: the database has them).
inline void RunOwnerRebuildInTheWritersTransaction(store::Store& db, const std::string& a, const std::string& b,
                                                   bool policies) {
  const std::string tb = RunMovesKeepEveryFigure(db, a, b);
  const std::string prop = runtime::New();
  db.WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '5 Miro St', 'Napier')",
        {prop, a});
    q.Exec(
        "INSERT INTO pm_property_assignments (property_id, pm_owner_id, granted_by, owner_id) "
        "VALUES ($1::uuid, $2::uuid, $3::uuid, $3::uuid)",
        {prop, b, a});
    q.Exec(
        "INSERT INTO pm_property_agents (property_id, agent_owner_id, granted_by, owner_id) "
        "VALUES ($1::uuid, $2::uuid, $3::uuid, $3::uuid)",
        {prop, a, b});
  });
  ASSERT_EQ(differences(db, {a, b}), "") << "before the writer";
  auto delegations = [&] {
    long long n = 0;
    db.WithAdmin([&](store::Querier& q) {
      q.QueryRow("SELECT COUNT(*) FROM agent_listed_delegations WHERE owner_id = $1::uuid", {b}).Scan(n);
    });
    return n;
  };
  ASSERT_EQ(delegations(), 1);
  long long othersSeen = -1;
  db.WithOwner(b, [&](store::Querier& q) {
    moneyseed::payment(q, b, tb, "2026-02-02", 12300, "RENT");
    q.Exec("UPDATE tenancy_payment_totals SET paid_cents = paid_cents + 7 WHERE tenancy_id = $1::uuid", {tb});
    kept::RebuildOwner(q, b);
    q.QueryRow("SELECT COUNT(*) FROM properties WHERE owner_id = $1::uuid", {a}).Scan(othersSeen);
  });
  EXPECT_EQ(differences(db, {a, b}), "") << "after the writer's commit";
  EXPECT_EQ(delegations(), 1);
  if (policies) {
    EXPECT_EQ(othersSeen, 0) << "the owner policies apply again after the rebuild";
  }
}

}  // namespace kepttest

namespace kepttest {

// The rent awaiting a statement per landlord follows every write its receipts are read through: a
// statement taking a receipt and giving it back, an amount changed, a match moved (to a tenancy of
// another landlord, of no landlord) and removed, a tenancy moved to another property, a property
// given to another landlord or to none, a line, tenancy or property given to another owner, and a
// line, tenancy and property removed. After each write the kept rows equal their definition, and
// the rows of A's landlords are as the step leaves them ("landlord count cents", in name order).
inline void RunAwaitingFollowsEveryMove(store::Store& db, const std::string& a, const std::string& b) {
  auto admin = [&](const std::string& sql, store::Args args) {
    db.WithAdmin([&](store::Querier& q) { q.Exec(sql, args); });
  };
  // A write of the money tables in the admin scope, through the ledger or the fixture.
  auto money = [&](const std::function<void(store::Querier&)>& write) { db.WithAdmin(write); };
  std::map<std::string, std::string> names;
  auto contact = [&](const std::string& owner, const std::string& name) {
    const std::string id = runtime::New();
    admin("INSERT INTO landlord_contacts (id, owner_id, name) VALUES ($1::uuid, $2::uuid, $3)", {id, owner, name});
    names[store::NormalizeID(id)] = name;
    return id;
  };
  auto property = [&](const std::string& owner, const std::string& landlord) {
    const std::string id = runtime::New();
    admin(
        "INSERT INTO properties (id, owner_id, address_line1, city, landlord_contact_id) "
        "VALUES ($1::uuid, $2::uuid, '8 Tui St', 'Napier', NULLIF($3, '')::uuid)",
        {id, owner, landlord});
    return id;
  };
  auto tenancy = [&](const std::string& owner, const std::string& prop) {
    const std::string tenant = runtime::New(), id = runtime::New();
    admin("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Hemi')", {tenant, owner});
    admin(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) "
        "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2026-01-01'::date)",
        {id, owner, prop, tenant});
    return id;
  };
  auto receipt = [&](const std::string& owner, const std::string& tenancyID, int cents) {
    std::string id;
    db.WithAdmin([&](store::Querier& q) { id = moneyseed::payment(q, owner, tenancyID, "2026-02-02", cents, "RENT"); });
    return id;
  };
  auto keptOfA = [&] {
    std::vector<std::string> rows;
    db.WithAdmin([&](store::Querier& q) {
      auto r = q.Query(
          "SELECT landlord_contact_id::text, awaiting_count::bigint, awaiting_cents::bigint FROM rent_awaiting_statement "
          "WHERE owner_id = $1::uuid",
          {a});
      std::string id;
      long long n = 0, cents = 0;
      while (r.Next()) {
        r.Scan(id, n, cents);
        rows.push_back(names[store::NormalizeID(id)] + " " + std::to_string(n) + " " + std::to_string(cents));
      }
    });
    std::sort(rows.begin(), rows.end());
    std::string out;
    for (const auto& row : rows) out += (out.empty() ? "" : "; ") + row;
    return out;
  };
  const std::string kauri = contact(a, "Kauri"), rimu = contact(a, "Rimu"), totara = contact(b, "Totara");
  const std::string pk = property(a, kauri), pr = property(a, rimu), pn = property(a, ""), pb = property(b, totara);
  const std::string tk = tenancy(a, pk), tr = tenancy(a, pr), tn = tenancy(a, pn), tb = tenancy(b, pb);
  const std::string r1 = receipt(a, tk, 1000), r2 = receipt(a, tk, 2000), r3 = receipt(a, tr, 4000),
                    r4 = receipt(a, tn, 8000), refund = receipt(a, tk, -500);
  receipt(b, tb, 16000);
  const std::string statement = runtime::New();
  admin(
      "INSERT INTO owner_statements (id, owner_id, landlord_contact_id, period_start, period_end) "
      "VALUES ($1::uuid, $2::uuid, $3::uuid, '2026-02-01'::date, '2026-02-28'::date)",
      {statement, a, kauri});
  const struct {
    std::string step;
    std::function<void()> write;
    std::string want;
  } steps[] = {
      {"at first", [] {}, "Kauri 2 3000; Rimu 1 4000"},
      {"a statement takes a receipt",
       [&] { money([&](store::Querier& q) { ledger::PutOnStatement(q, a, r1, statement); }); },
       "Kauri 1 2000; Rimu 1 4000"},
      {"the statement gives it back",
       [&] { money([&](store::Querier& q) { ledger::TakeOffStatement(q, a, r1, statement); }); },
       "Kauri 2 3000; Rimu 1 4000"},
      {"an amount changed",
       [&] { money([&](store::Querier& q) { EXPECT_TRUE(ledger::EditLine(q, a, r2, {.AmountCents = 2500})); }); },
       "Kauri 2 3500; Rimu 1 4000"},
      {"a refund's amount made a receipt",
       [&] { money([&](store::Querier& q) { EXPECT_TRUE(ledger::EditLine(q, a, refund, {.AmountCents = 500})); }); },
       "Kauri 3 4000; Rimu 1 4000"},
      {"a match moved to another landlord's tenancy",
       [&] {
         money([&](store::Querier& q) {
           EXPECT_TRUE(ledger::Match(q, a, r2, ledger::MatchTo{tr}, ledger::Rematch::Replace));
         });
       },
       "Kauri 2 1500; Rimu 2 6500"},
      {"a match moved to a tenancy of no landlord",
       [&] {
         money([&](store::Querier& q) {
           EXPECT_TRUE(ledger::Match(q, a, r3, ledger::MatchTo{tn}, ledger::Rematch::Replace));
         });
       },
       "Kauri 2 1500; Rimu 1 2500"},
      {"a tenancy moved to another landlord's property",
       [&] {
         admin("UPDATE tenancies SET property_id = $1::uuid WHERE id = $2::uuid", {pk, tn});
       },
       "Kauri 4 13500; Rimu 1 2500"},
      {"a property given to another landlord",
       [&] {
         admin("UPDATE properties SET landlord_contact_id = $1::uuid WHERE id = $2::uuid", {rimu, pk});
       },
       "Rimu 5 16000"},
      {"a property given to no landlord",
       [&] { admin("UPDATE properties SET landlord_contact_id = NULL WHERE id = $1::uuid", {pr}); }, "Rimu 4 13500"},
      {"a line given to another owner",
       [&] { money([&](store::Querier& q) { moneyfixture::lineGivenToAnotherAccountAlone(q, r1, b); }); },
       "Rimu 3 12500"},
      {"a match removed", [&] { money([&](store::Querier& q) { EXPECT_TRUE(ledger::Unmatch(q, a, r4)); }); },
       "Rimu 2 4500"},
      {"a line removed",
       [&] { money([&](store::Querier& q) { EXPECT_EQ(ledger::DeleteLine(q, a, refund), ledger::Deleted::Done); }); },
       "Rimu 1 4000"},
      {"a property's landlord given back",
       [&] {
         admin("UPDATE properties SET landlord_contact_id = $1::uuid WHERE id = $2::uuid", {rimu, pr});
       },
       "Rimu 2 6500"},
      {"a tenancy given to another owner",
       [&] {
         admin("UPDATE tenancies SET owner_id = $1::uuid WHERE id = $2::uuid", {b, tr});
       },
       "Rimu 1 4000"},
      {"a tenancy removed", [&] { admin("DELETE FROM tenancies WHERE id = $1::uuid", {tn}); }, ""},
      {"a receipt of a new tenancy", [&] { receipt(a, tenancy(a, pk), 7000); }, "Rimu 1 7000"},
      {"a property given to another owner",
       [&] {
         admin("UPDATE properties SET owner_id = $1::uuid WHERE id = $2::uuid", {b, pk});
       },
       ""},
      {"the property given back",
       [&] {
         admin("UPDATE properties SET owner_id = $1::uuid WHERE id = $2::uuid", {a, pk});
       },
       "Rimu 1 7000"},
      {"a property removed", [&] { admin("DELETE FROM properties WHERE id = $1::uuid", {pk}); }, ""},
  };
  for (const auto& s : steps) {
    s.write();
    EXPECT_EQ(differences(db, {a, b}), "") << s.step;
    EXPECT_EQ(keptOfA(), s.want) << s.step;
  }
  (void)r3;
}

}  // namespace kepttest

namespace kepttest {

// What the arrears job keeps on a tenancy's kept arrears row (every kept_ column, and the columns
// the registry carries) is cleared whole by each change of what it is worked out from, and by a
// rebuild: no part of a kept figure outlives the rest. Each column is given a value first, as the
// job would write it.
inline void RunArrearsFigureClearedWhole(store::Store& db, const std::string& a, const std::string& b) {
  auto admin = [&](const std::string& sql, store::Args args) {
    db.WithAdmin([&](store::Querier& q) { q.Exec(sql, args); });
  };
  const kept::Figure* watch = kept::Find("tenancy_arrears_watch");
  ASSERT_TRUE(watch);
  const std::string prop = runtime::New(), other = runtime::New(), tenant = runtime::New(), tenancy = runtime::New();
  for (const std::string& p : {prop, other}) {
    admin(
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '2 Kent St', 'Napier')",
        {p, a});
    db.WithAdmin([&](store::Querier& q) { moneyseed::rent(q, a, p, "2026-01-01", 50000); });
  }
  admin("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Ann')", {tenant, a});
  admin(
      "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) "
      "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2026-01-01'::date, NOW())",
      {tenancy, a, prop, tenant});
  const auto keep = [&] {
    admin(
        "UPDATE tenancy_arrears_watch SET kept_on = '2026-03-02'::date, kept_until = '2026-03-08'::date, kept_counts = "
        "true, kept_weekly_cents = 50000, kept_arrears_cents = 150000, kept_overdue_since = '2026-02-16'::date, "
        "settled_until = '2026-03-01'::date WHERE tenancy_id = $1::uuid",
        {tenancy});
  };
  // The job's columns of the row that hold anything.
  const auto held = [&] {
    std::string out;
    db.WithAdmin([&](store::Querier& q) {
      auto rows = q.Query("SELECT * FROM tenancy_arrears_watch WHERE tenancy_id = $1::uuid", {tenancy});
      if (!rows.Next()) {
        out = "no row";
        return;
      }
      const auto columns = rows.Columns();
      for (size_t i = 0; i < columns.size(); ++i) {
        const std::string& c = columns[i];
        if (c.rfind("kept_", 0) != 0 &&
            std::find(watch->carried.begin(), watch->carried.end(), c) == watch->carried.end())
          continue;
        const store::Cell cell = rows.Get(static_cast<int>(i));
        // Nothing held: no value, zero or false.
        const bool empty =
            cell.kind == store::Cell::Kind::Null ||
            ((cell.kind == store::Cell::Kind::Bool || cell.kind == store::Cell::Kind::Int) && cell.i == 0);
        if (!empty) out += c + " ";
      }
    });
    return out;
  };
  keep();
  ASSERT_NE(held().find("kept_overdue_since"), std::string::npos) << held();
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"start moved",
       [&] { admin("UPDATE tenancies SET start_date = '2026-01-05'::date WHERE id = $1::uuid", {tenancy}); }},
      {"end set", [&] { admin("UPDATE tenancies SET end_date = '2026-06-30'::date WHERE id = $1::uuid", {tenancy}); }},
      {"tracked from",
       [&] { admin("UPDATE tenancies SET arrears_from = '2026-02-01'::date WHERE id = $1::uuid", {tenancy}); }},
      {"activated again",
       [&] { admin("UPDATE tenancies SET activated_at = '2026-01-02 09:00:00+00' WHERE id = $1::uuid", {tenancy}); }},
      {"moved to another property",
       [&] {
         admin("UPDATE tenancies SET property_id = $1::uuid WHERE id = $2::uuid", {other, tenancy});
       }},
      {"a payment matched",
       [&] {
         db.WithAdmin([&](store::Querier& q) { moneyseed::payment(q, a, tenancy, "2026-03-01", 50000, "rent"); });
       }},
      {"a rent change",
       [&] { db.WithAdmin([&](store::Querier& q) { moneyseed::rent(q, a, other, "2026-04-01", 52000); }); }},
      {"given to another owner",
       [&] {
         admin("UPDATE tenancies SET owner_id = $1::uuid WHERE id = $2::uuid", {b, tenancy});
       }},
  };
  for (const auto& [what, change] : changes) {
    keep();
    change();
    EXPECT_EQ(held(), "") << what;
  }
  keep();
  kept::Rebuild(db, *watch, b);
  EXPECT_EQ(held(), "") << "rebuilt";

  // A write of what another tenancy's row is worked from leaves the row's figures as they are: a rent
  // row of another property of the owner, a payment to another tenancy.
  const std::string third = runtime::New(), next = runtime::New(), nextTenant = runtime::New();
  admin("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Bo')", {nextTenant, b});
  admin("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '4 Kent St', 'Napier')",
        {third, b});
  admin(
      "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) "
      "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2026-01-01'::date, NOW())",
      {next, b, third, nextTenant});
  keep();
  const std::string kept = held();
  ASSERT_NE(kept, "");
  db.WithAdmin([&](store::Querier& q) { moneyseed::rent(q, b, third, "2026-05-01", 61000); });
  EXPECT_EQ(held(), kept) << "a rent row of another property";
  db.WithAdmin([&](store::Querier& q) { moneyseed::payment(q, b, next, "2026-03-01", 61000, "rent"); });
  EXPECT_EQ(held(), kept) << "a payment to another tenancy";
}

}  // namespace kepttest
