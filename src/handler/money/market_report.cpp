// The market rent report: each property's rent today against the built-in bond statistics of its
// territorial authority, and the median's trend from the shared snapshots (one statement per
// authority and bedroom count, after the owner's read).
#include "handler/money/market_report.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "handler/activity.h"
#include "handler/helpers.h"
#include "marketrent/table.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/money/market_rent.h"

namespace handler {
namespace {

// The latest eight snapshots of (ta, bedrooms), oldest first; empty when the statement fails.
std::vector<marketrent::MedianTrendPoint> snapshots(Handler& h, const std::string& ta, std::int64_t beds) {
  std::vector<marketrent::MedianTrendPoint> out;
  try {
    auto rows = h.DB->QueryNoRLS("SELECT period::text, median_weekly FROM market_rent_snapshots "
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
  const std::string today = ownerToday(h, req.ctx.ownerID);
  std::vector<html::MarketRentRow> rows;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      // Each property's rent in force: the owner's schedule grouped by property to its latest day on
      // or before today, joined back to that day's row (one pass over the schedule index, not a
      // lookup of the latest day for every schedule row).
      auto rs = q.Query("SELECT p.id::text, COALESCE(p.address_line1, '') || ', ' || COALESCE(p.city, ''), "
                        "COALESCE(p.territorial_authority, ''), COALESCE(p.bedrooms, 0), COALESCE(p.property_type, ''), "
                        "COALESCE(r.cents, 0) FROM properties p "
                        "LEFT JOIN (SELECT rs.property_id AS pid, rs.weekly_rent_cents AS cents FROM rent_schedule rs "
                        "JOIN (SELECT x.property_id AS pid, MAX(x.effective_date) AS day FROM rent_schedule x "
                        "WHERE x.owner_id = $1::uuid AND x.effective_date <= $2::date GROUP BY x.property_id) m "
                        "ON m.pid = rs.property_id AND m.day = rs.effective_date WHERE rs.owner_id = $1::uuid) r "
                        "ON r.pid = p.id "
                        "WHERE p.owner_id = $1::uuid ORDER BY p.address_line1, p.id",
                        {q.OwnerID(), today});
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
        // At most one row a property: two schedule rows of one date keep the first.
        if (!rows.empty() && rows.back().PropertyID == r.PropertyID) continue;
        rows.push_back(std::move(r));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIMarketRentPage: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  std::map<std::pair<std::string, std::int64_t>, std::vector<marketrent::MedianTrendPoint>> cache;
  const auto series = [&](const std::string& ta, std::int64_t beds) -> const std::vector<marketrent::MedianTrendPoint>& {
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
  render(res, req, [&](html::Html& b) { html::MarketRentPage(b, req.ctx, rows); });
}

}  // namespace handler
