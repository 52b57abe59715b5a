// PostgreSQL-to-SQLite statement rewriting. The statement is split into tokens (literals, quoted
// identifiers and comments are single tokens and are never changed), then a fixed series of passes
// rewrites the constructs SQLite lacks. Functions SQLite lacks are registered by the SQLite store.
#include "store/rewrite.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace store {
namespace {

enum class K : unsigned char {
  Space,
  Comment,
  Str,
  QIdent,
  Num,
  Ident,
  Param,
  QMark,
  Named,
  LParen,
  RParen,
  Comma,
  Dot,
  Cast,
  LBracket,
  RBracket,
  Semi,
  Op
};

struct Tok {
  K k;
  std::string s;
};
using Toks = std::vector<Tok>;
constexpr size_t npos = static_cast<size_t>(-1);

bool identStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool identChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }
bool opChar(char c) { return std::strchr("+-*/<>=~!@#%^&|`", c) != nullptr && c != '\0'; }

Toks lex(std::string_view q) {
  Toks out;
  size_t i = 0, n = q.size();
  auto push = [&](K k, size_t from, size_t to) { out.push_back({k, std::string(q.substr(from, to - from))}); };
  while (i < n) {
    char c = q[i];
    size_t st = i;
    if (std::isspace(static_cast<unsigned char>(c))) {
      while (i < n && std::isspace(static_cast<unsigned char>(q[i]))) ++i;
      push(K::Space, st, i);
    } else if (c == '-' && i + 1 < n && q[i + 1] == '-') {
      while (i < n && q[i] != '\n') ++i;
      push(K::Comment, st, i);
    } else if (c == '/' && i + 1 < n && q[i + 1] == '*') {
      i += 2;
      while (i + 1 < n && !(q[i] == '*' && q[i + 1] == '/')) ++i;
      i = std::min(n, i + 2);
      push(K::Comment, st, i);
    } else if (c == '\'' || ((c == 'E' || c == 'e') && i + 1 < n && q[i + 1] == '\'')) {
      bool escapes = c != '\'';
      i += escapes ? 2 : 1;
      while (i < n) {
        if (escapes && q[i] == '\\') {
          i += 2;
          continue;
        }
        if (q[i] == '\'') {
          if (i + 1 < n && q[i + 1] == '\'') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      push(K::Str, st, std::min(i, n));
    } else if (c == '"') {
      ++i;
      while (i < n) {
        if (q[i] == '"') {
          if (i + 1 < n && q[i + 1] == '"') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      push(K::QIdent, st, std::min(i, n));
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(q[i + 1])))) {
      while (i < n && (std::isdigit(static_cast<unsigned char>(q[i])) || q[i] == '.')) ++i;
      if (i < n && (q[i] == 'e' || q[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (q[j] == '+' || q[j] == '-')) ++j;
        if (j < n && std::isdigit(static_cast<unsigned char>(q[j]))) {
          i = j;
          while (i < n && std::isdigit(static_cast<unsigned char>(q[i]))) ++i;
        }
      }
      push(K::Num, st, i);
    } else if (identStart(static_cast<unsigned char>(c))) {
      while (i < n && identChar(static_cast<unsigned char>(q[i]))) ++i;
      push(K::Ident, st, i);
    } else if (c == '$' && i + 1 < n && std::isdigit(static_cast<unsigned char>(q[i + 1]))) {
      ++i;
      while (i < n && std::isdigit(static_cast<unsigned char>(q[i]))) ++i;
      push(K::Param, st, i);
    } else if (c == '?') {
      ++i;
      while (i < n && std::isdigit(static_cast<unsigned char>(q[i]))) ++i;
      push(K::QMark, st, i);
    } else if (c == ':' && i + 1 < n && q[i + 1] == ':') {
      i += 2;
      push(K::Cast, st, i);
    } else if (c == ':' && i + 1 < n && identStart(static_cast<unsigned char>(q[i + 1]))) {
      ++i;
      while (i < n && identChar(static_cast<unsigned char>(q[i]))) ++i;
      push(K::Named, st, i);
    } else if (c == '(') {
      push(K::LParen, st, ++i);
    } else if (c == ')') {
      push(K::RParen, st, ++i);
    } else if (c == ',') {
      push(K::Comma, st, ++i);
    } else if (c == '.') {
      push(K::Dot, st, ++i);
    } else if (c == '[') {
      push(K::LBracket, st, ++i);
    } else if (c == ']') {
      push(K::RBracket, st, ++i);
    } else if (c == ';') {
      push(K::Semi, st, ++i);
    } else if (opChar(c)) {
      while (i < n && opChar(q[i]) && !(q[i] == '-' && i + 1 < n && q[i + 1] == '-') &&
             !(q[i] == '/' && i + 1 < n && q[i + 1] == '*'))
        ++i;
      push(K::Op, st, i);
    } else {
      push(K::Op, st, ++i);
    }
  }
  return out;
}

bool ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string lower(std::string_view s) {
  std::string o(s);
  for (auto& c : o) c = char(std::tolower(static_cast<unsigned char>(c)));
  return o;
}

bool sig(const Tok& t) { return t.k != K::Space && t.k != K::Comment; }
bool kw(const Toks& t, size_t i, std::string_view w) { return i < t.size() && t[i].k == K::Ident && ieq(t[i].s, w); }
bool is(const Toks& t, size_t i, K k) { return i < t.size() && t[i].k == k; }
bool op(const Toks& t, size_t i, std::string_view s) { return is(t, i, K::Op) && t[i].s == s; }

size_t nx(const Toks& t, size_t i) {
  for (size_t j = (i == npos ? 0 : i + 1); j < t.size(); ++j)
    if (sig(t[j])) return j;
  return t.size();
}
size_t pv(const Toks& t, size_t i) {
  if (i == npos) return npos;
  for (size_t j = std::min(i, t.size()); j-- > 0;)
    if (sig(t[j])) return j;
  return npos;
}
size_t closeOf(const Toks& t, size_t open) {
  int d = 0;
  for (size_t j = open; j < t.size(); ++j) {
    if (t[j].k == K::LParen) ++d;
    else if (t[j].k == K::RParen && --d == 0) return j;
  }
  return npos;
}
size_t openOf(const Toks& t, size_t close) {
  int d = 0;
  for (size_t j = close + 1; j-- > 0;) {
    if (t[j].k == K::RParen) ++d;
    else if (t[j].k == K::LParen && --d == 0) return j;
  }
  return npos;
}

std::string join(const Toks& t, size_t a, size_t b) {
  std::string s;
  for (size_t i = a; i < b && i < t.size(); ++i) s += t[i].s;
  return s;
}
// Text of [a, b) without leading and trailing blanks and comments.
std::string trimmed(const Toks& t, size_t a, size_t b) {
  while (a < b && !sig(t[a])) ++a;
  while (b > a && !sig(t[b - 1])) --b;
  return join(t, a, b);
}

// Replaces tokens [a, b) by the tokens of text; returns the index just after them.
size_t splice(Toks& t, size_t a, size_t b, std::string_view text) {
  Toks n = lex(text);
  t.erase(t.begin() + long(a), t.begin() + long(b));
  t.insert(t.begin() + long(a), n.begin(), n.end());
  return a + n.size();
}

// Splits [a, b) at commas outside parentheses; returns [begin, end) pairs.
std::vector<std::pair<size_t, size_t>> splitTop(const Toks& t, size_t a, size_t b) {
  std::vector<std::pair<size_t, size_t>> parts;
  int d = 0;
  size_t st = a;
  for (size_t i = a; i < b; ++i) {
    if (t[i].k == K::LParen) ++d;
    else if (t[i].k == K::RParen) --d;
    else if (t[i].k == K::Comma && d == 0) {
      parts.push_back({st, i});
      st = i + 1;
    }
  }
  parts.push_back({st, b});
  return parts;
}

bool isKeyword(const Tok& t) {
  static const char* const kWords[] = {"select",   "from",      "where",     "and",       "or",     "not",    "in",
                                       "on",       "as",        "by",        "when",      "then",   "else",   "case",
                                       "is",       "exists",    "values",    "set",       "having", "like",   "ilike",
                                       "between",  "join",      "using",     "distinct",  "all",    "any",    "some",
                                       "union",    "intersect", "except",    "returning", "limit",  "offset", "into",
                                       "with",     "lateral",   "recursive", "over",      "filter", "within", "order",
                                       "group",    "partition", "update",    "insert",    "delete", "end",    "do",
                                       "conflict", "escape",    "zone",      "array"};
  if (t.k != K::Ident) return false;
  for (auto w : kWords)
    if (ieq(t.s, w)) return true;
  return false;
}

// Start of the primary expression that ends at token j: a name chain, a literal, a placeholder,
// a parenthesised group or a function call.
size_t primaryStart(const Toks& t, size_t j) {
  if (j == npos) return npos;
  if (t[j].k == K::RParen) {
    size_t o = openOf(t, j);
    if (o == npos) return j;
    size_t f = pv(t, o);
    if (f != npos && (t[f].k == K::Ident || t[f].k == K::QIdent) && !isKeyword(t[f])) {
      size_t s = f;
      while (is(t, pv(t, s), K::Dot) && pv(t, pv(t, s)) != npos &&
             (t[pv(t, pv(t, s))].k == K::Ident || t[pv(t, pv(t, s))].k == K::QIdent))
        s = pv(t, pv(t, s));
      return s;
    }
    return o;
  }
  if (t[j].k == K::Ident || t[j].k == K::QIdent) {
    size_t s = j;
    while (is(t, pv(t, s), K::Dot) && pv(t, pv(t, s)) != npos &&
           (t[pv(t, pv(t, s))].k == K::Ident || t[pv(t, pv(t, s))].k == K::QIdent))
      s = pv(t, pv(t, s));
    return s;
  }
  if (t[j].k == K::Str) {
    size_t p = pv(t, j);
    if (kw(t, p, "interval") || kw(t, p, "date") || kw(t, p, "timestamp") || kw(t, p, "timestamptz")) return p;
  }
  return j;
}

// Start of the operand ending at token j, including casts written after it (x::date, y::numeric(10,2)).
size_t operandStart(const Toks& t, size_t j) {
  while (j != npos) {
    if (t[j].k == K::RBracket && is(t, pv(t, j), K::LBracket)) {
      j = pv(t, pv(t, j));
      continue;
    }
    if (t[j].k == K::Ident && is(t, pv(t, j), K::Cast)) {
      j = pv(t, pv(t, j));
      continue;
    }
    if (kw(t, j, "precision") && kw(t, pv(t, j), "double") && is(t, pv(t, pv(t, j)), K::Cast)) {
      j = pv(t, pv(t, pv(t, j)));
      continue;
    }
    if (t[j].k == K::RParen) {
      size_t o = openOf(t, j);
      if (o != npos && is(t, pv(t, o), K::Ident) && is(t, pv(t, pv(t, o)), K::Cast)) {
        j = pv(t, pv(t, pv(t, o)));
        continue;
      }
    }
    break;
  }
  return primaryStart(t, j);
}

// End (exclusive) of the primary expression that starts at token i.
size_t primaryEnd(const Toks& t, size_t i) {
  if (i >= t.size()) return npos;
  if (t[i].k == K::LParen) {
    size_t c = closeOf(t, i);
    return c == npos ? npos : c + 1;
  }
  if (t[i].k == K::Ident || t[i].k == K::QIdent) {
    size_t e = i;
    while (is(t, nx(t, e), K::Dot) && nx(t, nx(t, e)) < t.size()) e = nx(t, nx(t, e));
    if (is(t, nx(t, e), K::LParen)) {
      size_t c = closeOf(t, nx(t, e));
      return c == npos ? npos : c + 1;
    }
    if (kw(t, i, "interval") && is(t, nx(t, i), K::Str)) return nx(t, i) + 1;
    return e + 1;
  }
  return i + 1;
}

// True when [a, b) is one call of fn, possibly inside parentheses.
bool isCallOf(const Toks& t, size_t a, size_t b, std::string_view fn) {
  while (a < b && !sig(t[a])) ++a;
  while (b > a && !sig(t[b - 1])) --b;
  while (a < b && t[a].k == K::LParen && closeOf(t, a) == b - 1) {
    a = nx(t, a);
    b = pv(t, b - 1) + 1;
  }
  if (!kw(t, a, fn)) return false;
  size_t o = nx(t, a);
  return is(t, o, K::LParen) && closeOf(t, o) == b - 1;
}

// ---- passes ----

// current_setting('app.NAME'[, missing_ok]) becomes a named parameter bound to the scope's value.
// Without any scope the owner's id falls back to the single account row.
void passSettings(Toks& t) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (!kw(t, i, "current_setting") || !is(t, nx(t, i), K::LParen)) continue;
    size_t o = nx(t, i), c = closeOf(t, o);
    if (c == npos) continue;
    auto parts = splitTop(t, o + 1, c);
    if (parts.size() > 2) continue;
    size_t s = nx(t, parts[0].first - 1);
    if (!is(t, s, K::Str) || nx(t, s) < parts[0].second) continue;
    std::string lit = t[s].s;
    if (lit.size() < 7 || lit.compare(0, 5, "'app.") != 0) continue;
    std::string name = lit.substr(5, lit.size() - 6);
    bool ok = !name.empty() && std::all_of(name.begin(), name.end(), [](char ch) {
      return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_';
    });
    if (!ok) continue;
    std::string rep;
    if (parts.size() == 2) rep = std::string(kOptionalSettingParam) + name;
    else if (name == "current_owner_id")
      rep = "coalesce(" + std::string(kSettingParam) + name + ", (SELECT id FROM owners LIMIT 1))";
    else rep = std::string(kSettingParam) + name;
    i = splice(t, i, c + 1, rep) - 1;
  }
}

// LEFT JOIN LATERAL (SELECT a, b AS x FROM ...) alias ON TRUE: the join is removed and each use of
// alias.column becomes a correlated scalar subquery.
void passLateral(Toks& t) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (!kw(t, i, "left")) continue;
    size_t j = nx(t, i);
    if (kw(t, j, "outer")) j = nx(t, j);
    if (!kw(t, j, "join")) continue;
    size_t l = nx(t, j);
    if (!kw(t, l, "lateral")) continue;
    size_t o = nx(t, l);
    if (!is(t, o, K::LParen)) continue;
    size_t c = closeOf(t, o);
    if (c == npos) return;
    size_t a = nx(t, c);
    if (kw(t, a, "as")) a = nx(t, a);
    if (!is(t, a, K::Ident)) continue;
    size_t on = nx(t, a), tr = nx(t, on);
    if (!kw(t, on, "on") || !kw(t, tr, "true")) continue;
    std::string alias = t[a].s;
    // The subquery's select list and body.
    size_t sel = nx(t, o);
    if (!kw(t, sel, "select")) continue;
    size_t from = npos;
    int d = 0;
    for (size_t k = sel + 1; k < c; ++k) {
      if (t[k].k == K::LParen) ++d;
      else if (t[k].k == K::RParen) --d;
      else if (d == 0 && kw(t, k, "from")) {
        from = k;
        break;
      }
    }
    if (from == npos) continue;
    std::string body = trimmed(t, from, c);
    std::vector<std::pair<std::string, std::string>> cols;  // alias -> expression
    for (auto [pa, pb] : splitTop(t, sel + 1, from)) {
      size_t last = pv(t, pb);
      if (last == npos || last < pa || t[last].k != K::Ident) continue;
      size_t before = pv(t, last);
      std::string colName = lower(t[last].s);
      std::string expr;
      if (kw(t, before, "as")) expr = trimmed(t, pa, before);
      else if (before != npos && before >= pa && t[before].k != K::Dot && !isKeyword(t[before]))
        expr = trimmed(t, pa, last);  // "expr alias" without AS
      else expr = trimmed(t, pa, pb);
      cols.push_back({colName, expr});
    }
    size_t after = splice(t, i, tr + 1, " ");
    (void)after;
    for (size_t k = 0; k + 2 < t.size(); ++k) {
      if (!(t[k].k == K::Ident && ieq(t[k].s, alias) && is(t, k + 1, K::Dot) && is(t, k + 2, K::Ident))) continue;
      if (k > 0 && t[k - 1].k == K::Dot) continue;
      std::string col = lower(t[k + 2].s);
      for (auto& [name, expr] : cols) {
        if (name == col) {
          k = splice(t, k, k + 3, "(SELECT " + expr + " " + body + ")") - 1;
          break;
        }
      }
    }
    i = npos;  // start again (the loop's increment wraps to 0): there may be more lateral joins
  }
}

