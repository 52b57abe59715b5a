// The portfolio page: one card per run of rows of the same landlord contact, and the map switch.
#include "templates/pm/properties.h"

#include "templates/components.h"
#include "templates/display.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Draws the portfolio as cards, one table per landlord, with an optional map of the same page of
// properties. Rows arrive already sorted and paged; a single pass cuts them into runs with equal
// contact ids and writes a card for each, using small helpers for badges, lease ends and listing
// states. List and map are both put into the document, the map hidden, and a script switches
// between them in the browser without a new request. Page links follow below both.
void propertiesBadge(Html& h, std::string_view classes, std::string_view text) {
  h.Markup("<span").Attr("class", std::string("inline-flex rounded-full px-2 py-0.5 text-xs font-medium ") +
                                      std::string(classes));
  h.Markup(">").Text(text).Markup("</span>");
}

// Shows the lease end in one of four ways: a dash without a date, a red badge once the days left
// are negative, amber text from 0 to 30 days, grey from 31. A lease ending today has 0 days left
// and is therefore not yet expired.
void leaseEnd(Html& h, const http::RequestContext& ctx, const PMPropertyRow& r) {
  // The cast to void drops the value of the chained call, so the line can return from a void
  // function.
  if (!r.LeaseEnd) return void(h.Text("-"));
  if (r.LeaseDaysLeft < 0) return propertiesBadge(h, "bg-red-100 text-red-800", T(ctx, "pm.properties.lease_expired"));
  h.Markup(r.LeaseDaysLeft <= 30 ? "<span class=\"text-amber-800\">" : "<span class=\"text-gray-700\">")
      .Text(fmtDate(*r.LeaseEnd));
  h.Markup("</span>");
}

// Only "leased" and "listed" are recognised; any other value, an empty one included, shows as
// unlisted.
void listing(Html& h, const http::RequestContext& ctx, std::string_view s) {
  if (s == "leased") return propertiesBadge(h, "bg-blue-100 text-blue-800", T(ctx, "pm.properties.status_leased"));
  if (s == "listed") return propertiesBadge(h, "bg-green-100 text-green-800", T(ctx, "pm.properties.status_listed"));
  propertiesBadge(h, "bg-gray-100 text-gray-700", T(ctx, "pm.properties.status_unlisted"));
}

