// The rent-increase rules of a jurisdiction, one function each: how much notice an increase needs
// (days, or Queensland's two months), how often rent may rise, and the dates that follow from a
// notice's deemed receipt and from the last rise. Every page, letter and reminder that states one
// of these dates calls these.
#pragma once
#include <optional>
#include <string>

#include "jurisdiction/config.h"
#include "rent/periods.h"

namespace tenancy {

// The first day an increase may take effect when its notice is received on `received`: the
// notice period after it (received + the notice days, or + the notice months).
rent::Date RentIncreaseNoticeEnd(const jurisdiction::Config& rules, rent::Date received);
// The last day a notice may be received for an increase to take effect on `effective` (the
// reminder's "serve by"): Queensland's 1 June increase needs receipt by 1 April.
rent::Date RentIncreaseServeBy(const jurisdiction::Config& rules, rent::Date effective);
// The first day an increase may take effect after the last rent change: the change plus the
// jurisdiction's months between increases (RentIncreaseFreqMonths).
rent::Date RentIncreaseAllowedFrom(const jurisdiction::Config& rules, rent::Date lastChange);
// The earliest effective date of an increase noticed on `received`: the later of the notice's end
// and, when there has been a change, the day increases are allowed again.
rent::Date EarliestRentIncrease(const jurisdiction::Config& rules, rent::Date received,
                                std::optional<rent::Date> lastChange);
// The first day of the periodic tenancy that follows a fixed term ending on `termEnd` (the day
// after it): a change of rent cannot take effect inside the fixed term.
rent::Date DayAfterTermEnd(rent::Date termEnd);
// When a rent change offered at the end of a fixed term can take effect: the later of the day after
// the end date and the notice's end.
rent::Date RentChangeAtTermEnd(const jurisdiction::Config& rules, rent::Date termEnd, rent::Date received);
// When an increase offered at the end of a fixed term can take effect: the later of the day after
// the end date, the notice's end and, when there has been a change, the day increases are allowed again. An
// offer served before that day is lawful; its increase only waits for it.
rent::Date RentIncreaseAtTermEnd(const jurisdiction::Config& rules, rent::Date termEnd, rent::Date received,
                                 std::optional<rent::Date> lastChange);

// A rise recorded to take effect on `effective`: the first day the increase rules allow it when
// `effective` is earlier, else nothing. From today on, a notice served today must have run and the
// interval since the last change must have passed (EarliestRentIncrease); a date already past (a
// rise being put on record late) is held to the interval alone, its notice having been given then.
std::optional<rent::Date> RiseTooEarly(const jurisdiction::Config& rules, rent::Date effective, rent::Date today,
                                       std::optional<rent::Date> lastChange);

// "60 days" or "2 months": the notice an increase needs.
std::string RentIncreaseNoticeText(const jurisdiction::Config& rules);
// "once every 12 months", "once every 6 months".
std::string RentIncreaseIntervalText(const jurisdiction::Config& rules);

}  // namespace tenancy
