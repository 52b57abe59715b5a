// The Trade Me status card: whether the owner is connected, and the property's newest live or
// expired listing, read in the owner's scope.
#include "handler/listings/trademe_listing.h"

#include <cstdio>
#include <optional>

#include "handler/helpers.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/listings/trademe_listing.h"

namespace handler {
namespace {

constexpr std::string_view kProductionWeb = "https://www.trademe.co.nz";
constexpr std::string_view kSandboxWeb = "https://www.tmsandbox.co.nz";

// "2025-03-19 ..." -> "19 Mar 2025"; the text as it stands when it does not read as a date.
std::string dayMonthYear(std::string_view stamp) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int y = 0;
  unsigned m = 0, d = 0;
  if (stamp.size() < 10 || std::sscanf(std::string(stamp.substr(0, 10)).c_str(), "%4d-%2u-%2u", &y, &m, &d) != 3 || m < 1 ||
      m > 12 || d < 1 || d > 31)
    return std::string(stamp);
  return std::to_string(d) + " " + kMonths[m - 1] + " " + std::to_string(y);
}

}  // namespace

std::string tradeListingURL(bool sandbox, std::string_view listingID) {
  if (sandbox) return std::string(kSandboxWeb) + "/Browse/Listing.aspx?id=" + std::string(listingID);
  return std::string(kProductionWeb) + "/a/" + std::string(listingID);
}

void TradeStatus(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw) || !h.Cfg || h.cfg().TradeConsumerKey.empty()) {
    res.status = 204;
    return;
  }
  const std::string id = store::NormalizeID(raw), owner = store::NormalizeID(req.ctx.ownerID);
  if (owner.empty()) return res.Redirect("/login", 303);
  bool owned = false;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      int one = 0;
      owned = q.QueryRow("SELECT 1 FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid", {id, owner}).TryScan(one);
    });
  } catch (const std::exception& e) {
    logging::Error("TradeStatus: property", {{"id", id}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!owned) return res.Error("404 page not found", 404);

  html::TradeMeStatusData d;
  d.PropertyID = id;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      std::string connection;
      d.Connected = q.QueryRow("SELECT id::text FROM trademe_connections WHERE owner_id = $1::uuid", {owner}).TryScan(connection);
    });
  } catch (const std::exception& e) {
    logging::Warn("TradeStatus: connection", {{"owner", owner}, {"err", e.what()}});
    d.Connected = false;
  }
  if (d.Connected) {
    std::int64_t listing = 0;
    std::string status;
    std::optional<std::string> expires;
    try {
      h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
        q.QueryRow("SELECT trademe_listing_id::bigint, status, expires_at::text FROM trademe_listings "
                   "WHERE owner_id = $1::uuid AND property_id = $2::uuid AND status IN ('live', 'expired') "
                   "ORDER BY listed_at DESC LIMIT 1",
                   {owner, id})
            .TryScan(listing, status, expires);
      });
    } catch (const std::exception& e) {
      // Unknown is not "not listed": the page keeps its placeholder rather than offer a second listing.
      logging::Error("TradeStatus: listing", {{"id", id}, {"err", e.what()}});
      res.status = 204;
      return;
    }
    if (listing > 0) {
      d.TradeMeListingID = std::to_string(listing);
      d.Status = status;
      if (expires && !expires->empty()) d.ExpiresAt = dayMonthYear(*expires);
      if (status == "live") d.LiveURL = tradeListingURL(h.cfg().TradeSandbox, d.TradeMeListingID);
    }
  }
  render(res, req, [&](html::Html& out) { html::TradeMeStatusCard(out, req.ctx, d); });
}

}  // namespace handler
