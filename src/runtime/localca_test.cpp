#include "runtime/localca.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/runtime_testing.h"

using runtime::fileExists;
using runtime::readFile;
using runtime::testutil::fileMode;
using runtime::testutil::run;
using runtime::testutil::TempDir;
using namespace std::chrono;

namespace {
const char* const kFiles[] = {"ca.crt", "ca.key", "server.crt", "server.key"};

std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> m;
  for (const char* f : kFiles) m[f] = fileExists(dir + "/" + f) ? readFile(dir + "/" + f) : "";
  return m;
}

std::string x509Text(const std::string& path) { return run("openssl x509 -noout -text -in " + path); }

// Signs a leaf certificate for the given subject and names with the folder's CA, as an outsider would.
void issueWithCA(const std::string& dir, const std::string& subject, const std::string& san,
                 const std::string& outPrefix) {
  std::string ext = dir + "/ext.cnf";
  runtime::writeFile(ext, "subjectAltName=" + san + "\n");
  int status = 0;
  std::string out = run(
      "cd " + dir + " && openssl ecparam -genkey -name prime256v1 -noout -out " + outPrefix +
          ".key && openssl req -new -key " + outPrefix + ".key -subj '" + subject + "' -out leaf.csr" +
          " && openssl x509 -req -in leaf.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 700 -extfile ext.cnf -out " +
          outPrefix + ".crt",
      &status);
  ASSERT_EQ(status, 0) << out;
}
}  // namespace

TEST(LocalCA, FreshFolderGetsAuthorityAndServerProfiles) {
  TempDir tmp;
  std::string dir = tmp / "data/certs";
  runtime::FakeClock clock(system_clock::now());
  localca::KeyPair kp = localca::LoadOrGenerate(dir, clock);

  EXPECT_EQ(fileMode(dir), 0700);
  EXPECT_EQ(fileMode(tmp / "data"), 0700);
  for (const char* f : kFiles) EXPECT_EQ(fileMode(dir + "/" + f), 0600) << f;
  EXPECT_EQ(kp.CACertPEM, readFile(dir + "/ca.crt"));
  EXPECT_EQ(kp.ServerCertPEM, readFile(dir + "/server.crt"));
  EXPECT_NE(readFile(dir + "/ca.key").find("-----BEGIN EC PRIVATE KEY-----"), std::string::npos);
  EXPECT_NE(readFile(dir + "/server.key").find("-----BEGIN EC PRIVATE KEY-----"), std::string::npos);
  EXPECT_EQ(time_point_cast<seconds>(kp.NotAfter), time_point_cast<seconds>(clock.Now()) + hours(24 * 730));

  std::string ca = x509Text(dir + "/ca.crt");
  for (const char* want : {
           "Subject: O = TallowBrook NZ, CN = TallowBrook Local CA",
           "Issuer: O = TallowBrook NZ, CN = TallowBrook Local CA",
           "ASN1 OID: prime256v1",
           "Signature Algorithm: ecdsa-with-SHA256",
           "X509v3 Basic Constraints: critical\n                CA:TRUE, pathlen:0",
           "X509v3 Key Usage: critical\n                Certificate Sign, CRL Sign",
           "X509v3 Name Constraints: critical\n                Permitted:\n                  DNS:tallowbrook\n"
           "                  DNS:localhost\n                  IP:127.0.0.0/255.0.0.0",
       }) {
    EXPECT_NE(ca.find(want), std::string::npos) << want << "\n" << ca;
  }
  EXPECT_EQ(ca.find("Extended Key Usage"), std::string::npos);

  std::string server = x509Text(dir + "/server.crt");
  for (
      const char* want : {
          "Subject: CN = tallowbrook\n",
          "Issuer: O = TallowBrook NZ, CN = TallowBrook Local CA",
          "ASN1 OID: prime256v1",
          "X509v3 Key Usage: critical\n                Digital Signature\n",
          "X509v3 Extended Key Usage: \n                TLS Web Server Authentication\n",
          "X509v3 Subject Alternative Name: \n                DNS:localhost, DNS:tallowbrook, IP Address:127.0.1.120, IP Address:127.0.0.1\n",
      }) {
    EXPECT_NE(server.find(want), std::string::npos) << want << "\n" << server;
  }
  EXPECT_EQ(server.find("CA:TRUE"), std::string::npos);

  // Validity: one minute before creation until 7300 / 730 days after.
  auto dates = [&](const std::string& f) {
    return run("openssl x509 -noout -startdate -enddate -dateopt iso_8601 -in " + dir + "/" + f);
  };
  auto iso = [](system_clock::time_point t) {
    std::time_t tt = system_clock::to_time_t(t);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%SZ", std::gmtime(&tt));
    return std::string(buf);
  };
  std::string now = iso(clock.Now() - minutes(1));
  EXPECT_EQ(dates("ca.crt"), "notBefore=" + now + "\nnotAfter=" + iso(clock.Now() + hours(24 * 7300)) + "\n");
  EXPECT_EQ(dates("server.crt"), "notBefore=" + now + "\nnotAfter=" + iso(clock.Now() + hours(24 * 730)) + "\n");

  int status = 0;
  std::string out = run("openssl verify -CAfile " + dir + "/ca.crt -purpose sslserver " + dir + "/server.crt", &status);
  EXPECT_EQ(status, 0) << out;
  std::string serials =
      run("openssl x509 -noout -serial -in " + dir + "/ca.crt; openssl x509 -noout -serial -in " + dir + "/server.crt");
  EXPECT_EQ(serials.find("serial=00\n"), std::string::npos);
}

