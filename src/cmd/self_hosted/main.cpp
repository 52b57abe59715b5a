// The self-hosted edition's process entry: data directory, log file, database, TLS, the
// Handler and routers, the HTTPS server, background tasks, and the single stop path.
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "bankfeed/provider.h"
#include "cloudlink/link.h"
#include "cloudlink/loops.h"
#include "cloudlink/relay.h"
#include "cmd/self_hosted/cloud.h"
#include "cmd/self_hosted/kept_command.h"
#include "cmd/self_hosted/serving.h"
#include "crypto/crypto.h"
#include "handler/banking/bank_sync.h"
#include "handler/banking/csv_import.h"
#include "handler/documents/documents.h"
#include "handler/documents/esign.h"
#include "handler/handler.h"
#include "handler/health.h"
#include "handler/ledger/payment_follow_ups.h"
#include "handler/mail/inbound.h"
#include "handler/reminders/auto_reminders.h"
#include "handler/scheduled_jobs.h"
#include "handler/selfhosted/backup.h"
#include "handler/selfhosted/internal.h"
#include "handler/tradies/new_job_notice.h"
#include "http/server.h"
#include "i18n/i18n.h"
#include "jurisdiction/config.h"
#include "middleware/analytics.h"
#include "middleware/chain_start.h"
#include "runtime/buildinfo.h"
#include "runtime/crash_report.h"
#include "runtime/files.h"
#include "runtime/go.h"
#include "runtime/localca.h"
#include "runtime/log.h"
#include "runtime/malloc_tuning.h"
#include "runtime/release.h"
#include "runtime/settings.h"
#include "runtime/stop_signal.h"
#include "runtime/test_keys.h"
#include "runtime/tray.h"
#include "runtime/updater.h"
#include "scheduler/scheduler.h"
#include "server/mux.h"
#include "server/router.h"
#include "shclient/client.h"
#include "store/localdocs/localdocs.h"
#include "store/migrations/migrate.h"
#include "store/sqlite/sqlite_store.h"
#include "templates/helpers.h"
#include "templates/public/legal.h"

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

[[noreturn]] void fail(std::string_view msg, logging::Attrs attrs) {
  logging::Error(msg, attrs);
  std::fflush(nullptr);
  std::_Exit(1);
}

