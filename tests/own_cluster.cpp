// A test's own PostgreSQL cluster: initdb, start, crash-restart, a streaming replica.
#include "own_cluster.h"

#include <signal.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "instance.h"
#include "store/postgres/migrate.h"

namespace tbtest {
namespace {

// Drives the PostgreSQL server programs through shell commands to run a throwaway primary and at
// most one replica, with their files in one temporary folder. The constructor makes and starts the
// primary, then creates the role and the migrated template that NewDatabase copies. A failed setup
// leaves ok_ false, after which CrashRestart, StartReplica and Freeze return false without acting.
// Command output, a migration error and the server logs gather in that folder, where Log reads
// them.
constexpr const char* kBin = "/usr/lib/postgresql/15/bin";
constexpr const char* kAppRole = "tb_app";

// A command line run through the shell, as the postgres user when this process is root, its
// output appended to the cluster's log. True when it exited with status 0.
bool run(const std::string& dir, const std::string& cmd) {
  // The calling shell opens commands.log before runuser switches user, so the log belongs to the
  // test's own user, not to postgres.
  const std::string line =
      fmt::format("{}{} >>{}/commands.log 2>&1", getuid() == 0 ? "runuser -u postgres -- " : "", cmd, dir);
  return std::system(line.c_str()) == 0;
}

std::string pgCtl(const std::string& dir, const std::string& data, int port, const std::string& what) {
  // With -w the call returns only once the server answers or 60 seconds pass. The log is named
  // after the data folder (replica2 writes replica2.log), which Log relies on.
  return fmt::format(
      "{}/pg_ctl -D {}/{} -l {}/{}.log -w -t 60 -o \"-p {} -k {} -c listen_addresses=127.0.0.1 -c fsync=off "
      "-c max_connections=100\" {}",
      kBin, dir, data, dir, data, port, dir, what);
}

}  // namespace

OwnCluster::OwnCluster() {
  dir_ = TempDir("tb-own-pg");
  // The server programs refuse to run as root, so a root test hands the folder to the user that
  // run switches to.
  if (getuid() == 0 && std::system(fmt::format("chown postgres:postgres {}", dir_).c_str()) != 0) return;
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
  if (!run(dir_, fmt::format("{}/initdb -D {}/data -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 -N", kBin, dir_)))
    return;
  // Replication connections from loopback (initdb's own lines allow them for "all" users already).
  for (int attempt = 0; attempt < 5 && !ok_; ++attempt) {
    // A port found free can be taken before the server binds it, so each retry picks another.
    port_ = FreePort();
    ok_ = run(dir_, pgCtl(dir_, "data", port_, "start"));
  }
  if (!ok_) return;
  // Two calls, because CREATE DATABASE cannot run in the single transaction psql makes of several
  // statements in one -c.
  ok_ = psql(fmt::format("CREATE ROLE {} LOGIN", kAppRole)) &&
        psql(fmt::format("CREATE DATABASE app_template OWNER {}", kAppRole));
  if (!ok_) return;
  try {
    store::MigratePostgres(URL("app_template"));
  } catch (const std::exception& e) {
    ok_ = false;
    WriteFile(dir_ + "/migrate.log", e.what());
  }
}

bool OwnCluster::psql(const std::string& sql) const {
  // The SQL stands in double quotes on a shell line, so callers must pass none that holds double
  // quotes, backticks or dollar signs.
  return run(dir_, fmt::format("{}/psql -h 127.0.0.1 -p {} -U postgres -v ON_ERROR_STOP=1 -c \"{}\" postgres", kBin,
                               port_, sql));
}

void OwnCluster::NewDatabase(const std::string& name) {
  // PostgreSQL refuses to copy a template that has other connections, so nothing may stay
  // connected to app_template.
  if (!psql(fmt::format("CREATE DATABASE {} TEMPLATE app_template OWNER {} STRATEGY FILE_COPY", name, kAppRole)))
    ok_ = false;
}

OwnCluster::~OwnCluster() {
  StopReplica();
  if (port_) run(dir_, fmt::format("{}/pg_ctl -D {}/data -m immediate -w -t 60 stop", kBin, dir_));
}

std::string OwnCluster::URL(const std::string& db) const {
  return fmt::format("postgresql://{}@127.0.0.1:{}/{}", kAppRole, port_, db);
}

// StartReplica picks the port anew, so ask for this URL after each start.
std::string OwnCluster::ReplicaURL(const std::string& db) const {
  return fmt::format("postgresql://{}@127.0.0.1:{}/{}", kAppRole, replicaPort_, db);
}

std::string OwnCluster::AdminURL(const std::string& db) const {
  return fmt::format("postgresql://postgres@127.0.0.1:{}/{}", port_, db);
}

std::string OwnCluster::ReplicaAdminURL(const std::string& db) const {
  return fmt::format("postgresql://postgres@127.0.0.1:{}/{}", replicaPort_, db);
}

bool OwnCluster::CrashRestart() {
  if (!ok_) return false;
  // An immediate stop skips the shutdown checkpoint, so the start below has to recover from the
  // write-ahead log. The port is kept, and URLs handed out earlier still hold.
  run(dir_, fmt::format("{}/pg_ctl -D {}/data -m immediate -w -t 60 stop", kBin, dir_));
  return run(dir_, pgCtl(dir_, "data", port_, "start"));
}

bool OwnCluster::StartReplica(int applyDelayMs) {
  if (!ok_) return false;
  StopReplica();  // one replica at a time
  // Counted before the copy, so a failed attempt also uses up its number and the next
  // pg_basebackup gets a fresh folder.
  const std::string data = fmt::format("replica{}", ++replicas_);
  if (!run(dir_, fmt::format("{}/pg_basebackup -h 127.0.0.1 -p {} -U postgres -D {}/{} -R -X stream", kBin, port_, dir_,
                             data)))
    return false;
  // The inner sh makes the redirection run as the postgres user too. It appends to the file in
  // which -R put the primary's connection settings.
  if (applyDelayMs > 0 &&
      !run(dir_, fmt::format("sh -c \"echo recovery_min_apply_delay = {}ms >> {}/{}/postgresql.auto.conf\"",
                             applyDelayMs, dir_, data)))
    return false;
  for (int attempt = 0; attempt < 5 && !replicaRunning_; ++attempt) {
    replicaPort_ = FreePort();
    replicaRunning_ = run(dir_, pgCtl(dir_, data, replicaPort_, "start"));
  }
  return replicaRunning_;
}

void OwnCluster::StopReplica() {
  if (!replicaRunning_) return;
  const std::string data = fmt::format("{}/replica{}", dir_, replicas_);
  run(dir_, fmt::format("{}/pg_ctl -D {} -m fast -w -t 60 stop", kBin, data));
  // The replica's log lies beside this folder, not in it, so Log can still read it.
  std::filesystem::remove_all(data);
  replicaRunning_ = false;
}

// Thaw a server before stopping it: a process held by SIGSTOP does not act on the shutdown signal
// until it continues.
bool OwnCluster::Freeze(Server which, bool frozen) {
  if (!ok_ || (which == Server::Replica && !replicaRunning_)) return false;
  const std::string data = which == Server::Primary ? dir_ + "/data" : fmt::format("{}/replica{}", dir_, replicas_);
  // The postmaster's process id is the first line of its pid file; the others are its children.
  std::istringstream pidFile(ReadFile(data + "/postmaster.pid"));
  long postmaster = 0;
  pidFile >> postmaster;
  // If no number was read this is 0, and kill would take 0 as the test's own process group.
  if (postmaster <= 1) return false;
  std::vector<pid_t> pids{static_cast<pid_t>(postmaster)};
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // The fourth field of /proc/PID/stat is the parent's id (the second, the name, is in parentheses).
    const std::string stat = ReadFile(entry.path().string() + "/stat");
    // The name may itself hold parentheses, so the last one counts: "71 (a) b) S 70" leaves "S
    // 70", state S and parent 70.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    long parent = 0;
    rest >> state >> parent;
    if (parent == postmaster) pids.push_back(static_cast<pid_t>(std::stol(name)));
  }
  for (pid_t p : pids) ::kill(p, frozen ? SIGSTOP : SIGCONT);
  return true;
}

std::string OwnCluster::Log() const {
  std::string out = ReadFile(dir_ + "/commands.log");
  out += ReadFile(dir_ + "/migrate.log");
  out += ReadFile(dir_ + "/data.log");
  for (int i = 1; i <= replicas_; ++i) out += ReadFile(fmt::format("{}/replica{}.log", dir_, i));
  return out;
}

}  // namespace tbtest
