// The owner's expense lines of a period, three statements in the owner's scope (one per source), and
// their sums in one statement each, all from the same conditions (the sums read the whole months of
// the hand-entered and bank lines from the sums the database keeps of them by month and category,
// and by property and month).
#include "money/expenses.h"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <tuple>

#include <fmt/format.h>

#include "runtime/text_map.h"

namespace money {
namespace {

template <class Fn>
void step(const char* what, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("money: expenses: ") + what + ": " + e.what());
  }
}

jurisdiction::TimePoint startOfDay(const jurisdiction::Zone& zone, const std::string& iso) {
  int y = 0;
  unsigned m = 0, d = 0;
  if (iso.size() < 10 || std::sscanf(iso.c_str(), "%4d-%2u-%2u", &y, &m, &d) != 3)
    throw std::invalid_argument("money: expenses: bad date " + iso);
  return zone.StartOf(std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d});
}

// What makes a row of each source one of the owner's expense lines of a period, written once for
// the walk over the lines and the sums by month: the source's table joined to the owner's property,
// its conditions, its cost and the local day it counts on. $1 is the owner; `first` and `next` are
// the placeholders of the period's bounds (its local days for hand-entered and bank lines, the
// instants that start them for completed jobs); `zone` the placeholder of the owner's zone name.
struct SourceSQL {
  std::string rows;      // "FROM ... WHERE ..."
  std::string lines;     // the same rows before the join to the property: "FROM <table> WHERE ..."
  std::string property;  // the line's property column, which the join matches to one of the owner's
  std::string day;       // the line's local day as "YYYY-MM-DD" text
  std::string cents;     // the line's cost, above 0 for a cost
  std::string key;       // what a day's lines share: the date column itself where there is one, so
                         // that lines summed by day come in the order of the index that holds them
  std::string category;  // the line's stored category key ("maintenance" for a completed job)
};

// A source's parts: its table under its alias, its property and owner columns, its conditions.
SourceSQL sourceOf(std::string_view table, std::string_view alias, std::string_view property, std::string where,
                   std::string day, std::string cents, std::string key, std::string category) {
  SourceSQL s;
  s.lines = fmt::format("FROM {} {} WHERE {}", table, alias, where);
  s.rows = fmt::format("FROM {0} {1} JOIN properties p ON p.id = {1}.{2} AND p.owner_id = {1}.owner_id WHERE {3}",
                       table, alias, property, where);
  s.property = fmt::format("{}.{}", alias, property);
  s.day = std::move(day);
  s.cents = std::move(cents);
  s.key = std::move(key);
  s.category = std::move(category);
  return s;
}

SourceSQL sourceSQL(ExpenseSource source, std::string_view first, std::string_view next, std::string_view zone) {
  switch (source) {
    case ExpenseSource::Entered:
      return sourceOf("expenses", "e", "property_id",
                      fmt::format("e.owner_id = $1::uuid AND e.expense_date >= {}::date AND e.expense_date < {}::date",
                                  first, next),
                      "e.expense_date::text", "e.amount_cents", "e.expense_date", "COALESCE(e.category, '')");
    case ExpenseSource::Bank:
      // A debit is stored below 0 and a recorded mileage claim above it: the cost is the size either way.
      return sourceOf(
          "transactions", "t", "expense_property_id",
          fmt::format("t.owner_id = $1::uuid AND t.match_status = 'expense' AND "
                      "COALESCE(t.expense_category, '') <> '' AND t.txn_date >= {}::date AND t.txn_date < {}::date",
                      first, next),
          "t.txn_date::text", "ABS(t.amount_cents)", "t.txn_date", "t.expense_category");
    case ExpenseSource::Maintenance:
      // A completed job counts on its local day in the owner's zone.
      return sourceOf("maintenance_requests", "m", "property_id",
                      fmt::format("m.owner_id = $1::uuid AND m.status = 'completed' AND m.actual_cost_cents > 0 "
                                  "AND m.completed_at >= {}::timestamptz AND m.completed_at < {}::timestamptz",
                                  first, next),
                      fmt::format("to_char(m.completed_at AT TIME ZONE {}, 'YYYY-MM-DD')", zone), "m.actual_cost_cents",
                      fmt::format("to_char(m.completed_at AT TIME ZONE {}, 'YYYY-MM-DD')", zone), "'maintenance'");
  }
  throw std::logic_error("money: expenses: unknown source");
}

