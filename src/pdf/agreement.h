// The residential tenancy agreement as an A4 PDF, drafted from a tenancy for electronic signing.
// Its wording cites New Zealand's Residential Tenancies Act: it is drafted for New Zealand
// properties only.
#pragma once
#include <cstdint>
#include <string>

#include "pdf/letter.h"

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
  std::string PaymentFreq;              // "weekly" when empty
  std::int64_t RentCentsPerPeriod = 0;  // the same rent per period of PaymentFreq as set; 0: not given
};

// The agreement drawn with the letter kit: parties, premises, term, rent, bond, terms and
// obligations, the landlord's signature line, the line that the tenant signs by the mailed link,
// then the electronic-signature note and the footer as the options say. Empty when drawing failed.
std::string buildTenancyAgreementPDF(const TenancyAgreementData& d, const LetterOptions& o);

}  // namespace pdf
