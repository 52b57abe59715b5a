// The bank pages: the bank connections page (connections, offered providers, CSV hint), the
// direct (Akahu) connect page of the cloud edition, and the import-bank wizard.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/banking/bank.h"
#include "templates/html.h"

namespace html {

struct BankConnectionsData {
  std::vector<BankConnectionView> Connections;  // newest first
  std::vector<BankProviderView> Providers;      // offered for the owner's country, in name order
  std::set<std::string> Connected;              // providers with an "ACTIVE" connection
  std::string Flash;
};
void BankConnectionsPage(Html& h, const http::RequestContext& ctx, const BankConnectionsData& d);

// offerOpenBanking: the link to the open-banking start above the form. The form is always empty.
// What was typed into the connect form, drawn again after a refusal (the user token never is).
struct BankConnectTyped {
  std::string AccountID, DisplayName;
};
void BankConnectPage(Html& h, const http::RequestContext& ctx, bool offerOpenBanking, std::string_view message,
                     const BankConnectTyped& typed = {});

struct ImportBankWizardData {
  long ConnectionCount = 0;
  bool HasTransactions = false;
};
void ImportBankWizardPage(Html& h, const http::RequestContext& ctx, const ImportBankWizardData& d);

}  // namespace html
