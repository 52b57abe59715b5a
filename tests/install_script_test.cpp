// The Linux and macOS install script, run for real as the one-line command runs it (piped into a
// root bash) against a cloud node on loopback that serves the script, the manifest and a signed
// release. Each run happens in a throwaway mount namespace: a tmpfs over /opt and over the systemd
// unit folder, and a copy of the hosts file bind-mounted on /etc/hosts, so the machine itself is
// never touched. The tools the script may use are offered on a PATH of their own, which lets a case
// leave out systemctl or stand in for uname.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "instance.h"
#include "runtime/encoding.h"
#include "runtime/ids.h"
#include "runtime/release.h"

using namespace tbtest;
namespace fs = std::filesystem;

namespace {

const std::string kInstallScriptSecret = "5f4e3d2c1b0a99887766554433221100ffeeddccbbaa99887766554433221100";
const std::string kRelease = "#!/bin/sh\necho 'TallowBrook release'\n";

struct Ran {
  int status = -1;
  std::string out;
};

// bash -c command, standard error joined to standard output.
Ran shell(const std::string& command) {
  Ran r;
  std::string full = "/bin/bash -c '" + [&] {
    std::string q;
    for (char c : command) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q;
  }() + "' 2>&1";
  FILE* p = popen(full.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string sha256Hex(const std::string& data) {
  unsigned char d[32];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), d, &len, EVP_sha256(), nullptr);
  return runtime::Hex(std::string_view(reinterpret_cast<char*>(d), len));
}

std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// What one case leaves behind, copied out of its namespace before the namespace goes.
struct Outcome {
  std::vector<Ran> runs;
  std::string hosts;      // /etc/hosts afterwards
  std::string installed;  // /opt/tallowbrook/tallowbrook, "" when absent
  std::string optList;    // names under /opt/tallowbrook
  std::string units;      // names under /etc/systemd/system
  std::string unit;       // the unit file
  std::string systemctl;  // the stand-in's calls
};

struct Case {
  std::vector<std::string> args;  // the script's arguments
  int times = 1;                  // runs in the same namespace
  bool systemctl = true;          // a systemctl on the PATH (a stand-in that records its calls)
  std::string unameM;             // "" the machine's own
  std::string unameS;             // "" the machine's own
  bool asNobody = false;          // run as an ordinary user
};

class InstallScript : public ::testing::Test {
 protected:
  static inline std::unique_ptr<Instance> cloud;
  static inline std::string dir, releases, base, version, key;

