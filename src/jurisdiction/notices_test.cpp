// Notice texts quoted by letters and notices.
#include <gtest/gtest.h>

#include "jurisdiction/config.h"

namespace jurisdiction {
namespace {

// The composed phrases are checked against literal text, while copied fields are checked against
// the record, so a changed period in a record fails here only where it alters a phrase.
TEST(NoticeTexts, PerJurisdiction) {
  struct Row {
    const char* code;
    const char* bondLodgement;
    const char* inspection;
    const char* frequency;
  };
  // The rows reach each wording of the inspection period: Tasmania's 1 day gives "24 hours", New
  // Zealand's 2 give "48 hours" and the 7 of the others stays in days.
  const Row rows[] = {
      {"NZ", "within 23 working days", "48 hours", "once every 12 months"},
      {"QLD", "within 10 days", "7 days", "once every 12 months"},
      {"NSW", "within 10 working days", "7 days", "once every 12 months"},
      {"VIC", "within 10 working days", "7 days", "once every 12 months"},
      {"SA", "within 14 days", "7 days", "once every 12 months"},
      {"WA", "within 14 days", "7 days", "once every 12 months"},
      {"TAS", "within 3 working days", "24 hours", "once every 12 months"},
      {"NT", "", "7 days", "once every 6 months"},  // the landlord holds the bond: nothing to lodge
      {"ACT", "within 14 days", "7 days", "once every 12 months"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    const Config& c = GetByCode(r.code);
    NoticeText t = c.NoticeTexts();
    EXPECT_EQ(t.BondLodgementText, r.bondLodgement);
    EXPECT_EQ(t.InspectionNoticePeriod, r.inspection);
    EXPECT_EQ(t.RentIncreaseFrequency, r.frequency);
    EXPECT_EQ(t.RentIncreaseLegRef, c.RentIncreaseLegRef);
    EXPECT_EQ(t.RentIncreaseNoticeDays, c.RentIncreaseNoticeDays);
    EXPECT_EQ(t.ArrearsNoticeDays, c.RentArrearsNoticeDays);
    EXPECT_EQ(t.BondLodgementDays, c.BondLodgementDays);
    EXPECT_EQ(t.PrimaryAct, c.PrimaryLegislation);
    EXPECT_EQ(t.TribunalURL, c.TribunalURL);
    EXPECT_EQ(t.ComplianceName, c.ComplianceLabel);
    // The base shared by the Australian records sets none of these three citations, so a state
    // builder that leaves one out is caught here.
    EXPECT_FALSE(t.BreachLegRef.empty());
    EXPECT_FALSE(t.ArrearsLegRef.empty());
    EXPECT_FALSE(t.OverdueLegRef.empty());
  }
  // Arrears and overdue rent cite different sections in New Zealand, so exact texts show that the
  // two fields are not swapped.
  NoticeText nz = GetByCode("NZ").NoticeTexts();
  EXPECT_EQ(nz.ArrearsLegRef, "section 56 of the Residential Tenancies Act 1986");
  EXPECT_EQ(nz.OverdueLegRef, "section 55(1)(aa) of the Residential Tenancies Act 1986");
  NoticeText qld = GetByCode("QLD").NoticeTexts();
  // Both Queensland citations name section 280 but are worded differently, which still tells the
  // arrears field from the breach field.
  EXPECT_EQ(qld.ArrearsLegRef, "section 280 of the RTRA Act 2008 (7-day remedy period)");
  EXPECT_EQ(qld.BreachLegRef, "section 280 of the Residential Tenancies and Rooming Accommodation Act 2008");
  EXPECT_EQ(GetByCode("VIC").NoticeTexts().ArrearsLegRef, "section 91ZM of the Residential Tenancies Act 1997");
}

TEST(NoticeTexts, RecordsOutsideTheNine) {
  // A copy, so the edits below leave the shared Western Australian record as it is for other
  // tests.
  Config c = GetByCode("WA");
  c.Code = "XX";
  // Neither 1 nor 2, so the period is worded in days.
  c.InspectionNoticeDays = 3;
  c.RentIncreaseFreqMonths = 18;
  NoticeText t = c.NoticeTexts();
  // A record's citations are its own fields, whatever its code.
  EXPECT_EQ(t.BreachLegRef, "section 62 of the Residential Tenancies Act 1987");
  EXPECT_EQ(t.ArrearsLegRef, "section 62 of the Residential Tenancies Act 1987");
  EXPECT_EQ(t.OverdueLegRef, "section 73 of the Residential Tenancies Act 1987");
  // Western Australia's 14 days are not working days, and the changed code does not alter that.
  EXPECT_EQ(t.BondLodgementText, "within 14 days");
  EXPECT_EQ(t.InspectionNoticePeriod, "3 days");
  EXPECT_EQ(t.RentIncreaseFrequency, "once every 18 months");
  // Zero must not fall into the wording in hours. The texts are built afresh on each call, so this
  // edit shows up in the next call and not in t.
  c.InspectionNoticeDays = 0;
  EXPECT_EQ(c.NoticeTexts().InspectionNoticePeriod, "0 days");
}

}  // namespace
}  // namespace jurisdiction
