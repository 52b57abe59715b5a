// Council data of a property as the property-data panel shows it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "http/context.h"
#include "runtime/clock.h"
#include "templates/html.h"

namespace html {

struct PropertyData {
  std::optional<std::int64_t> CapitalValueCents;
  std::optional<std::int64_t> LandValueCents;
  std::optional<std::int64_t> ImprovementValueCents;
  std::optional<std::int64_t> AnnualRatesCents;
  std::optional<double> LandAreaSqm;
  std::optional<double> FloorAreaSqm;
  std::optional<std::string> TitleNumber;
  std::optional<std::string> LegalDescription;
  std::optional<std::string> LandUse;
  std::optional<std::string> ValuationNumber;
  std::optional<std::string> TerritorialAuthority;
  std::optional<runtime::TimePoint> ValuationDate;
  std::string Source;
  std::string Postcode;  // empty when unknown
};

// The panel with id "enrich-panel" listing the values present; nothing when there is no data or it
// holds none of the values worth showing.
void PropertyEnrichPanel(Html& h, const http::RequestContext& ctx, const std::optional<PropertyData>& d);

}  // namespace html
