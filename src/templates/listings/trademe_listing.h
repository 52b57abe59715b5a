// The Trade Me status card of a property: connected or not, the listing's number, state, expiry
// and live link, with the action that fits.
#pragma once
#include <string>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct TradeMeStatusData {
  std::string PropertyID;
  bool Connected = false;
  std::string TradeMeListingID;  // empty without a live or expired listing
  std::string Status;            // "live", "expired" or empty
  std::string ExpiresAt;         // "19 Mar 2025", empty when unknown
  std::string LiveURL;           // a live listing's page on the site
};

void TradeMeStatusCard(Html& h, const http::RequestContext& ctx, const TradeMeStatusData& d);

}  // namespace html
