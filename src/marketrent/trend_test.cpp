// The trend chart's geometry on the worked series.
#include "marketrent/trend.h"

#include <gtest/gtest.h>

namespace {

using marketrent::MedianTrendPoint;

// The label is a filler, since the geometry reads only the medians.
std::vector<MedianTrendPoint> series(std::initializer_list<std::int64_t> medians) {
  std::vector<MedianTrendPoint> v;
  for (auto m : medians) v.push_back({"x", m});
  return v;
}

TEST(TrendChart, Geometry) {
  // The first series is widened by its rent, the second is flat and the third nearly so; the last
  // two rest on the smallest pad, 5. The points use x from 2 to 298 on a height of 80 with 6 of
  // padding.
  const struct {
    std::vector<MedianTrendPoint> trend;
    std::int64_t rent;
    std::int64_t minV, maxV, rangeV;
    std::array<std::int64_t, 3> ticks;
    std::string points;
  } cases[] = {
      {series({520, 530, 545, 550}), 60000, 500, 620, 120, {625, 550, 500}, "2,63 100,57 199,49 298,46"},
      {series({500, 500}), 0, 495, 505, 10, {500, 500, 500}, "2,40 298,40"},
      {series({510, 512}), 0, 505, 517, 12, {525, 500, 500}, "2,46 298,35"},
  };
  for (const auto& c : cases) {
    const auto r = marketrent::chartRange(c.trend, c.rent);
    EXPECT_EQ(r.minV, c.minV);
    EXPECT_EQ(r.maxV, c.maxV);
    EXPECT_EQ(r.rangeV, c.rangeV);
    EXPECT_EQ(marketrent::yAxisTicks(c.trend, c.rent), c.ticks);
    EXPECT_EQ(marketrent::trendPoints(c.trend, r.minV, r.rangeV, 2, 298, 80, 6), c.points);
  }
  // Grid lines of the first series at 4, 46 and 74, the rent line at 18; the clamp at 2 and 78.
  EXPECT_EQ(marketrent::dollarToY(625, 500, 120, 80, 6), 4);
  EXPECT_EQ(marketrent::dollarToY(550, 500, 120, 80, 6), 46);
  EXPECT_EQ(marketrent::dollarToY(500, 500, 120, 80, 6), 74);
  EXPECT_EQ(marketrent::dollarToY(600, 500, 120, 80, 6), 18);
  // Unclamped, 525 would land at 74 - 113 = -39, above the plot, and 500 on the next line at 74 +
  // 28 = 102, below it.
  EXPECT_EQ(marketrent::dollarToY(525, 505, 12, 80, 6), 2);
  EXPECT_EQ(marketrent::dollarToY(500, 505, 12, 80, 6), 78);
  // Each x is worked out from the left edge, so rounding does not build up: the steps are 42 or 43
  // and the last point lands exactly on 298.
  EXPECT_EQ(marketrent::trendPoints(series({500, 500, 500, 500, 500, 500, 500, 500}), 495, 10, 2, 298, 80, 6),
            "2,40 44,40 86,40 128,40 171,40 213,40 255,40 298,40");
  EXPECT_EQ(marketrent::trendPoints(series({500}), 495, 10, 2, 298, 80, 6), "");
  EXPECT_EQ(marketrent::periodLabel("2025-03-01"), "Mar 25");
  EXPECT_EQ(marketrent::periodLabel("2026-12-31"), "Dec 26");
}

}  // namespace
