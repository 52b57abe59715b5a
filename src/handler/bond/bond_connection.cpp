// The owner's bond-service connection.
#include "handler/bond/bond_connection.h"

#include <chrono>
#include <optional>
#include <string>

#include "runtime/log.h"
#include "store/store.h"

namespace handler {

bool hasValidBondConnection(Handler& h, std::string_view ownerID) {
  std::optional<runtime::TimePoint> expires;
  std::optional<std::string> status;
  try {
    bool found = false;
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
      found = q.QueryRow("SELECT token_expires_at, token_status FROM bond_connections WHERE owner_id = $1::uuid",
                         {q.OwnerID()})
                  .TryScan(expires, status);
    });
    if (!found) return false;
  } catch (const std::exception& e) {
    logging::Warn("hasValidBondConnection: read failed", {{"err", e.what()}});
    return false;
  }
  if (status && *status == "EXPIRED") return false;
  return expires && *expires > h.clock().Now() + std::chrono::minutes{5};
}

}  // namespace handler
