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
// Wales and Victoria 10, Tasmania 3) rather than calendar days.
bool bondLodgementInWorkingDays(const Config& c);

// The last day for lodging a bond received on `received`: the jurisdiction's lodgement period
// after it, in working days where its law counts them (New Zealand's working days; Australia's
// Monday to Friday, state holidays not counted, so the date is never later than the law's),
// else calendar days. Throws std::out_of_range past nzCalendarEnd() as nzWorkingDayAfter does.
Date bondLodgementDue(const Config& c, Date received);

Date addDays(Date d, int days);
// Whole calendar days from a to b (negative when b is earlier).
int daysBetween(Date a, Date b);

// The day a notice period of `days` days after receipt ends: R + days. A notice given on R with
// 90 days ends, and takes effect, on R + 90 (received 18 December 2026: 18 March 2027). The vacate
// date of a termination notice counts this way (rent changes: tenancy/rent_increase.h).
Date noticePeriodEnd(Date received, int days);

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
LocalMoment earliestEntry(const Config& c, const Service& served, Date received);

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
