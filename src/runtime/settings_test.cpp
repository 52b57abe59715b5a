/*
 * Pins down what the runtime settings code gives back for a given environment and directory: data
 * directory, port and base URL, hosts file check, secret and machine keys, the self-hosted Config
 * and the log files. Environment values are put in place through ScopedEnv, and the key, Config
 * and log tests work in a TempDir. Several tests call the same function again over one directory,
 * so the order of their steps matters: the later call must find what the earlier one left. Refused
 * keys and settings are compared by message text through errorOf, which makes the wording part of
 * what is checked.
 */
#include "runtime/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "runtime/buildinfo.h"
#include "runtime/encoding.h"
#include "runtime/files.h"
#include "runtime/runtime_testing.h"
#include "runtime/signer.h"

using runtime::readFile;
using runtime::writeFile;
using runtime::testutil::fileMode;
using runtime::testutil::ScopedEnv;
using runtime::testutil::TempDir;

namespace {
// Runs fn and returns the text of the exception it throws. When nothing is thrown the fixed text
// comes back instead, so a comparison with an expected message fails and shows why. An exception
// not derived from std::exception passes through.
std::string errorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}
}  // namespace

// Precedence is TALLOWBROOK_DATA_DIR, then XDG_DATA_HOME, then HOME. The first is used exactly as
// given, even when relative, while the other two get a TallowBrook folder appended. An empty
// variable counts as unset: "" with XDG "/x/data" gives "/x/data/TallowBrook".
TEST(Settings, DataDirectoryChoice) {
  struct Case {
    std::optional<std::string> dataDir, xdg, home;
    std::string want;
  };
  for (const auto& c : std::vector<Case>{
           {"/srv/tb", "/x", "/home/jo", "/srv/tb"},
           {"rel/dir", std::nullopt, "/home/jo", "rel/dir"},
           {"", "/x/data", "/home/jo", "/x/data/TallowBrook"},
           {std::nullopt, "", "/home/jo", "/home/jo/.local/share/TallowBrook"},
       }) {
    ScopedEnv env;
    env.set("TALLOWBROOK_DATA_DIR", c.dataDir).set("XDG_DATA_HOME", c.xdg).set("HOME", c.home);
    EXPECT_EQ(runtime::selfHostedDataDir(), c.want);
  }
}

// Whatever yields no port from 1 to 65535 falls back to 443 without an error, be it unset, empty,
// zero, negative, not a number or too large for an integer. Parsing accepts leading space and
// stops at the first character that is no digit, so "8443abc" gives 8443.
TEST(Settings, EffectivePortAndBaseURL) {
  struct Case {
    std::optional<std::string> value;
    int port;
  };
  for (const auto& c : std::vector<Case>{{std::nullopt, 443},
                                         {"", 443},
                                         {"8443", 8443},
                                         {"1", 1},
                                         {"65535", 65535},
                                         {"65536", 443},
                                         {"0", 443},
                                         {"70000", 443},
                                         {"-5", 443},
                                         {"abc", 443},
                                         {"8443abc", 8443},
                                         {" 8080", 8080},
                                         {"99999999999999999999999", 443}}) {
    ScopedEnv env;
    env.set("SH_PORT", c.value);
    EXPECT_EQ(runtime::EffectivePort(), c.port) << c.value.value_or("(unset)");
    EXPECT_EQ(runtime::AppBaseURL(),
              c.port == 443 ? "https://tallowbrook" : "https://tallowbrook:" + std::to_string(c.port));
  }
}

TEST(Settings, HostsFileLine) {
  struct Case {
    const char* text;
    bool maps;
  };
  // A line counts only when address and whole host name both match. The second case has a tab,
  // another name first and a trailing comment, and still maps; the fourth has the name on another
  // address and the address with a longer name, and neither line does.
  const Case cases[] = {
      {"127.0.0.1 localhost\n127.0.1.120 tallowbrook\n", true},
      {"127.0.1.120\tother tallowbrook # the site\n", true},
      {"# 127.0.1.120 tallowbrook\n", false},
      {"127.0.1.121 tallowbrook\n127.0.1.120 tallowbrook.nz\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    std::string path = ::testing::TempDir() + "/hosts";
    // Mode "w" empties the file, so each case replaces the text of the one before at the same
    // path.
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(c.text, f);
    std::fclose(f);
    EXPECT_EQ(runtime::HostsFileMapsSite(path), c.maps) << c.text;
  }
  // A hosts file that cannot be opened answers false rather than throwing.
  EXPECT_FALSE(runtime::HostsFileMapsSite("/nonexistent/hosts"));
}

TEST(SecretKey, MissingFileIsGeneratedPrivateAndKept) {
  TempDir dir;
  std::string secret = runtime::generateOrLoadSecretKey(dir.path());
  EXPECT_EQ(secret.size(), 64u);
  EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos) << secret;
  EXPECT_EQ(readFile(dir / "secret.key"), secret);
  EXPECT_EQ(fileMode(dir / "secret.key"), 0600);
  // The second call finds the file the first one wrote and must return the same secret, not make
  // another.
  EXPECT_EQ(runtime::generateOrLoadSecretKey(dir.path()), secret);
}