// INSERT INTO t (a, b) VALUES (...): PostgreSQL fills id from its default; here the id is added
// to each row when the table has a text id column and the column list lacks it.
void passInsertID(Toks& t, const IDColumnLookup& hasID, bool& cacheable) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (!kw(t, i, "insert")) continue;
    size_t into = nx(t, i), tab = nx(t, into), o = nx(t, tab);
    if (!kw(t, into, "into") || !(is(t, tab, K::Ident) || is(t, tab, K::QIdent)) || !is(t, o, K::LParen)) continue;
    size_t c = closeOf(t, o);
    if (c == npos) return;
    size_t v = nx(t, c);
    if (!kw(t, v, "values")) continue;
    bool hasIDCol = false;
    for (auto [pa, pb] : splitTop(t, o + 1, c)) {
      std::string name = trimmed(t, pa, pb);
      if (name.size() >= 2 && name.front() == '"') name = name.substr(1, name.size() - 2);
      if (ieq(name, "id")) hasIDCol = true;
    }
    if (hasIDCol) continue;
    std::string table = t[tab].s;
    if (t[tab].k == K::QIdent) table = table.substr(1, table.size() - 2);
    if (hasID) {
      auto has = hasID(table);
      if (!has) cacheable = false;
      if (!has || !*has) continue;
    }
    // Rows first (they come after the column list), then the column list.
    size_t r = nx(t, v);
    std::vector<size_t> rowOpens;
    while (is(t, r, K::LParen)) {
      rowOpens.push_back(r);
      size_t rc = closeOf(t, r);
      if (rc == npos) break;
      size_t n = nx(t, rc);
      if (!is(t, n, K::Comma)) break;
      r = nx(t, n);
    }
    for (size_t k = rowOpens.size(); k-- > 0;) splice(t, rowOpens[k] + 1, rowOpens[k] + 1, "gen_random_uuid(), ");
    splice(t, o + 1, o + 1, "id, ");
  }
}

