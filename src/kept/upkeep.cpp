// The kept figures' triggers, made from their registry entries: the definition's own text, with the
// written rows put in place of their table.
#include "kept/upkeep.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>
#include <utility>

#include "kept/kept.h"
#include "store/rewrite.h"
#include "store/upkeep_script.h"

namespace kept {
// Named, not anonymous: the unity build compiles this file with kept.cpp.
namespace upkeepgen {

struct Tok {
  enum Kind { Word, Quoted, Space, Other } kind;
  std::string text;
};

bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<Tok> tokens(std::string_view s) {
  std::vector<Tok> out;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    size_t j = i + 1;
    Tok::Kind k = Tok::Other;
    if (std::isspace(static_cast<unsigned char>(c))) {
      while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
      k = Tok::Space;
    } else if (c == '/' && j < s.size() && s[j] == '*') {
      // A comment (a definition's slice marks): a space to the triggers.
      const size_t end = s.find("*/", j + 1);
      j = end == std::string::npos ? s.size() : end + 2;
      out.push_back({Tok::Space, " "});
      i = j;
      continue;
    } else if (c == '\'' || c == '"') {
      for (; j < s.size(); ++j) {
        if (s[j] != c) continue;
        if (j + 1 < s.size() && s[j + 1] == c) {
          ++j;
          continue;
        }
        ++j;
        break;
      }
      k = Tok::Quoted;
    } else if (identChar(c) || (c == '$' && j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))) {
      while (j < s.size() && identChar(s[j])) ++j;
      k = Tok::Word;
    }
    out.push_back({k, std::string(s.substr(i, j - i))});
    i = j;
  }
  return out;
}

// A SELECT of the definition: the one it is written in (by a subquery, or a derived table), the
// parenthesis it stands in (the branches of a UNION share one), and whether it has a FROM.
struct Scope {
  int parent = -1;
  int group = 0;
  bool from = false;
};

// Where the definition names one of the feeding tables as a table it reads.
struct Ref {
  size_t tok;
  std::string table;
  int scope;
  bool aliased;
};

struct Shape {
  std::vector<Scope> scopes;
  std::vector<Ref> refs;
};

const std::set<std::string>& notAliases() {
  static const std::set<std::string> s = {"where",  "join",    "on",    "group",  "order",  "left",
                                          "right",  "inner",   "cross", "full",   "union",  "limit",
                                          "having", "natural", "using", "window", "except", "intersect"};
  return s;
}

Shape shapeOf(const std::vector<Tok>& t, const std::set<std::string>& tables) {
  struct Frame {
    int scope = -1;
    int group = 0;
    bool inFrom = false;
  };
  Shape out;
  std::vector<Frame> frames = {Frame{}};
  int groups = 0;
  std::string prev;
  auto nearest = [&](size_t below) {
    for (size_t i = below; i-- > 0;)
      if (frames[i].scope >= 0) return frames[i].scope;
    return -1;
  };
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind == Tok::Space) continue;
    const std::string w = t[i].kind == Tok::Word ? lower(t[i].text) : t[i].text;
    if (t[i].kind == Tok::Other && w == "(") {
      frames.push_back(Frame{-1, ++groups, false});
    } else if (t[i].kind == Tok::Other && w == ")") {
      if (frames.size() > 1) frames.pop_back();
    } else if (t[i].kind == Tok::Word) {
      Frame& top = frames.back();
      if (w == "select") {
        out.scopes.push_back({nearest(frames.size() - 1), top.group, false});
        top.scope = static_cast<int>(out.scopes.size()) - 1;
        top.inFrom = false;
      } else if (w == "from") {
        top.inFrom = true;
        if (top.scope >= 0) out.scopes[top.scope].from = true;
      } else if (w == "where" || w == "group" || w == "order" || w == "having" || w == "union" || w == "limit") {
        top.inFrom = false;
      } else if (tables.count(w) && (prev == "from" || prev == "join" || (prev == "," && top.inFrom))) {
        size_t n = i + 1;
        while (n < t.size() && t[n].kind == Tok::Space) ++n;
        const bool aliased = n < t.size() && t[n].kind == Tok::Word && !notAliases().count(lower(t[n].text));
        out.refs.push_back({i, w, nearest(frames.size()), aliased});
      }
    }
    prev = w;
  }
  return out;
}

// The SELECTs from the outermost down to s.
std::vector<int> chain(const Shape& sh, int s) {
  std::vector<int> out;
  for (; s >= 0; s = sh.scopes[s].parent) out.insert(out.begin(), s);
  return out;
}

// Whether the rows of two table references count apart, each in a sum of its own: they part in two
// branches of one UNION, or in two subqueries of a SELECT that reads no table (its columns, or
// their sum). Otherwise each row of one multiplies with the rows of the other.
bool apart(const Shape& sh, const Ref& a, const Ref& b) {
  const std::vector<int> ca = chain(sh, a.scope), cb = chain(sh, b.scope);
  size_t i = 0;
  while (i < ca.size() && i < cb.size() && ca[i] == cb[i]) ++i;
  if (i == ca.size() || i == cb.size()) return false;  // one reads within the other's SELECT
  const int x = ca[i], y = cb[i];
  if (sh.scopes[x].group == sh.scopes[y].group) return true;  // two branches of a UNION
  return i > 0 && !sh.scopes[ca[i - 1]].from;
}

struct Feed {
  std::string table;
  std::vector<std::string> columns;
};

std::vector<Feed> feedsOf(const Figure& f) {
  std::vector<Feed> out;
  for (const auto& s : f.feeds) {
    Feed fd;
    const size_t open = s.find('(');
    fd.table = s.substr(0, open);
    if (open != std::string::npos) {
      std::string col;
      for (size_t i = open + 1; i < s.size(); ++i) {
        if (identChar(s[i])) {
          col += s[i];
        } else if (!col.empty()) {
          fd.columns.push_back(col);
          col.clear();
        }
      }
    }
    bool seen = false;
    for (auto& e : out)
      if (e.table == fd.table) {
        seen = true;
        for (const auto& c : fd.columns) e.columns.push_back(c);
      }
    if (!seen) out.push_back(std::move(fd));
  }
  return out;
}

// Whether a new row of the table is named by no row of the figure's other feeding tables yet.
bool parent(const Figure& f, const std::string& table) {
  for (const auto& p : f.parents)
    if (p.substr(0, p.find('(')) == table) return true;
  return false;
}

// The name of a figure's upkeep on a table: upkeep_<figure>_<table>, the table's name shortened to
// the first letters of its words where the whole would pass PostgreSQL's 63 characters with the
// longest ending it takes ("_insert", "_row").
std::string upkeepName(const Figure& f, const std::string& table) {
  std::string name = std::string(kUpkeepPrefix) + f.table + "_" + table;
  if (name.size() + 7 <= 63) return name;
  std::string shortTable;
  for (size_t i = 0; i < table.size(); ++i)
    if (i == 0 || table[i - 1] == '_') shortTable += table[i];
  return std::string(kUpkeepPrefix) + f.table + "_" + shortTable;
}

// PostgreSQL: the trigger function `name` of the body, and a statement trigger on the table that
// calls it after each INSERT, DELETE or UPDATE, with the rows written as the transition tables
// upkeep_added (new) and upkeep_removed (old).
std::string triggerFunction(const std::string& name, const std::string& body) {
  return "CREATE FUNCTION " + name + "() RETURNS trigger LANGUAGE plpgsql AS $upkeep$\n" + body + "\n$upkeep$";
}

std::string statementTrigger(const std::string& name, const std::string& table, const std::string& op) {
  const std::string rows = op == "INSERT"   ? "NEW TABLE AS upkeep_added"
                           : op == "DELETE" ? "OLD TABLE AS upkeep_removed"
                                            : "OLD TABLE AS upkeep_removed NEW TABLE AS upkeep_added";
  return "CREATE TRIGGER " + name + "_" + lower(op) + " AFTER " + op + " ON " + table + " REFERENCING " + rows +
         " FOR EACH STATEMENT EXECUTE FUNCTION " + name + "()";
}

std::string join(const std::vector<std::string>& v, const std::string& sep) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : sep) + s;
  return out;
}

void unsuited(const Figure& f, const std::string& why) {
  throw std::logic_error("kept upkeep: " + f.table + ": " + why);
}

// The figure's definition, analysed once: its tokens and the feeding tables it reads.
struct Definition {
  std::vector<Tok> toks;
  Shape shape;
};

