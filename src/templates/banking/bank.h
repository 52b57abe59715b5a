// Bank-feed components: a row of the bank page's connections table, a card of a registered bank
// provider, and the two-way choice cards of the import-bank wizard.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "http/context.h"
#include "runtime/clock.h"
#include "templates/html.h"

namespace html {

// One bank connection as the page shows it (the token and owner never reach a page).
struct BankConnectionView {
  std::string ID, DisplayName, AccountName, Provider, ConnectionStatus;
  runtime::TimePoint ConnectedAt{};
  std::optional<runtime::TimePoint> LastSyncedAt;
};

// A registered provider as its card shows it.
struct BankProviderView {
  std::string Name, DisplayName;
  std::vector<std::string> Countries;
};

// One table row (five cells: account, provider, connected, last synced, actions). "INACTIVE"
// and "REVOKED" (exactly) add a note, their badge and a reconnect link; any other status is
// "Active". Dates in New Zealand time.
void bankConnRow(Html& h, const http::RequestContext& ctx, const BankConnectionView& c);
// One provider card: connected (badge, add account, disconnect all) or not (connect for the
// open-banking providers "cdr" and "asb", "Coming soon" for any other).
void bankProviderCard(Html& h, const http::RequestContext& ctx, const BankProviderView& p, bool connected);

// The import-bank wizard's cards, each one link covering the whole card.
void importBankConnectCard(Html& h, const http::RequestContext& ctx, bool primary);
void importBankConnectedCard(Html& h, const http::RequestContext& ctx);
void importBankCSVCard(Html& h, const http::RequestContext& ctx, bool primary);

}  // namespace html