// string_agg(DISTINCT x, sep ORDER BY k DESC): SQLite 3.40 allows neither; the arguments are packed
// into one value for the store's own aggregate, which sorts and joins them.
void passStringAgg(Toks& t) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (!kw(t, i, "string_agg") || !is(t, nx(t, i), K::LParen)) continue;
    size_t o = nx(t, i), c = closeOf(t, o);
    if (c == npos) return;
    size_t first = nx(t, o);
    bool distinct = kw(t, first, "distinct");
    size_t argStart = distinct ? first + 1 : o + 1;
    size_t order = npos;
    int d = 0;
    for (size_t k = argStart; k < c; ++k) {
      if (t[k].k == K::LParen) ++d;
      else if (t[k].k == K::RParen) --d;
      else if (d == 0 && kw(t, k, "order") && kw(t, nx(t, k), "by")) {
        order = k;
        break;
      }
    }
    if (!distinct && order == npos) continue;
    auto args = splitTop(t, argStart, order == npos ? c : order);
    if (args.size() != 2) continue;
    std::string dirs, keys;
    if (order != npos) {
      for (auto [ka, kb] : splitTop(t, nx(t, order) + 1, c)) {
        size_t e = kb;
        char dir = 'a', nulls = '-';
        for (;;) {
          size_t last = pv(t, e);
          if (last == npos || last < ka) break;
          if (kw(t, last, "asc")) dir = 'a';
          else if (kw(t, last, "desc")) dir = 'd';
          else if ((kw(t, last, "first") || kw(t, last, "last")) && kw(t, pv(t, last), "nulls")) {
            nulls = kw(t, last, "first") ? 'f' : 'l';
            e = pv(t, last);
            continue;
          } else break;
          e = last;
        }
        dirs += dir;
        dirs += nulls;
        keys += ", " + trimmed(t, ka, e);
      }
    }
    std::string rep = "tb_string_agg(" + std::string(distinct ? "DISTINCT " : "") + "tb_agg_pack(" +
                      trimmed(t, args[0].first, args[0].second) + ", " + trimmed(t, args[1].first, args[1].second) +
                      ", '" + dirs + "'" + keys + "))";
    i = splice(t, i, c + 1, rep) - 1;
  }
}

