// Council data of a property as the property-data panel shows it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// An area for the panel: "2.35 ha" from 10,000 m² up, else whole square metres ("650 m²").
std::string fmtArea(double sqm);
// Whether the record holds one of the eight values that make the panel worth showing.
bool hasEnrichData(const PropertyData& d);
// One row of the panel: label and value, escaped.
void enrichField(Html& h, std::string_view label, std::string_view value);

// The panel with id "enrich-panel" listing the values present; nothing when there is no data or it
// holds none of the values worth showing.
void PropertyEnrichPanel(Html& h, const http::RequestContext& ctx, const std::optional<PropertyData>& d);

}  // namespace html
