// The console's tools of the test environment: the seed operator put back as it was made, and the
// test database replaced by the newest dump of the folder TEST_DB_DUMP_DIR names (a PostgreSQL
// custom-format dump, or a SQLite backup file for a test node on SQLite).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "auth/admin_sessions.h"
#include "auth/input_rules.h"
#include "handler/auth/passwords.h"
#include "handler/overlord/console.h"
#include "http/url.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/migrations/migrate.h"
#include "store/postgres/migrate.h"
#include "store/sqlite/sqlite_store.h"
#include "store/store.h"

extern char** environ;

namespace handler {
namespace {

namespace fs = std::filesystem;

// The newest regular file of the folder (by its modification time, the name breaking ties), not
// counting hidden files; nothing when there is none.
std::optional<fs::path> newestDump(const fs::path& dir) {
  std::optional<fs::path> best;
  fs::file_time_type bestAt{};
  for (const auto& e : fs::directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().filename().string().starts_with(".")) continue;
    const auto at = e.last_write_time();
    if (!best || at > bestAt || (at == bestAt && e.path().filename() > best->filename())) {
      best = e.path();
      bestAt = at;
    }
  }
  return best;
}

// The file's first bytes (fewer when it is shorter).
std::string headOf(const fs::path& file, size_t n) {
  std::ifstream in(file, std::ios::binary);
  std::string out(n, '\0');
  in.read(out.data(), static_cast<std::streamsize>(n));
  out.resize(static_cast<size_t>(in.gcount()));
  return out;
}

// The SQLite backup file copied over the node's database through SQLite's backup interface, on
// the writer (no scope runs meanwhile), in one write of the database; then the migrations the
// file lacks, and every connection's statements and readers made again for the new schema.
void restoreSQLite(store::SQLiteStore& db, const fs::path& file) {
  if (headOf(file, 16) != std::string("SQLite format 3\0", 16))
    throw std::runtime_error(file.filename().string() + " is not a SQLite database file");
  db.WithRawDB([&](sqlite3* dst) {
    sqlite3* src = nullptr;
    if (sqlite3_open_v2(file.c_str(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      const std::string why = src ? sqlite3_errmsg(src) : "out of memory";
      sqlite3_close(src);
      throw std::runtime_error("open " + file.filename().string() + ": " + why);
    }
    sqlite3_busy_timeout(src, 10000);
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
    if (!b) {
      const std::string why = sqlite3_errmsg(dst);
      sqlite3_close(src);
      throw std::runtime_error("backup: " + why);
    }
    const int step = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    const std::string why = step == SQLITE_DONE ? "" : sqlite3_errmsg(dst);
    sqlite3_close(src);
    if (step != SQLITE_DONE) throw std::runtime_error("restore: " + why);
    migrations::Migrate(dst);
  });
  db.ResetStatements();
  db.ReopenReaders();
}

// How long pg_restore may take before it is stopped (the restore is one transaction, so a
// stopped one changes nothing), and how long it waits for a table another connection holds.
constexpr auto kRestoreDeadline = std::chrono::minutes(10);
constexpr const char* kRestoreLockTimeout = "-c lock_timeout=30s -c statement_timeout=0";

// The URL without its password, and the password (percent-decoded) for the child's PGPASSWORD,
// so that it is not on a command line others can read.
std::pair<std::string, std::string> splitPassword(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return {url, ""};
  const size_t from = scheme + 3;
  const size_t end = url.find_first_of("/?", from);
  const size_t at = url.rfind('@', end == std::string::npos ? url.size() : end);
  if (at == std::string::npos || at < from) return {url, ""};
  const size_t colon = url.find(':', from);
  if (colon == std::string::npos || colon > at) return {url, ""};
  const std::string password = http::Unescape(url.substr(colon + 1, at - colon - 1), false).value_or("");
  return {url.substr(0, colon) + url.substr(at), password};
}

// Waits for the child until the deadline (a pidfd turns readable when it exits), then reaps it;
// false (the child killed and reaped) when the deadline passed first.
bool waitChild(pid_t pid, int& status, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool exited = false;
  if (fd >= 0) {
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd, POLLIN, 0};
      const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
      if (r > 0) {
        exited = true;
        break;
      }
      if (r < 0 && errno != EINTR) break;
    }
    ::close(fd);
  } else {
    // A kernel without pidfds: the child's state is looked at every 50 ms.
    while (std::chrono::steady_clock::now() < deadline) {
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) return true;
      if (done < 0 && errno != EINTR) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  if (!exited) ::kill(pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return exited;
}

// The custom-format dump restored into the node's database by pg_restore, in one transaction
// (objects of the dump dropped first, owners and grants left as the application role has them);
// then the migrations the dump lacks. Throws with the tool's last words when it fails.
void restorePostgres(const std::string& url, const fs::path& file) {
  if (headOf(file, 5) != "PGDMP")
    throw std::runtime_error(file.filename().string() + " is not a PostgreSQL custom-format dump");
  const auto [target, password] = splitPassword(url);
  const fs::path errors = fs::temp_directory_path() / ("tb-restore-" + runtime::New() + ".log");
  std::vector<std::string> args = {"pg_restore", "--single-transaction", "--clean",  "--if-exists",
                                   "--no-owner", "--no-privileges",      "--dbname", target,
                                   file.string()};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    if (!v.starts_with("PGPASSWORD=") && !v.starts_with("PGOPTIONS=")) env.emplace_back(v);
  }
  if (!password.empty()) env.push_back("PGPASSWORD=" + password);
  env.push_back(std::string("PGOPTIONS=") + kRestoreLockTimeout);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "pg_restore", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::error_code ignored;
    fs::remove(errors, ignored);
    throw std::runtime_error(std::string("pg_restore could not be started: ") + std::strerror(spawned));
  }
  int status = 0;
  const bool timedOut = !waitChild(pid, status, kRestoreDeadline);
  std::string said;
  {
    std::ifstream in(errors);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) said = line;
  }
  std::error_code ignored;
  fs::remove(errors, ignored);
  if (timedOut) throw std::runtime_error("pg_restore stopped after 10 minutes");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("pg_restore failed" + (said.empty() ? std::string() : ": " + said));
  store::MigratePostgres(url);
}

}  // namespace

