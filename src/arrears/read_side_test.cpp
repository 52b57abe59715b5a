// The kept arrears rows and the kept payments are read through their domain modules: no handler
// source names tenancy_arrears_watch (arrears/kept_rows.h), tenancy_payment_totals or
// tenancy_payments (money/payments.h), its tests and the account purge among them (a test of the
// kept figures themselves sits in the figure's module), and no header of handler/tenancies exports
// SQL text. Read from the source tree, so a new reader fails here whatever page or test it belongs
// to.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The tables read only through their domain modules.
const std::vector<std::string> kTables = {"tenancy_arrears_watch", "tenancy_payment_totals", "tenancy_payments"};

bool isTestSource(const fs::path& p) {
  const std::string name = p.filename().string();
  for (std::string_view suffix : {"_test.cpp", "_cases.h", "_testing.h"})
    if (name.size() > suffix.size() && name.ends_with(suffix)) return true;
  return false;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The source with string literals next to each other (only space between) joined, as the compiler
// joins them.
std::string joined(const std::string& src) { return std::regex_replace(src, std::regex(R"("\s*")"), ""); }

// The tables of kTables a source names, as a whole word, in its code, literals or comments.
std::vector<std::string> tablesNamed(const std::string& src) {
  const std::string text = joined(src);
  std::vector<std::string> out;
  for (const auto& t : kTables)
    if (std::regex_search(text, std::regex("(^|[^A-Za-z0-9_])" + t + "($|[^A-Za-z0-9_])"))) out.push_back(t);
  return out;
}

// The source without its comments (// to the end of the line, /* ... */), literals kept.
std::string withoutComments(const std::string& src) {
  std::string out;
  for (size_t i = 0; i < src.size();) {
    if (src[i] == '"') {
      const size_t start = i;
      for (++i; i < src.size() && src[i] != '"'; ++i)
        if (src[i] == '\\') ++i;
      ++i;
      out.append(src, start, i - start);
    } else if (src.compare(i, 2, "//") == 0) {
      i = src.find('\n', i);
      if (i == std::string::npos) break;
    } else if (src.compare(i, 2, "/*") == 0) {
      i = src.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
    } else {
      out += src[i++];
    }
  }
  return out;
}

// What a header exports of SQL text: each declared name ending in SQL (a function or a constant,
// kTenantNamesSQL or keptOwingSQL()), and each string literal that reads as a statement or a piece
// of one.
std::vector<std::string> sqlExported(const std::string& header) {
  const std::string code = withoutComments(joined(header));
  std::vector<std::string> out;
  static const std::regex declared(R"(\b(\w*SQL)\s*(\(|=|;|\[|\{))");
  for (auto it = std::sregex_iterator(code.begin(), code.end(), declared); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1].str());
  static const std::regex literal(R"("([^"\\]|\\.)*")");
  static const std::regex statement(R"(\b(SELECT|FROM|JOIN|WHERE|UPDATE|INSERT|DELETE)\b)");
  for (auto it = std::sregex_iterator(code.begin(), code.end(), literal); it != std::sregex_iterator(); ++it)
    if (const std::string s = it->str(); std::regex_search(s, statement)) out.push_back(s);
  return out;
}

}  // namespace

TEST(ArrearsReaders, DetectsNamesAndSQLHoweverWritten) {
  struct Case {
    const char* name;
    std::string src;
    bool names;
  };
  const std::vector<Case> names = {
      {"in a statement", R"(q.Query("SELECT paid_cents FROM tenancy_payment_totals WHERE owner_id = $1");)", true},
      {"split across literals", "q.Query(\"SELECT 1 FROM tenancy_arrears_\"\n    \"watch w\");", true},
      {"in a comment", "// The totals kept in tenancy_payments.\nint x = 1;", true},
      {"spliced in", R"(const std::string t = "tenancy_arrears_watch"; q.Query("SELECT 1 FROM " + t);)", true},
      {"an index of the table", R"(// idx_tenancy_payments_owner_date)", false},
      {"a longer name", R"(q.Query("SELECT 1 FROM tenancy_payment_totals_archive");)", false},
      {"the domain's builder", R"(q.Query("SELECT 1 FROM " + arrears::keptRowsSQL());)", false},
  };
  for (const auto& c : names) EXPECT_EQ(!tablesNamed(c.src).empty(), c.names) << c.name;
  const std::vector<Case> headers = {
      {"a function", "const std::string& keptOwingSQL(bool onProperty);", true},
      {"a constant", "extern const std::string_view kTenantNamesSQL;", true},
      {"an inline statement", R"(inline constexpr std::string_view kRows = "SELECT id FROM tenancies";)", true},
      {"a fragment", R"(inline constexpr std::string_view kJoin = " LEFT JOIN tenants tn ON tn.id = t.tenant_id";)",
       true},
      {"a name in a comment", "// Reads arrears::keptOwingSQL.\nvoid UITenanciesList(Handler& h);", false},
      {"a field's name and label", R"(inline constexpr input::Field kNotes{"notes", "Notes", 2000};)", false},
      {"a route in a comment", "// GET /app/tenancies/{id}/edit\nvoid UITenancyEdit(Handler& h);", false},
  };
  for (const auto& c : headers) EXPECT_EQ(!sqlExported(c.src).empty(), c.names) << c.name;
}

TEST(ArrearsReaders, HandlersReadTheKeptRowsAndPaymentsThroughTheirModules) {
  const fs::path src = TB_SOURCE_DIR;
  ASSERT_TRUE(fs::is_directory(src / "handler")) << src;
  std::string offenders;
  size_t scanned = 0;
  bool sawATest = false;
  for (const auto& e : fs::recursive_directory_iterator(src / "handler")) {
    const fs::path& p = e.path();
    if (!e.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h")) continue;
    const std::string rel = p.lexically_relative(src).string();
    ++scanned;
    if (rel == "handler/settings/settings_cases.h") sawATest = isTestSource(p);
    for (const auto& t : tablesNamed(readFile(p))) offenders += rel + ": " + t + "\n";
  }
  EXPECT_GT(scanned, 100u);
  // Every file, the tests too.
  EXPECT_TRUE(sawATest) << "the scan must read the handlers' tests as well";
  EXPECT_EQ(offenders, "")
      << "read these through src/arrears/kept_rows.h or src/money/payments.h (in a test of the kept rows "
         "themselves, money/payments_testing.h)";
}

TEST(ArrearsReaders, TenancyHandlerHeadersExportNoSQL) {
  const fs::path dir = fs::path(TB_SOURCE_DIR) / "handler" / "tenancies";
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  std::string offenders;
  size_t scanned = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    const fs::path& p = e.path();
    if (!e.is_regular_file() || p.extension() != ".h" || isTestSource(p)) continue;
    ++scanned;
    for (const auto& s : sqlExported(readFile(p))) offenders += p.filename().string() + ": " + s + "\n";
  }
  EXPECT_GT(scanned, 5u);
  EXPECT_EQ(offenders, "")
      << "a statement other areas read belongs to its domain module (src/arrears, src/tenancy, ...)";
}
