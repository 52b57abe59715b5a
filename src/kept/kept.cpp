// The registry of kept figures (their definitions as full work-outs, what feeds them, how they are
// kept, who reads them) and the check and rebuild of one figure for one owner.
#include "kept/kept.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

#include "kept/platform_totals.h"
#include "store/store.h"

namespace kept {
namespace {

namespace chr = std::chrono;

// The matched income of the owner $1 (the rule, TB_KEPT_MATCHED_INCOME_RULE), read from the owner's
// tenancies in that order on SQLite too: a slice's bound on the tenancy or its property (the marks
// below) is then read through the tenancies' index, whatever statistics the planner has.
#define TB_KEPT_MATCHED_INCOME                                                           \
  " FROM tenancies t CROSS JOIN transaction_matches tm CROSS JOIN transactions tx WHERE" \
  " t.owner_id = $1::uuid AND tm.owner_id = $1::uuid AND" TB_KEPT_MATCHED_INCOME_RULE("tx", "tm", "t")

// The same rows, the tables in no order: a trigger's statement reads the written row first (a
// line by its matches, a match by its line and tenancy), where the order above would read the
// owner's every tenancy and match for it.
#define TB_KEPT_MATCHED_INCOME_ANY_ORDER                             \
  " FROM transactions tx, transaction_matches tm, tenancies t WHERE" \
  " t.owner_id = $1::uuid AND tm.owner_id = $1::uuid AND" TB_KEPT_MATCHED_INCOME_RULE("tx", "tm", "t")

const char* const kIncomeFeeds[] = {"transactions(owner_id, txn_date, amount_cents, match_status)",
                                    "transaction_matches(transaction_id, tenancy_id, owner_id)", "tenancies(owner_id)"};

std::vector<std::string> incomeFeeds(std::vector<std::string> more) {
  std::vector<std::string> out(std::begin(kIncomeFeeds), std::end(kIncomeFeeds));
  out.insert(out.end(), more.begin(), more.end());
  return out;
}

// A definition's slice marks made part marks: for a figure summed over the rows of another's
// work-out (see Figure::definition).
std::string parts(std::string sql) {
  for (size_t at = sql.find("/*slice "); at != std::string::npos; at = sql.find("/*slice ", at))
    sql.replace(at, 8, "/*part ");
  return sql;
}

// The search grams of one table's rows for the owner $1 (search_grams): each row's distinct pieces of
// one, two and three characters of its lower-cased text, at every position up to the 4,096th, with
// the key it is shown in. The positions are three steps (of 256, 16 and 1) and the pieces' lengths
// (step 0) of search_gram_steps, each bounded by the text's length as soon as it is known, so that a
// row costs its own length.
std::string searchGramRows(const std::string& alias, const std::string& table, const std::string& kind,
                           const std::string& text, const std::string& sortKey) {
  const std::string lowered = "lower(" + text + ")", length = "length(" + lowered + ")", at = "c.at + b.at + a.at",
                    gram = "substr(" + lowered + ", " + at + ", n.at)";
  return "SELECT " + alias + ".id, '" + kind + "', " + gram + ", " + sortKey + " FROM " + table + " " + alias +
         " CROSS JOIN search_gram_steps c CROSS JOIN search_gram_steps b CROSS JOIN search_gram_steps a CROSS JOIN "
         "search_gram_steps n WHERE " +
         alias + ".owner_id = $1::uuid /*slice " + alias +
         ".id*/ AND c.step = 256 AND b.step = 16 AND a.step = 1 AND n.step = 0 AND c.at < " + length +
         " AND c.at + b.at < " + length + " AND " + at + " + n.at - 1 <= " + length + " GROUP BY " + alias + ".id, " +
         gram + ", " + sortKey;
}

std::vector<Figure> makeRegistry() {
  std::vector<Figure> r;
  // The matched income's figures (TB_KEPT_MATCHED_INCOME_RULE), kept by shares: each defined over
  // the rows in any order, and sliced from the owner's tenancies (TB_KEPT_MATCHED_INCOME).
  const auto matchedIncome = [](Figure f, const std::string& select, const std::string& tail) {
    f.definition = select + TB_KEPT_MATCHED_INCOME_ANY_ORDER + tail;
    f.sliceDefinition = select + TB_KEPT_MATCHED_INCOME + tail;
    f.upkeep = Figure::Upkeep::Shares;
    f.parents = {"transactions(id)", "tenancies(id)"};
    return f;
  };
  // A tenancy's matched income: what counts towards its arrears (on or after arrears_from), all of
  // it, and how many lines. Its latest payment is its latest day row's date (tenancy_day_income).
  r.push_back(
      matchedIncome({"tenancy_payment_totals",
                     "",
                     {"tenancy_id"},
                     {"paid_cents", "received_cents", "received_count"},
                     incomeFeeds({"tenancies(arrears_from)"}),
                     "generated: each written line, match and tenancy adds the share of the income read through it "
                     "(upkeep_tenancy_payment_totals_*)",
                     "tenancy lists and arrears (money/payments, src/arrears); tenancy_arrears_watch and "
                     "owner_reconciliation_stale are fed by it"},
                    "SELECT tm.tenancy_id, SUM(CASE WHEN t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from THEN "
                    "tx.amount_cents ELSE 0 END)::bigint, SUM(tx.amount_cents)::bigint, COUNT(*)::bigint",
                    "/*slice t.id*/ GROUP BY tm.tenancy_id"));
  r.push_back(
      matchedIncome({"tenancy_day_income",
                     "",
                     {"tenancy_id", "income_date"},
                     {"income_cents", "income_count"},
                     incomeFeeds({}),
                     "generated: each written line, match and tenancy adds the share of the income read through it "
                     "(upkeep_tenancy_day_income_*)",
                     "income reports by day and a tenancy's latest payment (money, handler/money, handler/tenancies); "
                     "tenancy_income_since_start is fed by it"},
                    "SELECT tm.tenancy_id, tx.txn_date, SUM(tx.amount_cents)::bigint, COUNT(*)::bigint",
                    "/*slice t.id*/ GROUP BY tm.tenancy_id, tx.txn_date"));
  // Each property's matched income by month, of the owner's tenancies of it (whether the property is
  // the owner's own is read from properties by those who ask).
  r.push_back(matchedIncome(
      {"property_month_income",
       "",
       {"property_id", "income_month"},
       {"income_cents", "income_count"},
       incomeFeeds({"tenancies(property_id)"}),
       "generated: each written line, match and tenancy adds the share of the income read through it "
       "(upkeep_property_month_income_*)",
       "dashboard and money reports (handler/dashboard, handler/money, money); property_year_income and "
       "owner_month_income_own are fed by it"},
      "SELECT t.property_id, SUBSTRING(tx.txn_date::text FROM 1 FOR 7), SUM(tx.amount_cents)::bigint, "
      "COUNT(*)::bigint",
      " AND t.property_id IS NOT NULL /*slice t.property_id*/ GROUP BY t.property_id, SUBSTRING(tx.txn_date::text "
      "FROM 1 FOR 7)"));
  // The owner's months of the property months whose property the owner holds (own), summed from
  // the kept month rows.
  r.push_back({"owner_month_income_own",
               "SELECT pm.income_month, SUM(pm.income_cents)::bigint, SUM(pm.income_count)::bigint, COUNT(*)::bigint "
               "FROM property_month_income pm CROSS JOIN properties p WHERE pm.owner_id = $1::uuid /*part "
               "pm.property_id*/ AND p.id = pm.property_id AND p.owner_id = pm.owner_id GROUP BY pm.income_month",
               {"income_month"},
               {"income_cents", "income_count", "income_rows"},
               {"property_month_income(owner_id, property_id, income_month, income_cents, income_count)",
                "properties(owner_id)"},
               "generated: each property month that comes, goes or changes, and each property that changes hands, "
               "adds its share (upkeep_owner_month_income_own_*)",
               "dashboard income by month (handler/dashboard, money)"});
  r.back().upkeep = Figure::Upkeep::Shares;
  // Each property's income in the twelve months that end with each month, summed from the kept
  // month rows: the months by number (year * 12 + month - 1), each counted in itself and the eleven
  // after it.
  r.push_back(
      {"property_year_income",
       "SELECT y.property_id, y.end_month, SUM(y.cents)::bigint, SUM(y.n)::bigint FROM (SELECT m.property_id, "
       "CAST((m.i + k.k) / 12 AS text) || '-' || CASE WHEN (m.i + k.k) % 12 < 9 THEN '0' ELSE '' END || "
       "CAST((m.i + k.k) % 12 + 1 AS text) AS end_month, m.cents, m.n FROM (SELECT pm.property_id, "
       "CAST(substr(pm.income_month, 1, 4) AS integer) * 12 + CAST(substr(pm.income_month, 6, 2) AS integer) - 1 AS "
       "i, pm.income_cents AS cents, pm.income_count AS n FROM property_month_income pm WHERE pm.owner_id = $1::uuid "
       "/*slice pm.property_id*/) m CROSS JOIN (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT "
       "3 UNION ALL SELECT 4 UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL "
       "SELECT 9 UNION ALL SELECT 10 UNION ALL SELECT 11) k) y GROUP BY y.property_id, y.end_month",
       {"property_id", "end_month"},
       {"income_cents", "income_count"},
       {"property_month_income(owner_id, property_id, income_month, income_cents, income_count)"},
       "generated: each property month that comes, goes or changes adds its share to its twelve windows "
       "(upkeep_property_year_income_*)",
       "dashboard and money reports (handler/dashboard, handler/money); owner_year_income is fed by it"});
  r.back().upkeep = Figure::Upkeep::Shares;
  // Per end month, how many of the owner's own properties earned in the twelve months and their sum.
  // The properties are read first: a part of them (a step of the hourly check) then finds its rows by
  // the twelve months' key, where read through the owner's index of the months each part walked
  // every row of the owner (6.7 ms a part at 2,000 properties on SQLite).
  r.push_back({"owner_year_income",
               "SELECT y.end_month, COUNT(*)::bigint, SUM(y.income_cents)::bigint FROM properties p CROSS JOIN "
               "property_year_income y WHERE p.owner_id = $1::uuid /*part p.id*/ AND y.property_id = p.id AND "
               "y.owner_id = p.owner_id AND y.income_cents > 0 GROUP BY y.end_month",
               {"end_month"},
               {"earning", "income_cents"},
               {"property_year_income(owner_id, property_id, end_month, income_cents)", "properties(owner_id)"},
               "generated: each twelve months of a property, and each property that comes, goes or changes hands, "
               "adds its share (upkeep_owner_year_income_*)",
               "the home page's income by property (handler/dashboard)"});
  r.back().upkeep = Figure::Upkeep::Shares;
  // Each tenancy's income dated on or after its start, summed from the kept day rows (the dates
  // compared as their text, which SQLite stores and PostgreSQL writes the same). Worked again per
  // tenancy rather than by shares: a tenancy given to another owner takes its day rows with it by
  // triggers of its own, which a share of the tenancy's row would count a second time.
  r.push_back(
      {"tenancy_income_since_start",
       "SELECT t.id, SUM(d.income_cents)::bigint FROM tenancies t CROSS JOIN tenancy_day_income d WHERE "
       "t.owner_id = $1::uuid /*slice t.id*/ AND d.tenancy_id = t.id AND d.owner_id = t.owner_id AND "
       "CAST(d.income_date AS text) >= substr(CAST(t.start_date AS text), 1, 10) GROUP BY t.id",
       {"tenancy_id"},
       {"income_cents"},
       {"tenancy_day_income(owner_id, tenancy_id, income_date, income_cents)", "tenancies(owner_id, start_date)"},
       "generated: each written day row or tenancy works its tenancy's row again "
       "(upkeep_tenancy_income_since_start_*)",
       "tenancy pages and money reports (handler/tenancies, handler/money)"});
  r.back().upkeep = Figure::Upkeep::Again;
  r.back().againBy = "tenancy_id";
  r.back().touches = {"tenancy_day_income(tenancy_id)", "tenancies(id)"};
  // A new tenancy has no day rows yet: its row comes with its first income.
  r.back().parents = {"tenancies(id)"};
  // Each tenancy's payments in ledger order: the matched income (TB_KEPT_MATCHED_INCOME_RULE), each
  // line beside its tenancy. The tables are listed for the planner to read from whichever names the
  // rows worked again (a line by its id, a tenancy's matches by their tenancy).
  r.push_back({"tenancy_payments",
               "SELECT tm.tenancy_id, tx.txn_date, tx.id, tx.amount_cents::bigint, COALESCE(tx.description, '') FROM "
               "transaction_matches tm, transactions tx, tenancies t WHERE tm.owner_id = $1::uuid /*slice "
               "tm.tenancy_id*/ AND" TB_KEPT_MATCHED_INCOME_RULE("tx", "tm", "t"),
               {"tenancy_id", "txn_date", "transaction_id"},
               {"amount_cents", "description"},
               {"transactions(owner_id, txn_date, amount_cents, match_status, description)",
                "transaction_matches(transaction_id, tenancy_id, owner_id)", "tenancies(owner_id)"},
               "generated: each written line or match works its line's rows again, each tenancy that changes "
               "hands its own (upkeep_tenancy_payments_*)",
               "the rent ledger, the tenant portal and the accounting downloads (handler/ledger, handler/portals, "
               "handler/money)"});
  // A slice read from the owner's tenancies in its bounds first: through the owner's index of the
  // matches, SQLite read each slice's every match (its sampled statistics make that index look the
  // narrower), 40 ms a slice at 2,000 properties.
  r.back().sliceDefinition =
      "SELECT tm.tenancy_id, tx.txn_date, tx.id, tx.amount_cents::bigint, "
      "COALESCE(tx.description, '')" TB_KEPT_MATCHED_INCOME "/*slice t.id*/";
  r.back().upkeep = Figure::Upkeep::Again;
  r.back().againBy = "transaction_id";
  r.back().touches = {"transactions(id)", "transaction_matches(transaction_id)", "tenancies(id) = tenancy_id"};
  r.back().parents = {"transactions(id)", "tenancies(id)"};
  r.push_back({"trust_balances",
               "SELECT COALESCE(landlord_contact_id::text, ''), SUM(CASE WHEN entry_type IN ('receipt', 'adjustment') "
               "THEN amount_cents ELSE -amount_cents END)::bigint, COUNT(*)::bigint FROM trust_ledger_entries"
               " WHERE owner_id = $1::uuid GROUP BY COALESCE(landlord_contact_id::text, '')",
               {"landlord_key"},
               {"balance_cents", "entry_count"},
               {"trust_ledger_entries(owner_id, landlord_contact_id, entry_type, amount_cents)"},
               "generated: each entry adds its share (upkeep_trust_balances_*)",
               "trust accounting and statements (handler/pm, statements)"});
  r.back().upkeep = Figure::Upkeep::Shares;
  // The rent in the trust account that no statement has taken yet, per landlord: the matched income
  // (TB_KEPT_MATCHED_INCOME_RULE) without a statement, of a tenancy of a property held for the landlord.
  r.push_back({"rent_awaiting_statement",
               "SELECT p.landlord_contact_id, COUNT(*)::bigint, SUM(t.amount_cents)::bigint FROM properties p "
               "CROSS JOIN tenancies tn CROSS JOIN transaction_matches m CROSS JOIN transactions t "
               "WHERE p.owner_id = $1::uuid AND p.landlord_contact_id IS NOT NULL /*part p.id*/ AND tn.property_id = "
               "p.id AND tn.owner_id = p.owner_id AND" TB_KEPT_MATCHED_INCOME_RULE(
                   "t", "m", "tn") "AND t.disbursement_statement_id IS NULL GROUP BY p.landlord_contact_id",
               {"landlord_contact_id"},
               {"awaiting_count", "awaiting_cents"},
               {"transactions(owner_id, amount_cents, match_status, disbursement_statement_id)",
                "transaction_matches(transaction_id, tenancy_id, owner_id)", "tenancies(owner_id, property_id)",
                "properties(owner_id, landlord_contact_id)"},
               "generated: each written row of transactions, transaction_matches, tenancies and properties adds "
               "the share of the receipts read through it (upkeep_rent_awaiting_statement_*)",
               "the trust ledger's rent awaiting a statement (statements, handler/pm)"});
  r.back().upkeep = Figure::Upkeep::Shares;
  // A new bank line has no match yet, nor a new tenancy any income matched to it.
  r.back().parents = {"transactions(id)", "tenancies(id)"};
  // The owner's properties, tenancies and tenants: each count of the owner's index grows with the
  // portfolio (at 2,000 properties, tenancies 0.46 / 0.64 ms and tenants 0.43 / 0.64 ms on SQLite /
  // PostgreSQL, most of the tenant list's time), and the pages that page through them should cost
  // the same at any size. The bank line counts below are kept for the same reason: worked out on
  // read they take 13.8 / 17.1 ms (400,000 lines) and 1.9 / 3.7 ms (58,000 unmatched).
  r.push_back({"owner_record_counts",
               "SELECT (SELECT COUNT(*) FROM properties WHERE owner_id = $1::uuid), "
               "(SELECT COUNT(*) FROM tenancies WHERE owner_id = $1::uuid), "
               "(SELECT COUNT(*) FROM tenants WHERE owner_id = $1::uuid)",
               {},
               {"properties", "tenancies", "tenants"},
               {"properties(owner_id)", "tenancies(owner_id)", "tenants(owner_id)"},
               "generated: each row adds its share (upkeep_owner_record_counts_*)",
               "the lists that page through them (tenants, reports), the accounting and rate-shock pages, the "
               "operator console (money/record_counts)"});
  r.back().upkeep = Figure::Upkeep::Shares;
  // Each count read from an index of the owner's lines by date (taken in ranges of dates, each a
  // few milliseconds: 400,000 lines whole held SQLite for 0.1-0.5 s).
  r.push_back(
      {"owner_transaction_counts",
       "SELECT (SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid AND match_status = 'unmatched' /*range "
       "txn_date of transactions*/), (SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid /*range txn_date of "
       "transactions*/)",
       {},
       {"unmatched_count", "line_count"},
       {"transactions(owner_id, match_status)"},
       "generated: each line adds its share (upkeep_owner_transaction_counts_*)",
       "the banking counts (money)"});
  r.back().upkeep = Figure::Upkeep::Shares;

  // The expense lines: a hand-entered expense at its amount, and a bank line booked as an expense
  // with a category at the size of its amount, each while its property is its owner's, with whether
  // the property is managed for a landlord.
  const std::vector<std::string> expenseFeeds = {
      "expenses(owner_id, property_id, expense_date, amount_cents, category)",
      "properties(owner_id, landlord_contact_id)",
      "transactions(owner_id, txn_date, amount_cents, match_status, expense_category, expense_property_id)"};
  const std::string expenseLines =
      "SELECT e.property_id, SUBSTRING(e.expense_date::text FROM 1 FOR 7) AS expense_month, COALESCE(e.category, '') AS "
      "category, p.landlord_contact_id IS NOT NULL AS for_landlord, e.amount_cents AS cents FROM expenses e JOIN "
      "properties p ON p.id = e.property_id AND p.owner_id = e.owner_id WHERE e.owner_id = $1::uuid /*slice "
      "e.property_id*/ UNION ALL SELECT "
      "t.expense_property_id, SUBSTRING(t.txn_date::text FROM 1 FOR 7), t.expense_category, p.landlord_contact_id IS NOT "
      "NULL, ABS(t.amount_cents) FROM transactions t JOIN properties p ON p.id = t.expense_property_id AND p.owner_id = "
      "t.owner_id WHERE t.owner_id = $1::uuid AND t.match_status = 'expense' AND COALESCE(t.expense_category, '') <> '' "
      "/*slice t.expense_property_id*/";
  // The owner's months by category, of every property with whether it is managed for a landlord:
  // a month's total is the sum of its rows (keptMonths in money/expenses.cpp), the profit and loss
  // report reads those not for a landlord.
  r.push_back({"owner_month_category_expenses",
               "SELECT x.expense_month, x.category, x.for_landlord, SUM(x.cents)::bigint, COUNT(*)::bigint FROM (" +
                   parts(expenseLines) + ") x GROUP BY x.expense_month, x.category, x.for_landlord",
               {"expense_month", "category", "for_landlord"},
               {"expense_cents", "expense_count"},
               expenseFeeds,
               "generated: each expense, booked bank line and property adds its share "
               "(upkeep_owner_month_category_expenses_*)",
               "the home page's chart, money reports by month and by category (money)"});
  r.back().upkeep = Figure::Upkeep::Shares;
  r.back().parents = {"properties(id)"};
  // Each property's months; whether a property month has income too is read with it from
  // property_month_income (money/expenses.cpp).
  r.push_back({"property_month_expenses",
               "SELECT x.property_id, x.expense_month, SUM(x.cents)::bigint, COUNT(*)::bigint FROM (" + expenseLines +
                   ") x GROUP BY x.property_id, x.expense_month",
               {"property_id", "expense_month"},
               {"expense_cents", "expense_count"},
               expenseFeeds,
               "generated: each expense, booked bank line and property adds its share "
               "(upkeep_property_month_expenses_*)",
               "money reports by property, the profit and loss report's months of costs alone (money)"});
  r.back().upkeep = Figure::Upkeep::Shares;
  r.back().parents = {"properties(id)"};
  // The owner's months of its property months with costs (cost_rows) and of those that have income
  // too (income_rows), summed from the kept month rows: a month's property months of costs alone
  // are the difference, read without looking each property month's income up. A kept property
  // month is a row: its count is of the lines its amount sums, and a row left with neither is taken
  // away, so the rows are counted as they are and no line that only adds to a month's count or
  // amount (an expense or a payment in a month that has one) moves these figures.
  r.push_back(
      {"owner_month_cost_rows",
       "SELECT x.expense_month, SUM(x.costs)::bigint, SUM(x.income)::bigint FROM (SELECT o.expense_month, 1 AS costs, "
       "0 AS income FROM property_month_expenses o WHERE o.owner_id = $1::uuid /*part o.property_id*/ UNION ALL SELECT "
       "o.expense_month, 0, 1 FROM property_month_expenses o CROSS JOIN property_month_income pm WHERE o.owner_id = "
       "$1::uuid /*part o.property_id*/ AND pm.owner_id = o.owner_id AND pm.property_id = o.property_id AND "
       "pm.income_month = o.expense_month) x GROUP BY x.expense_month",
       {"expense_month"},
       {"cost_rows", "income_rows"},
       {"property_month_expenses(owner_id, property_id, expense_month)",
        "property_month_income(owner_id, property_id, income_month)"},
       "generated: each property month of costs or of income that comes, goes or moves adds its share "
       "(upkeep_owner_month_cost_rows_*)",
       "the profit and loss report's count of property months with costs alone (money)"});
  r.back().upkeep = Figure::Upkeep::Shares;

  // The kept arrears rows: for each of the owner's tenancies what its arrears are worked out from
  // (in C++, see src/rent): its dates, its owned payment total and its property's latest rent row,
  // as plain copies and sums (the pages read the schedule itself from rent_schedule). The bound
  // settled_until, the day a kept figure's days in arrears count from (kept_overdue_since) and the
  // kept arrears (kept_*) are carried, the definition leaving them empty: the scheduled job writes
  // them from the C++ arrears rule, any change of what they are worked from clears them, and a
  // rebuild leaves none (the pages then work the tenancy out in full).
  const std::string latestRent =
      " FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id "
      "ORDER BY r.effective_date DESC LIMIT 1), 0)::bigint";
  r.push_back(
      {"tenancy_arrears_watch",
       "SELECT t.id, t.property_id, t.end_date, t.start_date, t.arrears_from, t.activated_at, "
       "COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id "
       "AND pt.owner_id = t.owner_id), 0)::bigint, (SELECT MAX(r.effective_date) FROM rent_schedule r WHERE "
       "r.owner_id = t.owner_id AND r.property_id = t.property_id), COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0)" +
           latestRent + " > 0, COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0)" + latestRent +
           ", NULL::date, NULL::date, NULL::date, NULL::date, false, 0::bigint, 0::bigint FROM tenancies t WHERE "
           "t.owner_id = $1::uuid /*slice t.id*/",
       {"tenancy_id"},
       {"property_id", "end_date", "start_date", "arrears_from", "activated_at", "paid_cents", "latest_rent_date",
        "rent_positive", "latest_weekly_cents"},
       {"tenancies(owner_id, property_id, start_date, end_date, arrears_from, activated_at)",
        "rent_schedule(owner_id, property_id, effective_date, weekly_rent_cents, payment_frequency, "
        "rent_cents_per_period)",
        "tenancy_payment_totals(tenancy_id, owner_id, paid_cents)"},
       "generated: each written tenancy or payment total works its tenancy's row again, each rent row its "
       "property's rows (upkeep_tenancy_arrears_watch_*), which leaves the row without kept arrears (kept_*, "
       "kept_overdue_since among them) and settled_until: the scheduled job \"arrears figures\" (src/arrears) "
       "works them again from the C++ rule",
       "arrears lists (handler/dashboard, handler/pm, handler/tenancies, rent), through src/arrears",
       Scope::Owner,
       {"settled_until", "kept_overdue_since", "kept_on", "kept_until", "kept_counts", "kept_arrears_cents",
        "kept_weekly_cents"}});
  r.back().upkeep = Figure::Upkeep::Again;
  r.back().againBy = "tenancy_id";
  r.back().touches = {"tenancies(id)", "rent_schedule(property_id) = property_id",
                      "tenancy_payment_totals(tenancy_id)"};

  // What the kept arrears figures of the owner's open-ended tenancies on a property add up to, by the
  // day each figure's run starts: how many, how many count (current with rent above 0 in force),
  // their weekly rent, how many owe and what they owe. The console's home and roll read the days up
  // to today, less the few rows whose run has ended before the job reached them
  // (arrears::keptOpenFiguresSQL), instead of every row that may owe.
  r.push_back({"owner_kept_arrears",
               "SELECT kw.kept_on, COUNT(*)::bigint, COALESCE(SUM(CASE WHEN kw.kept_counts THEN 1 ELSE 0 END), "
               "0)::bigint, COALESCE(SUM(CASE WHEN kw.kept_counts THEN kw.kept_weekly_cents ELSE 0 END), 0)::bigint, "
               "COALESCE(SUM(CASE WHEN kw.kept_arrears_cents > 0 THEN 1 ELSE 0 END), 0)::bigint, "
               "COALESCE(SUM(kw.kept_arrears_cents), 0)::bigint FROM tenancy_arrears_watch kw WHERE kw.owner_id = "
               "$1::uuid AND kw.end_date IS NULL AND kw.property_id IS NOT NULL AND kw.kept_on IS NOT NULL AND "
               "kw.kept_until IS NOT NULL GROUP BY kw.kept_on",
               {"kept_on"},
               {"tenancies", "with_rent", "weekly_cents", "in_arrears", "arrears_cents"},
               {"tenancy_arrears_watch(owner_id, property_id, end_date, kept_on, kept_until, kept_counts, "
                "kept_weekly_cents, kept_arrears_cents)"},
               "generated: each kept arrears row adds its figure's share (upkeep_owner_kept_arrears_*)",
               "the property manager's console home and rent roll (arrears/kept_rows)"});
  r.back().upkeep = Figure::Upkeep::Shares;

  // A mark: the owner's kept reconciliation report (worked in C++) must be worked again.
  r.push_back({"owner_reconciliation_stale",
               "",
               {},
               {},
               {"properties(owner_id, address_line1, city, country, state)",
                "tenancies(owner_id, property_id, tenant_id, start_date, end_date, arrears_from)",
                "rent_schedule(owner_id, property_id, effective_date, weekly_rent_cents, payment_frequency, "
                "rent_cents_per_period)",
                "tenancy_payment_totals(tenancy_id, owner_id, paid_cents)",
                "tenancy_income_since_start(tenancy_id, owner_id, income_cents)",
                // The tenant names kept with the report's lines.
                "tenants(owner_id, full_name)", "tenancy_tenants(tenancy_id, tenant_id, owner_id)"},
               "generated: a write of what the report is worked from adds the mark "
               "(upkeep_owner_reconciliation_stale_*); the report's page takes it away",
               "reconciliation (handler/money)",
               Scope::Owner,
               {},
               true});
  r.back().upkeep = Figure::Upkeep::Mark;

  // The console's counts of an account (src/tenancy/console_counts.h): worked out on read, each is an
  // index range of every managed property or open-ended tenancy of the account, and the console home
  // and overview grew with the portfolio (32,000 and 18,000 SQLite VM steps at 2,000 properties
  // against 8,000 and 4,700 at 500). The counts by landlord contact stay worked out on read (0.20 /
  // 0.23 ms and 0.97 / 1.51 ms at 2,000 properties, SQLite / PostgreSQL), read by the portfolio and
  // the rent roll's later pages. Kept per property first (whether the account's property is managed,
  // and how many of the account's tenancies of it are open-ended, with the account's latest weekly
  // rent of the property, which each of them is let at), so that a property counted once however
  // many of its tenancies are open-ended and its latest rent are worked again for the one property a
  // write touches; the account's counts are their sums.
  r.push_back(
      {"property_console_counts",
       "SELECT c.property_id, c.managed, c.n, CASE WHEN c.weekly > 0 THEN c.n ELSE 0 END, CASE WHEN c.weekly > 0 THEN "
       "c.n * c.weekly ELSE 0 END, CASE WHEN c.n > 0 THEN 1 ELSE 0 END FROM (SELECT k.property_id, (SELECT "
       "COUNT(*) FROM properties p WHERE p.id = k.property_id AND p.owner_id = $1::uuid AND (p.landlord_contact_id IS "
       "NOT NULL OR p.is_pm_managed))::bigint AS managed, (SELECT COUNT(*) FROM tenancies t WHERE t.owner_id = "
       "$1::uuid AND t.property_id = k.property_id AND t.end_date IS NULL)::bigint AS n, COALESCE((SELECT "
       "COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = $1::uuid AND r.property_id = "
       "k.property_id ORDER BY r.effective_date DESC LIMIT 1), 0)::bigint AS weekly FROM (SELECT DISTINCT "
       "u.property_id FROM (SELECT p.id AS property_id FROM properties p WHERE p.owner_id = $1::uuid /*slice p.id*/ "
       "UNION ALL SELECT t.property_id FROM tenancies t WHERE t.owner_id = $1::uuid AND t.end_date IS NULL AND "
       "t.property_id IS NOT NULL /*slice t.property_id*/) u) k) c WHERE c.managed > 0 OR c.n > 0",
       {"property_id"},
       {"managed", "open_tenancies", "open_with_rent", "open_weekly_cents", "open_property"},
       {"properties(owner_id, landlord_contact_id, is_pm_managed)", "tenancies(owner_id, property_id, end_date)",
        "rent_schedule(owner_id, property_id, effective_date, weekly_rent_cents)"},
       "generated: each written property, tenancy or rent row works its property's row again "
       "(upkeep_property_console_counts_*)",
       "owner_console_counts is fed by it"});
  r.back().upkeep = Figure::Upkeep::Again;
  r.back().againBy = "property_id";
  r.back().touches = {"properties(id)", "tenancies(property_id)", "rent_schedule(property_id)"};
  r.push_back({"owner_console_counts",
               "SELECT COALESCE(SUM(c.managed), 0)::bigint, COALESCE(SUM(c.open_tenancies), 0)::bigint, "
               "COALESCE(SUM(c.open_with_rent), 0)::bigint, COALESCE(SUM(c.open_weekly_cents), 0)::bigint, "
               "COALESCE(SUM(c.open_property), 0)::bigint FROM property_console_counts c WHERE c.owner_id = $1::uuid",
               {},
               {"managed_properties", "open_tenancies", "open_with_rent", "open_weekly_cents", "open_properties"},
               {"property_console_counts(owner_id, managed, open_tenancies, open_with_rent, open_weekly_cents, "
                "open_property)"},
               "generated: each property's row adds its share (upkeep_owner_console_counts_*)",
               "the property manager's console home and overview, the tenancy list's counts "
               "(tenancy/console_counts)"});
  r.back().upkeep = Figure::Upkeep::Shares;
  // The account's landlord contacts, counted for the console's home (tenancy/console_counts).
  r.push_back({"owner_contact_counts",
               "SELECT COUNT(*)::bigint FROM landlord_contacts WHERE owner_id = $1::uuid",
               {},
               {"landlord_contacts"},
               {"landlord_contacts(owner_id)"},
               "generated: each contact adds its share (upkeep_owner_contact_counts_*)",
               "the property manager's console home (tenancy/console_counts)"});
  r.back().upkeep = Figure::Upkeep::Shares;

  // The home page's figures over each of the owner's properties and its current tenancies, as steps
  // by date: a row dated 'infinity' with the figures once every dated tenancy has ended and every
  // rent change has come, and a row on each day the figures change (the day after a tenancy's end,
  // a rent change's date) with what they were the day before less what they are from that day.
  // The rent of a tenancy on a day is its property's latest schedule row on or before the later of
  // the day and the tenancy's start: its weekly figure, and its year of rent as the rent service wrote
  // it (annual_rent_cents, rent::AnnualRentOf). Only tenancies of the property's own owner count.
  //
  // Each row is worked out by one part from the rows of its property alone, each part a grouping
  // of the tables' own rows (no derived table below it), so that a condition on the property (a
  // slice, the upkeep's key) reaches the index of every table it reads: the 'infinity' row from the
  // property and its tenancies current then; a rent change's row from its schedule row; a tenancy's
  // end from the tenancy (the first of those of its property ending that day, unless a rent change
  // comes on the day after), each from the tenancies current the day before, less those still
  // current on the day.
  const auto current = [](const std::string& day) { return "(t.end_date IS NULL OR t.end_date >= " + day + ")"; };
  const auto rentOn = [](const std::string& column, const std::string& day) {
    return "COALESCE((SELECT COALESCE(r." + column +
           ", 0)::bigint FROM rent_schedule r WHERE r.owner_id = t.owner_id AND r.property_id = t.property_id AND "
           "r.effective_date <= GREATEST(t.start_date, " +
           day + ") ORDER BY r.effective_date DESC LIMIT 1), 0)";
  };
  const auto is = [](const std::string& cond) { return "CASE WHEN " + cond + " THEN 1 ELSE 0 END"; };
  const std::string bond = "COALESCE(t.bond_amount_cents, 0) > 0",
                    unlodged = "COALESCE(t.bond_amount_cents, 0) > 0 AND NOT COALESCE(t.bond_lodged, false)",
                    reminders = "COALESCE(t.auto_reminders_enabled, false)";
  // The change a day brings, over the tenancies current the day before (t, joined so).
  const auto change = [&](const std::string& day, const std::string& before) {
    const std::string still = current(day);
    const auto gone = [&](const std::string& cond) {
      return "SUM(CASE WHEN " + still + " THEN 0 WHEN " + cond + " THEN 1 ELSE 0 END)::bigint";
    };
    return "0, 0, 0, " + gone("true") + ", (1 - " + is("SUM(" + is(still) + ") > 0") + ")::bigint, " + gone(bond) +
           ", " + gone(unlodged) + ", " + gone(reminders) + ", SUM(" + rentOn("weekly_rent_cents", before) +
           " - CASE WHEN " + still + " THEN " + rentOn("weekly_rent_cents", day) + " ELSE 0 END)::bigint, SUM(" +
           rentOn("annual_rent_cents", before) + " - CASE WHEN " + still + " THEN " + rentOn("annual_rent_cents", day) +
           " ELSE 0 END)::bigint";
  };
  const std::string endDay = "(e.end_date + INTERVAL '1 day')::date";
  // The property's own columns grouped by as well as its id: SQLite then reads the property by its
  // id whatever statistics it has (grouped by the id alone, it may read every property of the owner
  // through an index that holds the other columns).
  const std::string healthy =
      "COALESCE(p.hh_insulation_compliant AND p.hh_heating_compliant AND p.hh_ventilation_compliant AND "
      "p.hh_moisture_compliant AND p.hh_draught_compliant, false)";
  const std::string propertySteps =
      "SELECT p.id AS property_id, 'infinity' AS step_date, 1 AS properties, COALESCE(p.capital_value_cents, 0) AS "
      "capital_value_cents, " +
      is(healthy) + " AS healthy_homes, COUNT(t.id)::bigint AS tenancies, " + is("COUNT(t.id) > 0") +
      " AS occupied, SUM(" + is(bond) + ")::bigint AS bonds, SUM(" + is(unlodged) +
      ")::bigint AS bonds_unlodged, SUM(" + is(reminders) + ")::bigint AS auto_reminders, SUM(" +
      rentOn("weekly_rent_cents", "'9999-12-31'::date") + ")::bigint AS weekly_cents, SUM(" +
      rentOn("annual_rent_cents", "'9999-12-31'::date") +
      ")::bigint AS annual_cents FROM properties p LEFT JOIN tenancies t ON t.property_id = p.id AND t.owner_id = "
      "p.owner_id AND " +
      current("'9999-12-31'::date") + " WHERE p.owner_id = $1::uuid /*slice p.id*/ GROUP BY p.id, " + healthy +
      ", p.capital_value_cents UNION ALL SELECT rd.property_id, rd.effective_date, " +
      change("rd.effective_date", "(rd.effective_date - INTERVAL '1 day')::date") +
      " FROM rent_schedule rd JOIN properties xp ON xp.id = rd.property_id AND xp.owner_id = rd.owner_id JOIN "
      "tenancies t ON t.property_id = xp.id AND t.owner_id = xp.owner_id AND " +
      current("(rd.effective_date - INTERVAL '1 day')::date") +
      " WHERE rd.owner_id = $1::uuid /*slice rd.property_id*/ GROUP BY rd.property_id, rd.effective_date UNION ALL "
      "SELECT e.property_id, " +
      endDay + ", " + change(endDay, "e.end_date") +
      " FROM tenancies e JOIN properties xp ON xp.id = e.property_id AND xp.owner_id = e.owner_id JOIN tenancies t ON "
      "t.property_id = xp.id AND t.owner_id = xp.owner_id AND " +
      current("e.end_date") + " WHERE e.owner_id = $1::uuid /*slice e.property_id*/ AND e.end_date IS NOT NULL AND " +
      endDay +
      " IS NOT NULL AND NOT EXISTS (SELECT 1 FROM rent_schedule n WHERE n.owner_id = e.owner_id AND n.property_id = "
      "e.property_id AND n.effective_date = " +
      endDay +
      ") AND NOT EXISTS (SELECT 1 FROM tenancies f WHERE f.owner_id = e.owner_id AND f.property_id = e.property_id AND "
      "f.end_date = e.end_date AND f.id < e.id) GROUP BY e.property_id, e.end_date";
  const std::vector<std::string> stepFigures = {"properties",     "capital_value_cents",
                                                "healthy_homes",  "tenancies",
                                                "occupied",       "bonds",
                                                "bonds_unlodged", "auto_reminders",
                                                "weekly_cents",   "annual_cents"};
  const std::vector<std::string> stepFeeds = {
      "properties(owner_id, capital_value_cents, hh_insulation_compliant, hh_heating_compliant, "
      "hh_ventilation_compliant, hh_moisture_compliant, hh_draught_compliant)",
      "tenancies(owner_id, property_id, start_date, end_date, bond_amount_cents, bond_lodged, "
      "auto_reminders_enabled)",
      "rent_schedule(owner_id, property_id, effective_date, weekly_rent_cents, annual_rent_cents)"};
  r.push_back(
      {"property_current_tenancy_steps",
       propertySteps,
       {"property_id", "step_date"},
       stepFigures,
       stepFeeds,
       "generated: each written property, tenancy or rent row works its property's rows again "
       "(upkeep_property_current_tenancy_steps_*)",
       "dashboard (handler/dashboard), the applicant's acceptance (handler/applicants); owner_current_tenancy_steps is fed "
       "by it"});
  r.back().upkeep = Figure::Upkeep::Again;
  r.back().againBy = "property_id";
  r.back().touches = {"properties(id)", "tenancies(property_id)", "rent_schedule(property_id)"};
  // The owner's steps: the sums of its properties' kept steps by date.
  {
    std::string sums, cols;
    for (const auto& c : stepFigures) {
      sums += ", SUM(s." + c + ")::bigint";
      cols += ", " + c;
    }
    r.push_back({"owner_current_tenancy_steps",
                 "SELECT s.step_date" + sums +
                     " FROM property_current_tenancy_steps s WHERE s.owner_id = $1::uuid /*part s.property_id*/ GROUP "
                     "BY s.step_date",
                 {"step_date"},
                 stepFigures,
                 {"property_current_tenancy_steps(owner_id, property_id, step_date" + cols + ")"},
                 "generated: each property step row that comes, goes or changes adds its share "
                 "(upkeep_owner_current_tenancy_steps_*)",
                 "dashboard (handler/dashboard)"});
    r.back().upkeep = Figure::Upkeep::Shares;
  }

  // Each rent row counts a year of its rent (annual_rent_cents, as the rent service wrote it from
  // rent::AnnualRentOf) from its date until the next row of its property: per property, the change
  // each row's date brings, its year of rent less that of the row before it.
  r.push_back(
      {"property_rent_in_force_changes",
       "SELECT s.property_id, s.effective_date, (COALESCE(s.annual_rent_cents, 0) - COALESCE((SELECT "
       "COALESCE(b.annual_rent_cents, 0) FROM rent_schedule b WHERE b.owner_id = s.owner_id AND b.property_id = "
       "s.property_id AND b.effective_date < s.effective_date ORDER BY b.effective_date DESC LIMIT 1), "
       "0))::bigint FROM rent_schedule s WHERE s.owner_id = $1::uuid /*slice s.property_id*/",
       {"property_id", "change_date"},
       {"annual_cents"},
       {"rent_schedule(owner_id, property_id, effective_date, annual_rent_cents)"},
       "generated: each written rent row works its property's rows again "
       "(upkeep_property_rent_in_force_changes_*)",
       "owner_rent_in_force_changes is fed by it"});
  r.back().upkeep = Figure::Upkeep::Again;
  r.back().againBy = "property_id";
  r.back().touches = {"rent_schedule(property_id)"};
  // A new rent row changes its own date's row and the next one's: the others come back the same.
  r.back().againLeavesSame = true;
  r.push_back({"owner_rent_in_force_changes",
               "SELECT c.change_date, SUM(c.annual_cents)::bigint FROM property_rent_in_force_changes c WHERE "
               "c.owner_id = $1::uuid /*part c.property_id*/ GROUP BY c.change_date",
               {"change_date"},
               {"annual_cents"},
               {"property_rent_in_force_changes(owner_id, property_id, change_date, annual_cents)"},
               "generated: each property change row that comes, goes or changes adds its share "
               "(upkeep_owner_rent_in_force_changes_*)",
               "rent (rent)"});
  r.back().upkeep = Figure::Upkeep::Shares;

  r.push_back(
      {"rent_cohort_lets",
       "SELECT p.id, COALESCE(t.end_date, '9999-12-31'::date), p.city, p.property_type, p.bedrooms, r.rent_from, "
       "COUNT(*)::bigint FROM properties p JOIN (SELECT q.id AS property_id, (SELECT MIN(rs.effective_date) FROM "
       "rent_schedule rs WHERE rs.property_id = q.id AND rs.owner_id = q.owner_id) AS rent_from FROM properties q "
       "WHERE q.owner_id = $1::uuid /*slice q.id*/) r ON r.property_id = p.id AND r.rent_from IS NOT NULL "
       "JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id WHERE p.owner_id = $1::uuid "
       "/*slice p.id*/ GROUP BY p.id, COALESCE(t.end_date, '9999-12-31'::date), p.city, p.property_type, p.bedrooms, r.rent_from",
       {"property_id", "ends_on"},
       {"city", "property_type", "bedrooms", "rent_from", "lets"},
       {"properties(owner_id, city, property_type, bedrooms)", "rent_schedule(property_id, owner_id, effective_date)",
        "tenancies(property_id, owner_id, end_date)"},
       "generated: each written property, tenancy or rent row works its property's rows again "
       "(upkeep_rent_cohort_lets_*)",
       "property pages (handler/properties); rent_cohort_days is fed by it"});
  r.back().upkeep = Figure::Upkeep::Again;
  r.back().againBy = "property_id";
  r.back().touches = {"properties(id)", "rent_schedule(property_id)", "tenancies(property_id)"};
  // A rent row moves a let only when it is the property's first: most come back the same.
  r.back().againLeavesSame = true;
  r.push_back({"rent_cohort_days",
               "SELECT e.city, e.property_type, e.bedrooms, e.day, SUM(e.starts)::bigint, SUM(e.ends)::bigint FROM ("
               "SELECT city, property_type, COALESCE(bedrooms, -1) AS bedrooms, rent_from AS day, lets AS starts, "
               "0 AS ends FROM rent_cohort_lets WHERE city IS NOT NULL AND property_type IS NOT NULL AND rent_from <= "
               "ends_on UNION ALL SELECT city, property_type, COALESCE(bedrooms, -1), ends_on, 0, lets FROM "
               "rent_cohort_lets WHERE city IS NOT NULL AND property_type IS NOT NULL AND rent_from <= ends_on) e "
               "GROUP BY e.city, e.property_type, e.bedrooms, e.day",
               {"city", "property_type", "bedrooms", "day"},
               {"starts", "ends"},
               {"rent_cohort_lets(city, property_type, bedrooms, rent_from, ends_on, lets)"},
               "generated: each let that comes, goes or changes adds its share (upkeep_rent_cohort_days_*)",
               "property pages (handler/properties)",
               Scope::Platform});
  r.back().upkeep = Figure::Upkeep::Shares;

  r.push_back(
      {"agent_listed_delegations",
       "SELECT d.id, d.agent_owner_id, d.property_id, p.address_line1, p.city FROM pm_property_agents d "
       "JOIN properties p ON p.id = d.property_id WHERE d.owner_id = $1::uuid AND d.ended_at IS NULL AND "
       "(p.owner_id = d.granted_by OR EXISTS (SELECT 1 FROM pm_property_assignments a WHERE a.property_id = "
       "p.id AND a.pm_owner_id = d.granted_by AND a.ended_at IS NULL))",
       {"delegation_id"},
       {"agent_owner_id", "property_id", "address_line1", "city"},
       {"pm_property_agents(property_id, agent_owner_id, granted_by, owner_id, ended_at)",
        "pm_property_assignments(property_id, pm_owner_id, ended_at)", "properties(owner_id, address_line1, city)"},
       "generated: each written delegation works its row again, each assignment or property the rows of its "
       "property's delegations, whoever's they are (upkeep_agent_listed_delegations_*)",
       "agents (handler/agent)"});
  // A manager's rows of the delegations to its agents, worked from the property owners' properties
  // and assignments: worked again by key for every manager whose rows a write reaches.
  r.back().upkeep = Figure::Upkeep::Again;
  r.back().againBy = "delegation_id";
  r.back().ownerOf = "d.owner_id";
  r.back().touches = {"pm_property_agents(id)", "pm_property_assignments(property_id) = property_id",
                      "properties(id) = property_id"};
  r.back().parents = {"properties(id)"};

  r.push_back(
      {"agent_listed_inspections",
       "SELECT i.id, k.delegation_id, k.agent_owner_id, k.property_id, i.inspection_date, k.address_line1 FROM "
       "agent_listed_delegations k JOIN properties p ON p.id = k.property_id JOIN inspections i ON i.property_id = "
       "p.id AND i.owner_id = p.owner_id WHERE k.owner_id = $1::uuid",
       {"inspection_id", "delegation_id"},
       {"agent_owner_id", "property_id", "inspection_date", "address_line1"},
       {"agent_listed_delegations(delegation_id, agent_owner_id, owner_id, property_id, address_line1)",
        "properties(owner_id)", "inspections(property_id, owner_id, inspection_date)"},
       "generated: each listed delegation, property or inspection written works its rows again, whoever's "
       "they are (upkeep_agent_listed_inspections_*)",
       "the agent's inspection list (handler/agent)"});
  // The manager's rows of the property owners' inspections, as the listed delegations.
  r.back().upkeep = Figure::Upkeep::Again;
  r.back().againBy = "inspection_id";
  r.back().ownerOf = "k.owner_id";
  r.back().touches = {"agent_listed_delegations(delegation_id) = delegation_id", "properties(id) = property_id",
                      "inspections(id)"};
  r.back().parents = {"properties(id)"};

  // The search boxes' index: each tenant's, property's, landlord contact's and tradesperson's
  // distinct pieces of one to three characters of its searched text (lower-cased), with the key its
  // box shows it in, and how many rows hold each piece (handler/search.h). The fields only the list
  // pages search (a tenant's or contact's phone, a property's second line and postcode) end the
  // text when they are set.
  r.push_back(
      {"search_grams",
       searchGramRows("tn", "tenants", "tenant",
                      "tn.full_name || ' ' || COALESCE(tn.email, '') || COALESCE(' ' || NULLIF(tn.phone, ''), '')",
                      "tn.full_name") +
           " UNION ALL " +
           searchGramRows("p", "properties", "property",
                          "p.address_line1 || ', ' || COALESCE(p.suburb, '') || ', ' || p.city || COALESCE(', ' || "
                          "NULLIF(p.address_line2, ''), '') || COALESCE(', ' || NULLIF(p.postcode, ''), '')",
                          "p.address_line1") +
           " UNION ALL " +
           searchGramRows("lc", "landlord_contacts", "contact",
                          "lc.name || ' ' || COALESCE(lc.company_name, '') || ' ' || COALESCE(lc.email, '') || "
                          "COALESCE(' ' || NULLIF(lc.phone, ''), '')",
                          "lc.name") +
           " UNION ALL " +
           searchGramRows("td", "tradies", "tradie",
                          "td.full_name || ' ' || COALESCE(td.company_name, '') || ' ' || td.contact_type",
                          "td.full_name"),
       {"row_id", "kind", "gram"},
       {"sort_key"},
       {"tenants(owner_id, full_name, email, phone)",
        "properties(owner_id, address_line1, suburb, city, address_line2, postcode)",
        "landlord_contacts(owner_id, name, company_name, email, phone)",
        "tradies(owner_id, full_name, company_name, contact_type)"},
       "generated: each written tenant, property, landlord contact or tradesperson works its pieces again "
       "(upkeep_search_grams_*)",
       "the search boxes (handler/search.h); search_gram_counts is fed by it"});
  r.back().upkeep = Figure::Upkeep::Again;
  r.back().againBy = "row_id";
  r.back().touches = {"tenants(id)", "properties(id)", "landlord_contacts(id)", "tradies(id)"};
  r.push_back({"search_gram_counts",
               "SELECT g.kind, g.gram, COUNT(*)::bigint FROM search_grams g WHERE g.owner_id = $1::uuid "
               "/*part g.row_id*/ GROUP BY g.kind, g.gram",
               {"kind", "gram"},
               {"holders"},
               {"search_grams(owner_id, kind, gram, row_id)"},
               "generated: each piece that comes or goes adds its share (upkeep_search_gram_counts_*)",
               "the search boxes, to read a text by its rarest piece (handler/search.h)"});
  r.back().upkeep = Figure::Upkeep::Shares;

  // The platform's figures for the operator console, per slot (the first character of the owner's id).
  {
    Figure f{"platform_ledger_totals",
             PlatformLedgerLinesSQL(),
             {},
             {"lines", "matched", "ignored"},
             {"transactions(txn_date, amount_cents, match_status)", "transaction_matches(transaction_id)"},
             "worked out in full by the scheduled job \"platform totals\" at start and every 10 minutes (cloud, "
             "claimed once across nodes: KeepPlatformLedgerTotals, with the rent received from "
             "PlatformLedgerReceivedSQL), one row with the time it is as of; the page works it out on read while "
             "there is no row",
             "operator console, platform-wide (handler/overlord)",
             Scope::Platform};
    f.scheduled = true;
    r.push_back(std::move(f));
  }
  {
    Figure f{"platform_tenancy_totals",
             PlatformTenancyTotalsSQL(),
             {},
             {"properties", "tenancies", "active", "rent_due_cents"},
             {"properties", "tenancies(property_id, end_date)",
              "rent_schedule(property_id, effective_date, weekly_rent_cents)"},
             "worked out in full by the scheduled job \"platform totals\" at start and every 10 minutes (cloud, "
             "claimed once across nodes: KeepPlatformTenancyTotals), one row with the time it is as of; the page "
             "works it out on read while there is no row (the self-hosted edition runs no such job)",
             "operator console, platform-wide (handler/overlord)",
             Scope::Platform};
    f.scheduled = true;
    r.push_back(std::move(f));
  }
  // The operator console's account lists: the accounts of each sign-up source, and each account's
  // properties and tenancies (a platform table of every account's row).
  {
    Figure f{"platform_signup_sources",
             PlatformSignupSourcesSQL(),
             {"source"},
             {"accounts"},
             {"owners(signup_source)"},
             "worked out in full by the scheduled job \"platform totals\" at start and every 10 minutes (cloud, "
             "claimed once across nodes: KeepPlatformAccountCounts), its rows replaced with the time they are as of; "
             "the page works them out on read while there are none",
             "operator console, account list (handler/overlord/accounts.cpp)",
             Scope::Platform};
    f.scheduled = true;
    r.push_back(std::move(f));
  }
  {
    Figure f{"platform_account_counts",
             PlatformAccountCountsSQL(),
             {"owner_id"},
             {"properties", "tenancies"},
             {"owners", "owner_record_counts(owner_id, properties, tenancies)"},
             "worked out in full by the scheduled job \"platform totals\" with the sign-up sources "
             "(KeepPlatformAccountCounts), every account's row replaced with the time it is as of; an account without "
             "a row is counted on read (money::accountPropertyCountSQL, accountTenancyCountSQL)",
             "operator console, account list and account page (handler/overlord/accounts.cpp)",
             Scope::Platform};
    f.scheduled = true;
    r.push_back(std::move(f));
  }
  return r;
}

#undef TB_KEPT_MATCHED_INCOME

// The text indexes: SQLite's trigram tables for the searches that look inside a text. PostgreSQL
// has none to keep: its communications log has a pg_trgm index, which it keeps itself, and its
// transactions list reads the lines in the list's order.
std::vector<TextIndex> makeTextIndexes() {
  return {
      {"transactions_text",
       "transactions",
       {"description", "meta_reference", "meta_particulars", "meta_code"},
       {Dialect::SQLite, Dialect::Postgres},
       "the transactions list's search box (handler/ledger/transactions)"},
      {"crm_log_text",
       "crm_log",
       {"id", "body"},
       {Dialect::SQLite},
       "the communications log's search (handler/comms/ui_crm)"},
  };
}

// A column's value as text, the same on both databases (a boolean as 1 or 0, NULL as "").
std::string text(const store::Cell& c) {
  switch (c.kind) {
    case store::Cell::Kind::Null: return "";
    case store::Cell::Kind::Int: return std::to_string(c.i);
    case store::Cell::Kind::Bool: return c.i ? "1" : "0";
    case store::Cell::Kind::Float: return std::to_string(c.f);
    case store::Cell::Kind::Text:
    case store::Cell::Kind::Blob: break;
  }
  return std::string(c.s);
}

std::string join(const std::vector<std::string>& v, std::string_view sep) {
  std::string out;
  for (const auto& s : v) {
    if (!out.empty()) out += sep;
    out += s;
  }
  return out;
}

// Key text to figures text, leaving out rows whose figures are all zero or empty.
std::map<std::string, std::string> collect(store::Rows rows, size_t keys, size_t figures) {
  std::map<std::string, std::string> out;
  while (rows.Next()) {
    std::vector<std::string> k, v;
    bool empty = true;
    const int n = static_cast<int>(std::min(rows.Columns().size(), keys + figures));
    for (int i = 0; i < n; ++i) {
      std::string s = text(rows.Get(i));
      if (static_cast<size_t>(i) < keys) {
        k.push_back(std::move(s));
      } else {
        if (!s.empty() && s != "0") empty = false;
        v.push_back(std::move(s));
      }
    }
    if (!empty) out[join(k, "|")] = join(v, "|");
  }
  return out;
}

bool whole(const Slice& s) { return s.from.empty() && s.to.empty(); }

// The slice's bounds as arguments after the owner's ($2 and $3): its first id and its last (the id
// before the next slice's first), the least and greatest id at an open end, so that every slice's
// statements are one text, planned once for any bounds.
struct Bounds {
  std::string lo, hi;
};
Bounds bind(const Slice& s, std::vector<store::Arg>& a) {
  a.emplace_back(s.from.empty() ? std::string(kLeastID) : s.from);
  a.emplace_back(s.to.empty() ? std::string(kGreatestID) : IDBefore(s.to));
  const std::string n = std::to_string(a.size());
  return {"$" + std::to_string(a.size() - 1) + "::uuid", "$" + n + "::uuid"};
}

std::string within(const std::string& col, const Bounds& b) {
  return col + " >= " + b.lo + " AND " + col + " <= " + b.hi;
}

// The definition with each of its marks of the kind (`slice` or `part`) made a bound on its column.
std::string marked(std::string sql, const std::string& kind, const Bounds& b) {
  const std::string open = "/*" + kind + " ";
  for (size_t at = sql.find(open); at != std::string::npos; at = sql.find(open, at)) {
    const size_t close = sql.find("*/", at);
    if (close == std::string::npos) break;
    const std::string col = sql.substr(at + open.size(), close - at - open.size());
    const std::string bound = " AND " + within(col, b) + " ";
    sql.replace(at, close + 2 - at, bound);
    at += bound.size();
  }
  return sql;
}

std::string keptQuery(const Figure& f, const Slice& s, std::vector<store::Arg>& a) {
  std::vector<std::string> cols = f.keys;
  cols.insert(cols.end(), f.figures.begin(), f.figures.end());
  std::string sel;
  for (const auto& c : cols) sel += (sel.empty() ? "" : ", ") + c;
  std::string q = "SELECT " + sel + " FROM " + f.table + (f.scope == Scope::Owner ? " WHERE owner_id = $1::uuid" : "");
  // In the order of the first key: SQLite then reads the slice through an index that begins with
  // it, rather than every row of the owner's index when its sampled statistics say few.
  if (Sliced(f) && !whole(s)) q += " AND " + within(f.keys[0], bind(s, a)) + " ORDER BY " + f.keys[0];
  return q;
}

// The definition's rows of the slice: the work-out with its slice marks made bounds (so that the
// bound reaches the statements that read the rows) and its columns named in order, its first key
// bounded.
std::string definitionOf(const Figure& f, const Slice& s, std::vector<store::Arg>& a) {
  if (!Sliced(f) || whole(s)) return f.definition;
  const Bounds b = bind(s, a);
  const size_t n = f.keys.size() + f.figures.size() + f.carried.size();
  std::string cols;
  for (size_t i = 0; i < n; ++i) cols += (i ? ", c" : "c") + std::to_string(i);
  const std::string& def = f.sliceDefinition.empty() ? f.definition : f.sliceDefinition;
  return "WITH w (" + cols + ") AS (" + marked(def, "slice", b) + ") SELECT w.* FROM w WHERE " + within("w.c0", b);
}

// The definition's arguments: the owner, or none for a platform figure.
std::vector<store::Arg> args(const Figure& f, const std::string& ownerID) {
  if (f.scope == Scope::Owner) return {store::Arg(ownerID)};
  return {};
}

}  // namespace

const std::vector<Figure>& Registry() {
  static const std::vector<Figure> r = makeRegistry();
  return r;
}

const std::vector<TextIndex>& TextIndexes() {
  static const std::vector<TextIndex> t = makeTextIndexes();
  return t;
}

const Figure* Find(const std::string& table) {
  for (const auto& f : Registry())
    if (f.table == table) return &f;
  return nullptr;
}

namespace {

// The rows where the kept and worked-out rows (key text to figures text) differ.
std::vector<Difference> differences(const Figure& f, const std::string& owner,
                                    const std::map<std::string, std::string>& keptRows,
                                    const std::map<std::string, std::string>& workedRows) {
  std::vector<Difference> out;
  for (const auto& [k, v] : keptRows) {
    auto it = workedRows.find(k);
    if (it == workedRows.end()) out.push_back({f.table, owner, k, v, ""});
    else if (it->second != v) out.push_back({f.table, owner, k, v, it->second});
  }
  for (const auto& [k, v] : workedRows)
    if (!keptRows.count(k)) out.push_back({f.table, owner, k, "", v});
  return out;
}

// The rows of the owner (none for a platform figure) where the table differs from its definition,
// as q's transaction reads both.
std::vector<Difference> compare(store::Querier& q, const Figure& f, const std::string& owner, const Slice& s = {}) {
  std::vector<store::Arg> ka = args(f, owner), wa = args(f, owner);
  const std::string keptSQL = keptQuery(f, s, ka), workedSQL = definitionOf(f, s, wa);
  const std::map<std::string, std::string> keptRows = collect(q.Query(keptSQL, ka), f.keys.size(), f.figures.size());
  const std::map<std::string, std::string> workedRows =
      collect(q.Query(workedSQL, wa), f.keys.size(), f.figures.size());
  return differences(f, owner, keptRows, workedRows);
}

}  // namespace

std::vector<Difference> Check(store::Store& db, const Figure& f, const std::string& ownerID) {
  if (f.mark || f.scheduled) return {};
  const std::string owner = f.scope == Scope::Owner ? ownerID : "";
  std::vector<Difference> out;
  // Read past the owner policies: a definition may join rows of other accounts that the owner's
  // rows name (a delegated property); every statement names the owner itself.
  db.WithAdminTx({store::Isolation::RepeatableRead, store::Access::ReadOnly},
                 [&](store::Querier& q) { out = compare(q, f, owner); });
  return out;
}

namespace {

// The rebuild's statements, in the caller's transaction.
void rebuildIn(store::Querier& q, const Figure& f, const std::string& ownerID, const Slice& s = {}) {
  if (f.scheduled) {
    // Taken away: read on demand until the job's next run.
    q.Exec("DELETE FROM " + f.table);
    return;
  }
  if (f.mark) {
    q.Exec("INSERT INTO " + f.table + " (owner_id) VALUES ($1::uuid) ON CONFLICT (owner_id) DO NOTHING", {ownerID});
    return;
  }
  std::vector<std::string> cols = f.keys;
  cols.insert(cols.end(), f.figures.begin(), f.figures.end());
  cols.insert(cols.end(), f.carried.begin(), f.carried.end());
  if (f.scope == Scope::Platform) {
    q.Exec("DELETE FROM " + f.table);
    q.Exec("INSERT INTO " + f.table + " (" + join(cols, ", ") + ") SELECT w.* FROM (" + f.definition + ") w");
    return;
  }
  cols.push_back("owner_id");
  if (Sliced(f) && !whole(s)) {
    std::vector<store::Arg> da = {store::Arg(ownerID)}, ia = {store::Arg(ownerID)};
    const std::string del =
        "DELETE FROM " + f.table + " WHERE owner_id = $1::uuid AND " + within(f.keys[0], bind(s, da));
    const std::string ins = "INSERT INTO " + f.table + " (" + join(cols, ", ") + ") SELECT x.*, $1::uuid FROM (" +
                            definitionOf(f, s, ia) + ") x";
    q.Exec(del, da);
    q.Exec(ins, ia);
    return;
  }
  q.Exec("DELETE FROM " + f.table + " WHERE owner_id = $1::uuid", {ownerID});
  q.Exec("INSERT INTO " + f.table + " (" + join(cols, ", ") + ") SELECT w.*, $1::uuid FROM (" + f.definition + ") w",
         {ownerID});
}

// Runs fn past the owner policies, then puts the scope's setting back (SQLite has no policies; its
// set_config only answers the value).
template <class Fn>
void pastPolicies(store::Querier& q, Fn&& fn) {
  std::optional<std::string> was;
  q.QueryRow("SELECT current_setting('app.is_admin', true)").Scan(was);
  std::string set;
  q.QueryRow("SELECT set_config('app.is_admin', 'true', true)").Scan(set);
  fn();
  q.QueryRow("SELECT set_config('app.is_admin', $1, true)", {was.value_or("")}).Scan(set);
}

}  // namespace

void Rebuild(store::Store& db, const Figure& f, const std::string& ownerID) {
  db.WithAdmin([&](store::Querier& q) { rebuildIn(q, f, ownerID); });
}

void Rebuild(store::Querier& q, const Figure& f, const std::string& ownerID) {
  pastPolicies(q, [&] { rebuildIn(q, f, ownerID); });
}

std::vector<Difference> Check(store::Querier& q, const Figure& f, const std::string& ownerID) {
  if (f.mark || f.scheduled) return {};
  const std::string owner = f.scope == Scope::Owner ? ownerID : "";
  std::vector<Difference> out;
  pastPolicies(q, [&] { out = compare(q, f, owner); });
  return out;
}

void RebuildOwner(store::Querier& q, const std::string& ownerID) {
  pastPolicies(q, [&] {
    for (const auto& f : Registry())
      if (f.scope == Scope::Owner) rebuildIn(q, f, ownerID);
  });
}

std::vector<const Figure*> FedBy(const std::vector<std::string>& tables) {
  std::vector<const Figure*> out;
  for (const auto& f : Registry()) {
    bool fed = false;
    for (const auto& feed : f.feeds)
      for (const auto& t : tables)
        if (feed == t || feed.rfind(t + "(", 0) == 0) fed = true;
    if (fed) out.push_back(&f);
  }
  return out;
}

bool Sliced(const Figure& f) {
  if (f.mark || f.scheduled || f.scope != Scope::Owner || f.keys.empty()) return false;
  const std::string& k = f.keys[0];
  return k.size() > 3 && k.compare(k.size() - 3, 3, "_id") == 0;
}

std::string IDBefore(std::string id) {
  for (size_t i = id.size(); i-- > 0;) {
    char& c = id[i];
    if (c == '-') continue;
    if (c == '0') {
      c = 'f';
      continue;
    }
    c = c == 'a' || c == 'A' ? '9' : static_cast<char>(c - 1);
    break;
  }
  return id;
}

std::string IDAfter(std::string id) {
  for (size_t i = id.size(); i-- > 0;) {
    char& c = id[i];
    if (c == '-') continue;
    if (c == 'f' || c == 'F') {
      c = '0';
      continue;
    }
    c = c == '9' ? 'a' : static_cast<char>(c + 1);
    break;
  }
  return id;
}

std::vector<Slice> Slices(const std::vector<std::string>& bounds) {
  std::vector<Slice> out;
  std::string from;
  for (const auto& b : bounds) {
    out.push_back({from, b});
    from = b;
  }
  out.push_back({from, ""});
  return out;
}

std::vector<Difference> Check(store::Store& db, const Figure& f, const std::string& ownerID, const Slice& s) {
  if (f.mark || f.scheduled) return {};
  const std::string owner = f.scope == Scope::Owner ? ownerID : "";
  std::vector<Difference> out;
  db.WithAdminTx({store::Isolation::RepeatableRead, store::Access::ReadOnly},
                 [&](store::Querier& q) { out = compare(q, f, owner, s); });
  return out;
}

void Rebuild(store::Store& db, const Figure& f, const std::string& ownerID, const Slice& s) {
  db.WithAdmin([&](store::Querier& q) { rebuildIn(q, f, ownerID, s); });
}

bool Parted(const Figure& f) {
  return !f.mark && !f.scheduled && f.scope == Scope::Owner && f.definition.find("/*part ") != std::string::npos;
}

bool Ranged(const Figure& f) {
  return !f.mark && !f.scheduled && f.scope == Scope::Owner && f.definition.find("/*range ") != std::string::npos;
}

namespace {

// The column and table of a Ranged figure's first range mark (`/*range COL of TABLE*/`).
std::pair<std::string, std::string> rangeOf(const Figure& f) {
  const size_t at = f.definition.find("/*range "), close = f.definition.find("*/", at);
  const std::string mark = f.definition.substr(at + 8, close - at - 8);
  const size_t of = mark.find(" of ");
  return {mark.substr(0, of), of == std::string::npos ? "" : mark.substr(of + 4)};
}

// The definition with each range mark made the range [$2, $3) of its column.
std::string ranged(std::string sql) {
  const std::string open = "/*range ";
  for (size_t at = sql.find(open); at != std::string::npos; at = sql.find(open, at)) {
    const size_t close = sql.find("*/", at);
    if (close == std::string::npos) break;
    std::string col = sql.substr(at + open.size(), close - at - open.size());
    col = col.substr(0, col.find(" of "));
    const std::string bound = " AND " + col + " >= $2::date AND " + col + " < $3::date ";
    sql.replace(at, close + 2 - at, bound);
    at += bound.size();
  }
  return sql;
}

std::optional<chr::sys_days> parseDay(const std::string& s) {
  int y = 0;
  unsigned m = 0, d = 0;
  if (s.size() < 10 || std::sscanf(s.c_str(), "%4d-%2u-%2u", &y, &m, &d) != 3) return std::nullopt;
  const chr::year_month_day ymd{chr::year(y), chr::month(m), chr::day(d)};
  if (!ymd.ok()) return std::nullopt;
  return chr::sys_days(ymd);
}

std::string dayText(chr::sys_days day) {
  const chr::year_month_day ymd(day);
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
  return out;
}

// The ranges of a Ranged figure's dates, each [from, to): from the owner's earliest to past its
// latest, the first a month long and each next one as long as lets its statement take about
// kRangeStep by the time the last one took (a quarter to four times as long, a day at least).
class DayRanges {
 public:
  DayRanges(store::Querier& q, const Figure& f, const std::string& ownerID) {
    const auto [col, table] = rangeOf(f);
    std::optional<std::string> first, last;
    q.QueryRow("SELECT (SELECT MIN(" + col + ") FROM " + table + " WHERE owner_id = $1::uuid)::text, (SELECT MAX(" +
                   col + ") FROM " + table + " WHERE owner_id = $1::uuid)::text",
               {ownerID})
        .Scan(first, last);
    const auto a = first ? parseDay(*first) : std::nullopt, b = last ? parseDay(*last) : std::nullopt;
    if (!a || !b) return;  // no rows: one range of no dates
    from_ = *a;
    end_ = *b + chr::days(1);
  }
  // The next range, or none once past the last date; took: what the range before took.
  std::optional<std::pair<std::string, std::string>> next(chr::steady_clock::duration took) {
    if (started_ && from_ >= end_) return std::nullopt;
    if (started_) {
      const double ratio = std::chrono::duration<double>(kRangeStep).count() /
                           std::max(std::chrono::duration<double>(took).count(), 1e-6);
      span_ = std::max(1, static_cast<int>(span_ * std::clamp(ratio, 0.25, 4.0)));
      span_ = std::min(span_, 36600);
    }
    started_ = true;
    const chr::sys_days from = from_, to = std::min(end_, from_ + chr::days(span_));
    from_ = to;
    return std::pair{dayText(from), dayText(to)};
  }

