// Shared by the accounting pages and downloads: the tax year a request asks for, in the owner's
// jurisdiction.
#pragma once
#include <string>

#include "http/request.h"
#include "jurisdiction/config.h"
#include "runtime/clock.h"

namespace handler {

struct TaxYearSelection {
  int Year = 0;           // named by the calendar year in which it ends
  std::string First;      // "YYYY-MM-DD", the first day
  std::string Last;       // "YYYY-MM-DD", the last day
  std::string Next;       // "YYYY-MM-DD", the day after the last: the exclusive upper bound of dates
  jurisdiction::TaxYearRange Range;  // the same year as instants in the jurisdiction's zone
};

// The first `year` query value when it is a decimal integer from 2020 to 2035, else the tax year
// holding today (the clock read in the jurisdiction's zone); with its bounds by the jurisdiction's rules.
TaxYearSelection taxYearFromRequest(const http::Request& req, const jurisdiction::Config& rules,
                                    const runtime::Clock& clock);

}  // namespace handler
