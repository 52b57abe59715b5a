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
  // Nothing yet: no job raises rent-overdue reminders so far; the reminders job that will raise
  // them completes them here.
  void DismissOverdueReminders(const std::string& ownerID, const std::string& tenancyID) override;

 private:
  Handler& h_;
};

}  // namespace handler
