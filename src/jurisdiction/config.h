// The rule record of each jurisdiction (New Zealand and the eight Australian states and
// territories), the lookups over the nine shared records, and the jurisdiction's local time.
#pragma once
#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/clock.h"

namespace date {
class time_zone;
}

namespace jurisdiction {

// One of "NZ", "QLD", "NSW", "VIC", "SA", "WA", "TAS", "NT", "ACT".
using Code = std::string;

using TimePoint = runtime::TimePoint;
// Wall-clock time in some zone (the fields a person there reads off a clock).
using LocalTime = std::chrono::local_time<TimePoint::duration>;

struct ComplianceItem {
  std::string Key;
  std::string Label;
  std::string Description;  // may be empty
  bool Required = false;
};

struct ExpenseCategory {
  std::string Value;
  std::string Label;
  std::string TaxRef;
  std::string Country;  // "NZ" or "AU"
};

// Everything a letter or notice quotes about its jurisdiction, gathered in one place.
struct NoticeText {
  std::string RentIncreaseLegRef;
  int RentIncreaseNoticeDays = 0;
  std::string RentIncreaseFrequency;
  std::string BreachLegRef;
  int BreachNoticeDays = 0;
  bool BreachNoticeEndsTenancy = false;
  std::string ArrearsLegRef;
  int ArrearsNoticeDays = 0;
  bool ArrearsNoticeEndsTenancy = false;
  std::string ArrearsNoticeName;
  bool ArrearsPaymentCures = false;
  std::string OverdueLegRef;
  std::string BondAuthorityName;
  int BondLodgementDays = 0;
  std::string BondLodgementText;
  int TenantPeriodicNoticeDays = 0;
  std::string AntiSocialLegRef;
  int TribunalApplicationDays = 0;
  std::string InspectionNoticePeriod;
  int InspectionMaxPerYear = 0;
  std::string InspectionLimit;  // "at most once every 6 months"
  std::string PrimaryAct;
  std::string TribunalName;
  std::string TribunalURL;
  std::string ComplianceName;
};

// A public holiday a state's law sets, by its rule: a fixed date (which, where the law moves it,
// also gives the next weekday that is not itself a holiday when it falls on a weekend, or only on a
// Sunday), the n-th or last weekday of a month, a day counted from Easter Sunday, or the Monday on or
// after a date.
struct PublicHoliday {
  enum class Rule { Fixed, NthWeekday, LastWeekday, FromEaster, MondayOnOrAfter };
  enum class Weekend { Stays, NextWeekday, NextWeekdayIfSunday };
  Rule Kind = Rule::Fixed;
  unsigned Month = 1, Day = 1;  // Fixed and MondayOnOrAfter; Month alone for the weekday rules
  unsigned Weekday = 1;         // 0 Sunday to 6 Saturday
  unsigned Nth = 1;
  int EasterOffset = 0;  // days from Easter Sunday: -2 Good Friday, 1 Easter Monday
  Weekend OnWeekend = Weekend::Stays;
};

// The days on which the law bars entry under a notice unless the tenant agrees.
enum class EntryDays { Any, NotPublicHolidays, NotSundaysOrPublicHolidays };

// A time zone of the system database, or UTC (the default, and what a zone that cannot be
// loaded becomes). A small value; copy it freely.
class Zone {
 public:
  Zone() = default;
  // The named zone, or UTC when it cannot be loaded.
  static Zone Named(std::string_view name);

  std::string_view Name() const;  // "UTC" for UTC
  bool IsUTC() const { return tz_ == nullptr; }
  LocalTime ToLocal(TimePoint t) const;
  // The instant of a wall-clock time; an ambiguous time gives the earlier instant, a time that
  // a clock change skips gives the instant of the change.
  TimePoint FromLocal(LocalTime t) const;
  // The calendar date of an instant in this zone.
  std::chrono::year_month_day DateOf(TimePoint t) const;
  // That date as "YYYY-MM-DD".
  std::string DateText(TimePoint t) const;
  // The zone's abbreviation in force at the instant ("NZDT", "AEST"); "UTC" for UTC.
  std::string Abbrev(TimePoint t) const;
  // Midnight at the start of a date in this zone.
  TimePoint StartOf(std::chrono::year_month_day d) const;

  friend bool operator==(const Zone& a, const Zone& b) { return a.tz_ == b.tz_; }

