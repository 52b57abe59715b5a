// Health and key-set endpoints: GET /healthz and GET /.well-known/jwks.json.
#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// Readiness, GET /healthz: answers from the monitor's latest results when the Handler has one (no
// database work per request), else runs the checks for this request. 200 while the node can serve
// its database's pages, 503 when its database cannot be reached; a failed object storage, read
// replica or mail server is reported in the body ("status" "degraded", the names in "degraded")
// and leaves it 200.
void Health(Handler& h, http::Request& req, http::Response& res);
// Liveness, GET /healthz/live: 200 while the process serves requests, whatever its dependencies.
void Live(Handler& h, http::Request& req, http::Response& res);

// Runs the health checks once at construction, then on a thread of its own every interval (every
// retry while a check fails, so a recovery shows soon). Stops and joins when destroyed: destroy it
// before the collaborators it checks.
class HealthMonitor {
 public:
  explicit HealthMonitor(Handler& h, std::chrono::milliseconds interval = std::chrono::seconds(2),
                         std::chrono::milliseconds retry = std::chrono::milliseconds(250));
  ~HealthMonitor();
  HealthMonitor(const HealthMonitor&) = delete;
  HealthMonitor& operator=(const HealthMonitor&) = delete;
  // Writes the latest results as the /healthz answer; once the node is draining, 503 with
  // "status" "draining" and "ready" false.
  void Answer(http::Response& res) const;
  // The node is stopping: readiness answers 503 "draining" from now on, whatever the checks find.
  void Drain();
  // The dependencies the latest results found degraded ("s3", "read_pool", ...).
  std::vector<std::string> Degraded() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread loop_;
};
void JWKS(Handler& h, http::Request& req, http::Response& res);

// The schema version in use: PostgreSQL's schema_migrations, else SQLite's schema_version,
// else the build's required migration number.
long long currentSchemaVersion(Handler& h);
// The build's required migration number: the decimal value of its digits.
long long requiredMigration();
// Dials the SMTP server, reads its greeting, upgrades with STARTTLS when offered (certificate
// verified), and quits. Returns the failure's message, or nothing when the server answered.
std::optional<std::string> checkSMTP(const std::string& host, const std::string& port);
// HEADs the bucket's address (virtual-hosted at AWS, or endpoint/bucket) within 3 seconds; only a
// 404 or no answer fails ("bucket not found (404)", or the transport's message).
std::optional<std::string> checkS3(const std::string& bucket, const std::string& region,
                                   const std::string& endpoint = {});
// The key-set document for a PEM private key (or a path to one); nothing when unusable.
std::optional<std::string> buildJWKS(const std::string& source, const std::string& keyID);

}  // namespace handler
