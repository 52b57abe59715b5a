// The feeding columns of every registered kept figure against the triggers of a migrated database:
// an update of each fed column must fire a trigger whose work reaches the figure's table (directly,
// through the functions it calls, or through the triggers of the tables it writes), on SQLite
// (sqlite_master) and on PostgreSQL (pg_trigger, pg_get_triggerdef, pg_proc).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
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
  std::set<std::string> tables;
};

inline Schema readSQLite(store::Store& db) {
  Schema s;
  db.WithAdminRead([&](store::Querier& q) {
    auto tables = q.Query("SELECT name FROM sqlite_master WHERE type = 'table'");
    while (tables.Next()) s.tables.insert(lower(std::string(tables.Get(0).s)));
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
    auto fns = q.Query(
        "SELECT p.proname, p.prosrc FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
        "WHERE n.nspname = 'public'");
    while (fns.Next()) s.functions[std::string(fns.Get(0).s)] += lower(std::string(fns.Get(1).s)) + "\n";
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
  auto visitBody = [&](const std::string& body) {
    Reach r = scan(body, s.tables, fnNames);
    for (const auto& w : r.writes)
      if (tables.insert(w).second)
        for (const auto& t : s.triggers)
          if (t.table == w && seenTriggers.insert(t.name + "@" + t.table).second) todo.push_back(&t);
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

// One line for each fed column whose update fires no upkeep of its figure.
inline std::string faults(const Schema& s, const std::string& dbName) {
  std::string out;
  Reaches reach;
  for (const auto& t : s.triggers) reach[t.name + "@" + t.table] = reached(s, t);
  for (const auto& f : kept::Registry()) {
    if (!s.tables.count(f.table)) {
      out += dbName + ": " + f.table + " is not a table\n";
      continue;
    }
    // A figure no trigger writes is worked by a job or on read, not kept by the database.
    bool kept = false;
    for (const auto& [_, tables] : reach) kept = kept || tables.count(f.table);
    if (!kept) continue;
    for (const auto& fd : f.feeds) {
      const auto [table, cols] = feed(fd);
      if (!s.tables.count(table)) out += dbName + ": " + f.table + " is fed by " + table + ", not a table\n";
      for (const auto& c : cols) {
        if (!fires(s, reach, table, c, f.table, f.mark))
          out += dbName + ": " + f.table + ": an update of " + table + "." + c + " fires no upkeep\n";
      }
    }
  }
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
    if (c.find("schedule") != std::string::npos && c != "schedule_version")
      out += dbName + ": " + kWatch + " has the column " + c + "\n";
  return out;
}

}  // namespace keptparity