  static void SetUpTestSuite() {
    dir = TempDir("tb-install-script");
    // An ordinary user (the not-root case) must reach the tools' folder.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
    releases = dir + "/releases";
    fs::create_directories(releases);
    const char* src = std::getenv("TB_SOURCE_DIR");
    key = ReadFile(std::string(src ? src : ".") + "/tests/keys/release-test.key");
    // A port taken by someone else between the look and the bind: try another.
    for (int attempt = 0; attempt < 5 && !cloud; ++attempt) {
      int port = FreePort();
      base = "http://localhost:" + std::to_string(port);
      Options o;
      o.env = {{"APP_ENV", "test"},
               {"DATABASE_URL", "sqlite:" + dir + "/cloud-" + std::to_string(attempt) + ".db"},
               {"SECRET_KEY", kInstallScriptSecret},
               {"APP_DOMAIN", "tallowbrook.test"},
               {"PORT", std::to_string(port)},
               {"LISTEN_ADDRESS", "127.0.0.1"},
               {"SH_DOWNLOAD_BASE_URL", base + "/self-hosted/releases//"},
               {"SH_RELEASES_DIR", releases}};
      o.waitHealthy = false;
      auto in = std::make_unique<Instance>(o);
      in->Start();
      for (int i = 0; i < 1200 && in->Running(); ++i) {
        // Another test's server may answer on the port until this one has bound it (or failed to).
        if (in->Output().find("msg=listening") != std::string::npos &&
            shell("curl -fsS " + base + "/healthz >/dev/null").status == 0) {
          cloud = std::move(in);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (!cloud && in->Output().find("in use") == std::string::npos)
        FAIL() << "the cloud node did not start:\n" << in->Output();
    }
    ASSERT_TRUE(cloud) << "no free port for the cloud node";
    version = trim(shell("curl -fsS " + base + "/self-hosted/releases/latest.txt").out);
    ASSERT_EQ(version.rfind("v", 0), 0u) << version;
    Ran script = shell("curl -fsS -o " + dir + "/install.sh " + base + "/install.sh");
    ASSERT_EQ(script.status, 0) << script.out;
  }

  static void TearDownTestSuite() {
    cloud.reset();
    fs::remove_all(dir);
  }

  // The release the manifest names: the file, its digest file (of digestOf) and a signature over
  // platform, version and the digest of sigOf, by the test release key the build carries.
  static void publish(const std::string& binary, const std::string& digestOf, const std::string& sigOf,
                      const std::string& sigVersion) {
    const std::string file = releases + "/tallowbrook-linux-amd64";
    WriteFile(file, binary);
    WriteFile(file + ".sha256", sha256Hex(digestOf) + "  tallowbrook-linux-amd64\n");
    WriteFile(file + ".sig",
              runtime::base64Encode(runtime::Ed25519SignWithPEM(key, runtime::ReleaseMessage("linux-amd64", sigVersion,
                                                                                             sha256Hex(sigOf)))) +
                  "\n");
  }
  static void publishGenuine() { publish(kRelease, kRelease, kRelease, version); }

  // A PATH of the tools the script needs (the machine's own), plus the stand-ins a case asks for.
  static std::string toolbox(const std::string& where, const Case& c) {
    fs::create_directories(where);
    for (const char* tool : {"bash",  "sh",    "env",   "id", "tr", "curl", "openssl", "sha256sum", "cut", "mktemp",
                             "mkdir", "chmod", "chown", "cp", "mv", "rm",   "grep",    "tail",      "cat", "dirname"}) {
      Ran found = shell(std::string("command -v ") + tool);
      if (found.status != 0) ADD_FAILURE() << "the machine has no " << tool;
      fs::create_symlink(trim(found.out), where + "/" + tool);
    }
    fs::create_symlink("/usr/bin/python3", where + "/python3");
    std::string uname = "#!/bin/bash\ncase \"$1\" in\n";
    if (!c.unameM.empty()) uname += "  -m) echo " + c.unameM + " ;;\n";
    if (!c.unameS.empty()) uname += "  -s) echo " + c.unameS + " ;;\n";
    uname += "  *) exec /bin/uname \"$@\" ;;\nesac\n";
    WriteFile(where + "/uname", uname);
    fs::permissions(where + "/uname", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    if (c.systemctl) {
      WriteFile(where + "/systemctl", "#!/bin/sh\necho \"$*\" >>" + where + "/../systemctl.log\n");
      fs::permissions(where + "/systemctl", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }
    return where;
  }

  // Runs the script c.times in one new mount namespace and collects what it left.
  Outcome install(const Case& c) {
    static int n = 0;
    const std::string t = dir + "/case-" + std::to_string(++n);
    fs::create_directories(t + "/out");
    const std::string bin = toolbox(t + "/bin", c);
    WriteFile(t + "/hosts", "127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost");  // no final line feed
    std::string args;
    for (const std::string& a : c.args) args += " '" + a + "'";
    const std::string runAs = c.asNobody ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    std::string inner =
        "set -u\n"
        "mount -t tmpfs tmpfs /opt\n"
        "mount -t tmpfs tmpfs /etc/systemd/system\n"
        "mount --bind " +
        t +
        "/hosts /etc/hosts\n"
        "cd /\n"
        "for i in $(seq " +
        std::to_string(c.times) +
        "); do\n"
        "  " +
        runAs + "env -i PATH=" + bin + " HOME=/root USER=root MANIFEST_URL=" + base +
        "/self-hosted/releases/latest.json bash -s --" + args + " <" + dir + "/install.sh >" + t +
        "/out/run-$i.txt 2>&1\n"
        "  echo $? >" +
        t +
        "/out/status-$i.txt\n"
        "done\n"
        "cat /etc/hosts >" +
        t +
        "/out/hosts.txt\n"
        "ls -A /opt/tallowbrook >" +
        t +
        "/out/opt.txt 2>/dev/null || true\n"
        "cp /opt/tallowbrook/tallowbrook " +
        t +
        "/out/installed 2>/dev/null || true\n"
        "ls -A /etc/systemd/system >" +
        t +
        "/out/units.txt\n"
        "cp /etc/systemd/system/tallowbrook.service " +
        t + "/out/unit 2>/dev/null || true\n";
    WriteFile(t + "/inner.sh", inner);
    Ran ns = shell("unshare -m --propagation private /bin/bash " + t + "/inner.sh");
    EXPECT_EQ(ns.status, 0) << "the namespace: " << ns.out;
    Outcome o;
    for (int i = 1; i <= c.times; ++i) {
      Ran r;
      r.out = ReadFile(t + "/out/run-" + std::to_string(i) + ".txt");
      std::string st = trim(ReadFile(t + "/out/status-" + std::to_string(i) + ".txt"));
      r.status = st.empty() ? -1 : std::stoi(st);
      o.runs.push_back(r);
    }
    o.hosts = ReadFile(t + "/out/hosts.txt");
    o.installed = ReadFile(t + "/out/installed");
    o.optList = ReadFile(t + "/out/opt.txt");
    o.units = ReadFile(t + "/out/units.txt");
    o.unit = ReadFile(t + "/out/unit");
    o.systemctl = ReadFile(t + "/systemctl.log");
    return o;
  }

  // Nothing of the product reached the machine.
  static void expectNothingInstalled(const Outcome& o) {
    EXPECT_EQ(o.optList, "");
    EXPECT_EQ(o.installed, "");
    EXPECT_EQ(o.units, "");
    EXPECT_EQ(count(o.hosts, "tallowbrook"), 0u);
  }
};

TEST_F(InstallScript, IsShellcheckClean) {
  Ran r = shell("shellcheck --shell=bash --severity=style " + dir + "/install.sh");
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST_F(InstallScript, InstallsTheSignedReleaseTwiceWithOneHostsLineAndOneUnit) {
  publishGenuine();
  Outcome o = install({.times = 2});
  ASSERT_EQ(o.runs.size(), 2u);
  for (const Ran& r : o.runs) {
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Fetching latest version from " + base + "/self-hosted/releases/latest.json ..."),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Downloading " + version + " for linux/amd64 ..."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("systemd service installed: tallowbrook.service"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" Start service:  sudo systemctl start tallowbrook"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("   TALLOWBROOK_DATA_DIR=/opt/tallowbrook/data /opt/tallowbrook/tallowbrook"),
              std::string::npos);
  }
  EXPECT_NE(o.runs[0].out.find("Added: 127.0.1.120 tallowbrook"), std::string::npos) << o.runs[0].out;
  EXPECT_NE(o.runs[1].out.find("Hosts entry already present."), std::string::npos) << o.runs[1].out;
  // The hosts file: its last line kept whole, the entry once, on a line of its own.
  EXPECT_EQ(o.hosts, "127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost\n127.0.1.120 tallowbrook\n");
  EXPECT_EQ(o.installed, kRelease);
  EXPECT_EQ(o.optList, "data\ntallowbrook\n");  // no copy left half-way
  EXPECT_EQ(o.units, "tallowbrook.service\n");
  EXPECT_EQ(o.systemctl, "daemon-reload\ndaemon-reload\n");
  for (const char* line :
       {"[Unit]\nDescription=TallowBrook Self-Hosted\nAfter=network.target\n"
        "Documentation=https://tallowbrook.test/self-hosted\n",
        "\n[Service]\nType=simple\nUser=root\nEnvironment=TALLOWBROOK_DATA_DIR=/opt/tallowbrook/data\n"
        "ExecStart=/opt/tallowbrook/tallowbrook\nRestart=on-failure\nRestartSec=5\n"
        "AmbientCapabilities=CAP_NET_BIND_SERVICE\nCapabilityBoundingSet=CAP_NET_BIND_SERVICE\n",
        "\n[Install]\nWantedBy=multi-user.target\n"})
    EXPECT_NE(o.unit.find(line), std::string::npos) << o.unit;
}

TEST_F(InstallScript, GivenBinaryWithoutSystemdNeedsNoManifest) {
  const std::string own = dir + "/own-build";
  WriteFile(own, "#!/bin/sh\necho own build\n");
  Outcome o = install({.args = {own}, .systemctl = false});
  ASSERT_EQ(o.runs.size(), 1u);
  const Ran& r = o.runs[0];
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("Fetching latest version"), std::string::npos) << r.out;
  EXPECT_EQ(o.installed, "#!/bin/sh\necho own build\n");
  EXPECT_EQ(o.units, "");
  EXPECT_EQ(r.out.find("Creating systemd service"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Start service"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("setcap not found. Install libcap2-bin: sudo apt install libcap2-bin"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(" Or run directly (foreground, logs visible):"), std::string::npos) << r.out;
}

TEST_F(InstallScript, RefusesAndInstallsNothing) {
  const std::string tampered = kRelease + "rm -rf ~\n";
  struct Refusal {
    const char* name;
    Case c;
    // The release served: file, the file its digest is of, the file and version signed; an empty
    // file leaves the genuine release.
    std::string binary, digestOf, sigOf, sigVersion;
    const char* says;
  };
  const Refusal refusals[] = {
      {"not root", {.asNobody = true}, "", "", "", "", "This installer must be run as root"},
      {"missing binary", {.args = {"/nope"}}, "", "", "", "", "Binary not found: /nope"},
      {"other architecture", {.unameM = "aarch64"}, "", "", "", "", "Unsupported architecture: aarch64"},
      {"unknown architecture", {.unameM = "mips"}, "", "", "", "", "Unsupported architecture: mips"},
      {"mac without launchd", {.unameM = "arm64", .unameS = "Darwin"}, "", "", "", "", "Unsupported: "},
      // The served file differs from the digest the manifest gives.
      {"tampered binary", {}, tampered, kRelease, kRelease, version, "SHA-256 mismatch"},
      // File and digest agree (both come from the same server), but the key signed another file.
      {"tampered binary and digest", {}, tampered, tampered, kRelease, version, "Signature check failed"},
      // A genuine signature of this file, for another release.
      {"signature of another version", {}, kRelease, kRelease, kRelease, "v0.0.1", "Signature check failed"},
  };
  for (const Refusal& f : refusals) {
    SCOPED_TRACE(f.name);
    if (f.binary.empty()) publishGenuine();
    else publish(f.binary, f.digestOf, f.sigOf, f.sigVersion);
    Outcome o = install(f.c);
    ASSERT_EQ(o.runs.size(), 1u);
    EXPECT_NE(o.runs[0].status, 0) << o.runs[0].out;
    EXPECT_NE(o.runs[0].out.find(f.says), std::string::npos) << o.runs[0].out;
    expectNothingInstalled(o);
    if (std::string(f.name) == "missing binary") {
      EXPECT_EQ(o.runs[0].out.find("Fetching"), std::string::npos);
    }
  }
}

}  // namespace
