// The console's cards, tiles, badges and number formats.
#include "templates/pm/components.h"

#include <cmath>
#include <cstdio>

#include "model/money_format.h"
#include "templates/helpers.h"

namespace html {

// Turns values that are already worked out into small pieces of console HTML: cards and tiles,
// then badges, with two helpers for percentages and renewal colours. The functions keep no state
// and write straight to the Html they are given, so pieces appear in the order they are called.
// The badge functions choose colours and a translated text from an amount or a status code and
// hand both to componentsBadge, which draws the common pill. Colour arguments are CSS class lists
// that are joined to fixed ones.
void pmStatCard(Html& h, std::string_view label, std::string_view value, std::string_view href,
                std::string_view iconClasses, std::string_view iconPath) {
  // The class attribute is left unclosed on purpose: the link adds its hover style before closing
  // the quote and the tag, the plain box closes them at once.
  const char* box = " class=\"flex items-center gap-3 rounded-lg bg-white border border-gray-200 p-4 shadow-sm";
  if (!href.empty()) h.Markup("<a").Attr("href", href).Markup(box).Markup(" hover:border-indigo-300\">");
  else h.Markup("<div").Markup(box).Markup("\">");
  h.Markup("<span").Attr("class", std::string("flex h-10 w-10 items-center justify-center rounded-lg ") +
                                      std::string(iconClasses));
  h.Markup(
       " aria-hidden=\"true\"><svg class=\"h-5 w-5\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.5\" "
       "viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\"")
      .Attr("d", iconPath)
      .Markup("></path></svg></span><span><span class=\"block text-2xl font-bold text-gray-900\">");
  h.Text(value).Markup("</span><span class=\"block text-sm text-gray-600\">").Text(label).Markup("</span></span>");
  // Has to follow the same test as the opening tag, since an empty href opened a div and any other
  // an anchor.
  h.Markup(href.empty() ? "</div>" : "</a>");
}

void pmFeatureLink(Html& h, std::string_view href, std::string_view title, std::string_view description) {
  h.Markup("<a").Attr("href", href);
  h.Markup(
      " class=\"block rounded-lg bg-white border border-gray-200 p-4 shadow-sm hover:border-indigo-300\">"
      "<span class=\"block font-semibold text-gray-900\">");
  h.Text(title)
      .Markup("</span><span class=\"mt-1 block text-sm text-gray-600\">")
      .Text(description)
      .Markup("</span></a>");
}

void pmKpi(Html& h, std::string_view label, std::string_view value, std::string_view colourClasses) {
  h.Markup("<div").Attr("class", std::string("rounded-lg p-3 ") + std::string(colourClasses));
  h.Markup("><div class=\"text-lg font-bold\">").Text(value).Markup("</div><div class=\"text-xs\">").Text(label);
  h.Markup("</div></div>");
}

// Takes a figure already in percent, not a fraction: 12.5 gives "12%" and 13.5 gives "14%".
// Infinity and NaN, such as from a division by zero, show as "0%".
std::string pmPct(double pct) {
  if (!std::isfinite(pct)) return "0%";
  // nearbyint in the default rounding mode sends an exact half to the even neighbour.
  char buf[64];
  // A huge finite value can have over 300 digits; snprintf then cuts the text to fit the buffer
  // instead of writing past it.
  std::snprintf(buf, sizeof buf, "%.0f%%", std::nearbyint(pct));
  return buf;
}

// Both limits belong to the amber band: 21 days is red, 22 to 45 amber and 46 grey. Negative days,
// a date already past, are red too.
std::string_view pmRenewalUrgency(long days) {
  if (days < 22) return "text-red-700 font-bold";
  if (days > 45) return "text-gray-600";
  return "text-amber-800";
}

namespace {
void componentsBadge(Html& h, std::string_view classes, std::string_view text) {
  h.Markup("<span").Attr("class",
                         std::string("inline-flex items-center rounded-full px-2 py-0.5 text-xs font-medium ") +
                             std::string(classes));
  h.Markup(">").Text(text).Markup("</span>");
}
}  // namespace

void pmRentRollArrearsBadge(Html& h, const http::RequestContext& ctx, std::int64_t arrearsCents) {
  // Even one cent owed gives the red badge with the exact amount. Zero and negative balances both
  // count as current, and their amount is not shown.
  if (arrearsCents > 0)
    componentsBadge(h, "bg-red-100 text-red-800",
                    model::FormatMoneyCentsExact(arrearsCents) + " " + T(ctx, "pm.rentroll.arrears_badge"));
  else componentsBadge(h, "bg-green-100 text-green-800", T(ctx, "pm.rentroll.current_badge"));
}

void pmPriorityBadge(Html& h, const http::RequestContext& ctx, std::string_view p) {
  if (p == "urgent")
    return componentsBadge(h, "bg-red-100 text-red-800 font-bold", T(ctx, "pm.maintenance.priority_urgent"));
  if (p == "high") return componentsBadge(h, "bg-orange-100 text-orange-800", T(ctx, "pm.maintenance.priority_high"));
  if (p == "low") return componentsBadge(h, "bg-gray-100 text-gray-700", T(ctx, "pm.maintenance.priority_low"));
  // An empty or unknown priority is drawn as normal, so the raw value is not seen on the page.
  componentsBadge(h, "bg-blue-100 text-blue-800", T(ctx, "pm.maintenance.priority_normal"));
}

void pmMaintStatusBadge(Html& h, const http::RequestContext& ctx, std::string_view s) {
  if (s == "reported")
    return componentsBadge(h, "bg-yellow-100 text-yellow-800", T(ctx, "pm.maintenance.status_reported"));
  if (s == "assigned") return componentsBadge(h, "bg-blue-100 text-blue-800", T(ctx, "pm.maintenance.status_assigned"));
  if (s == "in_progress")
    return componentsBadge(h, "bg-indigo-100 text-indigo-800", T(ctx, "pm.maintenance.status_in_progress"));
  if (s == "completed") return componentsBadge(h, "bg-green-100 text-green-800", T(ctx, "pm.maintenance.status_done"));
  if (s == "cancelled")
    return componentsBadge(h, "bg-gray-100 text-gray-700", T(ctx, "pm.maintenance.status_cancelled"));
  // Unlike an unknown priority, an unknown status is printed as its raw code in plain grey text. A
  // newly added status therefore stays visible, untranslated, until it gets a branch above.
  h.Markup("<span class=\"text-xs text-gray-600\">").Text(s).Markup("</span>");
}

}  // namespace html