Definition analyse(const Figure& f, const std::vector<Feed>& feeds) {
  Definition d;
  d.toks = tokens(f.definition);
  std::set<std::string> tables;
  for (const auto& fd : feeds) tables.insert(fd.table);
  d.shape = shapeOf(d.toks, tables);
  static const std::set<std::string> nonLinear = {"max",      "min",        "avg",      "exists",    "distinct",
                                                  "left",     "right",      "full",     "limit",     "over",
                                                  "lead",     "lag",        "except",   "intersect", "bool_or",
                                                  "bool_and", "string_agg", "array_agg"};
  for (const auto& t : d.toks)
    if (t.kind == Tok::Word && nonLinear.count(lower(t.text)))
      unsuited(f, "a figure kept by shares sums its rows; its definition has " + t.text);
  for (size_t i = 0; i < d.shape.refs.size(); ++i)
    for (size_t j = i + 1; j < d.shape.refs.size(); ++j)
      if (d.shape.refs[i].table == d.shape.refs[j].table && !apart(d.shape, d.shape.refs[i], d.shape.refs[j]))
        unsuited(f, "its definition joins " + d.shape.refs[i].table + " with itself");
  for (const auto& fd : feeds) {
    bool read = false;
    for (const auto& r : d.shape.refs) read = read || r.table == fd.table;
    if (!read) unsuited(f, "its definition reads no table " + fd.table);
  }
  return d;
}

// The definition with the rows of `table` read from `rows`, every other feeding table that counts
// apart from it read as empty (its sums cancel out of a change of `table`), and the owner $1 given
// by `owner`.
std::string definitionOver(const Definition& d, const std::string& table, const std::string& rows,
                           const std::string& owner, Dialect dialect) {
  std::vector<std::string> with(d.toks.size());
  for (size_t i = 0; i < d.toks.size(); ++i) with[i] = d.toks[i].text;
  for (const auto& r : d.shape.refs) {
    std::string by;
    if (r.table == table) {
      by = rows;
      // SQLite reads a CROSS JOIN's left side first: the definition's order suits a whole owner's
      // rows, but written rows are few, and read first they find their partners by index. A plain
      // JOIN leaves the order to SQLite's planner, which takes the written rows first.
      if (dialect == Dialect::SQLite) {
        size_t j = r.tok, k = 0;
        const auto before = [&](size_t at) {
          while (at-- > 0)
            if (d.toks[at].kind != Tok::Space) return at;
          return d.toks.size();
        };
        if ((j = before(j)) < d.toks.size() && lower(d.toks[j].text) == "join" && (k = before(j)) < d.toks.size() &&
            lower(d.toks[k].text) == "cross")
          with[k] = "";
      }
    } else {
      bool alone = true;
      for (const auto& o : d.shape.refs)
        if (o.table == table && !apart(d.shape, r, o)) alone = false;
      if (!alone) continue;
      by = "(SELECT * FROM " + r.table + " WHERE false)";
    }
    with[r.tok] = by + (r.aliased ? "" : " AS " + r.table);
  }
  std::string out;
  for (size_t i = 0; i < d.toks.size(); ++i) {
    if (d.toks[i].text == "$1") {
      out += owner;
      // The owner's cast goes with it (the owner expression is typed already).
      if (i + 3 < d.toks.size() && d.toks[i + 1].text == ":" && d.toks[i + 2].text == ":" &&
          lower(d.toks[i + 3].text) == "uuid")
        i += 3;
      continue;
    }
    // SQLite's triggers leave out the casts to bigint, which the rewriter renders as a function of
    // the application's connections: the kept columns are integers, and a trigger fires on any
    // connection.
    if (dialect == Dialect::SQLite && d.toks[i].text == ":" && i + 2 < d.toks.size() && d.toks[i + 1].text == ":" &&
        lower(d.toks[i + 2].text) == "bigint") {
      i += 2;
      continue;
    }
    // Nor casts of a date written out ('9999-12-31'::date): SQLite's dates are that text.
    if (dialect == Dialect::SQLite && d.toks[i].kind == Tok::Quoted && d.toks[i].text.size() == 12 &&
        i + 3 < d.toks.size() && d.toks[i + 1].text == ":" && d.toks[i + 2].text == ":" &&
        lower(d.toks[i + 3].text) == "date") {
      out += d.toks[i].text;
      i += 3;
      continue;
    }
    // Nor casts of NULL (a carried column the definition leaves empty): SQLite's NULL has no type.
    if (dialect == Dialect::SQLite && d.toks[i].kind == Tok::Word && lower(d.toks[i].text) == "null" &&
        i + 3 < d.toks.size() && d.toks[i + 1].text == ":" && d.toks[i + 2].text == ":" &&
        d.toks[i + 3].kind == Tok::Word) {
      out += d.toks[i].text;
      i += 3;
      continue;
    }
    if (d.toks[i].text.size() > 1 && d.toks[i].text[0] == '$')
      throw std::logic_error("kept upkeep: a definition takes only the owner $1");
    out += with[i];
  }
  return out;
}

std::string names(size_t n, const std::string& first) {
  std::string out = "SELECT " + first;
  for (size_t i = 0; i < n; ++i)
    out += (i || !first.empty() ? ", " : "") + std::string("NULL AS c") + std::to_string(i);
  return out + " WHERE false";
}

// One side of a change: the figure's rows worked out over some of the written rows, with their
// owner, then the key and figure columns c0, c1, ...: added (sign 1), or taken away (-1).
std::string side(const std::string& ownerCol, const std::string& from, const std::string& def, size_t keys,
                 size_t figures, int sign) {
  const size_t n = keys + figures;
  if (sign > 0) return "SELECT " + ownerCol + ", s.*" + from + " (" + def + ") AS s";
  std::string cols = ownerCol;
  for (size_t i = 0; i < n; ++i) cols += std::string(", ") + (i < keys ? "s.c" : "-s.c") + std::to_string(i);
  return "SELECT " + cols + from + " (" + names(n, "") + " UNION ALL SELECT * FROM (" + def + ") AS si) AS s";
}

// The statements that move the figure by the sides' rows: the sums added to the kept rows, then
// the rows they touched whose figures are all zero taken away (the definition has no such row).
std::vector<std::string> move(const Figure& f, const std::vector<std::string>& sides, const std::string& with = "") {
  // A platform figure's rows name no owner: its sides' owner column is NULL, and left out.
  const bool owned = f.scope == kept::Scope::Owner;
  const size_t keys = f.keys.size(), n = keys + f.figures.size();
  std::string groups = "d.ow", sums = owned ? "d.ow" : "", changed, set, keyed;
  for (size_t i = 0; i < n; ++i) {
    const std::string c = "c" + std::to_string(i);
    if (i < keys) {
      groups += ", d." + c;
      keyed += (keyed.empty() ? "" : ", ") + ("d." + c);
      sums += (sums.empty() ? "" : ", ") + ("d." + c);
    } else {
      sums += (sums.empty() ? "" : ", ") + ("COALESCE(SUM(d." + c + "), 0) AS " + c);
      changed += (changed.empty() ? "" : " OR ") + std::string("g.") + c + " <> 0";
    }
  }
  for (const auto& fig : f.figures)
    set += (set.empty() ? "" : ", ") + fig + " = " + f.table + "." + fig + " + excluded." + fig;
  std::vector<std::string> conflict;
  if (owned) conflict.push_back("owner_id");
  conflict.insert(conflict.end(), f.keys.begin(), f.keys.end());
  std::vector<std::string> cols = conflict;
  cols.insert(cols.end(), f.figures.begin(), f.figures.end());
  std::string all = names(n, "NULL AS ow");
  for (const auto& s : sides) all += " UNION ALL " + s;
  std::string zero;
  for (const auto& fig : f.figures) zero += (zero.empty() ? "" : " AND ") + fig + " = 0";
  const std::string keyCols = conflict.size() == 1 ? conflict[0] : "(" + join(conflict, ", ") + ")";
  return {with + "INSERT INTO " + f.table + " (" + join(cols, ", ") + ") SELECT g.* FROM (SELECT " + sums + " FROM (" +
              all + ") d GROUP BY " + groups + ") g WHERE (" + changed + ")" +
              (owned ? " AND EXISTS (SELECT 1 FROM owners o WHERE o.id = g.ow)" : "") + " ON CONFLICT (" +
              join(conflict, ", ") + ") DO UPDATE SET " + set,
          with + "DELETE FROM " + f.table + " WHERE " + zero + " AND " + keyCols + " IN (SELECT " +
              (owned ? groups : keyed) + " FROM (" + all + ") d)"};
}

