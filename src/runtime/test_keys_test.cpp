// The tests' keys are told from any other key by their public halves, whatever form names them.
#include "runtime/test_keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "runtime/files.h"
#include "runtime/runtime_testing.h"

namespace {

// A missing file gives an empty string, not an error; without TB_SOURCE_DIR the path is taken from
// the current folder.
std::string keyFile(const std::string& name) {
  const char* src = std::getenv("TB_SOURCE_DIR");
  std::ifstream in(std::string(src ? src : ".") + "/tests/keys/" + name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(TestKeys, KnownByTheirPublicHalvesInEveryForm) {
  runtime::testutil::TempDir dir;
  // Keys of the same kinds made here: no test key.
  int status = 0;
  // "/" binds before "+", so each dir / name is joined first. The commands are chained with "&&",
  // so a failure in any of them shows in status and the test stops before reading files that are
  // not there.
  runtime::testutil::run("openssl genpkey -algorithm ED25519 -out " + dir / "ed.pem" + " && openssl pkey -in " +
                             dir / "ed.pem" + " -pubout -out " + dir / "ed.pub" +
                             " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 "
                             "-nodes -subj /CN=x -days 1 -keyout " +
                             dir / "ec.key" + " -out " + dir / "ec.crt 2>/dev/null",
                         &status);
  ASSERT_EQ(status, 0);
  struct Case {
    std::string what, pem, name;
  };
  // Each test key appears once with only its public half and once as a private key, and both must
  // give the same name. The "no key" row has proper PEM markers around a body that is no key.
  for (const auto& c : std::vector<Case>{
           {"release public key", keyFile("release-test.pub"), "release"},
           {"release private key", keyFile("release-test.key"), "release"},
           {"cloud export public key", keyFile("cloud-export-test.pub"), "cloud export"},
           {"cloud export private key", keyFile("cloud-export-test.key"), "cloud export"},
           {"document certificate", keyFile("pomrel-doc-test.crt"), "payment-reputation document"},
           {"document private key", keyFile("pomrel-doc-test.key"), "payment-reputation document"},
           {"another Ed25519 private key", runtime::readFile(dir / "ed.pem"), ""},
           {"another Ed25519 public key", runtime::readFile(dir / "ed.pub"), ""},
           {"another certificate", runtime::readFile(dir / "ec.crt"), ""},
           {"another P-256 private key", runtime::readFile(dir / "ec.key"), ""},
           {"no key", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n", ""},
           {"nothing", "", ""},
       }) {
    // Without this, missing key files would look like wrong names; an empty pem is expected only
    // in the last row.
    ASSERT_FALSE(c.what.starts_with("release") && c.pem.empty()) << "tests/keys not found (TB_SOURCE_DIR)";
    EXPECT_EQ(runtime::TestKeyName(c.pem), c.name) << c.what;
  }
}

}  // namespace
