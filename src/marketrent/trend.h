// The median rent trend chart's geometry: integer arithmetic on a 300 x 80 plot (y grows downward).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace marketrent {

struct MedianTrendPoint {
  std::string Label;        // "Mar 25"
  std::int64_t Median = 0;  // whole dollars per week
};

struct ChartRange {
  std::int64_t minV = 0, maxV = 0, rangeV = 0;
};

// The dollar range of the medians and the rent (cents; 0 for none), a quarter of the span (at least
// 20) added at each end.
ChartRange chartRange(const std::vector<MedianTrendPoint>& trend, std::int64_t rentCents);
// Top, middle and bottom tick amounts: multiples of 25 near the range's edges.
std::array<std::int64_t, 3> yAxisTicks(const std::vector<MedianTrendPoint>& trend, std::int64_t rentCents);
// The y of an amount, kept between 2 and h - 2.
std::int64_t dollarToY(std::int64_t dollars, std::int64_t minV, std::int64_t rangeV, std::int64_t h, std::int64_t padY);
// "x,y x,y ...": the median line's points; empty for fewer than two.
std::string trendPoints(const std::vector<MedianTrendPoint>& trend, std::int64_t minV, std::int64_t rangeV,
                        std::int64_t xLeft, std::int64_t xRight, std::int64_t h, std::int64_t padY);
// "YYYY-MM-DD" -> "Mon YY" ("2025-03-01" -> "Mar 25"); the text unchanged when it is no such date.
std::string periodLabel(const std::string& isoDate);

}  // namespace marketrent
