// The rent receipt of one payment: its record, the receipt numbers, the weeks-covered wording, the
// two date forms, and the one-page PDF drawn with the letter builder.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pdf {

// One payment and what it paid for, as the receipt page, the PDF and the receipt mail read it.
struct RentReceiptData {
  std::string TxnID;
  std::string TxnDate;  // "YYYY-MM-DD"
  std::string Description;
  std::int32_t AmountCents = 0;
  std::string MetaParticulars;
  std::string MetaCode;
  std::string MetaReference;
  std::string MatchStatus;
  // Empty, or absent, when the payment is not matched to a tenancy.
  std::string TenancyID;
  // The property's whole address as letters write it (model::PostalAddressSQL): "Flat 2, 14 Kauri
  // Street, Ponsonby, Auckland 1011".
  std::string PropertyAddress;
  std::string TenancyStart;
  // The property's country and state (its jurisdiction's date is the receipt's); empty when unmatched.
  std::string PropertyCountry;
  std::string PropertyState;
  std::optional<std::int32_t> WeeklyRentCents;  // the property's rent in force on the payment date
  // The same rent as set, per period of PaymentFrequency ("weekly" when empty); absent: the weekly rent.
  std::optional<std::int32_t> RentCentsPerPeriod;
  std::string PaymentFrequency;
  std::optional<std::string> TenantNames;  // every tenant of the tenancy, by name, ", "-joined
  std::string TenantEmail;                 // one tenant's address
  std::string LandlordName;
  std::string LandlordEmail;
  std::string LandlordPhone;
  std::string LandlordCompany;
};

// The receipt's one number, on its page, in its PDF and in its mail: "RR-" and the first 8 characters
// of the id (the whole id when shorter).
std::string receiptNumber(std::string_view id);

// The weeks of rent the amount covers in words: "1 week", "2 weeks", "4 weeks" within 0.1 of those,
// else "%.1f weeks"; empty without a positive rent and amount.
std::string weeksApprox(std::int32_t amountCents, std::optional<std::int32_t> weeklyRent);
// The same for the periods of a monthly ("1 month", "2 months", "1.5 months") or fortnightly
// ("1 fortnight", ...) rent; any other frequency counts weeks as weeksApprox does.
std::string periodsApprox(std::int32_t amountCents, std::optional<std::int32_t> rentPerPeriod,
                          std::string_view frequency);

// The receipt's rent line: its label ("Weekly rent", "Fortnightly rent", "Monthly rent"), the
// amount per period as set (the weekly rent when none is recorded) and the period's word ("week",
// "fortnight", "month"). Nothing when the receipt has no rent.
struct ReceiptRent {
  std::string label;
  std::int32_t cents = 0;
  std::string per;
};
std::optional<ReceiptRent> receiptRent(const RentReceiptData& d);

// A "YYYY-MM-DD" date as it is (validated), and as "5 March 2025"; other text unchanged.
std::string fmtDateForFile(std::string_view d);
std::string fmtDateDisplay(std::string_view d);

// The one-page A4 receipt (always English): title, receipt number and date, received from,
// property, amount, description, weekly rent, the landlord's company and signature line, and the
// footer naming footerDomain with the generation date today ("YYYY-MM-DD"). Empty bytes when the
// drawing library failed.
std::string buildReceiptPDF(RentReceiptData d, std::string_view footerDomain, std::string_view today);

}  // namespace pdf
