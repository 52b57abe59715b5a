// The statutory texts that letters and notices quote: sections, periods and authorities.
#include <string>

#include "jurisdiction/config.h"
#include "jurisdiction/service.h"

namespace jurisdiction {

NoticeText Config::NoticeTexts() const {
  NoticeText t;
  t.RentIncreaseLegRef = RentIncreaseLegRef;
  // Queensland's record holds 0 here because its period is counted in months
  // (RentIncreaseNoticeMonths), so 0 does not mean that no notice is needed.
  t.RentIncreaseNoticeDays = RentIncreaseNoticeDays;
  t.RentIncreaseFrequency = RentIncreaseFreqMonths == 12
                                ? std::string("once every 12 months")
                                : "once every " + std::to_string(RentIncreaseFreqMonths) + " months";
  t.BreachNoticeDays = BreachNoticeDays;
  t.BreachNoticeEndsTenancy = BreachNoticeEndsTenancy;
  t.ArrearsNoticeDays = RentArrearsNoticeDays;
  t.BondAuthorityName = BondAuthorityName;
  t.BondLodgementDays = BondLodgementDays;
  t.TenantPeriodicNoticeDays = TenantPeriodicNoticeDays;
  t.AntiSocialLegRef = AntiSocialLegRef;
  t.TribunalApplicationDays = TribunalApplicationDays;
  // Without an authority there is nothing to lodge, so the text stays empty, as for the Northern
  // Territory. Otherwise 23 working days reads "within 23 working days".
  if (!BondAuthorityName.empty())
    t.BondLodgementText =
        "within " + std::to_string(BondLodgementDays) + (bondLodgementInWorkingDays(*this) ? " working days" : " days");
  // One and two days are worded in hours; any other value, 0 included, is worded in days, so 7
  // gives "7 days".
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

  // Citations come straight from the record's fields, so a copied record with another code keeps
  // the citations it was copied with.
  t.BreachLegRef = BreachLegRef;
  t.ArrearsLegRef = ArrearsLegRef;
  t.OverdueLegRef = OverdueLegRef;
  t.ArrearsNoticeEndsTenancy = ArrearsNoticeEndsTenancy;
  t.ArrearsNoticeName = ArrearsNoticeName;
  t.ArrearsPaymentCures = ArrearsPaymentCures;
  return t;
}

}  // namespace jurisdiction
