// The letters and notices the system sends as PDFs: the record of each and its builder. Every
// builder draws with the letter kit and closes with the signature line, the electronic-signature
// note (when the options ask for it) and the footer. The wording is fixed English; only the
// statutory references, notice periods and tribunal come from the records, with the defaults
// each builder states.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/letter.h"

namespace pdf {

// A notice served by e-mail when it is mailed: its service and deemed receipt as the letter
// states them ("YYYY-MM-DD").
struct NoticeServiceText {
  std::string Method;  // "by e-mail", "in person", ...
  std::string ServiceDate;
  std::string ReceivedDate;
};

struct BreachNoticeData {
  std::string TenancyID;
  std::string PropertyAddress;
  std::string TenantNames;
  std::int64_t WeeklyRentCents = 0;
  // The rent as set per period of PaymentFrequency; 0: the weekly rent is shown.
  std::int64_t RentCentsPerPeriod = 0;
  std::string PaymentFrequency = "weekly";
  std::string BreachType;
  std::string BreachDetails;
  std::string RemedyAction;
  std::string LandlordName;
  std::string LandlordEmail;
  std::string LandlordPhone;
  std::string LandlordCompany;
  std::string BreachLegRef;  // empty: "section 56 of the Residential Tenancies Act 1986"
  int BreachNoticeDays = 0;  // 0: 14
  std::string TribunalName;  // empty: "the relevant tenancy tribunal"
  std::string FormRef;
  NoticeServiceText Service;  // empty ServiceDate: no service stated
  // Where the law's notice for a breach ends the tenancy (New South Wales, s87): a termination notice
  // with its termination date ("YYYY-MM-DD").
  bool EndsTenancy = false;
  std::string TerminationDate;
};

struct WelcomeLetterData {
  std::string TenancyID;
  std::string PropertyAddress;
  std::string TenantNames;
  std::int64_t WeeklyRentCents = 0;
  std::int64_t RentCentsPerPeriod = 0;  // the same rent per period of PaymentFrequency; 0: not given
  std::string PaymentFrequency;
  std::string StartDate;  // already in the letter's form
  std::string LandlordName;
  std::string LandlordEmail;
  std::string LandlordPhone;
  std::string LandlordCompany;
  std::string PaymentDetails;
  std::string BodyCorpRules;
  std::string UtilitiesInfo;
  std::string RubbishInfo;
  std::string BuildingManager;
  std::string ParkingInfo;
  std::string EmergencyContact;
  std::string AdditionalNotes;
};

// A notice of a rent increase or decrease.
// The words of a rent's payment period: "weekly"/"week", "fortnightly"/"fortnight",
// "monthly"/"month"; any frequency but the last two is weekly.
struct PeriodWords {
  std::string adjective, noun;
};
PeriodWords periodWords(std::string_view frequency);

// A letter's rent line: "Weekly rent" and the weekly figure, or, when the rent per period is known,
// "Monthly rent" / "Fortnightly rent" / "Weekly rent" and that amount as set.
struct RentLine {
  std::string label, amount;
};
RentLine rentLine(std::int64_t weeklyCents, std::int64_t centsPerPeriod, std::string_view frequency);

struct RentIncreaseData {
  bool IsDecrease = false;
  std::string NoticeDate;  // already in the letter's form
  std::string PropertyAddress;
  std::string AllTenantNames;
  std::int64_t CurrentRentCents = 0;  // per period of PaymentFrequency, as is the new rent
  std::int64_t NewRentCents = 0;
  std::string PaymentFrequency = "weekly";
  std::string EffectiveDate;
  std::string LegislationRef;  // empty: "the Residential Tenancies Act"
  std::string NoticePeriod;    // "60 days", "2 months"; empty: "60 days"
  NoticeServiceText Service;   // how and when the notice is served and deemed received (empty: not stated)
  std::string OwnerName;
};

struct OverdueNoticeData {
  std::string PropertyAddress;
  std::string TenantNames;
  std::int64_t WeeklyRentCents = 0;
  // The rent as set per period of PaymentFrequency; 0: the weekly rent is shown.
  std::int64_t RentCentsPerPeriod = 0;
  std::string PaymentFrequency = "weekly";
  int NoticeNumber = 0;
  std::int64_t ArrearsCents = 0;
  int DaysInArrears = 0;
  std::string OverdueSince;
  std::string LandlordName;
  // A recorded New Zealand notice: the start of its 90-day period ("YYYY-MM-DD") and the issue
  // dates of the period's earlier notices, oldest first; the letter states both. Empty for a
  // letter that is not recorded as a notice.
  std::string WindowStart;
  std::vector<std::string> EarlierNotices;
  // The property's jurisdiction: New Zealand's notice states section 55(1)(aa) and the tenant's
  // right to challenge it; an Australian state's names its own overdue reference and tribunal.
  bool NewZealand = true;
  std::string OverdueLegRef;
  std::string TribunalName;
};

struct FixedTermNoticeData {
  std::string TenancyID;
  std::string StartDate;
  std::string EndDate;
  std::string EndDateFormatted;
  std::string PropertyAddress;
  std::string AllTenantNames;
  std::int64_t CurrentRentCents = 0;  // per period of PaymentFrequency, as are the new rents
  std::string PaymentFrequency = "weekly";
  int DaysUntilEnd = 0;
  std::string TodayFormatted;
  std::string LastRentChangeDate;
  bool RentIncreaseAllowed = true;
  std::string EarliestRentIncreaseDate;
  std::string OwnerName;
  std::string OwnerCompany;
  std::string OwnerEmail;
  bool OfferPeriodic = false;
  bool OfferFixedTerm = false;
  bool OfferVacate = false;
  int NewFixedTermMonths = 0;      // 0: 12
  std::string PeriodicRentChange;  // "same", "increase" or "decrease"
  std::int64_t PeriodicNewRentCents = 0;
  std::string FixedRentChange;
  std::int64_t FixedNewRentCents = 0;
  std::string ResponseBy;
  std::string ResponseByFormatted;
  // Quoted when an option raises the rent: the property's Act and notice days, and the date the
  // increase takes effect ("YYYY-MM-DD"; empty: no date stated).
  std::string LegislationRef;            // empty: "Residential Tenancies Act"
  std::string RentIncreaseNoticePeriod;  // "60 days", "2 months"; empty: "60 days"
  std::string RentIncreaseEffectiveDate;
  NoticeServiceText Service;  // empty ServiceDate: no service stated
};

// A New Zealand notice to terminate a tenancy, or, on a ground only the Tribunal ends a tenancy
// on, the landlord's notice of intention to apply to it.
struct TerminationNoticeData {
  std::string PropertyAddress;
  std::string TenantNames;
  std::string GroundName;  // "Periodic tenancy, no cause (90 days)"
  int NoticeDays = 0;
  std::string PrimaryAct;
  NoticeServiceText Service;
  std::string VacateDate;  // "YYYY-MM-DD"; none where ByTribunal
  bool ByTribunal = false;
  std::string TribunalName;
  std::string GroundLegRef;      // "section 55A of the Residential Tenancies Act 1986"
  int ApplicationDays = 0;       // 28
  std::string ThirdNoticeDate;   // "YYYY-MM-DD"
  std::string ApplyBy;           // the last day to apply, "YYYY-MM-DD"
  std::string TribunalSentence;  // the Tribunal decides, and by when the landlord applies
  std::string ExtraDetails;
  std::string LandlordName, LandlordCompany, LandlordPhone, LandlordEmail;
};

// A notice of entry.
struct EntryNoticeData {
  std::string PropertyAddress;
  std::string TenantNames;
  std::string Title;    // "Notice of Entry", or "Request for Consent to Enter"
  std::string Opening;  // the letter's first paragraph: the notice given, or the consent asked
  std::string ReasonName;
  std::string EntryDate;  // "YYYY-MM-DD"
  std::string EntryWindow;
  std::string ExtraNotes;
  NoticeServiceText Service;
  std::string LandlordName, LandlordCompany, LandlordPhone, LandlordEmail;
};

struct CommTemplateFillData {
  std::string FilledSubject;
  std::string PropertyAddress;
  std::string TenantName;
  std::string FilledBody;
  std::string LandlordName;
};

struct ArrearsNoticeData {
  std::string TenancyID;
  std::string PropertyAddress;
  std::string TenantNames;
  std::int64_t ArrearsCents = 0;
  int DaysInArrears = 0;
  std::int64_t WeeklyRentCents = 0;
  // The rent as set per period of PaymentFrequency; 0: the weekly rent is shown.
  std::int64_t RentCentsPerPeriod = 0;
  std::string PaymentFrequency = "weekly";
  std::string LandlordName;
  std::string LandlordEmail;
  std::string LandlordPhone;
  std::string LandlordCompany;
  std::string ArrearsLegRef;  // empty: "section 56, Residential Tenancies Act 1986"
  int ArrearsNoticeDays = 0;  // 0: 14
  std::string TribunalName;   // empty: "Tenancy Tribunal"
  // Where the law's notice for unpaid rent ends the tenancy (jurisdiction records): its name, and
  // whether paying what is owed before the tenant leaves keeps the tenancy.
  bool EndsTenancy = false;
  std::string NoticeName;  // "termination notice", "notice to vacate"
  bool PaymentCures = false;
  // The day the notice is given ("YYYY-MM-DD"); where it ends the tenancy, the date to vacate is
  // ArrearsNoticeDays after it. Empty: the letter counts the days from its date in words only.
  std::string NoticeDate;
};

// The words of the rent-arrears notice, drawn in its PDF and shown on its page, so the notice
// sent is the notice shown. The statutory values take the defaults ArrearsNoticeData states.
struct ArrearsNoticeText {
  std::string Title;      // "NOTICE OF RENT ARREARS"
  std::string Pursuant;   // "Pursuant to section 56, Residential Tenancies Act 1986"
  std::string Amount;     // the arrears as the notice writes money
  std::string RentLabel;  // "Weekly rent", "Fortnightly rent" or "Monthly rent"
  std::string Rent;       // the rent per that period as the notice writes money
  std::string Demand;     // the sentence that asks for payment within the notice period
  std::string Warning;    // what the landlord may do if it is not paid
  std::string Tribunal;
  int Days = 0;          // the notice period
  std::string VacateBy;  // where the notice ends the tenancy: the date to vacate, "18 April 2027"
};
ArrearsNoticeText arrearsNoticeText(const ArrearsNoticeData& d);

// What the arrears notice takes from a tenancy's rent summary.
struct ArrearsSummary {
  std::string PropertyAddress;
  std::string AllTenantNames;
  std::int32_t WeeklyRentCents = 0;
  std::int64_t TotalArrearsCents = 0;
  int DaysInArrears = 0;
};

std::string buildBreachNoticePDF(const BreachNoticeData& d, const LetterOptions& o);
std::string buildWelcomeLetterPDF(const WelcomeLetterData& d, const LetterOptions& o);
std::string buildRentIncreasePDF(const RentIncreaseData& d, const LetterOptions& o);
std::string buildOverdueNoticePDF(const OverdueNoticeData& d, const LetterOptions& o);
std::string buildFixedTermNoticePDF(const FixedTermNoticeData& d, const LetterOptions& o);
std::string buildTerminationNoticePDF(const TerminationNoticeData& d, const LetterOptions& o);
std::string buildEntryNoticePDF(const EntryNoticeData& d, const LetterOptions& o);
std::string buildCommTemplatePDF(const CommTemplateFillData& d, const LetterOptions& o);
std::string buildArrearsNoticePDF(const ArrearsNoticeData& d, const LetterOptions& o);
// The arrears notice filled from a rent summary; the statutory values from the jurisdiction's
// notice texts when given (legRef, days, tribunal), else the notice's defaults.
std::string buildArrearsNoticePDFFromSummary(const ArrearsSummary& s, std::string_view landlordName,
                                             std::string_view landlordCompany, std::string_view arrearsLegRef,
                                             int arrearsNoticeDays, std::string_view tribunalName,
                                             const LetterOptions& o);

}  // namespace pdf
