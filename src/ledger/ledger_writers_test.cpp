// Money lines and matches are written only through the ledger service, and rent changes only
// through the rent service: no source file outside a table's service writes it (kOneWritePath),
// except the account purge and the migration importer, which write in bulk; and no test writes them
// but through the services or the one fixture module. Read from the source tree, so a new writer
// fails here whatever page, job or test it belongs to.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The string literals of a C++ source, those written next to each other (with only space or
// comments between) joined into one, as the compiler joins them. Comments and character literals
// are skipped; raw strings are read whole.
std::vector<std::string> literalRuns(std::string_view src) {
  std::vector<std::string> runs;
  bool joining = false;  // the last token was a literal
  size_t i = 0;
  auto literal = [&](std::string text) {
    if (joining) runs.back() += text;
    else runs.push_back(std::move(text));
    joining = true;
  };
  while (i < src.size()) {
    const char c = src[i];
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
      i = src.find('\n', i);
      if (i == std::string_view::npos) break;
    } else if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
      i = src.find("*/", i + 2);
      if (i == std::string_view::npos) break;
      i += 2;
    } else if (c == 'R' && i + 1 < src.size() && src[i + 1] == '"' &&
               (i == 0 || !(std::isalnum(static_cast<unsigned char>(src[i - 1])) || src[i - 1] == '_') ||
                src[i - 1] == '8' || src[i - 1] == 'u' || src[i - 1] == 'U' || src[i - 1] == 'L')) {
      const size_t open = src.find('(', i + 2);
      if (open == std::string_view::npos) break;
      const std::string close = ")" + std::string(src.substr(i + 2, open - i - 2)) + "\"";
      const size_t end = src.find(close, open + 1);
      if (end == std::string_view::npos) break;
      literal(std::string(src.substr(open + 1, end - open - 1)));
      i = end + close.size();
    } else if (c == '"') {
      std::string text;
      for (++i; i < src.size() && src[i] != '"'; ++i) {
        if (src[i] == '\\' && i + 1 < src.size()) ++i;
        text += src[i];
      }
      ++i;
      literal(std::move(text));
    } else if (c == '\'') {
      for (++i; i < src.size() && src[i] != '\''; ++i)
        if (src[i] == '\\') ++i;
      ++i;
      joining = false;
    } else {
      if (!std::isspace(static_cast<unsigned char>(c))) joining = false;
      ++i;
    }
  }
  return runs;
}

// The tables that have one write path, the service that writes them, and the other sources that
// may (paths under src/, a folder or a file). `otherName` lists sources where a literal of a
// table's name alone is something else (a column of that name), beside a write spliced to other
// tables: there only a write that names the table counts.
struct OneWritePath {
  std::vector<std::string> tables;
  std::string service;
  std::vector<std::string> bulk;
  std::vector<std::string> otherName = {};
};
const std::vector<OneWritePath> kOneWritePath = {
    // The registry names the bank lines as the content of their text index, whose rebuild writes the
    // index alone.
    {{"transactions", "transaction_matches"},
     "ledger",
     {"migration", "handler/settings/account_purge.cpp"},
     {"kept/kept.cpp"}},
    // The registry's rebuild writes kept tables only; the migration runners' fill of the rows' year of
    // rent (rent/annual_fill.cpp) is part of a migration.
    {{"rent_schedule"},
     "rent/changes.cpp",
     {"migration", "handler/settings/account_purge.cpp", "rent/annual_fill.cpp"},
     {"kept/kept.cpp"}},
};

std::regex writeOf(const std::vector<std::string>& tables) {
  std::string names;
  for (const auto& t : tables) names += (names.empty() ? "" : "|") + t;
  return std::regex(
      R"re(\b((INSERT|REPLACE)(\s+OR\s+\w+)?\s+INTO|UPDATE(\s+ONLY)?|DELETE\s+FROM(\s+ONLY)?|MERGE\s+INTO|)re"
      R"re(TRUNCATE(\s+TABLE)?(\s+ONLY)?|COPY)\s+("?public"?\.)?"?()re" +
          names + R"re()"?(\W|$))re",
      std::regex::icase | std::regex::ECMAScript);
}

const std::regex& verbAlone() {
  // A write whose table is spliced in after the literal: "DELETE FROM " + table (statements are
  // written in capitals; a message that ends in "update" is not one).
  static const std::regex re(
      R"re(\b((INSERT|REPLACE)(\s+OR\s+\w+)?\s+INTO|UPDATE(\s+ONLY)?|DELETE\s+FROM(\s+ONLY)?|MERGE\s+INTO|)re"
      R"re(TRUNCATE(\s+TABLE)?|COPY)\s+$)re",
      std::regex::ECMAScript);
  return re;
}