void TestingResetSeedAccount(Handler& h, http::Request&, http::Response& res) {
  const std::string& email = h.cfg().OverlordSeedEmail;
  const std::string& password = h.cfg().OverlordSeedPassword;
  if (email.empty() || password.empty()) {
    res.Error("OVERLORD_SEED_EMAIL and OVERLORD_SEED_PASSWORD are not both set", 409);
    return;
  }
  if (auto why = auth::validatePassword(password)) {
    res.Error("seed password: " + *why, 409);
    return;
  }
  try {
    const std::string hash = hashPassword(password);
    h.DB->WithAdmin([&](store::Querier& q) {
      // The seed operator's password as set, no second factor (the next sign-in enrols one), no
      // lock; every session and every address's count of wrong passwords ends with it.
      std::string id;
      if (!q.QueryRow(
                "UPDATE admin_users SET password_hash = $2, totp_enabled = false, totp_secret = '', "
                "totp_pending_secret = '', totp_pending_at = NULL, totp_last_step = NULL, totp_failed_attempts = 0, "
                "login_locked_until = NULL WHERE email = $1 RETURNING id::text",
                {email, hash})
               .TryScan(id)) {
        id = runtime::New();
        q.Exec(
            "INSERT INTO admin_users (id, email, password_hash, full_name, is_superadmin) "
            "VALUES ($1::uuid, $2, $3, $2, true)",
            {id, email, hash});
      }
      auth::EndAllAdminSessions(q, id);
      q.Exec("DELETE FROM admin_login_failures WHERE admin_id = $1::uuid", {id});
    });
  } catch (const std::exception& e) {
    logging::Error("TestingResetSeedAccount: not reset", {{"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  logging::Info("TestingResetSeedAccount: seed operator reset", {{"email", email}});
  res.status = 204;
}

void OverlordRefreshTestDB(Handler& h, http::Request& req, http::Response& res) {
  if (h.cfg().AppEnv != "test") {
    res.Error("only available in test environment", 403);
    return;
  }
  // Each outcome is recorded (a restore in the database it restored) and shown on the dashboard.
  const std::string adminID = req.ctx.adminID;
  auto finish = [&](std::string_view param, const std::string& text, AuditDetails details) {
    auditLog(h, req, adminID, "refresh_test_db", "database", "", std::move(details));
    consoleRedirectFlash(res, "/overlord/", param, text);
  };
  const std::string& dir = h.cfg().TestDBDumpDir;
  if (dir.empty()) return finish("flashErr", "TEST_DB_DUMP_DIR is not set", {{"error", "no dump folder"}});
  std::optional<fs::path> dump;
  try {
    dump = newestDump(dir);
  } catch (const std::exception& e) {
    logging::Error("OverlordRefreshTestDB: folder", {{"dir", dir}, {"err", e.what()}});
    return finish("flashErr", "The dump folder " + dir + " cannot be read", {{"error", e.what()}});
  }
  if (!dump) return finish("flashErr", "No dump in " + dir, {{"error", "no dump"}});
  const std::string name = dump->filename().string();
  try {
    if (auto* lite = dynamic_cast<store::SQLiteStore*>(h.DB)) restoreSQLite(*lite, *dump);
    else restorePostgres(h.cfg().DatabaseURL, *dump);
  } catch (const std::exception& e) {
    logging::Error("OverlordRefreshTestDB: restore failed", {{"file", dump->string()}, {"err", e.what()}});
    return finish("flashErr", std::string("Restore failed: ") + e.what(), {{"file", name}, {"error", e.what()}});
  }
  logging::Info("OverlordRefreshTestDB: restored", {{"file", dump->string()}, {"admin_id", adminID}});
  if (!h.cfg().OverlordSeedEmail.empty() && !h.cfg().OverlordSeedPassword.empty()) {
    try {
      EnsureFirstAdmin(*h.DB, h.cfg().OverlordSeedEmail, h.cfg().OverlordSeedPassword);
    } catch (const std::exception& e) {
      logging::Error("OverlordRefreshTestDB: EnsureFirstAdmin failed", {{"err", e.what()}});
    }
  }
  finish("flash", "Test database restored from " + name, {{"file", name}});
}

}  // namespace handler
