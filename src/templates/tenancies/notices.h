// The statutory notice pages of a tenancy: the termination notice (New Zealand) and the notice of
// entry, each a form with how the notice is served and, after a usable post, the printable letter.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/context.h"
#include "jurisdiction/service.h"
#include "templates/html.h"
#include "templates/official_record.h"

namespace html {

// How a notice is served, as the form shows it and the letter states it.
struct NoticeService {
  std::string Today;                            // the jurisdiction's date, "YYYY-MM-DD": the earliest service date
  std::string Date;                             // the service date, "YYYY-MM-DD" (default Today)
  std::string Method;                           // a value of Methods
  std::vector<std::string> Methods;             // "in_person", "letterbox", "post", "email", "email_late"
  bool PostNotOffered = false;                  // an Australian property: say why post is missing
  bool EmailCutOff = false;                     // e-mail from 17:00 is received later (New Zealand)
  std::string Received;                         // the deemed receipt date, set with the letter
  bool AskTime = false;                         // the form asks for the time of service (notice of entry)
  std::string Time;                             // the time of service, "HH:MM" (default: now)
  std::optional<jurisdiction::Service> Served;  // as read, with its time, when AskTime
};

struct TerminationNoticeData {
  std::string TenancyID;
  std::string Zone;  // the property's zone (IANA): the page's printed date
  std::string PropertyAddress;
  std::string TenantNames;
  std::string LandlordName, LandlordEmail, LandlordPhone, LandlordCompany;
  bool IsNZ = true;
  std::string PrimaryAct;
  std::string Ground;
  std::string ExtraDetails;
  int NoticeDays = 0;
  NoticeService Service;
  std::string TerminationDate;  // the vacate date, "YYYY-MM-DD"
  // A ground only the Tribunal can end the tenancy on (three notices within 90 days): the letter is
  // the landlord's notice of intention to apply, with the window for the application.
  bool RequiresTribunal = false;
  std::string ThirdNoticeDate;  // "YYYY-MM-DD" as posted
  std::string ApplyBy;          // the last day to apply, "YYYY-MM-DD", set with the letter
  std::string TribunalName;
  std::string GroundLegRef;  // "section 55A of the Residential Tenancies Act 1986"
  int ApplicationDays = 0;   // 28
  bool ShowLetter = false;
  std::string ErrMsg;  // a refused post, shown above the form
};

struct EntryNoticeData {
  std::string TenancyID;
  std::string Zone;  // the property's zone (IANA): the page's printed date
  std::string PropertyAddress;
  std::string TenantNames;
  std::string LandlordName, LandlordEmail, LandlordPhone, LandlordCompany;
  std::string PrimaryAct;
  std::string NoticePeriod;  // "48 hours", "24 hours", "7 days": the letter's, for its reason
  // The form's hint: the entry notice's period and, where the law gives repairs their own, theirs.
  std::string GeneralNoticePeriod, RepairsNoticePeriod;
  std::string EntryReason;
  std::string EntryDate;           // "YYYY-MM-DD" as posted
  std::string EntryFrom, EntryTo;  // the window of entry, "HH:MM" as posted
  std::string EntryWindow;         // as the letter states it, set with the letter
  std::string EntryHoursText;      // "Entry is allowed between 08:00 and 19:00."
  std::string ExtraNotes;
  NoticeService Service;
  std::string EarliestEntry;      // "YYYY-MM-DD", set once the service is read
  std::string EarliestEntryTime;  // "HH:MM" on that day
  // The form's box: the tenant has agreed to entry on the day (a Sunday or a public holiday where
  // the law bars entry under a notice without it); DayNeedsAgreement once the letter relies on it.
  bool TenantAgreed = false;
  bool DayNeedsAgreement = false;
  // The law lets the landlord enter for the reason only with the tenant's consent: the letter asks.
  bool AsksConsent = false;
  bool ShowLetter = false;
  std::string ErrMsg;
};

// The service date, time (where asked) and method fields of a notice form, and the letter's line
// "Served by post on 10/03/2025, deemed received 14/03/2025."
void NoticeServiceFields(Html& h, const http::RequestContext& ctx, const NoticeService& s);
// The service as hidden fields of a letter's e-mail form, so that its PDF is served as the page says.
void NoticeServiceHidden(Html& h, const NoticeService& s);
std::string NoticeServedLine(const http::RequestContext& ctx, const NoticeService& s);

// A notice of entry's own words in `locale`: its title ("Notice of Entry"), subject line and opening
// paragraph, giving notice of entry for the period, or, where the law lets the landlord enter for
// the reason only with the tenant's consent (asksConsent), asking for it. The page's letter and the
// e-mailed letter and its PDF state these.
struct EntryLetterWords {
  std::string Title, Subject, Opening;
};
EntryLetterWords entryLetterWords(std::string_view locale, bool asksConsent, std::string_view act,
                                  std::string_view period);

// The reasons for entry in the form's order.
std::string entryReasonName(const http::RequestContext& ctx, std::string_view reason);
void EntryNoticePage(Html& h, const http::RequestContext& ctx, const EntryNoticeData& d);

// The letter offering the tenants their options at the end of a fixed term.
struct FixedTermNoticeData {
  std::string TenancyID;
  std::string Zone;  // the property's zone (IANA): the page's printed date
  std::string PropertyAddress;
  std::string AllTenantNames;
  std::string EndDate;             // "YYYY-MM-DD"
  std::string EndDateFormatted;    // "1 April 2025"
  std::string NextStartFormatted;  // the day after the end: the first day of what follows the term
  std::int64_t CurrentRentCents = 0;
  std::int64_t RentCentsPerPeriod = 0;  // the same rent per period of PaymentFrequency, as set
  std::string PaymentFrequency = "weekly";
  int DaysUntilEnd = 0;  // calendar days from the jurisdiction's today
  std::string TodayFormatted;
  std::string LastRentChangeDate;
  int RentIncreaseFreqMonths = 12;
  // Long form, set while the interval since the last change has not passed: an increase offered
  // now takes effect on RentIncreaseEffectiveDate, which waits for it.
  std::string EarliestRentIncreaseDate;
  std::string OwnerName, OwnerCompany, OwnerEmail;
  std::string Country;  // the property's, "NZ" or "AU": the footer's site
  NoticeService Service;
  bool ShowLetter = false;
  bool OfferPeriodic = true;
  bool OfferFixedTerm = true;
  int NewFixedTermMonths = 12;
  std::string PeriodicRentChange = "same";
  std::string PeriodicNewRent;  // as typed
  std::int64_t PeriodicNewRentCents = 0;
  std::string FixedRentChange = "same";
  std::string FixedNewRent;
  std::int64_t FixedNewRentCents = 0;
  std::string ResponseBy;
  std::string ResponseByFormatted;
  // Long form: when an increase offered in this letter takes effect, the later of the end, receipt
  // + the notice and the interval since the last change (tenancy::RentIncreaseAtTermEnd).
  std::string RentIncreaseEffectiveDate;
  std::string RentIncreaseEffectiveISO;  // the same, "YYYY-MM-DD": what the mailed letter must not undercut
  std::string RentIncreaseNoticePeriod;  // "60 days", "2 months"
  std::string LegislationRef;
  // The tenancy's own law: the tenant's notice to end a periodic tenancy and who refunds the bond
  // (empty: the landlord holds it, as in the Northern Territory).
  int TenantPeriodicNoticeDays = 0;
  std::string BondAuthorityName;
  std::string ErrMsg;
};

void FixedTermNoticePage(Html& h, const http::RequestContext& ctx, const FixedTermNoticeData& d);

// The welcome letter: the tenancy's facts and eight optional sections.
struct WelcomeLetterData {
  std::string TenancyID;
  std::string Zone;  // the property's zone (IANA): the page's printed date
  std::string PropertyAddress;
  std::string TenantNames;
  std::int64_t WeeklyRentCents = 0;
  std::int64_t RentCentsPerPeriod = 0;  // the same rent per period of PaymentFrequency, as set
  std::string PaymentFrequency = "weekly";
  std::string StartDate;  // long form, "5 March 2025"
  std::string Today;      // the property's date, "YYYY-MM-DD"
  std::string LandlordName, LandlordEmail, LandlordPhone, LandlordCompany;
  std::string Country;  // the property's, "NZ" or "AU": the footer's site
  bool ShowLetter = false;
  Signing SignState = Signing::NotConfigured;  // whether the e-mailed PDF can be signed
  std::string ErrMsg;                          // a refused post, shown above the form
  std::string PaymentDetails, BodyCorpRules, UtilitiesInfo, RubbishInfo, BuildingManager, ParkingInfo, EmergencyContact,
      AdditionalNotes;
};

void WelcomeLetterPage(Html& h, const http::RequestContext& ctx, const WelcomeLetterData& d);

// A notice to remedy a breach of the tenancy's obligations.
struct BreachNoticeData {
  std::string TenancyID;
  std::string Zone;  // the property's zone (IANA): the page's printed date
  std::string PropertyAddress;
  std::string TenantNames;
  std::int64_t WeeklyRentCents = 0;
  std::int64_t RentCentsPerPeriod = 0;  // the same rent per period of PaymentFrequency, as set
  std::string PaymentFrequency = "weekly";
  std::string BreachType, BreachDetails, RemedyAction;
  std::string LandlordName, LandlordEmail, LandlordPhone, LandlordCompany;
  // The property's law, as the legal box, the letter and its PDF state it.
  std::string BreachLegRef;  // "section 87 of the Residential Tenancies Act 2010"
  int BreachNoticeDays = 0;
  std::string TribunalName;
  // Where the law's notice for a breach ends the tenancy (New South Wales, s87: a termination notice
  // with a termination date at least BreachNoticeDays after it is given) rather than asking for the
  // breach to be remedied.
  bool EndsTenancy = false;
  std::string TerminationDate;  // "YYYY-MM-DD", set with the letter where EndsTenancy
  NoticeService Service;
  std::string Country;  // the property's, "NZ" or "AU": the footer's site
  std::string Today;    // the property's date, "YYYY-MM-DD"
  bool ShowLetter = false;
  Signing SignState = Signing::NotConfigured;  // whether the e-mailed PDF can be signed
  std::string ErrMsg;                          // a refused post, shown above the form
};

// The letter's English name of a breach type; "Breach of tenancy obligations" for any other text.
std::string breachTypeName(std::string_view type);
void BreachNoticePage(Html& h, const http::RequestContext& ctx, const BreachNoticeData& d);

// The grounds in the form's order with their notice days; 0 for any other text (exact match) and
// for the grounds only the Tribunal can end a tenancy on (terminationGroundByTribunal).
int terminationGroundDays(std::string_view ground);
bool terminationGroundByTribunal(std::string_view ground);
bool terminationGroundKnown(std::string_view ground);
std::string terminationGroundName(const http::RequestContext& ctx, std::string_view ground);

void TerminationNoticePage(Html& h, const http::RequestContext& ctx, const TerminationNoticeData& d);

// Inside a letter's e-mail form: the button that posts the same fields to
// /app/tenancies/{id}/letter-pdf, which answers the letter's PDF to download.
void LetterDownloadButton(Html& h, const http::RequestContext& ctx, std::string_view tenancyID);

}  // namespace html
