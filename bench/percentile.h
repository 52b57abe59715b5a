// The 99th percentile the benchmarks report beside Google Benchmark's mean and median:
// `->ComputeStatistics("p99", p99)`.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

inline double p99(const std::vector<double>& v) {
  std::vector<double> s = v;
  std::sort(s.begin(), s.end());
  return s[std::min(s.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(s.size())))];
}
