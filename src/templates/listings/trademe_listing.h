// The Trade Me status card of a property: connected or not, the listing's number, state, expiry
// and live link, with the action that fits.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// One entry of a place picker: a region, a district or a suburb.
struct TradeMeLocationRow {
  std::int64_t ID = 0;
  std::string Name;
};

// The new-listing form of a property: the pickers, the listing's details and its photos.
struct TradeMeNewData {
  std::string PropertyID;
  std::string Address;
  std::string WeeklyRent;     // whole dollars, empty when unknown
  std::string AvailableDate;  // "YYYY-MM-DD" or empty
  std::string Description;
  std::string Title;  // as typed, after a refusal
  bool PetsOK = false;
  bool SmokersOK = false;
  int PhotoCount = 0;
  std::vector<TradeMeLocationRow> Regions;
  std::string Flash;
};

void TradeMeNewPage(Html& h, const http::RequestContext& ctx, const TradeMeNewData& d);

// The options of a district or suburb picker: the placeholder, then one option per row.
void TradeMeOptions(Html& h, std::string_view placeholder, const std::vector<TradeMeLocationRow>& rows);

}  // namespace html