 private:
  chr::sys_days from_{}, end_{};
  int span_ = 31;
  bool started_ = false;
};

}  // namespace

std::optional<std::vector<Difference>> CheckInParts(store::Store& db, const Figure& f, const std::string& ownerID,
                                                    const std::vector<Slice>& slices,
                                                    const std::function<bool()>& between) {
  if (!Parted(f) && !Ranged(f)) {
    if (between && between()) return std::nullopt;
    return Check(db, f, ownerID);
  }
  std::optional<std::vector<Difference>> out;
  const size_t nk = f.keys.size(), nf = f.figures.size();
  db.WithAdminTx({store::Isolation::RepeatableRead, store::Access::ReadOnly}, [&](store::Querier& q) {
    std::map<std::string, std::vector<long long>> sums;
    const auto add = [&](store::Rows rows) {
      while (rows.Next()) {
        std::vector<std::string> k;
        for (size_t i = 0; i < nk; ++i) k.push_back(text(rows.Get(static_cast<int>(i))));
        std::vector<long long>& v = sums[join(k, "|")];
        v.resize(nf, 0);
        for (size_t i = 0; i < nf; ++i) {
          const std::string t = text(rows.Get(static_cast<int>(nk + i)));
          if (!t.empty()) v[i] += std::stoll(t);
        }
      }
    };
    if (Ranged(f)) {
      const std::string sql = ranged(f.definition);
      DayRanges days(q, f, ownerID);
      chr::steady_clock::duration took{};
      while (const auto r = days.next(took)) {
        if (between && between()) return;
        const auto t0 = chr::steady_clock::now();
        add(q.Query(sql, {store::Arg(ownerID), r->first, r->second}));
        took = chr::steady_clock::now() - t0;
      }
    } else {
      for (const Slice& s : slices.empty() ? std::vector<Slice>{Slice{}} : slices) {
        if (between && between()) return;
        std::vector<store::Arg> a = {store::Arg(ownerID)};
        const Bounds b = bind(s, a);
        add(q.Query(marked(f.definition, "part", b), a));
      }
    }
    std::map<std::string, std::string> worked;
    for (const auto& [k, v] : sums) {
      if (std::all_of(v.begin(), v.end(), [](long long x) { return x == 0; })) continue;
      std::vector<std::string> t;
      for (long long x : v) t.push_back(std::to_string(x));
      worked[k] = join(t, "|");
    }
    std::vector<store::Arg> ka = {store::Arg(ownerID)};
    const std::string keptSQL = keptQuery(f, {}, ka);
    out = differences(f, ownerID, collect(q.Query(keptSQL, ka), nk, nf), worked);
  });
  return out;
}

std::vector<std::string> Owners(store::Store& db) {
  std::vector<std::string> out;
  db.WithAdminRead([&](store::Querier& q) {
    auto rows = q.Query("SELECT id FROM owners ORDER BY id");
    while (rows.Next()) {
      std::string id;
      rows.Scan(id);
      out.push_back(std::move(id));
    }
  });
  return out;
}

bool In(const TextIndex& t, Dialect d) {
  return std::find(t.dialects.begin(), t.dialects.end(), d) != t.dialects.end();
}

std::string Check(store::Store& db, const TextIndex& t, Dialect d) {
  if (!In(t, d)) return "";
  std::string problem;
  if (d == Dialect::Postgres) {
    // Every content row against its entry, and every entry against its row, as the operator.
    std::int64_t n = 0;
    db.WithAdminRead([&](store::Querier& q) {
      q.QueryRow("SELECT COUNT(*) FROM " + t.content + " c FULL JOIN " + t.table +
                 " x ON x.id = c.id WHERE c.id IS NULL OR x.id IS NULL OR x.owner_id IS DISTINCT FROM c.owner_id "
                 "OR x.body IS DISTINCT FROM " +
                 TextBody(t, "c"))
          .Scan(n);
    });
    if (n > 0) problem = std::to_string(n) + (n == 1 ? " row differs" : " rows differ");
    return problem;
  }
  // A command written as an insert that writes nothing: the index's every entry against its
  // content rows (rank 1), failing with the database's message where they differ.
  db.WithAdmin([&](store::Querier& q) {
    try {
      q.Exec("INSERT INTO " + t.table + " (" + t.table + ", rank) VALUES ('integrity-check', 1)");
    } catch (const std::exception& e) {
      problem = e.what();
      if (problem.empty()) problem = "the index differs from " + t.content;
    }
  });
  return problem;
}

void Rebuild(store::Store& db, const TextIndex& t, Dialect d) {
  if (!In(t, d)) return;
  db.WithAdmin([&](store::Querier& q) {
    if (d == Dialect::Postgres) {
      q.Exec("SELECT " + TextFill(t) + "()");
      return;
    }
    q.Exec("INSERT INTO " + t.table + " (" + t.table + ") VALUES ('rebuild')");
    q.Exec("INSERT INTO " + t.table + " (" + t.table + ") VALUES ('optimize')");
  });
}

}  // namespace kept
