// The bank-feed collaborator of the Handler: runs the owner's connected feeds (open banking and
// Akahu in the cloud, the proxied feed of the self-hosted edition), storing, de-duplicating and
// matching what they fetch. Null on the Handler until bank feeds are configured, and then the
// ledger's Sync answers as for an account without connections.
#pragma once
#include <string>

namespace handler {

enum class BankFeed { OpenBanking, Akahu, SelfHosted };

struct BankSyncTotals {
  long fetched = 0, inserted = 0, skipped = 0, matched = 0;
  bool revoked = false;  // the bank refused the access (unauthorised or revoked)
};

class BankFeedRunner {
 public:
  virtual ~BankFeedRunner() = default;
  // Whether the feed can run at all (for Akahu: an application token is configured).
  virtual bool Configured(BankFeed feed) const = 0;
  // Syncs every connection of the owner of that feed over the look-back, with the feed's own
  // follow-ups of each match. A connection whose fetch fails is logged and left for the next
  // sync; only a failure of the whole feed throws.
  virtual BankSyncTotals Run(BankFeed feed, const std::string& ownerID, int lookbackDays) = 0;
};

}  // namespace handler
