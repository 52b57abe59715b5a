// The overview page: six tiles, then the arrears and renewals cards in address order, a page each.
#include "templates/pm/overview.h"

#include <functional>

#include "model/money_format.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/list_pages.h"
#include "templates/pm/components.h"

namespace html {
namespace {

// A list's card: its heading (of id `id`, where the list's page links lead), its page of rows, and
// below them, when the list is longer than a page, "Showing a-b of n" and the page links.
void listCard(Html& h, const http::RequestContext& ctx, std::string_view id, std::string_view titleKey,
              std::string_view noneKey, const std::vector<PMOverviewRow>& rows, const ListPageView& list,
              const std::function<void(const PMOverviewRow&)>& right) {
  Card(h, [&](Html& h) {
    // The heading comes before the check for rows, so a link to this id still finds its target
    // when the list is empty.
    h.Markup("<h2").Attr("id", id).Markup(
        " class=\"border-b border-gray-200 p-4 text-sm font-semibold text-gray-900\">");
    h.Text(T(ctx, titleKey)).Markup("</h2>");
    if (rows.empty()) {
      h.Markup("<p class=\"p-6 text-center text-sm text-gray-600\">").Text(T(ctx, noneKey)).Markup("</p>");
      return;
    }
    h.Markup("<ul class=\"divide-y divide-gray-200\">");
    for (const auto& r : rows) {
      h.Markup("<li class=\"flex items-start justify-between gap-3 p-4 text-sm\"><div><a")
          .Attr("href", "/app/tenancies/" + r.TenancyID);
      h.Markup(" class=\"font-medium text-indigo-800 hover:underline\">")
          .Text(r.PropertyAddress)
          .Markup("</a><div class=\"text-xs text-gray-600\">");
      h.Text(r.AllTenantNames).Markup("</div></div><div class=\"text-right\">");
      // The caller fills the right-hand side. It writes inside an open div, so it must close
      // whatever tags it opens.
      right(r);
      h.Markup("</div></li>");
    }
    h.Markup("</ul>");
    // Matched counts the whole list, rows.size() just this page. With a page size of 50, 50
    // matches show no pager and 51 do. The suffix gives the two cards different ids, such as
    // "renewals-count".
    if (list.Matched > list.PageSize) ListPager(h, ctx, list, rows.size(), std::string(id) + "-count");
  });
}

}  // namespace

// Both lists go through listCard and differ in their ids, texts, rows and the callback for the
// right-hand side. The figures come ready in d; nothing is added up here.
void PMOverviewPage(Html& h, const http::RequestContext& ctx, const PMOverviewData& d) {
  App(h, ctx, AppArgs{T(ctx, "pm.overview.title"), "pm-overview", d.Flash}, [&](Html& h) {
    h.Markup("<div class=\"mx-auto max-w-5xl space-y-6\"><h1 class=\"text-2xl font-bold text-gray-900\">")
        .Text(T(ctx, "pm.overview.title"));
    h.Markup("</h1><div class=\"grid grid-cols-2 gap-3 sm:grid-cols-3 lg:grid-cols-6\">");
    // pmKpi is handed finished text, so the number is formatted here: counts as plain digits,
    // cents as money, the rate through pmPct. The grid has six columns at its widest, one for each
    // tile.
    pmKpi(h, T(ctx, "pm.overview.kpi_managed"), std::to_string(d.ManagedProperties), "bg-indigo-50 text-indigo-900");
    pmKpi(h, T(ctx, "pm.overview.kpi_vacant"), std::to_string(d.VacantProperties), "bg-amber-50 text-amber-900");
    pmKpi(h, T(ctx, "pm.overview.kpi_active"), std::to_string(d.ActiveTenancies), "bg-blue-50 text-blue-900");
    pmKpi(h, T(ctx, "pm.overview.kpi_weekly_rent"), model::FormatMoneyCentsExact(d.TotalWeeklyRentCents),
          "bg-green-50 text-green-900");
    pmKpi(h, T(ctx, "pm.overview.kpi_arrears_total"), model::FormatMoneyCentsExact(d.TotalArrearsCents),
          "bg-red-50 text-red-900");
    pmKpi(h, T(ctx, "pm.overview.kpi_arrears_rate"), pmPct(d.ArrearsRatePct), "bg-orange-50 text-orange-900");
    h.Markup("</div>");
    // The id is also the place the list's page links lead to, so changing it affects them as well
    // as the heading.
    listCard(h, ctx, "in-arrears", "pm.overview.arrears_title", "pm.overview.arrears_none", d.Arrears, d.ArrearsList,
             [&](const PMOverviewRow& r) {
               h.Markup("<div class=\"font-bold text-red-700\">")
                   .Text(model::FormatMoneyCentsExact(r.ArrearsCents))
                   .Markup("</div><div class=\"text-xs text-red-700\">");
               h.Text(TfCount(ctx, "pm.overview.days_behind", r.DaysInArrears)).Markup("</div>");
             });
    // The same row type serves both cards: this one reads EndDate and DaysToRenewal, the arrears
    // card ArrearsCents and DaysInArrears.
    listCard(h, ctx, "renewals", "pm.overview.renewals_title", "pm.overview.renewals_none", d.Renewals, d.RenewalsList,
             [&](const PMOverviewRow& r) {
               // The colour of the second line depends on DaysToRenewal, the same number that is
               // printed in it, so the two can't disagree. The end date above keeps one colour.
               h.Markup("<div class=\"text-gray-900\">")
                   .Text(fmtDate(r.EndDate))
                   .Markup("</div><div")
                   .Attr("class", "text-xs " + std::string(pmRenewalUrgency(r.DaysToRenewal)));
               h.Markup(">").Text(TfCount(ctx, "pm.overview.days_to_end", r.DaysToRenewal)).Markup("</div>");
             });
    h.Markup("<p class=\"text-center text-xs text-gray-600\">").Text(T(ctx, "pm.overview.footer")).Markup("</p></div>");
  });
}

}  // namespace html
