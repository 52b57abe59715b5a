// Dates of served notices: how a notice was served and when it is deemed received, New Zealand
// working days (the tenancy law's own definition), and the dates a notice period leads to. Pure
// calendar arithmetic on local dates; no clock and no zone.
#pragma once
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "jurisdiction/config.h"

namespace jurisdiction {

using Date = std::chrono::year_month_day;

enum class ServiceMethod { InPerson, Letterbox, Post, Email };

// The form values "in_person", "letterbox", "post", "email" (exact).
std::optional<ServiceMethod> parseServiceMethod(std::string_view value);
std::string_view serviceMethodValue(ServiceMethod m);

// The methods a jurisdiction's table gives a receipt date for, in the order a form lists them.
// New Zealand: all four. Australia: in person and e-mail only (post is deemed received "in the
// ordinary course of post", which no table here states yet).
std::span<const ServiceMethod> serviceMethods(const Config& c);
bool offersService(const Config& c, ServiceMethod m);

struct Service {
  Date Served;
  ServiceMethod Method = ServiceMethod::InPerson;
  // The local time of day it was sent; only e-mail reads it (New Zealand's 17:00 rule).
  std::chrono::minutes TimeOfDay{0};
};

// The date the notice is deemed received (R), or nothing when the jurisdiction's table does not
// offer the method. New Zealand: in person the date; letterbox or door the 2nd working day after;
// post the 4th working day after; e-mail before 17:00 the date, from 17:00 the next working day.
// Australia: in person and e-mail the date. Throws std::out_of_range when a New Zealand count of
// working days passes nzCalendarEnd().
std::optional<Date> deemedReceipt(const Config& c, const Service& s);

// A New Zealand working day under the tenancy law: not a Saturday or Sunday, not Waitangi Day,
// Good Friday, Easter Monday, Anzac Day, the Sovereign's Birthday, Matariki or Labour Day (with
// Waitangi and Anzac Day moved to the Monday when they fall on a weekend), and not a day from
// 25 December to 15 January. Regional anniversary days count as working days.
// Matariki's dates are known only as far as the statute schedules them: a day after
// nzCalendarEnd() throws std::out_of_range rather than guess, and so does every function below
// (deemedReceipt included) that would have to look at such a day.
bool isNZWorkingDay(Date d);
// The last day whose New Zealand working-day status is known (31 December 2052).
Date nzCalendarEnd();
// The n-th working day after d (n >= 1).
Date nzWorkingDayAfter(Date d, int n);
// The working days after `from` up to and including `to` (0 when `to` is not after `from`): how
// many working days a payment due on `from` is in arrear on `to`.
int nzWorkingDaysBetween(Date from, Date to);
// Easter Sunday of a year (Gregorian computus).
Date easterSunday(int year);

// Whether the jurisdiction's bond lodgement period counts working days (New Zealand 23, New South
// Wales and Victoria 10, Tasmania 3) rather than calendar days: BondLodgementWorkingDays.
bool bondLodgementInWorkingDays(const Config& c);

// Whether the day is one of the state's public holidays (its PublicHolidays; none for New Zealand,
// whose working days are isNZWorkingDay).
bool isPublicHoliday(const Config& c, Date d);
// An Australian working day: not a Saturday or Sunday and not a public holiday of the state.
bool isStateWorkingDay(const Config& c, Date d);

// The last day for lodging a bond received on `received`: the jurisdiction's lodgement period
// after it, in working days where its law counts them (New Zealand's working days; an Australian
// state's Monday to Friday less its public holidays: received Monday 1 June 2026 in New South Wales,
// the King's Birthday on 8 June, the tenth is 16 June), else calendar days. Throws
// std::out_of_range past nzCalendarEnd() as nzWorkingDayAfter does.
Date bondLodgementDue(const Config& c, Date received);

// Why an entry is being given notice of, as the law sorts its notice periods.
enum class EntryPurpose { Inspection, Repairs, Viewing, Other };
// The form's reason values: "maintenance" repairs, "viewing" a viewing, "inspection" and
// "valuation" and any other text the general entry notice.
EntryPurpose entryPurposeOf(std::string_view reason);
// The hours of notice an entry needs: RepairEntryNoticeHours for repairs where the record holds a
// figure (New Zealand 24, s48), else the entry notice (InspectionNoticeDays x 24).
int entryNoticeHours(const Config& c, EntryPurpose p);
// Those hours in words: "24 hours", "48 hours", "72 hours", "7 days".
std::string noticeHoursText(int hours);
// Whether the law lets the landlord enter for the purpose only with the tenant's consent, so the
// letter asks for it rather than giving notice (New Zealand, s48: showing the premises to
// prospective tenants or purchasers).
bool entryNeedsConsent(const Config& c, EntryPurpose p);

// Why the law bars entry under a notice on `day` without the tenant's agreement (EntryOnDays):
// a Sunday (New South Wales, Queensland, South Australia, Western Australia, the ACT) or a public
// holiday of the state (those and Victoria); None where the day is open.
enum class EntryDayBar { None, Sunday, PublicHoliday };
EntryDayBar entryDayBar(const Config& c, Date day);

Date addDays(Date d, int days);
// Whole calendar days from a to b (negative when b is earlier).
int daysBetween(Date a, Date b);

// The day a notice period of `days` days after receipt ends: R + days. A notice given on R with
// 90 days ends, and takes effect, on R + 90 (received 18 December 2026: 18 March 2027). The vacate
// date of a termination notice counts this way (rent changes: tenancy/rent_increase.h).
Date noticePeriodEnd(Date received, int days);

// The last day the landlord may apply to the Tribunal on a ground of three notices within 90 days
// (New Zealand: within TribunalApplicationDays, 28, after the third notice was given).
Date tribunalApplicationBy(const Config& c, Date thirdNotice);

// A local date and time of day.
struct LocalMoment {
  Date Day;
  std::chrono::minutes Time{0};
};
// The earliest moment entry may begin under the jurisdiction's entry notice (InspectionNoticeDays
// x 24 hours): counted from the time of service when the notice is received the day it is served
// (in person at 09:00 on a Friday with 48 hours: Sunday 09:00), or from the end of the receipt day
// when the law deems it received on a later day (the law gives a date, not a time, so the count
// never starts early); then moved to the start of the allowed entry hours (EntryHoursStart to
// EntryHoursEnd) when it falls outside them (at the closing hour or later: the next day's opening).
// `hours` is the notice the entry needs (entryNoticeHours); by default the entry notice's.
LocalMoment earliestEntry(const Config& c, const Service& served, Date received, int hours = -1);

// Why a window of entry from `from` to `to` on `day` is not lawful, or None: it must end after it
// starts, lie inside the allowed hours of entry (EntryHoursStart to EntryHoursEnd) and start no
// earlier than the earliest moment the notice allows.
enum class EntryWindowFault { None, Order, OutsideHours, BeforeEarliest };
EntryWindowFault checkEntryWindow(const Config& c, const LocalMoment& earliest, Date day, std::chrono::minutes from,
                                  std::chrono::minutes to);

// "YYYY-MM-DD" (strict: ten characters, a real date) and back.
std::optional<Date> parseDate(std::string_view ymd);
std::string dateText(Date d);
// "HH:MM" of a time of day, and back (strict: 24-hour "HH:MM").
std::string timeText(std::chrono::minutes t);
std::optional<std::chrono::minutes> parseTimeOfDay(std::string_view hhmm);

}  // namespace jurisdiction
