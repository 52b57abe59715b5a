// What the inspection pages share: an inspection's header row with its times read in the
// property's zone, the tenant's seven-day acknowledgement window, and serving an item's photo.
#pragma once
#include <optional>
#include <string>

#include "handler/handler.h"
#include "http/response.h"
#include "jurisdiction/config.h"
#include "store/store.h"
#include "templates/inspections/inspections.h"

namespace handler {

// An instant in a zone as "05 Mar 2026 02:30pm" (padded) or "5 Mar 2026 2:30pm".
std::string inspectionStamp(store::TimePoint t, const jurisdiction::Zone& zone, bool padded);

// The tenant may acknowledge while now is earlier than completion plus 7 days (7 x 24 hours).
bool ackWindowOpen(const std::optional<store::TimePoint>& completedAt, store::TimePoint now);

struct InspectionTimes {
  std::optional<store::TimePoint> NoticeSent, SignoffRequested, Acknowledged, Completed;
  jurisdiction::Zone Zone;  // the property's
};

// The inspection of that owner joined to its property, into the detail's fields (times apart);
// false when there is none.
bool loadInspectionHeader(store::Querier& q, const std::string& id, const std::string& ownerID,
                          html::InspectionDetail& d, InspectionTimes& t);
// The times, formatted in the property's zone, and whether the acknowledgement window closed.
void fillInspectionTimes(html::InspectionDetail& d, const InspectionTimes& t, store::TimePoint now);

// An item photo's bytes: a sniffed image inline, anything else application/octet-stream as an
// attachment (never rendered from our host); 404 without a key or object, 503 without a store.
void servePhotoObject(Handler& h, http::Response& res, const std::string& key);

}  // namespace handler