// The day of the month of a "YYYY-MM-DD" day, and the first day of the month after its month.
unsigned dayOfMonth(const std::string& iso) {
  int y = 0;
  unsigned m = 0, d = 0;
  if (iso.size() < 10 || std::sscanf(iso.c_str(), "%4d-%2u-%2u", &y, &m, &d) != 3)
    throw std::invalid_argument("money: expenses: bad date " + iso);
  return d;
}

std::string nextMonthStart(const std::string& iso) {
  int y = 0;
  unsigned m = 0, d = 0;
  if (iso.size() < 10 || std::sscanf(iso.c_str(), "%4d-%2u-%2u", &y, &m, &d) != 3)
    throw std::invalid_argument("money: expenses: bad date " + iso);
  return m == 12 ? fmt::format("{:04d}-01-01", y + 1) : fmt::format("{:04d}-{:02d}-01", y, m + 1);
}

// The bounds of a period as each source takes them: its local days, then the instants that start them.
std::vector<store::Arg> periodArgs(store::Querier& q, const ExpensePeriod& period) {
  return {q.OwnerID(),
          period.First,
          period.Next,
          startOfDay(period.Zone, period.First),
          startOfDay(period.Zone, period.Next),
          std::string(period.Zone.Name())};
}

// How a period cuts the months its kept sums are read for: at its start (its first day is not a
// month's first), at its end (the day after it is not a month's first), both or neither.
enum Cut { None = 0, Start = 1, End = 2 };

// One statement for each way a period cuts its months: the kept rows of its whole months, the lines
// of the days of a month it cuts (the hand-entered and bank lines, whose whole months are kept) and
// the completed jobs of the whole period, joined by UNION ALL and wrapped by outer; zone is the
// placeholder of the owner's zone (a statement that reads no local day need not bind it). The cut's
// arguments start at $base (see cutArgs): kept(from, to) reads the whole months [from, to) as
// placeholders, and must read nothing of an empty period ($2 not before $3); line(s) reads a
// source's lines. PostgreSQL plans a part it need not read as dearly as one it reads, and the
// fewer parts, the sooner it keeps one plan for all requests: so a statement reads the lines of
// the cut months only.
template <class Kept, class Line, class Outer>
std::array<std::string, 4> cutStatements(int base, const std::string& zone, Kept kept, Line line, Outer outer) {
  const auto at = [&](int n) { return "$" + std::to_string(base + n); };
  std::array<std::string, 4> out;
  for (int cut = 0; cut < 4; ++cut) {
    std::string parts = kept(at(0), at(1));
    std::vector<std::tuple<ExpenseSource, std::string, std::string>> sources;
    if (cut & Start)
      sources.insert(sources.end(), {{ExpenseSource::Entered, "$2", at(2)}, {ExpenseSource::Bank, "$2", at(2)}});
    // The end's bound follows the start's when there is one.
    const std::string end = cut & Start ? at(3) : at(2);
    if (cut & End)
      sources.insert(sources.end(), {{ExpenseSource::Entered, end, "$3"}, {ExpenseSource::Bank, end, "$3"}});
    sources.emplace_back(ExpenseSource::Maintenance, "$4", "$5");
    for (const auto& [source, first, next] : sources)
      parts += " UNION ALL " + line(sourceSQL(source, first, next, zone));
    out[size_t(cut)] = outer(parts);
  }
  return out;
}

