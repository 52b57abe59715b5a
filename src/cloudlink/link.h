// The instance's side of the link with the vendor's cloud, the parts both ends share: the
// instance's key/value settings and feature counters (tb_config, tb_usage), the machine-key
// signature every linking and check-in call carries, SHA-256 text, and one small HTTP client.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace store {
class Store;
}

namespace cloudlink {

// tb_config: the value of key, "" when the row is missing or cannot be read.
std::string tbConfigGet(store::Store& db, std::string_view key);
// Inserts or replaces the row of key. Throws on a failed write.
void tbConfigSet(store::Store& db, std::string_view key, std::string_view value);
// Adds 1 to the counter of key in tb_usage (created with 1); any failure is ignored.
void IncrementUsage(store::Store& db, std::string_view key);

// The keys this link keeps in tb_config.
inline constexpr std::string_view kGrantKey = "sh_grant";               // the current grant token
inline constexpr std::string_view kGrantExpKey = "sh_grant_exp";        // its expiry, RFC 3339
inline constexpr std::string_view kAccountKey = "sh_link_account";      // the linked cloud account's e-mail
inline constexpr std::string_view kLastCheckinKey = "sh_last_checkin";  // RFC 3339 of the last good check-in
inline constexpr std::string_view kLastErrorKey = "sh_last_error";      // the last failure talking to the cloud

// Whether the instance is linked to a cloud account.
bool Linked(store::Store& db);

// Lower-case hex SHA-256 of the bytes.
std::string Sha256Hex(std::string_view data);

// The value of Authorization for a machine-signed call: "Bearer tbm1.<machine id>.<unix s>.<sig>",
// sig being the URL-safe base64 Ed25519 signature (by the 64-byte key) over
// "tbm1|METHOD|path?query|unix s|hex SHA-256 of body".
std::string MachineAuthorization(std::string_view privKey64, std::string_view method, std::string_view pathAndQuery,
                                 std::string_view body, std::int64_t unixSeconds);

struct MachineAuth {
  std::string machineID;  // URL-safe base64 of the public key, padded (44 characters)
  std::int64_t unix = 0;
  std::string signature;  // the 64 raw bytes
};
// The parts of an Authorization header of that form; nothing for any other text.
std::optional<MachineAuth> ParseMachineAuthorization(std::string_view header);
// Whether the signature was made by the machine's key over the request. Never throws.
bool VerifyMachineAuth(const MachineAuth& a, std::string_view method, std::string_view pathAndQuery,
                       std::string_view body);

// The base URL with every trailing "/" removed, followed by path.
std::string CloudURL(std::string_view base, std::string_view path);

struct HttpAnswer {
  long status = 0;    // 0: no answer
  std::string body;   // at most the call's maxBody bytes
  std::string error;  // the transport failure, when status is 0
  std::string retryAfter;
};
struct HttpCall {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds timeout{30000};
  size_t maxBody = 1 << 20;
  std::string caFile;               // trusted roots for https; empty: the system's
  std::function<bool()> cancelled;  // when it turns true the exchange is abandoned
};
// One exchange; never throws.
HttpAnswer Do(const HttpCall& call);

}  // namespace cloudlink
