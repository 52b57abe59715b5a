// The rental medians page and its dataset description.
#include "templates/public/rental_medians.h"

#include <nlohmann/json.hpp>

#include "money/text.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

std::string siteURL() { return "https://" + settings().AppDomain; }
// Used as the dataset's url and in the citation, both of which are read away from the site and so
// need the full address.
std::string pageURL() { return siteURL() + "/data/nz/rental-medians"; }

// nlohmann::json turns a braced list into an object only when each element is a pair starting with
// a string. One element of another shape would make the whole list an array.
nlohmann::json organisation() {
  return {{"@type", "Organization"},
          {"name", "TallowBrook NZ"},
          {"url", siteURL()},
          {"logo",
           {{"@type", "ImageObject"}, {"url", siteURL() + "/static/logo.png"}, {"width", 256}, {"height", 256}}}};
}

}  // namespace

// The figures are fixed in code and filled in by position, so two swapped strings would still
// compile. For a new quarter, the label, the quarter's end date and the update date must change
// together with the rows. Nothing sorts the rows later: their order here is the order shown
// everywhere. The lower-case name is written out, not derived, as "Queenstown-Lakes" with
// "queenstown" shows. The change is finished text with its own sign and percent mark.
RentalMediansData rentalMediansSnapshot() {
  return {"Q1 2026",
          "2026-03-31",
          "2026-05-23",
          "https://www.tenancy.govt.nz/about-tenancy-services/data-and-statistics/rental-bond-data/",
          "MBIE Tenancy Services Bond Centre",
          {{"Auckland", "auckland", 695, 9800, "+1.5%"},
           {"Wellington", "wellington", 640, 3200, "+2.1%"},
           {"Christchurch", "christchurch", 560, 4400, "+3.8%"},
           {"Hamilton", "hamilton", 575, 1900, "+2.7%"},
           {"Tauranga", "tauranga", 660, 1100, "+1.8%"},
           {"Dunedin", "dunedin", 525, 1400, "+4.4%"},
           {"Palmerston North", "palmerston-north", 500, 850, "+3.2%"},
           {"Nelson", "nelson", 580, 520, "+1.0%"},
           {"Whangarei", "whangarei", 560, 480, "+2.5%"},
           {"Queenstown-Lakes", "queenstown", 770, 410, "+5.1%"}}};
}

// Builds the whole document as a JSON value first and escapes it only after serialising, so no
// field needs its own escaping. The result includes the script element.
std::string dataRentalMediansJSONLD(const RentalMediansData& d) {
  // Created explicitly as an array so that data without rows gives [] and not null.
  nlohmann::json measured = nlohmann::json::array();
  // Auckland becomes "Auckland weekly rent (median)" with the bare number 695 as its value; the
  // currency and period go into the unit members, not into the value.
  for (const auto& r : d.Rows)
    measured.push_back({{"@type", "PropertyValue"},
                        {"name", r.Region + " weekly rent (median)"},
                        {"value", r.WeeklyRentNZD},
                        {"unitCode", "NZD"},
                        {"unitText", "NZD per week"},
                        {"valueReference", d.Quarter},
                        {"description", "Geometric mean of weekly rent on new bonds lodged in " + r.Region + " for " +
                                            d.Quarter + "; sample size " + std::to_string(r.BondsLodged) + "."}});
  // nlohmann::json keeps object members in byte order of their keys.
  const nlohmann::json doc = {
      {"@context", "https://schema.org"},
      {"@type", "Dataset"},
      {"name", "NZ Rental Medians by Region"},
      {"alternateName", "New Zealand rental medians (weekly rent by territorial authority)"},
      {"description",
       "Median weekly rent on new bonds lodged with MBIE Tenancy Services Bond Centre, broken down by major "
       "New Zealand region. Updated quarterly from MBIE Bond Centre data."},
      {"url", pageURL()},
      {"identifier", "nz-rental-medians-" + d.Quarter},
      {"datePublished", d.LastUpdated},
      {"dateModified", d.LastUpdated},
      {"temporalCoverage", d.QuarterEnd},
      {"keywords",
       {"New Zealand rent", "rental medians NZ", "weekly rent by region", "MBIE bond data", "NZ property market"}},
      {"inLanguage", "en-NZ"},
      {"isAccessibleForFree", true},
      {"license", "https://creativecommons.org/licenses/by/4.0/"},
      {"creator", organisation()},
      {"publisher", organisation()},
      {"isBasedOn", {{"@type", "CreativeWork"}, {"name", d.SourceName}, {"url", d.SourceURL}}},
      {"variableMeasured", measured},
      {"spatialCoverage", {{"@type", "Place"}, {"name", "New Zealand"}}}};
  std::string out = "<script type=\"application/ld+json\">";
  for (char c : doc.dump()) {
    if (c == '<') out += "\\u003c";
    else if (c == '>') out += "\\u003e";
    else if (c == '&') out += "\\u0026";
    else out += c;
  }
  return out + "</script>";
}

