// The ledger's follow-ups of a recorded rent payment.
#include "handler/ledger/payment_follow_ups.h"

#include "handler/ledger/receipts.h"
#include "handler/ledger/tenant_links.h"
#include "handler/reminders/auto_reminders.h"

namespace handler {

// Each override passes its arguments with the stored handler to a free function that does the
// work; the object keeps only a reference, so the Handler must outlive it.
void LedgerFollowUps::SendAutoReceipt(const std::string& ownerID, const std::string& txnID) {
  maybeSendAutoReceipt(h_, ownerID, txnID);
}

void LedgerFollowUps::SendPaymentNotification(const std::string& ownerID, const std::string& tenancyID,
                                              std::int64_t cents, const std::string& locale) {
  // The namespace is needed: unqualified, the name would find this member, which hides the free
  // function.
  handler::SendPaymentNotification(h_, ownerID, tenancyID, cents, locale);
}

void LedgerFollowUps::DismissOverdueReminders(const std::string& ownerID, const std::string& tenancyID) {
  dismissOverdueReminders(h_, ownerID, tenancyID);
}

}  // namespace handler