// Appends a period's cut arguments (from $base of cutStatements): the first whole month and the one
// after the last ("YYYY-MM"), then the first day of the first whole month when the period cuts its
// start, then the first day of the month that holds its last day when it cuts its end. Returns the
// cut.
int cutArgs(const ExpensePeriod& period, std::vector<store::Arg>& args) {
  // The first whole month starts on the period's first day or the first of the month after it;
  // the whole months end on the day after the period or the first of that day's month.
  const std::string firstWhole = dayOfMonth(period.First) == 1 ? period.First : nextMonthStart(period.First);
  const std::string nextWhole = dayOfMonth(period.Next) == 1 ? period.Next : period.Next.substr(0, 8) + "01";
  int cut = None;
  if (firstWhole < nextWhole) {
    args.insert(args.end(), {firstWhole.substr(0, 7), nextWhole.substr(0, 7)});
    if (firstWhole != period.First) {
      cut |= Start;
      args.emplace_back(firstWhole);
    }
    if (nextWhole != period.Next) {
      cut |= End;
      args.emplace_back(nextWhole);
    }
  } else {
    // No whole month: every line is read as the days of a cut month, the kept rows none.
    cut = Start;
    args.insert(args.end(), {std::string(), std::string(), period.Next});
  }
  return cut;
}

// The kept rows of the property months of the whole months [from, to) of a non-empty period, with
// the given columns.
std::string keptPropertyMonths(const std::string& columns, const std::string& from, const std::string& to) {
  return "SELECT " + columns +
         " FROM property_month_expenses o WHERE o.owner_id = $1::uuid AND $2::date < $3::date "
         "AND o.expense_month >= " +
         from + "::text AND o.expense_month < " + to + "::text AND o.expense_count > 0";
}

// The owner's kept expense totals of the whole months [from, to) of a non-empty period, one row
// (month, cents) per month with a line: the sums of its rows by category and by whether the
// property is managed for a landlord (owner_month_category_expenses, every property's hand-entered
// and bank lines; a few dozen rows a month).
std::string keptMonths(const std::string& from, const std::string& to) {
  return "SELECT o.expense_month AS month, SUM(o.expense_cents)::bigint AS cents FROM owner_month_category_expenses o "
         "WHERE o.owner_id = $1::uuid AND $2::date < $3::date AND o.expense_month >= " +
         from + "::text AND o.expense_month < " + to + "::text AND o.expense_count > 0 GROUP BY o.expense_month";
}

}  // namespace

namespace {

// A "YYYY-MM-DD" day as a date literal of a statement's text.
std::string dateLiteral(const std::string& day) {
  bool ok = day.size() == 10 && day[4] == '-' && day[7] == '-';
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) ok = ok && day[i] >= '0' && day[i] <= '9';
  if (!ok) throw std::invalid_argument("money: expenses: bad date " + day);
  return "'" + day + "'";
}

// Of given properties (ids: the parameter of their ids) or of the owner's own (no ids), each
// property's lines are read from it (CROSS JOIN keeps SQLite to that order: the properties, then
// each one's lines of the period by an index by property), not the owner's every line of the period
// with each looked for among the properties.
std::string linesOfProperties(const SourceSQL& s, const char* ids) {
  const std::string alias = s.property.substr(0, s.property.find('.'));
  return "FROM properties p CROSS JOIN " + s.lines.substr(5) + " AND " + s.property + " = p.id AND " + alias +
         ".owner_id = p.owner_id AND p.owner_id = $1::uuid AND " +
         (ids ? "p.id = ANY(" + std::string(ids) + "::uuid[])" : std::string("p.landlord_contact_id IS NULL"));
}

// forEachExpense's three statements: of every property, or of the properties the owner does not
// manage for a landlord.
struct ExpenseWalk {
  std::string entered, bank, jobs;
};
enum class Walked { All, Own };

ExpenseWalk expenseWalk(Walked walked) {
  const auto rows = [&](const SourceSQL& s) { return walked == Walked::All ? s.rows : linesOfProperties(s, nullptr); };
  ExpenseWalk w;
  auto e = sourceSQL(ExpenseSource::Entered, "$2", "$3", "");
  w.entered = "SELECT e.id::text, " + e.day +
              ", p.id::text, COALESCE(p.address_line1, ''), COALESCE(p.city, ''), "
              "COALESCE(e.category, ''), COALESCE(e.description, ''), " +
              e.cents + " " + rows(e) + " ORDER BY e.expense_date, e.id";
  auto b = sourceSQL(ExpenseSource::Bank, "$2", "$3", "");
  w.bank = "SELECT t.id::text, " + b.day +
           ", p.id::text, COALESCE(p.address_line1, ''), COALESCE(p.city, ''), "
           "t.expense_category, COALESCE(t.description, ''), " +
           b.cents + " " + rows(b) + " ORDER BY t.txn_date, t.id";
  auto m = sourceSQL(ExpenseSource::Maintenance, "$2", "$3", "$4");
  w.jobs = "SELECT m.id::text, " + m.day +
           ", p.id::text, COALESCE(p.address_line1, ''), COALESCE(p.city, ''), "
           "COALESCE(m.title, ''), " +
           m.cents + " " + rows(m) + " ORDER BY m.completed_at, m.id";
  return w;
}

