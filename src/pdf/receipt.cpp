// The rent receipt's formatters and PDF.
#include "pdf/receipt.h"
#include "runtime/month_names.h"

#include <fmt/format.h>

#include <array>
#include <cctype>

#include "model/money_format.h"
#include "pdf/letter.h"

namespace pdf {
namespace {

struct Ymd {
  int y = 0, m = 0, d = 0;
};

// An empty view passes, so the caller must fix the length first, as parseDate does. The cast
// matters because std::isdigit is undefined for negative values, which a plain char above 0x7F may
// be.
bool digits(std::string_view s) {
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Only the exact ten-character form passes. Digits are tested before std::stoi runs, so it cannot
// throw here, and signs or spaces that it would accept are refused.
std::optional<Ymd> parseDate(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  if (!digits(s.substr(0, 4)) || !digits(s.substr(5, 2)) || !digits(s.substr(8, 2))) return std::nullopt;
  Ymd r{std::stoi(std::string(s.substr(0, 4))), std::stoi(std::string(s.substr(5, 2))),
        std::stoi(std::string(s.substr(8, 2)))};
  // February has 29 days here so that the leap-year test below can settle it: 2024-02-29 stays,
  // while 2025-02-29 and 1900-02-29 go.
  static constexpr std::array<int, 12> kDays{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month's range is tested first, which keeps the index into kDays within 0 to 11.
  if (r.m < 1 || r.m > 12 || r.d < 1 || r.d > kDays[r.m - 1]) return std::nullopt;
  const bool leap = (r.y % 4 == 0 && r.y % 100 != 0) || r.y % 400 == 0;
  if (r.m == 2 && r.d == 29 && !leap) return std::nullopt;
  return r;
}

std::string prefixed(std::string_view prefix, std::string_view id) {
  return std::string(prefix) + std::string(id.substr(0, 8));
}

}  // namespace

std::string receiptNumber(std::string_view id) { return prefixed("RR-", id); }

std::string weeksApprox(std::int32_t amountCents, std::optional<std::int32_t> weeklyRent) {
  return periodsApprox(amountCents, weeklyRent, "weekly");
}

std::string periodsApprox(std::int32_t amountCents, std::optional<std::int32_t> rentPerPeriod,
                          std::string_view frequency) {
  // Besides giving empty text for meaningless sums, this guards the division below against a
  // missing or zero rent.
  if (!rentPerPeriod || *rentPerPeriod <= 0 || amountCents <= 0) return "";
  const char* unit = frequency == "monthly" ? "month" : frequency == "fortnightly" ? "fortnight" : "week";
  const double n = static_cast<double>(amountCents) / static_cast<double>(*rentPerPeriod);
  // The bands include their ends: 44000 over 40000 is 1.1 and reads "1 week", 44400 gives 1.11 and
  // reads "1.1 weeks". Three has no band, so 120000 reads "3.0 weeks".
  if (n >= 0.9 && n <= 1.1) return fmt::format("1 {}", unit);
  if (n >= 1.9 && n <= 2.1) return fmt::format("2 {}s", unit);
  if (n >= 3.9 && n <= 4.1) return fmt::format("4 {}s", unit);
  return fmt::format("{:.1f} {}s", n, unit);
}

std::optional<ReceiptRent> receiptRent(const RentReceiptData& d) {
  // The weekly rent decides whether there is a rent line at all, even when an amount per period is
  // set.
  if (!d.WeeklyRentCents) return std::nullopt;
  if (d.RentCentsPerPeriod && *d.RentCentsPerPeriod > 0) {
    if (d.PaymentFrequency == "monthly") return ReceiptRent{"Monthly rent", *d.RentCentsPerPeriod, "month"};
    if (d.PaymentFrequency == "fortnightly") return ReceiptRent{"Fortnightly rent", *d.RentCentsPerPeriod, "fortnight"};
  }
  // Weekly, empty and unknown frequencies end here, as does a missing or non-positive amount per
  // period; the sum is then WeeklyRentCents, not RentCentsPerPeriod.
  return ReceiptRent{"Weekly rent", *d.WeeklyRentCents, "week"};
}

std::string fmtDateForFile(std::string_view d) {
  auto p = parseDate(d);
  if (!p) return std::string(d);
  return fmt::format("{:04d}-{:02d}-{:02d}", p->y, p->m, p->d);
}

std::string fmtDateDisplay(std::string_view d) {
  auto p = parseDate(d);
  if (!p) return std::string(d);
  return fmt::format("{} {} {}", p->d, runtime::monthName(p->m), p->y);
}

std::string buildReceiptPDF(RentReceiptData d, std::string_view footerDomain, std::string_view today) {
  auto pdf = newLetterPDF({.footerDomain = std::string(footerDomain), .today = std::string(today)});
  pdf->title("RENT RECEIPT");
  pdf->setFont(Font::Sans, 10);
  pdf->setTextColor(0, 0, 0);
  pdf->cell(0, 5, "Receipt #: " + receiptNumber(d.TxnID), Align::Right, true);
  pdf->cell(0, 5, "Date: " + fmtDateDisplay(d.TxnDate), Align::Right, true);
  pdf->ln(6);

  // Tenant names may be absent or present but empty; both leave the line out.
  if (d.TenantNames && !d.TenantNames->empty()) pdf->field("Received from", *d.TenantNames);
  pdf->field("Property", d.PropertyAddress);
  // A receipt states the sum to the cent ("$450.00"), as money documents do.
  pdf->field("Amount", model::FormatMoneyCentsExact(d.AmountCents));
  pdf->field("Description", d.Description);
  if (auto rent = receiptRent(d)) pdf->field(rent->label, model::FormatMoneyCentsExact(rent->cents));
  pdf->ln(6);

  if (!d.LandlordCompany.empty()) {
    pdf->setFont(Font::SansBold, 10);
    pdf->setTextColor(0, 0, 0);
    pdf->cell(0, 5, d.LandlordCompany, Align::Left, true);
  }
  pdf->signatureLine(d.LandlordName);
  return pdf->bytes();
}

}  // namespace pdf
