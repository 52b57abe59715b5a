// The mileage page.
#include "templates/money/mileage.h"

#include <fmt/format.h>

#include "model/money_format.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Draws the mileage page as three cards inside the accounting section: the year's claim and trip
// count, the vehicle type with its rate, and a distance form for each property. MileagePage only
// reads MileagePageData. Claim, rate and trip count arrive already worked out, and no total is
// computed here. Text passes through the translation lookup and amounts through mileageDollars.
// The vehicle choice and each property's distance are separate POST forms, so saving one submits
// nothing from the others. The two class strings below are shared by the fields and buttons of
// those forms.
constexpr std::string_view kMileageInput =
    "rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";
constexpr std::string_view kButton =
    "inline-flex items-center rounded-lg bg-indigo-600 px-3 py-2 text-sm font-medium text-white hover:bg-indigo-700";

}  // namespace

// A thin wrapper, so that the page's claim and rate follow the same money format as the other
// callers of model::FormatMoneyCents.
std::string mileageDollars(std::int64_t cents) { return model::FormatMoneyCents(cents); }

// The page body and the card bodies are lambdas that capture by reference, so they rely on d, ctx
// and title still being alive when App and Card run them. The inner h parameter shadows the outer
// one on purpose of writing to the writer each wrapper hands over.
void MileagePage(Html& h, const http::RequestContext& ctx, const MileagePageData& d) {
  const std::string title = T(ctx, "mileage.title");
  App(h, ctx, {.title = title, .active = "accounting"}, [&](Html& h) {
    PageHeader(h, title);
    h.Markup("<div class=\"mx-auto mt-4 max-w-3xl space-y-4\"><p class=\"text-sm text-gray-700\">")
        .Text(T(ctx, "mileage.intro"))
        .Markup("</p>");

    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-4\"><h2 class=\"text-sm font-semibold text-gray-900\">")
          .Text(T(ctx, "mileage.ytd_title"))
          .Markup(" <span class=\"font-normal text-gray-600\">(")
          .Text(T(ctx, "mileage.ytd_year_starts") + " " + d.TaxYearStart)
          .Markup(
              ")</span></h2><div class=\"mt-3 grid grid-cols-2 gap-4\"><div><p class=\"text-2xl font-bold "
              "text-gray-900\" data-testid=\"mileage-claim\">")
          .Text(mileageDollars(d.YTDClaimCents))
          .Markup("</p><p class=\"text-sm text-gray-600\">")
          .Text(T(ctx, "mileage.ytd_claim"))
          .Markup("</p></div><div><p class=\"text-2xl font-bold text-gray-900\" data-testid=\"mileage-trips\">")
          .Text(std::to_string(d.YTDTripCount))
          .Markup("</p><p class=\"text-sm text-gray-600\">")
          .Text(T(ctx, "mileage.ytd_trips"))
          .Markup("</p></div></div></div>");
    });

    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-4\"><h2 class=\"text-base font-semibold text-gray-900\">")
          .Text(T(ctx, "mileage.rate_title"))
          .Markup("</h2><p class=\"mb-3 text-sm text-gray-600\">")
          .Text(T(ctx, "mileage.rate_help"))
          .Markup(
              "</p><form method=\"POST\" action=\"/app/mileage/vehicle-type\" class=\"flex flex-wrap items-end gap-3\">");
      // The token field has to stand between the opening and closing form tags, or the browser
      // would not send it with the POST.
      CSRFField(h, ctx);
      h.Markup("<div><label for=\"vehicle_type\" class=\"block text-sm font-semibold text-gray-700 mb-1\">")
          .Text(T(ctx, "mileage.vehicle_field"))
          .Markup("</label><select id=\"vehicle_type\" name=\"vehicle_type\"")
          .Attr("class", kMileageInput)
          .Markup(">");
      // These strings are at once the submitted values, the values compared with VehicleType and
      // the endings of the label keys: "diesel" gives the key "mileage.vt_diesel". A new type
      // therefore needs a translation under the matching key.
      for (const char* v : {"petrol", "diesel", "petrol_hybrid", "electric"}) {
        h.Markup("<option").Attr("value", v);
        // VehicleType is a std::string, so this compares contents and not pointers. When it is "",
        // no option is marked, and a browser then displays the first one, petrol.
        if (d.VehicleType == v) h.Markup(" selected");
        h.Markup(">").Text(T(ctx, std::string("mileage.vt_") + v)).Markup("</option>");
      }
      h.Markup("</select></div><button type=\"submit\"").Attr("class", kButton).Markup(">").Text(T(ctx, "btn.save"));
      h.Markup("</button><p class=\"text-sm text-gray-700\" data-testid=\"mileage-rate\">")
          .Text(mileageDollars(d.RateCents) + " " + T(ctx, "mileage.rate_per_km"))
          .Markup("</p></form>");
      // The warning sits after the form but still inside the padded div, which is why that div is
      // closed only after this test.
      if (d.RateIsDefault)
        h.Markup("<p class=\"mt-3 rounded-lg border border-amber-200 bg-amber-50 p-3 text-sm text-amber-900\">")
            .Text(T(ctx, "mileage.rate_default_warning"))
            .Markup("</p>");
      h.Markup("</div>");
    });

    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-4\"><h2 class=\"text-base font-semibold text-gray-900\">")
          .Text(T(ctx, "mileage.distance_title"))
          .Markup("</h2><p class=\"mb-3 text-sm text-gray-600\">")
          .Text(T(ctx, "mileage.distance_help"))
          .Markup("</p>");
      // With no properties the card ends early, so this branch closes the padded div itself. The
      // normal path closes it together with the list further down; a change to the opening markup
      // has to be matched in both places.
      if (d.Properties.empty()) {
        h.Markup("<p class=\"text-sm text-gray-600\">").Text(T(ctx, "mileage.no_properties")).Markup("</p></div>");
        return;
      }
      h.Markup("<ul class=\"divide-y divide-gray-100\">");
      for (const auto& p : d.Properties) {
        // The ID makes the field's id unique on the page and ties the label to its input. For ID
        // "7" both use "km-7", while the submitted name stays "km" because each property has a
        // form of its own.
        const std::string field = "km-" + p.ID;
        h.Markup("<li><form method=\"POST\" class=\"flex flex-wrap items-center gap-3 py-2\"")
            .URLAttr("action", "/app/mileage/property/" + p.ID)
            .Markup(">");
        CSRFField(h, ctx);
        // Past the first page, the page number travels with the POST, so the request itself tells
        // which page it came from. Page 1 sends no such field.
        if (d.List.Page > 1)
          h.Markup("<input type=\"hidden\" name=\"page\"").Attr("value", std::to_string(d.List.Page)).Markup(">");
        h.Markup("<label class=\"flex-1 text-sm text-gray-900\"")
            .Attr("for", field)
            .Markup(">")
            .Text(p.Label)
            .Markup("</label>");
        // The limits 0 to 9999 here are checked by the browser only. A distance that was not set
        // is 0 and appears as "0", so the placeholder shows only once the field is emptied.
        h.Markup("<input type=\"number\" name=\"km\" min=\"0\" max=\"9999\" placeholder=\"km\"")
            .Attr("id", field)
            .Attr("value", std::to_string(p.KmFromBase))
            .Attr("class", std::string(kMileageInput) + " w-28")
            .Markup("><span class=\"text-sm text-gray-600\">")
            .Text(T(ctx, "mileage.km_unit"))
            .Markup("</span><button type=\"submit\"")
            .Attr("class", kButton)
            .Markup(">")
            .Text(T(ctx, "btn.save"))
            .Markup("</button></form></li>");
      }
      h.Markup("</ul></div>");
      // The pager comes after the padded div is closed and is left out when one page holds
      // everything. It is given the number of properties on this page, not the total.
      if (d.List.Pages > 1) ListPager(h, ctx, d.List, d.Properties.size(), "mileage-count");
    });
    h.Markup("</div>");
  });
}

}  // namespace html