// forEachExpenseSumOf's statements: the hand-entered and bank lines of the period from first up to
// before next (written into the text), $1 the owner and $2 the properties' ids; the completed jobs,
// whose instants are bound ($2, $3), with the ids $4.
struct ExpenseSums {
  std::string entered, bank, jobs;
};

ExpenseSums expenseSums(const std::string& first, const std::string& next) {
  const std::string from = dateLiteral(first), to = dateLiteral(next);
  ExpenseSums w;
  for (auto [source, out] : {std::pair{ExpenseSource::Entered, &w.entered}, std::pair{ExpenseSource::Bank, &w.bank}}) {
    const SourceSQL s = sourceSQL(source, from, to, "");
    *out = "SELECT p.id::text, " + s.category + ", SUM(" + s.cents + ")::bigint " + linesOfProperties(s, "$2") +
           " GROUP BY p.id, " + s.category;
  }
  const SourceSQL m = sourceSQL(ExpenseSource::Maintenance, "$2", "$3", "");
  w.jobs = "SELECT p.id::text, SUM(" + m.cents + ")::bigint " + linesOfProperties(m, "$4") + " GROUP BY p.id";
  return w;
}

void walkExpenses(store::Querier& q, const ExpensePeriod& period, Walked walked,
                  const std::function<void(const ExpenseLine&)>& fn) {
  static const ExpenseWalk all = expenseWalk(Walked::All), own = expenseWalk(Walked::Own);
  const ExpenseWalk& w = walked == Walked::Own ? own : all;
  auto a = periodArgs(q, period);
  std::vector<store::Arg> lines{a[0], a[1], a[2]}, jobs{a[0], a[3], a[4], a[5]};
  ExpenseLine l;
  step("entered", [&] {
    l.Source = ExpenseSource::Entered;
    auto rows = q.Query(w.entered, lines);
    while (rows.Next()) {
      rows.Scan(l.ID, l.Date, l.PropertyID, l.AddressLine1, l.City, l.Category, l.Description, l.Cents);
      fn(l);
    }
  });
  step("bank lines", [&] {
    l.Source = ExpenseSource::Bank;
    auto rows = q.Query(w.bank, lines);
    while (rows.Next()) {
      rows.Scan(l.ID, l.Date, l.PropertyID, l.AddressLine1, l.City, l.Category, l.Description, l.Cents);
      fn(l);
    }
  });
  step("completed jobs", [&] {
    l.Source = ExpenseSource::Maintenance;
    l.Category = "maintenance";
    auto rows = q.Query(w.jobs, jobs);
    while (rows.Next()) {
      rows.Scan(l.ID, l.Date, l.PropertyID, l.AddressLine1, l.City, l.Description, l.Cents);
      fn(l);
    }
  });
}

}  // namespace

void forEachExpense(store::Querier& q, const ExpensePeriod& period, const std::function<void(const ExpenseLine&)>& fn) {
  walkExpenses(q, period, Walked::All, fn);
}

void forEachOwnExpense(store::Querier& q, const ExpensePeriod& period,
                       const std::function<void(const ExpenseLine&)>& fn) {
  walkExpenses(q, period, Walked::Own, fn);
}

