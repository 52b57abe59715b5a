// Deemed receipt of served notices, New Zealand working days and notice-period dates.
#include "jurisdiction/service.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace jurisdiction {
namespace chr = std::chrono;

namespace {

// Works out the dates and times that follow from a served notice or a received bond: receipt,
// working days, holidays, lodgement and entry. Day steps go through addDays, which converts to a
// day count so that month and year ends carry over. New Zealand working days come from
// isNZWorkingDay and its table, while isStateWorkingDay relies on holidaysOf, which builds a
// year's list afresh from the record's rules. For an entry, the receipt date feeds earliestEntry,
// whose result checkEntryWindow tests a window against. Nothing is kept between calls.
constexpr std::array kAllMethods = {ServiceMethod::InPerson, ServiceMethod::Letterbox, ServiceMethod::Post,
                                    ServiceMethod::Email};
constexpr std::array kAUMethods = {ServiceMethod::InPerson, ServiceMethod::Email};

// Matariki's public holiday is set by statute year by year, not by a rule: the Te Kāhui o Matariki
// Public Holiday Act 2022 schedules it for 2022 to 2052 (one date a year, in year order).
constexpr std::array<Date, 31> kMatariki = {
    Date{chr::year{2022}, chr::June, chr::day{24}}, Date{chr::year{2023}, chr::July, chr::day{14}},
    Date{chr::year{2024}, chr::June, chr::day{28}}, Date{chr::year{2025}, chr::June, chr::day{20}},
    Date{chr::year{2026}, chr::July, chr::day{10}}, Date{chr::year{2027}, chr::June, chr::day{25}},
    Date{chr::year{2028}, chr::July, chr::day{14}}, Date{chr::year{2029}, chr::July, chr::day{6}},
    Date{chr::year{2030}, chr::June, chr::day{21}}, Date{chr::year{2031}, chr::July, chr::day{11}},
    Date{chr::year{2032}, chr::July, chr::day{2}},  Date{chr::year{2033}, chr::June, chr::day{24}},
    Date{chr::year{2034}, chr::July, chr::day{7}},  Date{chr::year{2035}, chr::June, chr::day{29}},
    Date{chr::year{2036}, chr::July, chr::day{18}}, Date{chr::year{2037}, chr::July, chr::day{10}},
    Date{chr::year{2038}, chr::June, chr::day{25}}, Date{chr::year{2039}, chr::July, chr::day{15}},
    Date{chr::year{2040}, chr::July, chr::day{6}},  Date{chr::year{2041}, chr::July, chr::day{19}},
    Date{chr::year{2042}, chr::July, chr::day{11}}, Date{chr::year{2043}, chr::July, chr::day{3}},
    Date{chr::year{2044}, chr::June, chr::day{24}}, Date{chr::year{2045}, chr::July, chr::day{7}},
    Date{chr::year{2046}, chr::June, chr::day{29}}, Date{chr::year{2047}, chr::July, chr::day{19}},
    Date{chr::year{2048}, chr::July, chr::day{3}},  Date{chr::year{2049}, chr::June, chr::day{25}},
    Date{chr::year{2050}, chr::July, chr::day{15}}, Date{chr::year{2051}, chr::June, chr::day{30}},
    Date{chr::year{2052}, chr::June, chr::day{21}},
};
constexpr int kMatarikiFirstYear = 2022, kMatarikiLastYear = 2052;
// Ties the table's size to its years: 2052 - 2022 + 1 = 31. The lookup in isNZWorkingDay uses the
// year as an index, so the size and both years have to change together.
static_assert(kMatariki.size() == kMatarikiLastYear - kMatarikiFirstYear + 1);

constexpr chr::minutes kEmailCutOff = chr::hours{17};

chr::weekday weekdayOf(Date d) { return chr::weekday{chr::sys_days{d}}; }

bool isWeekend(Date d) {
  auto w = weekdayOf(d);
  return w == chr::Saturday || w == chr::Sunday;
}

// A fixed-date holiday observed on the Monday after when it falls on a weekend.
bool isMondayised(Date d, chr::month m, chr::day day) {
  if (d.month() == m && d.day() == day) return true;
  if (weekdayOf(d) != chr::Monday) return false;
  // A Monday looks back one day for a Sunday holiday and two for a Saturday one. 6 February 2027
  // is a Saturday, so Monday 8 February finds it at two days back and counts as the holiday.
  for (int back : {1, 2}) {
    Date p = addDays(d, -back);
    if (p.month() == m && p.day() == day) return true;
  }
  return false;
}

Date nthMonday(chr::year y, chr::month m, unsigned n) {
  return Date{chr::year_month_weekday{y, m, chr::weekday_indexed{chr::Monday, n}}};
}

}  // namespace

