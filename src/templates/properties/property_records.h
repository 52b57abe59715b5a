// The records page of a property: its dated records (insurance, certificates...) with how far each
// renewal is away, and the form that adds one.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "model/property_records.h"
#include "templates/html.h"

namespace html {

struct PropertyRecordsData {
  std::string PropertyID;
  std::string PropertyAddress;
  std::vector<model::PropertyRecordRow> Records;
  std::string Flash;
};

// The type's translated label ("ll.records.type." + type), or the type itself when there is none.
std::string recordTypeLabel(const http::RequestContext& ctx, std::string_view type);

void PropertyRecordsPage(Html& h, const http::RequestContext& ctx, const PropertyRecordsData& d);

}  // namespace html
