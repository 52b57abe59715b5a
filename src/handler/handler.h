// The Handler: the one object every page handler, JSON endpoint and background job hangs off.
// It holds the long-lived collaborators; a null collaborator means "not configured" and the
// feature answers as it says (often 503). Filled during start-up, only read afterwards.
#pragma once
#include <functional>
#include <string>

#include "runtime/config.h"

namespace store {
class Store;
}
namespace runtime {
class Signer;
}

namespace handler {

struct Handler {
  store::Store* DB = nullptr;       // the database with its access scopes
  store::Store* CloudDB = nullptr;  // the cloud edition's PostgreSQL store itself (health, imports)
  const runtime::Config* Cfg = nullptr;
  runtime::Signer* Signer = nullptr;  // document signatures; set when the signing key loads
  std::string MachinePrivKey;         // 64-byte Ed25519 key of the instance
  std::string DataDir;
  std::function<void()> StopServer;                      // asks the whole process to stop
  std::function<void(const std::string&)> TrackUsage;    // counts one use of a feature key

  const runtime::Config& cfg() const { return *Cfg; }
};

}  // namespace handler
