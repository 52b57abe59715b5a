// Settings of the self-hosted edition: the data directory, the Config record filled from the
// environment, the key files that survive restarts (secret.key, machine.key), the log file,
// the listening port and the site's own base URL.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "runtime/config.h"

namespace runtime {

// The data directory (not created here): TALLOWBROOK_DATA_DIR as set; else $XDG_DATA_HOME/TallowBrook;
// else ~/.local/share/TallowBrook; else the folder of the running executable; else ".tallowbrook".
std::string selfHostedDataDir();

// The settings of this edition. Reads secret.key through generateOrLoadSecretKey unless
// TALLOWBROOK_SECRET_KEY is set. Throws std::runtime_error when the secret cannot be had,
// TALLOWBROOK_SECRET_KEY is shorter than 32 characters or a shared setting is refused.
Config selfHostedConfig(const std::string& dataDir, const std::string& appDomain);

// The settings both editions read alike: LINZ_BASEMAPS_API_KEY, IMAP_PREFIX, DEFAULT_JURISDICTION
// ("NZ", "AU" or empty), HELP_VIDEOS_CHANNEL_URL (an https:// address or empty), TRUST_TEST_KEYS and
// SESSION_MAX_AGE_SECONDS (whole seconds); a value refused throws std::runtime_error naming the
// variable.
void readSharedSettings(Config& c);

// The server secret: the whole content of secret.key (at least 32 bytes, used as stored), or a
// new 64-character hex secret written there when the file does not exist. An unreadable or
// too short file, or a failed write, throws std::runtime_error: a silently replaced secret
// would lock every user out.
std::string generateOrLoadSecretKey(const std::string& dataDir);

// The 64-byte Ed25519 private key (32-byte seed followed by the 32-byte public key) from
// machine.key (PKCS#8 in a "PRIVATE KEY" PEM block), generated and written when the file does
// not exist. Throws std::runtime_error: "machine.key: invalid PEM block", "machine.key: not an
// Ed25519 key", "machine.key: <cause>", "generate Ed25519 key: ...", "marshal Ed25519 key: ...",
// "write machine.key: ...". An existing file is never overwritten.
std::string loadOrGenerateMachineKey(const std::string& dataDir);

// The instance's machine id: the public half of the key in URL-safe base64 with padding (44 characters).
std::string machineID(const std::string& privKey64);

// Opens a new, empty tallowbrook.log (mode 0600) after moving the previous one to
// tallowbrook.1.log; tallowbrook.2.log is removed. Throws std::runtime_error when the file
// cannot be opened. The caller owns the file.
std::FILE* openLogFile(const std::string& dataDir);

// The HTTPS port: SH_PORT when it starts with a number from 1 to 65535, else 443.
int EffectivePort();
// "https://tallowbrook", with ":port" when the port is not 443.
std::string AppBaseURL();

// The hosts-file line that makes the site's name reach the server's address.
inline constexpr std::string_view kSiteHostsLine = "127.0.1.120 tallowbrook";
// Whether the hosts file (path) has a line giving the address 127.0.1.120 the name "tallowbrook";
// false when it cannot be read.
bool HostsFileMapsSite(const std::string& path = "/etc/hosts");

}  // namespace runtime
