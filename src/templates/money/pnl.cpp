// The profit and loss page.
#include "templates/money/pnl.h"

#include <string>

#include "model/money_format.h"

#include "jurisdiction/context.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/money/accounting.h"

namespace html {
namespace {

// Draws the profit and loss page of one tax year from a finished PnLReportData. PnLReportPage
// writes the year picker and export links, the tiles, the fee card, the expense breakdown, one
// pnlPropertyCard for each property of the page, and the notes. Tiles and breakdown use the
// report's totals, while the cards cover only the listed page, so the cards need not add up to the
// tiles. Apart from adding council rates to the expenses tile, no amounts are calculated here.
// Amounts are in cents and go through FormatMoneyCentsExact, and signClass colours a net figure
// green from 0 upwards and red below.
std::string signClass(std::int64_t cents) { return cents >= 0 ? "text-green-700" : "text-red-700"; }

// The tax year is named by the calendar year it ends in, so the message receives the year before
// it and the year itself: 2026 passes 2025 and 2026. The jurisdiction only selects the message
// key, not the numbers.
std::string yearNote(const http::RequestContext& ctx, int year) {
  return Tf(ctx, jurisdiction::IsAU(ctx) ? "ll.pnl.note_tax_year_au" : "ll.pnl.note_tax_year", year - 1, year);
}

// The views may point to temporaries made in the call's argument list, such as a formatted amount.
// They are written out before the function returns and must not be kept. An empty sub leaves out
// the small line under the value altogether.
void pnlTile(Html& h, std::string_view label, std::string_view value, std::string_view valueClass,
             std::string_view testID, std::string_view sub = {}) {
  h.Markup("<div class=\"rounded-lg border border-gray-200 bg-white p-4\"><p class=\"text-sm text-gray-600\">")
      .Text(label)
      .Markup("</p><p")
      .Attr("class", std::string("mt-1 text-2xl font-bold ") + std::string(valueClass))
      .Attr("data-testid", testID)
      .Markup(">")
      .Text(value)
      .Markup("</p>");
  if (!sub.empty()) h.Markup("<p class=\"text-xs text-gray-600\">").Text(sub).Markup("</p>");
  h.Markup("</div>");
}

// One list item, so the caller must have an open ul around it. The optional small text stays
// inside the label's span, next to the label, while the amount is pushed to the right edge by the
// flex layout. highlight changes only the background.
void line(Html& h, std::string_view label, std::int64_t cents, std::string_view small = {}, bool highlight = false) {
  h.Markup(highlight ? "<li class=\"flex justify-between bg-amber-50 px-2 py-1 text-sm\">"
                     : "<li class=\"flex justify-between px-2 py-1 text-sm\">")
      .Markup("<span class=\"text-gray-700\">")
      .Text(label);
  if (!small.empty()) h.Markup(" <span class=\"text-xs text-gray-600\">").Text(small).Markup("</span>");
  h.Markup("</span><span class=\"font-medium text-gray-900\">")
      .Text(model::FormatMoneyCentsExact(cents))
      .Markup("</span></li>");
}

}  // namespace

// Expects the row's figures to be consistent already: the net is taken from NetCents and not
// worked out from income, expenses and rates. It appears twice, beside the address and as the last
// of the three small figures, with the same colour rule both times.
void pnlPropertyCard(Html& h, const http::RequestContext& ctx, const PnLPropertyRow& row) {
  Card(h, [&](Html& h) {
    h.Markup(
         "<section class=\"p-4\" data-testid=\"pnl-property\"><div class=\"flex items-start justify-between gap-3\">"
         "<h2 class=\"text-base font-semibold text-gray-900\">")
        .Text(row.Address)
        .Markup("</h2><span")
        .Attr("class", "font-semibold " + signClass(row.NetCents))
        .Markup(">")
        .Text(model::FormatMoneyCentsExact(row.NetCents))
        .Markup("</span></div><div class=\"mt-3 grid grid-cols-3 gap-3\">");
    const auto small = [&](std::string_view key, std::int64_t cents, std::string_view cls) {
      h.Markup("<div><p class=\"text-xs text-gray-600\">")
          .Text(T(ctx, key))
          .Markup("</p><p")
          .Attr("class", std::string("font-semibold ") + std::string(cls))
          .Markup(">")
          .Text(model::FormatMoneyCentsExact(cents))
          .Markup("</p></div>");
    };
    // The expenses figure is TotalExpCents, which leaves council rates out. When an estimate
    // exists it shows only as its own line in the breakdown below, so that line is not part of
    // this number.
    small("ll.reports.col_income", row.IncomeCents, "text-gray-900");
    small("ll.reports.col_expenses", row.TotalExpCents, "text-gray-900");
    small("ll.reports.col_net", row.NetCents, signClass(row.NetCents));
    h.Markup("</div>");
    // Amounts are whole cents, so >= 1 here and > 0 below are the same test. A property with no
    // recorded expenses but a rates estimate still gets the breakdown, with that single line; with
    // neither, the heading and the empty list are left out.
    if (!row.Expenses.empty() || row.CouncilRatesCents >= 1) {
      h.Markup("<h3 class=\"mt-4 text-sm font-semibold text-gray-900\">")
          .Text(T(ctx, "ll.pnl.expense_breakdown"))
          .Markup("</h3><ul class=\"mt-1 divide-y divide-gray-100\">");
      for (const auto& e : row.Expenses) line(h, e.Label, e.AmountCents);
      // The estimate is 0 when a rates expense was recorded, so rates do not appear twice: either
      // as a recorded category above or as this line marked as estimated.
      if (row.CouncilRatesCents > 0)
        line(h, T(ctx, "ll.pnl.council_rates"), row.CouncilRatesCents, T(ctx, "ll.pnl.council_rates_estimated"));
      h.Markup("</ul>");
    }
    h.Markup("</section>");
  });
}

void PnLReportPage(Html& h, const http::RequestContext& ctx, const PnLReportData& d) {
  const std::string title = T(ctx, "ll.accounting.title") + " - " + T(ctx, "ll.pnl.title");
  App(h, ctx, {.title = title, .active = "accounting"}, [&](Html& h) {
    accountingNav(h, ctx, "pnl");
    // Built once because the same sentence is used three times: under the heading, in the print
    // header and as the last of the notes.
    const std::string note = yearNote(ctx, d.TaxYear);
    const std::string year = std::to_string(d.TaxYear);

    h.Markup(
         "<div class=\"flex flex-wrap items-end justify-between gap-4 print:hidden\"><div>"
         "<h2 class=\"text-lg font-semibold text-gray-900\">")
        .Text(T(ctx, "ll.pnl.pl_tax_report"))
        .Markup("</h2><p class=\"text-sm text-gray-600\" data-testid=\"pnl-year-note\">")
        .Text(note)
        .Markup(
            "</p></div><div class=\"flex flex-wrap items-center gap-2\">"
            "<form method=\"GET\" action=\"/app/accounting/pnl\"><label for=\"year\" class=\"sr-only\">")
        .Text(T(ctx, "ll.pnl.tax_year_label"))
        .Markup(
            "</label><select id=\"year\" name=\"year\" data-change=\"submit-on-change\" class=\"rounded-lg border "
            "border-gray-300 px-3 py-2 text-sm\">");
    // The form uses GET, so the chosen year ends up in the address as ?year=. If TaxYear is not
    // among YearOptions, no option is marked and the browser displays the first one, although the
    // report is for another year.
    for (int y : d.YearOptions) {
      h.Markup("<option").Attr("value", std::to_string(y));
      if (y == d.TaxYear) h.Markup(" selected");
      h.Markup(">").Text(std::to_string(y)).Markup("</option>");
    }
    // The CSV link carries the year of the report on display, not whatever the select holds, so
    // the download matches the page.
    h.Markup("</select></form><a")
        .URLAttr("href", "/app/accounting/pnl.csv?year=" + year)
        .Markup(
            " class=\"inline-flex items-center rounded-lg border border-gray-300 bg-white px-3 py-2 text-sm font-medium "
            "text-gray-700 hover:bg-gray-50\">")
        .Text(T(ctx, "ll.pnl.download_csv"))
        .Markup(
            "</a><button type=\"button\" data-action=\"print\" class=\"inline-flex items-center rounded-lg bg-indigo-600 "
            "px-3 py-2 text-sm font-medium text-white hover:bg-indigo-700\">")
        .Text(T(ctx, "ll.pnl.print"))
        .Markup("</button></div></div>");

    // The counterpart of the toolbar above: that block is hidden in print and this one appears
    // only there. The year note is repeated so that a printed copy still says which period it
    // covers.
    h.Markup("<div class=\"hidden print:block\"><h2 class=\"text-lg font-semibold\">")
        .Text(T(ctx, "ll.pnl.print_header"))
        .Markup("</h2><p class=\"text-sm\">")
        .Text(note)
        .Markup("</p></div>");

    h.Markup("<div class=\"mt-4 grid grid-cols-2 gap-4 lg:grid-cols-4\">");
    pnlTile(h, T(ctx, "ll.pnl.total_income_label"), model::FormatMoneyCentsExact(d.TotalIncomeCents), "text-gray-900",
            "pnl-income");
    // Recorded expenses and estimated rates are held apart in the data and joined only for this
    // tile: 1000000 and 250000 cents show as 1250000. The breakdown card below lists the same two
    // parts separately.
    pnlTile(h, T(ctx, "ll.pnl.total_expenses_label"), model::FormatMoneyCentsExact(d.TotalExpCents + d.TotalRatesCents),
            "text-gray-900", "pnl-expenses");
    pnlTile(h, T(ctx, "ll.pnl.net_profit_loss"), model::FormatMoneyCentsExact(d.TotalNetCents),
            signClass(d.TotalNetCents), "pnl-net");
    pnlTile(h, T(ctx, "ll.pnl.est_tax"), model::FormatMoneyCentsExact(d.TaxEstimateCents), "text-gray-900", "pnl-tax",
            T(ctx, "ll.pnl.indicative_only"));
    h.Markup("</div><div class=\"mt-4 space-y-4\">");

    // Tested against 0 and not for being positive, so a negative fee total is shown as well. The
    // same test decides on the fee note near the end of the page.
    if (d.FeeIncomeCents != 0)
      Card(h, [&](Html& h) {
        h.Markup(
             "<section class=\"p-4\" data-testid=\"pnl-fees\"><div class=\"flex items-start justify-between gap-3\">"
             "<h2 class=\"text-base font-semibold text-gray-900\">")
            .Text(T(ctx, "ll.pnl.fee_income"))
            .Markup("</h2><span class=\"font-semibold text-gray-900\">")
            .Text(model::FormatMoneyCentsExact(d.FeeIncomeCents))
            .Markup("</span></div><p class=\"mt-1 text-xs text-gray-600\">")
            .Text(T(ctx, "ll.pnl.fee_income_note"))
            .Markup("</p></section>");
      });
    // The empty state needs both conditions. An account that has fee income but no properties
    // already has its fee card above, and a message about missing properties would contradict it.
    if (d.Properties.empty() && d.FeeIncomeCents == 0) {
      Card(h, [&](Html& h) { EmptyState(h, T(ctx, "ll.pnl.no_properties")); });
    } else {
      if (!d.TotalExpenses.empty() || d.TotalRatesCents > 0) {
        Card(h, [&](Html& h) {
          h.Markup(
               "<section class=\"p-4\" data-testid=\"pnl-breakdown\"><h2 class=\"text-base font-semibold text-gray-900\">")
              .Text(T(ctx, "ll.pnl.total_expense_breakdown"))
              .Markup("</h2><ul class=\"mt-2 divide-y divide-gray-100\">");
          for (const auto& e : d.TotalExpenses) line(h, e.Label, e.AmountCents);
          // The highlighted line uses the starred label, and the note after the list appears under
          // the same condition, so the star and its explanation come and go together. No small
          // text is passed here, hence the {} before the flag.
          if (d.TotalRatesCents > 0) line(h, T(ctx, "ll.pnl.council_rates_star"), d.TotalRatesCents, {}, true);
          h.Markup("</ul>");
          if (d.TotalRatesCents > 0)
            h.Markup("<p class=\"mt-2 text-xs text-gray-600\">")
                .Text(T(ctx, "ll.pnl.council_rates_note"))
                .Markup("</p>");
          h.Markup("</section>");
        });
      }
      for (const auto& row : d.Properties) pnlPropertyCard(h, ctx, row);
      // The pager gets a card of its own after the property cards, and only when there is more
      // than one page.
      if (d.List.Pages > 1) Card(h, [&](Html& h) { ListPager(h, ctx, d.List, d.Properties.size(), "pnl-count"); });
    }

    h.Markup("<div class=\"text-sm text-gray-700\"><p class=\"font-bold\">")
        .Text(T(ctx, "ll.pnl.notes_title"))
        .Markup("</p><ul class=\"mt-1 list-disc space-y-1 pl-5\">");
    // Income is the owner's rent matched to tenancies; a manager's is also (or only) its fees.
    h.Markup("<li>").Text(T(ctx, jurisdiction::IsAU(ctx) ? "ll.pnl.note_nzd_au" : "ll.pnl.note_nzd")).Markup("</li>");
    // This note is tied to the page's property list, whereas the fee note below depends on the fee
    // total. An account with both gets both notes.
    if (!d.Properties.empty()) h.Markup("<li>").Text(T(ctx, "ll.pnl.note_income")).Markup("</li>");
    if (d.FeeIncomeCents != 0) h.Markup("<li>").Text(T(ctx, "ll.pnl.note_fees")).Markup("</li>");
    for (std::string_view key : {std::string_view("ll.pnl.note_expenses"), std::string_view("ll.pnl.note_rates"),
                                 std::string_view("ll.pnl.note_tax")})
      h.Markup("<li>").Text(T(ctx, key)).Markup("</li>");
    h.Markup("<li>").Text(note).Markup("</li></ul></div></div>");
  });
}

}  // namespace html