void forEachExpenseSumOf(store::Querier& q, const ExpensePeriod& period, const std::vector<std::string>& propertyIDs,
                         const std::function<void(const ExpenseSum&)>& fn) {
  if (propertyIDs.empty()) return;
  // The days are written into the lines' statements: with them bound, PostgreSQL's plan kept for
  // any days and properties read the owner's every line of the period and merged the properties
  // into them (a test's 4,000 lines for a page of 25 properties), where with them known it reads
  // each property's lines from the index by owner and property. A text per period.
  const ExpenseSums w = expenseSums(period.First, period.Next);
  const auto a = periodArgs(q, period);
  const std::vector<store::Arg> lines{a[0], propertyIDs}, jobs{a[0], a[3], a[4], propertyIDs};
  ExpenseSum e;
  for (auto [name, source, sql] : {std::tuple{"entered", ExpenseSource::Entered, &w.entered},
                                   std::tuple{"bank lines", ExpenseSource::Bank, &w.bank}})
    step(name, [&] {
      e.Source = source;
      auto rows = q.Query(*sql, lines);
      while (rows.Next()) {
        rows.Scan(e.PropertyID, e.Category, e.Cents);
        fn(e);
      }
    });
  step("completed jobs", [&] {
    e.Source = ExpenseSource::Maintenance;
    e.Category = "maintenance";
    auto rows = q.Query(w.jobs, jobs);
    while (rows.Next()) {
      rows.Scan(e.PropertyID, e.Cents);
      fn(e);
    }
  });
}

std::string enteredExpensesOfSQL(const std::string& first, const std::string& next) {
  return expenseSums(first, next).entered;
}

std::vector<ExpenseCategory> expensesByCategory(store::Querier& q, const ExpensePeriod& period) {
  // The whole months of the period are the owner's kept rows by month and category
  // (owner_month_category_expenses) of the properties the owner does not manage for a landlord;
  // the days of a month the period cuts and the completed jobs of the whole period are read from
  // the lines of those properties (read once, not joined line by line) and summed by category.
  // Then all by category.
  static const auto sqls = cutStatements(
      6, "",
      [](const std::string& from, const std::string& to) {
        return "SELECT o.category AS category, o.expense_cents::bigint AS cents FROM owner_month_category_expenses o "
               "WHERE o.owner_id = $1::uuid AND NOT o.for_landlord AND $2::date < $3::date AND o.expense_month >= " +
               from + "::text AND o.expense_month < " + to + "::text";
      },
      [](const SourceSQL& s) {
        return "SELECT " + s.category + " AS category, SUM(" + s.cents + ")::bigint AS cents " + s.lines + " AND " +
               s.property +
               " IN (SELECT p.id FROM properties p WHERE p.owner_id = $1::uuid AND "
               "p.landlord_contact_id IS NULL)" +
               // The completed jobs' one constant key needs no group (PostgreSQL refuses one by a text constant).
               (s.category.front() == '\'' ? std::string(" HAVING COUNT(*) > 0") : " GROUP BY " + s.category);
      },
      [](const std::string& parts) {
        return "SELECT x.category, SUM(x.cents)::bigint FROM (" + parts + ") x GROUP BY x.category ORDER BY x.category";
      });
  std::vector<ExpenseCategory> out;
  step("by category", [&] {
    auto args = periodArgs(q, period);
    args.pop_back();  // the zone: no local day is read here
    const int cut = cutArgs(period, args);
    auto rows = q.Query(sqls[size_t(cut)], args);
    while (rows.Next()) {
      auto& c = out.emplace_back();
      rows.Scan(c.Category, c.Cents);
    }
  });
  return out;
}

