// Settings of the self-hosted edition: data directory, Config, key files, log file, port.
#include "runtime/settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "runtime/buildinfo.h"
#include "runtime/encoding.h"
#include "runtime/files.h"
#include "runtime/ids.h"
#include "runtime/ossl.h"

namespace runtime {
namespace {

// Process settings are resolved from the environment, then from files in the data directory, then
// from defaults. The env helper turns an unset variable into an empty string, so here unset and
// empty mean the same. selfHostedConfig gathers the record, drawing on generateOrLoadSecretKey,
// EffectivePort and readSharedSettings, and nothing is cached, so each call reads the environment
// again. Key files are created only when missing; other read errors throw, because the instance's
// identity and its users' access depend on the old contents.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string homeDir() {
  std::string home = env("HOME");
  if (!home.empty()) return home;
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buf[4096];
  // getpwuid_r can return 0 and still find no entry, hence the test of found. pw_dir points into
  // buf, so it is copied into the returned string before buf goes away.
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir) return found->pw_dir;
  return "";
}

std::string executableDir() {
  char buf[4096];
  // readlink adds no terminating zero, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  // For "/opt/app/server" this gives "/opt/app"; a program directly under the root gives "/"
  // instead of an empty string, which would read as a failure.
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Separates a first start, where a new key may be written, from a file that exists but cannot be
// read, where it must not be.
bool isMissing(const std::system_error& e) { return e.code() == std::errc::no_such_file_or_directory; }

// Ed25519 raw seed and public key of a key.
std::string rawKey64(EVP_PKEY* key) {
  unsigned char seed[32], pub[32];
  size_t seedLen = sizeof seed, pubLen = sizeof pub;
  if (EVP_PKEY_get_raw_private_key(key, seed, &seedLen) != 1 || seedLen != 32 ||
      EVP_PKEY_get_raw_public_key(key, pub, &pubLen) != 1 || pubLen != 32) {
    throw std::runtime_error("machine.key: " + ossl::lastError("cannot read the Ed25519 key"));
  }
  // The order is fixed: machineID takes the public half from offset 32. The result contains the
  // private seed, so callers must treat it as a secret.
  std::string out(reinterpret_cast<char*>(seed), 32);
  out.append(reinterpret_cast<char*>(pub), 32);
  OPENSSL_cleanse(seed, sizeof seed);
  return out;
}

std::string generateMachineKey(const std::string& path) {
  ossl::Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key) throw std::runtime_error("generate Ed25519 key: " + ossl::lastError("key generation failed"));
  ossl::P8Info p8(EVP_PKEY2PKCS8(key.get()));
  unsigned char* der = nullptr;
  // With der null, OpenSSL allocates the buffer itself and passes ownership here;
  // OPENSSL_clear_free below wipes and frees it.
  int len = p8 ? i2d_PKCS8_PRIV_KEY_INFO(p8.get(), &der) : -1;
  if (len <= 0) throw std::runtime_error("marshal Ed25519 key: " + ossl::lastError("PKCS#8 encoding failed"));
  std::string pem = encodePem("PRIVATE KEY", std::string_view(reinterpret_cast<char*>(der), static_cast<size_t>(len)));
  OPENSSL_clear_free(der, static_cast<size_t>(len));
  try {
    // The key is returned only after this write succeeds; otherwise the process would run under an
    // identity that is gone at the next start.
    writeFile(path, pem, 0600);
  } catch (const std::system_error& e) {
    throw std::runtime_error(std::string("write machine.key: ") + e.what());
  }
  OPENSSL_cleanse(pem.data(), pem.size());
  return rawKey64(key.get());
}

// An https:// address with a host and nothing a link attribute could not carry as it stands.
bool validChannelURL(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (!url.starts_with(scheme) || url.size() == scheme.size() || url[scheme.size()] == '/') return false;
  return std::all_of(url.begin(), url.end(), [](char ch) {
    // Bytes above 127 fail whether char is signed or not: as negative values they miss the first
    // test, as large ones the second. International addresses must therefore arrive already
    // encoded.
    return ch > ' ' && ch < 127 && ch != '"' && ch != '<' && ch != '>' && ch != '\\' && ch != '`';
  });
}

}  // namespace

std::string selfHostedDataDir() {
  std::string dir = env("TALLOWBROOK_DATA_DIR");
  // A directory named by the operator is returned untouched, with no "TallowBrook" folder
  // appended, unlike the XDG and home choices below.
  if (!dir.empty()) return dir;
  std::string xdg = env("XDG_DATA_HOME");
  if (!xdg.empty()) return joinPath(xdg, "TallowBrook");
  std::string home = homeDir();
  if (!home.empty()) return joinPath(joinPath(home, ".local/share"), "TallowBrook");
  std::string exeDir = executableDir();
  if (!exeDir.empty()) return exeDir;
  return ".tallowbrook";
}

