// The console's blog statistics: distinct readers per article and read-depth milestone over a
// period that starts at a New Zealand midnight, from one grouped statement over blog_reads.
#include <chrono>

#include "handler/helpers.h"
#include "handler/overlord/console.h"
#include "jurisdiction/config.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/overlord/blog_stats.h"

namespace handler {

// Only "all" and "7d" are told apart and every other value means 30 days. "all" becomes the Unix
// epoch, so the query keeps its one created_at bound and needs no variant without it.
runtime::TimePoint blogStatsPeriodStart(std::string_view period, runtime::TimePoint now) {
  if (period == "all") return runtime::TimePoint(std::chrono::sys_days(std::chrono::year(1970) / 1 / 1));
  // Static, so the zone is looked up once, on the first call that needs it.
  static const jurisdiction::Zone nz = jurisdiction::Zone::Named("Pacific/Auckland");
  const int days = period == "7d" ? 7 : 30;
  // The period's days include today: "7d" starts at midnight six days before today.
  const auto today = std::chrono::sys_days(nz.DateOf(now));
  // With "7d" on 15 March, days - 1 is 6 and the period starts at midnight of 9 March. The
  // subtraction is on calendar dates and StartOf runs last, so a daylight-saving change within the
  // period does not move the start off midnight.
  return nz.StartOf(std::chrono::year_month_day(today - std::chrono::days(days - 1)));
}

std::vector<html::BlogStatsRow> blogStatsRows(store::Store& db, runtime::TimePoint from) {
  std::vector<html::BlogStatsRow> out;
  db.WithAdminRead([&](store::Querier& q) {
    // A CASE without ELSE yields NULL, which COUNT(DISTINCT) skips, so an ip_hash counts once per
    // milestone however many rows it has. ORDER BY 2 sorts by the milestone 1 count.
    auto rows = q.Query(
        "SELECT slug, "
        "COUNT(DISTINCT CASE WHEN milestone = 1 THEN ip_hash END), "
        "COUNT(DISTINCT CASE WHEN milestone = 2 THEN ip_hash END), "
        "COUNT(DISTINCT CASE WHEN milestone = 3 THEN ip_hash END), "
        "COUNT(DISTINCT CASE WHEN milestone = 4 THEN ip_hash END), "
        "COUNT(DISTINCT CASE WHEN milestone = 5 THEN ip_hash END), "
        "MAX(created_at) "
        "FROM blog_reads WHERE created_at >= $1 GROUP BY slug ORDER BY 2 DESC, slug",
        {from});
    while (rows.Next()) {
      html::BlogStatsRow r;
      // Scan follows the SELECT order: Readers[0] holds milestone 1 and Readers[4] milestone 5.
      rows.Scan(r.Slug, r.Readers[0], r.Readers[1], r.Readers[2], r.Readers[3], r.Readers[4], r.LastRead);
      out.push_back(std::move(r));
    }
  });
  return out;
}

void OverlordBlogStats(Handler& h, http::Request& req, http::Response& res) {
  html::BlogStatsData d;
  d.Period = req.Query("period");
  if (d.Period != "7d" && d.Period != "all") d.Period = "30d";
  try {
    // Read before rendering starts, so a failure can still be answered with a bare 500.
    d.Rows = blogStatsRows(*h.DB, blogStatsPeriodStart(d.Period, h.clock().Now()));
  } catch (const std::exception& e) {
    logging::Error("OverlordBlogStats: db error", {{"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  AdminInfo info = overlordAdminInfo(h, req);
  html::OverlordShell shell{"Blog Stats", info.name, info.isSuperAdmin, req.Query("flash"), req.Query("flashErr")};
  render(res, req, [&](html::Html& p) { html::OverlordBlogStatsPage(p, req.ctx, shell, d); });
}

}  // namespace handler
