// The market-rent hint: the newest suburb asking rents for the bedroom count, else (for a named
// property) its territorial authority's bond figures from the built-in table.
#include "handler/properties/market_rent.h"

#include "handler/helpers.h"
#include "marketrent/table.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "shclient/client.h"
#include "store/store.h"
#include "templates/money/market_rent.h"

namespace handler {
namespace {

// A whole decimal number, nothing else.
std::optional<std::int64_t> count(const std::string& s) {
  if (s.empty() || s.size() > 6) return std::nullopt;
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

void UIMarketRentHint(Handler& h, http::Request& req, http::Response& res) {
  res.status = 200;
  res.headers.Set("Content-Type", "text/html; charset=utf-8");
  res.body.clear();
  html::MarketRentHintData d;
  std::string suburb = req.Query("suburb"), bedrooms = req.Query("bedrooms"), ta;
  const std::string pid = req.Query("property_id");
  const bool named = runtime::Valid(pid);
  try {
    if (named) {
      // The property must be the owner's: any other id ends with an empty answer.
      bool found = false;
      h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
        std::int64_t beds = 0;
        found = q.QueryRow(
                     "SELECT COALESCE(suburb, ''), COALESCE(bedrooms, 0), COALESCE(territorial_authority, '') "
                     "FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid",
                     {store::NormalizeID(pid), q.OwnerID()})
                    .TryScan(suburb, beds, ta);
        bedrooms = std::to_string(beds);
      });
      if (!found) return;
    }
    if (suburb.empty() || bedrooms.empty()) return;
    const auto beds = count(bedrooms);
    if (!beds) return;
    d.Suburb = suburb;
    d.Bedrooms = *beds;
    const auto suburbRow = [&] {
      std::int64_t median = 0, lower = 0, upper = 0;
      try {
        if (!h.DB->QueryRowNoRLS("SELECT median_rent_cents, COALESCE(lower_quartile_cents, 0), "
                                 "COALESCE(upper_quartile_cents, 0), sample_count FROM market_rent_data "
                                 "WHERE LOWER(suburb) = LOWER($1) AND bedrooms = $2 ORDER BY period_end DESC LIMIT 1",
                                 {suburb, *beds})
                 .TryScan(median, lower, upper, d.SampleCount))
          return false;
      } catch (const std::exception& e) {
        logging::Warn("UIMarketRentHint: suburb data", {{"err", e.what()}});
        return false;
      }
      d.MedianCents = static_cast<std::int32_t>(median);
      d.LowerCents = static_cast<std::int32_t>(lower);
      d.UpperCents = static_cast<std::int32_t>(upper);
      return median > 0;
    };
    // Nothing positive held here: an instance asks the cloud for the suburb's figures once.
    bool have = suburbRow();
    if (!have && h.EnrichClient) {
      h.EnrichClient->FetchMarketRent(suburb, "", static_cast<int>(*beds));
      have = suburbRow();
    }
    if (!have) {
      // The authority's bond figures, only for a named property with an authority the table knows.
      auto [m, found] = named && !ta.empty() ? marketrent::LookupByBedroom(marketrent::tableName(ta), *beds)
                                             : std::pair<marketrent::MedianRent, bool>{};
      if (!found) {
        logging::Debug("UIMarketRentHint: no data", {{"suburb", suburb}, {"bedrooms", bedrooms}});
        return;
      }
      d.TAFallback = true;
      d.TAName = ta;
      d.TAMedian = m.MedianWeekly;
      d.TALower = m.LowerQ;
      d.TAUpper = m.UpperQ;
      d.TABonds = m.ActiveBonds;
    }
  } catch (const std::exception& e) {
    logging::Warn("UIMarketRentHint", {{"err", e.what()}});
    return;
  }
  render(res, req, [&](html::Html& b) { html::MarketRentHintPanel(b, req.ctx, d); });
}

}  // namespace handler
