// A PostgreSQL 15 cluster of the test process's own, for what the shared cluster of a test run
// must never see: a crash and restart, a streaming replica stopped. Made under a temporary folder
// on free loopback ports (as the postgres user when the test runs as root), stopped when it goes.
#pragma once
#include <string>

namespace tbtest {

class OwnCluster {
 public:
  // initdb and start; the application role and a template database migrated to the newest
  // version are made (once: tests share the cluster and copy the template).
  OwnCluster();
  ~OwnCluster();
  OwnCluster(const OwnCluster&) = delete;
  OwnCluster& operator=(const OwnCluster&) = delete;

  // A new database copied from the migrated template, owned by the application role.
  void NewDatabase(const std::string& name);
  // The application role's URL of a database on the primary, and of the same database on the
  // replica; the superuser's of both.
  std::string URL(const std::string& db) const;
  std::string ReplicaURL(const std::string& db) const;
  std::string AdminURL(const std::string& db) const;
  std::string ReplicaAdminURL(const std::string& db) const;

  // The primary killed (immediate shutdown, as a crash) and started again; returns once it
  // accepts connections. False when it did not come back.
  bool CrashRestart();
  // A streaming replica of the primary (pg_basebackup), started in place of one running before.
  // With applyDelayMs it applies
  // what it receives that much later (recovery_min_apply_delay): a replica that lags. False on
  // failure.
  bool StartReplica(int applyDelayMs = 0);
  // Stops the replica and removes its files.
  void StopReplica();
  // Freezes (SIGSTOP) or thaws (SIGCONT) every process of this cluster's primary, or of its
  // replica: a storage freeze, where the host still answers TCP but the server never answers.
  // False when the processes were not found.
  enum class Server { Primary, Replica };
  bool Freeze(Server which, bool frozen);

  // What the cluster's commands wrote, for a failure message.
  std::string Log() const;

 private:
  bool psql(const std::string& sql) const;
  std::string dir_;
  int port_ = 0;
  int replicaPort_ = 0;
  bool replicaRunning_ = false;
  bool ok_ = false;
  int replicas_ = 0;  // replicas made so far (each in a folder of its own)
};

}  // namespace tbtest