// Searches by the texts of serviceMethodValue, so both directions share one set of strings. A new
// method is parsed only once it is also in kAllMethods.
std::optional<ServiceMethod> parseServiceMethod(std::string_view value) {
  for (ServiceMethod m : kAllMethods)
    if (serviceMethodValue(m) == value) return m;
  return std::nullopt;
}

std::string_view serviceMethodValue(ServiceMethod m) {
  switch (m) {
    case ServiceMethod::InPerson: return "in_person";
    case ServiceMethod::Letterbox: return "letterbox";
    case ServiceMethod::Post: return "post";
    case ServiceMethod::Email: return "email";
  }
  return "";
}

// The spans point at constants with static storage, so they stay valid after the call.
std::span<const ServiceMethod> serviceMethods(const Config& c) {
  if (c.Country == "NZ") return kAllMethods;
  return kAUMethods;
}

bool offersService(const Config& c, ServiceMethod m) {
  auto ms = serviceMethods(c);
  return std::find(ms.begin(), ms.end(), m) != ms.end();
}

std::optional<Date> deemedReceipt(const Config& c, const Service& s) {
  // This test comes before the split by country, so a method the record does not offer gives no
  // date, even where the line below would return the served date for any method.
  if (!s.Served.ok() || !offersService(c, s.Method)) return std::nullopt;
  if (c.Country != "NZ") return s.Served;
  switch (s.Method) {
    case ServiceMethod::InPerson: return s.Served;
    case ServiceMethod::Letterbox: return nzWorkingDayAfter(s.Served, 2);
    case ServiceMethod::Post: return nzWorkingDayAfter(s.Served, 4);
    // An e-mail before the cut-off keeps its served date even on a weekend or holiday; only a
    // later one moves to a working day.
    case ServiceMethod::Email: return s.TimeOfDay < kEmailCutOff ? s.Served : nzWorkingDayAfter(s.Served, 1);
  }
  return std::nullopt;
}

Date easterSunday(int year) {
  // The anonymous Gregorian algorithm (Meeus/Jones/Butcher).
  int a = year % 19, b = year / 100, c = year % 100;
  int d = b / 4, e = b % 4;
  int f = (b + 8) / 25, g = (b - f + 1) / 3;
  int h = (19 * a + b - d - g + 15) % 30;
  int i = c / 4, k = c % 4;
  int l = (32 + 2 * e + 2 * i - h - k) % 7;
  int m = (a + 11 * h + 22 * l) / 451;
  // For 2026, h is 12, l is 2 and m is 0, so the sum is 128: 128 / 31 gives month 4, and 128 % 31
  // + 1 gives day 5, so Easter is 5 April.
  int month = (h + l - 7 * m + 114) / 31;
  int day = (h + l - 7 * m + 114) % 31 + 1;
  return Date{chr::year{year}, chr::month{static_cast<unsigned>(month)}, chr::day{static_cast<unsigned>(day)}};
}

Date nzCalendarEnd() { return Date{chr::year{kMatarikiLastYear}, chr::December, chr::day{31}}; }

