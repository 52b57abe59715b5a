// The routes of the link between self-hosted instances and the cloud.
#include "server/selfhosted_routes.h"

#include <string>

#include "handler/banking/license_proxy.h"
#include "handler/bond/bond_proxy.h"
#include "handler/selfhosted/backup.h"
#include "handler/selfhosted/migrate.h"
#include "handler/selfhosted/reputation.h"
#include "handler/selfhosted/sh_cloud.h"
#include "handler/selfhosted/sh_link.h"
#include "handler/selfhosted/sh_releases.h"
#include "handler/selfhosted/sh_site.h"
#include "server/routes.h"

namespace server {

void addInstanceLinkAPIRoutes(http::Router& r, handler::Handler& h) {
  r.HandleAny("/api/sh/*", bind(h, handler::SHNotServed));
  if (h.cfg().IsSelfHosted()) return;
  // Linking and check-in: signed by the instance's machine key.
  r.Post("/api/sh/register", bind(h, handler::SHRegister));
  r.Post("/api/sh/heartbeat", bind(h, handler::SHHeartbeat));
  // Everything else: the grant token of the last check-in.
  r.Post("/api/sh/mail/send", bind(h, handler::SHMailSend));
  r.Get("/api/sh/mail/inbox", bind(h, handler::SHMailInboxPoll));
  r.Post("/api/sh/mail/inbox/ack", bind(h, handler::SHMailInboxAck));
  r.Post("/api/sh/error-log", bind(h, handler::SHErrorLog));
  r.Post("/api/sh/bug-report", bind(h, handler::SHBugReport));
  r.Post("/api/sh/notary/sign", bind(h, handler::SHNotarySign));
  r.Post("/api/sh/geocode", bind(h, handler::SHGeocode));
  // Payment-reputation batches: sealed for the cloud, signed by the machine.
  r.Post("/api/sh/pomrel/push", bind(h, handler::SHPomrelPush));
  // Moving an account between an instance and the cloud: signed documents.
  r.Get("/api/sh/data-export", bind(h, handler::SHDataExport));
  r.Post("/api/sh/data-import", bind(h, handler::SHDataImport));
  r.Post("/api/sh/migration-complete", bind(h, handler::SHMigrationComplete));
  // Reference data: signed by the instance's machine key.
  r.Get("/api/sh/enrich", bind(h, handler::SHEnrich));
  r.Get("/api/sh/enrich/snapshots", bind(h, handler::SHEnrichBulk));
  r.Get("/api/sh/address-suggest", bind(h, handler::SHAddressSuggest));
  // The bank-feed proxy: the instance's grant token, except the bank's return of the browser.
  r.Post("/api/license/proxy/cdr/oauth/start", bind(h, handler::LicenseProxyCDROAuthStart));
  r.Get("/api/license/proxy/cdr/oauth/callback", bind(h, handler::LicenseProxyCDROAuthCallback));
  r.Get("/callback/license/cdr", bind(h, handler::LicenseProxyCDROAuthCallback));
  r.Post("/api/license/proxy/cdr/sync", bind(h, handler::LicenseProxyCDRSync));
  r.Get("/api/license/proxy/cdr/connections", bind(h, handler::LicenseProxyCDRConnections));
  r.Delete("/api/license/proxy/cdr/disconnect", bind(h, handler::LicenseProxyCDRDisconnect));
  // The bond API proxy: the instance's grant token; every method, the API path after the prefix.
  r.HandleAny(std::string(handler::kBondProxyPrefix) + "*", bind(h, handler::LicenseProxyBond2L));
}

void addSelfHostedPageRoutes(http::Router& r, handler::Handler& h) {
  for (const std::string p : {"", "/nz", "/au"}) {
    r.Get(p + "/self-hosted", bind(h, handler::UISelfHostedPage));
    r.Get(p + "/self-hosted/setup", bind(h, handler::UISelfHostedSetupPage));
    r.Get(p + "/self-hosted/download", bind(h, handler::UISelfHostedDownloadPage));
  }
  // One script on two paths; the literal path wins over the release files' "{file}".
  r.Get("/install.sh", bind(h, handler::UIInstallScript));
  r.Get("/self-hosted/releases/install-linux.sh", bind(h, handler::UIInstallScript));
}

void addReleaseRoutes(http::Router& r, handler::Handler& h) {
  r.Get("/self-hosted/releases/latest.json", bind(h, handler::SHUpdateManifest));
  r.Get("/self-hosted/releases/latest.txt", bind(h, handler::SHUpdateManifestVersion));
  r.Get("/self-hosted/releases/{file}", bind(h, handler::SHReleasesFile));
}

void addInstanceLinkPages(http::Router& g, handler::Handler& h, const runtime::Config& cfg) {
  // The cloud's import of an instance's account archive (an instance sends the page back to the account).
  g.Get("/app/account/import-self-hosted", bind(h, handler::UIImportFromSelfHostedPage));
  g.Post("/app/account/import-self-hosted", bind(h, handler::UIImportFromSelfHosted));
  if (cfg.IsSelfHosted()) {
    g.Get("/app/sh/cloud", bind(h, handler::UISHCloudPage));
    g.Post("/app/sh/cloud/link", bind(h, handler::UISHCloudLink));
    g.Post("/app/settings/sh-backup", bind(h, handler::SHBackupExport));
    g.Get("/app/account/export-cloud", bind(h, handler::UIExportToCloud));
    g.Post("/app/settings/migrate/from-cloud", bind(h, handler::SHMigrateFromCloud));
    g.Post("/app/settings/migrate/to-cloud", bind(h, handler::SHMigrateToCloud));
    return;
  }
  g.Get("/app/settings/instances", bind(h, handler::UIInstancesPage));
  g.Post("/app/settings/instances/code", bind(h, handler::UIInstanceLinkCode));
  g.Post("/app/settings/instances/{id}/remove", bind(h, handler::UIInstanceRemove));
}

}  // namespace server