TEST(LocalCA, NameConstraintsStopCertificatesForOtherSites) {
  TempDir tmp;
  localca::LoadOrGenerate(tmp.path());
  struct Case {
    const char* subject;
    const char* san;
    bool accepted;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"/CN=tallowbrook", "DNS:tallowbrook,IP:127.0.1.120", true},
           {"/CN=bank.example.com", "DNS:bank.example.com", false},
           {"/CN=tallowbrook", "DNS:tallowbrook,IP:10.1.2.3", false},
       }) {
    issueWithCA(tmp.path(), c.subject, c.san, "leaf");
    int status = 0;
    std::string out = run("openssl verify -CAfile " + tmp / "ca.crt " + tmp / "leaf.crt", &status);
    EXPECT_EQ(status == 0, c.accepted) << c.san << "\n" << out;
    if (!c.accepted) {
      EXPECT_NE(out.find("subtree violation"), std::string::npos) << out;
    }
  }
}

TEST(LocalCA, ServerCertificateRenewedOnlyNearItsEnd) {
  TempDir tmp;
  auto t0 = system_clock::now();
  runtime::FakeClock clock(t0);
  localca::LoadOrGenerate(tmp.path(), clock);
  auto files = snapshot(tmp.path());
  auto end = t0 + hours(24 * 730);

  std::string log;
  logging::SetCapture(&log);
  clock.Set(end - hours(24 * 31));
  localca::KeyPair kept = localca::LoadOrGenerate(tmp.path(), clock);
  EXPECT_EQ(snapshot(tmp.path()), files);
  EXPECT_EQ(kept.ServerCertPEM, files["server.crt"]);
  EXPECT_EQ(log.find("regenerating"), std::string::npos);

  clock.Set(end - hours(24 * 29));
  localca::KeyPair renewed = localca::LoadOrGenerate(tmp.path(), clock);
  logging::SetCapture(nullptr);
  auto after = snapshot(tmp.path());
  EXPECT_EQ(after["ca.crt"], files["ca.crt"]);
  EXPECT_EQ(after["ca.key"], files["ca.key"]);
  EXPECT_NE(after["server.crt"], files["server.crt"]);
  EXPECT_NE(after["server.key"], files["server.key"]);
  EXPECT_EQ(renewed.CACertPEM, files["ca.crt"]);
  EXPECT_EQ(renewed.ServerCertPEM, after["server.crt"]);
  EXPECT_EQ(time_point_cast<seconds>(renewed.NotAfter), time_point_cast<seconds>(clock.Now()) + hours(24 * 730));
  EXPECT_NE(log.find("msg=\"localca: regenerating server cert (CA unchanged)\""), std::string::npos) << log;
}

TEST(LocalCA, ServerCertificateWithWrongNamesIsReplaced) {
  struct Case {
    const char* subject;
    const char* san;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"/CN=other", "DNS:localhost,DNS:tallowbrook"},
           {"/CN=tallowbrook", "DNS:localhost,IP:127.0.1.120"},
           {"/O=TallowBrook NZ/CN=tallowbrook.local", "DNS:tallowbrook.local"},
       }) {
    TempDir tmp;
    localca::LoadOrGenerate(tmp.path());
    issueWithCA(tmp.path(), c.subject, c.san, "server");
    auto files = snapshot(tmp.path());
    localca::LoadOrGenerate(tmp.path());
    auto after = snapshot(tmp.path());
    EXPECT_EQ(after["ca.crt"], files["ca.crt"]) << c.subject;
    EXPECT_EQ(after["ca.key"], files["ca.key"]) << c.subject;
    EXPECT_NE(after["server.crt"], files["server.crt"]) << c.subject;
    EXPECT_NE(x509Text(tmp / "server.crt").find("Subject: CN = tallowbrook\n"), std::string::npos);
  }
}

