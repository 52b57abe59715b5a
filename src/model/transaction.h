// The money ledger's records as the pages see them: one ledger row, and one row of a tenancy
// picker.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "store/store.h"

namespace model {

// One row of transactions: the 16 columns of the ledger's column list, in that order. Amounts are
// signed cents, money received positive.
struct Transaction {
  std::string ID;
  std::string OwnerID;
  std::optional<std::string> ProviderID;
  std::optional<std::string> ProviderHash;
  std::optional<std::string> AccountID;
  std::string TxnDate;  // "YYYY-MM-DD"
  std::string Description;
  std::int32_t AmountCents = 0;
  std::string TxnType;  // "CREDIT", "DEBIT" or a feed's own word
  std::optional<std::string> MetaParticulars;
  std::optional<std::string> MetaCode;
  std::optional<std::string> MetaReference;
  std::string MatchStatus;  // "unmatched", "matched", "ignored" or "expense"
  std::optional<std::string> ExpensePropertyID;
  std::optional<std::string> ExpenseCategory;
  store::TimePoint CreatedAt{};
};

// One current tenancy of a picker: its property as "address_line1, city", the primary tenant and
// the rent in force today (0 and "weekly" when none).
struct TenancyOption {
  std::string ID;
  std::string PropertyAddress;
  std::string TenantName;
  std::int32_t WeeklyRentCents = 0;
  std::string PaymentFrequency = "weekly";
  std::int64_t RentCentsPerPeriod = 0;  // the same rent per period as set; 0 when not recorded
};

}  // namespace model
