// The tax year of an accounting request.
#include "handler/money/accounting.h"

#include <fmt/format.h>

#include <optional>
#include <string_view>

namespace handler {
namespace {

// A base-10 integer with an optional sign and at most nine digits, nothing else.
std::optional<int> decimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.size() > 9) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

std::string isoDay(std::chrono::year_month_day d) {
  return fmt::format("{:04d}-{:02d}-{:02d}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                     static_cast<unsigned>(d.day()));
}

}  // namespace

TaxYearSelection taxYearFromRequest(const http::Request& req, const jurisdiction::Config& rules,
                                    const runtime::Clock& clock) {
  TaxYearSelection s;
  s.Year = rules.TaxYearForDate(rules.Now(clock).Instant);
  if (auto y = decimal(req.Query("year")); y && *y >= 2020 && *y <= 2035) s.Year = *y;
  s.Range = rules.TaxYearBounds(s.Year);
  const jurisdiction::Zone zone = rules.Location();
  s.First = isoDay(zone.DateOf(s.Range.Start));
  s.Last = isoDay(zone.DateOf(s.Range.LastDay));
  s.Next = isoDay(zone.DateOf(s.Range.End));
  return s;
}

}  // namespace handler
