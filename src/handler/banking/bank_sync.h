// The bank-feed sync: an owner's Akahu and open-banking connections fetched, stored once in the
// transactions ledger, flagged where they repeat a manual entry or another account's line,
// matched to tenancies, and the rent follow-ups set off after the commit. The stored bank
// tokens are sealed under the token key.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "handler/bank_feed_runner.h"
#include "matching/matching.h"

namespace bankfeed {
struct Context;
}

namespace handler {

struct Handler;

// The outcome of a sync; Inserted + Skipped = Fetched for every connection whose batch committed.
struct SyncResult {
  long Fetched = 0, Inserted = 0, Skipped = 0, Matched = 0;
  bool Revoked = false;
  // The first connection's failure (user-facing text, shown after "Bank sync failed: "); the
  // other connections were still synced.
  std::optional<std::string> Err;
};

// Stored form of a bank token: AES-256-GCM under the configured token key, as hex. A value that
// does not decrypt is an error, never taken as plain text. Both throw std::runtime_error
// ("decode encryption key: ..." for a key that is not 64 hex characters).
std::string encryptToken(const Handler& h, std::string_view token);
std::string decryptToken(const Handler& h, std::string_view stored);

// The work each new rent match of a sync sets off, after its commit: the rent income record, and
// the payment notice, overdue-reminder clean-up, accounting push and receipt in the background.
void bankSyncFollowUps(Handler& h, const std::string& ownerID, const std::vector<matching::NewMatch>& made);

class BankSync final : public BankFeedRunner {
 public:
  explicit BankSync(Handler& h) : h_(h) {}
  bool Configured(BankFeed feed) const override;
  // Akahu: throws when no connection could be synced (the first error's text); otherwise the
  // totals, failures logged. Open banking: never throws after the connections are read.
  BankSyncTotals Run(BankFeed feed, const std::string& ownerID, int lookbackDays) override;

  // Every Akahu connection of the owner over the last `days` days (New Zealand dates). Throws
  // for "akahu app token not configured", "load bank connections: ..." and "no bank accounts
  // connected - add one under Bank Accounts"; a failing connection is reported in Err and the
  // rest still run.
  SyncResult runAkahuSync(const bankfeed::Context& ctx, const std::string& ownerID, int days);
  // Every open-banking connection of the owner since now less `days` days. Throws only for
  // "load CDR connections: ...".
  SyncResult runCDRSync(const bankfeed::Context& ctx, const std::string& ownerID, int days);

  // Every account the owner connected through the cloud (self-hosted), each from its last sync
  // less a day (the cloud's own window when never synced, so a failed first sync is retried).
  // Throws when the instance holds no grant; a failing account is logged and the rest still run.
  SyncResult runProxySync(const std::string& ownerID);

  // Test-only failpoint: called after each inserted line of a batch, inside its transaction.
  std::function<void(long inserted)> afterInsert;

 private:
  Handler& h_;
};

}  // namespace handler
