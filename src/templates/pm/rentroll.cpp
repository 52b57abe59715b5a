// The rent roll page: a summary bar, then one card per client landlord in roll order.
#include "templates/pm/rentroll.h"

#include "model/money_format.h"
#include "templates/components.h"
#include "templates/display.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/pm/components.h"

namespace html {
namespace {

// Writes the rent roll into the Html passed in, taking its figures from PMRentRollData and
// counting nothing itself but the rows shown. The body runs as nested callbacks given to App,
// PageHeader and Card, so the order of the h calls is the order of the markup, and a tag opened on
// one path must be closed on that path. An empty roll ends early with a prompt to add a landlord.
// Otherwise the rows of a group are written twice, as a table and as a list, and width classes
// choose which shows, so a change to a row's content belongs in both.
void endDate(Html& h, const http::RequestContext& ctx, const PMRentRollRow& r) {
  if (r.EndDate) h.Text(fmtDate(*r.EndDate));
  else h.Markup("<span class=\"text-gray-600\">").Text(T(ctx, "pm.rentroll.periodic")).Markup("</span>");
}

}  // namespace

// Groups and rows are written in the order d holds them; nothing is sorted, regrouped or checked
// against the totals here, so the caller must have them ready.
void PMRentRollPage(Html& h, const http::RequestContext& ctx, const PMRentRollData& d) {
  App(h, ctx, AppArgs{T(ctx, "pm.rentroll.title"), "pm-rentroll", d.Flash}, [&](Html& h) {
    PageHeader(h, T(ctx, "pm.rentroll.title"), [&](Html& h) {
      // Leaves the header callback alone: the title still appears, without the export link, as an
      // empty roll has nothing to export.
      if (d.Tenancies == 0) return;
      h.Markup(
          "<a href=\"/app/pm/rentroll.csv\" class=\"inline-flex items-center gap-1 rounded-md border border-gray-300 "
          "bg-white px-3 py-2 text-sm font-medium text-gray-800\"><svg aria-hidden=\"true\" class=\"h-4 w-4\" "
          "fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.5\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" "
          "stroke-linejoin=\"round\" d=\"M3 16.5v2.25A2.25 2.25 0 0 0 5.25 21h13.5A2.25 2.25 0 0 0 21 18.75V16.5M16.5 "
          "12 12 16.5m0 0L7.5 12m4.5 4.5V3\"></path></svg>");
      h.Text(T(ctx, "pm.rentroll.export_csv")).Markup("</a>");
    });
    // Tests the whole roll's count rather than d.Groups. The return in this branch ends App's
    // callback, so the summary bar, the groups and the pager are all skipped.
    if (d.Tenancies == 0) {
      Card(h, [&](Html& h) {
        h.Markup("<div class=\"p-8 text-center\"><p class=\"text-sm text-gray-700\">")
            .Text(T(ctx, "pm.rentroll.empty"));
        h.Markup(
            "</p><a href=\"/app/pm/contacts/new\" class=\"mt-3 inline-block text-sm font-medium text-indigo-800 underline\">");
        h.Text(T(ctx, "pm.rentroll.add_landlord") + " \u2192").Markup("</a></div>");
      });
      return;
    }
    const std::int64_t n = d.Tenancies, weekly = d.WeeklyRentCents, arrears = d.ArrearsCents, inArrears = d.InArrears;
    h.Markup(
        "<div class=\"mb-4 flex flex-wrap items-center gap-x-6 gap-y-2 rounded-lg border border-gray-200 bg-white p-4 "
        "text-sm\" id=\"rentroll-summary\"><span><b>");
    // Zero was dealt with above, so 1 takes the singular wording and 2 or more the other.
    h.Text(std::to_string(n))
        .Markup("</b> ")
        .Text(n == 1 ? T(ctx, "pm.rentroll.active_tenancies_one") : T(ctx, "pm.rentroll.active_tenancies"));
    h.Markup("</span><span><b>")
        .Text(model::FormatMoneyCentsExact(weekly))
        .Markup("</b> ")
        .Text(T(ctx, "pm.rentroll.per_week"))
        .Markup("</span>");
    // The choice follows the number of tenancies in arrears, not the sum owed. With 3 in arrears
    // the red text gives the 3, then a middle dot and the amount.
    if (inArrears == 0)
      h.Markup("<span class=\"text-green-800\">").Text(T(ctx, "pm.rentroll.all_current")).Markup("</span>");
    else
      h.Markup("<span class=\"text-red-700\">")
          .Text(std::to_string(inArrears) + " " + T(ctx, "pm.rentroll.in_arrears") + " \u00b7 " +
                model::FormatMoneyCentsExact(arrears) + " " + T(ctx, "pm.rentroll.owed"))
          .Markup("</span>");
    h.Markup("</div>");

    // Adds up this page's rows for the pager: groups of 12 and 8 rows leave it at 20. g.Tenancies
    // can't serve, as it covers rows on other pages too.
    size_t shown = 0;
    for (const auto& g : d.Groups) {
      shown += g.Rows.size();
      Card(h, [&](Html& h) {
        const std::int64_t count = g.Tenancies;
        const std::string name =
            g.LandlordContactName.empty() ? T(ctx, "pm.rentroll.unassigned") : g.LandlordContactName;
        h.Markup(
            "<div class=\"mb-4 flex flex-wrap items-center justify-between gap-2 border-b border-gray-200 p-4\"><div>");
        // The link depends on the ID and the wording on the name, so a contact with an ID but an
        // empty name still gets its link, reading as unassigned.
        if (!g.LandlordContactID.empty())
          h.Markup("<a")
              .Attr("href", "/app/pm/contacts/" + g.LandlordContactID)
              .Markup(" class=\"font-semibold text-indigo-800 hover:underline\">")
              .Text(name)
              .Markup("</a>");
        else h.Markup("<span class=\"font-semibold text-gray-700\">").Text(name).Markup("</span>");
        h.Markup(" <span class=\"text-xs text-gray-600\">")
            .Text("(" + TfCount(ctx, "pm.rentroll.tenancies", count) + ")")
            .Markup("</span></div><div class=\"text-sm\"><span>")
            .Text(Tf(ctx, "pm.rentroll.group_per_week", model::FormatMoneyCentsExact(g.WeeklyRentCents)))
            .Markup("</span>");
        if (g.ArrearsCents > 0)
          h.Markup(" <span class=\"text-red-700\">")
              .Text(model::FormatMoneyCentsExact(g.ArrearsCents) + " " + T(ctx, "pm.rentroll.in_arrears"))
              .Markup("</span>");
        h.Markup("</div></div>");
        // Medium width and wider: a table.
        h.Markup(
            "<table class=\"hidden min-w-full divide-y divide-gray-200 text-sm md:table\"><thead class=\"bg-gray-50 [&_th]:px-4 "
            "[&_th]:py-2 [&_th]:text-xs [&_th]:font-medium [&_th]:uppercase [&_th]:text-gray-600\"><tr>");
        // Naming std::pair in the first element lets the list's type be deduced; the later braces
        // convert to it. The order must match the cells written for a row below.
        for (auto [key, align] : {std::pair{"pm.rentroll.col_property", "text-left"},
                                  {"pm.rentroll.col_tenants", "text-left"},
                                  {"pm.rentroll.col_rent", "text-right"},
                                  {"pm.rentroll.col_status", "text-center"},
                                  {"pm.rentroll.col_lease_end", "text-left"}})
          h.Markup("<th scope=\"col\"").Attr("class", align).Markup(">").Text(T(ctx, key)).Markup("</th>");
        // The cells, rows and links take their padding, pointer and colour from the body, written once
        // rather than on each of them, so that a full page of the roll stays small.
        h.Markup(
            "</tr></thead><tbody class=\"divide-y divide-gray-200 [&>tr]:cursor-pointer [&>tr:hover]:bg-gray-50 [&_td]:px-4 "
            "[&_td]:py-2 [&_a]:text-indigo-800 [&_a:hover]:underline\">");
        for (const auto& row : g.Rows) {
          const auto* r = &row;
          const std::string summary = "/app/properties/" + r->PropertyID + "/summary";
          // The row's data-href repeats the address of its first link, the property summary; the
          // tenants' link leads to the tenancy instead.
          h.Markup("<tr").Attr("data-href", summary).Markup("><td><a");
          h.Attr("href", summary).Markup(">").Text(r->PropertyAddress);
          h.Markup("</a></td><td><a").Attr("href", "/app/tenancies/" + r->TenancyID);
          h.Markup(">").Text(r->AllTenantNames).Markup("</a></td><td class=\"text-right\">");
          h.Text(fmtRentDisplayI18n(ctx, r->WeeklyRentCents, r->RentCentsPerPeriod, r->PaymentFrequency))
              .Markup("</td><td class=\"text-center\">");
          pmRentRollArrearsBadge(h, ctx, r->ArrearsCents);
          h.Markup("</td><td>");
          endDate(h, ctx, *r);
          h.Markup("</td></tr>");
        }
        h.Markup("</tbody></table>");
        // Narrower: a list.
        h.Markup(
            "<ul class=\"divide-y divide-gray-200 text-sm md:hidden [&>li]:flex [&>li]:justify-between [&>li]:gap-3 "
            "[&>li]:p-4 [&_a]:block [&_a]:text-indigo-800 [&_a:hover]:underline\">");
        // Both copies of the rows are in the page at any width, so an id added to a row here must
        // not also be used in the table.
        for (const auto& row : g.Rows) {
          const auto* r = &row;
          h.Markup("<li><div><a").Attr("href", "/app/properties/" + r->PropertyID + "/summary");
          h.Markup(">").Text(r->PropertyAddress).Markup("</a><a");
          h.Attr("href", "/app/tenancies/" + r->TenancyID).Markup(">");
          h.Text(r->AllTenantNames)
              .Markup("</a><div class=\"text-xs text-gray-600\">")
              .Text(T(ctx, "pm.rentroll.col_lease_end") + ": ");
          endDate(h, ctx, *r);
          h.Markup("</div></div><div class=\"text-right\"><div>")
              .Text(fmtRentDisplayI18n(ctx, r->WeeklyRentCents, r->RentCentsPerPeriod, r->PaymentFrequency))
              .Markup("</div>");
          pmRentRollArrearsBadge(h, ctx, r->ArrearsCents);
          h.Markup("</div></li>");
        }
        h.Markup("</ul>");
      });
      h.Markup("<div class=\"mb-4\"></div>");
    }
    // A roll that fits on one page gets no pager.
    if (d.View.Pages > 1) Card(h, [&](Html& h) { ListPager(h, ctx, d.View, shown, "rentroll-count"); });
  });
}

}  // namespace html