 private:
  explicit Zone(const date::time_zone* tz) : tz_(tz) {}
  const date::time_zone* tz_ = nullptr;
};

// An instant together with the zone it is read in.
struct ZonedTime {
  TimePoint Instant;
  jurisdiction::Zone Zone;

  operator TimePoint() const { return Instant; }
  LocalTime Local() const { return Zone.ToLocal(Instant); }
  std::chrono::year_month_day Date() const { return Zone.DateOf(Instant); }
  std::string DateText() const { return Zone.DateText(Instant); }
};

// The bounds of one tax year, in the jurisdiction's zone. The year is the half-open range
// [Start, End): compare instants with t >= Start && t < End (or Contains).
struct TaxYearRange {
  TimePoint Start;    // midnight at the start of the year's first day
  TimePoint LastDay;  // midnight at the start of the year's last day (for showing it as a date)
  TimePoint End;      // midnight after the last day: the first instant of the next tax year

  bool Contains(TimePoint t) const { return t >= Start && t < End; }
};

// The rules of one jurisdiction. The nine records are built once and shared read-only by every
// request and background task; refer to them by reference or pointer, never copy or change them.
struct Config {
  jurisdiction::Code Code;
  std::string Name;
  std::string Short;
  std::string Country;  // "NZ" or "AU"
  std::string CurrencyCode;
  std::string CurrencySign;
  std::string Timezone;  // IANA zone for legal dates and "today"
  int GSTRate = 0;       // whole percent
  int TaxYearStartMonth = 1;
  int TaxYearStartDay = 1;
  int RentIncreaseNoticeDays = 0;
  // Where the law counts the notice in months (Queensland: two months), in place of the days.
  int RentIncreaseNoticeMonths = 0;
  int RentIncreaseFreqMonths = 0;
  bool HasRentCap = false;
  std::string RentCapDescription;
  std::string RentQuotedPer;
  int BondMaxWeeks = 0;
  // Where the cap is months of rent (Victoria: one month's rent) in place of BondMaxWeeks, and
  // only while the weekly rent is at most BondMonthsUpToWeeklyCents (above it, no cap).
  int BondMaxMonths = 0;
  std::int64_t BondMonthsUpToWeeklyCents = 0;
  int BondLodgementDays = 0;
  // The lodgement period counts working days (a day that is not a Saturday, a Sunday or one of the
  // state's PublicHolidays; New Zealand's own working days) rather than calendar days.
  bool BondLodgementWorkingDays = false;
  std::string BondAuthorityName;
  std::string BondAuthorityURL;
  bool BondHasAPI = false;
  int RentArrearsNoticeDays = 0;
  int BreachNoticeDays = 0;
  std::string BreachLegislation;
  int InspectionNoticeDays = 0;
  int InspectionMaxPerYear = 0;
  // How often a routine inspection may be made, as the law words it ("at most once every 6 months").
  std::string InspectionLimit;
  int EntryHoursStart = 0;
  int EntryHoursEnd = 0;
  // The days entry under a notice is barred without the tenant's agreement, and the law that says so.
  EntryDays EntryOnDays = EntryDays::Any;
  std::string EntryDaysLegRef;
  // The state-wide public holidays of the state's holidays law (regional days are not held here).
  std::vector<PublicHoliday> PublicHolidays;
  std::string TribunalName;
  std::string TribunalURL;
  std::string ComplianceLabel;
  std::vector<ComplianceItem> ComplianceItems;
  std::string PrimaryLegislation;
  std::string RentIncreaseLegRef;
  // The statute a notice cites, each written once here (letters, pages, guides and help read them
  // through NoticeTexts): a notice to remedy a breach; a notice about unpaid rent; a notice of
  // overdue rent (New Zealand's three strikes).
  std::string BreachLegRef;
  std::string ArrearsLegRef;
  std::string OverdueLegRef;
  // The law's notice about unpaid rent ends the tenancy (a termination notice or notice to vacate
  // once the rent is RentArrearsNoticeDays in arrears) rather than asking for the rent within them.
  bool ArrearsNoticeEndsTenancy = false;
  // The notice may be given once the tenant owes at least RentArrearsNoticeDays' rent, an amount
  // (Victoria, s91ZM: a weekly renter two weeks behind, a monthly renter a month's rent), rather
  // than once rent has been unpaid for that many days (New South Wales, s88).
  bool ArrearsNoticeOnRentOwed = false;
  // The law's notice for a breach ends the tenancy (New South Wales, s87: a termination notice whose
  // termination date is at least BreachNoticeDays after it is given) rather than asking for the
  // breach to be remedied within them.
  bool BreachNoticeEndsTenancy = false;
  // Where it ends the tenancy: what the Act calls that notice ("termination notice", "notice to
  // vacate"), and whether paying all the rent owing (or keeping to a repayment plan agreed with the
  // landlord) before the tenant leaves keeps the tenancy alive.
  std::string ArrearsNoticeName;
  bool ArrearsPaymentCures = false;
  // The days of written notice a tenant gives to end a periodic tenancy (New Zealand 21 since the
  // 2024 amendment to s51; New South Wales, South Australia, Western Australia and the ACT 21;
  // Victoria 28; Queensland, Tasmania and the Northern Territory 14).
  int TenantPeriodicNoticeDays = 0;
  // Where the landlord's own notice cannot end the tenancy and only the Tribunal can (New Zealand:
  // three notices of overdue rent, s55(1)(aa), or of anti-social behaviour, s55A, within 90 days):
  // the section for anti-social behaviour, and the days after the third notice within which the
  // landlord must apply (28). 0 where the record holds no such ground.
  std::string AntiSocialLegRef;
  int TribunalApplicationDays = 0;
  // Hours of written notice before entry to carry out repairs; 0 where no figure is held here.
  int RepairEntryNoticeHours = 0;
  std::string TerminationFormRef;
  std::vector<ExpenseCategory> ExpenseCategories;
  bool DepreciationAllowed = false;
  bool InterestFullyDeductible = false;
  bool ConditionReportMandatory = false;
  int ConditionReportDays = 0;
  std::string ConditionReportNotes;
  bool WaterChargeAllowed = false;
  bool WaterEfficiencyRequired = false;
  std::string WaterChargeNotes;
  std::string PrescribedAgreementForm;
  bool NoFaultEvictionBanned = false;
  bool PetBondAllowed = false;
  int PetBondMaxWeeks = 0;
  std::string StrataTerminology;
  bool AddressHasState = false;
  int PostcodeLength = 0;
  std::string PostcodeLabel;
  std::string CityLabel;
  std::string StateLabel;  // empty when addresses have no state

