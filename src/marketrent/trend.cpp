// The trend chart's geometry.
#include "marketrent/trend.h"

#include "runtime/month_names.h"

#include <algorithm>

namespace marketrent {

// For medians of 520 to 550 and a rent of 60000 cents, the range widens to 520-600, the span is 80
// and the pad 20, giving 500 to 620. An empty trend starts from 0, so a rent alone is charted from
// 0 up.
ChartRange chartRange(const std::vector<MedianTrendPoint>& trend, std::int64_t rentCents) {
  std::int64_t lo = trend.empty() ? 0 : trend.front().Median, hi = lo;
  for (const auto& p : trend) {
    lo = std::min(lo, p.Median);
    hi = std::max(hi, p.Median);
  }
  const std::int64_t rent = rentCents / 100;
  if (rent > 0) {
    lo = std::min(lo, rent);
    hi = std::max(hi, rent);
  }
  // The floor of 20 keeps the pad at 5 or more, so even a flat series gets a range of at least 10
  // and dollarToY has something to divide by.
  const std::int64_t span = std::max<std::int64_t>(hi - lo, 20), pad = span / 4;
  return {lo - pad, hi + pad, hi + pad - (lo - pad)};
}

std::array<std::int64_t, 3> yAxisTicks(const std::vector<MedianTrendPoint>& trend, std::int64_t rentCents) {
  const ChartRange r = chartRange(trend, rentCents);
  // Rounds to the nearest 25, so a tick can fall just outside the range: 620 gives 625. The middle
  // tick is rounded down to a 25.
  const std::int64_t top = (r.maxV + 12) / 25 * 25, bottom = (r.minV + 12) / 25 * 25;
  return {top, (top + bottom) / 50 * 25, bottom};
}

std::int64_t dollarToY(std::int64_t dollars, std::int64_t minV, std::int64_t rangeV, std::int64_t h,
                       std::int64_t padY) {
  if (rangeV == 0) return h / 2;
  // Subtracted from the bottom because y grows downward: 550 in 500-620 gives 80 - 6 - 68 * 50 /
  // 120 = 46.
  const std::int64_t y = h - padY - (h - 2 * padY) * (dollars - minV) / rangeV;
  return std::min(std::max<std::int64_t>(y, 2), h - 2);
}

std::string trendPoints(const std::vector<MedianTrendPoint>& trend, std::int64_t minV, std::int64_t rangeV,
                        std::int64_t xLeft, std::int64_t xRight, std::int64_t h, std::int64_t padY) {
  // A single point would make n - 1 below zero as a divisor.
  if (trend.size() < 2) return "";
  std::string out;
  const auto n = static_cast<std::int64_t>(trend.size());
  for (std::int64_t i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += std::to_string(xLeft + (xRight - xLeft) * i / (n - 1)) + "," +
           std::to_string(dollarToY(trend[static_cast<size_t>(i)].Median, minV, rangeV, h, padY));
  }
  return out;
}

std::string periodLabel(const std::string& s) {
  // The length check comes first, as it makes the reads at 4, 5 and 6 valid. The day is never
  // looked at.
  if (s.size() < 7 || s[4] != '-') return s;
  const int m = (s[5] - '0') * 10 + (s[6] - '0');
  if (m < 1 || m > 12) return s;
  return std::string(runtime::monthShortName(static_cast<unsigned>(m))) + " " + s.substr(2, 2);
}

}  // namespace marketrent
