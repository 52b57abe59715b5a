// For the tests on both databases: the owner's kept expense months follow each way a line comes,
// goes or changes (a hand-entered expense and bank lines added, one statement of several lines, an
// edit of the amount, of the date across months, of the category, of the property to another of the
// owner's and to another owner's, a bank line re-typed, matched, booked, unbooked and removed, a
// line given to another owner, a property transferred and back, a property removed with its lines
// in one transaction). After each step each owner's kept months equal the sums by month of the
// lines themselves (the walk over them), the totals the ones worked out by hand, and the sums by
// month of periods that start and end inside months equal the walk's. The same for the owner's kept
// property months, and for the sums by property, by property and month, and the period's total and
// its property-months without income (completed jobs too, in a property month of kept costs and in
// one of their own) (with rent matched, unmatched and matched again in a month of
// costs, and its property transferred and back between), over the same periods. Rent matched to
// tenancies of both owners (on their own properties and on each other's, in months without costs)
// follows the same steps, and a tenancy moved to the other owner's property and back, a property's
// month rows given to the other owner in place and back, a property written after its tenancy and
// rent: after each step each owner's period income (money::periodIncome) over whole and cut periods
// equals the walk over its kept property months joined to its properties, and its total the one
// worked out by hand, and its kept month sums of its properties' rows (owner_month_income_own) equal
// those rows summed by month. The owner's kept months by category of the lines of properties it
// does not manage for a landlord (its rows by category not for a landlord) follow the same steps and a property that
// starts and stops being managed (with a line written while it is): after each step they equal the walk's lines of
// those properties by month and category, and the sums by category over the periods (completed jobs too) the walk's.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "ledger/ledger.h"
#include "ledger/money_fixture_testing.h"
#include "money/expenses.h"
#include "money/income.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace expensemonthtest {

struct Kept {
  long long cents = 0, count = 0;
  bool operator==(const Kept& o) const { return cents == o.cents && count == o.count; }
};
inline std::ostream& operator<<(std::ostream& os, const Kept& k) { return os << k.cents << "/" << k.count; }

