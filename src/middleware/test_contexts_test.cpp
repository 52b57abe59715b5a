// The tests' own sources hold to the house rule that a request's account kind and law come from
// the application: no test file sets an account kind on a request context (the session's loader,
// LoadSignedInAccount or LoadSignedInProfile, reads it from the account's row), and none puts a
// jurisdiction on one (the chain's detection tags a request by its site, jurisdiction/detect_testing.h).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path sourceDir() {
  const char* dir = std::getenv("TB_SOURCE_DIR");
  return dir && *dir ? fs::path(dir) : fs::path(".");
}

// A test's source: a test file, a header of cases or a test helper.
bool isTestSource(const fs::path& p) {
  const std::string name = p.filename().string();
  const std::string ext = p.extension().string();
  if (ext != ".cpp" && ext != ".h") return false;
  return name.find("_test.") != std::string::npos || name.find("_test_") != std::string::npos ||
         name.find("_cases") != std::string::npos || name.find("_testing.") != std::string::npos;
}

struct Hit {
  std::string where, line;
};

std::vector<Hit> scan(const std::regex& re, const std::vector<std::string>& exempt) {
  std::vector<Hit> out;
  for (const char* top : {"src", "tests"}) {
    for (const auto& e : fs::recursive_directory_iterator(sourceDir() / top)) {
      if (!e.is_regular_file() || !isTestSource(e.path())) continue;
      const std::string rel = fs::relative(e.path(), sourceDir()).generic_string();
      bool skip = false;
      for (const auto& prefix : exempt) skip = skip || rel.rfind(prefix, 0) == 0;
      if (skip) continue;
      std::ifstream in(e.path());
      std::string line;
      for (int n = 1; std::getline(in, line); ++n)
        if (std::regex_search(line, re)) out.push_back({rel + ":" + std::to_string(n), line});
    }
  }
  return out;
}

std::string listed(const std::vector<Hit>& hits) {
  std::ostringstream s;
  for (const auto& h : hits) s << "\n  " << h.where << ": " << h.line;
  return s.str();
}

TEST(TestSources, SetNoAccountKindOnARequest) {
  // ".ownerAccountType = x", ".profileKind = x" (not "=="), and their clear() or assign().
  const std::regex re(R"re(\.(ownerAccountType|profileKind)\s*(=[^=]|\.(clear|assign)\())re");
  const auto hits = scan(re, {"src/middleware/test_contexts_test.cpp"});
  EXPECT_TRUE(hits.empty()) << "tests set an account kind on a request; sign the request in with "
                               "middleware::LoadSignedInAccount (or LoadSignedInProfile) instead:"
                            << listed(hits);
}

TEST(TestSources, PutNoJurisdictionOnARequest) {
  // The jurisdiction module's own tests hold WithJurisdiction itself.
  const std::regex re(R"re(\bWithJurisdiction\()re");
  const auto hits = scan(re, {"src/jurisdiction/", "src/middleware/test_contexts_test.cpp"});
  EXPECT_TRUE(hits.empty()) << "tests put a jurisdiction on a request; tag it by its site as the chain does "
                               "(jurisdiction/detect_testing.h) or make the place through the application:"
                            << listed(hits);
}

}  // namespace
