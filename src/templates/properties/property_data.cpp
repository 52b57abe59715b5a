// The property-data panel.
#include "templates/properties/property_data.h"

#include <fmt/format.h>

#include <chrono>
#include "templates/helpers.h"

namespace html {

void PropertyEnrichPanel(Html& h, const http::RequestContext& ctx, const std::optional<PropertyData>& d) {
  if (!d) return;
  if (!d->CapitalValueCents && !d->LandValueCents && !d->ImprovementValueCents && !d->AnnualRatesCents &&
      !d->LandAreaSqm && !d->LegalDescription && !d->TitleNumber && !d->LandUse)
    return;
  h.Markup("<div id=\"enrich-panel\" class=\"mt-6 rounded-lg border border-gray-200 bg-gray-50 p-4\"");
  if (!d->Postcode.empty()) h.Attr("data-postcode", d->Postcode);
  h.Markup("><h3 class=\"text-sm font-semibold text-gray-700\">").Text(T(ctx, "ll.enrich.title"));
  h.Markup("</h3><dl class=\"mt-2 grid grid-cols-2 gap-2 text-sm\">");
  auto row = [&](std::string_view key, const std::string& value) {
    h.Markup("<dt class=\"text-gray-500\">").Text(T(ctx, key)).Markup("</dt><dd class=\"text-gray-900\">").Text(value);
    h.Markup("</dd>");
  };
  if (d->CapitalValueCents) row("ll.enrich.capital_value", centsToNZD(*d->CapitalValueCents));
  if (d->LandValueCents) row("ll.enrich.land_value", centsToNZD(*d->LandValueCents));
  if (d->ImprovementValueCents) row("ll.enrich.improvements", centsToNZD(*d->ImprovementValueCents));
  if (d->AnnualRatesCents) row("ll.enrich.annual_rates", centsToNZD(*d->AnnualRatesCents));
  if (d->LandAreaSqm) row("ll.enrich.land_area", fmt::format("{:.0f} m²", *d->LandAreaSqm));
  if (d->FloorAreaSqm) row("ll.enrich.floor_area", fmt::format("{:.0f} m²", *d->FloorAreaSqm));
  if (d->LegalDescription) row("ll.enrich.legal_description", *d->LegalDescription);
  if (d->TitleNumber) row("ll.enrich.title_number", *d->TitleNumber);
  if (d->LandUse) row("ll.enrich.land_use", *d->LandUse);
  if (d->ValuationDate) {
    auto days = std::chrono::floor<std::chrono::days>(*d->ValuationDate);
    std::chrono::year_month_day ymd{days};
    row("ll.enrich.valuation_date",
        fmt::format("{:02}/{}", static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year())));
  }
  h.Markup("</dl></div>");
}

}  // namespace html
