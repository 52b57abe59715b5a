// Rules of the shared records.
#include "model/records.h"

#include <cmath>

namespace model {

// A viewing scheduled exactly at now is not upcoming. The status test is an exclusion list, so an
// empty or unknown status passes.
bool Viewing::IsUpcoming(Instant now) const {
  return ScheduledAt > now && Status != "cancelled" && Status != "completed" && Status != "no_show";
}

std::string PMComplianceItem::CategoryI18nKey() const {
  // The match is exact, so other spellings and the empty category fall through to the shared key.
  if (Category == "insurance" || Category == "membership" || Category == "registration" ||
      Category == "qualification") {
    return "pm.compliance.cat_" + Category;
  }
  return "pm.compliance.cat_other";
}

std::string PMComplianceItem::ExpiryWarning(Instant now) const {
  if (!ExpiryDate) return "";
  // An expiry equal to now is not yet past; it goes on with 0 days left.
  if (*ExpiryDate < now) return "expired";
  double hours = std::chrono::duration<double, std::ratio<3600>>(*ExpiryDate - now).count();
  // Part of a day is dropped: 30 days and 23 hours are 743 hours, which give 30, so with
  // ReminderDays 30 the answer is still "warning".
  auto days = static_cast<long long>(std::trunc(hours / 24));
  return days > ReminderDays ? "ok" : "warning";
}

std::vector<ComplianceItemDefault> DefaultComplianceItems() {
  return {
      {"NZQA Level 4 Certificate in Residential Property Management", "qualification"},
      {"Professional Indemnity Insurance", "insurance"},
      {"Public Liability Insurance", "insurance"},
      {"REINZ / Property Management Industry Association membership", "membership"},
      {"REA licence (if also doing sales/commercial leasing)", "registration"},
      {"Privacy Act 2020 compliance training", "qualification"},
      {"Fit and proper person declaration", "registration"},
  };
}

bool TrustLedgerEntry::IsDebit() const {
  return EntryType == "fee" || EntryType == "refund" || EntryType == "expense" || EntryType == "disbursement";
}

}  // namespace model
