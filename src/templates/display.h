// Domain display helpers: the rules behind rent and ledger labels, badge colours, attention
// markers, letter and tradesperson labels, car parks, stored valuation data and links in free
// text. The records they read belong to their features (rent ledger, tenancies, letters,
// properties); the helpers take any record with the fields they name, so each feature passes
// its own type.
#pragma once
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/context.h"
#include "templates/helpers.h"
#include "templates/html.h"

namespace html {

// Rent per payment period: the amount per period as it was set ("$2,500/mo"), or when none was
// recorded (0) the weekly rent converted (rent::ConvertRentCents; weekly 500 gives "$2,166.67/mo");
// "-" when the weekly rent is 0 or less. Frequencies other than exactly "monthly"/"fortnightly"
// show per week.
std::string fmtRentDisplayI18n(const http::RequestContext& ctx, std::int64_t weeklyCents, std::int64_t centsPerPeriod,
                               std::string_view frequency);
// A text key of a rent's payment frequency: key itself for weekly (and any other value), key +
// "_fortnightly" or key + "_monthly".
std::string perFrequencyKey(std::string_view key, std::string_view frequency);
// A tenancy as its pickers name it: "12 Rata Street, Nelson - Aroha Smith ($450.50/wk)".
std::string tenancyOptionLabel(const http::RequestContext& ctx, std::string_view address, std::string_view tenant,
                               std::int64_t weeklyCents, std::int64_t centsPerPeriod, std::string_view frequency);

// Rent-ledger row class: faded before tracking, red unpaid, amber from 2 days late.
std::string periodRowClassOf(bool preTracking, bool paid, long daysLate);
template <class Row>
std::string periodRowClass(const Row& r) {
  return periodRowClassOf(r.PreTracking, r.Paid, r.DaysLate);
}

// Days-late cell: "" unpaid, "3 early", "0", "+5".
std::string daysLateStrOf(const http::RequestContext& ctx, bool paid, long daysLate);
template <class Row>
std::string daysLateStrI18n(const http::RequestContext& ctx, const Row& r) {
  return daysLateStrOf(ctx, r.Paid, r.DaysLate);
}

// "77%" of paid + unpaid periods on time; "-" when there are none.
std::string pctOnTimeOf(long paid, long unpaid, long onTime);
template <class Stats>
std::string pctOnTimeStr(const Stats& s) {
  return pctOnTimeOf(s.PaidCount, s.UnpaidCount, s.OnTimeCount);
}
// Average days late with one decimal; "-" when there are no periods.
std::string avgDaysLateOf(long paid, long unpaid, long sumDaysLate);
template <class Stats>
std::string avgDaysLateStr(const Stats& s) {
  return avgDaysLateOf(s.PaidCount, s.UnpaidCount, s.SumDaysLate);
}

// done*100/total truncated, capped at 100; 0 for a total of 0 or less.
long checklistPct(long done, long total);

template <class Summary>
bool tenancyNeedsAttention(const Summary& d) {
  return d.ArrearsCents > 0 || (d.BondAmountCents > 0 && !d.BondLodged) || d.ChecklistDone < d.ChecklistTotal ||
         d.MaintenanceUrgent > 0 || d.MaintenanceHigh > 0;
}

// Inline CSS height of one monthly rent bar: "height: 2px" with nothing expected, "height: 4px"
// for less than 1 % received, else "height: N%" capped at 100.
std::string monthlyBarHeightOf(int64_t receivedCents, int64_t expectedCents);
template <class Bar>
std::string monthlyBarHeight(const Bar& b) {
  return monthlyBarHeightOf(b.ReceivedCents, b.ExpectedCents);
}

// Rent against the market median (percent, positive above market).
std::string marketDiffLabelI18n(const http::RequestContext& ctx, double diffPct);
std::string marketDiffClass(double diffPct);

// Built-in letter texts: the catalogue's "ll.tmpl.<slug>.title"/".when", else the letter's own.
std::string commTemplateTextOf(const http::RequestContext& ctx, std::string_view slug, std::string_view field,
                               std::string_view fallback);
template <class Tmpl>
std::string commTemplateTitle(const http::RequestContext& ctx, const Tmpl& t) {
  return commTemplateTextOf(ctx, t.Slug, "title", t.Title);
}
template <class Tmpl>
std::string commTemplateWhen(const http::RequestContext& ctx, const Tmpl& t) {
  return commTemplateTextOf(ctx, t.Slug, "when", t.When);
}

// "ll.tradies.type_<type>" or the stored type itself.
std::string tradieTypeLabel(const http::RequestContext& ctx, std::string_view type);

// Covered + off-street + street car parks; an absent count adds 0.
template <class Property>
long totalCarparks(const Property& p) {
  return long{p.CarparksCovered.value_or(0)} + long{p.CarparksOffstreet.value_or(0)} +
         long{p.CarparksStreet.value_or(0)};
}

// Midnight UTC of a "YYYY-MM-DD" date; absent when the text is not a valid date.
std::optional<runtime::TimePoint> parseDateUTC(std::string_view date);

// The property's stored valuation data as the record the property-data panel shows (copies of
// the values, so the property is never changed through it); absent for an absent property.
template <class PropertyData, class Property>
std::optional<PropertyData> propertyEnrichData(const Property* p) {
  if (!p) return std::nullopt;
  PropertyData d;
  d.CapitalValueCents = p->CapitalValueCents;
  d.LandValueCents = p->LandValueCents;
  d.ImprovementValueCents = p->ImprovementValueCents;
  d.AnnualRatesCents = p->AnnualRatesCents;
  d.LandAreaSqm = p->LandAreaSqm;
  d.FloorAreaSqm = p->FloorAreaSqm;
  d.TitleNumber = p->TitleNumber;
  d.LegalDescription = p->LegalDescription;
  d.LandUse = p->LandUse;
  d.ValuationNumber = p->ValuationNumber;
  d.TerritorialAuthority = p->TerritorialAuthority;
  if (p->ValuationDate) d.ValuationDate = parseDateUTC(*p->ValuationDate);
  d.Source = p->EnrichmentSource ? *p->EnrichmentSource : std::string();
  return d;
}

// Free text HTML-escaped, with every "/app/..." path turned into a labelled link.
SafeHtml linkifyText(const http::RequestContext& ctx, std::string_view text);
std::string friendlyLinkLabel(const http::RequestContext& ctx, std::string_view path);

}  // namespace html
