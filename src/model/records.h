// Shared records filled by SQL scans, with the small rules that several features need.
// The features own most fields; only the fields these rules use are declared here so far.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/accessibility.h"
#include "model/property.h"
#include "model/tenancy.h"  // the tenancy record and its receipt rule

namespace model {

using Instant = std::chrono::system_clock::time_point;

struct Owner {
  std::string ID;
  std::string Email;
  std::string FullName;
  std::string AccountType;  // "landlord", "pm" or "agent"
  bool IsPM() const { return AccountType == "pm"; }
};

struct Viewing {
  std::string ID;
  Instant ScheduledAt{};
  std::string Status;
  // Scheduled after now and not cancelled, completed or a no-show.
  bool IsUpcoming(Instant now) const;
};

struct PMComplianceItem {
  std::string ID;
  std::string Title;
  std::string Category;
  std::optional<Instant> ExpiryDate;
  int ReminderDays = 0;
  // "pm.compliance.cat_" and the category for insurance, membership, registration and
  // qualification; "pm.compliance.cat_other" for any other.
  std::string CategoryI18nKey() const;
  // "" without an expiry date, "expired" when it is past, else "ok" when more whole days than
  // ReminderDays are left and "warning" when not.
  std::string ExpiryWarning(Instant now) const;
};

// The compliance items a property manager starts with, in order.
struct ComplianceItemDefault {
  std::string_view Title;
  std::string_view Category;
};
std::vector<ComplianceItemDefault> DefaultComplianceItems();

struct TrustLedgerEntry {
  std::string ID;
  std::string EntryType;
  std::int64_t AmountCents = 0;
  std::string EntryTypeI18nKey() const { return "pm.trust.type_" + EntryType; }
  // Fees, refunds, expenses and disbursements leave the trust account; receipts and adjustments enter it.
  bool IsDebit() const;
};

}  // namespace model