void readSharedSettings(Config& c) {
  c.LinzBasemapsAPIKey = env("LINZ_BASEMAPS_API_KEY");
  c.IMAPPrefix = env("IMAP_PREFIX");
  c.TrustTestKeys = env("TRUST_TEST_KEYS") == "1";
  if (const std::string age = env("SESSION_MAX_AGE_SECONDS"); !age.empty()) {
    const bool digits =
        age.size() <= 12 && std::all_of(age.begin(), age.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    if (!digits)
      throw std::runtime_error("settings: SESSION_MAX_AGE_SECONDS is \"" + age +
                               "\"; it must be a whole number of seconds");
    c.SessionMaxAgeSeconds = std::stoll(age);
  }
  c.HelpVideoChannelURL = env("HELP_VIDEOS_CHANNEL_URL");
  if (!c.HelpVideoChannelURL.empty() && !validChannelURL(c.HelpVideoChannelURL))
    throw std::runtime_error("settings: HELP_VIDEOS_CHANNEL_URL is \"" + c.HelpVideoChannelURL +
                             "\"; it must be an https:// address");
  c.DefaultJurisdiction = env("DEFAULT_JURISDICTION");
  // The comparison is case-sensitive: "nz" stops the start instead of silently falling back.
  if (!c.DefaultJurisdiction.empty() && c.DefaultJurisdiction != "NZ" && c.DefaultJurisdiction != "AU")
    throw std::runtime_error("settings: DEFAULT_JURISDICTION is \"" + c.DefaultJurisdiction +
                             "\"; it must be NZ or AU");
}

Config selfHostedConfig(const std::string& dataDir, const std::string& appDomain) {
  Config c;
  std::string secret = env("TALLOWBROOK_SECRET_KEY");
  // A secret from the environment takes precedence, and secret.key is then neither read nor
  // created.
  if (!secret.empty()) {
    if (secret.size() < 32) {
      throw std::runtime_error(
          fmt::format("settings: TALLOWBROOK_SECRET_KEY holds {} characters; at least 32 are needed", secret.size()));
    }
    c.SecretKey = secret;
  } else {
    c.SecretKey = generateOrLoadSecretKey(dataDir);
  }
  c.Port = std::to_string(EffectivePort());
  c.AppDomain = appDomain;
  c.AppEnv = "self-hosted";
  c.SMTPHost = env("SMTP_HOST");
  c.SMTPPort = env("SMTP_PORT");
  if (c.SMTPPort.empty()) c.SMTPPort = "587";
  c.SMTPUser = env("SMTP_USER");
  c.SMTPPass = env("SMTP_PASS");
  c.SMTPFrom = env("SMTP_FROM");
  c.SMTPTo = env("SMTP_TEST_ADDRESS");
  c.EmailNotificationsEnabled = env("EMAIL_NOTIFICATIONS") == "1";
  c.SupportEmail = env("SUPPORT_EMAIL");
  // Links that people without an account open from their own machines (unsubscribe, sign-off,
  // shares) start here; the local host name serves only this machine.
  c.PublicBaseURL = env("TALLOWBROOK_PUBLIC_URL");
  while (!c.PublicBaseURL.empty() && c.PublicBaseURL.back() == '/') c.PublicBaseURL.pop_back();
  c.CloudBaseURL = env("TALLOWBROOK_CLOUD_URL");
  if (c.CloudBaseURL.empty()) c.CloudBaseURL = std::string(buildinfo::kCloudURLDefault);
  c.SigningKeyPath = env("SIGNING_KEY_PATH");
  // An explicit SIGNING_KEY_PATH is used as given; only the default is placed under dataDir.
  if (c.SigningKeyPath.empty()) c.SigningKeyPath = joinPath(dataDir, "signing.key");
  readSharedSettings(c);
  return c;
}

std::string generateOrLoadSecretKey(const std::string& dataDir) {
  std::string path = joinPath(dataDir, "secret.key");
  std::string content;
  try {
    content = readFile(path);
  } catch (const std::system_error& e) {
    // Only a missing file falls through to generation. A permission error must stop here, or the
    // write below could replace a secret still in use.
    if (!isMissing(e)) {
      throw std::runtime_error(
          std::string("secret.key: cannot be read (") + e.what() +
          "); fix its permissions or restore it: a new secret would invalidate every password and link");
    }
    unsigned char raw[32];
    RandomBytes(raw, sizeof raw);
    // Hex doubles the 32 random bytes to 64 characters, which passes the length check when the
    // file is read at the next start. The same text is written and returned, so both runs use one
    // secret.
    content = Hex(std::string_view(reinterpret_cast<char*>(raw), sizeof raw));
    OPENSSL_cleanse(raw, sizeof raw);
    try {
      writeFile(path, content, 0600);
    } catch (const std::system_error& we) {
      throw std::runtime_error(std::string("secret.key: write: ") + we.what());
    }
    return content;
  }
  if (content.size() < 32) {
    throw std::runtime_error(
        fmt::format("secret.key: holds {} bytes, at least 32 are needed; restore the original file (a new secret would "
                    "invalidate every password and link) or remove it to start with a new one",
                    content.size()));
  }
  return content;
}

std::string loadOrGenerateMachineKey(const std::string& dataDir) {
  std::string path = joinPath(dataDir, "machine.key");
  std::string text;
  try {
    text = readFile(path);
  } catch (const std::system_error& e) {
    if (isMissing(e)) return generateMachineKey(path);
    // An existing key that cannot be read is kept: replacing it would change the instance's identity.
    throw std::runtime_error(std::string("machine.key: ") + e.what());
  }
  auto block = firstPemBlock(text);
  // The PEM text holds the private key, so it is wiped as soon as the block is extracted, before
  // the check that may throw. The block's bytes are still needed below and must not point into
  // text.
  OPENSSL_cleanse(text.data(), text.size());
  if (!block) throw std::runtime_error("machine.key: invalid PEM block");
  // The d2i call advances the pointer it is given, so it gets a separate variable.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(block->bytes.data());
  ossl::P8Info p8(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(block->bytes.size())));
  OPENSSL_cleanse(block->bytes.data(), block->bytes.size());
  if (!p8) throw std::runtime_error("machine.key: " + ossl::lastError("not a PKCS#8 private key"));
  ossl::Pkey key(EVP_PKCS82PKEY(p8.get()));
  if (!key) throw std::runtime_error("machine.key: " + ossl::lastError("unsupported PKCS#8 private key"));
  // PKCS#8 can carry other key types, such as RSA, that parse without error; they are turned away
  // here, before rawKey64 asks for 32-byte halves.
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) throw std::runtime_error("machine.key: not an Ed25519 key");
  return rawKey64(key.get());
}