// x + INTERVAL '1 month', x - $1::interval: interval arithmetic by the store's own function, which
// keeps a date a date and clamps month ends as PostgreSQL does.
void passIntervals(Toks& t) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (!(op(t, i, "+") || op(t, i, "-"))) continue;
    size_t r = nx(t, i);
    size_t rEnd = npos;
    std::string ival;
    if (kw(t, r, "interval") && is(t, nx(t, r), K::Str)) {
      rEnd = nx(t, r) + 1;
      ival = t[nx(t, r)].s;
    } else {
      size_t pe = primaryEnd(t, r);
      if (pe == npos) continue;
      size_t cast = nx(t, pe - 1);
      if (!is(t, cast, K::Cast) || !kw(t, nx(t, cast), "interval")) continue;
      rEnd = nx(t, cast) + 1;
      ival = trimmed(t, r, pe);
    }
    size_t le = pv(t, i);
    if (le == npos) continue;
    size_t ls = operandStart(t, le);
    if (ls == npos) continue;
    std::string rep =
        "tb_add_interval(" + trimmed(t, ls, le + 1) + ", " + ival + ", " + (t[i].s == "-" ? "-1" : "1") + ")";
    i = splice(t, ls, rEnd, rep) - 1;
  }
}

// x AT TIME ZONE 'Zone': the wall time of the instant x in that zone.
void passAtTimeZone(Toks& t) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (!kw(t, i, "at") || !kw(t, nx(t, i), "time") || !kw(t, nx(t, nx(t, i)), "zone")) continue;
    size_t z = nx(t, nx(t, nx(t, i)));
    size_t ze = primaryEnd(t, z);
    size_t le = pv(t, i);
    if (ze == npos || le == npos) continue;
    size_t ls = operandStart(t, le);
    if (ls == npos) continue;
    std::string rep = "tb_at_time_zone(" + trimmed(t, ls, le + 1) + ", " + trimmed(t, z, ze) + ")";
    i = splice(t, ls, ze, rep) - 1;
  }
}

