// The residential tenancy agreement as an A4 PDF, drafted from a tenancy for electronic signing.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pdf {

// What the agreement states; dates arrive already formatted ("5 March 2026").
struct TenancyAgreementData {
  std::string PropertyAddress;
  std::string LandlordName;
  std::string TenantName;
  std::string TenantEmail;
  std::string StartDate;
  std::string EndDate;      // empty for none
  std::string TenancyType;  // "fixed" or "periodic"
  std::int64_t WeeklyRentCents = 0;
  std::int64_t BondCents = 0;
  std::string PaymentFreq;  // "weekly" when empty
};

// The agreement's PDF bytes: title, act and date, the parties, premises, term, rent, bond, terms
// and obligations, the landlord's signature line and the note that the tenant signs by the mailed
// link. With a domain and a document id it ends with the electronic-signature note and a QR code
// of https://<domain>/verify/doc/<id>. `today` is the date printed under the title. Throws
// std::runtime_error only when the drawing library fails.
std::string buildTenancyAgreementPDF(std::string_view appDomain, const TenancyAgreementData& d,
                                     std::string_view documentID, std::string_view today);

}  // namespace pdf
