// The date rules of the automatic tenancy reminders: when each falls due and what it says. Dates are
// local dates of the property's jurisdiction; "today" is that jurisdiction's current date, and a
// date on or before today has already begun.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "jurisdiction/config.h"
#include "rent/periods.h"

namespace tenancy {

inline constexpr std::string_view kFixedTermTitle = "Fixed-term tenancy ending soon";
inline constexpr std::string_view kRentReviewTitle = "Rent review eligibility";
inline constexpr std::string_view kRentNoticeTitle = "Rent increase notice deadline";
inline constexpr std::string_view kInspectionTitle = "Routine inspection due";
inline constexpr std::string_view kBondTitle = "Bond lodgement overdue";

// "5 March 2026": the day without a leading zero, the English month and the year.
std::string BodyDate(rent::Date d);

// 60 days before the end, or today when that has begun.
rent::Date FixedTermDue(rent::Date end, rent::Date today);
std::string FixedTermBody(rent::Date end, std::string_view tenancyID);

// A tenancy whose end lies less than a year after its start gets no rent reminders; an end
// exactly one year after the start, or none, does.
bool TooShortForRentReminders(std::optional<rent::Date> start, std::optional<rent::Date> end);

// When increases are allowed again after the last rent change (RentIncreaseAllowedFrom), or today
// when that has begun.
rent::Date RentReviewDue(const jurisdiction::Config& rules, rent::Date lastChange, rent::Date today);
std::string RentReviewBody(const jurisdiction::Config& rules);

// The date an increase could take effect (RentIncreaseAllowedFrom the last change) and the last
// day its notice may be received (RentIncreaseServeBy).
struct RentNotice {
  rent::Date effective;
  rent::Date deadline;
};
RentNotice RentNoticeDates(const jurisdiction::Config& rules, rent::Date lastChange);
std::string RentNoticeBody(const jurisdiction::Config& rules, rent::Date effective);

// Months between the routine inspections the reminders suggest: three, or longer where the law
// allows fewer inspections a year (Victoria and the ACT: six).
int InspectionIntervalMonths(const jurisdiction::Config& rules);
// The first of start + n, 2n ... months (each counted from the start, n the interval) after today.
rent::Date InspectionDue(const jurisdiction::Config& rules, rent::Date start, rent::Date today);
std::string InspectionBody(const jurisdiction::Config& rules);

// A stored reminder body that states law as the system wrote it (the routine inspection's and the
// rent review's, under any jurisdiction or in their former fixed wording) says it again under
// `rules`; a body the landlord wrote, or of another title, gives nothing.
std::optional<std::string> LawBody(std::string_view title, std::string_view storedBody,
                                   const jurisdiction::Config& rules);

// The last day of the jurisdiction's lodgement period after the start (working days where its law
// counts them), even when that has passed.
rent::Date BondDue(rent::Date start, const jurisdiction::Config& rules);

// The most bond the rules allow at a rent (a schedule row, read in its own period): BondMaxMonths
// months of rent while the weekly equivalent is within BondMonthsUpToWeeklyCents, else BondMaxWeeks
// weeks; worked out from the year's rent (AnnualRentOf) and rounded down to the cent, so $2,173.33 a
// month caps four weeks at $2,006.15. Nothing when the rules set no cap at that rent or the rent is
// not above 0.
struct BondCap {
  std::int64_t cents = 0;
  int months = 0;  // the cap in months of rent; 0: in weeks
  int weeks = 0;
};
std::optional<BondCap> BondCapAt(const jurisdiction::Config& rules, const rent::RentChange& rent);
// The cap a bond asked at a rent (per period of `frequency`) goes beyond, or nothing when it keeps
// to it or the rules set none there. Every form that takes a bond refuses it so.
std::optional<BondCap> BondAboveCap(const jurisdiction::Config& rules, std::int64_t bondCents,
                                    std::int64_t perPeriodCents, std::string_view frequency);
std::string BondBody(const jurisdiction::Config& rules);

}  // namespace tenancy