// A statement's verb that prose names ("an insert into transactions fires no upkeep"): an article
// comes before it, which no statement has before its verb.
bool namedInProse(const std::string& run, size_t at) {
  size_t end = at;
  while (end > 0 && std::isspace(static_cast<unsigned char>(run[end - 1]))) --end;
  if (end == at) return false;
  size_t start = end;
  while (start > 0 && std::isalpha(static_cast<unsigned char>(run[start - 1]))) --start;
  std::string word = run.substr(start, end - start);
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word == "a" || word == "an" || word == "the";
}

// What in a source writes the tables: the statement's start, or why it is taken for a write.
std::vector<std::string> writesOf(std::string_view src, const std::vector<std::string>& tables,
                                  bool spliceCounts = true) {
  const std::regex write = writeOf(tables);
  std::vector<std::string> found;
  bool spliced = false, named = false;
  for (const auto& run : literalRuns(src)) {
    for (auto it = std::sregex_iterator(run.begin(), run.end(), write); it != std::sregex_iterator(); ++it) {
      const auto at = static_cast<size_t>(it->position(0));
      if (!namedInProse(run, at)) {
        found.push_back(run.substr(at, 60));
        break;
      }
    }
    if (std::regex_search(run, verbAlone())) spliced = true;
    for (const auto& t : tables) named = named || run == t;
  }
  // A table name alone and a write verb alone in one file: the name is spliced into the write.
  if (spliceCounts && spliced && named) found.push_back("a write verb and the table's name in separate literals");
  return found;
}

bool isTestSource(const fs::path& p) {
  const std::string name = p.filename().string();
  for (std::string_view suffix : {"_test.cpp", "_cases.h", "_testing.h"})
    if (name.size() > suffix.size() && name.ends_with(suffix)) return true;
  return false;
}