std::vector<ExpensePropertyCategory> expensesByPropertyCategory(store::Querier& q, const ExpensePeriod& period) {
  // forEachExpense's lines of each source, only their property, category and cost, read from the
  // sources' own indexes by owner and day and summed here by property, category and source, in one
  // pass whatever the number of lines. Summed in the database (a GROUP BY over the lines joined to
  // their property), SQLite looked each line's property up and sorted the lines to group them: at
  // 2,000 properties 6.6 times the time of 500 for 4 times the lines. The caller keeps the
  // properties it names.
  static const std::string sql = [] {
    std::string parts;
    for (const auto source : {ExpenseSource::Entered, ExpenseSource::Bank, ExpenseSource::Maintenance}) {
      const bool job = source == ExpenseSource::Maintenance;
      const SourceSQL s = job ? sourceSQL(source, "$4", "$5", "") : sourceSQL(source, "$2", "$3", "");
      if (!parts.empty()) parts += " UNION ALL ";
      parts += "SELECT " + s.property + "::text, " + s.category + ", " + (job ? "1" : "0") + ", " + s.cents +
               "::bigint " + s.lines + " AND " + s.property + " IS NOT NULL";
    }
    return parts;
  }();
  std::vector<ExpensePropertyCategory> out;
  step("by property and category", [&] {
    auto args = periodArgs(q, period);
    args.pop_back();  // the zone: no local day is read here
    // Each sum's place in out by its property, category and source, as one text.
    runtime::TextMap<size_t> at;
    std::string property, category, key;
    int job = 0;
    std::int64_t cents = 0;
    auto rows = q.Query(sql, args);
    while (rows.Next()) {
      rows.Scan(property, category, job, cents);
      key.assign(property).append(1, '\x1f').append(category).append(1, job != 0 ? 'j' : 'l');
      auto it = at.find(std::string_view(key));
      if (it == at.end()) {
        it = at.emplace(key, out.size()).first;
        out.push_back({property, category, job != 0, 0});
      }
      out[it->second].Cents += cents;
    }
  });
  return out;
}

void forEachExpenseCost(store::Querier& q, const ExpensePeriod& period,
                        const std::function<void(const ExpenseCost&)>& fn) {
  // forEachExpense's statements and order, reading the property, the day and the cost of each line.
  static const std::string entered = [] {
    auto s = sourceSQL(ExpenseSource::Entered, "$2", "$3", "");
    return "SELECT p.id::text, COALESCE(p.address_line1, ''), " + s.day + ", " + s.cents + " " + s.rows +
           " ORDER BY e.expense_date, e.id";
  }();
  static const std::string bank = [] {
    auto s = sourceSQL(ExpenseSource::Bank, "$2", "$3", "");
    return "SELECT p.id::text, COALESCE(p.address_line1, ''), " + s.day + ", " + s.cents + " " + s.rows +
           " ORDER BY t.txn_date, t.id";
  }();
  static const std::string jobs = [] {
    auto s = sourceSQL(ExpenseSource::Maintenance, "$2", "$3", "$4");
    return "SELECT p.id::text, COALESCE(p.address_line1, ''), " + s.day + ", " + s.cents + " " + s.rows +
           " ORDER BY m.completed_at, m.id";
  }();
  const auto all = periodArgs(q, period);
  std::string_view property, address, day;
  ExpenseCost c;
  auto walk = [&](const std::string& sql, std::vector<store::Arg> args) {
    auto rows = q.Query(sql, args);
    while (rows.Next()) {
      rows.Scan(property, address, day, c.Cents);
      c.PropertyID = property;
      c.AddressLine1 = address;
      c.Date = day;
      fn(c);
    }
  };
  step("entered", [&] { walk(entered, {all[0], all[1], all[2]}); });
  step("bank lines", [&] { walk(bank, {all[0], all[1], all[2]}); });
  step("completed jobs", [&] { walk(jobs, {all[0], all[3], all[4], all[5]}); });
}

std::vector<ExpenseMonth> expensesByMonth(store::Querier& q, const ExpensePeriod& period) {
  // The whole months of the period are the owner's kept month totals of the hand-entered and bank
  // lines (keptMonths); the days of a month the period cuts are those lines read and summed by day;
  // the completed jobs of the whole period are read and summed by day. Then all by month.
  static const auto sqls = cutStatements(
      7, "$6", [](const std::string& from, const std::string& to) { return keptMonths(from, to); },
      // Summed by day first (in index order, with no sort of the lines), then by month.
      [](const SourceSQL& s) {
        return "SELECT SUBSTRING(" + s.day + " FROM 1 FOR 7) AS month, SUM(" + s.cents + ")::bigint AS cents " +
               s.rows + " GROUP BY " + s.key;
      },
      [](const std::string& parts) {
        return "SELECT x.month, SUM(x.cents)::bigint FROM (" + parts + ") x GROUP BY x.month ORDER BY x.month";
      });
  auto args = periodArgs(q, period);
  const int cut = cutArgs(period, args);
  std::vector<ExpenseMonth> out;
  step("by month", [&] {
    auto rows = q.Query(sqls[size_t(cut)], args);
    while (rows.Next()) {
      auto& m = out.emplace_back();
      rows.Scan(m.Month, m.Cents);
    }
  });
  return out;
}