TEST(SecretKey, ExistingFileIsUsedByteForByteOrRefused) {
  TempDir dir;
  // 39 letters and a newline make 40 bytes. The newline has to come back too, which shows that the
  // file's content is not trimmed.
  std::string forty = std::string(39, 'q') + "\n";
  writeFile(dir / "secret.key", forty);
  EXPECT_EQ(runtime::generateOrLoadSecretKey(dir.path()), forty);

  std::string short31(31, 's');
  writeFile(dir / "secret.key", short31);
  EXPECT_NE(errorOf([&] { runtime::generateOrLoadSecretKey(dir.path()); }).find("secret.key: holds 31 bytes"),
            std::string::npos);
  EXPECT_EQ(readFile(dir / "secret.key"), short31) << "a short secret must never be replaced silently";
}

TEST(SecretKey, UnreadableFileOrFailedWriteIsAnError) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "secret.key").c_str(), 0700), 0);  // exists but cannot be read as a file
  // rfind with position 0 can match only at the start, so a result of 0 means the message begins
  // with this text; what follows it is left open.
  EXPECT_EQ(errorOf([&] { runtime::generateOrLoadSecretKey(dir.path()); }).rfind("secret.key: cannot be read", 0), 0u);

  // With its folder missing the key file does not exist either, so a key is generated and the
  // failure comes from writing it. The folder is not created on the way.
  std::string missingDir = dir / "not-there";
  EXPECT_EQ(errorOf([&] { runtime::generateOrLoadSecretKey(missingDir); }).rfind("secret.key: write: ", 0), 0u);
}