// generate_series(a, b, INTERVAL '1 month') AS m(month) in a FROM clause becomes a subquery over
// the store's series table, with the value named as PostgreSQL names it.
void passGenerateSeries(Toks& t) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (!kw(t, i, "generate_series") || !is(t, nx(t, i), K::LParen)) continue;
    size_t p = pv(t, i);
    if (!(kw(t, p, "from") || kw(t, p, "join") || is(t, p, K::Comma))) continue;
    size_t o = nx(t, i), c = closeOf(t, o);
    if (c == npos) return;
    for (size_t k = o; k < c; ++k)
      if (kw(t, k, "interval") && is(t, nx(t, k), K::Str)) {
        t[k].s.clear();
        t[k].k = K::Space;
      }
    std::string args = trimmed(t, o + 1, c);
    size_t a = nx(t, c), end = c + 1;
    std::string alias, col = "generate_series";
    if (kw(t, a, "as")) a = nx(t, a);
    if (is(t, a, K::Ident) && !isKeyword(t[a])) {
      alias = t[a].s;
      col = alias;
      end = a + 1;
      size_t lp = nx(t, a);
      if (is(t, lp, K::LParen) && is(t, nx(t, lp), K::Ident) && is(t, nx(t, nx(t, lp)), K::RParen)) {
        col = t[nx(t, lp)].s;
        end = nx(t, nx(t, lp)) + 1;
      }
    }
    std::string rep = "(SELECT value AS " + col + " FROM tb_series(" + args + "))";
    if (!alias.empty()) rep += " AS " + alias;
    i = splice(t, i, end, rep) - 1;
  }
}

