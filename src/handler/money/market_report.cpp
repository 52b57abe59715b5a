// The market rent report: a page of the properties, each one's rent today against the built-in bond
// statistics of its territorial authority, and the median's trend from the shared snapshots (one statement per
// authority and bedroom count, after the owner's read).
#include "handler/money/market_report.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "handler/activity.h"
#include "handler/helpers.h"
#include "jurisdiction/resolve.h"
#include "jurisdiction/todays.h"
#include "marketrent/table.h"
#include "money/record_counts.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/list_pages.h"
#include "templates/money/market_rent.h"

namespace handler {
namespace {

// The latest eight snapshots of (ta, bedrooms), oldest first; empty when the statement fails.
std::vector<marketrent::MedianTrendPoint> snapshots(Handler& h, const std::string& ta, std::int64_t beds) {
  std::vector<marketrent::MedianTrendPoint> out;
  try {
    auto rows = h.DB->QueryNoRLS(
        "SELECT period::text, median_weekly FROM market_rent_snapshots "
        "WHERE ta = $1 AND bedrooms = $2 ORDER BY period DESC LIMIT 8",
        {ta, beds});
    while (rows.Next()) {
      std::string period;
      marketrent::MedianTrendPoint p;
      try {
        rows.Scan(period, p.Median);
      } catch (const std::exception&) {
        continue;  // a row that cannot be read is left out of the series
      }
      p.Label = marketrent::periodLabel(period);
      out.push_back(std::move(p));
    }
  } catch (const std::exception&) {
    out.clear();
  }
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace

void UIMarketRentPage(Handler& h, http::Request& req, http::Response& res) {
  std::vector<html::MarketRentRow> rows;
  html::ListPageView list{.Path = "/app/reports/market-rent"};
  try {
    // Each property's rent in force on its own property's today (a property in another zone than
    // the account's may be a day behind or ahead of it).
    const jurisdiction::Todays todays =
        jurisdiction::Todays::At(h.clock().Now(), jurisdiction::ResolveAccount(*h.DB, req.ctx));
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      // A page of the properties by address, each with the rent of its latest schedule row in force
      // (of two rows of one date, the first by id); the kept count gives the page links.
      list.All = money::propertyCount(q);
      list.Matched = list.All;
      html::listPagesFor(list, html::listPageNumber(req.Query("page")));
      static const std::string sql =
          "SELECT p.id::text, COALESCE(p.address_line1, '') || ', ' || COALESCE(p.city, ''), "
          "COALESCE(p.territorial_authority, ''), COALESCE(p.bedrooms, 0), COALESCE(p.property_type, ''), "
          "COALESCE((SELECT rs.weekly_rent_cents FROM rent_schedule rs WHERE rs.owner_id = p.owner_id "
          "AND rs.property_id = p.id AND rs.effective_date <= " +
          jurisdiction::TodaySQL("p", 4) +
          " "
          "ORDER BY rs.effective_date DESC, rs.id LIMIT 1), 0) FROM properties p "
          "WHERE p.owner_id = $1::uuid ORDER BY p.address_line1, p.id LIMIT $2 OFFSET $3";
      std::vector<store::Arg> args{store::Arg(q.OwnerID()), store::Arg(static_cast<std::int64_t>(html::kListPageSize)),
                                   store::Arg(html::listPageOffset(list))};
      jurisdiction::AppendTodayArgs(args, todays);
      auto rs = q.Query(sql, args);
      while (rs.Next()) {
        html::MarketRentRow r;
        rs.Scan(r.PropertyID, r.Address, r.TA, r.Bedrooms, r.PropertyType, r.CurrentRentCents);
        auto [m, found] = marketrent::LookupByBedroom(marketrent::tableName(r.TA), r.Bedrooms);
        if (found) {
          r.HasData = true;
          r.MedianWeekly = m.MedianWeekly;
          r.LowerQ = m.LowerQ;
          r.UpperQ = m.UpperQ;
          r.ActiveBonds = m.ActiveBonds;
          r.BedroomSpecific = r.Bedrooms > 0 && m.ByBedrooms && m.ByBedrooms->count(r.Bedrooms) > 0;
        }
        rows.push_back(std::move(r));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIMarketRentPage: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  std::map<std::pair<std::string, std::int64_t>, std::vector<marketrent::MedianTrendPoint>> cache;
  const auto series = [&](const std::string& ta,
                          std::int64_t beds) -> const std::vector<marketrent::MedianTrendPoint>& {
    auto it = cache.find({ta, beds});
    if (it == cache.end()) it = cache.emplace(std::pair{ta, beds}, snapshots(h, ta, beds)).first;
    return it->second;
  };
  for (auto& r : rows) {
    if (r.TA.empty() || !r.HasData) continue;
    const std::string ta = marketrent::tableName(r.TA);
    const auto* s = &series(ta, r.Bedrooms);
    if (s->size() < 2) s = &series(ta, 0);
    if (s->size() >= 2) r.Trend = *s;
  }
  render(res, req, [&](html::Html& b) { html::MarketRentPage(b, req.ctx, rows, list); });
}

}  // namespace handler