// Only neighbouring rows are grouped, so rows must come ordered by landlord: contacts A, A, B, A
// would give three cards, with A shown twice. Neighbouring rows without a contact share one card.
void grouped(Html& h, const http::RequestContext& ctx, const std::vector<PMPropertyRow>& rows) {
  const bool agents = routeExists(ctx, "/app/pm/properties/00000000-0000-4000-8000-000000000000/agents");
  for (size_t i = 0; i < rows.size();) {
    // Finds the end of the run: with contacts A, A, B and i at 0, j stops at 2 and the card takes
    // rows 0 and 1. Row i always matches itself, so j ends above i and the outer loop moves on.
    size_t j = i;
    while (j < rows.size() && rows[j].LandlordContactID == rows[i].LandlordContactID) ++j;
    const auto& head = rows[i];
    h.Markup("<div class=\"mb-4\">");
    Card(h, [&](Html& h) {
      h.Markup(
          "<div class=\"flex items-center justify-between border-b border-gray-200 p-4\"><div class=\"flex items-center gap-2\">"
          "<svg aria-hidden=\"true\" class=\"h-4 w-4 text-gray-600\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.5\" "
          "viewBox=\"0 0 24 24\"><path d=\"M15.75 6a3.75 3.75 0 1 1-7.5 0 3.75 3.75 0 0 1 7.5 0ZM4.501 20.118a7.5 7.5 0 0 1 "
          "14.998 0\"></path></svg>");
      if (!head.LandlordContactID.empty())
        h.Markup("<a")
            .Attr("href", "/app/pm/contacts/" + head.LandlordContactID)
            .Markup(" class=\"font-semibold text-indigo-800 hover:underline\">")
            .Text(head.LandlordContactName)
            .Markup("</a>");
      else h.Markup("<span class=\"font-semibold text-gray-700\">").Text(head.LandlordContactName).Markup("</span>");
      // The count comes from the row and not from j - i, because the run holds only those of the
      // landlord's properties that are on this page.
      h.Markup("</div><span class=\"text-xs text-gray-600\">")
          .Text(TfCount(ctx, "pm.properties.prop_count", static_cast<long>(head.LandlordProperties)));
      h.Markup(
          "</span></div><div class=\"overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full divide-y divide-gray-200 text-sm\"><thead "
          "class=\"bg-gray-50\"><tr>");
      // The first entry spells out std::pair so that the list's type can be deduced. Order and
      // breakpoint classes must match the cells written below, or a heading hides at a different
      // width than its column.
      for (auto [key, cls] : {std::pair{"pm.properties.col_address", "text-left"},
                              {"pm.properties.col_tenant", "hidden text-left md:table-cell"},
                              {"pm.properties.col_lease_end", "hidden text-left lg:table-cell"},
                              {"pm.properties.col_rent", "hidden text-right sm:table-cell"},
                              {"pm.properties.col_maint", "text-center"},
                              {"pm.properties.col_listing", "hidden text-center sm:table-cell"}})
        h.Markup("<th scope=\"col\"")
            .Attr("class", std::string("px-4 py-2 text-xs font-medium uppercase text-gray-600 ") + cls)
            .Markup(">")
            .Text(T(ctx, key))
            .Markup("</th>");
      if (agents)
        h.Markup("<th scope=\"col\"><span class=\"sr-only\">").Text(T(ctx, "pm.agents.manage")).Markup("</span></th>");
      h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-200\">");
      for (size_t k = i; k < j; ++k) {
        const auto& r = rows[k];
        const std::string summary = "/app/properties/" + r.ID + "/summary";
        // The row carries the target in data-href, while the address holds a real link to the same
        // page, which works by keyboard and without a script.
        h.Markup("<tr class=\"cursor-pointer hover:bg-gray-50\"")
            .Attr("data-href", summary)
            .Markup("><td class=\"px-4 py-2\"><a");
        h.Attr("href", summary).Markup(" class=\"text-indigo-800 hover:underline\">").Text(r.Address).Markup("</a>");
        // The property type appears only along with a bedroom count; without one the whole second
        // line is left out.
        if (r.Bedrooms)
          h.Markup("<div class=\"text-xs text-gray-600\">")
              .Text(std::to_string(*r.Bedrooms) + " bed \u00b7 " + r.PropertyType)
              .Markup("</div>");
        h.Markup("</td><td class=\"hidden px-4 py-2 md:table-cell\">");
        if (r.TenantNames.empty()) propertiesBadge(h, "bg-amber-100 text-amber-900", T(ctx, "pm.properties.vacant"));
        else h.Text(r.TenantNames);
        h.Markup("</td><td class=\"hidden px-4 py-2 lg:table-cell\">");
        leaseEnd(h, ctx, r);
        h.Markup("</td><td class=\"hidden px-4 py-2 text-right sm:table-cell\">");
        h.Text(fmtRentDisplayI18n(ctx, r.WeeklyRentCents, r.RentCentsPerPeriod, r.PaymentFrequency));
        h.Markup("</td><td class=\"px-4 py-2 text-center\">");
        // Active jobs link to the maintenance list narrowed to this landlord, not to this one
        // property.
        if (r.ActiveMaintenance < 1) h.Markup("<span class=\"text-gray-600\">-</span>");
        else
          h.Markup("<a")
              .Attr("href", "/app/pm/maintenance?contact=" + r.LandlordContactID)
              .Markup(
                  " class=\"inline-flex h-6 min-w-6 items-center justify-center rounded-full bg-amber-100 px-2 text-xs font-medium text-amber-900\">")
              .Text(std::to_string(r.ActiveMaintenance))
              .Markup("</a>");
        h.Markup("</td><td class=\"hidden px-4 py-2 text-center sm:table-cell\">");
        listing(h, ctx, r.ListingStatus);
        h.Markup("</td>");
        if (agents)
          h.Markup("<td class=\"px-4 py-2\"><a")
              .Attr("href", "/app/pm/properties/" + r.ID + "/agents")
              .Markup(" class=\"text-xs text-indigo-800 underline\">")
              .Text(T(ctx, "pm.agents.manage"))
              .Markup("</a></td>");
        h.Markup("</tr>");
      }
      h.Markup("</tbody></table></div>");
    });
    h.Markup("</div>");
    // Continues with the first row of the next landlord.
    i = j;
  }
}

}  // namespace

