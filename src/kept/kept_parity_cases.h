// The feeding columns of every registered kept figure against the triggers of a migrated database:
// an update of each fed column must fire a trigger whose work reaches the figure's table (directly,
// through the functions it calls, or through the triggers of the tables it writes), on SQLite
// (sqlite_master) and on PostgreSQL (pg_trigger, pg_get_triggerdef, pg_proc).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kept/kept.h"
#include "store/store.h"

namespace keptparity {

struct Trigger {
  std::string name, table;
  // The events it fires on ("insert", "update", "delete") and, for an update, the columns named
  // after OF (none: every column).
  std::set<std::string> events;
  std::set<std::string> columns;
  std::string when;  // lower case
  std::string body;  // lower case: the statements, or the function it executes (PostgreSQL)
  std::string function;
};

inline std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Words, with punctuation apart: "update of a, b on t" -> update of a , b on t.
inline std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::string w;
  for (char c : text) {
    const bool ident = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
    if (ident) {
      w += c;
      continue;
    }
    if (!w.empty()) out.push_back(w), w.clear();
    if (!std::isspace(static_cast<unsigned char>(c))) out.push_back(std::string(1, c));
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

inline std::string unqualified(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

// The header of a trigger ("... AFTER UPDATE OF a, b OR DELETE ON t ..."): its events, columns and
// table.
inline void parseHeader(const std::string& header, Trigger& t) {
  const auto w = words(lower(header));
  size_t i = 0;
  while (i < w.size() && w[i] != "before" && w[i] != "after" && w[i] != "instead") ++i;
  if (i < w.size() && w[i] == "instead") ++i;  // INSTEAD OF
  ++i;
  for (; i < w.size() && w[i] != "on"; ++i) {
    if (w[i] == "insert" || w[i] == "delete" || w[i] == "update" || w[i] == "truncate") t.events.insert(w[i]);
    if (w[i] == "of")
      for (++i; i < w.size() && w[i] != "on" && w[i] != "or"; ++i)
        if (w[i] != ",") t.columns.insert(w[i]);
    if (i < w.size() && w[i] == "on") break;
  }
  if (i + 1 < w.size()) t.table = unqualified(w[i + 1]);
}

// The tables a body writes and the functions it calls, out of the names known.
struct Reach {
  std::set<std::string> writes, calls;
};

inline Reach scan(const std::string& body, const std::set<std::string>& tables,
                  const std::set<std::string>& functions) {
  Reach r;
  const auto w = words(body);
  for (size_t i = 0; i + 1 < w.size(); ++i) {
    std::string target;
    if (w[i] == "insert" && w[i + 1] == "into" && i + 2 < w.size()) target = w[i + 2];
    // SQLite's INSERT OR REPLACE INTO (or IGNORE, ...), and REPLACE INTO.
    else if (w[i] == "insert" && w[i + 1] == "or" && i + 4 < w.size() && w[i + 3] == "into") target = w[i + 4];
    else if (w[i] == "replace" && w[i + 1] == "into" && i + 2 < w.size()) target = w[i + 2];
    else if (w[i] == "update") target = w[i + 1] == "only" && i + 2 < w.size() ? w[i + 2] : w[i + 1];
    else if (w[i] == "delete" && w[i + 1] == "from" && i + 2 < w.size()) target = w[i + 2];
    target = unqualified(target);
    if (tables.count(target)) r.writes.insert(target);
    if (functions.count(unqualified(w[i])) && w[i + 1] == "(") r.calls.insert(unqualified(w[i]));
  }
  return r;
}

struct Schema {
  std::vector<Trigger> triggers;
  std::map<std::string, std::string> functions;  // name -> lower-case source
  std::map<std::string, std::string> views;      // name -> lower-case definition
  std::set<std::string> tables;
  std::map<std::string, std::set<std::string>> columns;  // table -> its columns
};

inline Schema readSQLite(store::Store& db) {
  Schema s;
  db.WithAdminRead([&](store::Querier& q) {
    auto tables = q.Query("SELECT name FROM sqlite_master WHERE type = 'table'");
    while (tables.Next()) s.tables.insert(lower(std::string(tables.Get(0).s)));
    auto cols =
        q.Query("SELECT m.name, c.name FROM sqlite_master m, pragma_table_info(m.name) c WHERE m.type = 'table'");
    while (cols.Next()) s.columns[lower(std::string(cols.Get(0).s))].insert(lower(std::string(cols.Get(1).s)));
    auto views = q.Query("SELECT name, sql FROM sqlite_master WHERE type = 'view'");
    while (views.Next()) s.views[std::string(views.Get(0).s)] = lower(std::string(views.Get(1).s));
    auto rows = q.Query("SELECT name, sql FROM sqlite_master WHERE type = 'trigger'");
    while (rows.Next()) {
      Trigger t;
      t.name = std::string(rows.Get(0).s);
      const std::string sql(rows.Get(1).s), low = lower(sql);
      // The header ends at the BEGIN of the body; a WHEN clause sits between the table and it.
      size_t begin = low.find("\nbegin");
      for (const char* b : {" begin\n", " begin ", "\nbegin\n", "\nbegin "}) begin = std::min(begin, low.find(b));
      if (begin == std::string::npos) begin = low.find("begin");
      const std::string header = sql.substr(0, begin);
      parseHeader(header, t);
      const size_t when = lower(header).find(" when ");
      if (when != std::string::npos) t.when = lower(header.substr(when));
      t.body = low.substr(begin);
      s.triggers.push_back(std::move(t));
    }
  });
  return s;
}

inline Schema readPostgres(store::Store& db) {
  Schema s;
  db.WithAdminRead([&](store::Querier& q) {
    auto tables = q.Query(
        "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = 'public' AND c.relkind IN ('r', 'p', 'u')");
    while (tables.Next()) s.tables.insert(std::string(tables.Get(0).s));
    auto cols = q.Query(
        "SELECT table_name::text, column_name::text FROM information_schema.columns WHERE table_schema = 'public'");
    while (cols.Next()) s.columns[std::string(cols.Get(0).s)].insert(std::string(cols.Get(1).s));
    auto fns = q.Query(
        "SELECT p.proname, p.prosrc FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
        "WHERE n.nspname = 'public'");
    while (fns.Next()) s.functions[std::string(fns.Get(0).s)] += lower(std::string(fns.Get(1).s)) + "\n";
    auto views = q.Query("SELECT viewname::text, definition FROM pg_views WHERE schemaname = 'public'");
    while (views.Next()) s.views[std::string(views.Get(0).s)] = lower(std::string(views.Get(1).s));
    auto rows = q.Query(
        "SELECT t.tgname, pg_get_triggerdef(t.oid), p.proname FROM pg_trigger t JOIN pg_proc p ON "
        "p.oid = t.tgfoid WHERE NOT t.tgisinternal");
    while (rows.Next()) {
      Trigger t;
      t.name = std::string(rows.Get(0).s);
      const std::string def(rows.Get(1).s), low = lower(def);
      t.function = std::string(rows.Get(2).s);
      parseHeader(def, t);
      const size_t when = low.find(" when (");
      const size_t exec = low.find(" execute ");
      if (when != std::string::npos && exec != std::string::npos && when < exec) t.when = low.substr(when, exec - when);
      t.body = s.functions.count(t.function) ? s.functions[t.function] : "";
      s.triggers.push_back(std::move(t));
    }
  });
  return s;
}

// The tables a trigger's work writes, following the functions it calls and the triggers of the
// tables it writes.
inline std::set<std::string> reached(const Schema& s, const Trigger& start) {
  std::set<std::string> tables, seenFns, seenTriggers;
  std::vector<const Trigger*> todo{&start};
  std::vector<std::string> fnTodo;
  std::set<std::string> fnNames;
  for (const auto& [n, _] : s.functions) fnNames.insert(n);
  // A write into a view reaches the work of its INSTEAD OF triggers (SQLite's kept_again_keys): of
  // those whose WHEN picks the rows by a figure's name (NEW.figure = 'name'), the ones whose name the
  // writing body puts in.
  std::set<std::string> targets = s.tables, views;
  for (const auto& [v, _] : s.views) targets.insert(lower(v)), views.insert(lower(v));
  const auto picked = [](const Trigger& t, const std::string& body) {
    static const std::string kPick = "new.figure = '";
    const size_t at = t.when.find(kPick);
    if (at == std::string::npos) return true;
    const size_t from = at + kPick.size(), end = t.when.find('\'', from);
    return body.find("'" + t.when.substr(from, end - from) + "'") != std::string::npos;
  };
  auto visitBody = [&](const std::string& body) {
    Reach r = scan(body, targets, fnNames);
    for (const auto& w : r.writes)
      if (tables.insert(w).second || views.count(w))
        for (const auto& t : s.triggers)
          if (t.table == w && (!views.count(w) || picked(t, body)) &&
              seenTriggers.insert(t.name + "@" + t.table).second)
            todo.push_back(&t);
    for (const auto& c : r.calls)
      if (seenFns.insert(c).second) fnTodo.push_back(c);
  };
  while (!todo.empty() || !fnTodo.empty()) {
    if (!todo.empty()) {
      const Trigger* t = todo.back();
      todo.pop_back();
      visitBody(t->body);
      continue;
    }
    const std::string f = fnTodo.back();
    fnTodo.pop_back();
    auto it = s.functions.find(f);
    if (it != s.functions.end()) visitBody(it->second);
  }
  return tables;
}

// Whether a trigger's own work (its body, and the functions it calls) names the column at all: an
// update it fires on but never reads (a statement trigger comparing its old and new rows' other
// columns) cannot follow the column's change.
inline bool namesColumn(const Schema& s, const Trigger& t, const std::string& column) {
  std::set<std::string> fnNames, seen;
  for (const auto& [n, _] : s.functions) fnNames.insert(n);
  std::vector<std::string> bodies{t.body + " " + t.when};
  while (!bodies.empty()) {
    const std::string body = bodies.back();
    bodies.pop_back();
    for (const auto& w : words(body))
      if (w == column ||
          (w.size() > column.size() && w.compare(w.size() - column.size() - 1, std::string::npos, "." + column) == 0))
        return true;
    for (const auto& c : scan(body, s.tables, fnNames).calls)
      if (seen.insert(c).second) bodies.push_back(s.functions.at(c));
  }
  return false;
}

// A WHEN clause that keeps only changes of some columns (OLD.x IS NOT NEW.x, OLD.x <> NEW.x, IS
// DISTINCT FROM) must name the column among them.
inline bool whenLetsThrough(const Trigger& t, const std::string& column) {
  const std::string& w = t.when;
  const bool filtersChanges = w.find("is not new.") != std::string::npos || w.find("<> new.") != std::string::npos ||
                              w.find("is distinct from") != std::string::npos;
  if (!filtersChanges) return true;
  const auto ws = words(w);
  return std::find(ws.begin(), ws.end(), "old." + column) != ws.end();
}

// The tables each trigger's work reaches, by trigger name and table.
using Reaches = std::map<std::string, std::set<std::string>>;

// Whether an update of table.column fires a trigger whose work reaches the figure's table (and,
// unless the figure is a mark, which a trigger sets whatever changed, reads the column).
inline bool fires(const Schema& s, Reaches& reach, const std::string& table, const std::string& column,
                  const std::string& figure, bool mark = false) {
  for (const auto& t : s.triggers) {
    if (t.table != table || !t.events.count("update")) continue;
    if (!t.columns.empty() && !t.columns.count(column)) continue;
    if (!whenLetsThrough(t, column) || (!mark && !namesColumn(s, t, column))) continue;
    const std::string key = t.name + "@" + t.table;
    if (!reach.count(key)) reach[key] = reached(s, t);
    if (reach[key].count(figure)) return true;
  }
  return false;
}

// "table(a, b)" -> table, {a, b}.
inline std::pair<std::string, std::vector<std::string>> feed(const std::string& f) {
  const size_t open = f.find('(');
  if (open == std::string::npos) return {f, {}};
  std::vector<std::string> cols;
  for (const auto& w : words(f.substr(open)))
    if (w != "(" && w != ")" && w != ",") cols.push_back(w);
  return {f.substr(0, open), cols};
}

// The tables a definition reads and, for each, the columns it reads, worked out from the
// definition's words against the database's own tables and columns: a known table's name is a table
// read (and the word after it, or after its AS, an alias of it); `alias.column` is read from the
// alias's tables; a bare word that is a column of a table read is read from each such table (more
// than it reads, never less), unless it names an output (after AS) or a function (before "(").
// Comments (the marks of work taken in steps) are no part of what the definition reads.
inline std::map<std::string, std::set<std::string>> reads(const Schema& s, std::string definition) {
  for (size_t at = definition.find("/*"); at != std::string::npos; at = definition.find("/*", at)) {
    const size_t close = definition.find("*/", at);
    definition.replace(at, close == std::string::npos ? std::string::npos : close + 2 - at, " ");
  }
  static const std::set<std::string> kWords = {"where",  "on",     "join",      "left",    "right",  "inner",
                                               "outer",  "cross",  "full",      "natural", "group",  "order",
                                               "by",     "and",    "or",        "not",     "union",  "all",
                                               "select", "as",     "using",     "limit",   "offset", "having",
                                               "window", "except", "intersect", "lateral", "from",   "filter"};
  const auto w = words(lower(definition));
  std::map<std::string, std::set<std::string>> out, aliases;
  for (size_t i = 0; i < w.size(); ++i) {
    if (!s.tables.count(w[i]) || (i + 1 < w.size() && w[i + 1] == "(")) continue;
    out[w[i]];
    aliases[w[i]].insert(w[i]);
    size_t a = i + 1;
    if (a < w.size() && w[a] == "as") ++a;
    if (a < w.size() && !kWords.count(w[a]) && !s.tables.count(w[a]) &&
        (std::isalpha(static_cast<unsigned char>(w[a][0])) || w[a][0] == '_'))
      aliases[w[a]].insert(w[i]);
  }
  for (size_t i = 0; i < w.size(); ++i) {
    if (i > 0 && w[i - 1] == "as") continue;
    if (i + 1 < w.size() && w[i + 1] == "(") continue;
    const size_t dot = w[i].find('.');
    if (dot != std::string::npos) {
      const std::string alias = w[i].substr(0, dot), col = w[i].substr(dot + 1);
      auto it = aliases.find(alias);
      if (it == aliases.end()) continue;
      for (const auto& t : it->second)
        if (s.columns.count(t) && s.columns.at(t).count(col)) out[t].insert(col);
      continue;
    }
    for (auto& [t, cols] : out)
      if (s.columns.count(t) && s.columns.at(t).count(w[i])) cols.insert(w[i]);
  }
  return out;
}

// Whether a write of the event on the table fires a trigger whose work reaches the figure's table.
inline bool firesOn(const Schema& s, Reaches& reach, const std::string& table, const std::string& event,
                    const std::string& figure) {
  for (const auto& t : s.triggers) {
    if (t.table != table || !t.events.count(event)) continue;
    const std::string key = t.name + "@" + t.table;
    if (!reach.count(key)) reach[key] = reached(s, t);
    if (reach[key].count(figure)) return true;
  }
  return false;
}

// One line for each way a figure's upkeep falls behind what it is worked from: a fed column whose
// update fires no upkeep of the figure; a table or column its definition reads that its feeds do not
// list; a table its definition reads whose insert or delete fires none; a column its definition
// reads whose update fires none. An id is read but never updated (no statement changes one), so its
// update is not asked for. Each line names the database, the figure, the table, the column and the
// write.
inline std::string faults(const Schema& s, const std::string& dbName,
                          const std::vector<kept::Figure>& registry = kept::Registry()) {
  std::string out;
  Reaches reach;
  for (const auto& t : s.triggers) reach[t.name + "@" + t.table] = reached(s, t);
  for (const auto& f : registry) {
    if (!s.tables.count(f.table)) {
      out += dbName + ": " + f.table + " is not a table\n";
      continue;
    }
    // A figure no trigger writes is worked by a job or on read, not kept by the database.
    bool kept = false;
    for (const auto& [_, tables] : reach) kept = kept || tables.count(f.table);
    if (!kept) continue;
    std::map<std::string, std::set<std::string>> fed;
    for (const auto& fd : f.feeds) {
      const auto [table, cols] = feed(fd);
      if (!s.tables.count(table)) out += dbName + ": " + f.table + " is fed by " + table + ", not a table\n";
      auto& into = fed[table];
      into.insert(cols.begin(), cols.end());
      for (const auto& c : cols) {
        if (!fires(s, reach, table, c, f.table, f.mark))
          out += dbName + ": " + f.table + ": an update of " + table + "." + c + " fires no upkeep\n";
      }
    }
    if (f.definition.empty()) continue;
    for (const auto& [table, cols] : reads(s, f.definition)) {
      if (table == f.table) continue;
      if (!fed.count(table)) out += dbName + ": " + f.table + " reads " + table + ", which its feeds do not list\n";
      for (const char* event : {"insert", "delete"})
        if (!firesOn(s, reach, table, event, f.table))
          out += dbName + ": " + f.table + ": " + (std::string(event) == "insert" ? "an insert in " : "a delete in ") +
                 table + " fires no upkeep\n";
      for (const auto& c : cols) {
        if (c == "id") continue;
        if (!fed[table].count(c))
          out += dbName + ": " + f.table + " reads " + table + "." + c + ", which its feeds do not list\n";
        if (!fed[table].count(c) && !fires(s, reach, table, c, f.table, f.mark))
          out += dbName + ": " + f.table + ": an update of " + table + "." + c + " fires no upkeep\n";
      }
    }
  }
  return out;
}

// A figure planted for the test only: the bank line counts, worked out as well from the lines'
// descriptions and from whether the owner has a property, which no upkeep of the counts follows.
// With `listed`, its feeds name what it reads, so only the upkeep is at fault.
inline kept::Figure plantedFigure(bool listed) {
  kept::Figure f = *kept::Find("owner_transaction_counts");
  f.definition =
      "SELECT COUNT(*) FILTER (WHERE match_status = 'unmatched'), COUNT(*) FROM transactions WHERE owner_id = "
      "$1::uuid AND COALESCE(description, '') <> '' AND EXISTS (SELECT 1 FROM properties p WHERE p.owner_id = "
      "$1::uuid)";
  if (listed) {
    f.feeds.push_back("transactions(description)");
    f.feeds.push_back("properties(owner_id)");
  }
  return f;
}

// What the check must report of the planted figure on a database.
inline std::string plantedFaults(const std::string& dbName, bool listed) {
  const std::string f = dbName + ": owner_transaction_counts";
  const std::string unlisted = listed ? "" : f + " reads properties, which its feeds do not list\n";
  const std::string owner = listed ? "" : f + " reads properties.owner_id, which its feeds do not list\n";
  const std::string description = listed ? "" : f + " reads transactions.description, which its feeds do not list\n";
  if (listed)
    return f + ": an update of transactions.description fires no upkeep\n" + f +
           ": an update of properties.owner_id fires no upkeep\n" + f + ": an insert in properties fires no upkeep\n" +
           f + ": a delete in properties fires no upkeep\n";
  return unlisted + f + ": an insert in properties fires no upkeep\n" + f +
         ": a delete in properties fires no upkeep\n" + owner + f +
         ": an update of properties.owner_id fires no upkeep\n" + description + f +
         ": an update of transactions.description fires no upkeep\n";
}

// What the derived check reports of the migrated databases that is known, each line with why: the
// parity test prints them and fails on any other line, and on a line here that no longer shows.
inline const std::vector<std::pair<std::string, const char*>>& KnownGaps() {
  // Not a gap: an insert of a row that no row of the tables the figure is worked from names yet (a
  // new tenancy has no matches, a new property no tenancies, expenses, delegations or inspections,
  // a new bank line no match); the rows that name it come after it and fire their own upkeep.
  static const char* const kNewParent = "a new row no other row names yet";
  // Not a gap: the search index's definition joins a table of constants that its migration writes
  // and no statement of the application changes.
  static const char* const kConstants = "a table of constants no write changes";
  static const std::vector<std::pair<std::string, const char*>> kGaps = {
      {"SQLite: search_grams reads search_gram_steps, which its feeds do not list", kConstants},
      {"SQLite: search_grams reads search_gram_steps.at, which its feeds do not list", kConstants},
      {"SQLite: search_grams reads search_gram_steps.step, which its feeds do not list", kConstants},
      {"SQLite: search_grams: a delete in search_gram_steps fires no upkeep", kConstants},
      {"SQLite: search_grams: an insert in search_gram_steps fires no upkeep", kConstants},
      {"SQLite: search_grams: an update of search_gram_steps.at fires no upkeep", kConstants},
      {"SQLite: search_grams: an update of search_gram_steps.step fires no upkeep", kConstants},
      {"PostgreSQL: search_grams reads search_gram_steps, which its feeds do not list", kConstants},
      {"PostgreSQL: search_grams reads search_gram_steps.at, which its feeds do not list", kConstants},
      {"PostgreSQL: search_grams reads search_gram_steps.step, which its feeds do not list", kConstants},
      {"PostgreSQL: search_grams: a delete in search_gram_steps fires no upkeep", kConstants},
      {"PostgreSQL: search_grams: an insert in search_gram_steps fires no upkeep", kConstants},
      {"PostgreSQL: search_grams: an update of search_gram_steps.at fires no upkeep", kConstants},
      {"PostgreSQL: search_grams: an update of search_gram_steps.step fires no upkeep", kConstants},
      {"SQLite: tenancy_payment_totals: an insert in tenancies fires no upkeep", kNewParent},
      {"SQLite: tenancy_payments: an insert in transactions fires no upkeep", kNewParent},
      {"SQLite: tenancy_payments: an insert in tenancies fires no upkeep", kNewParent},
      {"SQLite: rent_awaiting_statement: an insert in transactions fires no upkeep", kNewParent},
      {"SQLite: rent_awaiting_statement: an insert in tenancies fires no upkeep", kNewParent},
      {"SQLite: tenancy_income_since_start: an insert in tenancies fires no upkeep", kNewParent},
      {"SQLite: tenancy_day_income: an insert in tenancies fires no upkeep", kNewParent},
      {"SQLite: property_month_income: an insert in tenancies fires no upkeep", kNewParent},
      {"SQLite: tenancy_payment_totals: an insert in transactions fires no upkeep", kNewParent},
      {"SQLite: tenancy_day_income: an insert in transactions fires no upkeep", kNewParent},
      {"SQLite: property_month_income: an insert in transactions fires no upkeep", kNewParent},
      {"PostgreSQL: tenancy_payment_totals: an insert in tenancies fires no upkeep", kNewParent},
      {"PostgreSQL: tenancy_payments: an insert in transactions fires no upkeep", kNewParent},
      {"PostgreSQL: tenancy_payments: an insert in tenancies fires no upkeep", kNewParent},
      {"PostgreSQL: rent_awaiting_statement: an insert in transactions fires no upkeep", kNewParent},
      {"PostgreSQL: rent_awaiting_statement: an insert in tenancies fires no upkeep", kNewParent},
      {"PostgreSQL: tenancy_income_since_start: an insert in tenancies fires no upkeep", kNewParent},
      {"PostgreSQL: tenancy_day_income: an insert in tenancies fires no upkeep", kNewParent},
      {"PostgreSQL: property_month_income: an insert in tenancies fires no upkeep", kNewParent},
      {"PostgreSQL: tenancy_payment_totals: an insert in transactions fires no upkeep", kNewParent},
      {"PostgreSQL: tenancy_day_income: an insert in transactions fires no upkeep", kNewParent},
      {"PostgreSQL: property_month_income: an insert in transactions fires no upkeep", kNewParent},
      {"PostgreSQL: owner_month_category_expenses: an insert in properties fires no upkeep", kNewParent},
      {"PostgreSQL: property_month_expenses: an insert in properties fires no upkeep", kNewParent},
      {"PostgreSQL: agent_listed_delegations: an insert in properties fires no upkeep", kNewParent},
      {"PostgreSQL: agent_listed_inspections: an insert in properties fires no upkeep", kNewParent},
  };
  return kGaps;
}

// The faults not among the known gaps, and each known gap that no longer shows; the known gaps that
// show are printed with their reasons.
inline std::string unknownFaults(const std::string& faults) {
  std::set<std::string> found;
  std::string out;
  size_t from = 0;
  for (size_t nl; (nl = faults.find('\n', from)) != std::string::npos; from = nl + 1)
    found.insert(faults.substr(from, nl - from));
  std::set<std::string> known;
  for (const auto& [line, why] : KnownGaps()) {
    known.insert(line);
    if (found.count(line)) std::printf("known: %s (%s)\n", line.c_str(), why);
    else out += "no longer shows (take it out of KnownGaps): " + line + "\n";
  }
  for (const auto& line : found)
    if (!known.count(line)) out += line + "\n";
  return out;
}
}  // namespace keptparity

namespace keptparity {

// The arrears rule is worked out in C++ only: what keeps the kept arrears rows (the triggers and
// functions that write tenancy_arrears_watch, and its own triggers) holds no period or date
// arithmetic, no rent frequencies and no schedule packed into text; nor does the table have a
// column for one. Each fault names the database, the trigger or function and what it holds.
inline std::string arrearsRuleFaults(const Schema& s, const std::vector<std::string>& watchColumns,
                                     const std::string& dbName) {
  static const std::string kWatch = "tenancy_arrears_watch";
  static const std::vector<std::string> kRule = {"make_interval", "interval",   " days'",  " day'",    " months'",
                                                 " month'",       "julianday(", "'+' ||",  "'-' ||",   "string_agg",
                                                 "group_concat",  "chr(30)",    "chr(31)", "char(30)", "char(31)",
                                                 "* 52",          "/ 52",       "* 26",    "/ 26",     "'monthly'",
                                                 "'fortnightly'", "'weekly'",   "* 7)",    "(7 *",     "(14 *",
                                                 "date_trunc(",   "age("};
  std::set<std::string> fnNames;
  for (const auto& [n, _] : s.functions) fnNames.insert(n);
  std::string out;
  const auto check = [&](const std::string& what, const std::string& text) {
    for (const auto& p : kRule)
      if (text.find(p) != std::string::npos) out += dbName + ": " + what + " holds \"" + p + "\"\n";
  };
  for (const auto& [name, body] : s.functions)
    if (name.find("arrears_watch") != std::string::npos || scan(body, s.tables, fnNames).writes.count(kWatch))
      check("function " + name, body);
  for (const auto& t : s.triggers)
    if (t.table == kWatch || scan(t.body, s.tables, fnNames).writes.count(kWatch))
      check("trigger " + t.name, t.when + "\n" + t.body);
  for (const auto& c : watchColumns)
    if (c.find("schedule") != std::string::npos) out += dbName + ": " + kWatch + " has the column " + c + "\n";
  return out;
}

}  // namespace keptparity