// PostgreSQL: move's statements in a trigger function that declares upkeep_zeroed boolean. The
// sums are added returning the kept rows they wrote, and the rows whose figures are all zero are
// looked for (the definition has no such row) only when one of those reached zero: a kept figure
// holds no row at zero before the statement, so no other row can be one.
std::string movedPostgres(const Figure& f, const std::vector<std::string>& sides, const std::string& with = "") {
  const std::vector<std::string> add = move(f, sides), takeAway = move(f, sides, with);
  std::string zero;
  for (const auto& fig : f.figures) zero += (zero.empty() ? "" : " AND ") + fig + " = 0";
  return (with.empty() ? std::string("WITH ") : with + ", ") + "upkeep_kept AS (" + add[0] + " RETURNING " +
         join(f.figures, ", ") + ") SELECT EXISTS (SELECT 1 FROM upkeep_kept WHERE " + zero +
         ") INTO upkeep_zeroed;\nIF upkeep_zeroed THEN\n" + takeAway[1] + ";\nEND IF;\n";
}

// The columns of a feeding table's row that the definition reads: the feed's, its owner's, and its
// id where the definition names an id (a kept figure's rows have none: its keys name them).
std::vector<std::string> rowColumns(const Figure& f, const Feed& fd, const Definition& d) {
  std::vector<std::string> cols;
  for (const auto& t : Find(fd.table) ? std::vector<Tok>{} : d.toks)
    if (t.kind == Tok::Word && lower(t.text) == "id") {
      cols.push_back("id");
      break;
    }
  for (const auto& c : fd.columns)
    if (c != "id") cols.push_back(c);
  if (f.scope == kept::Scope::Owner && std::find(cols.begin(), cols.end(), "owner_id") == cols.end())
    cols.push_back("owner_id");
  return cols;
}

// The arguments of the call whose "(" is at `open`, split at its own commas, and the index just
// past its ")" (npos when it does not close).
std::pair<std::vector<std::string>, size_t> callArgs(const std::string& s, size_t open) {
  std::vector<std::string> args(1);
  int depth = 0;
  for (size_t i = open + 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\'') {
      const size_t end = s.find('\'', i + 1);
      if (end == std::string::npos) break;
      args.back() += s.substr(i, end + 1 - i);
      i = end;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && depth-- == 0) {
      for (auto& a : args) {
        const size_t b = a.find_first_not_of(' '), e = a.find_last_not_of(' ');
        a = b == std::string::npos ? "" : a.substr(b, e + 1 - b);
      }
      return {args, i + 1};
    }
    if (c == ',' && depth == 0) args.emplace_back();
    else args.back() += c;
  }
  return {{}, std::string::npos};
}

// What the rewriter renders by the application's functions, which a trigger cannot call, rendered
// by SQLite's own where they mean the same: a date stepped by whole days and the date of that step
// (`d + INTERVAL 'n days'` and its ::date) by date(), and the greater or lesser of two. The rest is
// left to the check in sqlite() below.
std::string builtins(std::string out) {
  static const std::string kAdd = "tb_add_interval(", kDate = "tb_date(";
  for (size_t at = out.find(kAdd); at != std::string::npos; at = out.find(kAdd, at + 1)) {
    const auto [args, end] = callArgs(out, at + kAdd.size() - 1);
    if (end == std::string::npos || args.size() != 3 || (args[2] != "1" && args[2] != "-1")) continue;
    const std::string& ival = args[1];
    size_t n = 1;
    while (n < ival.size() && std::isdigit(static_cast<unsigned char>(ival[n]))) ++n;
    const std::string unit = ival.substr(n);
    if (ival.empty() || ival[0] != '\'' || n == 1 || (unit != " day'" && unit != " days'")) continue;
    const std::string step =
        "date(" + args[0] + ", '" + (args[2] == "1" ? "+" : "-") + ival.substr(1, n - 1) + " day')";
    out.replace(at, end - at, step);
  }
  // tb_date of a date() is that date.
  for (size_t at = out.find(kDate); at != std::string::npos; at = out.find(kDate, at + 1)) {
    const auto [args, end] = callArgs(out, at + kDate.size() - 1);
    if (end == std::string::npos || args.size() != 1) continue;
    std::string a = args[0];
    while (a.size() > 2 && a.front() == '(' && callArgs(a, 0).second == a.size()) a = a.substr(1, a.size() - 2);
    if (a.rfind("date(", 0) == 0 && callArgs(a, 4).second == a.size()) out.replace(at, end - at, a);
  }
  // greatest(a, b) and least(a, b), which pass over a NULL, by SQLite's max() and min() of two.
  for (const std::string fn : {"greatest(", "least(", "GREATEST(", "LEAST("}) {
    for (size_t at = out.find(fn); at != std::string::npos; at = out.find(fn, at + 1)) {
      if (at > 0 && identChar(out[at - 1])) continue;
      const auto [args, end] = callArgs(out, at + fn.size() - 1);
      if (end == std::string::npos || args.size() != 2) continue;
      const std::string by = std::tolower(static_cast<unsigned char>(fn[0])) == 'g' ? "MAX" : "MIN";
      out.replace(at, end - at,
                  by + "(COALESCE(" + args[0] + ", " + args[1] + "), COALESCE(" + args[1] + ", " + args[0] + "))");
    }
  }
  return out;
}

std::string sqlite(const std::string& pg) {
  std::string out = builtins(store::RewriteSQL(pg, [](std::string_view) -> std::optional<bool> { return false; }).sql);
  // A trigger fires on any connection, and only the application's know its functions.
  for (size_t at = out.find("tb_"); at != std::string::npos; at = out.find("tb_", at + 3)) {
    size_t e = at + 3;
    while (e < out.size() && identChar(out[e])) ++e;
    if ((at == 0 || !identChar(out[at - 1])) && e < out.size() && out[e] == '(')
      throw std::logic_error("kept upkeep: a SQLite trigger would call the application's " + out.substr(at, e - at));
  }
  for (const char* fn : {"greatest(", "least("})
    if (lower(out).find(fn) != std::string::npos)
      throw std::logic_error(std::string("kept upkeep: a SQLite trigger would call the application's ") + fn);
  return out;
}

// The statements as a body: each ended by a semicolon, each line apart.
std::string body(const std::vector<std::string>& stmts, bool lite) {
  std::string out;
  for (const auto& s : stmts) out += (lite ? sqlite(s) : s) + ";\n";
  return out;
}

// Whether the definition joins rows of two feeding tables (a receipt through its match): a delete
// then takes its share away before the row goes, while the rows it joins are there (the database's
// cascades take a line's matches away with it, before any trigger after the statement runs).
bool joinsTables(const Definition& d) {
  for (const auto& a : d.shape.refs)
    for (const auto& b : d.shape.refs)
      if (a.table != b.table && !apart(d.shape, a, b)) return true;
  return false;
}

// The next token after i that is not a space (t.size() when none).
size_t nextTok(const std::vector<Tok>& t, size_t i) {
  for (++i; i < t.size() && t[i].kind == Tok::Space;) ++i;
  return i;
}