bool isNZWorkingDay(Date d) {
  // Checked before the weekend test, so even a Saturday in 2053 throws. It also keeps the table
  // index in the last line from running past the end.
  if (static_cast<int>(d.year()) > kMatarikiLastYear)
    throw std::out_of_range("New Zealand working days are known to " + dateText(nzCalendarEnd()) + " only (" +
                            dateText(d) + ")");
  if (isWeekend(d)) return false;
  const auto m = d.month();
  const unsigned day = static_cast<unsigned>(d.day());
  if ((m == chr::December && day >= 25) || (m == chr::January && day <= 15)) return false;
  if (isMondayised(d, chr::February, chr::day{6})) return false;  // Waitangi Day
  if (isMondayised(d, chr::April, chr::day{25})) return false;    // Anzac Day
  const Date easter = easterSunday(static_cast<int>(d.year()));
  // Good Friday and Easter Monday: 3 and 6 April in 2026.
  if (d == addDays(easter, -2) || d == addDays(easter, 1)) return false;
  if (d == nthMonday(d.year(), chr::June, 1)) return false;     // the Sovereign's Birthday
  if (d == nthMonday(d.year(), chr::October, 4)) return false;  // Labour Day
  const int y = static_cast<int>(d.year());
  // Years before the table stop at the first test, which keeps the index from going negative; for
  // them no Matariki day is taken out.
  return y < kMatarikiFirstYear || kMatariki[static_cast<size_t>(y - kMatarikiFirstYear)] != d;
}

// The count starts on the day after d, so d itself need not be a working day. From Friday 29 May
// 2026 with n = 2, the weekend and the Sovereign's Birthday on 1 June are passed over, 2 June is
// the first and 3 June the result. With n = 0 the loop does not run and d comes back.
Date nzWorkingDayAfter(Date d, int n) {
  Date cur = d;
  for (int found = 0; found < n;) {
    cur = addDays(cur, 1);
    if (isNZWorkingDay(cur)) ++found;
  }
  return cur;
}

int nzWorkingDaysBetween(Date from, Date to) {
  int n = 0;
  // The counterpart of nzWorkingDayAfter, with the same start: 29 May to 3 June 2026 gives 2.
  for (Date cur = addDays(from, 1); chr::sys_days{cur} <= chr::sys_days{to}; cur = addDays(cur, 1))
    if (isNZWorkingDay(cur)) ++n;
  return n;
}

bool bondLodgementInWorkingDays(const Config& c) { return c.BondLodgementWorkingDays; }

namespace {

// The dates of one year's public holidays of a record, weekend substitutes included, in order.
std::vector<Date> holidaysOf(const Config& c, int year) {
  using Rule = PublicHoliday::Rule;
  using Weekend = PublicHoliday::Weekend;
  const chr::year y{year};
  std::vector<Date> out;
  std::vector<std::pair<Date, Weekend>> moved;
  for (const PublicHoliday& h : c.PublicHolidays) {
    const chr::month m{h.Month};
    switch (h.Kind) {
      case Rule::Fixed: {
        const Date d{y, m, chr::day{h.Day}};
        // The date itself stays in the list even when a substitute is added below, so both days
        // count as holidays.
        out.push_back(d);
        if (h.OnWeekend != Weekend::Stays) moved.emplace_back(d, h.OnWeekend);
        break;
      }
      case Rule::NthWeekday:
        out.push_back(Date{chr::year_month_weekday{y, m, chr::weekday_indexed{chr::weekday{h.Weekday}, h.Nth}}});
        break;
      case Rule::LastWeekday:
        out.push_back(Date{chr::year_month_weekday_last{y, m, chr::weekday_last{chr::weekday{h.Weekday}}}});
        break;
      case Rule::FromEaster: out.push_back(addDays(easterSunday(year), h.EasterOffset)); break;
      case Rule::MondayOnOrAfter: {
        // A Monday on the given day is kept; otherwise the date moves forward by at most six days.
        Date d{y, m, chr::day{h.Day}};
        while (weekdayOf(d) != chr::Monday) d = addDays(d, 1);
        out.push_back(d);
        break;
      }
    }
  }
  // A day moved off a weekend goes to the next weekday that is not already a holiday, taken in date
  // order (Christmas on a Saturday: Monday 27; Boxing Day on the Sunday: Tuesday 28).
  std::sort(moved.begin(), moved.end(),
            [](const auto& a, const auto& b) { return chr::sys_days{a.first} < chr::sys_days{b.first}; });
  for (const auto& [d, rule] : moved) {
    const auto wd = weekdayOf(d);
    // Days marked Stays were not collected, so a Sunday moves under whichever rule it carries, but
    // a Saturday moves only under NextWeekday.
    if (!(wd == chr::Sunday || (wd == chr::Saturday && rule == Weekend::NextWeekday))) continue;
    Date cur = addDays(d, 1);
    while (isWeekend(cur) || std::find(out.begin(), out.end(), cur) != out.end()) cur = addDays(cur, 1);
    // Added at once so that the next moved day finds this one taken. Without it, Christmas and
    // Boxing Day on one weekend would both land on the Monday.
    out.push_back(cur);
  }
  return out;
}

}  // namespace