// The one module where tests write the money tables as rows, for what only rows can show: the
// database's own keeping (triggers, kept figures, migrations) and states the services refuse.
constexpr std::string_view kFixtureModule = "ledger/money_fixture_testing.h";

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The test sources of a tree (src/'s test files, and every source under tests/) that write the money
// tables other than through the fixture module, one a line with what was found; `scanned` counts
// the files read.
std::string testsWritingMoney(const fs::path& tree, size_t& scanned) {
  const fs::path src = tree / "src";
  std::vector<std::string> tables;
  for (const auto& w : kOneWritePath) tables.insert(tables.end(), w.tables.begin(), w.tables.end());
  std::vector<std::string> offenders;
  for (const fs::path& root : {src, tree / "tests"}) {
    if (!fs::is_directory(root)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      const fs::path& p = e.path();
      if (!e.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h")) continue;
      if (root == src && !isTestSource(p)) continue;
      const std::string rel = p.lexically_relative(root == src ? src : tree).string();
      if (rel == kFixtureModule) continue;
      // This file names the statements it looks for.
      if (rel == "ledger/ledger_writers_test.cpp") continue;
      ++scanned;
      const auto found = writesOf(readFile(p), tables);
      if (!found.empty()) offenders.push_back(rel + ": " + found.front() + "\n");
    }
  }
  std::sort(offenders.begin(), offenders.end());
  std::string out;
  for (const auto& o : offenders) out += o;
  return out;
}

}  // namespace

TEST(LedgerWriters, DetectsWritesHoweverWritten) {
  struct Case {
    const char* name;
    std::string src;
    bool write;
  };
  const std::vector<Case> cases = {
      {"one literal", R"(q.Exec("UPDATE transactions SET match_status = 'x' WHERE id = $1");)", true},
      {"split across literals", "q.Exec(\"INSERT INTO \"\n  \"transaction_matches (id) VALUES ($1)\");", true},
      {"split by a comment", "q.Exec(\"DELETE \" /* why */ \"FROM transactions WHERE id = $1\");", true},
      {"a raw string", "q.Exec(R\"sql(update\n  transactions set x = 1)sql\");", true},
      {"a quoted table", R"(q.Exec("DELETE FROM \"transactions\" WHERE id = $1");)", true},
      {"a table spliced in", R"(for (auto t : {"tenants", "transaction_matches"}) q.Exec("DELETE FROM " + t);)", true},
      {"a read", R"(q.Query("SELECT id FROM transactions WHERE owner_id = $1");)", false},
      {"another table", R"(q.Exec("UPDATE transactions_archive SET x = 1"); q.Exec("UPDATE tenants SET x = 1");)",
       false},
      {"a write in a comment", "// UPDATE transactions SET x\nq.Query(\"SELECT 1\");", false},
      {"a name and a spliced write in one file", R"(counts.Add("transactions", n); q.Exec("DELETE FROM " + other);)",
       true},
      {"a name in a read", R"(counts.Add("transactions", n);)", false},
      {"a message ending in a verb", R"(log("counter update"); auto s = "transactions";)", false},
      {"a message naming a write", R"(gaps.push_back("tenancy_payments: an insert into transactions fires none");)",
       false},
      {"a write after a message naming one",
       R"(q.Exec("SELECT 'an update transactions'; UPDATE transactions SET x = 1");)", true},
      {"a character literal", R"(char c = '"'; q.Exec("UPDATE tenants SET x = 1"); auto s = "transactions";)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(!writesOf(c.src, kOneWritePath[0].tables).empty(), c.write) << c.name;
  const std::vector<Case> rent = {
      {"a rent row", R"~(q.Exec("INSERT INTO rent_schedule (owner_id) VALUES ($1)");)~", true},
      {"a rent row split", "q.Exec(\"UPDATE rent_\" \"schedule SET owner_id = $2\");", true},
      {"rent rows spliced in", R"(for (auto t : {"rent_schedule", "viewings"}) q.Exec("DELETE FROM " + t);)", true},
      {"a read of the rent", R"(q.Query("SELECT 1 FROM rent_schedule"); q.Exec("UPDATE tenancies SET x = 1");)", false},
      {"a longer name", R"(q.Exec("DELETE FROM rent_schedule_history WHERE id = $1");)", false},
  };
  for (const auto& c : rent) EXPECT_EQ(!writesOf(c.src, kOneWritePath[1].tables).empty(), c.write) << c.name;
}

TEST(LedgerWriters, OnlyTheServicesWriteMoneyLinesAndRentChanges) {
  const fs::path src = TB_SOURCE_DIR;
  ASSERT_TRUE(fs::is_directory(src / "handler")) << src;
  for (const auto& w : kOneWritePath) {
    // The service itself; the migration importer and the account purge, which write in bulk.
    std::vector<fs::path> allowed = {src / w.service};
    for (const auto& b : w.bulk) allowed.push_back(src / b);
    for (const auto& a : allowed) ASSERT_TRUE(fs::exists(a)) << a << " is listed but gone";
    std::string offenders;
    size_t scanned = 0;
    for (const auto& e : fs::recursive_directory_iterator(src)) {
      const fs::path& p = e.path();
      if (!e.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h") || isTestSource(p)) continue;
      bool skip = false;
      for (const auto& a : allowed) {
        const auto rel = p.lexically_relative(a);
        if (!rel.empty() && *rel.begin() != "..") skip = true;
      }
      if (skip) continue;
      ++scanned;
      const std::string rel = p.lexically_relative(src).string();
      const bool otherName = std::find(w.otherName.begin(), w.otherName.end(), rel) != w.otherName.end();
      for (const auto& found : writesOf(readFile(p), w.tables, !otherName)) offenders += rel + ": " + found + "\n";
    }
    EXPECT_GT(scanned, 100u);
    EXPECT_EQ(offenders, "") << "write " << w.tables.front() << " through src/" << w.service;
  }
}

TEST(LedgerWriters, TestsSeedMoneyLinesAndRentThroughTheServices) {
  const fs::path src = TB_SOURCE_DIR;
  ASSERT_TRUE(fs::exists(src / kFixtureModule)) << kFixtureModule << " is named but gone";
  size_t scanned = 0;
  EXPECT_EQ(testsWritingMoney(src.parent_path(), scanned), "")
      << "seed money lines through ledger::, rent through rent::, or rows in src/" << kFixtureModule;
  EXPECT_GT(scanned, 300u);
}

// A raw write planted in a test file, a cases header, a test helper or a black-box test is found;
// the fixture module's, a production file's (the other scan's) and a test's write through the
// ledger are not.
TEST(LedgerWriters, TheTestsScanFindsAPlantedWrite) {
  const fs::path tree = fs::temp_directory_path() / ("ledger_writers_" + std::to_string(::getpid()));
  fs::remove_all(tree);
  const auto plant = [&](const std::string& rel, const std::string& text) {
    fs::create_directories((tree / rel).parent_path());
    std::ofstream(tree / rel) << text;
  };
  const std::string raw = R"w(q.Exec("INSERT INTO transactions (id, owner_id) VALUES ($1, $2)", {id, owner});)w";
  plant("src/ledger/money_fixture_testing.h", raw);
  plant("src/handler/rooms/rooms.cpp", raw);
  plant("src/handler/rooms/rooms_test.cpp", "ledger::RecordLine(q, owner, line, ledger::Repeat::Store);");
  plant("src/handler/rooms/rooms_cases.h", R"(q.Exec("UPDATE rent_" "schedule SET weekly_rent_cents = 1");)");
  plant("src/handler/rooms/seed_testing.h", R"(q.Exec("DELETE FROM transaction_matches WHERE id = $1", {m});)");
  plant("tests/rooms_test.cpp", raw);
  size_t scanned = 0;
  const std::string found = testsWritingMoney(tree, scanned);
  fs::remove_all(tree);
  EXPECT_EQ(found,
            "handler/rooms/rooms_cases.h: UPDATE rent_schedule SET weekly_rent_cents = 1\n"
            "handler/rooms/seed_testing.h: DELETE FROM transaction_matches WHERE id = $1\n"
            "tests/rooms_test.cpp: INSERT INTO transactions (id, owner_id) VALUES ($1, $2)\n");
  EXPECT_EQ(scanned, 4u);
}
