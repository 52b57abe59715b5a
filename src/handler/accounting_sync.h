// The accounting-service collaborator of the Handler: pushes contacts to the owner's connected
// accounting organisation. Null on the Handler until an accounting service is configured, and
// then nothing is sent.
#pragma once
#include <string>

namespace handler {

class AccountingSync {
 public:
  virtual ~AccountingSync() = default;
  // Creates or verifies the tenant's contact and remembers its id on the tenant. Runs as
  // background work: failures are logged by the implementation, never thrown.
  virtual void SyncTenantContact(const std::string& ownerID, const std::string& tenantID, const std::string& name,
                                 const std::string& email) = 0;
};

}  // namespace handler