// to_char and date_trunc of a wall time (the result of AT TIME ZONE) must not be moved into the
// application's zone again: such calls get a third argument 1.
void passWallTime(Toks& t) {
  for (size_t i = 0; i < t.size(); ++i) {
    bool toChar = kw(t, i, "to_char"), trunc = kw(t, i, "date_trunc");
    if ((!toChar && !trunc) || !is(t, nx(t, i), K::LParen)) continue;
    size_t o = nx(t, i), c = closeOf(t, o);
    if (c == npos) return;
    auto args = splitTop(t, o + 1, c);
    if (args.size() != 2) continue;
    auto arg = toChar ? args[0] : args[1];
    if (isCallOf(t, arg.first, arg.second, "tb_at_time_zone")) splice(t, c, c, ", 1");
  }
}

enum class CastKind { Drop, Date, Text, Int, Real, Keep };

CastKind castKind(const std::string& type) {
  static const char* const kDrop[] = {"uuid",    "jsonb",       "json",      "bytea",    "bool",
                                      "boolean", "timestamptz", "timestamp", "interval", "regclass"};
  static const char* const kText[] = {"text", "varchar", "char", "character", "citext", "name", "bpchar"};
  static const char* const kInt[] = {"int", "integer", "int2", "int4", "int8", "smallint", "bigint"};
  static const char* const kReal[] = {"numeric", "decimal", "float", "float4", "float8", "real", "double"};
  for (auto w : kDrop)
    if (type == w) return CastKind::Drop;
  for (auto w : kText)
    if (type == w) return CastKind::Text;
  for (auto w : kInt)
    if (type == w) return CastKind::Int;
  for (auto w : kReal)
    if (type == w) return CastKind::Real;
  if (type == "date") return CastKind::Date;
  return CastKind::Keep;
}

// x::type: casts SQLite does not need are dropped; those that change a value keep their meaning.
void passCasts(Toks& t) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].k != K::Cast) continue;
    size_t ty = nx(t, i);
    if (!is(t, ty, K::Ident)) continue;
    std::string type = lower(t[ty].s);
    size_t end = ty + 1;
    if (type == "double" && kw(t, nx(t, ty), "precision")) end = nx(t, ty) + 1;
    if (type == "character" && kw(t, nx(t, ty), "varying")) end = nx(t, ty) + 1;
    if (is(t, nx(t, end - 1), K::LParen)) {
      size_t c = closeOf(t, nx(t, end - 1));
      if (c == npos) continue;
      end = c + 1;
    }
    bool array = false;
    while (is(t, nx(t, end - 1), K::LBracket) && is(t, nx(t, nx(t, end - 1)), K::RBracket)) {
      end = nx(t, nx(t, end - 1)) + 1;
      array = true;
    }
    CastKind k = array ? CastKind::Drop : castKind(type);
    if (k == CastKind::Keep) continue;
    size_t le = pv(t, i);
    if (le == npos) continue;
    size_t ls = operandStart(t, le);
    if (ls == npos) continue;  // "::a::text" at the start: a cast with no operand
    std::string x = trimmed(t, ls, le + 1);
    switch (k) {
      case CastKind::Drop:
        t.erase(t.begin() + long(i), t.begin() + long(end));
        --i;
        break;
      case CastKind::Date:
        if (ls == le && (is(t, ls, K::Param) || is(t, ls, K::QMark)))
          // A parameter's date is the same on every row: as a scalar subquery it is worked out once
          // per statement, where a bare call in a join condition or a correlated subquery runs for
          // each row read.
          i = splice(t, ls, end, "(SELECT tb_date(" + x + "))") - 1;
        else i = splice(t, ls, end, (isCallOf(t, ls, le + 1, "tb_at_time_zone") ? "date(" : "tb_date(") + x + ")") - 1;
        break;
      case CastKind::Text: i = splice(t, ls, end, "CAST(" + x + " AS TEXT)") - 1; break;
      case CastKind::Int: i = splice(t, ls, end, "tb_int(" + x + ")") - 1; break;
      case CastKind::Real: i = splice(t, ls, end, "CAST(" + x + " AS REAL)") - 1; break;
      case CastKind::Keep: break;
    }
  }
}

