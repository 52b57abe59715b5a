// The property-data panel.
#include "templates/properties/property_data.h"

#include <fmt/format.h>

#include <chrono>
#include "templates/helpers.h"

namespace html {

// Council data is turned into a panel of label and value rows, each drawn only when its value is
// present. The panel function first asks hasEnrichData whether anything worth showing exists, then
// formats money, areas and the valuation month and hands each pair to enrichField for escaping.
// Areas switch to hectares at exactly 10000, so 23456 gives 2.35 ha.
std::string fmtArea(double sqm) {
  if (sqm >= 10000) return fmt::format("{:.2f} ha", sqm / 10000);
  return fmt::format("{:.0f} m²", sqm);
}

// Presence is tested, not size, so a stored zero counts. Floor area and valuation date are left
// out: they get a row only when something else brings up the panel.
bool hasEnrichData(const PropertyData& d) {
  return d.CapitalValueCents || d.LandValueCents || d.ImprovementValueCents || d.AnnualRatesCents || d.LandAreaSqm ||
         d.LegalDescription || d.TitleNumber || d.LandUse;
}

void enrichField(Html& h, std::string_view label, std::string_view value) {
  h.Markup(
      "<div class=\"flex justify-between px-3 py-3 border-b border-blue-100 last:border-0\"><span class=\"text-blue-700\">");
  h.Text(label)
      .Markup("</span> <span class=\"text-blue-900 font-medium text-right\">")
      .Text(value)
      .Markup("</span></div>");
}

void PropertyEnrichPanel(Html& h, const http::RequestContext& ctx, const std::optional<PropertyData>& d) {
  if (!d || !hasEnrichData(*d)) return;
  // The opening tag is left unfinished so that the postcode attribute can be added; the next
  // Markup call closes it.
  h.Markup("<div id=\"enrich-panel\" class=\"mt-4 p-4 bg-blue-50 border border-blue-200 rounded-lg\"");
  if (!d->Postcode.empty()) h.Attr("data-postcode", d->Postcode);
  h.Markup("><div class=\"text-sm font-medium text-blue-800 mb-3\">").Text(T(ctx, "ll.enrich.title"));
  h.Markup("</div><div class=\"grid grid-cols-1 sm:grid-cols-2 gap-x-12 text-sm\">");
  auto row = [&](std::string_view key, const std::string& value) { enrichField(h, T(ctx, key), value); };
  if (d->CapitalValueCents) row("ll.enrich.capital_value", centsToNZD(*d->CapitalValueCents));
  if (d->LandValueCents) row("ll.enrich.land_value", centsToNZD(*d->LandValueCents));
  if (d->ImprovementValueCents) row("ll.enrich.improvements", centsToNZD(*d->ImprovementValueCents));
  if (d->AnnualRatesCents) row("ll.enrich.annual_rates", centsToNZD(*d->AnnualRatesCents));
  if (d->LandAreaSqm) row("ll.enrich.land_area", fmtArea(*d->LandAreaSqm));
  if (d->FloorAreaSqm) row("ll.enrich.floor_area", fmtArea(*d->FloorAreaSqm));
  if (d->LegalDescription) row("ll.enrich.legal_description", *d->LegalDescription);
  if (d->TitleNumber) row("ll.enrich.title_number", *d->TitleNumber);
  if (d->LandUse) row("ll.enrich.land_use", *d->LandUse);
  if (d->ValuationDate) {
    // The time is cut down to whole days because a calendar date can be built only from a day
    // count. 1 September 2023 then shows as "September 2023", without the day.
    std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(*d->ValuationDate)};
    row("ll.enrich.valuation_date",
        fmt::format("{} {}", monthName(static_cast<unsigned>(ymd.month())), static_cast<int>(ymd.year())));
  }
  h.Markup("</div></div>");
}

}  // namespace html