// Renders whatever data it is given and does not fetch the snapshot itself. The body callback
// captures by reference, so d and ctx must outlive its run.
void DataRentalMediansPage(Html& h, const http::RequestContext& ctx, const RentalMediansData& d) {
  Base(h, ctx, Tf(ctx, "data.medians.meta_title", d.Quarter), Tf(ctx, "data.medians.meta_description", d.Quarter),
       [&](Html& h) {
         pubNav(h, ctx);
         // Goes through Raw because the string already contains its script tags, which must reach
         // the browser as markup.
         h.Raw(SafeHtml::Trusted(dataRentalMediansJSONLD(d)));  // escaped for a script element by its builder
         h.Markup(
              "<main class=\"mx-auto max-w-3xl px-4 py-10 text-gray-800\"><header><p class=\"text-xs font-semibold "
              "uppercase tracking-wide text-indigo-700\">")
             .Text(T(ctx, "data.medians.kicker"))
             .Markup("</p><h1 class=\"mt-2 text-3xl font-bold text-gray-900\">")
             .Text(T(ctx, "data.medians.h1"))
             .Markup("</h1><p class=\"mt-3 text-lg text-gray-700\">")
             .Text(Tf(ctx, "data.medians.lede", d.Quarter))
             .Markup("</p><ul class=\"mt-4 space-y-1 text-sm text-gray-700\"><li>")
             .Text(T(ctx, "data.medians.last_updated") + ": ")
             .Markup("<time")
             .Attr("datetime", d.LastUpdated)
             .Markup(">")
             .Text(d.LastUpdated)
             .Markup("</time></li><li>")
             .Text(T(ctx, "data.medians.coverage") + ": " + d.Quarter)
             .Markup("</li><li>")
             .Text(T(ctx, "data.medians.source") + ": ")
             .Markup("<a target=\"_blank\" rel=\"noopener\" class=\"text-indigo-700 underline\"")
             .URLAttr("href", d.SourceURL)
             .Markup(">")
             .Text(d.SourceName)
             .Markup("</a></li></ul></header><section class=\"mt-8\"><h2 class=\"sr-only\">")
             .Text(T(ctx, "data.medians.table_caption"))
             .Markup("</h2><table class=\"min-w-full text-sm\"><caption class=\"sr-only\">")
             .Text(Tf(ctx, "data.medians.table_caption_full", d.Quarter))
             .Markup(
                 "</caption><thead><tr class=\"border-b border-gray-200 text-left text-gray-600\"><th scope=\"col\" "
                 "class=\"py-2\">")
             .Text(T(ctx, "data.medians.col_region"))
             .Markup("</th>");
         // These headings must stay in the order of the cells written below: rent, bonds, yearly
         // change. The region heading is separate because it is left-aligned.
         for (const char* key : {"data.medians.col_weekly_rent", "data.medians.col_bonds", "data.medians.col_yoy"})
           h.Markup("<th scope=\"col\" class=\"py-2 text-right\">").Text(T(ctx, key)).Markup("</th>");
         h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-100\">");
         // The region is a row header, not a plain cell, so screen readers announce it with each
         // figure. Rent is formatted as money, while the bond count is printed as plain digits,
         // 9800 without a separator. With no rows the table keeps only its header.
         for (const auto& r : d.Rows)
           h.Markup("<tr><th scope=\"row\" class=\"py-2 text-left font-medium text-gray-900\">")
               .Text(r.Region)
               .Markup("</th><td class=\"py-2 text-right tabular-nums\">")
               .Text(money::formatNZD0(r.WeeklyRentNZD))
               .Markup("</td><td class=\"py-2 text-right tabular-nums\">")
               .Text(std::to_string(r.BondsLodged))
               .Markup("</td><td class=\"py-2 text-right tabular-nums\">")
               .Text(r.YoYPctChange)
               .Markup("</td></tr>");
         h.Markup("</tbody></table><p class=\"mt-3 text-xs text-gray-600\">")
             .Text(T(ctx, "data.medians.methodology"))
             .Markup(
                 "</p></section><section class=\"mt-10 space-y-3\"><h2 class=\"text-xl font-semibold text-gray-900\">")
             .Text(T(ctx, "data.medians.summary_h2"))
             .Markup("</h2>");
         // Repeats the rows as sentences. The arguments are passed in the order region, rent,
         // quarter, change, which the translated text has to match.
         for (const auto& r : d.Rows)
           h.Markup("<p>")
               .Text(Tf(ctx, "data.medians.summary_row", r.Region, money::formatNZD0(r.WeeklyRentNZD), d.Quarter,
                        r.YoYPctChange))
               .Markup("</p>");
         // The citation itself is fixed English under a translated heading. Its year is the first
         // four characters of the update date, so "2026-05-23" gives "2026" and the date must
         // start with the year. It is the year of the update, not of the quarter: figures for Q4
         // 2025 updated in early 2026 would be cited as 2026.
         h.Markup("<h2 class=\"pt-4 text-xl font-semibold text-gray-900\">")
             .Text(T(ctx, "data.medians.how_h2"))
             .Markup("</h2><p>")
             .Text(T(ctx, "data.medians.how_body"))
             .Markup("</p><h2 class=\"pt-4 text-xl font-semibold text-gray-900\">")
             .Text(T(ctx, "data.medians.cite_h2"))
             .Markup("</h2><pre class=\"whitespace-pre-wrap rounded bg-gray-100 p-3 text-xs\"><code>")
             .Text("TallowBrook NZ. (" + d.LastUpdated.substr(0, 4) + "). NZ Rental Medians by Region (" + d.Quarter +
                   "). Retrieved from " + pageURL() + ". Data: " + d.SourceName + ".")
             .Markup(
                 "</code></pre></section><section class=\"mt-10 rounded-lg border border-indigo-200 bg-indigo-50 p-6\">"
                 "<h2 class=\"text-xl font-semibold text-gray-900\">")
             .Text(T(ctx, "data.medians.cta_h2"))
             .Markup("</h2><p class=\"mt-2\">")
             .Text(T(ctx, "data.medians.cta_body"))
             .Markup("</p><div class=\"mt-4 flex flex-wrap gap-3\"><a")
             .Attr("href", publicPageURL(ctx, "/register"))
             .Markup(
                 " class=\"rounded-lg bg-indigo-600 px-4 py-2 text-sm font-medium text-white hover:bg-indigo-700\">")
             .Text(T(ctx, "data.medians.cta_landlord"))
             .Markup("</a>");
         // The property managers' directory is the cloud's; the self-hosted edition has none.
         if (!isSelfHosted())
           h.Markup(
                "<a href=\"/property-managers\" class=\"rounded-lg border border-indigo-600 px-4 py-2 text-sm "
                "font-medium text-indigo-700 hover:bg-indigo-100\">")
               .Text(T(ctx, "data.medians.cta_pm"))
               .Markup("</a>");
         // Stands outside the self-hosted condition so that the tags close whether or not the
         // second button was written.
         h.Markup("</div></section></main>");
       });
}

}  // namespace html
