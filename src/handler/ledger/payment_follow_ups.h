// The ledger's follow-ups of a recorded rent payment (the Handler's FollowUps): the automatic rent
// receipt and the payment notice. The callers run them on the background pool after their commit.
#pragma once
#include "handler/handler.h"
#include "handler/payment_follow_ups.h"

namespace handler {

class LedgerFollowUps final : public PaymentFollowUps {
 public:
  explicit LedgerFollowUps(Handler& h) : h_(h) {}
  void SendAutoReceipt(const std::string& ownerID, const std::string& txnID) override;
  void SendPaymentNotification(const std::string& ownerID, const std::string& tenancyID, std::int64_t cents,
                               const std::string& locale) override;
  // Completes the tenancy's open rent-overdue stage reminders once nothing is owed (the morning
  // arrears job files them).
  void DismissOverdueReminders(const std::string& ownerID, const std::string& tenancyID) override;

 private:
  Handler& h_;
};

}  // namespace handler
