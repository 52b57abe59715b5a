// The cloud edition's start-up: settings from the environment, the database its URL names
// (PostgreSQL with row-level security, or a SQLite file), object storage, the same Handler and
// routers as the self-hosted edition, plain HTTP behind the load balancer, and the stop path.
#include "cmd/self_hosted/cloud.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>

#include "bankfeed/setup.h"
#include "centrix/client.h"
#include "cmd/self_hosted/serving.h"
#include "council/council.h"
#include "crypto/crypto.h"
#include "handler/accounting/xero_link.h"
#include "handler/banking/bank_sync.h"
#include "handler/banking/csv_import.h"
#include "handler/documents/esign.h"
#include "handler/handler.h"
#include "handler/health.h"
#include "handler/ledger/payment_follow_ups.h"
#include "handler/overlord/console.h"
#include "handler/public/help.h"
#include "handler/reminders/auto_reminders.h"
#include "handler/scheduled_jobs.h"
#include "handler/selfhosted/internal.h"
#include "handler/selfhosted/sh_link.h"
#include "handler/tradies/new_job_notice.h"
#include "handler/tribunal/evidence.h"
#include "http/server.h"
#include "i18n/i18n.h"
#include "jurisdiction/config.h"
#include "linz/client.h"
#include "middleware/analytics.h"
#include "middleware/chain_start.h"
#include "middleware/shared_counts.h"
#include "nzpost/client.h"
#include "runtime/buildinfo.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "runtime/stop_signal.h"
#include "runtime/test_keys.h"
#include "scheduler/scheduler.h"
#include "server/mux.h"
#include "server/router.h"
#include "store/migrations/migrate.h"
#include "store/postgres/migrate.h"
#include "store/postgres/pg_store.h"
#include "store/s3/s3store.h"
#include "store/sqlite/sqlite_store.h"
#include "stripe/checkout.h"
#include "templates/helpers.h"
#include "templates/public/legal.h"
#include "xero/client.h"

