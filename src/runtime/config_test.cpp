// Every setting reaches a deployment: each field of runtime::Config is filled by the start-up code
// of an edition (read from the environment there, or derived from what was) and read by some
// feature, and every environment variable the executable reads is listed in the README. The rule
// is checked on the sources, so a field or a variable added without the rest fails here with the
// place to add it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The edition start-up code that fills Config.
const char* const kStartUpFiles[] = {"src/cmd/self_hosted/cloud.cpp", "src/cmd/self_hosted/main.cpp",
                                     "src/runtime/settings.cpp"};

fs::path sourceDir() {
  const char* d = std::getenv("TB_SOURCE_DIR");
  return d && *d ? fs::path(d) : fs::path(".");
}

std::string readSource(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The data members of struct Config, as declared (two-space indent, one per line).
std::vector<std::string> configFields() {
  const std::string h = readSource(sourceDir() / "src/runtime/config.h");
  const size_t begin = h.find("struct Config {");
  const size_t end = h.find("\n};", begin);
  std::vector<std::string> out;
  if (begin == std::string::npos || end == std::string::npos) return out;
  static const std::regex member(R"(^  [A-Za-z_][A-Za-z0-9_:<>, ]*[ >&*]([A-Z][A-Za-z0-9]*)\s*(=[^;]*|\{[^;]*\})?;)");
  std::istringstream lines(h.substr(begin, end - begin));
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, member)) out.push_back(m[1]);
  }
  return out;
}

// The sources of the executable: src/ without tests, test helpers and loopback fakes.
std::vector<fs::path> executableSources() {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(sourceDir() / "src")) {
    if (!e.is_regular_file()) continue;
    const std::string p = e.path().generic_string();
    const std::string ext = e.path().extension().string();
    if (ext != ".cpp" && ext != ".h" && ext != ".in") continue;
    if (p.find("/testing/") != std::string::npos || p.find("testing.") != std::string::npos ||
        p.find("_test") != std::string::npos || p.find("_cases") != std::string::npos ||
        p.find("/fake") != std::string::npos || p.find("/cmd/release_sign/") != std::string::npos)
      continue;
    out.push_back(e.path());
  }
  return out;
}

std::string sourcePath(const fs::path& p) { return fs::relative(p, sourceDir()).generic_string(); }

bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// How a source names each identifier: every use, and the uses that are a member assignment
// (".Name =", not "=="), or an indexed one (".Name["), as start-up code fills a field.
struct Uses {
  std::map<std::string, size_t> all, assigned, indexed;
};

void countUses(const std::string& text, Uses& out) {
  for (size_t i = 0; i < text.size();) {
    if (!wordChar(text[i]) || (i > 0 && wordChar(text[i - 1]))) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && wordChar(text[end])) ++end;
    const std::string name = text.substr(i, end - i);
    ++out.all[name];
    if (i > 0 && text[i - 1] == '.') {
      size_t next = end;
      while (next < text.size() && std::isspace(static_cast<unsigned char>(text[next]))) ++next;
      if (next + 1 < text.size() && text[next] == '=' && text[next + 1] != '=') ++out.assigned[name];
      if (next < text.size() && text[next] == '[') ++out.indexed[name];
    }
    i = end;
  }
}

size_t countOf(const std::map<std::string, size_t>& m, const std::string& k) {
  const auto it = m.find(k);
  return it == m.end() ? 0 : it->second;
}

TEST(Config, EveryFieldIsFilledAtStartUpAndRead) {
  const std::vector<std::string> fields = configFields();
  ASSERT_GT(fields.size(), 50u) << "src/runtime/config.h: struct Config not found where this test reads it";
  Uses startUp;
  for (const char* f : kStartUpFiles) countUses(readSource(sourceDir() / f), startUp);
  // Every use in the executable's sources less its assignments, and less the declaration.
  Uses executable;
  for (const auto& p : executableSources()) countUses(readSource(p), executable);

  for (const auto& f : fields) {
    EXPECT_GT(countOf(startUp.assigned, f) + countOf(startUp.indexed, f), 0u)
        << "runtime::Config::" << f << " is filled by neither edition's start-up. Read it from the environment in "
        << "cloud::ConfigFromEnv (src/cmd/self_hosted/cloud.cpp) for the cloud edition and/or in "
        << "runtime::selfHostedConfig (src/runtime/settings.cpp) for the self-hosted one (runtime::readSharedSettings "
        << "for both), and list its variable with its default in that edition's settings table in README.md.";
    EXPECT_GT(countOf(executable.all, f), countOf(executable.assigned, f) + 1)
        << "runtime::Config::" << f << " is filled at start-up but no feature reads it: remove the "
        << "field, its reading and its line in README.md, or use it.";
  }
}

TEST(Config, EveryVariableTheExecutableReadsIsInTheReadme) {
  const std::string readme = readSource(sourceDir() / "README.md");
  ASSERT_FALSE(readme.empty());
  // A call of getenv, setenv or a helper named after them ("env", "envSeconds") with a literal name.
  static const std::regex call(R"(\b\w*[eE]nv\w*\s*\(\s*"([A-Z][A-Z0-9_]{2,})\")");
  std::map<std::string, std::string> readBy;
  for (const auto& p : executableSources()) {
    const std::string text = readSource(p);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it)
      readBy.emplace((*it)[1], sourcePath(p));
  }
  EXPECT_GT(readBy.size(), 50u);
  for (const auto& [name, where] : readBy)
    EXPECT_NE(readme.find("`" + name + "`"), std::string::npos)
        << name << " is read by " << where << " but README.md does not list it: add it, with its default, to the "
        << "settings table of the edition that reads it.";
}

}  // namespace
