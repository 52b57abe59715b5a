// The nine rule records and the lookups over them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "jurisdiction/config.h"

namespace jurisdiction {
namespace {

TEST(Records, NineInOrderEachUnderItsOwnCode) {
  std::vector<std::string> codes;
  for (const Config* c : All()) {
    codes.push_back(c->Code);
    EXPECT_EQ(c, &GetByCode(c->Code)) << c->Code;
    EXPECT_EQ(c->Short, c->Code);
    EXPECT_FALSE(c->Name.empty());
    EXPECT_FALSE(c->BondAuthorityURL.empty()) << c->Code;
    EXPECT_FALSE(c->TribunalURL.empty()) << c->Code;
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"NZ", "QLD", "NSW", "VIC", "SA", "WA", "TAS", "NT", "ACT"}));
}

TEST(Records, ValuesThatDifferBetweenJurisdictions) {
  struct Row {
    const char* code;
    const char* zone;
    int noticeDays, freqMonths, lodgementDays, arrearsDays, inspectionDays, entryEnd, conditionDays, petBondWeeks,
        complianceItems;
    bool noFault, bondAPI;
    const char* strata;
  };
  const Row rows[] = {
      {"NZ", "Pacific/Auckland", 60, 12, 23, 14, 2, 19, 0, 0, 6, false, true, "Unit Title"},
      // Queensland counts an increase's notice in months (two), not days.
      {"QLD", "Australia/Brisbane", 0, 12, 10, 7, 7, 18, 3, 2, 4, true, true, "Body Corporate"},
      {"NSW", "Australia/Sydney", 60, 12, 10, 14, 7, 20, 7, 0, 4, true, true, "Strata"},
      {"VIC", "Australia/Melbourne", 60, 12, 10, 14, 7, 18, 3, 0, 7, true, true, "Owners Corporation"},
      {"SA", "Australia/Adelaide", 60, 12, 14, 14, 7, 20, 5, 0, 3, true, false, "Community Corporation"},
      {"WA", "Australia/Perth", 60, 12, 14, 14, 7, 18, 7, 0, 3, false, false, "Strata"},
      {"TAS", "Australia/Hobart", 60, 12, 3, 14, 1, 18, 2, 0, 2, false, false, "Strata"},
      {"NT", "Australia/Darwin", 30, 6, 0, 14, 7, 21, 3, 0, 1, false, false, "Body Corporate"},
      {"ACT", "Australia/Sydney", 56, 12, 14, 14, 7, 18, 5, 0, 2, true, false, "Strata"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    const Config& c = GetByCode(r.code);
    EXPECT_EQ(c.Timezone, r.zone);
    EXPECT_EQ(c.RentIncreaseNoticeDays, r.noticeDays);
    EXPECT_EQ(c.RentIncreaseFreqMonths, r.freqMonths);
    EXPECT_EQ(c.BondLodgementDays, r.lodgementDays);
    EXPECT_EQ(c.RentArrearsNoticeDays, r.arrearsDays);
    EXPECT_EQ(c.InspectionNoticeDays, r.inspectionDays);
    EXPECT_EQ(c.EntryHoursEnd, r.entryEnd);
    EXPECT_EQ(c.ConditionReportDays, r.conditionDays);
    EXPECT_EQ(c.PetBondMaxWeeks, r.petBondWeeks);
    EXPECT_EQ(c.PetBondAllowed, r.petBondWeeks > 0);
    EXPECT_EQ(c.ComplianceItems.size(), size_t(r.complianceItems));
    EXPECT_EQ(c.NoFaultEvictionBanned, r.noFault);
    EXPECT_EQ(c.BondHasAPI, r.bondAPI);
    EXPECT_EQ(c.StrataTerminology, r.strata);
    EXPECT_EQ(c.HasRentCap, c.Code == "ACT");
  }
}

TEST(Records, NewZealandAndAustralianShapes) {
  const Config& nz = GetByCode("NZ");
  EXPECT_EQ(nz.Country, "NZ");
  EXPECT_EQ(nz.CurrencyCode, "NZD");
  EXPECT_EQ(nz.GSTRate, 15);
  EXPECT_EQ(nz.TaxYearStartMonth, 4);
  EXPECT_EQ(nz.InspectionMaxPerYear, 13);
  EXPECT_EQ(nz.ComplianceLabel, "Healthy Homes");
  EXPECT_EQ(nz.ComplianceItems.back().Key, "smoke_alarms");
  EXPECT_EQ(nz.ComplianceItems.back().Description, "");
  EXPECT_FALSE(nz.AddressHasState);
  EXPECT_EQ(nz.StateLabel, "");
  EXPECT_EQ(nz.CityLabel, "City");
  ASSERT_EQ(nz.ExpenseCategories.size(), 12u);
  EXPECT_EQ(nz.ExpenseCategories[2].Value, "mortgage_interest");
  EXPECT_EQ(nz.ExpenseCategories[2].TaxRef, "IR3R Box 7B");
  for (const auto& e : nz.ExpenseCategories) EXPECT_EQ(e.Country, "NZ");

  for (const Config* c : All()) {
    if (c->Code == "NZ") continue;
    SCOPED_TRACE(c->Code);
    EXPECT_EQ(c->Country, "AU");
    EXPECT_EQ(c->CurrencyCode, "AUD");
    EXPECT_EQ(c->GSTRate, 10);
    EXPECT_EQ(c->TaxYearStartMonth, 7);
    EXPECT_EQ(c->BreachLegislation, c->PrimaryLegislation);
    EXPECT_EQ(c->ComplianceLabel, c->Code == "VIC" ? "Minimum Standards" : "Safety Compliance");
    EXPECT_EQ(c->ComplianceItems.front().Key, c->Code == "VIC" ? "heating" : "smoke_alarms");
    ASSERT_EQ(c->ExpenseCategories.size(), 18u);
    std::set<std::string> values;
    for (const auto& e : c->ExpenseCategories) {
      values.insert(e.Value);
      EXPECT_EQ(e.Country, "AU");
      if (e.Value == "capital_works") EXPECT_EQ(e.TaxRef, "ATO Div 43");
      else if (e.Value == "depreciation_assets") EXPECT_EQ(e.TaxRef, "ATO Div 40");
      else EXPECT_EQ(e.TaxRef, "ATO Schedule") << e.Value;
    }
    EXPECT_EQ(values.size(), 18u);
  }
  // The ACT's threshold is 110% of the CPI (rents) rise, not "CPI + 10%".
  EXPECT_NE(GetByCode("ACT").RentCapDescription.find("110% of the rise in the CPI (rents)"), std::string::npos);
}

// The records' values that were checked against the law in force and mended.
TEST(Records, TheLawInForce) {
  EXPECT_EQ(GetByCode("QLD").RentIncreaseNoticeMonths, 2);  // two months, not 60 days
  EXPECT_EQ(GetByCode("QLD").BreachNoticeDays, 7);          // Form 11: at least 7 days to remedy
  EXPECT_EQ(GetByCode("ACT").InspectionMaxPerYear, 2);      // at most twice in 12 months
  EXPECT_EQ(GetByCode("NT").EntryHoursStart, 7);            // entry from 7 am to 9 pm
  EXPECT_EQ(GetByCode("TAS").EntryHoursEnd, 18);            // entry from 8 am to 6 pm
  EXPECT_EQ(GetByCode("WA").BondAuthorityName.find("DMIRS"), std::string::npos);
  EXPECT_NE(GetByCode("WA").BondAuthorityName.find("Local Government, Industry Regulation and Safety"),
            std::string::npos);
  // The citations, against the Acts in force. Queensland: s280 is the lessor's notice to remedy a
  // tenant's breach (s281 the tenant's notice to the lessor), for unpaid rent too. New South Wales
  // has no notice to remedy: s87 is the termination notice for a breach, s88 the one for unpaid
  // rent. Victoria: s208 is the breach of duty notice; s91ZM a notice to vacate for rent 14 days in
  // arrear, which ends the tenancy rather than asking for the rent.
  const struct {
    const char* code;
    const char* breach;
    const char* arrears;
    bool endsTenancy;
  } cites[] = {
      {"QLD", "section 280 of the Residential Tenancies and Rooming Accommodation Act 2008",
       "section 280 of the RTRA Act 2008 (7-day remedy period)", false},
      {"NSW", "section 87 of the Residential Tenancies Act 2010", "section 88 of the Residential Tenancies Act 2010",
       true},
      {"VIC", "section 208 of the Residential Tenancies Act 1997", "section 91ZM of the Residential Tenancies Act 1997",
       true},
  };
  for (const auto& c : cites) {
    const NoticeText t = GetByCode(c.code).NoticeTexts();
    EXPECT_EQ(t.BreachLegRef, c.breach) << c.code;
    EXPECT_EQ(t.ArrearsLegRef, c.arrears) << c.code;
    EXPECT_EQ(t.ArrearsNoticeEndsTenancy, c.endsTenancy) << c.code;
  }
  for (const Config* c : All()) EXPECT_EQ(c->NoticeTexts().BreachLegRef, c->BreachLegRef) << c->Code;
  for (const Config* c : All()) EXPECT_FALSE(c->InspectionLimit.empty()) << c->Code;
}

// The printed reference must quote the notice period that the date rules use.
TEST(Records, RentIncreaseReferenceQuotesTheRule) {
  for (const Config* c : All()) {
    // Months where the law counts months (Queensland: 2); whole weeks in weeks (ACT: 56 days,
    // "8 weeks").
    std::string quoted =
        c->RentIncreaseNoticeMonths > 0      ? std::to_string(c->RentIncreaseNoticeMonths) + " months notice"
        : c->RentIncreaseNoticeDays % 7 == 0 ? std::to_string(c->RentIncreaseNoticeDays / 7) + " weeks notice"
                                             : std::to_string(c->RentIncreaseNoticeDays) + " days notice";
    EXPECT_NE(c->RentIncreaseLegRef.find(quoted), std::string::npos) << c->Code << ": " << c->RentIncreaseLegRef;
    std::string every = "once per " + std::to_string(c->RentIncreaseFreqMonths) + " months";
    EXPECT_NE(c->RentIncreaseLegRef.find(every), std::string::npos) << c->Code;
  }
}

TEST(Lookups, FallBackToTheRightRecord) {
  struct Row {
    const char* country;
    const char* state;
    const char* want;
  };
  const Row rows[] = {
      {"AU", "NSW", "NSW"}, {"AU", "ACT", "ACT"}, {"AU", "", "QLD"},    {"AU", "Queensland", "QLD"},
      {"AU", "NZ", "QLD"},  {"AU", "qld", "QLD"}, {"NZ", "QLD", "NZ"},  {"NZ", "", "NZ"},
      {"", "VIC", "NZ"},    {"au", "VIC", "NZ"},  {"AU", "nsw", "QLD"},
  };
  for (const Row& r : rows) EXPECT_EQ(Get(r.country, r.state).Code, r.want) << r.country << "/" << r.state;
  // A property's stored columns are read as typed: blanks around them and either case.
  const Row stored[] = {
      {"AU", "NSW", "NSW"}, {"AU", "nsw", "NSW"}, {" au ", " Wa ", "WA"},
      {"au", "vic", "VIC"}, {"AU", "", "QLD"},    {"AU", "Queensland", "QLD"},
      {"nz", "nsw", "NZ"},  {"", "", "NZ"},       {"AU", "n sw", "QLD"},
  };
  for (const Row& r : stored) EXPECT_EQ(ForProperty(r.country, r.state).Code, r.want) << r.country << "/" << r.state;
  EXPECT_EQ(GetByCode("QLD").Code, "QLD");
  for (const char* code : {"qld", "", "XX", "AU"}) EXPECT_EQ(GetByCode(code).Code, "NZ") << code;
  EXPECT_EQ(ForOwner("").Code, "NZ");
  EXPECT_EQ(ForOwner("VIC").Code, "VIC");
  EXPECT_EQ(ForOwner("vic").Code, "NZ");
}

}  // namespace
}  // namespace jurisdiction