TEST(Settings, SelfHostedConfigFromEnvironment) {
  TempDir dir;
  {
    // The secret comes from the environment here, so no secret.key may appear in dir. This block
    // has to run before the next one, which shares dir and does create the file.
    ScopedEnv env;
    env.set("TALLOWBROOK_SECRET_KEY", std::string(32, 'e'))
        .set("SMTP_HOST", "mail.example.nz")
        .set("SMTP_PORT", std::nullopt)
        .set("SMTP_USER", "u")
        .set("SMTP_PASS", "p")
        .set("SMTP_FROM", "f@example.nz")
        .set("SIGNING_KEY_PATH", std::nullopt)
        .set("TALLOWBROOK_CLOUD_URL", std::nullopt)
        .set("SH_PORT", "8443");
    runtime::Config c = runtime::selfHostedConfig(dir.path(), "tallowbrook");
    EXPECT_EQ(c.SecretKey, std::string(32, 'e'));
    EXPECT_FALSE(runtime::fileExists(dir / "secret.key"));
    EXPECT_EQ(c.Port, "8443");
    EXPECT_EQ(c.AppDomain, "tallowbrook");
    EXPECT_TRUE(c.IsSelfHosted());
    EXPECT_EQ(c.SMTPHost, "mail.example.nz");
    EXPECT_EQ(c.SMTPPort, "587");
    EXPECT_EQ(c.SMTPUser, "u");
    EXPECT_EQ(c.SMTPPass, "p");
    EXPECT_EQ(c.SMTPFrom, "f@example.nz");
    // An unset SIGNING_KEY_PATH puts the key inside the data directory; the next block shows that
    // a set one is taken as it is.
    EXPECT_EQ(c.SigningKeyPath, dir / "signing.key");
    EXPECT_EQ(c.CloudBaseURL, std::string(buildinfo::kCloudURLDefault));
    EXPECT_FALSE(c.RegistrationsEnabled);
    EXPECT_EQ(c.DefaultJurisdiction, "");
    EXPECT_FALSE(c.TrustTestKeys);
    // 30 days in seconds, 2592000, is the default when no age is set.
    EXPECT_EQ(c.SessionMaxAgeSeconds, 30 * 86400);
    EXPECT_EQ(c.HelpVideoChannelURL, "");
  }
  {
    ScopedEnv env;
    env.set("TALLOWBROOK_SECRET_KEY", std::nullopt)
        .set("SMTP_PORT", "2525")
        .set("SIGNING_KEY_PATH", "/keys/s.key")
        .set("TALLOWBROOK_CLOUD_URL", "https://cloud.test")
        .set("SH_PORT", std::nullopt)
        .set("LINZ_BASEMAPS_API_KEY", "tiles-key")
        .set("IMAP_PREFIX", "replies")
        .set("DEFAULT_JURISDICTION", "AU")
        .set("TRUST_TEST_KEYS", "1")
        .set("SESSION_MAX_AGE_SECONDS", "0")
        .set("HELP_VIDEOS_CHANNEL_URL", "https://www.youtube.com/@tallowbrook");
    runtime::Config c = runtime::selfHostedConfig(dir.path(), "tallowbrook");
    // Without the variable the secret is generated into dir, and Config must carry exactly what
    // the file holds.
    EXPECT_EQ(c.SecretKey, readFile(dir / "secret.key"));
    EXPECT_EQ(c.LinzBasemapsAPIKey, "tiles-key");
    EXPECT_EQ(c.HelpVideoChannelURL, "https://www.youtube.com/@tallowbrook");
    EXPECT_EQ(c.IMAPPrefix, "replies");
    EXPECT_EQ(c.DefaultJurisdiction, "AU");
    EXPECT_TRUE(c.TrustTestKeys);
    // Zero is a valid age and must not be mistaken for unset, which would give the 30-day default.
    EXPECT_EQ(c.SessionMaxAgeSeconds, 0);
    EXPECT_EQ(c.SMTPPort, "2525");
    EXPECT_EQ(c.SigningKeyPath, "/keys/s.key");
    EXPECT_EQ(c.CloudBaseURL, "https://cloud.test");
    EXPECT_EQ(c.Port, "443");
  }
  {
    ScopedEnv env;
    // 31 characters is one short of the 32 accepted above. The error must name the variable, so
    // the operator knows which setting to correct.
    env.set("TALLOWBROOK_SECRET_KEY", std::string(31, 'e'));
    EXPECT_NE(errorOf([&] { runtime::selfHostedConfig(dir.path(), "tallowbrook"); }).find("TALLOWBROOK_SECRET_KEY"),
              std::string::npos);
  }
  // A value the system cannot read stops the start rather than being ignored.
  struct Refused {
    const char* name;
    const char* value;
    std::string error;
  };
  for (const auto& r :
       {Refused{"DEFAULT_JURISDICTION", "nz", "settings: DEFAULT_JURISDICTION is \"nz\"; it must be NZ or AU"},
        Refused{"SESSION_MAX_AGE_SECONDS", "30d",
                "settings: SESSION_MAX_AGE_SECONDS is \"30d\"; it must be a whole number of seconds"},
        Refused{"SESSION_MAX_AGE_SECONDS", "-1",
                "settings: SESSION_MAX_AGE_SECONDS is \"-1\"; it must be a whole number of seconds"},
        Refused{"HELP_VIDEOS_CHANNEL_URL", "http://www.youtube.com/@tallowbrook",
                "settings: HELP_VIDEOS_CHANNEL_URL is \"http://www.youtube.com/@tallowbrook\"; it must be an "
                "https:// address"},
        Refused{"HELP_VIDEOS_CHANNEL_URL", "javascript:alert(1)",
                "settings: HELP_VIDEOS_CHANNEL_URL is \"javascript:alert(1)\"; it must be an https:// address"},
        Refused{"HELP_VIDEOS_CHANNEL_URL", "https://www.youtube.com/\"><b>",
                "settings: HELP_VIDEOS_CHANNEL_URL is \"https://www.youtube.com/\"><b>\"; it must be an "
                "https:// address"}}) {
    ScopedEnv env;
    // The valid 32-character secret keeps the secret check from failing first, so the error can
    // come only from the setting under test.
    env.set("TALLOWBROOK_SECRET_KEY", std::string(32, 'e')).set(r.name, r.value);
    EXPECT_EQ(errorOf([&] { runtime::selfHostedConfig(dir.path(), "tallowbrook"); }), r.error);
  }
}