// x = ANY($1) with a list argument (bound as a JSON array), x = ANY(SELECT ...), and the ALL forms.
void passAny(Toks& t) {
  for (size_t i = 0; i < t.size(); ++i) {
    bool any = (op(t, i, "=") && kw(t, nx(t, i), "any")) || (op(t, i, "=") && kw(t, nx(t, i), "some"));
    bool all = (op(t, i, "<>") || op(t, i, "!=")) && kw(t, nx(t, i), "all");
    if (!any && !all) continue;
    size_t o = nx(t, nx(t, i));
    if (!is(t, o, K::LParen)) continue;
    size_t c = closeOf(t, o);
    if (c == npos) return;
    size_t first = nx(t, o);
    std::string inner;
    if ((is(t, first, K::Param) || is(t, first, K::QMark)) && nx(t, first) == c)
      inner = "SELECT value FROM json_each(" + t[first].s + ")";
    else if (kw(t, first, "select") || kw(t, first, "with")) inner = trimmed(t, o + 1, c);
    else continue;
    i = splice(t, i, c + 1, std::string(all ? "NOT IN (" : "IN (") + inner + ")") - 1;
  }
}

// $N becomes ?N: numbered placeholders bind by number, in any order and any number of times.
int passParams(Toks& t) {
  int maxN = 0, bare = 0;
  for (auto& tok : t) {
    if (tok.k == K::Param) {
      int n = std::atoi(tok.s.c_str() + 1);
      maxN = std::max(maxN, n);
      tok.s[0] = '?';
    } else if (tok.k == K::QMark) {
      if (tok.s.size() == 1) ++bare;
      else maxN = std::max(maxN, std::atoi(tok.s.c_str() + 1));
    }
  }
  return std::max(maxN, bare);
}

// now(), CURRENT_TIMESTAMP and CURRENT_DATE: the transaction's time, and today's date in the
// application's time zone, from the store's clock.
void passNow(Toks& t) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].k != K::Ident) continue;
    if (is(t, pv(t, i), K::Dot)) continue;
    size_t n = nx(t, i);
    if (ieq(t[i].s, "current_date") && !is(t, n, K::LParen)) {
      i = splice(t, i, i + 1, "tb_current_date()") - 1;
    } else if ((ieq(t[i].s, "current_timestamp") || ieq(t[i].s, "localtimestamp")) && !is(t, n, K::LParen)) {
      i = splice(t, i, i + 1, "tb_now()") - 1;
    } else if ((ieq(t[i].s, "now") || ieq(t[i].s, "transaction_timestamp")) && is(t, n, K::LParen) &&
               is(t, nx(t, n), K::RParen)) {
      i = splice(t, i, nx(t, n) + 1, "tb_now()") - 1;
    }
  }
}

// COUNT(*) FILTER (WHERE c) becomes COUNT(CASE WHEN c THEN 1 END), which stays 0 over no rows.
void passFilter(Toks& t) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (!kw(t, i, "count")) continue;
    size_t o = nx(t, i), star = nx(t, o), c = nx(t, star), f = nx(t, c), fo = nx(t, f), w = nx(t, fo);
    if (!is(t, o, K::LParen) || !op(t, star, "*") || !is(t, c, K::RParen) || !kw(t, f, "filter") ||
        !is(t, fo, K::LParen) || !kw(t, w, "where"))
      continue;
    size_t fc = closeOf(t, fo);
    if (fc == npos) return;
    i = splice(t, i, fc + 1, "COUNT(CASE WHEN " + trimmed(t, w + 1, fc) + " THEN 1 END)") - 1;
  }
}

// Clauses with no SQLite counterpart that can go: ENABLE/FORCE ROW LEVEL SECURITY and row locks
// (FOR UPDATE, FOR SHARE ...; the store runs one transaction at a time).
void passDrop(Toks& t) {
  for (size_t i = 0; i < t.size(); ++i) {
    if ((kw(t, i, "enable") || kw(t, i, "force")) && kw(t, nx(t, i), "row") && kw(t, nx(t, nx(t, i)), "level") &&
        kw(t, nx(t, nx(t, nx(t, i))), "security")) {
      size_t e = nx(t, nx(t, nx(t, i))) + 1;
      t.erase(t.begin() + long(i), t.begin() + long(e));
      --i;
      continue;
    }
    if (!kw(t, i, "for")) continue;
    size_t e = nx(t, i);
    if (kw(t, e, "no") && kw(t, nx(t, e), "key")) e = nx(t, nx(t, e));
    else if (kw(t, e, "key")) e = nx(t, e);
    if (!kw(t, e, "update") && !kw(t, e, "share")) continue;
    e = nx(t, e);
    if (kw(t, e, "of")) {
      e = nx(t, e);
      while (is(t, e, K::Ident) || is(t, e, K::QIdent)) {
        e = nx(t, e);
        if (!is(t, e, K::Comma)) break;
        e = nx(t, e);
      }
    }
    if (kw(t, e, "nowait")) e = nx(t, e);
    else if (kw(t, e, "skip") && kw(t, nx(t, e), "locked")) e = nx(t, nx(t, e));
    t.erase(t.begin() + long(i), t.begin() + long(std::min(e, t.size())));
    --i;
  }
}