bool isPublicHoliday(const Config& c, Date d) {
  const auto days = holidaysOf(c, static_cast<int>(d.year()));
  return std::find(days.begin(), days.end(), d) != days.end();
}

bool isStateWorkingDay(const Config& c, Date d) { return !isWeekend(d) && !isPublicHoliday(c, d); }

Date bondLodgementDue(const Config& c, Date received) {
  // BondLodgementDays holds the figure for either unit; the flag only decides whether it counts
  // calendar or working days.
  if (!bondLodgementInWorkingDays(c)) return addDays(received, c.BondLodgementDays);
  if (c.Country == "NZ") return nzWorkingDayAfter(received, c.BondLodgementDays);
  // The same walk as nzWorkingDayAfter, but over the state's own holidays; the day of receipt is
  // not counted.
  Date cur = received;
  for (int found = 0; found < c.BondLodgementDays;) {
    cur = addDays(cur, 1);
    if (isStateWorkingDay(c, cur)) ++found;
  }
  return cur;
}

EntryPurpose entryPurposeOf(std::string_view reason) {
  if (reason == "maintenance") return EntryPurpose::Repairs;
  if (reason == "viewing") return EntryPurpose::Viewing;
  if (reason == "inspection") return EntryPurpose::Inspection;
  return EntryPurpose::Other;
}

int entryNoticeHours(const Config& c, EntryPurpose p) {
  // A figure of zero means the record has no separate period for repairs, which then take the
  // general notice like the other purposes.
  if (p == EntryPurpose::Repairs && c.RepairEntryNoticeHours > 0) return c.RepairEntryNoticeHours;
  return c.InspectionNoticeDays * 24;
}

std::string noticeHoursText(int hours) {
  // Exactly 72 stays in hours, and so does a longer period that is not whole days: 168 gives "7
  // days", 100 gives "100 hours".
  if (hours > 72 && hours % 24 == 0) return std::to_string(hours / 24) + " days";
  return std::to_string(hours) + " hours";
}

bool entryNeedsConsent(const Config& c, EntryPurpose p) { return c.Country == "NZ" && p == EntryPurpose::Viewing; }

EntryDayBar entryDayBar(const Config& c, Date day) {
  if (c.EntryOnDays == EntryDays::Any) return EntryDayBar::None;
  // Tested first, so a Sunday that is also a public holiday is reported as a Sunday. Under the
  // remaining rule a Sunday is barred only if it is a public holiday.
  if (c.EntryOnDays == EntryDays::NotSundaysOrPublicHolidays && weekdayOf(day) == chr::Sunday)
    return EntryDayBar::Sunday;
  return isPublicHoliday(c, day) ? EntryDayBar::PublicHoliday : EntryDayBar::None;
}

Date addDays(Date d, int days) { return Date{chr::sys_days{d} + chr::days{days}}; }

int daysBetween(Date a, Date b) { return static_cast<int>((chr::sys_days{b} - chr::sys_days{a}).count()); }

