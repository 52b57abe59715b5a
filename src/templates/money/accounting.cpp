// The accounting area's tab bar.
#include "templates/money/accounting.h"

#include <string>

#include "jurisdiction/context.h"
#include "templates/components.h"
#include "templates/helpers.h"

namespace html {

// Draws the heading and link tabs shared by the accounting pages, and words a tax year.
// accountingNav builds a fixed table of tabs from the request's country, drops those that the
// edition or the routes rule out, and hands the rest to reportTabTip, which writes one link and
// marks the active one by style and for screen readers. Text keys stay in the table until a tab is
// drawn, so a skipped tab costs no lookup. taxYearRange stands apart from the tabs.
void reportTabTip(Html& h, std::string_view href, std::string_view label, std::string_view tip, bool isActive) {
  h.Markup("<a").URLAttr("href", href);
  if (!tip.empty()) h.Attr("title", tip);
  if (isActive)
    h.Markup(
        " aria-current=\"page\" class=\"whitespace-nowrap border-b-2 border-indigo-600 px-3 py-2 text-sm font-semibold "
        "text-indigo-700\"");
  else
    h.Markup(
        " class=\"whitespace-nowrap border-b-2 border-transparent px-3 py-2 text-sm font-medium text-gray-600 "
        "hover:border-gray-300 hover:text-gray-900\"");
  h.Markup(">").Text(label).Markup("</a>");
}

// The text holds the days and months; the code supplies the years in the order end, start, end.
// Year 2026 passes 2026, 2025, 2026 for either country.
std::string taxYearRange(const http::RequestContext& ctx, const TaxYearLabel& y) {
  const std::string year = std::to_string(y.Year), before = std::to_string(y.Year - 1);
  return Tf(ctx, y.AU ? "ll.tax.au_tax_year_range" : "ll.tax.nz_tax_year_range", year, before, year);
}

void accountingNav(Html& h, const http::RequestContext& ctx, std::string_view active) {
  const bool au = jurisdiction::IsAU(ctx);
  struct Tab {
    std::string_view key, label, tip, path;
    bool cloudOnly;
  };
  // The order here is the order on screen. The country changes just the tooltips of the first two
  // tabs.
  const Tab tabs[] = {
      {"tax", "ll.accounting.tab_tax", au ? "ll.accounting.tab_tax_desc_au" : "ll.accounting.tab_tax_desc",
       "/app/accounting", false},
      {"pnl", "ll.accounting.tab_pnl", au ? "ll.accounting.tab_pnl_desc_au" : "ll.accounting.tab_pnl_desc",
       "/app/accounting/pnl", false},
      {"reconcile", "ll.accounting.tab_reconcile", "ll.accounting.tab_reconcile_desc", "/app/accounting/reconciliation",
       false},
      {"rateshock", "ll.accounting.tab_rateshock", "ll.accounting.tab_rateshock_desc", "/app/accounting/rate-shock",
       false},
      {"team", "ll.accounting.tab_team", "ll.accounting.tab_team_desc", "/app/accounting/team", true},
      {"xero", "ll.accounting.tab_xero", "ll.accounting.tab_xero_desc", "/app/accounting/xero", true},
  };
  h.Markup("<div class=\"mb-4 print:hidden\">");
  PageHeader(h, T(ctx, "ll.accounting.title"));
  h.Markup("<nav class=\"mt-3 flex gap-1 overflow-x-auto border-b border-gray-200\"")
      .Attr("aria-label", T(ctx, "ll.accounting.title"))
      .Markup(">");
  for (const Tab& t : tabs) {
    if (t.cloudOnly && ctx.selfHosted) continue;
    if (!routeExists(ctx, t.path)) continue;  // a page not yet served gets no tab
    reportTabTip(h, t.path, T(ctx, t.label), T(ctx, t.tip), t.key == active);
  }
  h.Markup("</nav></div>");
}

}  // namespace html
