// The nine jurisdiction records, built once on first use (start-up touches them before serving)
// and read without locks afterwards, and the lookups over them.
#include <cctype>
#include <map>
#include <string>

#include "jurisdiction/config.h"

namespace jurisdiction {
namespace {

std::vector<ExpenseCategory> nzExpenseCategories() {
  auto row = [](const char* value, const char* label, const char* ref) {
    return ExpenseCategory{value, label, ref, "NZ"};
  };
  return {
      row("rates", "Rates", "IR3R Box 5"),
      row("insurance", "Insurance", "IR3R Box 6"),
      row("mortgage_interest", "Mortgage Interest", "IR3R Box 7B"),
      row("agent_fees", "Agent / Management Fees", "IR3R Box 8"),
      row("repairs", "Repairs & Maintenance", "IR3R Box 9"),
      row("advertising", "Advertising", "IR3R Box 10"),
      row("body_corporate", "Body Corporate", "IR3R Box 10"),
      row("legal", "Legal Fees", "IR3R Box 10"),
      row("accounting", "Accounting Fees", "IR3R Box 10"),
      row("travel", "Travel / Vehicle", "IR3R Box 10"),
      row("healthy_homes", "Healthy Homes Compliance", "IR3R Box 10"),
      row("other", "Other", "IR3R Box 10"),
  };
}

std::vector<ExpenseCategory> auExpenseCategories() {
  auto row = [](const char* value, const char* label, const char* ref = "ATO Schedule") {
    return ExpenseCategory{value, label, ref, "AU"};
  };
  return {
      row("advertising", "Advertising for Tenants"),
      row("body_corporate", "Body Corporate / Strata Fees"),
      row("borrowing_expenses", "Borrowing Expenses"),
      row("cleaning", "Cleaning"),
      row("rates", "Council Rates"),
      row("depreciation_assets", "Depreciation (Division 40 Assets)", "ATO Div 40"),
      row("capital_works", "Capital Works Deductions (Division 43)", "ATO Div 43"),
      row("gardening", "Gardening / Lawn Mowing"),
      row("insurance", "Insurance"),
      row("mortgage_interest", "Interest on Loans"),
      row("land_tax", "Land Tax"),
      row("legal", "Legal Expenses"),
      row("pest_control", "Pest Control"),
      row("agent_fees", "Property Agent Fees"),
      row("repairs", "Repairs & Maintenance"),
      row("stationery_phone", "Stationery, Telephone & Postage"),
      row("water", "Water Charges"),
      row("other", "Sundry Rental Expenses"),
  };
}

using Holiday = PublicHoliday;
using Weekend = PublicHoliday::Weekend;

Holiday fixed(unsigned month, unsigned day, Weekend w = Weekend::Stays) {
  Holiday h;
  h.Kind = Holiday::Rule::Fixed;
  h.Month = month;
  h.Day = day;
  h.OnWeekend = w;
  return h;
}
// The n-th weekday (0 Sunday, 1 Monday, ...) of a month; the last one with nth 0.
Holiday weekdayOf(unsigned month, unsigned weekday, unsigned nth) {
  Holiday h;
  h.Kind = nth == 0 ? Holiday::Rule::LastWeekday : Holiday::Rule::NthWeekday;
  h.Month = month;
  h.Weekday = weekday;
  h.Nth = nth;
  return h;
}
Holiday fromEaster(int days) {
  Holiday h;
  h.Kind = Holiday::Rule::FromEaster;
  h.EasterOffset = days;
  return h;
}
Holiday mondayOnOrAfter(unsigned month, unsigned day) {
  Holiday h;
  h.Kind = Holiday::Rule::MondayOnOrAfter;
  h.Month = month;
  h.Day = day;
  return h;
}
constexpr unsigned kMonday = 1, kTuesday = 2;

// The holidays every state keeps: New Year's Day, Australia Day, Good Friday, Easter Monday, Anzac
// Day, Christmas Day and Boxing Day, each with the state's own additions below. New Year's Day,
// Australia Day, Christmas and Boxing Day falling on a weekend give the next weekday not already a
// holiday (Christmas on a Saturday: Monday 27 December, Boxing Day on the Sunday: Tuesday 28).
std::vector<Holiday> auHolidays(Weekend anzac, std::initializer_list<Holiday> more) {
  std::vector<Holiday> out = {fixed(1, 1, Weekend::NextWeekday),
                              fixed(1, 26, Weekend::NextWeekday),
                              fromEaster(-2),
                              fromEaster(1),
                              fixed(4, 25, anzac),
                              fixed(12, 25, Weekend::NextWeekday),
                              fixed(12, 26, Weekend::NextWeekday)};
  out.insert(out.end(), more);
  return out;
}

Config nzConfig() {
  Config c;
  c.Code = "NZ";
  c.Name = "New Zealand";
  c.Short = "NZ";
  c.Country = "NZ";
  c.CurrencyCode = "NZD";
  c.CurrencySign = "$";
  c.Timezone = "Pacific/Auckland";
  c.GSTRate = 15;
  c.TaxYearStartMonth = 4;
  c.TaxYearStartDay = 1;
  c.RentIncreaseNoticeDays = 60;
  c.RentIncreaseFreqMonths = 12;
  c.HasRentCap = false;
  c.RentQuotedPer = "week";
  c.BondMaxWeeks = 4;
  c.BondLodgementDays = 23;
  c.BondLodgementWorkingDays = true;  // s19: 23 working days (s2: isNZWorkingDay)
  c.BondAuthorityName = "Tenancy Services (MBIE)";
  c.BondAuthorityURL = "https://www.tenancy.govt.nz/bond/";
  c.BondHasAPI = true;
  c.RentArrearsNoticeDays = 14;
  c.BreachNoticeDays = 14;
  c.BreachLegislation = "s56 Residential Tenancies Act 1986";
  c.InspectionNoticeDays = 2;
  c.InspectionMaxPerYear = 13;
  c.InspectionLimit = "at most once every 4 weeks";
  c.EntryHoursStart = 8;
  c.EntryHoursEnd = 19;
  c.TribunalName = "Tenancy Tribunal";
  c.TribunalURL = "https://www.justice.govt.nz/tribunals/tenancy/";
  c.ComplianceLabel = "Healthy Homes";
  c.ComplianceItems = {
      {"hh_heating", "Heating", "Fixed heater in main living area (min 1.5 kW)", true},
      {"hh_insulation", "Insulation", "Ceiling and underfloor insulation to 2008+ standard", true},
      {"hh_ventilation", "Ventilation", "Openable windows in living areas, extractor fans in kitchen/bathroom", true},
      {"hh_moisture", "Moisture & Drainage", "Efficient drainage, no signs of sustained moisture", true},
      {"hh_draught", "Draught Stopping", "No unnecessary gaps or holes in walls, ceilings, windows, floors", true},
      {"smoke_alarms", "Smoke Alarms", "", true},
  };
  c.PrimaryLegislation = "Residential Tenancies Act 1986";
  // The notice period printed here is the one every date rule uses (RentIncreaseNoticeDays).
  c.RentIncreaseLegRef = "s24(1A) Residential Tenancies Act 1986 (60 days notice, once per 12 months)";
  c.BreachLegRef = "section 56 of the Residential Tenancies Act 1986";
  c.ArrearsLegRef = "section 56 of the Residential Tenancies Act 1986";
  c.OverdueLegRef = "section 55(1)(aa) of the Residential Tenancies Act 1986";
  c.AntiSocialLegRef = "section 55A of the Residential Tenancies Act 1986";
  c.TribunalApplicationDays = 28;   // s55(1)(aa)(iv), s55A(2)(c): within 28 days after the third notice
  c.TenantPeriodicNoticeDays = 21;  // s51(2), 21 days again since 30 January 2025 (28 from 2021)
  c.RepairEntryNoticeHours = 24;    // s48: 24 hours for repairs (48 for an inspection)
  c.TerminationFormRef = "s51 notice";
  c.ExpenseCategories = nzExpenseCategories();
  c.DepreciationAllowed = false;
  c.InterestFullyDeductible = false;
  c.ConditionReportMandatory = false;
  c.ConditionReportDays = 0;
  c.ConditionReportNotes = "Condition reports are strongly recommended but not legally required under the RTA.";
  c.WaterChargeAllowed = false;
  c.WaterEfficiencyRequired = false;
  c.WaterChargeNotes = "Water charges are typically included in rent or paid by the landlord.";
  c.PrescribedAgreementForm = "Tenancy Services template agreement";
  c.NoFaultEvictionBanned = false;
  c.PetBondAllowed = false;
  c.PetBondMaxWeeks = 0;
  c.StrataTerminology = "Unit Title";
  c.AddressHasState = false;
  c.PostcodeLength = 4;
  c.PostcodeLabel = "Postcode";
  c.CityLabel = "City";
  c.StateLabel = "";
  return c;
}

// What the Australian states share; each state's builder sets its own fields on top.
Config auBase() {
  Config c;
  c.Country = "AU";
  c.CurrencyCode = "AUD";
  c.CurrencySign = "$";
  c.GSTRate = 10;
  c.TaxYearStartMonth = 7;
  c.TaxYearStartDay = 1;
  c.RentIncreaseNoticeDays = 60;
  c.RentIncreaseFreqMonths = 12;
  c.RentQuotedPer = "week";
  c.BondMaxWeeks = 4;
  c.BondLodgementDays = 10;
  c.RentArrearsNoticeDays = 14;
  c.BreachNoticeDays = 14;
  c.InspectionNoticeDays = 7;
  c.TenantPeriodicNoticeDays = 21;
  c.InspectionMaxPerYear = 4;
  c.InspectionLimit = "at most 4 times in 12 months";
  c.EntryHoursStart = 8;
  c.EntryHoursEnd = 18;
  c.ComplianceLabel = "Safety Compliance";
  c.ExpenseCategories = auExpenseCategories();
  c.DepreciationAllowed = true;
  c.InterestFullyDeductible = true;
  c.ConditionReportMandatory = true;
  c.ConditionReportDays = 3;
  c.ConditionReportNotes = "Condition report is mandatory at start and end of tenancy.";
  c.WaterChargeAllowed = true;
  c.WaterEfficiencyRequired = true;
  c.NoFaultEvictionBanned = true;
  c.PetBondAllowed = false;
  c.PetBondMaxWeeks = 0;
  c.StrataTerminology = "Strata";
  c.AddressHasState = true;
  c.PostcodeLength = 4;
  c.PostcodeLabel = "Postcode";
  c.CityLabel = "Suburb";
  c.StateLabel = "State";
  return c;
}

void setNames(Config& c, const char* code, const char* name, const char* zone) {
  c.Code = code;
  c.Short = code;
  c.Name = name;
  c.Timezone = zone;
}

// Australian records name the same statute on breach notices as their primary act.
void setActs(Config& c, const char* primary, const char* rentIncreaseRef) {
  c.PrimaryLegislation = primary;
  c.BreachLegislation = primary;
  c.RentIncreaseLegRef = rentIncreaseRef;
}

Config qldConfig() {
  Config c = auBase();
  setNames(c, "QLD", "Queensland", "Australia/Brisbane");
  // Chapter 3 part 3 (lessor's right of entry): entry under an entry notice between 8 am and 6 pm,
  // not on a Sunday or a public holiday unless the tenant agrees.
  c.EntryOnDays = EntryDays::NotSundaysOrPublicHolidays;
  c.EntryDaysLegRef = "the Residential Tenancies and Rooming Accommodation Act 2008";
  // Holidays Act 1983: Easter Saturday and Sunday, Labour Day (first Monday in May), the King's
  // Birthday (first Monday in October).
  c.PublicHolidays =
      auHolidays(Weekend::Stays, {fromEaster(-1), fromEaster(0), weekdayOf(5, kMonday, 1), weekdayOf(10, kMonday, 1)});
  // An increase needs at least two months' notice (counted in months, not 60 days), at most once
  // in 12 months.
  c.RentIncreaseNoticeDays = 0;
  c.RentIncreaseNoticeMonths = 2;
  // A notice to remedy a breach (Form 11) gives at least 7 days.
  c.BreachNoticeDays = 7;
  c.BondHasAPI = true;
  c.BondAuthorityName = "Residential Tenancies Authority (RTA)";
  c.InspectionNoticeDays = 7;  // s193: an entry notice (Form 9) for a routine inspection, 7 days
  c.InspectionLimit = "at most once every 3 months";
  c.BondAuthorityURL = "https://www.rta.qld.gov.au/";
  c.RentArrearsNoticeDays = 7;
  c.TribunalName = "Queensland Civil and Administrative Tribunal (QCAT)";
  c.TribunalURL = "https://www.qcat.qld.gov.au/";
  setActs(c, "Residential Tenancies and Rooming Accommodation Act 2008",
          "s91 RTRA Act 2008 (2 months notice, once per 12 months)");
  // Form 11: a notice to remedy a breach by the tenant is section 280; section 281 is the notice to
  // leave (Form 12) the lessor may give once the remedy period has passed unremedied. Unpaid rent is
  // remedied on the same notice, in 7 days.
  c.BreachLegRef = "section 280 of the Residential Tenancies and Rooming Accommodation Act 2008";
  c.ArrearsLegRef = "section 280 of the RTRA Act 2008 (7-day remedy period)";
  c.OverdueLegRef = "section 299 of the RTRA Act 2008";
  c.RepairEntryNoticeHours = 48;    // s193(1)(c)(ii): 48 hours for routine repairs or maintenance
  c.TenantPeriodicNoticeDays = 14;  // notice of intention to leave (Form 13): 2 weeks
  c.TerminationFormRef = "Form 12 (Notice to Leave)";
  c.ComplianceItems = {
      {"smoke_alarms", "Smoke Alarms (Interconnected Photoelectric)",
       "Every bedroom, hallway, and level. Hardwired or 10-yr lithium with wireless "
       "interconnection. Licensed electrician install.",
       true},
      {"rcd_safety_switch", "Safety Switch (RCD)",
       "Required on power and lighting circuits. Test at change of tenancy.", true},
      {"pool_safety", "Pool Safety Certificate",
       "Pool safety register + certificate (1-2 yr validity). Required for leasing.", false},
      {"water_efficiency", "Water Efficiency", "Water-efficient fixtures required to charge tenants for water usage.",
       false},
  };
  c.PrescribedAgreementForm = "Form 18a (General Tenancy Agreement)";
  c.WaterChargeNotes =
      "Tenant pays water consumption if individually metered AND property is water efficient "
      "(3-star WELS). Landlord pays supply/service charges.";
  c.PetBondAllowed = true;
  c.PetBondMaxWeeks = 2;
  c.StrataTerminology = "Body Corporate";
  return c;
}

Config nswConfig() {
  Config c = auBase();
  setNames(c, "NSW", "New South Wales", "Australia/Sydney");
  // s57(1)(b): no entry under a notice on a Sunday or a public holiday (s57(3)(a): unless as agreed
  // with the tenant).
  c.EntryOnDays = EntryDays::NotSundaysOrPublicHolidays;
  c.EntryDaysLegRef = "section 57 of the Residential Tenancies Act 2010";
  c.BondLodgementWorkingDays = true;  // s162: 10 working days
  // Public Holidays Act 2010: Easter Saturday and Sunday, the King's Birthday (second Monday in June),
  // Labour Day (first Monday in October). The August bank holiday is not a public holiday.
  c.PublicHolidays =
      auHolidays(Weekend::Stays, {fromEaster(-1), fromEaster(0), weekdayOf(6, kMonday, 2), weekdayOf(10, kMonday, 1)});
  c.BondHasAPI = true;
  c.BondAuthorityName = "NSW Fair Trading - Rental Bonds Online";
  // Bond lodged within 10 working days (s162): counted in working days, see bondLodgementInWorkingDays.
  c.BondAuthorityURL = "https://www.fairtrading.nsw.gov.au/";
  c.EntryHoursEnd = 20;
  c.TribunalName = "NSW Civil and Administrative Tribunal (NCAT)";
  c.TribunalURL = "https://ncat.nsw.gov.au/";
  setActs(c, "Residential Tenancies Act 2010",
          "s41 Residential Tenancies Act 2010 (60 days notice, once per 12 months)");
  // The Act has no notice to remedy: a breach leads to a termination notice under section 87
  // (breach generally) and unpaid rent to one under section 88 (rent 14 days unpaid, 14 days' notice).
  c.BreachLegRef = "section 87 of the Residential Tenancies Act 2010";
  // s87: a termination notice for breach, its termination date at least 14 days after it is given.
  c.BreachNoticeEndsTenancy = true;
  c.ArrearsLegRef = "section 88 of the Residential Tenancies Act 2010";
  c.OverdueLegRef = "section 88 of the Residential Tenancies Act 2010";
  c.ArrearsNoticeEndsTenancy = true;
  // s88: the termination date is at least 14 days after the notice is given; the tenancy does not
  // end under it if the tenant pays all the rent owing, or enters into and keeps to a repayment
  // plan agreed with the landlord, before giving up possession.
  c.ArrearsNoticeName = "termination notice";
  c.ArrearsPaymentCures = true;
  c.RepairEntryNoticeHours = 48;    // s55: at least 2 days for necessary repairs
  c.TenantPeriodicNoticeDays = 21;  // s96: a termination notice at least 21 days ahead
  c.TerminationFormRef = "s85 notice";
  c.ComplianceItems = {
      {"smoke_alarms", "Smoke Alarms (Photoelectric)",
       "On every level. Photoelectric from 2025. Hardwired (new builds since 2006) or 10-yr "
       "lithium.",
       true},
      {"rcd_safety_switch", "Safety Switch (RCD)", "Required on power circuits since 2022. Test at change of tenancy.",
       true},
      {"pool_safety", "Pool Compliance Certificate",
       "NSW Swimming Pool Register. Valid certificate (3-yr) required for leasing.", false},
      {"gas_safety", "Gas Appliance Check", "Recommended annual service for gas appliances.", false},
  };
  c.ConditionReportDays = 7;
  c.ConditionReportNotes =
      "Landlord must provide condition report before or at start of tenancy. Tenant has 7 days "
      "to complete and return.";
  c.PrescribedAgreementForm = "NSW Fair Trading standard residential tenancy agreement";
  c.WaterChargeNotes =
      "Tenant pays metered water usage only if: property is individually metered AND "
      "water-efficient fixtures installed (3-star WELS showerheads, dual-flush toilets, no "
      "leaking taps).";
  c.StrataTerminology = "Strata";
  return c;
}

Config vicConfig() {
  Config c = auBase();
  setNames(c, "VIC", "Victoria", "Australia/Melbourne");
  // s85(b): entry under a notice between 8 a.m. and 6 p.m. on any day except a public holiday.
  c.EntryOnDays = EntryDays::NotPublicHolidays;
  c.EntryDaysLegRef = "section 85 of the Residential Tenancies Act 1997";
  c.BondLodgementWorkingDays = true;  // s405: 10 business days
  // Public Holidays Act 1993: Labour Day (second Monday in March), Easter Saturday and Sunday, the
  // King's Birthday (second Monday in June), Melbourne Cup Day (first Tuesday in November). The
  // Friday before the AFL Grand Final is appointed each year and is not held here.
  c.PublicHolidays = auHolidays(Weekend::Stays, {weekdayOf(3, kMonday, 2), fromEaster(-1), fromEaster(0),
                                                 weekdayOf(6, kMonday, 2), weekdayOf(11, kTuesday, 1)});
  c.BondHasAPI = true;
  // Bond: at most one month's rent while the rent is $900 a week or less (s31); no cap above it.
  c.BondMaxMonths = 1;
  c.BondMonthsUpToWeeklyCents = 90000;
  c.BondAuthorityName = "Residential Tenancies Bond Authority (RTBA)";
  // Bond lodged within 10 business days (working days, see bondLodgementInWorkingDays).
  c.InspectionNoticeDays = 7;  // s85(b)(iv): a general inspection, at least 7 days' written notice
  c.InspectionMaxPerYear = 2;  // a general inspection at most once in 6 months
  c.InspectionLimit = "at most once every 6 months";
  c.BondAuthorityURL = "https://rentalbonds.vic.gov.au/";
  c.TribunalName = "Victorian Civil and Administrative Tribunal (VCAT)";
  c.TribunalURL = "https://www.vcat.vic.gov.au/";
  c.ComplianceLabel = "Minimum Standards";
  setActs(c, "Residential Tenancies Act 1997",
          "s44 Residential Tenancies Act 1997 (60 days notice, once per 12 months)");
  // A breach of duty notice is section 208; section 91ZM is a notice to vacate for rent at least
  // 14 days in arrear (14 days' notice), not a notice to remedy.
  c.BreachLegRef = "section 208 of the Residential Tenancies Act 1997";
  c.ArrearsLegRef = "section 91ZM of the Residential Tenancies Act 1997";
  c.OverdueLegRef = "section 91ZZB of the Residential Tenancies Act 1997";
  c.ArrearsNoticeEndsTenancy = true;
  // s91ZM: given once the renter owes at least 14 days' rent; the termination date is at least 14
  // days after the notice is given.
  c.ArrearsNoticeOnRentOwed = true;
  c.ArrearsNoticeName = "notice to vacate";
  c.TenantPeriodicNoticeDays = 28;  // notice of intention to vacate: 28 days
  c.RepairEntryNoticeHours = 24;
  c.TerminationFormRef = "s91ZZB notice to vacate";
  c.ComplianceItems = {
      {"heating", "Fixed Heating", "Fixed heater in main living area (not portable). Must be in good working order.",
       true},
      {"window_coverings", "Window Coverings", "Window coverings in all bedrooms (privacy, not just light blocking).",
       true},
      {"locks_deadbolts", "Locks & Deadbolts", "Deadlocks on external doors, window locks on ground floor.", true},
      {"smoke_alarms", "Smoke Alarms (Photoelectric)", "Every bedroom and hallway. Hardwired with battery backup.",
       true},
      {"rcd_safety_switch", "Safety Switch (RCD)", "Required on power circuits since 2020.", true},
      {"structural", "Structural Soundness", "Weatherproof, structurally sound, mould-free.", true},
      {"electrical_gas", "Electrical & Gas Safety",
       "Every 2 years: electrical safety check. Gas appliance safety check.", true},
  };
  c.ConditionReportDays = 3;
  c.ConditionReportNotes =
      "Landlord must provide 2 copies of condition report at start of tenancy. Tenant has 3 "
      "business days to sign and return.";
  c.PrescribedAgreementForm = "Consumer Affairs Victoria Form 1 (Residential Tenancy Agreement)";
  c.WaterChargeNotes =
      "Tenant pays water usage if property has a separate water meter. Landlord must ensure "
      "property meets water efficiency standards.";
  c.StrataTerminology = "Owners Corporation";
  return c;
}

Config saConfig() {
  Config c = auBase();
  setNames(c, "SA", "South Australia", "Australia/Adelaide");
  // s72 with s3 "normal hours": 8 am to 8 pm on a day other than a Sunday or public holiday.
  c.EntryOnDays = EntryDays::NotSundaysOrPublicHolidays;
  c.EntryDaysLegRef = "section 72 of the Residential Tenancies Act 1995";
  // Holidays Act 1910: Adelaide Cup Day (second Monday in March), Easter Saturday and Sunday, the
  // King's Birthday (second Monday in June), Labour Day (first Monday in October); 26 December is
  // Proclamation Day.
  c.PublicHolidays = auHolidays(Weekend::Stays, {weekdayOf(3, kMonday, 2), fromEaster(-1), fromEaster(0),
                                                 weekdayOf(6, kMonday, 2), weekdayOf(10, kMonday, 1)});
  c.BondHasAPI = false;
  c.BondLodgementDays = 14;     // within 2 weeks of receiving it
  c.InspectionMaxPerYear = 13;  // an inspection at most once every 4 weeks
  c.InspectionLimit = "at most once every 4 weeks";
  c.BondAuthorityName = "Consumer and Business Services (CBS)";
  c.BondAuthorityURL = "https://www.cbs.sa.gov.au/";
  c.EntryHoursEnd = 20;
  c.TribunalName = "South Australian Civil and Administrative Tribunal (SACAT)";
  c.TribunalURL = "https://www.sacat.sa.gov.au/";
  setActs(c, "Residential Tenancies Act 1995",
          "s55 Residential Tenancies Act 1995 (60 days notice, once per 12 months)");
  c.BreachLegRef = "section 80 of the Residential Tenancies Act 1995";
  c.ArrearsLegRef = "section 80 of the Residential Tenancies Act 1995";
  c.OverdueLegRef = "section 83A of the Residential Tenancies Act 1995";
  c.TenantPeriodicNoticeDays = 21;  // 21 days (or one period of the tenancy where that is longer)
  c.RepairEntryNoticeHours = 48;
  c.TerminationFormRef = "s83A notice";
  c.ComplianceItems = {
      {"smoke_alarms", "Smoke Alarms", "", true},
      {"rcd_safety_switch", "RCD / Safety Switch", "", true},
      {"electrical_safety", "Electrical Safety", "Electrical installation in safe working order.", true},
  };
  c.ConditionReportDays = 5;
  c.ConditionReportNotes =
      "Landlord provides condition report at start. Tenant has 5 days to complete and return. "
      "Report is key evidence for bond disputes.";
  c.PrescribedAgreementForm = "CBS Form 1 (Residential Tenancy Agreement)";
  c.WaterChargeNotes = "Landlord pays water supply charge. Tenant pays for water usage if separately metered.";
  // A periodic tenancy is no longer ended without a prescribed reason (since 1 July 2024).
  c.NoFaultEvictionBanned = true;
  c.StrataTerminology = "Community Corporation";
  return c;
}

Config waConfig() {
  Config c = auBase();
  setNames(c, "WA", "Western Australia", "Australia/Perth");
  // s46 with the Regulations' reasonable hours (a weekday or a Saturday): no entry under a notice on
  // a Sunday or a public holiday unless the tenant agrees.
  c.EntryOnDays = EntryDays::NotSundaysOrPublicHolidays;
  c.EntryDaysLegRef = "section 46 of the Residential Tenancies Act 1987";
  // Public and Bank Holidays Act 1972: Labour Day (first Monday in March), Easter Sunday, Western
  // Australia Day (first Monday in June), the King's Birthday (proclaimed; the last Monday in
  // September); Anzac Day on a weekend gives the Monday after.
  c.PublicHolidays = auHolidays(Weekend::NextWeekday, {weekdayOf(3, kMonday, 1), fromEaster(0),
                                                       weekdayOf(6, kMonday, 1), weekdayOf(9, kMonday, 0)});
  c.RentIncreaseFreqMonths = 12;  // once every 12 months since 29 July 2024
  c.BondHasAPI = false;
  c.BondLodgementDays = 14;
  // The Bond Administrator sits in Consumer Protection, part of the Department of Local Government,
  // Industry Regulation and Safety since 1 July 2025 (formerly DMIRS).
  c.BondAuthorityName =
      "Bond Administrator (Consumer Protection, Department of Local Government, Industry Regulation and Safety)";
  c.BondAuthorityURL = "https://www.commerce.wa.gov.au/consumer-protection";
  c.TribunalName = "Magistrates Court of Western Australia";
  c.TribunalURL = "https://www.magistratescourt.wa.gov.au/";
  setActs(c, "Residential Tenancies Act 1987",
          "s30 Residential Tenancies Act 1987 (60 days notice, once per 12 months)");
  c.BreachLegRef = "section 62 of the Residential Tenancies Act 1987";
  c.ArrearsLegRef = "section 62 of the Residential Tenancies Act 1987";
  c.OverdueLegRef = "section 73 of the Residential Tenancies Act 1987";
  c.TenantPeriodicNoticeDays = 21;
  c.RepairEntryNoticeHours = 72;
  c.TerminationFormRef = "Form 1C (Notice of Termination)";
  c.ComplianceItems = {
      {"smoke_alarms", "Smoke Alarms", "", true},
      {"rcd_safety_switch", "Safety Switches (RCD)",
       "At least 2 RCDs on all power and lighting circuits (strictest in AU).", true},
      {"pool_safety", "Pool Safety", "Pool fencing and safety compliance (if applicable)", false},
  };
  c.ConditionReportDays = 7;
  c.ConditionReportNotes =
      "Both parties should complete condition report at start. Critical for bond disputes at "
      "Magistrates Court.";
  c.PrescribedAgreementForm = "Form 1AA (residential tenancy agreement)";
  c.WaterChargeNotes = "Tenant pays water consumption charges. Landlord pays service/supply charges.";
  c.NoFaultEvictionBanned = false;
  c.StrataTerminology = "Strata";
  return c;
}

Config tasConfig() {
  Config c = auBase();
  setNames(c, "TAS", "Tasmania", "Australia/Hobart");
  // s56: entry under a notice names no day of the week; entry is open on Sundays and holidays.
  c.BondLodgementWorkingDays = true;  // s27: 3 working days
  // Statutory Holidays Act 2000: Eight Hours Day (second Monday in March), the King's Birthday
  // (second Monday in June). Regional days (Royal Hobart Regatta, Recreation Day) are not held.
  c.PublicHolidays = auHolidays(Weekend::Stays, {weekdayOf(3, kMonday, 2), weekdayOf(6, kMonday, 2)});
  c.BondHasAPI = false;
  c.BondLodgementDays = 3;  // within 3 working days of receiving it
  c.BondAuthorityName = "Rental Deposit Authority (CBOS)";
  c.BondAuthorityURL = "https://www.cbos.tas.gov.au/";
  c.InspectionNoticeDays = 1;
  c.EntryHoursEnd = 18;  // entry between 8 am and 6 pm
  c.InspectionLimit = "at most once every 3 months";
  c.TribunalName = "Magistrates Court / TASCAT";
  c.TribunalURL = "https://www.tascat.tas.gov.au/";
  setActs(c, "Residential Tenancy Act 1997", "s23 Residential Tenancy Act 1997 (60 days notice, once per 12 months)");
  c.BreachLegRef = "section 42 of the Residential Tenancy Act 1997";
  c.ArrearsLegRef = "section 42 of the Residential Tenancy Act 1997";
  c.OverdueLegRef = "section 45 of the Residential Tenancy Act 1997";
  c.TenantPeriodicNoticeDays = 14;
  c.RepairEntryNoticeHours = 24;
  c.TerminationFormRef = "s45 notice";
  c.ComplianceItems = {
      {"smoke_alarms", "Smoke Alarms", "", true},
      {"rcd_safety_switch", "RCD / Safety Switch", "", true},
  };
  c.ConditionReportDays = 2;
  c.ConditionReportNotes =
      "Both parties complete condition report at start and end. Landlord CANNOT receive bond "
      "directly - must go through agent or CBOS.";
  c.PrescribedAgreementForm = "CBOS standard residential tenancy agreement";
  c.WaterChargeNotes =
      "Landlord generally pays all water charges unless the lease specifically provides for "
      "tenant water usage charges.";
  c.NoFaultEvictionBanned = false;
  c.StrataTerminology = "Strata";
  return c;
}

Config ntConfig() {
  Config c = auBase();
  setNames(c, "NT", "Northern Territory", "Australia/Darwin");
  // s73: entry between 7 am and 9 pm, on any day.
  // Public Holidays Act 1981: Easter Saturday, May Day (first Monday in May), the King's Birthday
  // (second Monday in June), Picnic Day (first Monday in August); Anzac Day on a Sunday gives the
  // Monday after.
  c.PublicHolidays = auHolidays(Weekend::NextWeekdayIfSunday, {fromEaster(-1), weekdayOf(5, kMonday, 1),
                                                               weekdayOf(6, kMonday, 2), weekdayOf(8, kMonday, 1)});
  c.RentIncreaseNoticeDays = 30;
  c.RentIncreaseFreqMonths = 6;
  c.BondHasAPI = false;
  // No bond authority: in the Territory the landlord (or agent) holds the security deposit, so
  // there is nothing to lodge and no lodgement time.
  c.BondLodgementDays = 0;
  c.BondAuthorityName = "";
  c.BondAuthorityURL = "https://consumeraffairs.nt.gov.au/";
  c.EntryHoursStart = 7;  // entry between 7 am and 9 pm
  c.InspectionLimit = "at most once every 3 months";
  c.EntryHoursEnd = 21;
  c.TribunalName = "Northern Territory Civil and Administrative Tribunal (NTCAT)";
  c.TribunalURL = "https://ntcat.nt.gov.au/";
  setActs(c, "Residential Tenancies Act 1999",
          "s38 Residential Tenancies Act 1999 (30 days notice, once per 6 months)");
  c.BreachLegRef = "section 76 of the Residential Tenancies Act 1999";
  c.ArrearsLegRef = "section 76 of the Residential Tenancies Act 1999";
  c.OverdueLegRef = "section 89 of the Residential Tenancies Act 1999";
  c.TenantPeriodicNoticeDays = 14;
  c.RepairEntryNoticeHours = 24;
  c.TerminationFormRef = "s89 notice";
  c.ComplianceItems = {
      {"smoke_alarms", "Smoke Alarms", "", true},
  };
  c.ConditionReportDays = 3;
  c.ConditionReportNotes =
      "Condition report is mandatory. NT has the least regulated tenancy market - fewer "
      "prescribed forms.";
  c.PrescribedAgreementForm = "Standard tenancy agreement (no specific form number)";
  c.WaterChargeNotes = "Landlord pays base water charges. Tenant may pay consumption if metered.";
  c.NoFaultEvictionBanned = false;
  c.StrataTerminology = "Body Corporate";
  return c;
}

Config actConfig() {
  Config c = auBase();
  setNames(c, "ACT", "Australian Capital Territory", "Australia/Sydney");
  // Schedule 1 (standard residential tenancy terms): no entry under a notice on a Sunday or a public
  // holiday unless the tenant agrees.
  c.EntryOnDays = EntryDays::NotSundaysOrPublicHolidays;
  c.EntryDaysLegRef = "the standard residential tenancy terms of the Residential Tenancies Act 1997 (ACT)";
  // Holidays Act 1958: Canberra Day (second Monday in March), Easter Saturday and Sunday,
  // Reconciliation Day (the Monday on or after 27 May), the King's Birthday (second Monday in June),
  // Labour Day (first Monday in October); Anzac Day on a weekend gives the Monday after.
  c.PublicHolidays =
      auHolidays(Weekend::NextWeekday, {weekdayOf(3, kMonday, 2), fromEaster(-1), fromEaster(0), mondayOnOrAfter(5, 27),
                                        weekdayOf(6, kMonday, 2), weekdayOf(10, kMonday, 1)});
  c.RentIncreaseNoticeDays = 56;
  c.HasRentCap = true;
  // An increase above 110% of the rise in the CPI (rents) since the last one is presumed excessive.
  c.RentCapDescription =
      "An increase of more than 110% of the rise in the CPI (rents) for Canberra since the last increase is "
      "presumed excessive: it needs the tenant's written agreement or the tribunal's approval";
  c.InspectionMaxPerYear = 2;  // a routine inspection at most twice in 12 months
  c.InspectionLimit = "at most twice in 12 months";
  c.BondHasAPI = false;
  c.BondLodgementDays = 14;
  c.BondAuthorityName = "ACT Revenue Office";
  c.BondAuthorityURL = "https://www.revenue.act.gov.au/";
  c.TribunalName = "ACT Civil and Administrative Tribunal (ACAT)";
  c.TribunalURL = "https://www.acat.act.gov.au/";
  setActs(c, "Residential Tenancies Act 1997 (ACT)",
          "s65 Residential Tenancies Act 1997 (8 weeks notice, once per 12 months)");
  c.BreachLegRef = "section 87 of the Residential Tenancies Act 1997 (ACT)";
  c.ArrearsLegRef = "section 87 of the Residential Tenancies Act 1997 (ACT)";
  c.OverdueLegRef = "section 99 of the Residential Tenancies Act 1997 (ACT)";
  c.TenantPeriodicNoticeDays = 21;  // 3 weeks
  c.TerminationFormRef = "s99 notice";
  c.ComplianceItems = {
      {"smoke_alarms", "Smoke Alarms", "", true},
      {"energy_efficiency", "Energy Efficiency Rating (EER)",
       "Minimum 4-star EER for rental properties (from 2025-2026). Ceiling insulation required.", true},
  };
  c.ConditionReportDays = 5;
  c.ConditionReportNotes =
      "Condition report mandatory at start and end. ACT has mandatory minimum energy efficiency "
      "rating (EER) for rentals.";
  c.PrescribedAgreementForm = "ACT standard residential tenancy terms";
  c.WaterChargeNotes = "Tenant pays for water consumption if individually metered.";
  c.StrataTerminology = "Strata";
  return c;
}

struct Registry {
  std::vector<Config> records;     // owns the nine records; never resized after building
  std::vector<const Config*> all;  // NZ, QLD, NSW, VIC, SA, WA, TAS, NT, ACT
  std::map<std::string, const Config*, std::less<>> byCode;
  const Config* nz = nullptr;
  const Config* qld = nullptr;
};

Registry build() {
  Registry r;
  r.records = {nzConfig(), qldConfig(), nswConfig(), vicConfig(), saConfig(),
               waConfig(), tasConfig(), ntConfig(),  actConfig()};
  for (const Config& c : r.records) r.all.push_back(&c);
  for (const Config* c : r.all) r.byCode.emplace(c->Code, c);
  r.nz = r.byCode.at("NZ");
  r.qld = r.byCode.at("QLD");
  return r;
}

// Built on first use, which start-up makes happen before any request (thread-safe static).
const Registry& registry() {
  static const Registry r = build();
  return r;
}

}  // namespace

std::span<const Config* const> All() { return registry().all; }

const Config& GetByCode(std::string_view code) {
  const Registry& r = registry();
  auto it = r.byCode.find(code);
  return it == r.byCode.end() ? *r.nz : *it->second;
}

const Config& Get(std::string_view country, std::string_view state) {
  const Registry& r = registry();
  if (country != "AU") return *r.nz;
  auto it = r.byCode.find(state);
  if (it != r.byCode.end() && it->second->Country == "AU") return *it->second;
  return *r.qld;
}

const Config& ForProperty(std::string_view country, std::string_view state) {
  // Stored values as typed: " au ", "nsw" and "NSW" are one state.
  auto norm = [](std::string_view v) {
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
    std::string out(v);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  };
  return Get(norm(country), norm(state));
}

const Config& ForOwner(std::string_view storedCode) {
  return GetByCode(storedCode.empty() ? std::string_view("NZ") : storedCode);
}

}  // namespace jurisdiction
