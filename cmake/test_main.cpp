// The main of every GoogleTest executable. A folder's test files are linked into one executable
// (one link instead of one per file pair); each CTest entry of the folder still runs in a process
// of its own and runs only the tests of its own files:
//   --tb_only=a_test.cpp,b_test.cpp   the tests defined in these files (paths from the source root)
//   --tb_skip=c_test.cpp,...          every test except those defined in these files
// A --gtest_filter given by hand (a developer's run) is used as it stands. An entry whose files
// hold no test fails, so a test file that went missing from its executable cannot pass silently.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> splitList(std::string_view s) {
  std::vector<std::string> out;
  while (!s.empty()) {
    const auto comma = s.find(',');
    const std::string_view item = s.substr(0, comma);
    if (!item.empty()) out.emplace_back(item);
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  return out;
}

// The compiler may have been given the file by an absolute path or by one relative to the build
// folder (ccache's base_dir rewrites it): the listed path is compared as a whole trailing part.
bool sameFile(std::string_view compiled, std::string_view listed) {
  if (compiled.size() < listed.size()) return false;
  if (compiled.substr(compiled.size() - listed.size()) != listed) return false;
  return compiled.size() == listed.size() || compiled[compiled.size() - listed.size() - 1] == '/';
}

bool inList(const char* file, const std::vector<std::string>& list) {
  for (const auto& l : list)
    if (sameFile(file ? file : "", l)) return true;
  return false;
}

}  // namespace

// Defined where the password hashing is linked in: lowers bcrypt's cost for this process (a hash
// at the product's cost takes a quarter of a second of CPU).
extern "C" void tb_lower_password_hash_cost_for_tests() __attribute__((weak));

// Defined where the PostgreSQL test databases are made: how many this process has made, and drop
// those made after a count. Each test's databases are dropped when it ends, so a run's cluster
// holds only those of the tests running at that moment.
extern "C" std::size_t tb_pgtest_databases_made() __attribute__((weak));
extern "C" void tb_pgtest_drop_databases_since(std::size_t mark) __attribute__((weak));

namespace {

class DropTestDatabases : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { mark_ = tb_pgtest_databases_made(); }
  void OnTestEnd(const testing::TestInfo&) override { tb_pgtest_drop_databases_since(mark_); }
  std::size_t mark_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (tb_lower_password_hash_cost_for_tests) tb_lower_password_hash_cost_for_tests();
  std::vector<std::string> only, skip;
  bool selected = false;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a.rfind("--tb_only=", 0) == 0) {
      only = splitList(a.substr(10));
      selected = true;
    } else if (a.rfind("--tb_skip=", 0) == 0) {
      skip = splitList(a.substr(10));
      selected = true;
    } else {
      rest.push_back(argv[i]);
    }
  }
  int n = static_cast<int>(rest.size());
  rest.push_back(nullptr);
  testing::InitGoogleMock(&n, rest.data());
  const std::string given = GTEST_FLAG_GET(filter);
  if (selected && (given.empty() || given == "*")) {
    std::string filter;
    int count = 0;
    const auto* unit = testing::UnitTest::GetInstance();
    for (int s = 0; s < unit->total_test_suite_count(); ++s) {
      const auto* suite = unit->GetTestSuite(s);
      for (int t = 0; t < suite->total_test_count(); ++t) {
        const auto* info = suite->GetTestInfo(t);
        const bool want = only.empty() ? !inList(info->file(), skip) : inList(info->file(), only);
        if (!want) continue;
        if (!filter.empty()) filter += ':';
        filter += std::string(info->test_suite_name()) + "." + info->name();
        ++count;
      }
    }
    if (count == 0) {
      std::fprintf(stderr, "test_main: no test is defined in the files this entry names\n");
      return 1;
    }
    GTEST_FLAG_SET(filter, filter);
  }
  if (tb_pgtest_databases_made && tb_pgtest_drop_databases_since)
    testing::UnitTest::GetInstance()->listeners().Append(new DropTestDatabases);
  return RUN_ALL_TESTS();
}
