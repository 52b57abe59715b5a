// The neighbourhood explorer page: search card, not-found notice with suggestions, prompt, and the
// results (map block, one collapsible table per category, utility links).
#include "templates/tenant_portal/neighbourhood.h"

#include <fmt/format.h>

#include "http/url.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/portals/applicant_layout.h"

namespace html {

// Builds the neighbourhood page from data that is already looked up: a search card, then notices
// and suggestions, then either a prompt or the results with a map and one collapsible table per
// category. Small text helpers turn categories, sub-types and distances into display strings. The
// label helpers rely on the catalogue lookup giving back the key itself when it has no text, and
// then fall back to the wording that came with the data. Both the search form and the suggestion
// links lead back to /apply/neighbourhood by GET, carrying an address and coordinates.
std::string neighbourhoodCatLabel(const http::RequestContext& ctx, std::string_view category,
                                  std::string_view fallback) {
  const std::string key = "neighbourhood.cat." + std::string(category);
  std::string label = T(ctx, key);
  return label == key ? std::string(fallback) : label;
}

// The cast cuts off instead of rounding, so 0.9996 km gives 999 and the metre branch can't print
// "1000m". The kilometre branch rounds to one decimal: 1.26 becomes 1.3.
std::string fmtDist(const http::RequestContext& ctx, double km) {
  if (km < 1) return fmt::format("{}{}", static_cast<long long>(km * 1000), T(ctx, "neighbourhood.unit_m"));
  return fmt::format("{:.1f}{}", km, T(ctx, "neighbourhood.unit_km"));
}

// The limit itself still counts: exactly 2 km gives 24 minutes, anything above it an empty string,
// which the table takes as "write no walking line".
std::string fmtWalkTime(const http::RequestContext& ctx, double km) {
  if (km > 2) return "";
  // Hours at 5 km/h times 60, cut to whole minutes: 0.35 km is 4.2, so 4.
  long minutes = static_cast<long>(km * 60 / 5);
  // Very short distances cut to 0 (0.05 km is 0.6 minutes) and are lifted to 1.
  if (minutes < 1) minutes = 1;
  return Tf(ctx, "neighbourhood.walk_time", minutes);
}

// Turns a free-text sub-type into a catalogue key suffix. A separator is added only after a letter
// or digit, so leading ones vanish and runs collapse; the last loop drops a trailing one. "Full
// Primary (Year 1-8)" becomes "full_primary_year_1_8".
std::string subTypeKey(std::string_view subType) {
  std::string key;
  for (unsigned char c : subType) {
    // Plain ASCII ranges keep the key independent of the locale. The bytes of an accented UTF-8
    // letter match no range and count as separators.
    if (c >= 'A' && c <= 'Z') key += static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key += static_cast<char>(c);
    else if (!key.empty() && key.back() != '_') key += '_';
  }
  while (!key.empty() && key.back() == '_') key.pop_back();
  return key;
}

// The empty check comes first because an empty sub-type would otherwise look up the bare prefix.
// Without a translation the original text is shown, not the derived key.
std::string neighbourhoodSubTypeLabel(const http::RequestContext& ctx, std::string_view subType) {
  if (subType.empty()) return "";
  const std::string key = "neighbourhood.sub." + subTypeKey(subType);
  std::string label = T(ctx, key);
  return label == key ? std::string(subType) : label;
}

namespace {

// Zero stands for "no coordinate" and gives an empty field, so the form doesn't submit 0.000000 as
// if it were a place.
std::string coord(double v) { return v == 0 ? std::string() : fmt::format("{:.6f}", v); }

// Submits by GET, so a search can be bookmarked or reloaded. The address and coordinates of the
// current page are written back into the fields, and the suggestion list starts empty and hidden.
void searchCard(Html& h, const http::RequestContext& ctx, const NeighbourhoodData& d) {
  Card(h, [&](Html& h) {
    h.Markup(
        "<form method=\"GET\" action=\"/apply/neighbourhood\" class=\"p-4 flex flex-col gap-2 sm:flex-row\" "
        "role=\"search\"><div class=\"relative flex-1\"><label for=\"hood-address\" class=\"sr-only\">");
    h.Text(T(ctx, "neighbourhood.search_placeholder")).Markup("</label>");
    h.Markup("<input type=\"text\" id=\"hood-address\" name=\"address\" autocomplete=\"off\"").Attr("value", d.Address);
    h.Attr("placeholder", T(ctx, "neighbourhood.search_placeholder"));
    h.Markup(" class=\"w-full rounded-md border border-gray-300 px-3 py-2 text-sm\">");
    h.Markup("<input type=\"hidden\" id=\"hood-lat\" name=\"lat\"").Attr("value", coord(d.Lat)).Markup(">");
    h.Markup("<input type=\"hidden\" id=\"hood-lng\" name=\"lng\"").Attr("value", coord(d.Lng)).Markup(">");
    h.Markup(
        "<ul id=\"hood-suggestions\" role=\"listbox\" class=\"hidden absolute z-10 mt-1 max-h-60 w-full overflow-y-auto "
        "rounded-md border border-gray-200 bg-white text-sm shadow\"></ul></div>");
    h.Markup(
        "<button type=\"submit\" class=\"rounded-md bg-teal-700 px-4 py-2 text-sm font-semibold text-white "
        "hover:bg-teal-800\">");
    h.Text(T(ctx, "neighbourhood.search_btn")).Markup("</button></form>");
  });
}

// Uses the browser's own details element, so folding works without script.
void neighbourhoodSection(Html& h, const http::RequestContext& ctx, const NeighbourhoodSection& s) {
  // These four categories start unfolded; the others show only their heading and count until
  // clicked.
  const bool open =
      s.Category == "school" || s.Category == "ece" || s.Category == "supermarket" || s.Category == "transit_stop";
  h.Markup("<details class=\"rounded-lg border border-gray-200 bg-white\" data-category")
      .Attr("data-category", s.Category);
  if (open) h.Markup(" open");
  h.Markup(
      "><summary class=\"flex cursor-pointer items-center gap-2 px-4 py-3 font-semibold text-gray-900\">"
      "<svg aria-hidden=\"true\" class=\"h-5 w-5 text-teal-700\" viewBox=\"0 0 24 24\" fill=\"none\" "
      "stroke=\"currentColor\" stroke-width=\"1.5\"><path");
  h.Attr("d", s.Icon)
      .Markup("></path></svg><span class=\"flex-1\">")
      .Text(neighbourhoodCatLabel(ctx, s.Category, s.Label));
  h.Markup("</span><span class=\"text-xs font-normal text-gray-600\">");
  h.Text(Tf(ctx, "neighbourhood.n_nearby", static_cast<long>(s.Items.size()))).Markup("</span></summary>");
  h.Markup("<table class=\"w-full text-sm\"><tbody>");
  for (const auto& it : s.Items) {
    h.Markup("<tr class=\"border-t border-gray-100\"><td class=\"px-4 py-2\">").Text(it.Name);
    if (const std::string sub = neighbourhoodSubTypeLabel(ctx, it.SubType); !sub.empty())
      h.Markup("<span class=\"block text-xs text-gray-600\">").Text(sub).Markup("</span>");
    h.Markup("</td><td class=\"px-4 py-2 text-right whitespace-nowrap\">").Text(fmtDist(ctx, it.Distance));
    // A place 1.5 km away shows "1.5km" and an 18 minute walk; one at 3.2 km shows the distance
    // alone.
    if (const std::string walk = fmtWalkTime(ctx, it.Distance); !walk.empty())
      h.Markup("<span class=\"block text-xs text-gray-600\">").Text(walk).Markup("</span>");
    h.Markup("</td></tr>");
  }
  h.Markup("</tbody></table></details>");
}

}  // namespace

void TenantPortalNeighbourhoodPage(Html& h, const http::RequestContext& ctx, const NeighbourhoodData& d) {
  ApplicantApp(h, ctx, T(ctx, "nav.neighbourhood"), "neighbourhood", [&](Html& h) {
    h.Markup("<div class=\"mx-auto max-w-3xl space-y-4\"><h1 class=\"text-2xl font-bold text-gray-900\">");
    h.Text(T(ctx, "neighbourhood.title")).Markup("</h1><p class=\"text-sm text-gray-600\">");
    h.Text(T(ctx, "neighbourhood.subtitle")).Markup("</p>");
    searchCard(h, ctx, d);
    if (!d.Flash.empty())
      h.Markup("<div role=\"alert\" class=\"rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800\">")
          .Text(translateFlash(ctx, d.Flash))
          .Markup("</div>");
    // Independent of HasResults. Each link repeats the search with the suggestion's own
    // coordinates, and the address is query-escaped so that a space or "&" in it can't break up
    // the URL.
    if (!d.Suggestions.empty()) {
      h.Markup(
          "<div class=\"rounded-lg border border-gray-200 bg-white p-4\"><h2 class=\"mb-2 text-sm font-semibold "
          "text-gray-900\">");
      h.Text(T(ctx, "neighbourhood.suggestions_title")).Markup("</h2><ul class=\"space-y-1 text-sm\">");
      for (const auto& s : d.Suggestions)
        h.Markup("<li><a class=\"text-teal-700 underline\"")
            .Attr("href", fmt::format("/apply/neighbourhood?address={}&lat={:.6f}&lng={:.6f}",
                                      http::QueryEscape(s.FullAddress), s.Lat, s.Lng))
            .Markup(">")
            .Text(s.FullAddress)
            .Markup("</a></li>");
      h.Markup("</ul></div>");
    }
    // The prompt is only for a visit without an address. An address without results adds nothing
    // here, so the flash message and suggestions above have to explain it.
    if (!d.HasResults) {
      if (d.Address.empty())
        h.Markup("<div class=\"rounded-lg border border-gray-200 bg-gray-50 p-6 text-center text-sm text-gray-700\">")
            .Text(T(ctx, "neighbourhood.enter_address"))
            .Markup("</div>");
    } else {
      h.Markup("<h2 class=\"text-lg font-semibold text-gray-900\">")
          .Text(T(ctx, "neighbourhood.results_for"))
          .Text(" ");
      h.Markup("<span class=\"text-teal-700\">")
          .Text(d.Address)
          .Markup("</span></h2><p class=\"text-sm text-gray-600\">");
      h.Text(T(ctx, "neighbourhood.within_5km")).Markup("</p>");
      // The braces fill the map's argument by position, so their order must follow that type's
      // fields. The map is drawn even when no section was found.
      NeighbourhoodMap(h, ctx,
                       {d.Lat, d.Lng, d.MapTileURL, d.Sections, T(ctx, "neighbourhood.map_here"),
                        T(ctx, "neighbourhood.map_attribution")});
      if (d.Sections.empty())
        h.Markup("<div class=\"rounded-lg border border-gray-200 bg-gray-50 p-4 text-sm text-gray-700\">")
            .Text(T(ctx, "neighbourhood.no_results"))
            .Markup("</div>");
      for (const auto& s : d.Sections) neighbourhoodSection(h, ctx, s);
      h.Markup(
          "<div class=\"rounded-lg border border-gray-200 bg-white p-4\"><h2 class=\"mb-2 text-sm font-semibold "
          "text-gray-900\">");
      h.Text(T(ctx, "neighbourhood.utilities_title")).Markup("</h2><div class=\"flex flex-col gap-2 sm:flex-row\">");
      h.Markup(
          "<a href=\"https://broadbandmap.nz/\" target=\"_blank\" rel=\"noopener noreferrer\" class=\"text-teal-700 "
          "underline\"><span aria-hidden=\"true\">&#127760; </span>");
      h.Text(T(ctx, "neighbourhood.check_broadband")).Markup("</a>");
      h.Markup(
          "<a href=\"https://www.powerswitch.org.nz/\" target=\"_blank\" rel=\"noopener noreferrer\" "
          "class=\"text-teal-700 underline\"><span aria-hidden=\"true\">&#9889; </span>");
      h.Text(T(ctx, "neighbourhood.compare_power")).Markup("</a></div></div>");
    }
    // Placed after the markup, so the elements with the hood- ids are already parsed when the
    // script runs.
    h.Markup("</div><script").Attr("src", staticURL("/static/neighbourhood.js")).Markup("></script>");
  });
}

}  // namespace html