store::OwnedStatement expensesByPropertyStatement(store::Querier& q, const ExpensePeriod& period) {
  // The whole months from the kept rows per property and month, which are always of the owner's
  // properties; the cut months' lines and the completed jobs joined to the owner's property and
  // summed by it; then all by property.
  static const auto sqls = cutStatements(
      6, "",
      [](const std::string& from, const std::string& to) {
        return keptPropertyMonths("o.property_id AS pid, o.expense_cents::bigint AS cents", from, to);
      },
      [](const SourceSQL& s) {
        return "SELECT p.id AS pid, SUM(" + s.cents + ")::bigint AS cents " + s.rows + " GROUP BY p.id";
      },
      [](const std::string& parts) {
        return "SELECT x.pid::text, SUM(x.cents)::bigint FROM (" + parts + ") x GROUP BY x.pid";
      });
  auto args = periodArgs(q, period);
  args.pop_back();  // the zone: no local day is read here
  const int cut = cutArgs(period, args);
  return {sqls[size_t(cut)], std::move(args)};
}

std::vector<ExpenseProperty> expensesByProperty(store::Querier& q, const ExpensePeriod& period) {
  std::vector<ExpenseProperty> out;
  step("by property", [&] {
    const store::OwnedStatement st = expensesByPropertyStatement(q, period);
    auto rows = q.Query(st.sql, st.args);
    while (rows.Next()) {
      auto& p = out.emplace_back();
      rows.Scan(p.PropertyID, p.Cents);
    }
  });
  return out;
}

ExpenseCostSummary expenseCostSummary(store::Querier& q, const ExpensePeriod& period) {
  // The period's property months with costs (the kept rows of its whole months, the lines of a
  // month it cuts and the completed jobs, each with its property and month), each with whether the
  // owner has kept income for that property and month (a property_month_income row). The
  // property-months left without income are counted once each. A kept month row belongs to a
  // property of its owner; a line counts when it has income or its property is one of the owner's.
  // ($7, $8: the period's first month and the one after its last; $9, $10: its whole months'.)
  // The whole months' cost is read from the owner's kept month totals (keptMonths, the sums of the
  // same lines as its property months), and how many of their property months have no income from
  // the owner's kept month counts (owner_month_cost_rows: per month, the kept property months with
  // costs and those of them with a kept income row; n, a row of the owner's months whatever the
  // portfolio's size, where looking up each property month's income read 7,500 a tax year at
  // 2,000 properties). A line's property month (k = 0, looked up by its key) is counted once among
  // the lines, and not when a kept row already counts it (dup: a completed job in a whole month
  // without income; a line's month with income is not counted anyway).
  static const auto sqls = cutStatements(
      9, "$6",
      [](const std::string& from, const std::string& to) {
        return "SELECT NULL::uuid AS pid, NULL::text AS month, 0::bigint AS cents, TRUE AS income, 1 AS k, FALSE AS "
               "dup, SUM(c.cost_rows - c.income_rows)::bigint AS n FROM owner_month_cost_rows c WHERE c.owner_id = "
               "$1::uuid AND $2::date < $3::date AND c.expense_month >= " +
               from + "::text AND c.expense_month < " + to +
               "::text UNION ALL SELECT NULL AS pid, NULL AS month, w.cents, TRUE AS income, 2 AS k, FALSE AS dup, "
               "0::bigint AS n FROM (" +
               keptMonths(from, to) + ") w";
      },
      [](const SourceSQL& s) {
        return "SELECT z.pid, z.month, z.cents, z.income, 0 AS k, EXISTS (SELECT 1 FROM property_month_expenses o "
               "WHERE o.owner_id = $1::uuid AND o.property_id = z.pid AND o.expense_month = z.month AND "
               "$2::date < $3::date AND o.expense_month >= $9::text AND o.expense_month < $10::text AND "
               "o.expense_count > 0) AS dup, 0::bigint AS n FROM (SELECT x.pid, x.month, x.cents, EXISTS (SELECT 1 FROM "
               "property_month_income pm WHERE pm.owner_id = $1::uuid AND pm.property_id = x.pid AND pm.income_month = "
               "x.month AND pm.income_month >= $7 AND pm.income_month < $8) AS income FROM (SELECT " +
               s.property + " AS pid, SUBSTRING(" + s.day + " FROM 1 FOR 7) AS month, " + s.cents +
               "::bigint AS cents " + s.lines + " AND " + s.property +
               " IS NOT NULL) x) z WHERE z.income OR EXISTS "
               "(SELECT 1 FROM properties p WHERE p.id = z.pid AND p.owner_id = $1::uuid)";
      },
      [](const std::string& parts) {
        return "SELECT COALESCE(SUM(y.cents), 0)::bigint, COALESCE(SUM(y.n), 0)::bigint + "
               "COUNT(DISTINCT CASE WHEN y.k = 0 AND NOT y.income AND NOT y.dup THEN y.pid::text || y.month END) FROM (" +
               parts + ") y";
      });
  ExpenseCostSummary out;
  step("summary", [&] {
    auto args = periodArgs(q, period);
    args.emplace_back(period.First.substr(0, 7));
    args.emplace_back(period.Next.substr(0, 7));
    const int cut = cutArgs(period, args);
    q.QueryRow(sqls[size_t(cut)], args).Scan(out.Cents, out.WithoutIncome);
  });
  return out;
}

