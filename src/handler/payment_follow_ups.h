// The rent-payment follow-ups collaborator of the Handler: the tenant's receipt, the payment
// notice and the clean-up of overdue reminders once a payment is recorded. Null on the Handler
// until receipts and reminders are configured, and then nothing is sent or claimed.
#pragma once
#include <cstdint>
#include <string>

namespace handler {

class PaymentFollowUps {
 public:
  virtual ~PaymentFollowUps() = default;
  // The automatic rent receipt of a matched credit, by the tenancy's receipt preference.
  // Background work: failures are logged, never thrown.
  virtual void SendAutoReceipt(const std::string& ownerID, const std::string& txnID) = 0;
  // Tells the tenant a rent payment of the amount arrived, in the given locale. Background work.
  virtual void SendPaymentNotification(const std::string& ownerID, const std::string& tenancyID, std::int64_t cents,
                                       const std::string& locale) = 0;
  // Completes the tenancy's open overdue reminders when nothing is owed any more. Runs before the
  // answer; failures are logged, never thrown.
  virtual void DismissOverdueReminders(const std::string& ownerID, const std::string& tenancyID) = 0;
};

}  // namespace handler
