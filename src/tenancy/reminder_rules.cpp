// Due dates and bodies of the automatic tenancy reminders.
#include "tenancy/reminder_rules.h"
#include "runtime/month_names.h"

#include <fmt/format.h>

#include <algorithm>

#include "jurisdiction/service.h"
#include "tenancy/rent_increase.h"

namespace tenancy {

using namespace std::chrono;

std::string BodyDate(rent::Date d) {
  year_month_day ymd{d};
  return fmt::format("{} {} {}", static_cast<unsigned>(ymd.day()),
                     runtime::monthName(static_cast<unsigned>(ymd.month())), static_cast<int>(ymd.year()));
}

rent::Date FixedTermDue(rent::Date end, rent::Date today) {
  // An end of 30 June 2026 gives 1 May 2026. From that day on the result is today itself, so it
  // never lies in the past.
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
  // A term from 1 March 2025 to 28 February 2026 is too short, while one to 1 March 2026 is not.
  // If either date is missing the answer is false.
  return start && end && *end < rent::AddYears(*start, 1);
}

rent::Date RentReviewDue(const jurisdiction::Config& rules, rent::Date lastChange, rent::Date today) {
  rent::Date due = RentIncreaseAllowedFrom(rules, lastChange);
  return due <= today ? today : due;
}

std::string RentReviewBody(const jurisdiction::Config& rules) {
  // LawBody compares stored bodies with this text exactly. After a change of wording, bodies
  // stored before it are no longer recognised unless LawBody also accepts the old wording.
  return fmt::format(
      "Under the {}, rent can be increased at most {}. You are now eligible to review the rent for "
      "this tenancy.",
      rules.PrimaryLegislation, RentIncreaseIntervalText(rules));
}

RentNotice RentNoticeDates(const jurisdiction::Config& rules, rent::Date lastChange) {
  rent::Date effective = RentIncreaseAllowedFrom(rules, lastChange);
  // The deadline is worked back from the effective date. Neither is moved up to today, unlike in
  // RentReviewDue, so both can lie in the past.
  return {effective, RentIncreaseServeBy(rules, effective)};
}

std::string RentNoticeBody(const jurisdiction::Config& rules, rent::Date effective) {
  return fmt::format("To increase rent from {}, you must serve written notice by this date ({} required).",
                     BodyDate(effective), RentIncreaseNoticeText(rules));
}

int InspectionIntervalMonths(const jurisdiction::Config& rules) {
  // The division is whole: a limit of 4 a year gives 3 months, 2 gives 6 and 1 gives 12. A limit
  // of 5 would give 2, which max lifts to 3. The test for a limit above 0 also guards against
  // dividing by zero.
  return rules.InspectionMaxPerYear > 0 ? std::max(3, 12 / rules.InspectionMaxPerYear) : 3;
}

rent::Date InspectionDue(const jurisdiction::Config& rules, rent::Date start, rent::Date today) {
  // Counted from the start each time, so a start on the 31st comes back to the 31st.
  const int every = InspectionIntervalMonths(rules);
  // Starting at 1 means the start date itself is never a due date. With a start of 31 January and
  // an interval of 3, the dates run 30 April, 31 July and so on; when today is 30 April the answer
  // is already 31 July, because a date equal to today is passed over.
  int n = 1;
  while (rent::AddMonths(start, every * n) <= today) ++n;
  return rent::AddMonths(start, every * n);
}

std::string InspectionBody(const jurisdiction::Config& rules) {
  const auto texts = rules.NoticeTexts();
  // LawBody matches this wording exactly too, so the same care applies as in RentReviewBody.
  return fmt::format(
      "A routine property inspection is due. Under the {}, routine inspections may be made {}, and you must give at "
      "least {}' written notice before inspecting.",
      rules.PrimaryLegislation, texts.InspectionLimit, texts.InspectionNoticePeriod);
}

std::optional<std::string> LawBody(std::string_view title, std::string_view storedBody,
                                   const jurisdiction::Config& rules) {
  // The title picks both the function that writes the body and the former fixed wording to look
  // for.
  std::string (*body)(const jurisdiction::Config&) = nullptr;
  std::string_view former;
  if (title == kInspectionTitle) {
    body = InspectionBody;
    // This must stay character for character as it was stored, or old bodies stop matching.
    former =
        "A routine property inspection is recommended every 3 months. Under the RTA, you must give at least 48 "
        "hours' written notice before inspecting.";
  } else if (title == kRentReviewTitle) {
    body = RentReviewBody;
    former =
        "Under the RTA, rent can be adjusted once every 12 months. You are now eligible to review the rent for "
        "this tenancy.";
  } else {
    return std::nullopt;
  }
  bool written = storedBody == former;
  // The body may have been written under a jurisdiction other than `rules`, so it is compared with
  // the text of each one. A body changed by a single character matches none and is left to the
  // landlord.
  for (const jurisdiction::Config* c : jurisdiction::All()) written = written || storedBody == body(*c);
  if (!written) return std::nullopt;
  return body(rules);
}

rent::Date BondDue(rent::Date start, const jurisdiction::Config& rules) {
  return jurisdiction::bondLodgementDue(rules, year_month_day{start});
}

std::optional<BondCap> BondAboveCap(const jurisdiction::Config& rules, std::int64_t bondCents,
                                    std::int64_t perPeriodCents, std::string_view frequency) {
  if (bondCents <= 0) return std::nullopt;
  const rent::RentChange at{{},
                            rent::ConvertRentCents(perPeriodCents, frequency, "weekly"),
                            perPeriodCents,
                            std::string(frequency)};
  auto cap = BondCapAt(rules, at);
  // Nothing is returned both when no cap exists and when the bond keeps to it, so a caller cannot
  // tell the two apart. A bond equal to the cap is accepted.
  if (!cap || bondCents <= cap->cents) return std::nullopt;
  return cap;
}

std::optional<BondCap> BondCapAt(const jurisdiction::Config& rules, const rent::RentChange& rent) {
  const std::int64_t year = rent::AnnualRentOf(rent);
  if (year <= 0) return std::nullopt;
  // A cap in months, when set, decides alone: a rent above its weekly threshold has no cap, and
  // BondMaxWeeks is read only when BondMaxMonths is not set.
  if (rules.BondMaxMonths > 0) {
    // Above the threshold when the rent a week (the year over 52) exceeds it.
    if (rules.BondMonthsUpToWeeklyCents > 0 && year > rules.BondMonthsUpToWeeklyCents * 52) return std::nullopt;
    // Multiplying before dividing rounds down only once: for a year of 2,600,000 cents, two months
    // come to 433,333 cents, where doubling a rounded month would give 433,332.
    return BondCap{rules.BondMaxMonths * year / 12, rules.BondMaxMonths, 0};
  }
  if (rules.BondMaxWeeks <= 0) return std::nullopt;
  return BondCap{rent::WeeksOfRentCents(rent, rules.BondMaxWeeks), 0, rules.BondMaxWeeks};
}

std::string BondBody(const jurisdiction::Config& rules) {
  return fmt::format(
      "Bond must be lodged with {} {} of receiving it. Check if this has been done and update the tenancy record.",
      rules.BondAuthorityName, rules.NoticeTexts().BondLodgementText);
}

}  // namespace tenancy
