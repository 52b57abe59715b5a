// The console's blog statistics: how far readers get through each article, per period.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "templates/overlord/console.h"

namespace html {

struct BlogStatsRow {
  std::string Slug;
  std::array<std::int64_t, 5> Readers{};  // distinct visitors who reached milestones 1 to 5
  runtime::TimePoint LastRead;
};

struct BlogStatsData {
  std::string Period;              // "7d", "30d" or "all"
  std::vector<BlogStatsRow> Rows;  // by milestone-1 readers, highest first
};

void OverlordBlogStatsPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                           const BlogStatsData& d);

}  // namespace html
