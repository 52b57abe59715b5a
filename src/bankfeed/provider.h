// Bank providers: the provider-neutral contract (Provider, AccountInfo, BankTxn), the typed
// errors every bank client throws, the process-wide registry filled at start-up, and the
// placeholder provider of the self-hosted edition (its banks are reached through the cloud).
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bankfeed {

using TimePoint = std::chrono::system_clock::time_point;

// What callers must tell apart: a refused token (the connection is revoked) from anything else.
enum class ErrorCode { Other, Unauthorized };

// A failure of a bank client. The message is user-facing (shown after "Sync failed: ").
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& msg, ErrorCode code = ErrorCode::Other) : std::runtime_error(msg), code_(code) {}
  ErrorCode code() const { return code_; }

 private:
  ErrorCode code_;
};

// Akahu refused the tokens: recognised by its code, also when a caller wraps it (Wrap keeps it).
inline constexpr std::string_view kAkahuUnauthorized = "akahu: user token has been revoked or is invalid";
Error ErrUnauthorized();
bool IsUnauthorized(const std::exception& e);
// "prefix" + the cause's message, keeping the cause's code.
Error Wrap(std::string_view prefix, const std::exception& cause);

// The caller's time budget: a request ends at the earlier of its own time-out and the deadline.
struct Context {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  static Context WithTimeout(std::chrono::milliseconds d) { return {std::chrono::steady_clock::now() + d}; }
};

struct AccountInfo {
  std::string AccountID;
  std::string AccountName;
  std::string Provider;
};

// One fetched bank line in provider-neutral form.
struct BankTxn {
  std::string ProviderID;
  std::string Hash;      // 64 lower-case hex, or empty
  TimePoint Date{};      // the booking instant
  std::string DateText;  // its New Zealand calendar date, "YYYY-MM-DD"
  std::string Description;
  std::int32_t AmountCents = 0;  // + money in, - money out
  std::string Type;              // "CREDIT" or "DEBIT"
  std::optional<std::string> Reference;
};

// A bank-data source. Read-only after start-up; every call keeps its state to itself, so one
// provider serves any number of requests at once.
class Provider {
 public:
  virtual ~Provider() = default;
  virtual std::vector<std::string> Countries() const = 0;
  virtual std::string DisplayName() const = 0;
  // The account's lines booked from `since` on. Throws Error.
  virtual std::vector<BankTxn> FetchTransactions(const Context& ctx, const std::string& accessToken,
                                                 const std::string& accountID, TimePoint since) const = 0;
  virtual std::string Name() const = 0;
  virtual bool OAuthEnabled() const = 0;
  // Checks that the token reaches the account and describes it. Throws Error.
  virtual AccountInfo VerifyAndGetAccount(const Context& ctx, const std::string& accessToken,
                                          const std::string& accountID) const = 0;
};

// The process-wide registry: filled before the server starts, read without a lock afterwards.
// Register replaces a provider of the same name; Get compares names exactly; ForCountry lists
// every provider serving exactly that code once, in name order.
void Register(std::shared_ptr<const Provider> p);
std::shared_ptr<const Provider> Get(std::string_view name);
std::vector<std::shared_ptr<const Provider>> ForCountry(std::string_view code);
// Empties the registry (start-up and tests only).
void ResetRegistry();

// The self-hosted edition's placeholder: carries a name, display name and countries; fetching
// through it fails, as the instance fetches such accounts through the cloud's proxy.
class Stub final : public Provider {
 public:
  Stub(std::string name, std::string displayName, std::vector<std::string> countries)
      : name_(std::move(name)), display_(std::move(displayName)), countries_(std::move(countries)) {}
  std::vector<std::string> Countries() const override { return countries_; }
  std::string DisplayName() const override { return display_; }
  std::vector<BankTxn> FetchTransactions(const Context&, const std::string&, const std::string&,
                                         TimePoint) const override;
  std::string Name() const override { return name_; }
  bool OAuthEnabled() const override { return false; }
  AccountInfo VerifyAndGetAccount(const Context&, const std::string&, const std::string&) const override;

 private:
  std::string name_, display_;
  std::vector<std::string> countries_;
};

// The self-hosted edition's registry: "cdr" (NZ Open Banking (CDR)) and "asb" (ASB), both "NZ".
void RegisterSelfHostedPlaceholders();

// The text in double quotes, `"` and `\` escaped (as messages quote names).
std::string Quote(std::string_view s);

// An instant as RFC 3339 in UTC with whole seconds ("2024-02-01T00:00:00Z").
std::string RFC3339(TimePoint t);
// An RFC 3339 timestamp (date, "T", time, "Z" or an offset; a fraction allowed); nothing otherwise.
std::optional<TimePoint> ParseRFC3339(std::string_view s);

// New Zealand's calendar date of an instant ("Pacific/Auckland", UTC when the zone is missing).
std::string NZDate(TimePoint t);

}  // namespace bankfeed
