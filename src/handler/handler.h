// The Handler: the one object every page handler, JSON endpoint and background job hangs off.
// It holds the long-lived collaborators; a null collaborator means "not configured" and the
// feature answers as it says (often 503). Filled during start-up, only read afterwards.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "runtime/clock.h"
#include "runtime/config.h"

namespace store {
class Store;
class DocumentStore;
}  // namespace store
namespace runtime {
class Signer;
class Updater;
}  // namespace runtime
namespace inthealth {
class Registry;
}
namespace mailer {
class Sender;
}
namespace oidc {
class Client;
}
namespace middleware {
class GeoBlocker;
class AnalyticsWriter;
class Limits;
}  // namespace middleware
namespace antispam {
class SpentTokens;
}

namespace linz {
class Client;
}
namespace council {
class Registry;
}
namespace nzpost {
class Client;
}
namespace shclient {
struct Client;
}
namespace centrix {
class Client;
}
namespace stripe {
class Checkout;
}

namespace handler {

using Updater = runtime::Updater;
class AccountingSync;
class XeroLink;
class BankFeedRunner;
class PaymentFollowUps;
class TradieNotifier;
class HealthMonitor;
class StatementImportRunner;

struct Handler {
  store::Store* DB = nullptr;                     // the database with its access scopes
  store::Store* CloudDB = nullptr;                // the cloud edition's PostgreSQL store itself (health, imports)
  store::DocumentStore* DocumentStore = nullptr;  // stored documents and photos
  const runtime::Config* Cfg = nullptr;
  std::shared_ptr<const runtime::Signer> Signer;  // document signatures; set when the signing key loads
  std::string MachinePrivKey;                     // 64-byte Ed25519 key of the instance
  std::string DataDir;
  std::function<void()> StopServer;                    // asks the whole process to stop
  std::function<void(const std::string&)> TrackUsage;  // counts one use of a feature key
  handler::Updater* Updater = nullptr;                 // the self-updater
  inthealth::Registry* IntHealth = nullptr;            // health of outside integrations
  const runtime::Clock* Clock = nullptr;               // "now" for handlers; the system clock when null
  AccountingSync* Accounting = nullptr;   // contacts and rent payments to the accounting service; null: none
  XeroLink* Xero = nullptr;               // the Xero connection, sync and webhook (cloud edition); null: none
  BankFeedRunner* BankFeeds = nullptr;    // the owner's bank feeds; null: no feed configured
  PaymentFollowUps* FollowUps = nullptr;  // receipts, payment notices, overdue clean-up; null: none
  TradieNotifier* Tradies = nullptr;      // a tradesperson's new-job mail; null: none sent
  // Where the rate limits and the spent anti-spam tokens are counted: the cloud edition's database,
  // so every node sees the same counts; null: this process's memory (guards.h reads them).
  middleware::Limits* Limits = nullptr;
  antispam::SpentTokens* SpentTokens = nullptr;
  // Finishes the confirmed statement imports any node left unfinished, and stops them at a slice's
  // end when the process stops; null: imports run to their end and none is resumed.
  StatementImportRunner* Imports = nullptr;
  // The cloud's mail relay, the transport when no SMTP host is configured; null: none.
  std::shared_ptr<mailer::Sender> MailRelay;
  std::shared_ptr<HealthMonitor> Monitor;
  // Sign-in with Google: the OpenID Connect client (cloud edition, with a client id); null: none.
  std::shared_ptr<oidc::Client> Google;  // /healthz's background checks; live checks when null
  // The landlord router's geo-blocker (set while the routers are built): the health report's
  // database probes, the operator's banned addresses, the visitor's country.
  std::shared_ptr<middleware::GeoBlocker> GeoBlocker;
  // The analytics rows' writer (set while the routers are built). Owned here alone: the router's
  // links hold it weakly, so it stops, after writing what is queued, when the Handler goes,
  // before the store the Handler was built over.
  std::shared_ptr<middleware::AnalyticsWriter> Analytics;
  // Address and council data. The national address service (cloud edition, with a key); the
  // council registry (cloud edition); the postal address tools (with an API root); the instance's
  // reference-data client of the cloud (self-hosted edition). Null: not configured, and the
  // address endpoints answer as when nothing was found.
  std::shared_ptr<linz::Client> Linz;
  std::shared_ptr<council::Registry> Council;
  std::shared_ptr<nzpost::Client> NZPost;
  std::shared_ptr<shclient::Client> EnrichClient;
  // Applicant credit checks (cloud edition): the credit bureau (CentrixBaseURL and CentrixAPIKey
  // set) and the card checkout (StripeSecretKey set). Null: not configured, and an order says so.
  std::shared_ptr<centrix::Client> Centrix;
  std::shared_ptr<stripe::Checkout> Payments;

  const runtime::Config& cfg() const { return *Cfg; }
  const runtime::Clock& clock() const { return Clock ? *Clock : runtime::SystemClock(); }
};

}  // namespace handler