void PMPropertiesPage(Html& h, const http::RequestContext& ctx, const std::vector<PMPropertyRow>& rows,
                      const ListPageView& view, const PortfolioMapData& map, std::string_view flash) {
  App(h, ctx, AppArgs{T(ctx, "pm.properties.title"), "pm-properties", std::string(flash)}, [&](Html& h) {
    PageHeader(h, T(ctx, "pm.properties.title"),
               [&](Html& h) { BtnPrimary(h, "/app/properties/new", T(ctx, "pm.properties.add")); });
    if (rows.empty()) {
      Card(h, [&](Html& h) {
        h.Markup("<div class=\"p-8 text-center\"><p class=\"text-sm text-gray-900\">")
            .Text(T(ctx, "pm.properties.empty"));
        h.Markup("</p><p class=\"mt-1 text-xs text-gray-600\">")
            .Text(T(ctx, "pm.properties.empty_desc"))
            .Markup("</p></div>");
      });
      // Leaves only the body callback, so App still gets control back; the switch, the map and the
      // page links are skipped.
      return;
    }
    // The map needs both a tile source and at least one pin. The same flag guards the buttons, the
    // map container and the script, because the script looks all of them up by id and would fail
    // on a missing one.
    const bool withMap = !map.TileURL.empty() && !map.Pins.empty();
    if (withMap) {
      h.Markup(
          "<div class=\"mb-4 inline-flex rounded-md border border-gray-300\" role=\"group\"><button type=\"button\" "
          "id=\"pm-view-list\" class=\"bg-indigo-700 px-3 py-1 text-sm text-white\" aria-pressed=\"true\">");
      h.Text(T(ctx, "pm.properties.view_list"))
          .Markup(
              "</button><button type=\"button\" id=\"pm-view-map\" class=\"bg-white px-3 "
              "py-1 text-sm text-gray-800\" aria-pressed=\"false\">");
      h.Text(T(ctx, "pm.properties.view_map")).Markup("</button></div>");
    }
    h.Markup("<div id=\"pm-list-view\">");
    grouped(h, ctx, rows);
    h.Markup("</div>");
    if (withMap) {
      // Starts hidden to match the list button's aria-pressed; the script flips both views and
      // both buttons together.
      h.Markup("<div id=\"pm-map-view\" hidden>");
      PortfolioMap(h, ctx, map);
      h.Markup("</div>");
    }
    // The page links below both views: the map shows the page's properties.
    if (view.Pages > 1) Card(h, [&](Html& h) { ListPager(h, ctx, view, rows.size(), "pm-properties-count"); });
    // Pressing the map button calls tbInitPortfolioMap each time, after the container is made
    // visible. The typeof test lets the switch work even if that function has not been defined.
    std::string script;
    if (withMap) {
      script +=
          "function tbShowPortfolioView(v){var m=v==='map';document.getElementById('pm-map-view').hidden=!m;"
          "document.getElementById('pm-list-view').hidden=m;[['pm-view-list',!m],['pm-view-map',m]].forEach(function(b){"
          "var e=document.getElementById(b[0]);e.setAttribute('aria-pressed',b[1]?'true':'false');"
          "e.className=(b[1]?'bg-indigo-700 text-white':'bg-white text-gray-800')+' px-3 py-1 text-sm';});"
          "if(m&&typeof tbInitPortfolioMap==='function')tbInitPortfolioMap();}"
          "document.getElementById('pm-view-list').addEventListener('click',function(){tbShowPortfolioView('list');});"
          "document.getElementById('pm-view-map').addEventListener('click',function(){tbShowPortfolioView('map');});";
    }
    // Written last, since the script attaches its click handlers as it runs and the buttons must
    // exist by then. Without a map there is nothing to switch and no script is written.
    if (!script.empty()) InlineScript(h, ctx, script);
  });
}

}  // namespace html