inline void CheckKeptMonthsFollowTheLines(store::Store& db, const std::string& owner, const std::string& other) {
  const auto zone = jurisdiction::Zone::Named("Pacific/Auckland");
  // Each owner's kept months (its rows by category, of every property, summed by month), and the months of the
  // hand-entered and bank lines as the walk over the lines finds them.
  auto kept = [&](const std::string& who) {
    std::map<std::string, Kept> out;
    db.WithOwnerRead(who, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT expense_month, SUM(expense_cents)::bigint, SUM(expense_count)::bigint "
          "FROM owner_month_category_expenses WHERE owner_id = $1::uuid GROUP BY expense_month",
          {q.OwnerID()});
      while (rows.Next()) {
        std::string month;
        Kept k;
        rows.Scan(month, k.cents, k.count);
        out.emplace(month, k);
      }
    });
    return out;
  };
  // Each owner's kept property months, keyed by property then month, and the walk's.
  using PropertyMonths = std::map<std::pair<std::string, std::string>, Kept>;
  auto keptByProperty = [&](const std::string& who) {
    PropertyMonths out;
    db.WithOwnerRead(who, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT property_id::text, expense_month, expense_cents::bigint, expense_count::bigint "
          "FROM property_month_expenses WHERE owner_id = $1::uuid",
          {q.OwnerID()});
      while (rows.Next()) {
        std::string property, month;
        Kept k;
        rows.Scan(property, month, k.cents, k.count);
        out.emplace(std::pair{property, month}, k);
      }
    });
    return out;
  };
  // jobs: with the completed maintenance jobs, which no kept row holds.
  auto walkedByProperty = [&](const std::string& who, const money::ExpensePeriod& period, bool jobs = true) {
    PropertyMonths out;
    db.WithOwnerRead(who, [&](store::Querier& q) {
      money::forEachExpense(q, period, [&](const money::ExpenseLine& l) {
        if (!jobs && l.Source == money::ExpenseSource::Maintenance) return;
        auto& k = out[{l.PropertyID, l.Date.substr(0, 7)}];
        k.cents += l.Cents;
        ++k.count;
      });
    });
    return out;
  };
  auto walked = [&](const std::string& who, const money::ExpensePeriod& period) {
    std::map<std::string, Kept> out;
    db.WithOwnerRead(who, [&](store::Querier& q) {
      money::forEachExpense(q, period, [&](const money::ExpenseLine& l) {
        if (l.Source == money::ExpenseSource::Maintenance) return;
        auto& k = out[l.Date.substr(0, 7)];
        k.cents += l.Cents;
        ++k.count;
      });
    });
    return out;
  };
  // The property months in which each owner has matched rent, read from the matches themselves.
  auto incomeMonths = [&](const std::string& who) {
    std::set<std::pair<std::string, std::string>> out;
    db.WithOwnerRead(who, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT tn.property_id::text, SUBSTRING(t.txn_date::text FROM 1 FOR 7) FROM transaction_matches m "
          "JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id "
          "JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = m.owner_id "
          "WHERE m.owner_id = $1::uuid AND t.match_status = 'matched' AND t.amount_cents > 0",
          {q.OwnerID()});
      while (rows.Next()) {
        std::string property, month;
        rows.Scan(property, month);
        out.emplace(property, month);
      }
    });
    return out;
  };
  // Each owner's kept property months of matched income whose property is now the owner's: the
  // month rows and the owner's properties read apart and joined here.
  // The owner's kept month sums of the rows of properties the owner holds (income, payments, rows)
  // against the month rows joined to the owner's properties, month by month.
  using OwnMonths = std::map<std::string, std::tuple<long long, long long, long long>>;
  auto keptOwnMonths = [&](const std::string& who) {
    OwnMonths out;
    db.WithOwnerRead(who, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT income_month, income_cents::bigint, income_count::bigint, income_rows::bigint "
          "FROM owner_month_income_own WHERE owner_id = $1::uuid",
          {q.OwnerID()});
      std::string month;
      long long cents = 0, count = 0, n = 0;
      while (rows.Next()) {
        rows.Scan(month, cents, count, n);
        out[month] = {cents, count, n};
      }
    });
    return out;
  };
  auto walkedOwnMonths = [&](const std::string& who) {
    OwnMonths out;
    db.WithOwnerRead(who, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT pm.income_month, pm.income_cents::bigint, pm.income_count::bigint "
          "FROM property_month_income pm JOIN properties p ON p.id = pm.property_id "
          "AND p.owner_id = pm.owner_id WHERE pm.owner_id = $1::uuid",
          {q.OwnerID()});
      std::string month;
      long long cents = 0, count = 0;
      while (rows.Next()) {
        rows.Scan(month, cents, count);
        auto& [c, k, n] = out[month];
        c += cents;
        k += count;
        ++n;
      }
    });
    return out;
  };
  auto walkedIncome = [&](const std::string& who, const std::string& first, const std::string& next) {
    money::PeriodIncome out;
    db.WithOwnerRead(who, [&](store::Querier& q) {
      std::set<std::string> mine;
      {
        auto ps = q.Query("SELECT id::text FROM properties WHERE owner_id = $1::uuid", {q.OwnerID()});
        std::string id;
        while (ps.Next()) {
          ps.Scan(id);
          mine.insert(store::NormalizeID(id));
        }
      }
      auto rows = q.Query(
          "SELECT property_id::text, income_month, income_cents::bigint, income_count::bigint "
          "FROM property_month_income WHERE owner_id = $1::uuid",
          {q.OwnerID()});
      while (rows.Next()) {
        std::string property, month;
        long long cents = 0, count = 0;
        rows.Scan(property, month, cents, count);
        if (!mine.count(store::NormalizeID(property)) || month < first.substr(0, 7) || month >= next.substr(0, 7))
          continue;
        out.Cents += cents;
        out.Payments += count;
        ++out.Months;
      }
    });
    return out;
  };
  // The owner's properties managed for a landlord, whose lines the sums by category leave out.
  auto managed = [&](const std::string& who) {
    std::set<std::string> out;
    db.WithOwnerRead(who, [&](store::Querier& q) {
      auto rows =
          q.Query("SELECT id::text FROM properties WHERE owner_id = $1::uuid AND landlord_contact_id IS NOT NULL",
                  {q.OwnerID()});
      std::string id;
      while (rows.Next()) {
        rows.Scan(id);
        out.insert(store::NormalizeID(id));
      }
    });
    return out;
  };
  // Each owner's kept months by category, and the walk's lines of its properties not managed by
  // month and category (jobs: with the completed jobs, which no kept row holds).
  using CategoryMonths = std::map<std::pair<std::string, std::string>, Kept>;
  auto keptByCategory = [&](const std::string& who) {
    CategoryMonths out;
    db.WithOwnerRead(who, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT expense_month, category, expense_cents::bigint, expense_count::bigint "
          "FROM owner_month_category_expenses WHERE owner_id = $1::uuid AND NOT for_landlord",
          {q.OwnerID()});
      while (rows.Next()) {
        std::string month, category;
        Kept k;
        rows.Scan(month, category, k.cents, k.count);
        out.emplace(std::pair{month, category}, k);
      }
    });
    return out;
  };
  auto walkedByCategory = [&](const std::string& who, const money::ExpensePeriod& period, bool jobs) {
    CategoryMonths out;
    const auto leftOut = managed(who);
    db.WithOwnerRead(who, [&](store::Querier& q) {
      money::forEachExpense(q, period, [&](const money::ExpenseLine& l) {
        if ((!jobs && l.Source == money::ExpenseSource::Maintenance) || leftOut.count(store::NormalizeID(l.PropertyID)))
          return;
        auto& k = out[{l.Date.substr(0, 7), l.Category}];
        k.cents += l.Cents;
        ++k.count;
      });
    });
    return out;
  };
  // A step's writes, run in order in one transaction: statements, each $N written as the Nth id, and
  // the money tables' writes, through the ledger or the money fixture.
  using Write = std::variant<std::string, std::function<void(store::Querier&)>>;
  auto exec = [&](const std::string& who, const std::vector<Write>& writes, const std::vector<std::string>& ids) {
    auto run = [&](store::Querier& q) {
      for (const Write& w : writes) {
        if (const auto* money = std::get_if<std::function<void(store::Querier&)>>(&w)) {
          (*money)(q);
          continue;
        }
        std::string sql = std::get<std::string>(w);
        for (size_t n = ids.size(); n > 0; --n)
          for (auto at = sql.find("$" + std::to_string(n)); at != std::string::npos;
               at = sql.find("$" + std::to_string(n)))
            sql.replace(at, 1 + std::to_string(n).size(), "'" + ids[n - 1] + "'");
        q.Exec(sql, {});
      }
    };
    if (who.empty()) db.WithAdmin(run);
    else db.WithOwner(who, run);
  };
  const std::string a1 = runtime::New(), a2 = runtime::New(), b1 = runtime::New();
  for (const auto& [who, id] : {std::pair{owner, a1}, {owner, a2}, {other, b1}})
    exec(
        who,
        {"INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '3 Kept St', 'Napier')"},
        {id, who});
  const std::string e1 = runtime::New(), e2 = runtime::New(), e3 = runtime::New(), e4 = runtime::New(),
                    t1 = runtime::New(), t2 = runtime::New(), t3 = runtime::New(), t4 = runtime::New(),
                    t5 = runtime::New(), tenant = runtime::New(), tenancy = runtime::New(), rent = runtime::New(),
                    match = runtime::New();
  const std::string a3 = runtime::New(), bo = runtime::New(), ta1 = runtime::New(), ta2 = runtime::New(),
                    tb1 = runtime::New(), tb2 = runtime::New(), ta3 = runtime::New();
  std::vector<std::string> credits, matches;
  for (int i = 0; i < 7; ++i) credits.push_back(runtime::New()), matches.push_back(runtime::New());
  // $1 the owner, $2 the other owner, $3-$5 the properties (a1, a2 the owner's, b1 the other's),
  // $6-$9 the hand-entered expenses, $10-$14 the bank lines, $15-$18 a tenant, a tenancy on a1, its
  // rent and the rent's match; $19 a property of the owner written after its tenancy, $20 the other
  // owner's tenant, $21-$25 more tenancies (the owner's on a1 and a2, the other's on a1 and b1, the
  // owner's on $19), $26-$32 their rent and $33-$39 the rent's matches.
  std::vector<std::string> args{owner, other,  a1,      a2,   b1,    e1, e2, e3,  e4,  t1,  t2,  t3, t4,
                                t5,    tenant, tenancy, rent, match, a3, bo, ta1, ta2, tb1, tb2, ta3};
  args.insert(args.end(), credits.begin(), credits.end());
  args.insert(args.end(), matches.begin(), matches.end());
  // $40, $41: completed maintenance jobs; $42 a landlord the owner manages a property for, $43 an
  // expense on it.
  args.insert(args.end(), {runtime::New(), runtime::New(), runtime::New(), runtime::New()});
  const std::string job =
      "INSERT INTO maintenance_requests (id, owner_id, property_id, title, status, actual_cost_cents, completed_at) VALUES ";
  const std::string expense =
      "INSERT INTO expenses (id, owner_id, property_id, category, description, amount_cents, expense_date) VALUES ";
  const std::string addTenancy = "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ";
  // Credits of `who` recorded in one statement and matched to tenancies, by the ledger.
  auto matchedCredits = [&](const std::string& who,
                            const std::vector<std::tuple<std::string, const char*, std::int64_t>>& lines,
                            const std::vector<std::pair<std::string, std::string>>& toTenancies) {
    return [&, who, lines, toTenancies](store::Querier& q) {
      std::vector<ledger::NewLine> recorded;
      for (const auto& [id, date, cents] : lines) {
        ledger::NewLine l;
        l.ID = id;
        l.TxnDate = date;
        l.Description = "rent";
        l.AmountCents = cents;
        recorded.push_back(l);
      }
      ledger::RecordLines(q, who, recorded, ledger::Repeat::Store);
      std::vector<std::pair<std::string, ledger::MatchTo>> matches;
      for (const auto& [txn, tenancy] : toTenancies) matches.emplace_back(txn, ledger::MatchTo{tenancy});
      EXPECT_EQ(ledger::MatchUnmatched(q, who, matches).size(), matches.size());
    };
  };
  struct Step {
    const char* what;
    std::string who;                         // empty: past the owner policies, as a transfer runs
    std::vector<Write> writes;               // in one transaction
    long long mine, others;                  // each owner's expenses after the step
    long long mineRent = 0, othersRent = 0;  // and the matched rent on their own properties
  };
  const std::vector<Step> steps = {
      {"nothing yet", owner, {"SELECT 1"}, 0, 0},
      {"an expense entered",
       owner,
       {expense + "($6::uuid, $1::uuid, $3::uuid, 'repairs', 'tap', 1000, '2026-01-10'::date)"},
       1000,
       0},
      {"bank lines in one statement, one booked as an expense with a category",
       owner,
       // Rows the ledger refuses among them: a line with no category, a credit naming a property, one
       // booked to the other owner's property.
       {[&](store::Querier& q) {
         const auto row = [&](const std::string& id, const char* date, const char* d, std::int64_t cents,
                              const char* type, const char* status, const std::string& property,
                              std::optional<std::string> category) {
           return moneyfixture::LineRow{.id = id,
                                        .owner = owner,
                                        .date = date,
                                        .cents = cents,
                                        .description = d,
                                        .status = status,
                                        .category = std::move(category),
                                        .property = property,
                                        .type = type};
         };
         moneyfixture::linesInOneStatement(q,
                                           {row(t1, "2026-01-20", "a", -500, "DEBIT", "expense", a1, "repairs"),
                                            row(t2, "2026-01-21", "b", -700, "DEBIT", "expense", a1, std::nullopt),
                                            row(t3, "2026-01-22", "c", 9000, "CREDIT", "unmatched", a1, std::nullopt),
                                            row(t4, "2026-01-23", "d", -300, "DEBIT", "expense", b1, "repairs"),
                                            row(t5, "2026-01-24", "e", -60, "DEBIT", "expense", a2, "rates")});
       }},
       1560,
       0},
      {"the other owner's expenses, on its property and on the owner's",
       other,
       {expense + "($7::uuid, $2::uuid, $5::uuid, 'rates', 'r', 4000, '2026-01-05'::date), "
                  "($8::uuid, $2::uuid, $3::uuid, 'rates', 'r', 800, '2026-01-06'::date)"},
       1560,
       4000},
      {"an expense on another of the owner's properties",
       owner,
       {expense + "($9::uuid, $1::uuid, $4::uuid, 'insurance', 'i', 40, '2026-03-31'::date)"},
       1600,
       4000},
      // A managed property's lines leave the sums by category, and come back when it is the owner's own.
      {"a property managed for a landlord",
       owner,
       {"INSERT INTO landlord_contacts (id, owner_id, name) VALUES ($42::uuid, $1::uuid, 'Lee')",
        "UPDATE properties SET landlord_contact_id = $42::uuid WHERE id = $4::uuid AND owner_id = $1::uuid"},
       1600,
       4000},
      {"an expense on the managed property",
       owner,
       {expense + "($43::uuid, $1::uuid, $4::uuid, 'legal', 'l', 25, '2026-02-11'::date)"},
       1625,
       4000},
      {"the property the owner's own again",
       owner,
       {"UPDATE properties SET landlord_contact_id = NULL WHERE id = $4::uuid AND owner_id = $1::uuid"},
       1625,
       4000},
      {"managed again, and its expense removed",
       owner,
       {"UPDATE properties SET landlord_contact_id = $42::uuid WHERE id = $4::uuid AND owner_id = $1::uuid",
        "DELETE FROM expenses WHERE id = $43::uuid AND owner_id = $1::uuid",
        "UPDATE properties SET landlord_contact_id = NULL WHERE id = $4::uuid AND owner_id = $1::uuid"},
       1600,
       4000},
      // A job counts in the period's costs and property months, not in the kept months.
      {"a completed job in a property month of kept costs",
       owner,
       {job + "($40::uuid, $1::uuid, $3::uuid, 'job', 'completed', 250, '2026-01-15 01:00:00+00'::timestamptz)"},
       1600,
       4000},
      {"a completed job in a property month without other costs",
       owner,
       {job + "($41::uuid, $1::uuid, $3::uuid, 'job', 'completed', 90, '2026-03-10 01:00:00+00'::timestamptz)"},
       1600,
       4000},
      {"an expense's amount",
       owner,
       {"UPDATE expenses SET amount_cents = 1500 WHERE id = $6::uuid AND owner_id = $1::uuid"},
       2100,
       4000},
      {"an expense's date into the next month",
       owner,
       {"UPDATE expenses SET expense_date = '2026-02-03'::date WHERE id = $6::uuid AND owner_id = $1::uuid"},
       2100,
       4000},
      {"an expense's category",
       owner,
       {"UPDATE expenses SET category = 'insurance' WHERE id = $6::uuid AND owner_id = $1::uuid"},
       2100,
       4000},
      {"an expense moved to another of the owner's properties",
       owner,
       {"UPDATE expenses SET property_id = $4::uuid WHERE id = $6::uuid AND owner_id = $1::uuid"},
       2100,
       4000},
      {"an expense moved to the other owner's property",
       owner,
       {"UPDATE expenses SET property_id = $5::uuid WHERE id = $6::uuid AND owner_id = $1::uuid"},
       600,
       4000},
      {"and back",
       owner,
       {"UPDATE expenses SET property_id = $3::uuid WHERE id = $6::uuid AND owner_id = $1::uuid"},
       2100,
       4000},
      {"a bank line's amount and date across months",
       owner,
       {[&](store::Querier& q) {
         EXPECT_TRUE(ledger::EditLine(q, owner, t1, {.TxnDate = "2026-02-28", .AmountCents = -650}));
       }},
       2250,
       4000},
      {"a bank line given a category",
       owner,
       {[&](store::Querier& q) {
         EXPECT_TRUE(ledger::Unignore(q, owner, t2));
         EXPECT_TRUE(ledger::BookExpense(q, owner, t2, a1, "rates"));
       }},
       2950,
       4000},
      {"a bank line re-typed as a credit",
       owner,
       {[&](store::Querier& q) {
         EXPECT_TRUE(ledger::EditLine(q, owner, t1, {.TxnType = "CREDIT", .AmountCents = 650}));
       }},
       2950,
       4000},
      {"a bank line matched instead",
       owner,
       {[&](store::Querier& q) { moneyfixture::lineStatusAlone(q, owner, t1, "matched"); }},
       2300,
       4000},
      {"every line of the owner booked as an expense in one statement",
       owner,
       {[&](store::Querier& q) { moneyfixture::everyLineBookedInOneStatement(q, owner, "repairs"); }},
       11950,
       4000},
      {"a bank line moved to the other owner's property",
       owner,
       {[&](store::Querier& q) { moneyfixture::lineBookedToProperty(q, owner, t3, b1); }},
       2950,
       4000},
      {"a bank line's property and category taken away",
       owner,
       {[&](store::Querier& q) { moneyfixture::lineBookingTakenAway(q, owner, t2); }},
       2250,
       4000},
      {"a bank line removed",
       owner,
       {[&](store::Querier& q) { EXPECT_EQ(ledger::DeleteLine(q, owner, t1), ledger::Deleted::Done); }},
       1600,
       4000},
      {"rent matched in a month of the property's costs",
       owner,
       {"INSERT INTO tenants (id, owner_id, full_name) VALUES ($15::uuid, $1::uuid, 'Jane Doe')",
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($16::uuid, $1::uuid, $3::uuid, "
        "$15::uuid, '2025-06-01'::date)",
        [&](store::Querier& q) {
          ledger::NewLine l;
          l.ID = rent;
          l.TxnDate = "2026-02-10";
          l.Description = "RENT";
          l.AmountCents = 50000;
          EXPECT_TRUE(ledger::RecordPayment(q, owner, l, ledger::MatchTo{tenancy}, ledger::Repeat::Store));
        }},
       1600,
       4000,
       50000,
       0},
      {"rent matched on the owner's properties in months without costs",
       owner,
       {addTenancy + "($21::uuid, $1::uuid, $3::uuid, $15::uuid, '2025-10-01'::date), "
                     "($22::uuid, $1::uuid, $4::uuid, $15::uuid, '2025-10-01'::date)",
        matchedCredits(owner,
                       {{credits[0], "2025-12-10", 120000},
                        {credits[1], "2026-04-10", 120000},
                        {credits[2], "2025-11-15", 90000},
                        {credits[3], "2026-04-15", 30000}},
                       {{credits[0], ta1}, {credits[1], ta1}, {credits[2], ta2}, {credits[3], ta2}})},
       1600,
       4000,
       410000,
       0},
      {"the other owner's rent matched on its property and on the owner's",
       other,
       {"INSERT INTO tenants (id, owner_id, full_name) VALUES ($20::uuid, $2::uuid, 'Bo')",
        addTenancy + "($23::uuid, $2::uuid, $3::uuid, $20::uuid, '2025-10-01'::date), "
                     "($24::uuid, $2::uuid, $5::uuid, $20::uuid, '2025-10-01'::date)",
        matchedCredits(other, {{credits[4], "2026-04-12", 5000}, {credits[5], "2026-05-01", 7000}},
                       {{credits[4], tb1}, {credits[5], tb2}})},
       1600,
       4000,
       410000,
       7000},
      {"a tenancy with rent moved to the other owner's property",
       owner,
       {"UPDATE tenancies SET property_id = $5::uuid WHERE id = $22::uuid AND owner_id = $1::uuid"},
       1600,
       4000,
       290000,
       7000},
      {"and back",
       owner,
       {"UPDATE tenancies SET property_id = $4::uuid WHERE id = $22::uuid AND owner_id = $1::uuid"},
       1600,
       4000,
       410000,
       7000},
      {"the owner's property transferred to the other owner",
       "",
       {"UPDATE properties SET owner_id = $2::uuid WHERE id = $3::uuid AND owner_id = $1::uuid"},
       100,
       4800,
       120000,
       12000},
      {"its expenses given to the other owner with it",
       "",
       {"UPDATE expenses SET owner_id = $2::uuid WHERE property_id = $3::uuid AND owner_id = $1::uuid"},
       100,
       6300,
       120000,
       12000},
      {"and the property and one expense back in one transaction",
       "",
       {"UPDATE properties SET owner_id = $1::uuid WHERE id = $3::uuid AND owner_id = $2::uuid",
        "UPDATE expenses SET owner_id = $1::uuid WHERE id = $6::uuid AND owner_id = $2::uuid"},
       1600,
       4000,
       410000,
       7000},
      {"the rent's match removed",
       owner,
       {[&](store::Querier& q) { EXPECT_TRUE(ledger::Unmatch(q, owner, rent)); }},
       1600,
       4000,
       360000,
       7000},
      {"and matched again",
       owner,
       {[&](store::Querier& q) {
         EXPECT_TRUE(ledger::Match(q, owner, rent, ledger::MatchTo{tenancy}, ledger::Rematch::OnlyUnmatched));
       }},
       1600,
       4000,
       410000,
       7000},
      {"a property's month rows given to the other owner in place",
       "",
       {"UPDATE property_month_income SET owner_id = $2::uuid WHERE property_id = $4::uuid AND owner_id = $1::uuid"},
       1600,
       4000,
       290000,
       7000},
      {"and back",
       "",
       {"UPDATE property_month_income SET owner_id = $1::uuid WHERE property_id = $4::uuid AND owner_id = $2::uuid"},
       1600,
       4000,
       410000,
       7000},
      {"a property written after its tenancy and rent, in one transaction",
       owner,
       {addTenancy + "($25::uuid, $1::uuid, $19::uuid, $15::uuid, '2025-10-01'::date)",
        matchedCredits(owner, {{credits[6], "2026-05-20", 40000}}, {{credits[6], ta3}}),
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($19::uuid, $1::uuid, '4 Kept St', 'Napier')"},
       1600,
       4000,
       450000,
       7000},
      {"a property removed with its lines in one transaction",
       owner,
       {[&](store::Querier& q) { ledger::ReleaseProperty(q, owner, a2); },
        "DELETE FROM properties WHERE id = $4::uuid AND owner_id = $1::uuid"},
       1500,
       4000,
       330000,
       7000},
      {"an expense removed",
       other,
       {"DELETE FROM expenses WHERE id = $7::uuid AND owner_id = $2::uuid"},
       1500,
       0,
       330000,
       7000},
      {"every expense of the owner removed",
       owner,
       {"DELETE FROM expenses WHERE owner_id = $1::uuid"},
       0,
       0,
       330000,
       7000},
  };
  // Periods whole and cut: the kept months alone, cut at its start, at its end, at both, inside
  // one month.
  const std::vector<money::ExpensePeriod> periods = {
      {"2026-01-01", "2026-04-01", zone}, {"2026-01-15", "2026-03-01", zone}, {"2026-01-01", "2026-02-15", zone},
      {"2026-01-15", "2026-02-20", zone}, {"2025-12-31", "2026-03-31", zone}, {"2026-01-21", "2026-01-24", zone},
      {"2026-01-01", "2026-01-22", zone}};
  // Periods of the income, whole and cut: every kept month, the months around the costs', one month.
  const std::vector<std::pair<std::string, std::string>> incomePeriods = {{"2025-01-01", "2027-01-01"},
                                                                          {"2025-12-01", "2026-05-01"},
                                                                          {"2026-04-01", "2026-05-01"},
                                                                          {"2025-11-01", "2025-12-01"}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    exec(s.who, s.writes, args);
    for (const auto& [who, want, wantRent] :
         {std::tuple{owner, s.mine, s.mineRent}, std::tuple{other, s.others, s.othersRent}}) {
      SCOPED_TRACE(who == owner ? "owner" : "other owner");
      // The period's income from the kept flag against the walk over the month rows joined to
      // the owner's properties.
      EXPECT_EQ(walkedIncome(who, "2000-01-01", "2100-01-01").Cents, wantRent);
      EXPECT_EQ(keptOwnMonths(who), walkedOwnMonths(who));
      for (const auto& [first, next] : incomePeriods) {
        const auto walk = walkedIncome(who, first, next);
        money::PeriodIncome got;
        db.WithOwnerRead(who, [&](store::Querier& q) { got = money::periodIncome(q, first, next); });
        EXPECT_EQ(std::tuple(got.Cents, got.Payments, got.Months), std::tuple(walk.Cents, walk.Payments, walk.Months))
            << first << " to " << next;
      }
      EXPECT_EQ(keptByCategory(who), walkedByCategory(who, {"2000-01-01", "2100-01-01", zone}, false));
      const auto lines = walked(who, {"2000-01-01", "2100-01-01", zone});
      EXPECT_EQ(kept(who), lines);
      long long total = 0;
      for (const auto& [month, k] : lines) total += k.cents;
      EXPECT_EQ(total, want);
      for (const auto& period : periods) {
        std::map<std::string, long long> summed, expected;
        // Every line of the period, its completed jobs too.
        for (const auto& [key, k] : walkedByProperty(who, period)) expected[key.second] += k.cents;
        db.WithOwnerRead(who, [&](store::Querier& q) {
          for (const auto& m : money::expensesByMonth(q, period)) summed[m.Month] = m.Cents;
        });
        EXPECT_EQ(summed, expected) << period.First << " to " << period.Next;
        // By category, of the properties not managed.
        std::map<std::string, long long> byCategory, wantByCategory;
        for (const auto& [key, k] : walkedByCategory(who, period, true)) wantByCategory[key.second] += k.cents;
        db.WithOwnerRead(who, [&](store::Querier& q) {
          for (const auto& c : money::expensesByCategory(q, period)) byCategory[c.Category] = c.Cents;
        });
        EXPECT_EQ(byCategory, wantByCategory) << period.First << " to " << period.Next;

        // By property, by property and month, and the summary.
        const auto lines = walkedByProperty(who, period);
        const auto withIncome = incomeMonths(who);
        std::map<std::string, long long> byProperty, wantByProperty;
        std::map<std::pair<std::string, std::string>, long long> byPropertyMonth, wantByPropertyMonth;
        long long periodCents = 0, withoutIncome = 0;
        for (const auto& [key, k] : lines) {
          // Income counts by the months from the period's first to the one before its next day's.
          const bool income =
              withIncome.count(key) && key.second >= period.First.substr(0, 7) && key.second < period.Next.substr(0, 7);
          withoutIncome += income ? 0 : 1;
          wantByProperty[key.first] += k.cents;
          wantByPropertyMonth[key] = k.cents;
          periodCents += k.cents;
        }
        money::ExpenseCostSummary summary;
        db.WithOwnerRead(who, [&](store::Querier& q) {
          for (const auto& p : money::expensesByProperty(q, period)) byProperty[p.PropertyID] = p.Cents;
          for (const auto& m : money::expensesByPropertyMonth(q, period, {a1, a2, b1}))
            byPropertyMonth[{m.PropertyID, m.Month}] = m.Cents;
          summary = money::expenseCostSummary(q, period);
        });
        EXPECT_EQ(byProperty, wantByProperty) << period.First << " to " << period.Next;
        EXPECT_EQ(byPropertyMonth, wantByPropertyMonth) << period.First << " to " << period.Next;
        EXPECT_EQ(summary.Cents, periodCents) << period.First << " to " << period.Next;
        EXPECT_EQ(summary.WithoutIncome, withoutIncome) << period.First << " to " << period.Next;
      }
      PropertyMonths everLines;
      for (const auto& [key, k] : walkedByProperty(who, {"2000-01-01", "2100-01-01", zone}, false))
        everLines.emplace(key, k);
      EXPECT_EQ(keptByProperty(who), everLines);
    }
  }
}

}  // namespace expensemonthtest