std::vector<ExpensePropertyMonth> expensesByPropertyMonth(store::Querier& q, const ExpensePeriod& period,
                                                          const std::vector<std::string>& propertyIDs) {
  // The kept rows of the given properties' whole months, the lines of a month the period cuts and
  // the completed jobs, each of the given properties ($7) and joined to the owner's property. The
  // kept rows are read by property from the key (owner, property, month): the months are compared
  // as expressions, which no index serves, so that SQLite does not walk the owner's index by month
  // through every property's rows of the period (18,000 on a 2,000-property portfolio) to find a
  // page's.
  static const auto sqls = cutStatements(
      8, "$6",
      [](const std::string& from, const std::string& to) {
        return "SELECT o.property_id::text AS pid, o.expense_month AS month, o.expense_cents::bigint AS cents "
               "FROM property_month_expenses o WHERE o.owner_id = $1::uuid AND o.property_id = ANY($7::uuid[]) "
               "AND $2::date < $3::date AND o.expense_month || '' >= " +
               from + "::text AND o.expense_month || '' < " + to + "::text AND o.expense_count > 0";
      },
      [](const SourceSQL& s) {
        return "SELECT p.id::text AS pid, SUBSTRING(" + s.day + " FROM 1 FOR 7) AS month, " + s.cents +
               "::bigint AS cents " + s.rows + " AND " + s.property + " = ANY($7::uuid[])";
      },
      [](const std::string& parts) {
        return "SELECT x.pid, x.month, SUM(x.cents)::bigint FROM (" + parts + ") x GROUP BY x.pid, x.month";
      });
  std::vector<ExpensePropertyMonth> out;
  if (propertyIDs.empty()) return out;
  step("by property and month", [&] {
    auto args = periodArgs(q, period);
    args.emplace_back(propertyIDs);
    const int cut = cutArgs(period, args);
    auto rows = q.Query(sqls[size_t(cut)], args);
    while (rows.Next()) {
      auto& m = out.emplace_back();
      rows.Scan(m.PropertyID, m.Month, m.Cents);
    }
  });
  return out;
}

std::vector<ExpenseLine> ownerExpenses(store::Querier& q, const ExpensePeriod& period) {
  std::vector<ExpenseLine> out;
  forEachExpense(q, period, [&](const ExpenseLine& l) { out.push_back(l); });
  return out;
}

std::int64_t totalCents(const std::vector<ExpenseLine>& lines) {
  std::int64_t sum = 0;
  for (const auto& l : lines) sum += l.Cents;
  return sum;
}

std::string sourceKey(const ExpenseLine& line) {
  switch (line.Source) {
    case ExpenseSource::Entered: return "exp:" + line.ID;
    case ExpenseSource::Bank: return "txn:" + line.ID;
    case ExpenseSource::Maintenance: return "mnt:" + line.ID;
  }
  return line.ID;
}

}  // namespace money