namespace cloud {

namespace {

std::string env(const char* name, const char* fallback = "") {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

[[noreturn]] void fail(std::string_view msg, logging::Attrs attrs) {
  logging::Error(msg, attrs);
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace

bool Requested() {
  std::string e = env("APP_ENV");
  return e == "prod" || e == "test";
}

Database DatabaseKind(const std::string& url) {
  if (url.rfind("postgres://", 0) == 0 || url.rfind("postgresql://", 0) == 0) return Database::Postgres;
  if (url.rfind("sqlite:", 0) == 0 && url.size() > 7) return Database::SQLite;
  return Database::None;
}

// The address and council data sources the settings configure.
void wireAddressSources(handler::Handler& h, const runtime::Config& cfg) {
  if (!cfg.LinzAPIKey.empty() || !cfg.LinzWFSURL.empty()) {
    linz::Settings s;
    s.APIKey = cfg.LinzAPIKey;
    s.BaseURL = cfg.LinzWFSURL;
    if (!cfg.LinzRootURL.empty()) s.RootURL = cfg.LinzRootURL;
    if (!cfg.LinzTypePrefix.empty()) s.TypePrefix = cfg.LinzTypePrefix;
    h.Linz = std::make_shared<linz::Client>(s);
  }
  if (!cfg.CouncilLayerURLs.empty() || !cfg.AucklandSearchURL.empty()) {
    council::RegistrySettings r;
    r.LayerURLs = cfg.CouncilLayerURLs;
    r.Auckland = {cfg.AucklandSearchURL, cfg.AucklandRateURL, cfg.AucklandReferer};
    h.Council = council::NewRegistry(r, h.Linz);
  }
  if (!cfg.NZPostAPIRoot.empty())
    h.NZPost = std::make_shared<nzpost::Client>(nzpost::Settings{cfg.NZPostAPIRoot, cfg.NZPostSiteURL});
}

runtime::Config ConfigFromEnv() {
  runtime::Config c;
  c.AppEnv = env("APP_ENV");
  c.DatabaseURL = env("DATABASE_URL");
  c.DatabaseReadURL = env("DATABASE_READ_URL");
  c.DatabaseStatementTimeoutSeconds = std::atoll(env("DATABASE_STATEMENT_TIMEOUT", "15").c_str());
  c.DrainSeconds = std::clamp(std::atoll(env("DRAIN_SECONDS", "5").c_str()), 0LL, 300LL);
  c.Port = env("PORT", "8080");
  c.SecretKey = env("SECRET_KEY");
  c.AppDomain = env("APP_DOMAIN");
  c.AWSS3Bucket = env("AWS_S3_BUCKET");
  c.AWSRegion = env("AWS_REGION");
  c.AWSAccessKeyID = env("AWS_ACCESS_KEY_ID");
  c.AWSSecretKey = env("AWS_SECRET_ACCESS_KEY");
  c.AWSEndpointURL = env("AWS_ENDPOINT_URL");
  c.SMTPHost = env("SMTP_HOST");
  c.SMTPPort = env("SMTP_PORT", "587");
  c.SMTPUser = env("SMTP_USER");
  c.SMTPPass = env("SMTP_PASS");
  c.SMTPFrom = env("SMTP_FROM");
  c.SMTPTo = env("SMTP_TEST_ADDRESS");
  if (c.SMTPTo.empty()) c.SMTPTo = env("SMTP_TO");
  c.EmailNotificationsEnabled = env("EMAIL_NOTIFICATIONS") == "1";
  c.SupportEmail = env("SUPPORT_EMAIL");
  // The first operator of the console, created at start while there is none.
  c.OverlordSeedEmail = env("OVERLORD_SEED_EMAIL");
  c.OverlordSeedPassword = env("OVERLORD_SEED_PASSWORD");
  c.SNSTopicARN = env("SNS_TOPIC_ARN");
  if (std::string p = env("SNS_CERT_HOST_PATTERN"); !p.empty()) c.SNSCertHostPattern = p;
  c.NodeRole = env("NODE_ROLE");
  c.SigningKeyPath = env("SIGNING_KEY_PATH");
  c.TrustedProxies = env("TRUSTED_PROXIES");
  c.GeoIPPath = env("GEOIP_PATH");
  c.AllowedCountries = env("ALLOWED_COUNTRIES");
  c.GeoIPASNPath = env("GEOIP_ASN_PATH");
  c.HostingASNMode = env("HOSTING_ASN_MODE");
  // New accounts are welcome unless the operator closes registration ("false" or "0").
  {
    const std::string reg = env("REGISTRATIONS_ENABLED", "true");
    c.RegistrationsEnabled = reg != "false" && reg != "0";
  }
  c.CloudBaseURL = env("TALLOWBROOK_CLOUD_URL", std::string(buildinfo::kCloudURLDefault).c_str());
  c.SHLinkEnabled = env("SH_LINK_ENABLED") == "1";
  c.SHExportSigningKeyPath = env("SH_EXPORT_SIGNING_KEY_PATH");
  // The payment-reputation intake's P-256 document key (PKCS#8 PEM text).
  c.PomrelDocDecryptKey = env("POMREL_DOC_DECRYPT_KEY");
  // Address and council data sources.
  c.LinzAPIKey = env("LINZ_API_KEY");
  c.LinzRootURL = env("LINZ_ROOT_URL");
  c.LinzWFSURL = env("LINZ_WFS_URL");
  c.LinzTypePrefix = env("LINZ_TYPE_PREFIX");
  c.NZPostAPIRoot = env("NZPOST_API_ROOT");
  c.NZPostSiteURL = env("NZPOST_SITE_URL", "https://www.nzpost.co.nz");
  c.CouncilLayerURLs = env("COUNCIL_LAYER_URLS");
  c.AucklandSearchURL = env("AUCKLAND_SEARCH_URL");
  c.AucklandRateURL = env("AUCKLAND_RATE_URL");
  c.AucklandReferer = env("AUCKLAND_REFERER", "https://www.aucklandcouncil.govt.nz/");
  // The published self-hosted releases: their public base URL and their folder on this host.
  c.SHDownloadBaseURL = env("SH_DOWNLOAD_BASE_URL");
  c.SHReleasesDir = env("SH_RELEASES_DIR");
  // Bank feeds: Akahu, and the open-banking banks (a private key as PEM text or a file path).
  c.AkahuAppToken = env("AKAHU_APP_TOKEN");
  // Set: the connect page offers the open-banking consent above the Akahu form.
  c.AkahuAppSecret = env("AKAHU_APP_SECRET");
  c.AkahuBaseURL = env("AKAHU_BASE_URL");
  c.CDRClientID = env("CDR_CLIENT_ID");
  c.CDRPrivateKey = env("CDR_PRIVATE_KEY");
  c.CDRKeyID = env("CDR_KEY_ID");
  c.CDRBaseURL = env("CDR_BASE_URL");
  c.CDRSubscriptionKey = env("CDR_SUBSCRIPTION_KEY");
  c.CDRHybridFlow = env("CDR_HYBRID_FLOW") == "true";
  c.CDRUseJARM = env("CDR_USE_JARM") == "true";
  c.CDRUsePKCE = env("CDR_USE_PKCE", "true") == "true";
  c.ASBClientID = env("ASB_CLIENT_ID");
  c.ASBPrivateKey = env("ASB_PRIVATE_KEY");
  c.ASBKeyID = env("ASB_KEY_ID");
  c.ASBBaseURL = env("ASB_BASE_URL");
  c.ASBSubscriptionKey = env("ASB_SUBSCRIPTION_KEY");
  // The Trade Me listing site: without a consumer key the integration is off.
  c.TradeConsumerKey = env("TRADEME_CONSUMER_KEY");
  c.TradeConsumerSecret = env("TRADEME_CONSUMER_SECRET");
  c.TradeSandbox = env("TRADEME_SANDBOX") == "true";
  c.TradeOAuthURL = env("TRADEME_OAUTH_URL", c.TradeOAuthURL.c_str());
  c.TradeAPIURL = env("TRADEME_API_URL", c.TradeAPIURL.c_str());
  c.TradeWebURL = env("TRADEME_WEB_URL", c.TradeWebURL.c_str());
  c.TradeSandboxOAuthURL = env("TRADEME_SANDBOX_OAUTH_URL", c.TradeSandboxOAuthURL.c_str());
  c.TradeSandboxAPIURL = env("TRADEME_SANDBOX_API_URL", c.TradeSandboxAPIURL.c_str());
  c.TradeSandboxWebURL = env("TRADEME_SANDBOX_WEB_URL", c.TradeSandboxWebURL.c_str());
  // Sign-in with Google: the OAuth client, and the addresses of Google's service (tests point them
  // at a loopback fake).
  c.GoogleClientID = env("GOOGLE_CLIENT_ID");
  c.GoogleClientSecret = env("GOOGLE_CLIENT_SECRET");
  c.GoogleDiscoveryURL = env("GOOGLE_DISCOVERY_URL");
  c.GoogleGSIClientURL = env("GOOGLE_GSI_CLIENT_URL");
  // The bond service (Tenancy Services): the application's credentials, the gateway's subscription
  // keys, and where the gateway and its identity provider live (tests point them at a fake).
  c.MBIEBondClientID = env("MBIE_BOND_CLIENT_ID");
  c.MBIEBondClientSecret = env("MBIE_BOND_CLIENT_SECRET");
  c.MBIEBondSubscriptionKey = env("MBIE_BOND_SUBSCRIPTION_KEY");
  c.MBIEBondSubscriptionKey2L = env("MBIE_BOND_SUBSCRIPTION_KEY_2L");
  c.MBIEBondGatewayURL = env("MBIE_BOND_GATEWAY_URL");
  c.MBIEBondAuthorizeURL = env("MBIE_BOND_AUTHORIZE_URL");
  c.MBIEBondTokenURL = env("MBIE_BOND_TOKEN_URL");
  // Xero: the OAuth client and the webhook key (its service addresses: handler::XeroEndpointsFromEnv).
  c.XeroClientID = env("XERO_CLIENT_ID");
  c.XeroClientSecret = env("XERO_CLIENT_SECRET");
  c.XeroWebhookKey = env("XERO_WEBHOOK_KEY");
  // Applicant credit checks: the card checkout and the credit bureau.
  c.StripeSecretKey = env("STRIPE_SECRET_KEY");
  c.StripeAPIBase = env("STRIPE_API_BASE", std::string(stripe::kDefaultAPIBase).c_str());
  if (std::string p = env("STRIPE_PRICE_APPLY_VERIFIED"); !p.empty()) c.StripePrices["apply:verified"] = p;
  c.CentrixBaseURL = env("CENTRIX_BASE_URL");
  c.CentrixAPIKey = env("CENTRIX_API_KEY");
  // Test runs bring the scheduled jobs forward; any other environment ignores the setting.
  if (c.AppEnv == "test") c.SchedulerTestRunAfterSeconds = std::atoll(env("SCHEDULER_TEST_RUN_AFTER", "0").c_str());
  c.TestDBDumpDir = env("TEST_DB_DUMP_DIR");
  // The owners of each hourly sample check of the kept figures.
  if (const std::string n = env("KEPT_CHECK_OWNERS"); !n.empty()) {
    char* end = nullptr;
    const long v = std::strtol(n.c_str(), &end, 10);
    if (*end != 0 || v < 1 || v > 10000)
      throw std::runtime_error("KEPT_CHECK_OWNERS must be a whole number from 1 to 10000");
    c.KeptCheckOwners = static_cast<int>(v);
  }
  // RealMe identity verification of applicants (the client registered with it, and its endpoints).
  c.RealMeClientID = env("REALME_CLIENT_ID");
  c.RealMeClientSecret = env("REALME_CLIENT_SECRET");
  c.RealMeIssuerURL = env("REALME_ISSUER_URL");
  c.RealMeAuthorizeURL = env("REALME_AUTHORIZE_URL");
  c.RealMeTokenURL = env("REALME_TOKEN_URL");
  c.RealMeCallbackURL = env("REALME_CALLBACK_URL");
  // The settings the self-hosted edition reads alike (map tiles, reply-to prefix, default country).
  runtime::readSharedSettings(c);
  return c;
}

int Run(const sigset_t& sigs) {
  logging::Info("TallowBrook cloud starting", {{"version", std::string(buildinfo::kVersion)}, {"env", env("APP_ENV")}});

  // Settings.
  runtime::Config cfg;
  try {
    cfg = ConfigFromEnv();
  } catch (const std::exception& e) {
    fail("settings failed", {{"err", e.what()}});
  }
  if (cfg.SecretKey.size() < 32) fail("settings failed", {{"err", "SECRET_KEY must hold at least 32 characters"}});
  if (cfg.AppDomain.empty()) fail("settings failed", {{"err", "APP_DOMAIN is not set"}});
  int port = std::atoi(cfg.Port.c_str());
  if (port <= 0 || port > 65535) fail("settings failed", {{"err", "PORT is not a port number: " + cfg.Port}});
  cfg.TokenEncryptionKey = crypto::TokenKeyFromSecret(cfg.SecretKey);
  // The keys the settings name that are the tests' (their private halves public), and so refused.
  {
    std::vector<std::string> test;
    std::string exportKey;
    if (!cfg.SHExportSigningKeyPath.empty()) {
      std::ifstream in(cfg.SHExportSigningKeyPath, std::ios::binary);
      exportKey.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (const std::string* pem : {&exportKey, &cfg.PomrelDocDecryptKey})
      if (std::string name = runtime::TestKeyName(*pem); !name.empty()) test.push_back(std::move(name));
    runtime::LogTestKeys(test, cfg.TrustTestKeys);
  }
  // The page components' settings (domains for canonical and absolute links, the asset version),
  // and who runs the service, fixed before the first request.
  html::SetSettings(html::pageSettings(cfg, buildinfo::kVersion));
  html::SetOperatorIdentity(html::OperatorIdentityFromEnv());

  // The database its URL names, migrated before anything is served.
  std::unique_ptr<store::PostgresStore> pg;
  std::unique_ptr<store::SQLiteStore> lite;
  switch (DatabaseKind(cfg.DatabaseURL)) {
    case Database::Postgres: {
      // The role is checked before any migration runs: a refused role must leave no table behind
      // that it owns (the application role could not use it on the next start).
      try {
        store::PostgresOptions o;
        o.url = cfg.DatabaseURL;
        o.readURL = cfg.DatabaseReadURL;
        o.statementTimeout = std::chrono::seconds(std::max(0LL, cfg.DatabaseStatementTimeoutSeconds));
        // The pool's wait for a free connection is bounded by the answers' wait (a second more).
        o.acquireTimeout = o.statementTimeout.count() > 0 ? o.statementTimeout + std::chrono::seconds(1)
                                                          : std::chrono::milliseconds(16000);
        pg = store::PostgresStore::Open(o);
      } catch (const std::exception& e) {
        fail("cannot open database", {{"err", e.what()}});
      }
      // Row-level security only separates accounts for a role that does not bypass it.
      bool bypass = true;
      try {
        pg->QueryRowNoRLS("SELECT rolsuper OR rolbypassrls FROM pg_roles WHERE rolname = current_user").Scan(bypass);
      } catch (const std::exception& e) {
        fail("cannot open database", {{"err", e.what()}});
      }
      if (bypass)
        fail(
            "cannot open database",
            {{"err",
              "the database role bypasses row-level security (superuser or BYPASSRLS); connect as the application role"}});
      try {
        store::MigratePostgres(cfg.DatabaseURL);
      } catch (const std::exception& e) {
        fail("database migration failed", {{"err", e.what()}});
      }
      break;
    }
    case Database::SQLite: {
      try {
        lite = store::SQLiteStore::Open(cfg.DatabaseURL.substr(7));
        migrations::Migrate(lite->RawDB());
        lite->ResetStatements();
        // The planner's statistics now and every six hours, so queries pick indexes by selectivity;
        // every reader is reopened to plan with them.
        lite->RefreshStatistics();
        lite->OptimizeEvery(std::chrono::hours(6));
      } catch (const std::exception& e) {
        fail("cannot open database", {{"err", e.what()}});
      }
      break;
    }
    case Database::None:
      fail("cannot open database",
           {{"err", "DATABASE_URL must be a postgres:// or postgresql:// URL, or sqlite:PATH"}});
  }
  store::Store* db = pg ? static_cast<store::Store*>(pg.get()) : lite.get();
  cmd::secureStoredSecrets(*db, cfg.SecretKey);
  if (!cfg.OverlordSeedEmail.empty() && !cfg.OverlordSeedPassword.empty()) {
    try {
      handler::EnsureFirstAdmin(*db, cfg.OverlordSeedEmail, cfg.OverlordSeedPassword);
    } catch (const std::exception& e) {
      logging::Error("EnsureFirstAdmin failed", {{"err", e.what()}});
    }
  }

  try {
    jurisdiction::CheckTimeZones();
    i18n::Init();
  } catch (const std::exception& e) {
    fail("start-up check failed", {{"err", e.what()}});
  }
  // The bank providers, before anything is served.
  for (const auto& problem : bankfeed::RegisterCloudProviders(cfg))
    logging::Error("bank provider not registered", {{"err", problem}});

  // Stored documents: the bucket, when the settings name one and its access key.
  std::unique_ptr<s3store::Client> docs;
  if (!cfg.AWSS3Bucket.empty() && !cfg.AWSAccessKeyID.empty()) {
    try {
      docs = s3store::Client::New(
          {cfg.AWSRegion, cfg.AWSS3Bucket, cfg.AWSAccessKeyID, cfg.AWSSecretKey, cfg.AWSEndpointURL});
    } catch (const std::exception& e) {
      fail("document store init failed", {{"err", e.what()}});
    }
  }

  runtime::StopSignal stop;
  handler::Handler h;
  h.DB = db;
  h.CloudDB = pg.get();
  h.DocumentStore = docs.get();
  h.Cfg = &cfg;
  // The rate limits and the spent anti-spam tokens are counted in the database, so they hold for
  // the whole service however many nodes serve it. A SQLite database is served by this process
  // alone: its rate limits are counted in memory, as the self-hosted edition's are (a counter
  // written by every request would give each reader of the file a snapshot of its own, and past
  // five at once SQLite's readers wait for one another).
  // A load test's node (APP_ENV=test) may raise every maximum RATE_LIMIT_SCALE times, so many
  // connections of one address and account are counted as in service but not refused.
  const std::int64_t limitScale = middleware::LimitScaleSetting(cfg.AppEnv, env("RATE_LIMIT_SCALE"));
  if (limitScale > 1)
    logging::Warn("rate limits raised for a load test", {{"scale", static_cast<long long>(limitScale)}});
  else if (!env("RATE_LIMIT_SCALE").empty())
    logging::Warn("RATE_LIMIT_SCALE ignored: only a test node (APP_ENV=test) reads it");
  const std::unique_ptr<middleware::Limits> limits =
      lite ? middleware::NewMemoryLimits(limitScale) : middleware::NewStoreLimits(*db, nullptr, limitScale);
  const std::unique_ptr<antispam::SpentTokens> spentTokens = middleware::NewStoreSpentTokens(*db);
  h.Limits = limits.get();
  h.SpentTokens = spentTokens.get();
  wireAddressSources(h, cfg);
  if (!cfg.StripeSecretKey.empty()) h.Payments = stripe::NewHTTPCheckout(cfg.StripeAPIBase, cfg.StripeSecretKey);
  if (!cfg.CentrixBaseURL.empty() && !cfg.CentrixAPIKey.empty())
    h.Centrix = centrix::NewHTTPClient(cfg.CentrixBaseURL, cfg.CentrixAPIKey);
  handler::BankSync bankSync(h);  // Akahu and open-banking feeds of the ledger's sync action
  h.BankFeeds = &bankSync;
  h.StopServer = [&stop] { stop.Stop(); };
  if (lite)
    handler::SetStatisticsRefreshAfterImport([db = lite.get()] {
      try {
        db->RefreshStatistics();
      } catch (const std::exception& e) {
        logging::Warn("statistics refresh failed", {{"err", e.what()}});
      }
    });
  // A recorded rent payment's receipt and payment notice, on the background pool.
  handler::LedgerFollowUps followUps(h);
  h.FollowUps = &followUps;
  // A contractor newly assigned a maintenance job is told by mail.
  handler::TradieNewJobMailer tradieMailer(h);
  h.Tradies = &tradieMailer;
  // The Xero link: pushes after the features' commits, the connection pages and the webhook.
  handler::XeroLink xero(h, handler::XeroSettings(handler::XeroEndpointsFromEnv()));
  h.Accounting = &xero;
  h.Xero = &xero;
  http::HandlerFunc site = server::buildMultiplexer(h, server::buildRouter(cfg, h));
  // /healthz answers from checks run in the background, not per request.
  h.Monitor = std::make_shared<handler::HealthMonitor>(h);
  // The help videos the operator sets on any node show on this one too.
  auto helpVideos = std::make_unique<handler::HelpVideoWatch>(h);
  // Statement imports any node left unfinished are finished here; a stop lets each end its slice.
  auto imports = std::make_unique<handler::StatementImportRunner>(h);
  h.Imports = imports.get();

  // Plain HTTP: TLS ends at the load balancer in front of the nodes.
  http::ServerOptions opts;
  opts.address = env("LISTEN_ADDRESS", "0.0.0.0");
  opts.port = static_cast<unsigned short>(port);
  opts.tls = false;
  // The largest body is a mail relayed for an instance (75 MiB); the routers cap everything else lower.
  opts.maxBodyBytes = std::max(handler::kMaxUploadBytes, handler::kRelayMaxBody + (1u << 20));
  opts.runsInline = server::RunsOnNetworkThread;
  opts.runsOnOwnLane = server::ChecksAPassword;
  opts.bodyAllowance = server::BodyAllowanceFor;
  std::unique_ptr<http::Server> srv;
  try {
    srv = std::make_unique<http::Server>(opts, site);
    srv->Listen();
  } catch (const std::exception& e) {
    fail("server error", {{"err", e.what()}});
  }

  cmd::stopOnSignals(sigs, stop);

  // The scheduled jobs the cloud runs: every node fires them, and each run is claimed in the
  // database first, so one node runs it.
  const scheduler::Crons crons =
      scheduler::runCrons(stop, handler::ScheduledJobs(h, scheduler::Edition::Cloud), runtime::SystemClock(),
                          std::chrono::seconds(cfg.SchedulerTestRunAfterSeconds));

  logging::Info("listening", {{"addr", "http://" + opts.address + ":" + std::to_string(srv->Port())},
                              {"database", pg ? "postgres" : "sqlite"},
                              {"documents", docs ? "s3" : "none"}});
  std::thread serving = cmd::serveInBackground(*srv);
  stop.Wait();

  // The drain: readiness answers 503 "draining" at once and every answer closes its connection,
  // so the balancer sends new requests to the other nodes; requests still come in and are
  // answered for DRAIN_SECONDS. Then the node stops accepting and answers every request already
  // sent (10 s grace).
  const auto drainEnd = std::chrono::steady_clock::now() + std::chrono::seconds(cfg.DrainSeconds);
  if (h.Monitor) h.Monitor->Drain();
  srv->Drain();
  // The imports running here store their current slice and give their lease back, first, so that
  // they do not run on through the server's grace.
  if (!imports->Stop(std::chrono::seconds(15))) logging::Warn("statement imports still running at shutdown");
  std::this_thread::sleep_until(drainEnd);
  srv->Shutdown(std::chrono::seconds(10));
  serving.join();
  // The routers own writers and counters that use the store (blog reads, page-view counts): they
  // go with the server, and the analytics writer writes its queue, before the store closes.
  srv.reset();
  site = nullptr;
  if (h.Analytics) h.Analytics->Stop();
  handler::stopBundleBuilds();
  h.Monitor.reset();
  helpVideos.reset();
  h.Imports = nullptr;
  imports.reset();
  // The scheduled jobs use the store: they finish before it closes.
  if (!crons.Wait(std::chrono::seconds(10)))
    logging::Warn("scheduled jobs still running at shutdown; closing the store under them");
  if (pg) pg->Close();
  middleware::FlushRequestLog();
  logging::Info("stopped");
  std::fflush(nullptr);
  return 0;
}

}  // namespace cloud