std::string machineID(const std::string& privKey64) {
  // Requiring exactly 64 bytes ensures that the part after offset 32 is the whole public key and
  // no part of the seed.
  if (privKey64.size() != 64) throw std::invalid_argument("machine id: the private key must hold 64 bytes");
  return base64URLEncode(std::string_view(privKey64).substr(32));
}

std::FILE* openLogFile(const std::string& dataDir) {
  std::string current = joinPath(dataDir, "tallowbrook.log");
  std::string previous = joinPath(dataDir, "tallowbrook.1.log");
  ::unlink(joinPath(dataDir, "tallowbrook.2.log").c_str());
  if (fileExists(current)) ::rename(current.c_str(), previous.c_str());  // a failed move only loses the old log
  int fd = ::open(current.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // The mode given to open applies only when it creates the file. If the move failed and the old
  // log was truncated instead, fchmod is what narrows its permissions.
  if (fd < 0 || ::fchmod(fd, 0600) != 0) {
    // errno is saved first because close may overwrite it.
    int err = errno;
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("open " + current + ": " + std::strerror(err));
  }
  std::FILE* f = ::fdopen(fd, "w");
  if (!f) {
    int err = errno;
    ::close(fd);
    // Until fdopen succeeds the descriptor belongs to this function; afterwards the FILE owns it,
    // and fclose closes both.
    throw std::runtime_error("open " + current + ": " + std::strerror(err));
  }
  return f;
}

int EffectivePort() {
  std::string v = env("SH_PORT");
  size_t i = 0;
  while (i < v.size() && (v[i] == ' ' || v[i] == '\t' || v[i] == '\n' || v[i] == '\r')) ++i;
  bool negative = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  long long n = 0;
  size_t digits = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i, ++digits) {
    n = n * 10 + (v[i] - '0');
    // Leaving inside the loop keeps n from overflowing on long input: "70000" returns 443 at its
    // fifth digit.
    if (n > 65535) return 443;
  }
  // Text after the digits is ignored, so " +8443x" gives 8443, while "-80", "0" and "abc" give
  // 443.
  if (digits == 0 || negative || n < 1) return 443;
  return static_cast<int>(n);
}

bool HostsFileMapsSite(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // Without a '#', find returns npos and substr keeps the whole line. A commented-out mapping
    // becomes empty and is skipped.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string addr, name;
    if (!(words >> addr) || addr != "127.0.1.120") continue;
    while (words >> name)
      if (name == "tallowbrook") return true;
  }
  return false;
}

std::string AppBaseURL() {
  int port = EffectivePort();
  // 443 is the default port for https, so it is left out. The port comes from the same function
  // that fills Config's Port, which keeps the two in step.
  if (port == 443) return "https://tallowbrook";
  return fmt::format("https://{}:{}", "tallowbrook", port);
}

}  // namespace runtime
