// The market-rent hint.
#include "handler/properties/market_rent.h"

#include "handler/helpers.h"
#include "model/property_form.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"

namespace handler {

void UIMarketRentHint(Handler& h, http::Request& req, http::Response& res) {
  res.status = 200;
  res.headers.Set("Content-Type", "text/html; charset=utf-8");
  res.body.clear();
  std::string suburb = req.Query("suburb");
  std::optional<std::int16_t> bedrooms = model::parseInt16(req.Query("bedrooms"));
  try {
    std::string pid = req.Query("property_id");
    if (!pid.empty()) {
      if (!runtime::Valid(pid) || req.ctx.ownerID.empty()) return;
      h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
        std::optional<std::string> s;
        std::optional<int> beds;
        if (q.QueryRow("SELECT suburb, bedrooms FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid",
                       {store::NormalizeID(pid), q.OwnerID()})
                .TryScan(s, beds)) {
          suburb = s.value_or("");
          bedrooms = beds ? std::optional<std::int16_t>(static_cast<std::int16_t>(*beds)) : std::nullopt;
        }
      });
    }
    if (suburb.empty() || !bedrooms || *bedrooms < 0) return;
    std::int64_t median = 0, lower = 0, upper = 0, samples = 0;
    bool found = h.DB->QueryRowNoRLS(
                         "SELECT median_rent_cents, COALESCE(lower_quartile_cents, 0), "
                         "COALESCE(upper_quartile_cents, 0), sample_count FROM market_rent_data "
                         "WHERE LOWER(suburb) = LOWER($1) AND bedrooms = $2 ORDER BY period_end DESC LIMIT 1",
                         {suburb, int{*bedrooms}})
                     .TryScan(median, lower, upper, samples);
    if (!found) return;
    html::Html out;
    out.Markup("<div class=\"mt-1 text-xs text-gray-600\" data-market-rent>");
    out.Text(html::Tf(req.ctx, "ll.market.hint", html::centsToNZD(median), int{*bedrooms}, suburb));
    if (lower > 0 && upper > 0) {
      out.Markup(" <span class=\"text-gray-400\">(").Text(html::centsToNZD(lower) + " - " + html::centsToNZD(upper));
      out.Markup(")</span>");
    }
    out.Markup("</div>");
    res.body = out.take();
  } catch (const std::exception& e) {
    logging::Warn("UIMarketRentHint", {{"err", e.what()}});
    res.body.clear();
  }
}

}  // namespace handler
