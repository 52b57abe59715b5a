#include "runtime/sha256.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/ids.h"

namespace {

std::string hex(const std::array<unsigned char, 32>& d) {
  return runtime::Hex(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

// The standard's vectors, and a text longer than one block, as bytes and as hexadecimal.
TEST(Sha256, KnownDigests) {
  struct Case {
    std::string in, want;
  };
  for (const Case& c : std::vector<Case>{
           {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
           {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
           {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
           {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
       }) {
    EXPECT_EQ(hex(runtime::Sha256(c.in)), c.want) << c.in.size();
    EXPECT_EQ(runtime::Sha256Hex(c.in), c.want) << c.in.size();
  }
}

// Each thread keeps its own context: threads hashing at once get the digests one thread gets.
TEST(Sha256, ThreadsAtOnceGetTheSameDigests) {
  std::vector<std::string> texts;
  for (int i = 0; i < 200; ++i) texts.push_back("line " + std::to_string(i));
  std::vector<std::string> want;
  for (const auto& t : texts) want.push_back(hex(runtime::Sha256(t)));
  std::vector<int> wrong(8, 0);
  std::vector<std::thread> threads;
  for (int n = 0; n < 8; ++n)
    threads.emplace_back([&, n] {
      unsigned char out[32];
      for (int round = 0; round < 50; ++round)
        for (size_t i = 0; i < texts.size(); ++i) {
          runtime::Sha256(texts[i], out);
          std::array<unsigned char, 32> got;
          std::copy(out, out + 32, got.begin());
          if (hex(got) != want[i]) ++wrong[n];
        }
    });
  for (auto& t : threads) t.join();
  for (int n = 0; n < 8; ++n) EXPECT_EQ(wrong[n], 0) << "thread " << n;
}

// Every digest of the program goes through runtime::Sha256: no source of it calls OpenSSL's one-call
// SHA256() or EVP_Digest() of EVP_sha256(), whose lookup of the method takes a lock every thread shares (the tests
// may). Read from
// the source tree, so a new caller fails here.
TEST(Sha256, NoProgramSourceCallsTheOneCallDigest) {
  namespace fs = std::filesystem;
  const char* root = std::getenv("TB_SOURCE_DIR");
  ASSERT_NE(root, nullptr) << "TB_SOURCE_DIR is the project's directory";
  const std::regex call(R"((^|[^A-Za-z0-9_])(SHA256\s*\(|EVP_Digest\s*\([^;]*EVP_sha256\s*\())"),
      comment(R"(//[^\n]*)");
  std::vector<std::string> callers;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(root) / "src")) {
    const fs::path& p = e.path();
    const std::string name = p.filename().string(), ext = p.extension().string();
    if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h") || name == "sha256.cpp") continue;
    if (name.ends_with("_test.cpp") || name.ends_with("_cases.h") || name.ends_with("_testing.h") ||
        p.parent_path().filename() == "testing")
      continue;
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (std::regex_search(std::regex_replace(text.str(), comment, ""), call)) callers.push_back(p.string());
  }
  std::string list;
  for (const auto& c : callers) list += "\n  " + c;
  EXPECT_TRUE(callers.empty()) << "call runtime::Sha256 instead:" << list;
}

}  // namespace
