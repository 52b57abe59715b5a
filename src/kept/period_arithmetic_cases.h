// Rent periods are counted in C++ only (src/rent): no trigger, function or view of a migrated
// database, no migration after those of the kept rent figures' first form, and no SQL in the
// application's C++ source multiplies a rent by the periods of a year (x 52, x 26, 12 by frequency)
// or steps a date by rent periods (7 or 14 days, weeks, a count of days or weeks made into an
// interval or a date modifier, months chosen by frequency). A day's step (a tenancy's end + 1 day)
// and the calendar months of a twelve months' income are not rent periods.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kept/kept_parity_cases.h"

namespace periodsql {

// What counts a rent's periods, in lower-case SQL.
inline const std::vector<std::pair<std::regex, const char*>>& rules() {
  static const std::vector<std::pair<std::regex, const char*>> kRules = [] {
    std::vector<std::pair<std::regex, const char*>> r;
    const auto add = [&](const char* re, const char* what) { r.emplace_back(std::regex(re), what); };
    add(R"([*/]\s*\(?\s*(52|26)\b)", "a rent times or over 52 or 26");
    add(R"(\b(52|26)\s*\)?\s*[*/])", "52 or 26 times a rent");
    add(R"(\bthen\s+(52|26|12)\b)", "periods a year by frequency");
    add(R"(\bwhen\s+'(weekly|fortnightly|monthly)'|'(weekly|fortnightly|monthly)'\s+then\b)", "a case by frequency");
    add(R"('\s*[+-]?\s*(7|14)\s+days?\s*')", "an interval of a rent period (7 or 14 days)");
    add(R"('\s*[+-]?\s*[0-9]+\s+weeks?\s*')", "an interval of weeks");
    add(R"([*]\s*\(?\s*(7|14)\b|\b(7|14)\s*\*)", "days of rent periods counted (7 or 14 times)");
    add(R"(\binterval\s*'[^']*'\s*\*|\*\s*interval\b)", "an interval times a count");
    add(R"(\bmake_interval\s*\(\s*(weeks|days)\b)", "an interval made from a count of weeks or days");
    add(R"(\|\|\s*'\s*(days?|weeks?)\s*')", "a count of days or weeks pasted into a date step");
    return r;
  }();
  return kRules;
}

// Each rule the text breaks: "<where> holds <what>: <the words>".
inline std::string faultsIn(const std::string& where, const std::string& text) {
  std::string lowered = keptparity::lower(text), out;
  for (const auto& [re, what] : rules()) {
    std::smatch m;
    if (std::regex_search(lowered, m, re)) out += where + " holds " + what + ": " + m.str(0) + "\n";
  }
  return out;
}

// The triggers, functions and views of a migrated database.
inline std::string schemaFaults(const keptparity::Schema& s, const std::string& dbName) {
  std::string out;
  for (const auto& t : s.triggers) out += faultsIn(dbName + ": trigger " + t.name, t.when + "\n" + t.body);
  for (const auto& [name, body] : s.functions) out += faultsIn(dbName + ": function " + name, body);
  for (const auto& [name, def] : s.views) out += faultsIn(dbName + ": view " + name, def);
  return out;
}

// The string literals of a C++ source, adjacent ones (with only space and comments between) joined
// into one run: the statements as the program sends them, but for what is spliced in.
inline std::vector<std::string> literalRuns(const std::string& src) {
  std::vector<std::string> runs;
  std::string cur;
  bool open = false;
  const auto finish = [&] {
    if (open) runs.push_back(cur);
    cur.clear();
    open = false;
  };
  for (size_t i = 0; i < src.size();) {
    if (src.compare(i, 2, "//") == 0) {
      while (i < src.size() && src[i] != '\n') ++i;
    } else if (src.compare(i, 2, "/*") == 0) {
      const size_t end = src.find("*/", i + 2);
      i = end == std::string::npos ? src.size() : end + 2;
    } else if (src.compare(i, 2, "R\"") == 0) {
      const size_t paren = src.find('(', i + 2);
      if (paren == std::string::npos) break;
      const std::string close = ")" + src.substr(i + 2, paren - i - 2) + "\"";
      const size_t end = src.find(close, paren + 1);
      if (end == std::string::npos) break;
      cur += src.substr(paren + 1, end - paren - 1);
      open = true;
      i = end + close.size();
    } else if (src[i] == '"') {
      for (++i; i < src.size() && src[i] != '"' && src[i] != '\n'; ++i) {
        if (src[i] == '\\' && i + 1 < src.size()) ++i;
        cur += src[i];
      }
      open = true;
      ++i;
    } else if (src[i] == '\'') {
      // A character literal ('"' among them).
      for (++i; i < src.size() && src[i] != '\''; ++i)
        if (src[i] == '\\') ++i;
      ++i;
      finish();
    } else {
      if (!std::isspace(static_cast<unsigned char>(src[i]))) finish();
      ++i;
    }
  }
  finish();
  return runs;
}

inline bool looksLikeSQL(const std::string& run) {
  static const std::regex kVerb(R"(\b(select|insert|update|delete|when|from|where|interval)\b)", std::regex::icase);
  return std::regex_search(run, kVerb);
}

inline bool isTestSource(const std::filesystem::path& p) {
  const std::string name = p.filename().string();
  for (std::string_view suffix : {"_test.cpp", "_cases.h", "_testing.h"})
    if (name.size() > suffix.size() && name.ends_with(suffix)) return true;
  return false;
}

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The SQL of one C++ source (its literals that read as SQL).
inline std::string sourceFaults(const std::string& where, const std::string& src) {
  std::string out;
  for (const auto& run : literalRuns(src))
    if (looksLikeSQL(run)) out += faultsIn(where, run);
  return out;
}

// The last migration before this rule held them (both dialects): those after it are held to it.
inline constexpr int kLastMigrationBefore = 1350;

// A migration's statements without its comments.
inline std::string migrationFaults(const std::string& where, const std::string& sql) {
  std::string code;
  std::istringstream lines(sql);
  for (std::string line; std::getline(lines, line);) code += line.substr(0, line.find("--")) + "\n";
  return faultsIn(where, code);
}

// The application's C++ sources below src/ (not its tests) and the migrations of both databases
// after kLastMigrationBefore.
inline std::string treeFaults(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::string out;
  for (const auto& e : fs::recursive_directory_iterator(root / "src")) {
    if (!e.is_regular_file() || isTestSource(e.path())) continue;
    const std::string ext = e.path().extension().string();
    if (ext == ".cpp" || ext == ".h") out += sourceFaults(fs::relative(e.path(), root).string(), readFile(e.path()));
  }
  for (const char* dir : {"src/store/migrations", "src/store/postgres/migrations"})
    for (const auto& e : fs::directory_iterator(root / dir)) {
      const std::string name = e.path().filename().string();
      if (e.path().extension() != ".sql" || std::atoi(name.c_str()) <= kLastMigrationBefore) continue;
      out += migrationFaults(std::string(dir) + "/" + name, readFile(e.path()));
    }
  return out;
}

inline std::filesystem::path sourceRoot() {
  const char* dir = std::getenv("TB_SOURCE_DIR");
  return dir ? std::filesystem::path(dir) : std::filesystem::path();
}

// The rules find what they are there for, in each place they look, and leave a day's step alone.
inline void RunPlantedPeriodArithmeticIsFound(const keptparity::Schema& migrated, const std::string& dbName) {
  keptparity::Schema s = migrated;
  keptparity::Trigger t;
  t.name = "planted_rent_periods";
  t.body = "begin update owner_rent_in_force_changes set annual_cents = new.weekly_rent_cents * 52; end";
  s.triggers.push_back(t);
  s.functions["planted_due_dates"] = "select start_date + interval '14 days' * n from tenancies";
  s.views["planted_annual"] =
      "select case payment_frequency when 'monthly' then 12 when 'fortnightly' then 26 else 52 end from rent_schedule";
  const std::string faults = schemaFaults(s, dbName);
  EXPECT_NE(faults.find(dbName + ": trigger planted_rent_periods holds a rent times or over 52 or 26"),
            std::string::npos)
      << faults;
  EXPECT_NE(faults.find(dbName + ": function planted_due_dates holds an interval of a rent period"), std::string::npos)
      << faults;
  EXPECT_NE(faults.find(dbName + ": function planted_due_dates holds an interval times a count"), std::string::npos)
      << faults;
  EXPECT_NE(faults.find(dbName + ": view planted_annual holds periods a year by frequency"), std::string::npos)
      << faults;

  // In a source's SQL, a migration after the rule, and not in prose or a day's step.
  EXPECT_NE(
      sourceFaults("planted.cpp",
                   "q.Query(\"SELECT SUM(CASE WHEN r.payment_frequency = 'monthly' THEN r.cents * 12 \"\n"
                   "        \"WHEN r.payment_frequency = 'fortnightly' THEN r.cents * 26 ELSE r.cents * 52 END)\");"),
      "");
  EXPECT_NE(sourceFaults("planted.cpp", "q.Exec(\"UPDATE x SET due = date(start, '+' || (n * 7) || ' days')\");"), "");
  EXPECT_NE(migrationFaults("1999_planted.sql", "SELECT start_date + make_interval(weeks => 2) FROM tenancies;"), "");
  EXPECT_EQ(migrationFaults("1999_planted.sql", "-- weekly x 52\nSELECT (t.end_date + INTERVAL '1 day')::date;"), "");
  EXPECT_EQ(sourceFaults("planted.cpp", "// SELECT weekly * 52\nconst char* m = \"52 weeks of rent\";"), "");
}

}  // namespace periodsql
