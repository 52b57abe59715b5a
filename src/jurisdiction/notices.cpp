// The statutory texts that letters and notices quote: sections, periods and authorities.
#include <string>

#include "jurisdiction/config.h"
#include "jurisdiction/service.h"

namespace jurisdiction {
namespace {

struct Sections {
  const char* breach;
  const char* arrears;
  const char* overdue;
};

// Statute sections for breach, rent-arrears and overdue-rent notices; null for an unknown code.
const Sections* sectionsFor(std::string_view code) {
  static const struct {
    const char* code;
    Sections s;
  } kTable[] = {
      {"NZ",
       {"section 56 of the Residential Tenancies Act 1986",
        "section 56 of the Residential Tenancies Act 1986",
        "section 55(1)(aa) of the Residential Tenancies Act 1986"}},
      {"QLD",
       {"section 281 of the Residential Tenancies and Rooming Accommodation Act 2008",
        "section 280 of the RTRA Act 2008 (7-day remedy period)",
        "section 299 of the RTRA Act 2008"}},
      {"NSW",
       {"section 87 of the Residential Tenancies Act 2010",
        "section 88 of the Residential Tenancies Act 2010",
        "section 88 of the Residential Tenancies Act 2010"}},
      {"VIC",
       {"section 208 of the Residential Tenancies Act 1997",
        "section 91ZM of the Residential Tenancies Act 1997",
        "section 91ZZB of the Residential Tenancies Act 1997"}},
      {"SA",
       {"section 80 of the Residential Tenancies Act 1995",
        "section 80 of the Residential Tenancies Act 1995",
        "section 83A of the Residential Tenancies Act 1995"}},
      {"WA",
       {"section 62 of the Residential Tenancies Act 1987",
        "section 62 of the Residential Tenancies Act 1987",
        "section 73 of the Residential Tenancies Act 1987"}},
      {"TAS",
       {"section 42 of the Residential Tenancy Act 1997",
        "section 42 of the Residential Tenancy Act 1997",
        "section 45 of the Residential Tenancy Act 1997"}},
      {"NT",
       {"section 76 of the Residential Tenancies Act 1999",
        "section 76 of the Residential Tenancies Act 1999",
        "section 89 of the Residential Tenancies Act 1999"}},
      {"ACT",
       {"section 87 of the Residential Tenancies Act 1997 (ACT)",
        "section 87 of the Residential Tenancies Act 1997 (ACT)",
        "section 99 of the Residential Tenancies Act 1997 (ACT)"}},
  };
  for (const auto& row : kTable) {
    if (code == row.code) return &row.s;
  }
  return nullptr;
}

}  // namespace

NoticeText Config::NoticeTexts() const {
  NoticeText t;
  t.RentIncreaseLegRef = RentIncreaseLegRef;
  t.RentIncreaseNoticeDays = RentIncreaseNoticeDays;
  t.RentIncreaseFrequency = RentIncreaseFreqMonths == 12
                                ? std::string("once every 12 months")
                                : "once every " + std::to_string(RentIncreaseFreqMonths) + " months";
  t.BreachNoticeDays = BreachNoticeDays;
  t.ArrearsNoticeDays = RentArrearsNoticeDays;
  t.BondAuthorityName = BondAuthorityName;
  t.BondLodgementDays = BondLodgementDays;
  if (!BondAuthorityName.empty())
    t.BondLodgementText = "within " + std::to_string(BondLodgementDays) +
                          (bondLodgementInWorkingDays(*this) ? " working days" : " days");
  if (InspectionNoticeDays == 1) {
    t.InspectionNoticePeriod = "24 hours";
  } else if (InspectionNoticeDays == 2) {
    t.InspectionNoticePeriod = "48 hours";
  } else {
    t.InspectionNoticePeriod = std::to_string(InspectionNoticeDays) + " days";
  }
  t.InspectionMaxPerYear = InspectionMaxPerYear;
  t.InspectionLimit = InspectionLimit;
  t.PrimaryAct = PrimaryLegislation;
  t.TribunalName = TribunalName;
  t.TribunalURL = TribunalURL;
  t.ComplianceName = ComplianceLabel;

  if (const Sections* s = sectionsFor(Code)) {
    t.BreachLegRef = s->breach;
    t.ArrearsLegRef = s->arrears;
    t.OverdueLegRef = s->overdue;
  }
  return t;
}

}  // namespace jurisdiction