TEST(MachineKey, GeneratedOnceThenReloaded) {
  TempDir dir;
  std::string key = runtime::loadOrGenerateMachineKey(dir.path());
  // An assertion that stops the test, because the code below splits the key into two halves of 32
  // bytes.
  ASSERT_EQ(key.size(), 64u);
  EXPECT_EQ(fileMode(dir / "machine.key"), 0600);
  std::string pem = readFile(dir / "machine.key");
  EXPECT_EQ(runtime::firstPemBlock(pem)->type, "PRIVATE KEY");
  // The / binds tighter than the +, so the path is joined before it is appended to the command.
  // The openssl tool reads the file independently of the runtime's own PEM code.
  EXPECT_NE(runtime::testutil::run("openssl pkey -noout -text -in " + dir / "machine.key").find("ED25519 Private-Key"),
            std::string::npos);
  EXPECT_EQ(runtime::loadOrGenerateMachineKey(dir.path()), key);
  EXPECT_EQ(readFile(dir / "machine.key"), pem);

  // The second half is the public key of the seed in the first half.
  auto fromSeed = runtime::Signer::FromSeed(key.substr(0, 32));
  EXPECT_EQ(fromSeed->PublicKeyBase64(), runtime::base64Encode(key.substr(32)));
  std::string id = runtime::machineID(key);
  // 32 bytes make ten full groups of three and one of two, so base64 gives 11 * 4 = 44 characters
  // ending in a single '='.
  EXPECT_EQ(id.size(), 44u);
  EXPECT_EQ(id.back(), '=');
  EXPECT_EQ(id, runtime::base64URLEncode(key.substr(32)));
}

TEST(MachineKey, DamagedOrForeignKeysAreRefusedAndKept) {
  TempDir dir;
  int status = 0;
  // genpkey writes this key as a "PRIVATE KEY" block too, so the PEM type alone cannot tell it
  // from an Ed25519 key and the content must be examined.
  runtime::testutil::run("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + dir / "ec.pem",
                         &status);
  ASSERT_EQ(status, 0);
  struct Case {
    std::string content;
    std::string want;
  };
  for (const auto& c : std::vector<Case>{
           {readFile(dir / "ec.pem"), "machine.key: not an Ed25519 key"},
           {"just some text\n", "machine.key: invalid PEM block"},
           {runtime::encodePem("PRIVATE KEY", "not der"), "machine.key: "},
       }) {
    writeFile(dir / "machine.key", c.content);
    std::string err = errorOf([&] { runtime::loadOrGenerateMachineKey(dir.path()); });
    EXPECT_EQ(err.rfind(c.want, 0), 0u) << err;
    // "machine.key: " is 13 characters long. The case that wants only this prefix leaves the rest
    // of the message open; longer texts must match in full.
    if (c.want.size() > 13) {
      EXPECT_EQ(err, c.want);
    }
    // The refused file must remain as it was, since replacing it would lose a key the operator may
    // still need.
    EXPECT_EQ(readFile(dir / "machine.key"), c.content);
  }
}

TEST(LogFile, KeepsExactlyOnePreviousRun) {
  TempDir dir;
  // A file with the next number up, planted beforehand, must be gone after the first open.
  writeFile(dir / "tallowbrook.2.log", "left by someone else");
  std::FILE* first = runtime::openLogFile(dir.path());
  std::fputs("run 1\n", first);
  // Closing flushes the buffered text; without it the reads below could miss the line.
  std::fclose(first);
  EXPECT_FALSE(runtime::fileExists(dir / "tallowbrook.2.log"));
  EXPECT_EQ(fileMode(dir / "tallowbrook.log"), 0600);

  std::FILE* second = runtime::openLogFile(dir.path());
  std::fputs("run 2\n", second);
  std::fclose(second);
  EXPECT_EQ(readFile(dir / "tallowbrook.1.log"), "run 1\n");
  EXPECT_EQ(readFile(dir / "tallowbrook.log"), "run 2\n");

  // A third open moves run 2 over run 1 and starts an empty log, so run 1 is gone and no third
  // file appears.
  std::fclose(runtime::openLogFile(dir.path()));
  EXPECT_EQ(readFile(dir / "tallowbrook.1.log"), "run 2\n");
  EXPECT_EQ(readFile(dir / "tallowbrook.log"), "");
  EXPECT_FALSE(runtime::fileExists(dir / "tallowbrook.2.log"));

  EXPECT_THROW(runtime::openLogFile(dir / "missing"), std::runtime_error);
}