// A condition of a WHERE that reads the row of `alias` alone (its columns, literals, comparisons,
// COALESCE), written over `row` (NEW or OLD); "" when it reads anything else (another table's
// column, the owner $1, a cast, any other function).
std::string rowCondition(const std::vector<Tok>& t, size_t from, size_t to, const std::string& alias,
                         const std::string& row) {
  static const std::set<std::string> words = {"is", "not", "null", "and", "or", "true", "false", "in", "like"};
  std::string out;
  bool reads = false;
  for (size_t i = from; i < to; ++i) {
    const Tok& k = t[i];
    if (k.kind == Tok::Space) {
      out += " ";
    } else if (k.kind == Tok::Quoted) {
      if (k.text[0] != '\'') return "";
      out += k.text;
    } else if (k.kind == Tok::Other) {
      if (k.text == ":" || k.text == ";") return "";
      out += k.text;
    } else {
      const std::string w = lower(k.text);
      const size_t n = nextTok(t, i);
      if (w == lower(alias) && n < to && t[n].text == ".") {
        const size_t c = nextTok(t, n);
        if (c >= to || t[c].kind != Tok::Word) return "";
        out += row + "." + t[c].text;
        reads = true;
        i = c;
      } else if (std::all_of(w.begin(), w.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
                 words.count(w) || (w == "coalesce" && n < to && t[n].text == "(")) {
        out += k.text;
      } else {
        return "";
      }
    }
  }
  return reads ? out : "";
}

// What a row of the table must be for the definition to count it at all, over `row` (NEW or OLD):
// for each place the definition reads the table (by an alias), the conditions of its WHERE that
// read that row alone, all of them; any place, where there are several. "" when some place has
// none: every row may count.
std::string rowFilter(const Definition& d, const std::string& table, const std::string& row) {
  const std::vector<Tok>& t = d.toks;
  std::string any;
  for (const auto& r : d.shape.refs) {
    if (r.table != table) continue;
    if (!r.aliased) return "";
    size_t a = nextTok(t, r.tok);
    if (a < t.size() && lower(t[a].text) == "as") a = nextTok(t, a);
    if (a >= t.size() || t[a].kind != Tok::Word) return "";
    const std::string alias = t[a].text;
    // The WHERE of the SELECT that reads it, at its depth, up to what ends it.
    static const std::set<std::string> ends = {"group", "order",  "having", "union",
                                               "limit", "window", "except", "intersect"};
    size_t where = t.size(), end = t.size();
    int depth = 0;
    for (size_t i = a + 1; i < t.size(); ++i) {
      if (t[i].text == "(") ++depth;
      else if (t[i].text == ")" && --depth < 0) {
        end = i;
        break;
      }
      if (depth != 0 || t[i].kind != Tok::Word) continue;
      const std::string w = lower(t[i].text);
      // Conditions parted at each AND would misread these (x AND y OR z is (x AND y) OR z).
      if (w == "between" || (where != t.size() && w == "or")) return "";
      if (where == t.size() && w == "where") where = i;
      else if (ends.count(w)) {
        end = i;
        break;
      }
    }
    if (where == t.size()) return "";
    // Its conditions, parted at each AND outside parentheses.
    std::string all;
    size_t from = where + 1;
    depth = 0;
    for (size_t i = from; i <= end; ++i) {
      if (i < end && t[i].text == "(") ++depth;
      else if (i < end && t[i].text == ")") --depth;
      if (i < end && !(depth == 0 && t[i].kind == Tok::Word && lower(t[i].text) == "and")) continue;
      const std::string c = rowCondition(t, from, i, alias, row);
      if (!c.empty()) all += (all.empty() ? "(" : " AND (") + c + ")";
      from = i + 1;
    }
    if (all.empty()) return "";
    any += (any.empty() ? "(" : " OR (") + all + ")";
  }
  return any;
}

std::vector<std::string> sharesSQLite(const Figure& f, const std::vector<Feed>& feeds, const Definition& d) {
  std::vector<std::string> out;
  const size_t keys = f.keys.size(), figs = f.figures.size();
  for (const auto& fd : feeds) {
    const std::vector<std::string> cols = rowColumns(f, fd, d);
    const bool owned = f.scope == kept::Scope::Owner;
    auto row = [&](const std::string& which) {
      std::string s;
      for (const auto& c : cols) s += (s.empty() ? "" : ", ") + which + "." + c + " AS " + c;
      return "(SELECT " + s + ")";
    };
    const std::string name = upkeepName(f, fd.table);
    const std::string added =
        side(owned ? "NEW.owner_id" : "NULL", " FROM",
             definitionOver(d, fd.table, row("NEW"), "NEW.owner_id", Dialect::SQLite), keys, figs, 1);
    const std::string removed =
        side(owned ? "OLD.owner_id" : "NULL", " FROM",
             definitionOver(d, fd.table, row("OLD"), "OLD.owner_id", Dialect::SQLite), keys, figs, -1);
    // A row that the definition cannot count (a bank line not booked as an expense) fires nothing:
    // the bulk of an import's lines and of their matching.
    const std::string isNew = rowFilter(d, fd.table, "NEW"), isOld = rowFilter(d, fd.table, "OLD");
    if (!parent(f, fd.table))
      out.push_back("CREATE TRIGGER " + name + "_insert AFTER INSERT ON " + fd.table + " FOR EACH ROW" +
                    (isNew.empty() ? "" : " WHEN " + isNew) + " BEGIN " + body(move(f, {added}), true) + "END");
    // A row of an owner being taken away (the account's deletion) moves nothing.
    out.push_back("CREATE TRIGGER " + name + "_delete " + (joinsTables(d) ? "BEFORE" : "AFTER") + " DELETE ON " +
                  fd.table + " FOR EACH ROW" +
                  (owned ? " WHEN EXISTS (SELECT 1 FROM owners o WHERE o.id = OLD.owner_id)" : "") +
                  (isOld.empty() ? "" : (owned ? " AND " : " WHEN ") + isOld) + " BEGIN " +
                  body(move(f, {removed}), true) + "END");
    if (fd.columns.empty()) continue;
    std::string when;
    for (const auto& c : fd.columns) when += (when.empty() ? "" : " OR ") + ("OLD." + c + " IS NOT NEW." + c);
    if (!isNew.empty()) when = "(" + when + ") AND (" + isOld + " OR " + isNew + ")";
    out.push_back("CREATE TRIGGER " + name + "_update AFTER UPDATE OF " + join(fd.columns, ", ") + " ON " + fd.table +
                  " FOR EACH ROW WHEN " + when + " BEGIN " + body(move(f, {added, removed}), true) + "END");
  }
  return out;
}

// PostgreSQL: whether the transition table holds a row the definition may count (rowFilter over
// it), and the statement that returns at once when `counts` is false. A statement trigger fires for
// every statement on its table, one that writes no row included (the upkeep of a kept figure sets
// the rows it left unchanged aside, and takes away none when none reached zero): the statements
// after it then plan and run the definition over no rows.
std::string holdsCounted(const Definition& d, const std::string& table, const std::string& rows) {
  const std::string filter = rowFilter(d, table, "r");
  return "EXISTS (SELECT 1 FROM " + rows + " r" + (filter.empty() ? "" : " WHERE " + filter) + ")";
}

std::string returnUnless(const std::string& counts) { return "IF NOT (" + counts + ") THEN\nRETURN NULL;\nEND IF;\n"; }

// The rows of an update whose `cols` differ between its sides (those of each side the other lacks).
std::string changedRows(const std::vector<std::string>& cols) {
  const std::string a = "SELECT " + join(cols, ", ") + " FROM upkeep_added",
                    b = "SELECT " + join(cols, ", ") + " FROM upkeep_removed";
  return "EXISTS ((" + a + " EXCEPT ALL " + b + ") UNION ALL (" + b + " EXCEPT ALL " + a + "))";
}

std::vector<std::string> sharesPostgres(const Figure& f, const std::vector<Feed>& feeds, const Definition& d) {
  std::vector<std::string> out;
  const size_t keys = f.keys.size(), figs = f.figures.size();
  for (const auto& fd : feeds) {
    const std::string name = upkeepName(f, fd.table);
    const std::vector<std::string> cols = rowColumns(f, fd, d);
    auto over = [&](const std::string& rows, int sign) {
      if (f.scope != kept::Scope::Owner)
        return side("NULL", " FROM", definitionOver(d, fd.table, rows, "", Dialect::Postgres), keys, figs, sign);
      return side("w.ow",
                  " FROM (SELECT DISTINCT r.owner_id AS ow FROM " + rows +
                      " r WHERE EXISTS (SELECT 1 FROM owners o WHERE o.id = r.owner_id)) w CROSS JOIN LATERAL",
                  definitionOver(d, fd.table, rows, "w.ow", Dialect::Postgres), keys, figs, sign);
    };
    const bool rowDelete = joinsTables(d);
    std::string fn = "DECLARE\nupkeep_zeroed boolean;\nBEGIN\nIF TG_OP = 'INSERT' THEN\n" +
                     returnUnless(holdsCounted(d, fd.table, "upkeep_added")) +
                     movedPostgres(f, {over("upkeep_added", 1)});
    if (!rowDelete)
      fn += "ELSIF TG_OP = 'DELETE' THEN\n" + returnUnless(holdsCounted(d, fd.table, "upkeep_removed")) +
            movedPostgres(f, {over("upkeep_removed", -1)});
    if (!fd.columns.empty()) {
      // PostgreSQL takes no columns on a trigger over transition tables: the update compares the
      // old and new rows of the columns the definition reads, as sets, and moves the figure by the
      // rows of each side that the other lacks (no feeding table needs an id).
      const std::string a = "SELECT " + join(cols, ", ") + " FROM upkeep_added",
                        b = "SELECT " + join(cols, ", ") + " FROM upkeep_removed";
      const std::string with =
          "WITH upkeep_new AS (" + a + " EXCEPT ALL " + b + "), upkeep_old AS (" + b + " EXCEPT ALL " + a + ") ";
      fn += "ELSE\n" +
            returnUnless("(" + holdsCounted(d, fd.table, "upkeep_added") + " OR " +
                         holdsCounted(d, fd.table, "upkeep_removed") + ") AND " + changedRows(cols)) +
            movedPostgres(f, {over("upkeep_new", 1), over("upkeep_old", -1)}, with);
    }
    fn += "END IF;\nRETURN NULL;\nEND";
    out.push_back(triggerFunction(name, fn));
    if (!parent(f, fd.table)) out.push_back(statementTrigger(name, fd.table, "INSERT"));
    if (rowDelete) {
      // Before each row goes, while the rows it joins are there (see joinsTables).
      std::string row;
      for (const auto& c : cols) row += (row.empty() ? "OLD." : ", OLD.") + c + " AS " + c;
      const std::string removed =
          side("OLD.owner_id", " FROM",
               definitionOver(d, fd.table, "(SELECT " + row + ")", "OLD.owner_id", Dialect::Postgres), keys, figs, -1);
      out.push_back("CREATE FUNCTION " + name +
                    "_row() RETURNS trigger LANGUAGE plpgsql AS $upkeep$\nDECLARE\nupkeep_zeroed boolean;\nBEGIN\nIF "
                    "EXISTS (SELECT 1 FROM owners o WHERE o.id = OLD.owner_id) THEN\n" +
                    movedPostgres(f, {removed}) + "END IF;\nRETURN OLD;\nEND\n$upkeep$");
      // A row the definition cannot count calls nothing (an account's purge takes every line).
      const std::string isOld = rowFilter(d, fd.table, "OLD");
      out.push_back("CREATE TRIGGER " + name + "_delete BEFORE DELETE ON " + fd.table + " FOR EACH ROW" +
                    (isOld.empty() ? "" : " WHEN (" + isOld + ")") + " EXECUTE FUNCTION " + name + "_row()");
    } else {
      out.push_back(statementTrigger(name, fd.table, "DELETE"));
    }
    if (!fd.columns.empty()) out.push_back(statementTrigger(name, fd.table, "UPDATE"));
  }
  return out;
}

// What a feeding table's rows name of the kept rows: the table's column (`column`), and the kept
// column whose rows it names (`kept`, againBy unless the entry says another: "table(column) = kept").
struct Touch {
  std::string column;
  std::string kept;
};

std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

Touch touchOf(const Figure& f, const std::string& table) {
  for (const auto& t : f.touches) {
    const size_t open = t.find('('), close = t.find(')');
    if (open == std::string::npos || close == std::string::npos || close < open || trimmed(t.substr(0, open)) != table)
      continue;
    Touch out{trimmed(t.substr(open + 1, close - open - 1)), f.againBy};
    const std::string rest = trimmed(t.substr(close + 1));
    if (!rest.empty()) {
      if (rest[0] != '=' || trimmed(rest.substr(1)).empty()) unsuited(f, "touches entry not understood: " + t);
      out.kept = trimmed(rest.substr(1));
    }
    return out;
  }
  unsuited(f, "touches names no column of " + table);
  return {};
}

// The definition's rows whose kept column at `at` is `keyed`, for the owner, with the owner last:
// the columns named c0, c1, ... on SQLite by a first SELECT of NULLs (its compound takes the first
// SELECT's names), on PostgreSQL by the derived table's column list.
std::string againRows(const Figure& f, const Definition& d, size_t at, const std::string& owner,
                      const std::string& keyed, Dialect dialect) {
  const size_t n = f.keys.size() + f.figures.size() + f.carried.size();
  const std::string def = definitionOver(d, "", "", owner, dialect);
  std::string cols;
  for (size_t i = 0; i < n; ++i) cols += (i ? ", w.c" : "w.c") + std::to_string(i);
  const std::string from = dialect == Dialect::SQLite
                               ? "(" + names(n, "") + " UNION ALL SELECT * FROM (" + def + ") AS d0) w"
                               : "(" + def + ") AS w (" +
                                     [&] {
                                       std::string c;
                                       for (size_t i = 0; i < n; ++i) c += (i ? ", c" : "c") + std::to_string(i);
                                       return c;
                                     }() +
                                     ")";
  return "SELECT " + cols + ", " + owner + " FROM " + from + " WHERE w.c" + std::to_string(at) + " " + keyed;
}

std::vector<std::string> againColumns(const Figure& f) {
  std::vector<std::string> cols = f.keys;
  cols.insert(cols.end(), f.figures.begin(), f.figures.end());
  cols.insert(cols.end(), f.carried.begin(), f.carried.end());
  cols.push_back("owner_id");
  return cols;
}

// Where a kept column stands in the definition's rows: againBy among the keys, another (a touch's)
// among the keys, figures and carried columns.
size_t againAt(const Figure& f, const std::string& column) {
  const std::vector<std::string> cols = againColumns(f);
  const size_t keys = column == f.againBy ? f.keys.size() : cols.size() - 1;
  const bool id = column.size() > 3 && column.compare(column.size() - 3, 3, "_id") == 0;
  for (size_t i = 0; i < keys; ++i)
    if (cols[i] == column && (column == f.againBy || id)) return i;
  unsuited(f, column == f.againBy ? "againBy names none of its keys" : "touches names no kept id column " + column);
  return 0;
}

// The statements that work the kept rows of some keys again (the kept rows whose `keyCol` passes
// `keyed`, of the owner `owner`; `rows`, the definition's rows of those keys): every kept row taken
// away and the rows put in, or, for a figure that leaves the same rows (againLeavesSame), only the
// kept rows that no row of the work-out matches in every column taken away, and only the rows that
// no kept row matches put in, rows compared column by column with NULLs alike (IS on SQLite, IS NOT
// DISTINCT FROM on PostgreSQL). The insert is ended by `tail` (the upsert of PostgreSQL).
std::vector<std::string> againStatements(const Figure& f, const std::string& keyCol, const std::string& owner,
                                         const std::string& keyed, const std::string& rows, Dialect dialect,
                                         const std::string& tail) {
  const std::vector<std::string> cols = againColumns(f);
  const std::string into = "INSERT INTO " + f.table + " (" + join(cols, ", ") + ") ";
  auto mine = [&](const std::string& at) { return at + "owner_id = " + owner + " AND " + at + keyCol + " " + keyed; };
  if (!f.againLeavesSame) return {"DELETE FROM " + f.table + " WHERE " + mine(""), into + rows + tail};
  std::string kept, worked, held;
  for (size_t i = 0; i + 1 < cols.size(); ++i) {
    kept += (i ? ", " : "") + f.table + "." + cols[i];
    worked += (i ? ", n.c" : "n.c") + std::to_string(i);
    held += (i ? ", kept_row." : "kept_row.") + cols[i];
  }
  // On PostgreSQL the rows' columns are named, the owner's apart from the owner variable it is.
  const bool lite = dialect == Dialect::SQLite;
  const std::string is = lite ? " IS " : " IS NOT DISTINCT FROM ";
  const std::string n = lite ? ") AS n" : ") AS n (" + [&] {
    std::string c;
    for (size_t i = 0; i + 1 < cols.size(); ++i) c += "c" + std::to_string(i) + ", ";
    return c + "row_owner)";
  }();
  return {"DELETE FROM " + f.table + " WHERE " + mine("") + " AND NOT EXISTS (SELECT 1 FROM (" + rows + n + " WHERE (" +
              worked + ")" + is + "(" + kept + "))",
          into + "SELECT n.* FROM (" + rows + n + " WHERE NOT EXISTS (SELECT 1 FROM " + f.table + " kept_row WHERE " +
              mine("kept_row.") + " AND (" + held + ")" + is + "(" + worked + "))" + tail};
}

// On SQLite a written row's keys are worked again by one trigger per kept column that its rows
// name, an INSTEAD OF trigger on the empty view kept_again_keys (figure: the kept table and the
// column, "table.column"; owner_id; k: the key), so that the definition is carried once per kept
// column rather than in every insert, delete and update trigger of every feeding table (twice in an
// update's: its old row's keys and its new row's), and each connection's schema holds it once. A
// feeding table's triggers put the keys their row names into the view: an update its old and new
// row's, the new only where its owner or key moved, so that a row whose owner and key stay is
// worked again once.
std::vector<std::string> againSQLite(const Figure& f, const std::vector<Feed>& feeds, const Definition& d) {
  std::vector<std::string> out;
  againAt(f, f.againBy);
  std::set<std::string> worked;
  for (const auto& fd : feeds) {
    const Touch touch = touchOf(f, fd.table);
    const std::string& m = touch.column;
    const size_t at = againAt(f, touch.kept);
    const std::string name = upkeepName(f, fd.table), tag = "'" + f.table + "." + touch.kept + "'";
    if (worked.insert(touch.kept).second) {
      const auto st =
          againStatements(f, touch.kept, "NEW.owner_id", "= NEW.k",
                          againRows(f, d, at, "NEW.owner_id", "= NEW.k", Dialect::SQLite), Dialect::SQLite, "");
      out.push_back("CREATE TRIGGER " + std::string(kUpkeepPrefix) + f.table + "_by_" + touch.kept +
                    " INSTEAD OF INSERT ON kept_again_keys FOR EACH ROW WHEN NEW.figure = " + tag + " BEGIN " +
                    sqlite(st[0]) + ";\n" + sqlite(st[1]) + ";\nEND");
    }
    auto keys = [&](const std::string& row) { return "SELECT " + tag + ", " + row + ".owner_id, " + row + "." + m; };
    // The old row's keys first: a row moved to another owner leaves the old owner's kept row before
    // the new owner's is put in (a kept table may be keyed by the id alone).
    auto again = [&](const std::string& rows) {
      return "INSERT INTO kept_again_keys (figure, owner_id, k) " + rows + ";\n";
    };
    const std::string owned = " WHEN EXISTS (SELECT 1 FROM owners o WHERE o.id = ";
    if (!parent(f, fd.table))
      out.push_back("CREATE TRIGGER " + name + "_insert AFTER INSERT ON " + fd.table + " FOR EACH ROW BEGIN " +
                    again(keys("NEW")) + "END");
    out.push_back("CREATE TRIGGER " + name + "_delete AFTER DELETE ON " + fd.table + " FOR EACH ROW" + owned +
                  "OLD.owner_id) BEGIN " + again(keys("OLD")) + "END");
    if (fd.columns.empty()) continue;
    std::string when;
    for (const auto& c : fd.columns) when += (when.empty() ? "" : " OR ") + ("OLD." + c + " IS NOT NEW." + c);
    out.push_back("CREATE TRIGGER " + name + "_update AFTER UPDATE OF " + join(fd.columns, ", ") + " ON " + fd.table +
                  " FOR EACH ROW WHEN " + when + " BEGIN " +
                  again(keys("OLD") + " UNION ALL " + keys("NEW") + " WHERE NEW.owner_id IS NOT OLD.owner_id OR NEW." +
                        m + " IS NOT OLD." + m) +
                  "END");
  }
  return out;
}

std::vector<std::string> againPostgres(const Figure& f, const std::vector<Feed>& feeds, const Definition& d) {
  std::vector<std::string> out;
  againAt(f, f.againBy);
  for (const auto& fd : feeds) {
    const Touch touch = touchOf(f, fd.table);
    const std::string& m = touch.column;
    const size_t at = againAt(f, touch.kept);
    const std::string name = upkeepName(f, fd.table);
    // A row of the key that another transaction of the owner put in since this statement's delete
    // read the table (the two worked the same key again at once, the other's delete first) is
    // written over with this transaction's, which reads what the other wrote: the insert would else
    // fail on the key. A row of another owner is left as below.
    std::vector<std::string> set;
    for (const auto& c : againColumns(f))
      if (c != "owner_id") set.push_back(c + " = excluded." + c);
    const std::string upsert = " ON CONFLICT ON CONSTRAINT " + f.table + "_pkey DO UPDATE SET " + join(set, ", ") +
                               " WHERE " + f.table + ".owner_id = excluded.owner_id";
    // Each owner's keys the statement's rows name, worked again once per owner: every owner's rows
    // taken away before any are put in, as a key that moves from one owner to another (a property
    // handed over) keeps its kept rows' key, and a kept table keyed by an id alone holds a row that
    // moves to another owner under its old owner until it is taken away. A row-level trigger of an
    // older figure may move a feeding row to the new owner before the statement that moves the key
    // ends (a tenancy handed over moves its payment totals row by row): a row put in for the new
    // owner then meets the old owner's row of a table keyed by the id alone, and is left to the
    // trigger of the key's own table, which works both owners again when that statement ends.
    auto again = [&](const std::string& rows) {
      const std::string each = "FOR upkeep_owner, upkeep_keys IN SELECT r.owner_id, array_agg(DISTINCT r." + m +
                               ") FROM " + rows +
                               " r WHERE EXISTS (SELECT 1 FROM owners o WHERE o.id = r.owner_id) GROUP BY r.owner_id "
                               "LOOP\n";
      const auto st = againStatements(f, touch.kept, "upkeep_owner", "= ANY (upkeep_keys)",
                                      againRows(f, d, at, "upkeep_owner", "= ANY (upkeep_keys)", Dialect::Postgres),
                                      Dialect::Postgres, upsert);
      return each + st[0] + ";\nEND LOOP;\n" + each + st[1] + ";\nEND LOOP;\n";
    };
    // Its statements planned once for any keys (the key's condition on an array reaches the
    // indexes in a generic plan too): a definition's custom plan may take longer to make than to
    // run (the current tenancy steps: 3.7 ms against 0.7 ms), and PostgreSQL keeps making one where
    // it cannot tell the generic plan's rows. The setting is put back before the function returns.
    // The rows of each side of an update whose read columns the other side lacks (as the shares
    // compare them).
    std::vector<std::string> read = {"owner_id", m};
    for (const auto& c : fd.columns)
      if (std::find(read.begin(), read.end(), c) == read.end()) read.push_back(c);
    // A statement that wrote no row it reads works nothing again (see returnUnless).
    std::string fn =
        "DECLARE\nupkeep_owner uuid;\nupkeep_keys uuid[];\nupkeep_plans text := current_setting('plan_cache_mode');"
        "\nBEGIN\nIF TG_OP = 'INSERT' THEN\n" +
        returnUnless("EXISTS (SELECT 1 FROM upkeep_added)") + "ELSIF TG_OP = 'DELETE' THEN\n" +
        returnUnless("EXISTS (SELECT 1 FROM upkeep_removed)") +
        (fd.columns.empty() ? "" : "ELSE\n" + returnUnless(changedRows(read))) +
        "END IF;\nPERFORM set_config('plan_cache_mode', 'force_generic_plan', true);\nIF TG_OP = 'INSERT' THEN\n" +
        again("upkeep_added") + "ELSIF TG_OP = 'DELETE' THEN\n" + again("upkeep_removed");
    if (!fd.columns.empty()) {
      const std::string a = "SELECT " + join(read, ", ") + " FROM upkeep_added",
                        b = "SELECT " + join(read, ", ") + " FROM upkeep_removed";
      fn += "ELSE\n" + again("((" + a + " EXCEPT ALL " + b + ") UNION ALL (" + b + " EXCEPT ALL " + a + "))");
    }
    fn += "END IF;\nPERFORM set_config('plan_cache_mode', upkeep_plans, true);\nRETURN NULL;\nEND";
    out.push_back(triggerFunction(name, fn));
    if (!parent(f, fd.table)) out.push_back(statementTrigger(name, fd.table, "INSERT"));
    out.push_back(statementTrigger(name, fd.table, "DELETE"));
    if (!fd.columns.empty()) out.push_back(statementTrigger(name, fd.table, "UPDATE"));
  }
  return out;
}

// The definition's rows of every owner whose kept column at `at` is `keyed`, with their owner last:
// the definition over its own owner column (the owner $1 compared with itself, so that every
// owner's rows pass), that column read first (named ow).
std::string acrossRows(const Figure& f, const Definition& d, size_t at, const std::string& keyed, Dialect dialect) {
  size_t first = 0;
  while (first < d.toks.size() && d.toks[first].kind == Tok::Space) ++first;
  const size_t second = first < d.toks.size() ? nextTok(d.toks, first) : first;
  if (first >= d.toks.size() || lower(d.toks[first].text) != "select" || second >= d.toks.size() ||
      lower(d.toks[second].text) == "distinct" || lower(d.toks[second].text) == "all")
    unsuited(f, "a figure of every owner's rows is worked from one SELECT");
  for (const auto& t : d.toks)
    if (t.kind == Tok::Word && (lower(t.text) == "union" || lower(t.text) == "except" || lower(t.text) == "intersect"))
      unsuited(f, "a figure of every owner's rows is worked from one SELECT; its definition has " + t.text);
  const size_t n = f.keys.size() + f.figures.size() + f.carried.size();
  std::string def = definitionOver(d, "", "", f.ownerOf, dialect);
  const size_t select = lower(def).find("select");
  def = def.substr(0, select + 6) + " " + f.ownerOf + "," + def.substr(select + 6);
  std::string cols, names_;
  for (size_t i = 0; i < n; ++i) {
    cols += (i ? ", w.c" : "w.c") + std::to_string(i);
    names_ += ", c" + std::to_string(i);
  }
  const std::string from = dialect == Dialect::SQLite
                               ? "(" + names(n, "NULL AS ow") + " UNION ALL SELECT * FROM (" + def + ") AS d0) w"
                               : "(" + def + ") AS w (ow" + names_ + ")";
  return "SELECT " + cols + ", w.ow FROM " + from + " WHERE w.c" + std::to_string(at) + " " + keyed;
}

// Again, for a figure whose rows belong to another owner than the rows that feed them (ownerOf):
// the kept rows of the keys the written rows name are taken away whoever's they are, and every
// owner's rows of those keys put in. No row's own owner bounds them: a property's owner, its
// manager and the manager's agent write in three owners' scopes.
std::vector<std::string> againAcrossSQLite(const Figure& f, const std::vector<Feed>& feeds, const Definition& d) {
  std::vector<std::string> out;
  againAt(f, f.againBy);
  const std::string cols = join(againColumns(f), ", ");
  std::set<std::string> worked;
  for (const auto& fd : feeds) {
    const Touch touch = touchOf(f, fd.table);
    const std::string& m = touch.column;
    const size_t at = againAt(f, touch.kept);
    const std::string name = upkeepName(f, fd.table), tag = "'" + f.table + "." + touch.kept + "'";
    // Worked again by the view's trigger of the kept column, as againSQLite's, whoever's the rows are.
    if (worked.insert(touch.kept).second)
      out.push_back(
          "CREATE TRIGGER " + std::string(kUpkeepPrefix) + f.table + "_by_" + touch.kept +
          " INSTEAD OF INSERT ON kept_again_keys FOR EACH ROW WHEN NEW.figure = " + tag + " BEGIN " +
          sqlite("DELETE FROM " + f.table + " WHERE " + touch.kept + " = NEW.k") + ";\n" +
          sqlite("INSERT INTO " + f.table + " (" + cols + ") " + acrossRows(f, d, at, "= NEW.k", Dialect::SQLite)) +
          ";\nEND");
    auto keys = [&](const std::string& row) { return "SELECT " + tag + ", NULL, " + row + "." + m; };
    auto again = [&](const std::string& rows) {
      return "INSERT INTO kept_again_keys (figure, owner_id, k) " + rows + ";\n";
    };
    if (!parent(f, fd.table))
      out.push_back("CREATE TRIGGER " + name + "_insert AFTER INSERT ON " + fd.table + " FOR EACH ROW BEGIN " +
                    again(keys("NEW")) + "END");
    out.push_back("CREATE TRIGGER " + name + "_delete AFTER DELETE ON " + fd.table + " FOR EACH ROW BEGIN " +
                  again(keys("OLD")) + "END");
    if (fd.columns.empty()) continue;
    std::string when;
    for (const auto& c : fd.columns) when += (when.empty() ? "" : " OR ") + ("OLD." + c + " IS NOT NEW." + c);
    out.push_back("CREATE TRIGGER " + name + "_update AFTER UPDATE OF " + join(fd.columns, ", ") + " ON " + fd.table +
                  " FOR EACH ROW WHEN " + when + " BEGIN " +
                  again(keys("OLD") + " UNION ALL " + keys("NEW") + " WHERE NEW." + m + " IS NOT OLD." + m) + "END");
  }
  return out;
}

std::vector<std::string> againAcrossPostgres(const Figure& f, const std::vector<Feed>& feeds, const Definition& d) {
  std::vector<std::string> out;
  againAt(f, f.againBy);
  const std::string cols = join(againColumns(f), ", ");
  std::vector<std::string> set;
  for (const auto& c : againColumns(f)) set.push_back(c + " = excluded." + c);
  // A row of the key that another transaction put in since this statement's delete read the table
  // is written over with this transaction's, which reads what the other wrote.
  const std::string upsert = " ON CONFLICT ON CONSTRAINT " + f.table + "_pkey DO UPDATE SET " + join(set, ", ");
  for (const auto& fd : feeds) {
    const Touch touch = touchOf(f, fd.table);
    const std::string& m = touch.column;
    const size_t at = againAt(f, touch.kept);
    const std::string name = upkeepName(f, fd.table);
    auto keys = [&](const std::string& rows) {
      return "SELECT array_agg(DISTINCT r." + m + ") INTO upkeep_keys FROM " + rows + " r;\n";
    };
    // The keys of the statement's rows, then their rows worked again once, past the owner policies
    // (the setting put back before the function returns), planned once for any keys as Again's.
    std::string fn =
        "DECLARE\nupkeep_keys uuid[];\nupkeep_plans text := current_setting('plan_cache_mode');\nupkeep_admin "
        "text := current_setting('app.is_admin', true);\nBEGIN\nIF TG_OP = 'INSERT' THEN\n" +
        keys("upkeep_added") + "ELSIF TG_OP = 'DELETE' THEN\n" + keys("upkeep_removed");
    if (!fd.columns.empty()) {
      // The rows of each side whose read columns the other side lacks.
      std::vector<std::string> read = {m};
      for (const auto& c : fd.columns)
        if (std::find(read.begin(), read.end(), c) == read.end()) read.push_back(c);
      const std::string a = "SELECT " + join(read, ", ") + " FROM upkeep_added",
                        b = "SELECT " + join(read, ", ") + " FROM upkeep_removed";
      fn += "ELSE\n" + keys("((" + a + " EXCEPT ALL " + b + ") UNION ALL (" + b + " EXCEPT ALL " + a + "))");
    }
    fn +=
        "END IF;\nIF upkeep_keys IS NULL THEN\nRETURN NULL;\nEND IF;\nPERFORM set_config('plan_cache_mode', "
        "'force_generic_plan', true);\nPERFORM set_config('app.is_admin', 'true', true);\nDELETE FROM " +
        f.table + " WHERE " + touch.kept + " = ANY (upkeep_keys);\nINSERT INTO " + f.table + " (" + cols + ") " +
        acrossRows(f, d, at, "= ANY (upkeep_keys)", Dialect::Postgres) + upsert +
        ";\nPERFORM set_config('app.is_admin', COALESCE(upkeep_admin, ''), true);\nPERFORM "
        "set_config('plan_cache_mode', upkeep_plans, true);\nRETURN NULL;\nEND";
    out.push_back(triggerFunction(name, fn));
    if (!parent(f, fd.table)) out.push_back(statementTrigger(name, fd.table, "INSERT"));
    out.push_back(statementTrigger(name, fd.table, "DELETE"));
    if (!fd.columns.empty()) out.push_back(statementTrigger(name, fd.table, "UPDATE"));
  }
  return out;
}

std::vector<std::string> markSQLite(const Figure& f, const std::vector<Feed>& feeds) {
  std::vector<std::string> out;
  for (const auto& fd : feeds) {
    const std::string name = upkeepName(f, fd.table);
    auto mark = [&](const std::string& row) {
      return "INSERT INTO " + f.table + " (owner_id) SELECT " + row +
             ".owner_id WHERE EXISTS (SELECT 1 FROM owners o " + "WHERE o.id = " + row +
             ".owner_id) ON CONFLICT (owner_id) DO NOTHING;\n";
    };
    out.push_back("CREATE TRIGGER " + name + "_insert AFTER INSERT ON " + fd.table + " FOR EACH ROW BEGIN " +
                  mark("NEW") + "END");
    out.push_back("CREATE TRIGGER " + name + "_delete AFTER DELETE ON " + fd.table + " FOR EACH ROW BEGIN " +
                  mark("OLD") + "END");
    if (fd.columns.empty()) continue;
    std::string when;
    for (const auto& c : fd.columns) when += (when.empty() ? "" : " OR ") + ("OLD." + c + " IS NOT NEW." + c);
    out.push_back("CREATE TRIGGER " + name + "_update AFTER UPDATE OF " + join(fd.columns, ", ") + " ON " + fd.table +
                  " FOR EACH ROW WHEN " + when + " BEGIN " + mark("OLD") + mark("NEW") + "END");
  }
  return out;
}

std::vector<std::string> markPostgres(const Figure& f, const std::vector<Feed>& feeds) {
  std::vector<std::string> out;
  for (const auto& fd : feeds) {
    const std::string name = upkeepName(f, fd.table);
    auto mark = [&](const std::string& owners) {
      return "INSERT INTO " + f.table + " (owner_id) SELECT DISTINCT r.owner_id FROM (" + owners +
             ") r WHERE EXISTS (SELECT 1 FROM owners o WHERE o.id = r.owner_id) ORDER BY r.owner_id ON CONFLICT "
             "(owner_id) DO NOTHING;\n";
    };
    std::string fn = "BEGIN\nIF TG_OP = 'INSERT' THEN\n" + mark("SELECT owner_id FROM upkeep_added") +
                     "ELSIF TG_OP = 'DELETE' THEN\n" + mark("SELECT owner_id FROM upkeep_removed");
    if (!fd.columns.empty()) {
      // The rows whose fed columns an update changed, old and new: those of one side the other
      // lacks (PostgreSQL takes no columns on a trigger over transition tables).
      const std::string cols = join(fd.columns, ", ");
      const std::string added = "SELECT " + cols + " FROM upkeep_added",
                        removed = "SELECT " + cols + " FROM upkeep_removed";
      fn += "ELSE\n" + mark("SELECT c.owner_id FROM ((" + added + " EXCEPT ALL " + removed + ") UNION ALL (" + removed +
                            " EXCEPT ALL " + added + ")) c");
    }
    fn += "END IF;\nRETURN NULL;\nEND";
    out.push_back(triggerFunction(name, fn));
    out.push_back(statementTrigger(name, fd.table, "INSERT"));
    out.push_back(statementTrigger(name, fd.table, "DELETE"));
    if (!fd.columns.empty()) out.push_back(statementTrigger(name, fd.table, "UPDATE"));
  }
  return out;
}

// A text index's entry of one row: the new row's texts put in, or, as the index's 'delete'
// command, the old row's taken out (an external-content index finds the trigrams to take out from
// the texts it is given, which must be the row's as the index last took them).
std::string textEntry(const TextIndex& t, const std::string& row, bool remove) {
  std::string cols = remove ? t.table + ", rowid" : "rowid",
              vals = remove ? "'delete', " + row + ".rowid" : row + ".rowid";
  for (const auto& c : t.columns) {
    cols += ", " + c;
    vals += ", " + row + "." + c;
  }
  return "INSERT INTO " + t.table + " (" + cols + ") VALUES (" + vals + ");\n";
}

std::vector<std::string> textSQLite(const TextIndex& t) {
  const std::string name = std::string(store::kTextUpkeepPrefix) + t.table;
  std::string when;
  for (const auto& c : t.columns) when += (when.empty() ? "" : " OR ") + ("OLD." + c + " IS NOT NEW." + c);
  return {"CREATE TRIGGER " + name + "_insert AFTER INSERT ON " + t.content + " FOR EACH ROW BEGIN " +
              textEntry(t, "NEW", false) + "END",
          "CREATE TRIGGER " + name + "_delete AFTER DELETE ON " + t.content + " FOR EACH ROW BEGIN " +
              textEntry(t, "OLD", true) + "END",
          "CREATE TRIGGER " + name + "_update AFTER UPDATE OF " + join(t.columns, ", ") + " ON " + t.content +
              " FOR EACH ROW WHEN " + when + " BEGIN " + textEntry(t, "OLD", true) + textEntry(t, "NEW", false) +
              "END"};
}

// PostgreSQL: the rows written, by statement (the transition tables upkeep_added and
// upkeep_removed), and each row whose id, owner or indexed text an update changed, by row (an update
// of other columns, such as a line's match, costs the index nothing).
std::vector<std::string> textPostgres(const TextIndex& t) {
  const std::string name = std::string(store::kTextUpkeepPrefix) + t.table;
  const std::string fn = " RETURNS trigger LANGUAGE plpgsql AS $upkeep$\nBEGIN\n";
  const std::string end = "RETURN NULL;\nEND\n$upkeep$";
  std::string when = "OLD.id IS DISTINCT FROM NEW.id OR OLD.owner_id IS DISTINCT FROM NEW.owner_id";
  for (const auto& c : t.columns) when += " OR OLD." + c + " IS DISTINCT FROM NEW." + c;
  return {
      "CREATE FUNCTION " + TextFill(t) + "() RETURNS void LANGUAGE sql AS $upkeep$\nDELETE FROM " + t.table +
          ";\nINSERT INTO " + t.table + " (id, owner_id, body) SELECT c.id, c.owner_id, " + TextBody(t, "c") +
          " FROM " + t.content + " c;\n$upkeep$",
      "CREATE FUNCTION " + name + "_insert()" + fn + "INSERT INTO " + t.table + " (id, owner_id, body) SELECT a.id, " +
          "a.owner_id, " + TextBody(t, "a") + " FROM upkeep_added a;\n" + end,
      "CREATE TRIGGER " + name + "_insert AFTER INSERT ON " + t.content +
          " REFERENCING NEW TABLE AS upkeep_added FOR EACH STATEMENT EXECUTE FUNCTION " + name + "_insert()",
      "CREATE FUNCTION " + name + "_delete()" + fn + "DELETE FROM " + t.table +
          " x USING upkeep_removed r WHERE x.id = r.id;\n" + end,
      "CREATE TRIGGER " + name + "_delete AFTER DELETE ON " + t.content +
          " REFERENCING OLD TABLE AS upkeep_removed FOR EACH STATEMENT EXECUTE FUNCTION " + name + "_delete()",
      "CREATE FUNCTION " + name + "_update()" + fn + "UPDATE " + t.table +
          " SET id = NEW.id, owner_id = NEW.owner_id, body = " + TextBody(t, "NEW") + " WHERE id = OLD.id;\n" + end,
      "CREATE TRIGGER " + name + "_update AFTER UPDATE OF id, owner_id, " + join(t.columns, ", ") + " ON " + t.content +
          " FOR EACH ROW WHEN (" + when + ") EXECUTE FUNCTION " + name + "_update()",
  };
}

}  // namespace upkeepgen

