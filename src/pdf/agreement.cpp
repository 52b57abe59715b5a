// The tenancy agreement PDF.
#include "pdf/agreement.h"

namespace pdf {

// The sections are drawn in reading order, because each call continues where the one before it
// left the writer. Three choices depend on the data: the term, the unit of the rent and whether
// there is a bond. The remaining wording is the same for every tenancy.
std::string buildTenancyAgreementPDF(const TenancyAgreementData& d, const LetterOptions& o) {
  auto p = newLetterPDF(o);
  p->title("RESIDENTIAL TENANCY AGREEMENT");
  p->setFont(Font::SansItalic, 9);
  p->setTextColor(100, 100, 100);
  p->cell(0, 5, "Pursuant to the Residential Tenancies Act 1986", Align::Center, true);
  p->ln(4);
  // The signing date comes in as an ISO date and is written out here, "2026-03-01" as "1 March
  // 2026", while the dates in d are printed as they arrive.
  p->date(longDate(o.today));

  p->heading("Parties");
  p->field("Landlord", d.LandlordName);
  p->field("Tenant", d.TenantName);
  p->field("Tenant email", d.TenantEmail);
  p->gap(2);

  p->heading("Premises");
  p->field("Address", d.PropertyAddress);
  p->gap(2);

  p->heading("Term");
  // The match is exact: "Fixed" or an empty type is drawn as periodic, and EndDate is then left
  // out even when it is set.
  if (d.TenancyType == "fixed") {
    p->field("Type", "Fixed-term tenancy");
    p->field("Start date", d.StartDate);
    p->field("End date", d.EndDate);
  } else {
    p->field("Type", "Periodic tenancy");
    p->field("Start date", d.StartDate);
  }
  p->gap(2);

  p->heading("Rent");
  // The per-period rent needs both a positive amount and one of these two frequencies; otherwise
  // the weekly rent is printed. With 65000 a week, "fortnightly" and no per-period amount, the
  // lines read "$650 per week" and "In advance, fortnightly".
  if (d.RentCentsPerPeriod > 0 && (d.PaymentFreq == "monthly" || d.PaymentFreq == "fortnightly"))
    p->field("Amount", centsStr(d.RentCentsPerPeriod) + (d.PaymentFreq == "monthly" ? " per month" : " per fortnight"));
  else p->field("Amount", centsStr(d.WeeklyRentCents) + " per week");
  p->field("Payable", "In advance, " + (d.PaymentFreq.empty() ? std::string("weekly") : d.PaymentFreq));
  p->gap(2);

  p->heading("Bond");
  // A zero or negative bond also drops the lodging paragraph, which would otherwise promise to
  // lodge money that is not taken.
  if (d.BondCents <= 0) {
    p->field("Amount", "No bond");
  } else {
    p->field("Amount", centsStr(d.BondCents));
    p->paragraph(
        "The bond will be lodged with Tenancy Services (MBIE) within 23 working days of receipt, as required by section "
        "19 of the Residential Tenancies Act 1986.");
  }
  p->gap(2);

  p->heading("Terms and Obligations");
  // These clauses take nothing from d, so they must hold for both kinds of term and with or
  // without a bond, hence "lodge the bond as required".
  for (const char* para :
       {"The tenant will pay the rent on time, keep the premises reasonably clean and tidy, notify the landlord of any "
        "damage or needed repairs, and not use the premises for any unlawful purpose. The tenant will not assign or "
        "sublet without the landlord's written consent.",
        "The landlord will provide and maintain the premises in a reasonable state of repair, comply with the Healthy "
        "Homes Standards and all building, health and safety requirements, lodge the bond as required, and give the "
        "tenant quiet enjoyment of the premises.",
        "Either party may end the tenancy only in accordance with the Residential Tenancies Act 1986. Notice periods, "
        "rent-increase rules (minimum 60 days' written notice, once every 12 months for residential tenancies) and all "
        "other rights and obligations are governed by that Act and apply whether or not they are restated here.",
        "This agreement, once signed electronically by both parties, forms the residential tenancy agreement between "
        "the parties. The Act prevails over any term of this agreement that is inconsistent with it."})
    p->paragraph(para);
  p->signatureLine(d.LandlordName);
  p->gap(2);
  p->setFont(Font::Sans, 9);
  p->setTextColor(100, 100, 100);
  p->cell(0, 5, sanitizePDF("Tenant: " + d.TenantName + " - signed electronically via the link sent by email"),
          Align::Left, true);
  return p->bytes();
}

}  // namespace pdf
