// The rent reconciliation page and its tenancy cards.
#include "templates/money/reconciliation.h"

#include <algorithm>
#include <string>

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/money/accounting.h"

namespace html {

// Draws the rent reconciliation page, which sets expected rent against paid rent for each tenancy.
// ReconciliationPage writes the toolbar, the four total tiles, the status counts and then one
// reconTenancyCard for each row of the listed page. A card shows the tenancy's status, its three
// figures and either its unpaid dues or a short closing note. Statuses, totals, counts and gaps
// come ready in the data; the code here chooses wording, colour and sign. Amounts are in cents and
// pass through centsToNZD.
void reconTenancyCard(Html& h, const http::RequestContext& ctx, const ReconciliationTenancyRow& row) {
  Card(h, [&](Html& h) {
    h.Markup(
         "<section class=\"p-4\" data-testid=\"recon-card\"><div class=\"flex flex-wrap items-start justify-between gap-3\">"
         "<div><h2 class=\"text-base font-semibold text-gray-900\">")
        .Text(row.PropertyAddress)
        .Markup("</h2><p class=\"text-sm text-gray-600\">")
        .Text(row.TenantNames)
        .Markup("</p></div>");
    // Status is matched by its exact text, and any value other than "ahead" or "short" falls
    // through to the green reconciled badge. Each branch leaves its span open, and the markup
    // after the chain closes it along with the header row, so a new branch has to end the same
    // way.
    if (row.Status == "ahead")
      h.Markup(
           "<span class=\"rounded-full bg-blue-100 px-3 py-1 text-xs font-semibold text-blue-800\" data-testid=\"recon-status\">")
          .Text(T(ctx, "ll.recon.status_ahead") + " " + centsToNZD(row.OverpaidCents));
    else if (row.Status == "short")
      h.Markup(
           "<span class=\"rounded-full bg-red-100 px-3 py-1 text-xs font-semibold text-red-800\" data-testid=\"recon-status\">")
          .Text(T(ctx, "ll.recon.status_short") + " " + centsToNZD(row.ShortfallCents));
    else
      h.Markup(
           "<span class=\"rounded-full bg-green-100 px-3 py-1 text-xs font-semibold text-green-800\" data-testid=\"recon-status\">")
          .Text(T(ctx, "ll.recon.status_reconciled"));
    h.Markup("</span></div><dl class=\"mt-3 grid grid-cols-3 gap-3 text-sm\">");
    // The value arrives as finished text and not as cents, because the difference below needs a
    // sign or a fixed "$0" that the other two figures do not.
    const auto figure = [&](std::string_view key, const std::string& value, std::string_view id) {
      h.Markup("<div><dt class=\"text-xs text-gray-600\">")
          .Text(T(ctx, key))
          .Markup("</dt><dd class=\"font-semibold text-gray-900\"")
          .Attr("data-testid", id)
          .Markup(">")
          .Text(value)
          .Markup("</dd></div>");
    };
    figure("ll.recon.col_expected", centsToNZD(row.ExpectedCents), "recon-expected");
    figure("ll.recon.col_paid", centsToNZD(row.PaidCents), "recon-paid");
    // The difference follows the amounts and not Status, and a shortfall is tested first, so it
    // wins if both amounts are set. ShortfallCents 5000 is formatted as -5000; with no shortfall,
    // OverpaidCents 2500 gets a leading "+"; with neither above 0 the text is "$0".
    figure("ll.recon.col_difference",
           row.ShortfallCents > 0   ? centsToNZD(-row.ShortfallCents)
           : row.OverpaidCents <= 0 ? std::string("$0")
                                    : "+" + centsToNZD(row.OverpaidCents),
           "recon-difference");
    h.Markup("</dl>");
    if (!row.Gaps.empty()) {
      h.Markup("<h3 class=\"mt-4 text-sm font-semibold text-gray-900\">")
          .Text(T(ctx, "ll.recon.gaps_title"))
          .Markup("</h3><ul class=\"mt-1 divide-y divide-gray-100 text-sm\">");
      // Long lists are cut at kReconGapsShown, taking the gaps from the front in the order given.
      // std::min needs both arguments to be of one type, which is why the count is a std::size_t
      // like size().
      const std::size_t shown = std::min(row.Gaps.size(), kReconGapsShown);
      for (std::size_t i = 0; i < shown; ++i) {
        const auto& g = row.Gaps[i];
        h.Markup(
             "<li class=\"flex flex-wrap justify-between gap-2 py-1\" data-testid=\"recon-gap\"><span class=\"text-gray-700\">")
            .Text(T(ctx, "ll.recon.gap_due") + " " + fmtDate(g.DueDate));
        // The lateness text appears only from one day on; a gap with 0 days shows just its due
        // date.
        if (g.DaysLate > 0)
          h.Markup(" <span class=\"text-red-700\">")
              .Text(Tf(ctx, "ll.recon.gap_dayslate", static_cast<int>(g.DaysLate)))
              .Markup("</span>");
        // Reads as paid out of due, then the missing part with a minus sign. A gap with 30000 paid
        // of 50000 and a shortfall of 20000 shows those first two amounts and then -20000. The
        // shortfall is taken from the gap and not subtracted here.
        h.Markup("</span><span class=\"text-gray-900\">")
            .Text(centsToNZD(g.PaidAmountCents) + " / " + centsToNZD(g.DueAmountCents))
            .Markup(" <span class=\"font-semibold text-red-700\">")
            .Text(centsToNZD(-g.ShortfallCents))
            .Markup("</span></span></li>");
      }
      h.Markup("</ul>");
      // Says how many gaps were cut off, so a shortened list is not taken for the whole. The
      // subtraction is on unsigned sizes and cannot wrap, because shown is at most the size: with
      // 15 gaps and 12 shown it gives 3.
      if (row.Gaps.size() > shown)
        h.Markup("<p class=\"mt-1 text-sm text-gray-700\" data-testid=\"recon-gaps-more\">")
            .Text(TfCount(ctx, "ll.recon.gaps_more", static_cast<long>(row.Gaps.size() - shown)))
            .Markup("</p>");
      // The ledger link belongs to the branch with gaps, where the full history helps to explain
      // them; a card without gaps has no link. It is hidden in print, where it could not be
      // followed.
      h.Markup("<a")
          .URLAttr("href", "/app/tenancies/" + row.TenancyID + "/rent-summary")
          .Markup(" class=\"mt-2 inline-block text-sm font-medium text-indigo-700 hover:underline print:hidden\">")
          .Text(T(ctx, "ll.recon.view_ledger") + " \u2192")
          .Markup("</a>");
    } else {
      h.Markup("<p class=\"mt-3 text-sm text-gray-600\">")
          .Text(T(ctx, row.Status == "ahead" ? "ll.recon.overpaid_note" : "ll.recon.all_reconciled"))
          .Markup("</p>");
    }
    h.Markup("</section>");
  });
}

// Unlike the cards, this level also passes a flash message to the page shell. The totals and
// counts are read from ReconciliationData and not summed from Rows, which may hold just one page
// of the tenancies.
void ReconciliationPage(Html& h, const http::RequestContext& ctx, const ReconciliationData& d) {
  const std::string title = T(ctx, "ll.accounting.title") + " - " + T(ctx, "ll.recon.title");
  App(h, ctx, {.title = title, .active = "accounting", .flash = d.Flash}, [&](Html& h) {
    accountingNav(h, ctx, "reconcile");
    // The heading exists twice: this block with its buttons is for the screen, and the print-only
    // block after it repeats the title and subtitle without them. A change to the wording of one
    // usually concerns the other.
    h.Markup(
         "<div class=\"flex flex-wrap items-end justify-between gap-4 print:hidden\"><div>"
         "<h2 class=\"text-lg font-semibold text-gray-900\">")
        .Text(T(ctx, "ll.recon.title"))
        .Markup("</h2><p class=\"text-sm text-gray-600\">")
        .Text(T(ctx, "ll.recon.subtitle"))
        .Markup(
            "</p></div><div class=\"flex items-center gap-2\"><a href=\"/app/accounting/reconciliation.csv\" "
            "class=\"inline-flex items-center rounded-lg border border-gray-300 bg-white px-3 py-2 text-sm font-medium "
            "text-gray-700 hover:bg-gray-50\">")
        .Text(T(ctx, "ll.pnl.download_csv"))
        .Markup(
            "</a><button type=\"button\" data-action=\"print\" class=\"inline-flex items-center rounded-lg bg-indigo-600 "
            "px-3 py-2 text-sm font-medium text-white hover:bg-indigo-700\">")
        .Text(T(ctx, "ll.pnl.print"))
        .Markup("</button></div></div><div class=\"hidden print:block\"><h2 class=\"text-lg font-semibold\">")
        .Text(T(ctx, "ll.recon.print_header"))
        .Markup("</h2><p class=\"text-sm\">")
        .Text(T(ctx, "ll.recon.subtitle"))
        .Markup("</p></div><div class=\"mt-4 grid grid-cols-2 gap-4 lg:grid-cols-4\">");
    // The tiles keep one neutral colour and show the amounts unsigned by this code; the label
    // tells whether money is missing or ahead.
    const auto tile = [&](std::string_view key, std::int64_t cents, std::string_view id) {
      h.Markup("<div class=\"rounded-lg border border-gray-200 bg-white p-4\"><p class=\"text-sm text-gray-600\">")
          .Text(T(ctx, key))
          .Markup("</p><p class=\"mt-1 text-2xl font-bold text-gray-900\"")
          .Attr("data-testid", id)
          .Markup(">")
          .Text(centsToNZD(cents))
          .Markup("</p></div>");
    };
    // Shortfall and overpayment are separate totals and are not set off against each other, so one
    // tenancy paying ahead does not hide another's arrears.
    tile("ll.recon.total_expected", d.TotalExpectedCents, "recon-total-expected");
    tile("ll.recon.total_paid", d.TotalPaidCents, "recon-total-paid");
    tile("ll.recon.total_short", d.TotalShortfallCents, "recon-total-short");
    tile("ll.recon.total_ahead", d.TotalOverpaidCents, "recon-total-ahead");
    // The badge colours repeat those of the cards: green for reconciled, red for short and blue
    // for ahead. Keep the two places in step.
    h.Markup(
         "</div><div class=\"mt-3 flex flex-wrap gap-2 text-xs font-medium print:hidden\">"
         "<span class=\"rounded-full bg-green-100 px-3 py-1 text-green-800\">")
        .Text(Tf(ctx, "ll.recon.reconciled_n", d.ReconciledCount))
        .Markup("</span><span class=\"rounded-full bg-red-100 px-3 py-1 text-red-800\">")
        .Text(Tf(ctx, "ll.recon.short_n", d.ShortCount))
        .Markup("</span><span class=\"rounded-full bg-blue-100 px-3 py-1 text-blue-800\">")
        .Text(Tf(ctx, "ll.recon.ahead_n", d.AheadCount))
        .Markup("</span></div><div class=\"mt-4 space-y-4\">");
    // An empty page gets a single card with the message; the loop after it then has nothing to do,
    // so no else is needed.
    if (d.Rows.empty()) Card(h, [&](Html& h) { EmptyState(h, T(ctx, "ll.recon.no_tenancies")); });
    for (const auto& row : d.Rows) reconTenancyCard(h, ctx, row);
    // The pager receives the number of rows on this page and is left out when everything fits on
    // one.
    if (d.List.Pages > 1) Card(h, [&](Html& h) { ListPager(h, ctx, d.List, d.Rows.size(), "recon-count"); });
    h.Markup("</div>");
  });
}

}  // namespace html