// The self-updater of a build that carries the release verification key; null otherwise.
// An http(s) URL whose host is this machine (127.0.0.0/8, localhost or ::1).
bool loopbackURL(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return false;
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (rest.find('@') != std::string_view::npos) return false;
  std::string_view host = rest;
  if (!host.empty() && host.front() == '[') {
    host = host.substr(0, host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  if (host == "localhost" || host == "[::1]") return true;
  if (host.substr(0, 4) != "127.") return false;
  return std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

std::unique_ptr<runtime::SelfUpdater> newUpdater(const std::string& dataDir, runtime::StopSignal& stop) {
  std::optional<std::string> key = runtime::BuiltInReleaseKey();
  if (!key) {
    if (!buildinfo::kReleasePublicKey.empty())
      logging::Error("updater: the built-in release key cannot be read; updates are off");
    else logging::Info("updater: this build carries no release key; updates are off");
    return nullptr;
  }
  runtime::UpdaterOptions o;
  // The manifest of the cloud built in, not of an overriding TALLOWBROOK_CLOUD_URL.
  o.ManifestURL = env("UPDATE_MANIFEST_URL");
  if (o.ManifestURL.empty() && !buildinfo::kCloudURLDefault.empty())
    o.ManifestURL = std::string(buildinfo::kCloudURLDefault) + "/self-hosted/releases/latest.json";
  if (o.ManifestURL.empty()) {
    logging::Info("updater: no manifest URL; updates are off");
    return nullptr;
  }
  if (buildinfo::kReleaseKeyIsTest && !loopbackURL(o.ManifestURL)) {
    logging::Warn(
        "updater: this build carries the test release key, whose private half is public; updates are off "
        "(build with RELEASE_PUBKEY naming the real release key)");
    return nullptr;
  }
  o.CurrentVersion = std::string(buildinfo::kVersion);
  o.DataDir = dataDir;
  o.VerifyKey = *key;
  std::string interval = env("UPDATE_CHECK_INTERVAL");
  if (auto d = runtime::parseDuration(interval); !interval.empty() && d && d->count() > 0) {
    o.CheckInterval = *d;
    logging::Info("updater: check interval overridden", {{"interval", interval}});
  }
  std::string delay = env("UPDATE_AUTO_APPLY_DELAY");
  if (auto d = runtime::parseDuration(delay); !delay.empty() && d && d->count() > 0) o.AutoApplyDelay = *d;
  o.OnRestartNeeded = [&stop] { stop.Stop(); };
  return std::make_unique<runtime::SelfUpdater>(std::move(o));
}

// `tallowbrook restore-backup FILE DATA_DIR`: unpacks a backup file into a new, empty data
// directory. The pass phrase comes from TALLOWBROOK_BACKUP_PASSPHRASE, else one line of standard
// input (typed without echo at a terminal).
int restoreBackupCommand(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s restore-backup BACKUP_FILE EMPTY_DATA_DIR\n", argv[0]);
    return 2;
  }
  std::string pass = env("TALLOWBROOK_BACKUP_PASSPHRASE");
  if (pass.empty()) {
    const bool tty = ::isatty(STDIN_FILENO);
    termios saved{};
    if (tty) {
      std::fprintf(stderr, "Backup passphrase: ");
      ::tcgetattr(STDIN_FILENO, &saved);
      termios quiet = saved;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') pass += static_cast<char>(c);
    if (tty) {
      ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
      std::fprintf(stderr, "\n");
    }
  }
  try {
    handler::RestoreBackup(argv[2], argv[3], pass);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "restored into %s; start TallowBrook with TALLOWBROOK_DATA_DIR=%s\n", argv[3], argv[3]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Every file and folder the process creates is its user's alone, whatever umask it was started
  // with: the database (and the -wal and -shm files SQLite adds later), keys, logs, documents.
  ::umask(077);
  if (argc >= 2 && std::string_view(argv[1]) == "restore-backup") return restoreBackupCommand(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "kept") return cmd::KeptCommand(argc, argv);

  runtime::TuneMalloc();
  runtime::InstallCrashReport();

  // SIGINT and SIGTERM are taken by one thread (below); block them before any thread starts so
  // every thread inherits the mask and no signal ends the process behind the stop path's back.
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGINT);
  sigaddset(&sigs, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);

  // APP_ENV "prod" or "test": the cloud edition.
  if (cloud::Requested()) std::_Exit(cloud::Run(sigs));

  // Logging: standard output first, the log file joins once the data directory exists. First of
  // all, where to open the application.
  logging::Info("TallowBrook self-hosted starting", {{"version", std::string(buildinfo::kVersion)}, {"os", "linux"}});
  logging::Info("open TallowBrook in your browser", {{"url", runtime::AppBaseURL() + "/"}});
  if (!runtime::HostsFileMapsSite())
    logging::Warn("the address does not resolve yet: add this line to /etc/hosts",
                  {{"line", std::string(runtime::kSiteHostsLine)}});

  // The cloud service's base URL, which the instance's pages link to: required before anything else.
  std::string cloudURL = env("TALLOWBROOK_CLOUD_URL");
  if (cloudURL.empty()) cloudURL = std::string(buildinfo::kCloudURLDefault);
  if (cloudURL.empty()) fail("cloud base URL unset: TALLOWBROOK_CLOUD_URL is empty and no default was built in", {});

  // The executable an update replaced stays beside this one until now.
  runtime::CleanupOldBinary();

  // The data directory, the user's alone.
  std::string dataDir = runtime::selfHostedDataDir();
  // A download of an earlier run is never applied by a later one unchecked: the folder starts empty.
  runtime::cleanupUpdateDir(dataDir);
  try {
    runtime::makeDirs(dataDir, 0700);
  } catch (const std::exception& e) {
    fail("cannot create data directory", {{"path", dataDir}, {"err", e.what()}});
  }
  logging::Info("data directory", {{"path", dataDir}});

  // The log file, teed with standard output; closed as the very last act.
  std::FILE* logFile = nullptr;
  try {
    logFile = runtime::openLogFile(dataDir);
    logging::SetFile(logFile);
    logging::Info("logging to file", {{"path", (std::filesystem::path(dataDir) / "tallowbrook.log").string()}});
  } catch (const std::exception& e) {
    logging::Warn("could not open log file", {{"err", e.what()}});
  }

  // The database, migrated before any certificate, document folder or key is touched.
  std::unique_ptr<store::SQLiteStore> db;
  const std::string dbPath = (std::filesystem::path(dataDir) / "tallowbrook.db").string();
  try {
    db = store::SQLiteStore::Open(dbPath);
    db->Ping();
  } catch (const std::exception& e) {
    fail("cannot open database", {{"err", e.what()}});
  }
  // Database files left readable to others by an earlier version are narrowed to the user too.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::string f = dbPath + suffix;
    if (::chmod(f.c_str(), 0600) != 0 && errno != ENOENT)
      logging::Warn("cannot make the database file private", {{"path", f}, {"err", std::strerror(errno)}});
  }
  try {
    migrations::Migrate(db->RawDB());
    db->ResetStatements();
    // The planner's statistics now and every six hours, so queries pick indexes by selectivity;
    // every reader is reopened to plan with them.
    db->RefreshStatistics();
    db->OptimizeEvery(std::chrono::hours(6));
  } catch (const std::exception& e) {
    fail("database migration failed", {{"err", e.what()}});
  }

  // Legal dates need the time-zone database: without it every date would silently shift to UTC.
  try {
    jurisdiction::CheckTimeZones();
    i18n::Init();
  } catch (const std::exception& e) {
    fail("start-up check failed", {{"err", e.what()}});
  }
  // The open-banking banks are reached through the cloud: placeholders carry their names.
  bankfeed::RegisterSelfHostedPlaceholders();

  // TLS: the certificate carried by the build, else the local certificate authority.
  auto tlsReady = std::make_shared<runtime::StopSignal>();  // fires once, stays fired
  localca::KeyPair keys;
  bool haveKeys = false;
  if (buildinfo::kEmbeddedTLSCert.find("-----BEGIN CERTIFICATE-----") != std::string_view::npos) {
    try {
      keys = localca::FromEmbedded(buildinfo::kEmbeddedTLSCert, buildinfo::kEmbeddedTLSKey);
      haveKeys = true;
      logging::Info("using build-time embedded TLS cert (Root CA trusted by installer)");
      tlsReady->Stop();
    } catch (const std::exception& e) {
      logging::Warn("embedded TLS cert invalid, falling back to localca", {{"err", e.what()}});
    }
  }
  if (!haveKeys) {
    std::string certDir = (std::filesystem::path(dataDir) / "certs").string();
    try {
      keys = localca::LoadOrGenerate(certDir);
    } catch (const std::exception& e) {
      fail("TLS setup failed", {{"err", e.what()}});
    }
    runtime::Go("cmd:install-ca", [caPEM = keys.CACertPEM, certDir, tlsReady] {
      localca::installCA(caPEM, certDir);
      tlsReady->Stop();
    });
  }

  // The machine key, this installation's identity (its public half is logged).
  std::string machineKey;
  try {
    machineKey = runtime::loadOrGenerateMachineKey(dataDir);
  } catch (const std::exception& e) {
    fail("machine key init failed", {{"err", e.what()}});
  }
  logging::Info("machine public key", {{"pub", runtime::machineID(machineKey)}});

  // Settings: the secret key (secret.key or the environment) and the rest of the configuration.
  runtime::Config cfg;
  try {
    cfg = runtime::selfHostedConfig(dataDir, "tallowbrook");
  } catch (const std::exception& e) {
    fail("settings failed", {{"err", e.what()}});
  }
  cfg.CloudBaseURL = cloudURL;
  // Which of the keys built in are the tests' (their private halves public), and so refused.
  runtime::LogTestKeys(runtime::BuiltInTestKeys(), cfg.TrustTestKeys);
  // The page components' settings, fixed before the first request.
  html::SetSettings(html::pageSettings(cfg, buildinfo::kVersion));
  html::SetOperatorIdentity(html::OperatorIdentityFromEnv());
  // Stored outside-service tokens are sealed with a key of their own, derived from the secret.
  cfg.TokenEncryptionKey = crypto::TokenKeyFromSecret(cfg.SecretKey);
  cmd::secureStoredSecrets(*db, cfg.SecretKey);

  // Document store: the documents folder, reached through links to the internal endpoints
  // that are signed with the secret key (so it comes after the settings that hold it).
  std::unique_ptr<localdocs::Store> docs;
  try {
    docs = localdocs::Store::New((std::filesystem::path(dataDir) / "documents").string(), runtime::AppBaseURL(),
                                 {.secretKey = cfg.SecretKey});
  } catch (const std::exception& e) {
    fail("document store init failed", {{"err", e.what()}});
  }

  // The Handler: the collaborators every feature is built from.
  runtime::StopSignal stop;
  handler::Handler h;
  h.DB = db.get();
  h.DocumentStore = docs.get();
  h.Cfg = &cfg;
  h.MachinePrivKey = machineKey;
  h.DataDir = dataDir;
  h.StopServer = [&stop] { stop.Stop(); };
  // Feature-use counters, reported with each check-in.
  h.TrackUsage = [db = db.get()](const std::string& key) { cloudlink::IncrementUsage(*db, key); };
  handler::SetStatisticsRefreshAfterImport([db = db.get()] {
    try {
      db->RefreshStatistics();
    } catch (const std::exception& e) {
      logging::Warn("statistics refresh failed", {{"err", e.what()}});
    }
  });
  // Council data, market rents, rent snapshots and address suggestions come from the cloud.
  {
    auto ref = std::make_shared<shclient::Client>();
    ref->BaseURL = cloudURL;
    ref->MachineKey = machineKey;
    ref->DB = db.get();
    ref->IsLinked = [db = db.get()] { return cloudlink::Linked(*db); };
    h.EnrichClient = ref;
  }
  // Without an SMTP server, mail goes through the cloud's relay once the instance is linked.
  if (cfg.SMTPHost.empty()) {
    auto relay = std::make_shared<cloudlink::RelayMailer>();
    relay->RelayURL = cloudURL;
    relay->GetGrant = [db = db.get()] { return cloudlink::tbConfigGet(*db, cloudlink::kGrantKey); };
    relay->IsLinked = [db = db.get()] { return cloudlink::Linked(*db); };
    h.MailRelay = relay;
  }

  // The self-updater, only in a build that carries the release verification key.
  std::unique_ptr<runtime::SelfUpdater> updater = newUpdater(dataDir, stop);
  h.Updater = updater.get();

  // A recorded rent payment's receipt and payment notice, on the background pool.
  handler::LedgerFollowUps followUps(h);
  h.FollowUps = &followUps;
  // A contractor newly assigned a maintenance job is told by mail.
  handler::TradieNewJobMailer tradieMailer(h);
  h.Tradies = &tradieMailer;
  // The ledger's sync action: the accounts connected through the cloud, fetched by its proxy.
  handler::BankSync bankSync(h);
  h.BankFeeds = &bankSync;

  // The routers, and the host multiplexer in front of them.
  http::HandlerFunc site = server::buildMultiplexer(h, server::buildRouter(cfg, h));
  // /healthz answers from checks run in the background, not per request.
  h.Monitor = std::make_shared<handler::HealthMonitor>(h);
  // A statement import the last run left unfinished goes on; a stop lets each end its slice.
  auto imports = std::make_unique<handler::StatementImportRunner>(h);
  h.Imports = imports.get();

  // The HTTPS server on the instance's own address.
  http::ServerOptions opts;
  opts.address = "127.0.1.120";
  opts.port = static_cast<unsigned short>(runtime::EffectivePort());
  opts.tls = true;
  opts.certChainPEM = keys.ServerCertPEM;
  opts.keyPEM = keys.ServerKeyPEM;
  // The largest body is a document upload; the routers cap everything else lower.
  opts.maxBodyBytes = handler::kMaxUploadBytes;
  opts.runsInline = server::RunsOnNetworkThread;
  opts.runsOnOwnLane = server::ChecksAPassword;
  std::unique_ptr<http::Server> srv;
  try {
    srv = std::make_unique<http::Server>(opts, site);
    srv->Listen();
  } catch (const std::exception& e) {
    fail("server error", {{"err", e.what()}});
  }

  // The stop signal: SIGINT and SIGTERM go through the same path as StopServer.
  std::atomic<bool> signalled{false};
  cmd::stopOnSignals(sigs, stop, &signalled);

  // The scheduled jobs the self-hosted edition runs.
  const scheduler::Crons crons = scheduler::runCrons(stop, handler::ScheduledJobs(h, scheduler::Edition::SelfHosted));

  // The link with the cloud: the error-log shipper (warnings and errors as logged, masked), the
  // check-in and the inbound-mail poll. Each idles while the instance is not linked.
  const cloudlink::Intervals intervals = cloudlink::IntervalsFromEnv();
  cloudlink::LinkDeps link{db.get(), cloudURL, machineKey, std::string(buildinfo::kVersion), nullptr};
  link.stop = &stop;
  auto shipper = std::make_shared<cloudlink::ErrorLogShipper>(link, runtime::machineID(machineKey));
  logging::SetHook([shipper](logging::Level level, const std::string& line) {
    if (level >= logging::Level::Warn) shipper->record(level >= logging::Level::Error ? "ERROR" : "WARN", "", line);
  });
  // Joined at shutdown before the database closes; their cloud calls end when the stop fires.
  std::vector<std::thread> linkLoops;
  linkLoops.emplace_back([shipper, intervals, &stop] { shipper->run(intervals, stop); });
  linkLoops.emplace_back([link, intervals, &stop] { cloudlink::runHeartbeat(link, intervals, stop); });
  linkLoops.emplace_back([link, intervals, &stop, &h] {
    cloudlink::runInboundPoll(link, intervals, stop, [&h](const std::vector<imap::InboundEmail>& batch) {
      return handler::ProcessSHInboundEmails(h, batch);
    });
  });

  // Update checks: at once, then every check interval.
  if (updater) runtime::GoLongLived("updater", [u = updater.get(), &stop] { u->Run(stop); });

  // Serving, on a thread of its own.
  std::string addr = "https://" + opts.address + ":" + std::to_string(srv->Port());
  logging::Info("listening", {{"addr", addr}});
  std::thread serving = cmd::serveInBackground(*srv);

  // The browser opens on the app once TLS is ready (not on the process an update started).
  if (env("TALLOWBROOK_REEXEC").empty()) {
    runtime::Go("cmd:open-browser", [tlsReady, &stop] {
      tlsReady->Wait();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (!stop.Stopped()) runtime::openBrowser(runtime::AppBaseURL() + "/app/");
    });
  }

  // No tray on this platform: the main flow waits for the stop signal.
  runtime::runTray(stop, runtime::AppBaseURL());

  // Shutdown: the server with a 10-second grace, then the log file, exit 0.
  // The imports running here store their current slice, first, so that they do not run on through
  // the server's grace; the next start goes on from there.
  if (!imports->Stop(std::chrono::seconds(15))) logging::Warn("statement imports still running at shutdown");
  srv->Shutdown(std::chrono::seconds(10));
  serving.join();
  h.Imports = nullptr;
  imports.reset();
  // The routers own writers and counters that use the store (page-view counts flush as they go):
  // they go with the server, and the analytics writer writes its queue, before the store closes.
  srv.reset();
  site = nullptr;
  if (h.Analytics) h.Analytics->Stop();
  h.Monitor.reset();
  for (auto& t : linkLoops) t.join();
  logging::SetHook(nullptr);
  shipper->flush();
  // The scheduled jobs and the background tasks (enrichment, mail, follow-ups) use the store: they
  // finish before it closes.
  if (!crons.Wait(std::chrono::seconds(10)))
    logging::Warn("scheduled jobs still running at shutdown; closing the store under them");
  if (!runtime::WaitForBackgroundTasks(std::chrono::seconds(10)))
    logging::Warn("background tasks still running at shutdown; closing the store under them");
  db.reset();
  middleware::FlushRequestLog();
  logging::Info("stopped");
  // An applied update: the new executable takes over this process once nothing holds the port,
  // the database or the log file. Asked to stop by a signal, the process stops; the new
  // executable, already in place, runs at the next start.
  if (updater && updater->RestartPending() && signalled.load())
    logging::Info("updater: stopped by a signal; the new version runs at the next start");
  if (updater && updater->RestartPending() && !signalled.load()) {
    logging::Info("restarting into the new version");
    logging::SetFile(nullptr);
    if (logFile) std::fclose(logFile);
    updater->Reexec(argv);
  }
  logging::SetFile(nullptr);
  if (logFile) std::fclose(logFile);
  std::fflush(nullptr);
  std::_Exit(0);
}
