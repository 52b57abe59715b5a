// Due dates and bodies of the automatic tenancy reminders.
#include "tenancy/reminder_rules.h"

#include <fmt/format.h>

#include "jurisdiction/service.h"

namespace tenancy {

using namespace std::chrono;

std::string BodyDate(rent::Date d) {
  static constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
  year_month_day ymd{d};
  return fmt::format("{} {} {}", static_cast<unsigned>(ymd.day()), kMonths[static_cast<unsigned>(ymd.month()) - 1],
                     static_cast<int>(ymd.year()));
}

rent::Date FixedTermDue(rent::Date end, rent::Date today) {
  rent::Date due = end - days{60};
  return due <= today ? today : due;
}

std::string FixedTermBody(rent::Date end, std::string_view tenancyID) {
  return fmt::format(
      "The fixed-term tenancy ends on {}. Send the tenant an end-of-fixed-term notice with renewal options.\n"
      "/app/tenancies/{}/fixed-term-notice",
      BodyDate(end), tenancyID);
}

bool TooShortForRentReminders(std::optional<rent::Date> start, std::optional<rent::Date> end) {
  return start && end && *end < rent::AddYears(*start, 1);
}

rent::Date RentReviewDue(rent::Date lastChange, rent::Date today) {
  rent::Date due = rent::AddYears(lastChange, 1);
  return due <= today ? today : due;
}

std::string RentReviewBody() {
  return "Under the RTA, rent can be adjusted once every 12 months. You are now eligible to review the rent for "
         "this tenancy.";
}

RentNotice RentNoticeDates(rent::Date lastChange, int freqMonths, int noticeDays) {
  rent::Date effective = rent::AddMonths(lastChange, freqMonths);
  return {effective, effective - days{noticeDays}};
}

std::string RentNoticeBody(rent::Date effective, int noticeDays) {
  return fmt::format("To increase rent from {}, you must serve written notice by this date ({} days required).",
                     BodyDate(effective), noticeDays);
}

rent::Date InspectionDue(rent::Date start, rent::Date today) {
  // Counted from the start each time, so a start on the 31st comes back to the 31st.
  int quarters = 1;
  while (rent::AddMonths(start, 3 * quarters) <= today) ++quarters;
  rent::Date due = rent::AddMonths(start, 3 * quarters);
  return due;
}

std::string InspectionBody() {
  return "A routine property inspection is recommended every 3 months. Under the RTA, you must give at least 48 "
         "hours' written notice before inspecting.";
}

rent::Date BondDue(rent::Date start, const jurisdiction::Config& rules) {
  return jurisdiction::bondLodgementDue(rules, year_month_day{start});
}

std::optional<BondCap> BondCapAt(const jurisdiction::Config& rules, std::int64_t weeklyCents) {
  if (weeklyCents <= 0) return std::nullopt;
  if (rules.BondMaxMonths > 0) {
    if (rules.BondMonthsUpToWeeklyCents > 0 && weeklyCents > rules.BondMonthsUpToWeeklyCents) return std::nullopt;
    return BondCap{rules.BondMaxMonths * rent::ConvertRentCents(weeklyCents, "weekly", "monthly"), rules.BondMaxMonths, 0};
  }
  if (rules.BondMaxWeeks <= 0) return std::nullopt;
  return BondCap{rules.BondMaxWeeks * weeklyCents, 0, rules.BondMaxWeeks};
}

std::string BondBody(const jurisdiction::Config& rules) {
  return fmt::format(
      "Bond must be lodged with {} {} of receiving it. Check if this has been done and update the tenancy record.",
      rules.BondAuthorityName, rules.NoticeTexts().BondLodgementText);
}

}  // namespace tenancy