  // Statute references, periods and authority for letters and notices.
  NoticeText NoticeTexts() const;

  // The zone named by Timezone; UTC when it cannot be loaded (start-up refuses to run without
  // the zones: see CheckTimeZones).
  jurisdiction::Zone Location() const;
  // The current instant, read in Location.
  ZonedTime Now(const runtime::Clock& clock = runtime::SystemClock()) const;
  // Midnight at the start of the instant's calendar day in Location.
  TimePoint StartOfDay(TimePoint t) const;
  // The tax year holding an instant (read in Location) or a calendar date, named by the calendar
  // year in which it ends: NZ 31 Mar 2025 -> 2025, 1 Apr 2025 -> 2026.
  int TaxYearForDate(TimePoint t) const;
  int TaxYearForDate(std::chrono::year_month_day d) const;
  // The bounds of a tax year in Location.
  TaxYearRange TaxYearBounds(int year) const;
};

// The nine records in the order NZ, QLD, NSW, VIC, SA, WA, TAS, NT, ACT.
std::span<const Config* const> All();

// The record of a code (matched exactly, upper case), else the New Zealand record.
const Config& GetByCode(std::string_view code);
// The record for a country and state: an Australian state's own record, the Queensland record
// for "AU" with an empty or unknown state, and the New Zealand record otherwise.
const Config& Get(std::string_view country, std::string_view state);
// Get for a property's country column ("NZ" when null) and state column ("" when null), both
// read without surrounding blanks and in either case ("au", " qld " are "AU", "QLD").
const Config& ForProperty(std::string_view country, std::string_view state);
// The record of the code stored with an account; an empty code means New Zealand.
const Config& ForOwner(std::string_view storedCode);

// Confirms that the system time-zone database can load the zone of every record (by default the
// nine). Start-up calls it: without it every legal date would silently be taken in UTC.
// Throws std::runtime_error naming the zone and the cause.
void CheckTimeZones(std::span<const Config* const> records = All());

}  // namespace jurisdiction