Date noticePeriodEnd(Date received, int days) { return addDays(received, days); }

Date tribunalApplicationBy(const Config& c, Date thirdNotice) {
  return addDays(thirdNotice, c.TribunalApplicationDays);
}

LocalMoment earliestEntry(const Config& c, const Service& served, Date received, int hours) {
  using chr::minutes;
  const bool sameDay = chr::sys_days{received} == chr::sys_days{served.Served};
  // Minutes from midnight at the start of the receipt day.
  const minutes from = sameDay ? served.TimeOfDay : minutes{chr::hours{24}};
  // Only a negative value selects the record's own notice; zero is taken as no notice at all.
  const minutes at = from + chr::hours{hours < 0 ? 24 * c.InspectionNoticeDays : hours};
  // Whole days go to the date and the rest to the time. Service at 09:00 with 48 hours is 540 +
  // 2880 = 3420 minutes: 2 days and 540 minutes, so 09:00 two days later.
  const long long dayCount = at.count() / (24 * 60);
  LocalMoment m{addDays(received, static_cast<int>(dayCount)), minutes{at.count() % (24 * 60)}};
  const minutes open{chr::hours{c.EntryHoursStart}}, close{chr::hours{c.EntryHoursEnd}};
  if (m.Time < open) {
    m.Time = open;
  } else if (m.Time >= close) {
    m.Day = addDays(m.Day, 1);
    m.Time = open;
  }
  return m;
}

EntryWindowFault checkEntryWindow(const Config& c, const LocalMoment& earliest, Date day, chr::minutes from,
                                  chr::minutes to) {
  // The first fault found is the one returned, so a reversed window gives Order whatever its hours
  // or day.
  if (to <= from) return EntryWindowFault::Order;
  if (from < chr::hours{c.EntryHoursStart} || to > chr::hours{c.EntryHoursEnd}) return EntryWindowFault::OutsideHours;
  const chr::sys_days d{day}, first{earliest.Day};
  // The time matters only on the earliest day itself; on later days any start within the hours
  // passes. Starting exactly at the earliest time is allowed.
  if (d < first || (d == first && from < earliest.Time)) return EntryWindowFault::BeforeEarliest;
  return EntryWindowFault::None;
}

std::optional<chr::minutes> parseTimeOfDay(std::string_view t) {
  // The length is settled first, so the fixed positions below exist. "9:00" fails here, and
  // "24:00" fails at the range test.
  if (t.size() != 5 || t[2] != ':') return std::nullopt;
  for (size_t i : {0, 1, 3, 4})
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  const int hh = (t[0] - '0') * 10 + (t[1] - '0'), mm = (t[3] - '0') * 10 + (t[4] - '0');
  if (hh > 23 || mm > 59) return std::nullopt;
  return chr::minutes{hh * 60 + mm};
}

std::string timeText(chr::minutes t) {
  const long long m = t.count();
  // Hours do not wrap at midnight: 1440 minutes gives "24:00", which parseTimeOfDay refuses.
  return fmt::format("{:02d}:{:02d}", m / 60, m % 60);
}

std::optional<Date> parseDate(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  int v[3] = {0, 0, 0};
  // Each pair is the offset and length of a field: year at 0, month at 5, day at 8.
  const std::pair<int, int> parts[3] = {{0, 4}, {5, 2}, {8, 2}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < parts[i].second; ++j) {
      char ch = s[parts[i].first + j];
      if (ch < '0' || ch > '9') return std::nullopt;
      v[i] = v[i] * 10 + (ch - '0');
    }
  }
  Date d{chr::year{v[0]}, chr::month{static_cast<unsigned>(v[1])}, chr::day{static_cast<unsigned>(v[2])}};
  // The date type accepts numbers that form no real day, so ok() does the calendar check:
  // 2026-02-29 is refused and 2028-02-29 accepted.
  if (!d.ok()) return std::nullopt;
  return d;
}

std::string dateText(Date d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return buf;
}

}  // namespace jurisdiction