using namespace upkeepgen;

std::string TextBody(const TextIndex& t, const std::string& row) {
  std::string out;
  for (const auto& c : t.columns)
    out += (out.empty() ? "" : " || chr(10) || ") + ("COALESCE(" + row + "." + c + ", '')");
  return out;
}

std::string TextFill(const TextIndex& t) { return store::TextIndexFill(t.table); }

std::vector<std::string> UpkeepStatements(const TextIndex& t, Dialect dialect) {
  if (!In(t, dialect)) return {};
  if (t.columns.empty()) throw std::logic_error("kept upkeep: " + t.table + ": a text index indexes some columns");
  return dialect == Dialect::SQLite ? textSQLite(t) : textPostgres(t);
}

std::vector<std::string> UpkeepStatements(const Figure& f, Dialect dialect) {
  if (f.upkeep == Figure::Upkeep::Hand) return {};
  const std::vector<Feed> feeds = feedsOf(f);
  std::vector<std::string> out;
  if (!f.ownerOf.empty() && f.upkeep != Figure::Upkeep::Again)
    unsuited(f, "only a figure worked again reaches the rows of every owner");
  if (f.againLeavesSame && (f.upkeep != Figure::Upkeep::Again || !f.ownerOf.empty()))
    unsuited(f, "only a figure worked again of its own owner's rows leaves the same rows");
  // Its triggers' names would read as a text index's, which the runner fills again.
  if ((std::string(kUpkeepPrefix) + f.table).rfind(store::kTextUpkeepPrefix, 0) == 0)
    unsuited(f, "a figure's name does not start as a text index's upkeep does");
  if (f.upkeep == Figure::Upkeep::Mark) {
    if (!f.mark) unsuited(f, "only a mark is kept by marking");
    out = dialect == Dialect::SQLite ? markSQLite(f, feeds) : markPostgres(f, feeds);
  } else if (f.mark || f.scheduled || f.figures.empty() ||
             (f.scope != kept::Scope::Owner && (f.upkeep != Figure::Upkeep::Shares || f.keys.empty()))) {
    unsuited(f, "generated upkeep keeps an owner's figures, or a platform's keyed sums");
  } else if (f.upkeep == Figure::Upkeep::Again) {
    Definition d;
    d.toks = tokens(f.definition);
    if (!f.ownerOf.empty())
      out = dialect == Dialect::SQLite ? againAcrossSQLite(f, feeds, d) : againAcrossPostgres(f, feeds, d);
    else out = dialect == Dialect::SQLite ? againSQLite(f, feeds, d) : againPostgres(f, feeds, d);
  } else {
    if (!f.carried.empty()) unsuited(f, "shares carry nothing");
    const Definition d = analyse(f, feeds);
    out = dialect == Dialect::SQLite ? sharesSQLite(f, feeds, d) : sharesPostgres(f, feeds, d);
  }
  for (const auto& s : out) {
    const size_t at = s.find(kUpkeepPrefix);
    const size_t end = s.find_first_of(" (", at);
    if (end - at > 63) unsuited(f, "a trigger's name is longer than PostgreSQL keeps: " + s.substr(at, end - at));
  }
  return out;
}

std::string UpkeepScript(Dialect d) {
  std::string out =
      "-- Made by the build from the registry of kept figures (src/kept/kept.cpp, src/kept/upkeep.cpp); never "
      "edited by hand.\n";
  for (const auto& f : Registry())
    for (const auto& s : UpkeepStatements(f, d)) out += s + "\n;;\n";
  for (const auto& t : TextIndexes())
    for (const auto& s : UpkeepStatements(t, d)) out += s + "\n;;\n";
  return out;
}

}  // namespace kept
