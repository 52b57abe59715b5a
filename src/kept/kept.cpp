// The registry of kept figures (their definitions as full work-outs, what feeds them, how they are
// kept, who reads them) and the check and rebuild of one figure for one owner.
#include "kept/kept.h"

#include <map>
#include <string_view>

#include "store/store.h"

namespace kept {
namespace {

// The matched income of the owner $1: the positive, matched transactions through their matches,
// where transaction, match and tenancy name the same owner.
#define TB_KEPT_MATCHED_INCOME                                                       \
  " FROM transaction_matches tm"                                                     \
  " JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id" \
  " JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id"           \
  " WHERE tm.owner_id = $1::uuid AND tx.amount_cents > 0 AND tx.match_status = 'matched'"

const char* const kIncomeFeeds[] = {"transactions(id, owner_id, txn_date, amount_cents, match_status)",
                                    "transaction_matches(transaction_id, tenancy_id, owner_id)",
                                    "tenancies(id, owner_id)"};

std::vector<std::string> incomeFeeds(std::vector<std::string> more) {
  std::vector<std::string> out(std::begin(kIncomeFeeds), std::end(kIncomeFeeds));
  out.insert(out.end(), more.begin(), more.end());
  return out;
}

std::vector<Figure> makeRegistry() {
  const std::string incomeTriggers =
      "triggers on transactions, transaction_matches and tenancies (tenancy_payment_totals_* on SQLite; "
      "tenancy_income_* calling tenancy_income_add, and tenancy_payment_totals_refresh, on PostgreSQL)";
  std::vector<Figure> r;
  r.push_back({"tenancy_payment_totals",
               "SELECT tm.tenancy_id, SUM(CASE WHEN t.arrears_from IS NULL OR tx.txn_date::date >= t.arrears_from "
               "THEN tx.amount_cents ELSE 0 END)::bigint, SUM(tx.amount_cents)::bigint, COUNT(*)::bigint, "
               "MAX(tx.txn_date::date)" TB_KEPT_MATCHED_INCOME " GROUP BY tm.tenancy_id",
               {"tenancy_id"},
               {"paid_cents", "received_cents", "received_count", "last_paid_date"},
               incomeFeeds({"tenancies(arrears_from)"}),
               incomeTriggers,
               "tenancy lists and arrears (handler/tenancies, dashboard, pm, portals, properties, money); "
               "tenancy_arrears_watch and owner_reconciliation_stale are fed by it"});
  r.push_back(
      {"tenancy_day_income",
       "SELECT tm.tenancy_id, tx.txn_date::date, SUM(tx.amount_cents)::bigint, COUNT(*)::bigint" TB_KEPT_MATCHED_INCOME
       " GROUP BY tm.tenancy_id, tx.txn_date::date",
       {"tenancy_id", "income_date"},
       {"income_cents", "income_count"},
       incomeFeeds({}),
       incomeTriggers,
       "income reports by day (handler/money, handler/tenancies); tenancy_income_since_start is fed by it"});
  r.push_back({"tenancy_month_income",
               "SELECT tm.tenancy_id, to_char(tx.txn_date::date, 'YYYY-MM'), SUM(tx.amount_cents)::bigint, "
               "COUNT(*)::bigint" TB_KEPT_MATCHED_INCOME
               " GROUP BY tm.tenancy_id, to_char(tx.txn_date::date, 'YYYY-MM')",
               {"tenancy_id", "income_month"},
               {"income_cents", "income_count"},
               incomeFeeds({}),
               incomeTriggers,
               "tenancy income by month (handler/tenancies); property_month_income is fed by it"});
  r.push_back(
      {"property_month_income",
       "SELECT t.property_id, to_char(tx.txn_date::date, 'YYYY-MM'), SUM(tx.amount_cents)::bigint, COUNT(*)::bigint, "
       "EXISTS (SELECT 1 FROM properties p WHERE p.id = t.property_id AND p.owner_id = $1::uuid)" TB_KEPT_MATCHED_INCOME
       " AND t.property_id IS NOT NULL GROUP BY t.property_id, to_char(tx.txn_date::date, 'YYYY-MM')",
       {"property_id", "income_month"},
       {"income_cents", "income_count", "own"},
       incomeFeeds({"tenancies(property_id)", "properties(id, owner_id)"}),
       "triggers on tenancy_month_income, tenancies (property_id) and properties; on PostgreSQL also "
       "tenancy_income_add and property_month_income_recompute",
       "dashboard and money reports (handler/dashboard, handler/money, money); property_year_income, "
       "owner_month_income_own and property_month_expenses are fed by it"});
  r.push_back(
      {"owner_month_income_own",
       "SELECT x.income_month, SUM(x.cents)::bigint, SUM(x.n)::bigint, COUNT(*)::bigint FROM ("
       "SELECT t.property_id, to_char(tx.txn_date::date, 'YYYY-MM') AS income_month, SUM(tx.amount_cents) AS cents, "
       "COUNT(*) AS n" TB_KEPT_MATCHED_INCOME
       " AND EXISTS (SELECT 1 FROM properties p WHERE p.id = t.property_id AND p.owner_id = $1::uuid)"
       " GROUP BY t.property_id, to_char(tx.txn_date::date, 'YYYY-MM')) x GROUP BY x.income_month",
       {"income_month"},
       {"income_cents", "income_count", "income_rows"},
       incomeFeeds({"tenancies(property_id)", "properties(id, owner_id)"}),
       "triggers on property_month_income (its rows of the owner's own properties)",
       "dashboard income by month (handler/dashboard, money)"});
  // Each property's matched income in the twelve months that end with each month: the months by
  // number (year * 12 + month - 1), each counted in itself and the eleven after it.
  const std::string yearRows =
      "SELECT y.property_id, y.end_month, SUM(y.cents)::bigint AS income_cents, SUM(y.n)::bigint AS income_count FROM ("
      "SELECT m.property_id, ((m.i + k.k) / 12)::text || '-' || CASE WHEN (m.i + k.k) % 12 < 9 THEN '0' ELSE '' END "
      "|| ((m.i + k.k) % 12 + 1)::text AS end_month, m.cents, m.n FROM ("
      "SELECT t.property_id, to_char(tx.txn_date::date, 'YYYY')::int * 12 + to_char(tx.txn_date::date, 'MM')::int - 1 AS i, "
      "SUM(tx.amount_cents) AS cents, COUNT(*) AS n" TB_KEPT_MATCHED_INCOME
      " AND t.property_id IS NOT NULL GROUP BY t.property_id, to_char(tx.txn_date::date, 'YYYY')::int * 12 + "
      "to_char(tx.txn_date::date, 'MM')::int - 1) m CROSS JOIN (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2 "
      "UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 "
      "UNION ALL SELECT 9 UNION ALL SELECT 10 UNION ALL SELECT 11) k) y GROUP BY y.property_id, y.end_month";
  r.push_back({"property_year_income",
               yearRows,
               {"property_id", "end_month"},
               {"income_cents", "income_count"},
               incomeFeeds({"tenancies(property_id)"}),
               "triggers on property_month_income (applied at commit on PostgreSQL)",
               "dashboard and money reports (handler/dashboard, handler/money); owner_year_income is fed by it"});
  r.push_back({"owner_year_income",
               "SELECT w.end_month, COUNT(*)::bigint, SUM(w.income_cents)::bigint FROM (" + yearRows +
                   ") w WHERE w.income_cents > 0 AND EXISTS (SELECT 1 FROM properties p WHERE p.id = w.property_id "
                   "AND p.owner_id = $1::uuid) GROUP BY w.end_month",
               {"end_month"},
               {"earning", "income_cents"},
               incomeFeeds({"tenancies(property_id)", "properties(id, owner_id)"}),
               "statement triggers on property_year_income and properties",
               "the home page's income by property (handler/dashboard)"});
  r.push_back({"tenancy_income_since_start",
               "SELECT t.id, COALESCE((SELECT SUM(tx.amount_cents) FROM transaction_matches tm"
               " JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id"
               " WHERE tm.tenancy_id = t.id AND tm.owner_id = t.owner_id AND tx.amount_cents > 0"
               " AND tx.match_status = 'matched' AND tx.txn_date::date >= t.start_date::date), 0)::bigint"
               " FROM tenancies t WHERE t.owner_id = $1::uuid",
               {"tenancy_id"},
               {"income_cents"},
               incomeFeeds({"tenancies(start_date)"}),
               "triggers on tenancy_day_income and tenancies",
               "tenancy pages and money reports (handler/tenancies, handler/money)"});
  r.push_back(
      {"tenancy_payments",
       "SELECT tm.tenancy_id, tx.txn_date, tx.id, tx.amount_cents::bigint, COALESCE(tx.description, '')"
       " FROM transaction_matches tm JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id"
       " WHERE tm.owner_id = $1::uuid AND tx.amount_cents > 0",
       {"tenancy_id", "txn_date", "transaction_id"},
       {"amount_cents", "description"},
       {"transactions(id, owner_id, txn_date, amount_cents, description)",
        "transaction_matches(transaction_id, tenancy_id, owner_id)"},
       "row triggers tenancy_payments_* on transactions and transaction_matches",
       "the rent ledger and the tenant portal (handler/ledger, handler/portals)"});
  r.push_back({"trust_balances",
               "SELECT COALESCE(landlord_contact_id::text, ''), SUM(CASE WHEN entry_type IN ('receipt', 'adjustment') "
               "THEN amount_cents ELSE -amount_cents END)::bigint, COUNT(*)::bigint FROM trust_ledger_entries"
               " WHERE owner_id = $1::uuid GROUP BY COALESCE(landlord_contact_id::text, '')",
               {"landlord_key"},
               {"balance_cents", "entry_count"},
               {"trust_ledger_entries(owner_id, landlord_contact_id, entry_type, amount_cents)"},
               "triggers trust_balances_* on trust_ledger_entries",
               "trust accounting and statements (handler/pm, statements)"});
  r.push_back(
      {"owner_transaction_counts",
       "SELECT COUNT(*) FILTER (WHERE match_status = 'unmatched'), COUNT(*) FROM transactions WHERE owner_id = $1::uuid",
       {},
       {"unmatched_count", "line_count"},
       {"transactions(owner_id, match_status)"},
       "triggers owner_transaction_counts_* on transactions",
       "the banking counts (money)"});
  r.push_back({"owner_record_counts",
               "SELECT (SELECT COUNT(*) FROM properties WHERE owner_id = $1::uuid), "
               "(SELECT COUNT(*) FROM tenancies WHERE owner_id = $1::uuid), "
               "(SELECT COUNT(*) FROM tenants WHERE owner_id = $1::uuid)",
               {},
               {"properties", "tenancies", "tenants"},
               {"properties(owner_id)", "tenancies(owner_id)", "tenants(owner_id)"},
               "triggers owner_record_counts_* on properties, tenancies and tenants",
               "the operator console and the plan limits (handler/admin, money)"});

  // The expense lines: a hand-entered expense at its amount, and a bank line booked as an expense
  // with a category at the size of its amount, each while its property is its owner's.
  const std::vector<std::string> expenseFeeds = {
      "expenses(owner_id, property_id, expense_date, amount_cents, category)",
      "properties(id, owner_id, landlord_contact_id)",
      "transactions(owner_id, txn_date, amount_cents, match_status, expense_category, expense_property_id)"};
  auto expenseLines = [](const std::string& propertyWhere) {
    return "SELECT e.property_id, to_char(e.expense_date::date, 'YYYY-MM') AS expense_month, COALESCE(e.category, '') AS category, "
           "e.amount_cents AS cents FROM expenses e JOIN properties p ON p.id = e.property_id AND p.owner_id = e.owner_id" +
           propertyWhere +
           " WHERE e.owner_id = $1::uuid UNION ALL SELECT t.expense_property_id, to_char(t.txn_date::date, 'YYYY-MM'), "
           "t.expense_category, ABS(t.amount_cents) FROM transactions t JOIN properties p ON p.id = t.expense_property_id "
           "AND p.owner_id = t.owner_id" +
           propertyWhere +
           " WHERE t.owner_id = $1::uuid AND t.match_status = 'expense' AND COALESCE(t.expense_category, '') <> ''";
  };
  r.push_back({"owner_month_expenses",
               "SELECT x.expense_month, SUM(x.cents)::bigint, COUNT(*)::bigint FROM (" + expenseLines("") +
                   ") x GROUP BY x.expense_month",
               {"expense_month"},
               {"expense_cents", "expense_count"},
               expenseFeeds,
               "statement triggers noting changes, applied at commit on PostgreSQL; row triggers on SQLite",
               "the home page's chart and money reports (money)"});
  r.push_back({"owner_month_category_expenses",
               "SELECT x.expense_month, x.category, SUM(x.cents)::bigint, COUNT(*)::bigint FROM (" +
                   expenseLines(" AND p.landlord_contact_id IS NULL") + ") x GROUP BY x.expense_month, x.category",
               {"expense_month", "category"},
               {"expense_cents", "expense_count"},
               expenseFeeds,
               "statement triggers noting changes, applied at commit on PostgreSQL; row triggers on SQLite",
               "money reports by category (money)"});
  r.push_back(
      {"property_month_expenses",
       "SELECT x.property_id, x.expense_month, SUM(x.cents)::bigint, COUNT(*)::bigint, EXISTS (SELECT 1" TB_KEPT_MATCHED_INCOME
       " AND t.property_id = x.property_id AND to_char(tx.txn_date::date, 'YYYY-MM') = x.expense_month) FROM (" +
           expenseLines("") + ") x GROUP BY x.property_id, x.expense_month",
       {"property_id", "expense_month"},
       {"expense_cents", "expense_count", "with_income"},
       incomeFeeds(expenseFeeds),
       "as owner_month_expenses; with_income follows property_month_income",
       "money reports by property (money)"});

  r.push_back(
      {"owner_console_counts",
       "SELECT (SELECT COUNT(*) FROM properties p WHERE p.owner_id = $1::uuid AND (p.landlord_contact_id IS NOT NULL "
       "OR p.is_pm_managed)), COUNT(w.property_id), COALESCE(SUM(CASE WHEN w.weekly > 0 THEN 1 ELSE 0 END), 0), "
       "COALESCE(SUM(CASE WHEN w.weekly > 0 THEN w.weekly ELSE 0 END), 0), COUNT(DISTINCT w.property_id) FROM ("
       "SELECT t.property_id, COALESCE((SELECT COALESCE(r.weekly_rent_cents, 0) FROM rent_schedule r WHERE r.owner_id = "
       "t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0) AS weekly "
       "FROM tenancies t WHERE t.owner_id = $1::uuid AND t.end_date IS NULL AND t.property_id IS NOT NULL) w",
       {},
       {"managed_properties", "open_tenancies", "open_with_rent", "open_weekly_cents", "open_properties"},
       {"properties(owner_id, landlord_contact_id, is_pm_managed)", "tenancies(owner_id, property_id, end_date)",
        "rent_schedule(owner_id, property_id, effective_date, weekly_rent_cents)"},
       "triggers on properties and tenancy_arrears_watch (its open-ended rows and their latest weekly rent)",
       "the property manager's console, overview and rent roll (handler/pm, handler/tenancies)"});

  // Listed with what feeds them; their definitions are not registered yet.
  auto listed = [&](std::string table, std::vector<std::string> feeds, std::string readBy) {
    r.push_back({std::move(table), "", {}, {}, std::move(feeds), "triggers (see the migrations)", std::move(readBy)});
  };
  listed(
      "tenancy_arrears_watch",
      {"tenancies(id, owner_id, property_id, start_date, end_date, arrears_from, activated_at)",
       "rent_schedule(owner_id, property_id, effective_date, weekly_rent_cents, payment_frequency, rent_cents_per_period)",
       "tenancy_payment_totals(tenancy_id, owner_id, paid_cents)"},
      "arrears lists (handler/dashboard, handler/pm, handler/tenancies, rent)");
  listed(
      "owner_reconciliation_stale",
      {"properties(id, owner_id, address_line1, city, country, state)",
       "tenancies(id, owner_id, property_id, start_date, end_date, arrears_from)",
       "rent_schedule(owner_id, property_id, effective_date, weekly_rent_cents, payment_frequency, rent_cents_per_period)",
       "tenancy_payment_totals(tenancy_id, owner_id, paid_cents)",
       "tenancy_income_since_start(tenancy_id, owner_id, income_cents)"},
      "reconciliation (handler/money)");
  listed(
      "owner_current_tenancy_steps",
      {"properties(id, owner_id, capital_value_cents, hh_*_compliant)",
       "tenancies(id, owner_id, property_id, start_date, end_date, bond_amount_cents, bond_lodged, auto_reminders_enabled)",
       "rent_schedule(id, owner_id, property_id, effective_date, weekly_rent_cents, rent_cents_per_period, payment_frequency)"},
      "dashboard (handler/dashboard)");
  listed(
      "property_current_tenancy_steps",
      {"properties(id, owner_id, capital_value_cents, hh_*_compliant)",
       "tenancies(id, owner_id, property_id, start_date, end_date, bond_amount_cents, bond_lodged, auto_reminders_enabled)",
       "rent_schedule(id, owner_id, property_id, effective_date, weekly_rent_cents, rent_cents_per_period, payment_frequency)"},
      "dashboard (handler/dashboard)");
  listed("owner_contact_property_counts",
         {"properties(owner_id, landlord_contact_id)",
          "tenancy_arrears_watch(owner_id, property_id, end_date, rent_positive)"},
         "property manager console (handler/pm)");
  listed(
      "owner_rent_in_force_changes",
      {"rent_schedule(id, owner_id, property_id, effective_date, weekly_rent_cents, rent_cents_per_period, payment_frequency)"},
      "rent (rent)");
  listed("rent_cohort_lets",
         {"properties(id, owner_id, city, property_type, bedrooms)",
          "rent_schedule(property_id, owner_id, effective_date)", "tenancies(property_id, owner_id, end_date)"},
         "property pages (handler/properties)");
  listed("rent_cohort_days", {"rent_cohort_lets"}, "property pages (handler/properties)");
  listed("agent_listed_delegations",
         {"pm_property_agents(id, property_id, agent_owner_id, granted_by, owner_id, ended_at)",
          "pm_property_assignments(property_id, pm_owner_id, ended_at)",
          "properties(id, owner_id, address_line1, city)"},
         "agents (handler/agent)");
  listed("ledger_status_totals", {"transactions(id, owner_id, txn_date, amount_cents, match_status)"},
         "operator console, platform-wide (handler/admin)");
  listed("ledger_received_days",
         {"transactions(id, owner_id, txn_date, amount_cents, match_status)", "transaction_matches(transaction_id)"},
         "operator console, platform-wide (handler/admin)");
  listed("platform_tenancy_totals",
         {"properties", "tenancies(owner_id, property_id, end_date)",
          "rent_schedule(id, property_id, effective_date, weekly_rent_cents)"},
         "operator console, platform-wide (handler/admin)");
  listed("platform_tenancy_days",
         {"tenancies(owner_id, property_id, end_date)",
          "rent_schedule(id, property_id, effective_date, weekly_rent_cents)"},
         "operator console, platform-wide (handler/admin)");
  return r;
}

#undef TB_KEPT_MATCHED_INCOME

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
std::map<std::string, std::string> collect(store::Rows rows, size_t keys) {
  std::map<std::string, std::string> out;
  while (rows.Next()) {
    std::vector<std::string> k, v;
    bool empty = true;
    const int n = static_cast<int>(rows.Columns().size());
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

std::string keptQuery(const Figure& f) {
  std::vector<std::string> cols = f.keys;
  cols.insert(cols.end(), f.figures.begin(), f.figures.end());
  std::string sel;
  for (const auto& c : cols) sel += (sel.empty() ? "" : ", ") + c;
  return "SELECT " + sel + " FROM " + f.table + " WHERE owner_id = $1::uuid";
}

}  // namespace

const std::vector<Figure>& Registry() {
  static const std::vector<Figure> r = makeRegistry();
  return r;
}

const Figure* Find(const std::string& table) {
  for (const auto& f : Registry())
    if (f.table == table) return &f;
  return nullptr;
}

std::vector<Difference> Check(store::Store& db, const Figure& f, const std::string& ownerID) {
  std::map<std::string, std::string> keptRows, workedRows;
  db.WithOwnerTx(ownerID, {store::Isolation::RepeatableRead, store::Access::ReadOnly}, [&](store::Querier& q) {
    keptRows = collect(q.Query(keptQuery(f), {ownerID}), f.keys.size());
    workedRows = collect(q.Query(f.definition, {ownerID}), f.keys.size());
  });
  std::vector<Difference> out;
  for (const auto& [k, v] : keptRows) {
    auto it = workedRows.find(k);
    if (it == workedRows.end()) out.push_back({f.table, ownerID, k, v, ""});
    else if (it->second != v) out.push_back({f.table, ownerID, k, v, it->second});
  }
  for (const auto& [k, v] : workedRows)
    if (!keptRows.count(k)) out.push_back({f.table, ownerID, k, "", v});
  return out;
}

void Rebuild(store::Store& db, const Figure& f, const std::string& ownerID) {
  std::vector<std::string> cols = f.keys;
  cols.insert(cols.end(), f.figures.begin(), f.figures.end());
  cols.push_back("owner_id");
  const std::string insert =
      "INSERT INTO " + f.table + " (" + join(cols, ", ") + ") SELECT w.*, $1::uuid FROM (" + f.definition + ") w";
  db.WithOwner(ownerID, [&](store::Querier& q) {
    q.Exec("DELETE FROM " + f.table + " WHERE owner_id = $1::uuid", {ownerID});
    q.Exec(insert, {ownerID});
  });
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

}  // namespace kept