// SET CONSTRAINTS (when deferred upkeep runs) becomes a statement that does nothing: SQLite's
// triggers defer nothing.
void passSetConstraints(Toks& t) {
  const size_t first = nx(t, npos);
  if (kw(t, first, "set") && kw(t, nx(t, first), "constraints")) t = lex("SELECT 0");
}

// OFFSET a LIMIT b becomes LIMIT b OFFSET a.
void passOffsetLimit(Toks& t) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (!kw(t, i, "offset")) continue;
    size_t a = nx(t, i), l = nx(t, a), b = nx(t, l);
    if (a >= t.size() || !kw(t, l, "limit") || b >= t.size()) continue;
    auto single = [&](size_t k) { return t[k].k == K::Num || t[k].k == K::Param || t[k].k == K::QMark; };
    if (!single(a) || !single(b)) continue;
    i = splice(t, i, b + 1, "LIMIT " + t[b].s + " OFFSET " + t[a].s) - 1;
  }
}

// (SELECT ... LIMIT 5) UNION ALL (SELECT ...): SQLite refuses parenthesised members of a compound
// select; each becomes SELECT * FROM (...).
void passCompound(Toks& t) {
  auto setOp = [&](size_t k) { return kw(t, k, "union") || kw(t, k, "intersect") || kw(t, k, "except"); };
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].k != K::LParen) continue;
    size_t first = nx(t, i);
    if (!(kw(t, first, "select") || kw(t, first, "with"))) continue;
    size_t c = closeOf(t, i);
    if (c == npos) return;
    size_t p = pv(t, i);
    bool afterOp = p != npos && (setOp(p) || ((kw(t, p, "all") || kw(t, p, "distinct")) && setOp(pv(t, p))));
    bool memberPos = p == npos || is(t, p, K::LParen) || afterOp;
    if (!memberPos || !(afterOp || setOp(nx(t, c)))) continue;
    i = splice(t, i, i, "SELECT * FROM ");
  }
}

// SUBSTRING(x FROM a FOR b) becomes substr(x, a, b).
void passSubstring(Toks& t) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (!kw(t, i, "substring") || !is(t, nx(t, i), K::LParen)) continue;
    size_t o = nx(t, i), c = closeOf(t, o);
    if (c == npos) return;
    size_t from = npos, forK = npos;
    int d = 0;
    for (size_t k = o + 1; k < c; ++k) {
      if (t[k].k == K::LParen) ++d;
      else if (t[k].k == K::RParen) --d;
      else if (d == 0 && kw(t, k, "from") && from == npos) from = k;
      else if (d == 0 && kw(t, k, "for") && from != npos) forK = k;
    }
    if (from == npos) continue;
    std::string rep = "substr(" + trimmed(t, o + 1, from) + ", " + trimmed(t, from + 1, forK == npos ? c : forK);
    if (forK != npos) rep += ", " + trimmed(t, forK + 1, c);
    rep += ")";
    i = splice(t, i, c + 1, rep) - 1;
  }
}

// ILIKE: SQLite's LIKE already ignores case (for ASCII letters).
void passILike(Toks& t) {
  for (auto& tok : t)
    if (tok.k == K::Ident && ieq(tok.s, "ilike")) tok.s = "LIKE";
}

// COLLATE "C" (byte order): SQLite's BINARY, so that an index of the column still gives the order.
void passCollateC(Toks& t) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (!kw(t, i, "collate")) continue;
    const size_t c = nx(t, i);
    if (is(t, c, K::QIdent) && t[c].s == "\"C\"") {
      t[c].k = K::Ident;
      t[c].s = "BINARY";
    }
  }
}

}  // namespace

Rewritten RewriteSQL(std::string_view sql, const IDColumnLookup& hasID) {
  Toks t = lex(sql);
  Rewritten r;
  passSettings(t);
  passLateral(t);
  passInsertID(t, hasID, r.cacheable);
  passStringAgg(t);
  passIntervals(t);
  passAtTimeZone(t);
  passGenerateSeries(t);
  passWallTime(t);
  passCasts(t);
  passAny(t);
  r.params = passParams(t);
  passNow(t);
  passFilter(t);
  passDrop(t);
  passSetConstraints(t);
  passOffsetLimit(t);
  passCompound(t);
  passSubstring(t);
  passILike(t);
  passCollateC(t);
  r.sql = join(t, 0, t.size());
  return r;
}

std::shared_ptr<const Rewritten> Rewriter::Rewrite(std::string_view sql) {
  {
    std::lock_guard lock(mu_);
    auto it = cache_.find(sql);
    if (it != cache_.end()) return it->second;
  }
  auto r = std::make_shared<const Rewritten>(RewriteSQL(sql, hasID_));
  if (r->cacheable) {
    std::lock_guard lock(mu_);
    cache_.emplace(std::string(sql), r);
  }
  return r;
}

void Rewriter::Clear() {
  std::lock_guard lock(mu_);
  cache_.clear();
}

}  // namespace store