TEST(LocalCA, UnusableFilesRegenerateEverything) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> damage;
  };
  for (const auto& c : std::vector<Case>{
           {"server.key missing", [](const std::string& d) { ::unlink((d + "/server.key").c_str()); }},
           {"ca.crt garbage", [](const std::string& d) { runtime::writeFile(d + "/ca.crt", "garbage"); }},
           {"ca.key of another authority",
            [](const std::string& d) { run("openssl ecparam -genkey -name prime256v1 -noout -out " + d + "/ca.key"); }},
           {"server.key of another certificate",
            [](const std::string& d) {
              run("openssl ecparam -genkey -name prime256v1 -noout -out " + d + "/server.key");
            }},
       }) {
    TempDir tmp;
    localca::LoadOrGenerate(tmp.path());
    localca::installCA(readFile(tmp / "ca.crt"), tmp.path());
    ASSERT_TRUE(fileExists(tmp / "ca_windows.flag"));
    c.damage(tmp.path());
    auto before = snapshot(tmp.path());
    localca::KeyPair kp = localca::LoadOrGenerate(tmp.path());
    auto after = snapshot(tmp.path());
    for (const char* f : kFiles) EXPECT_NE(after[f], before[f]) << c.name << ": " << f;
    EXPECT_EQ(kp.CACertPEM, after["ca.crt"]);
    EXPECT_FALSE(fileExists(tmp / "ca_windows.flag")) << c.name << ": a new authority is announced again";
    int status = 0;
    run("openssl verify -CAfile " + tmp / "ca.crt " + tmp / "server.crt", &status);
    EXPECT_EQ(status, 0) << c.name;
  }
}

TEST(LocalCA, FolderThatCannotBeMadeIsAnError) {
  TempDir tmp;
  runtime::writeFile(tmp / "file", "x");
  try {
    localca::LoadOrGenerate(tmp / "file/certs");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("localca: mkdir: ", 0), 0u) << e.what();
  }
}

TEST(LocalCA, FromEmbeddedNeedsAMatchingPair) {
  TempDir tmp;
  localca::KeyPair made = localca::LoadOrGenerate(tmp.path());
  std::string crt = readFile(tmp / "server.crt"), key = readFile(tmp / "server.key");
  std::string chain = crt + readFile(tmp / "ca.crt");

  localca::KeyPair kp = localca::FromEmbedded(chain, key);
  EXPECT_EQ(kp.ServerCertPEM, chain);
  EXPECT_TRUE(kp.CACertPEM.empty());
  EXPECT_EQ(kp.NotAfter, made.NotAfter);

  for (auto [c, k] : std::initializer_list<std::pair<std::string, std::string>>{
           {crt, readFile(tmp / "ca.key")}, {"", key}, {crt, ""}, {"not pem", "not pem"}}) {
    try {
      localca::FromEmbedded(c, k);
      ADD_FAILURE() << "accepted a broken pair";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("localca: parse embedded cert: ", 0), 0u) << e.what();
    }
  }
}

TEST(LocalCA, TrustAdviceGivenOncePerAuthority) {
  TempDir tmp;
  localca::KeyPair kp = localca::LoadOrGenerate(tmp.path());
  std::string log;
  logging::SetCapture(&log);
  localca::installCA(kp.CACertPEM, tmp.path());
  std::string first = log;
  localca::installCA(kp.CACertPEM, tmp.path());
  logging::SetCapture(nullptr);
  EXPECT_EQ(log, first) << "no second message once the flag exists";
  EXPECT_NE(first.find(
                "level=INFO msg=\"localca: to open the site without certificate warnings, trust the local CA\" path=" +
                tmp / "ca.crt"),
            std::string::npos)
      << first;
  EXPECT_NE(first.find("update-ca-certificates"), std::string::npos);
  EXPECT_EQ(readFile(tmp / "ca_windows.flag"), "ok");
  EXPECT_EQ(fileMode(tmp / "ca_windows.flag"), 0600);
}
