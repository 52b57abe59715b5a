// The accounting-service collaborator of the Handler: pushes contacts, rent payments and expenses
// to the owner's connected accounting organisation. Null on the Handler until an accounting service is configured, and
// then nothing is sent.
#pragma once
#include <cstdint>
#include <string>

namespace handler {

class AccountingSync {
 public:
  virtual ~AccountingSync() = default;
  // Creates or verifies the tenant's contact and remembers its id on the tenant. Runs as
  // background work: failures are logged by the implementation, never thrown.
  virtual void SyncTenantContact(const std::string& ownerID, const std::string& tenantID, const std::string& name,
                                 const std::string& email) = 0;
  // Pushes one rent payment (the ledger transaction, matched to the tenancy; cents above 0, date
  // "YYYY-MM-DD") as a receivable invoice, at most once per transaction. Background work:
  // failures are logged by the implementation, never thrown. Nothing happens without a valid
  // connection.
  virtual void PushRentPayment(const std::string& ownerID, const std::string& tenancyID,
                               const std::string& transactionID, std::int64_t cents, const std::string& date) = 0;
  // Pushes one expense (cents above 0, date "YYYY-MM-DD") as a payable bill, at most once per
  // owner and key: the key is claimed before sending and released when the bill is refused, so a
  // later call with the same key may try again. The caller names the key: the expense id, or
  // "maint:<request id>" for a maintenance request's cost. Background work: failures are logged by the
  // implementation, never thrown. Nothing happens without a valid connection.
  virtual void PushExpense(const std::string& ownerID, const std::string& propertyID, const std::string& description,
                           const std::string& category, std::int64_t cents, const std::string& date, bool gstInclusive,
                           const std::string& key) = 0;
};

}  // namespace handler
