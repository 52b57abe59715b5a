// The tax summary page.
#include "templates/money/tax_summary.h"

#include <algorithm>
#include <string>

#include "jurisdiction/context.h"
#include "model/money_format.h"
#include "templates/components.h"
#include "templates/display.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/money/accounting.h"

namespace html {
namespace {

// Writes one list item, so it has to be called while the export menu's ul is open. The tip is used
// twice, as the link's title and as the small line under the label. The address goes through
// URLAttr and the other values through Attr or Text.
void exportLink(Html& h, std::string_view href, std::string_view label, std::string_view tip) {
  h.Markup("<li><a")
      .URLAttr("href", href)
      .Attr("title", tip)
      .Markup(" class=\"block px-4 py-2 text-sm text-gray-700 hover:bg-gray-50\">")
      .Text(label)
      .Markup("<span class=\"block text-xs text-gray-600\">")
      .Text(tip)
      .Markup("</span></a></li>");
}

}  // namespace

// Draws the controls, which are hidden in print, and then the one section that is the printed
// summary. `d` arrives with its totals worked out; apart from the net income, nothing is added up
// here, so the sums hold for the whole year even when d.Properties is one page of the rows.
void TaxSummaryPage(Html& h, const http::RequestContext& ctx, const TaxSummaryData& d) {
  // An accountant's figures: every amount with its cents.
  const auto money = [](std::int64_t cents) { return model::FormatMoneyCentsExact(cents); };
  // Picks the Australian or the New Zealand wording for the date range, the "year ending" line and
  // two of the notes. It doesn't change any amount.
  const bool au = d.AU;
  // A tax year is named after the year it ends in, so the closing note gets both: 2025 gives
  // "2024" and "2025".
  const std::string year = std::to_string(d.TaxYear), before = std::to_string(d.TaxYear - 1);
  const std::string title = T(ctx, "ll.accounting.title") + " - " + T(ctx, "ll.tax.title");
  App(h, ctx, {.title = title, .active = "accounting"}, [&](Html& h) {
    accountingNav(h, ctx, "tax");

    // Heading, year list, export menu and print button are all in this print:hidden block.
    // Anything that must appear on paper belongs in the section after it.
    h.Markup(
         "<div class=\"flex flex-wrap items-end justify-between gap-4 print:hidden\" data-testid=\"tax-header\"><div>"
         "<h2 class=\"text-lg font-semibold text-gray-900\">")
        .Text(T(ctx, "ll.tax.annual_title"))
        .Markup("</h2><p class=\"text-sm text-gray-600\">")
        .Text(taxYearRange(ctx, {d.TaxYear, au}))
        .Markup(
            "</p></div><div class=\"flex flex-wrap items-center gap-2\">"
            "<form method=\"GET\" action=\"/app/accounting\"><label for=\"year\" class=\"sr-only\">")
        .Text(T(ctx, "ll.pnl.tax_year_label"))
        .Markup(
            "</label><select id=\"year\" name=\"year\" data-change=\"submit-on-change\" class=\"rounded-lg border "
            "border-gray-300 px-3 py-2 text-sm\">");
    // d.TaxYear should be one of the options; if none is marked selected, the browser shows the
    // first.
    for (int y : d.YearOptions) {
      h.Markup("<option").Attr("value", std::to_string(y));
      if (y == d.TaxYear) h.Markup(" selected");
      h.Markup(">").Text(std::to_string(y)).Markup("</option>");
    }
    // The menu is a details element, so it opens and closes without a script.
    h.Markup(
         "</select></form><details class=\"relative\"><summary class=\"inline-flex cursor-pointer items-center "
         "rounded-lg border border-gray-300 bg-white px-3 py-2 text-sm font-medium text-gray-700 hover:bg-gray-50\">")
        .Text(T(ctx, "ll.tax.export"))
        .Markup(
            "</summary><ul class=\"absolute right-0 z-10 mt-1 w-80 rounded-lg border border-gray-200 bg-white py-1 "
            "shadow-lg\">");
    // The three exports carry the year on display, so a file matches the summary on screen. `year`
    // is only a number in digits, so it can be joined to the address as it is.
    exportLink(h, "/app/accounting/export-accountant.csv?year=" + year, T(ctx, "ll.tax.export_accountant_csv"),
               T(ctx, "ll.tax.export_hint"));
    exportLink(h, "/app/accounting/export-xero.csv?year=" + year, T(ctx, "ll.tax.xero_csv"),
               T(ctx, "ll.tax.tip_xero_csv"));
    exportLink(h, "/app/accounting/export-myob.ofx?year=" + year, T(ctx, "ll.tax.myob_ofx"),
               T(ctx, "ll.tax.tip_myob_ofx"));
    h.Markup(
         "</ul></details><button type=\"button\" data-action=\"print\" class=\"inline-flex items-center rounded-lg "
         "bg-indigo-600 px-3 py-2 text-sm font-medium text-white hover:bg-indigo-700\">")
        .Text(T(ctx, "ll.tax.print_pdf"))
        .Markup("</button></div></div>");

    // The print classes take away the border, padding and shadow, so the card fills the sheet when
    // printed.
    h.Markup(
        "<section class=\"mt-4 rounded-lg border border-gray-200 bg-white p-6 shadow-sm print:mt-0 print:w-full "
        "print:border-0 print:p-0 print:shadow-none\" data-testid=\"tax-card\">"
        "<div class=\"flex flex-wrap justify-between gap-4\"><div>");
    // With a company, its name takes the large line and the owner's goes below it in smaller type.
    // Without one the owner's name moves up to the large line, so the block never starts with a
    // blank.
    if (!d.OwnerCompany.empty()) {
      h.Markup("<p class=\"text-lg font-semibold text-gray-900\">").Text(d.OwnerCompany).Markup("</p>");
      h.Markup("<p class=\"text-sm text-gray-700\">").Text(d.OwnerName).Markup("</p>");
    } else {
      h.Markup("<p class=\"text-lg font-semibold text-gray-900\">").Text(d.OwnerName).Markup("</p>");
    }
    h.Markup("<p class=\"text-sm text-gray-600\">")
        .Text(d.OwnerEmail)
        .Markup(
            "</p></div><div class=\"text-right\">"
            "<p class=\"text-sm font-semibold text-gray-900\">")
        .Text(T(ctx, "ll.tax.rental_income_summary"))
        .Markup("</p><p class=\"text-sm text-gray-600\">")
        .Text(Tf(ctx, au ? "ll.tax.au_tax_year_ending" : "ll.tax.nz_tax_year_ending", year))
        .Markup("</p></div></div>");

    // Nothing to report: no property and no management work. A manager with no property of their
    // own goes on, since fees may still be income.
    if (d.PropertyCount == 0 && !d.ManagesForLandlords) {
      h.Markup("<p class=\"mt-6 text-center text-sm text-gray-600\">")
          .Text(T(ctx, "ll.tax.no_properties"))
          .Markup("</p></section>");
      // The section was closed just above and the two heading blocks before that, so leaving here
      // keeps the tags balanced. The tiles and the notes are skipped.
      return;
    }

    // A manager of landlords' properties alone has no table of its own: its income is its fees.
    if (d.PropertyCount > 0) {
      h.Markup(
          "<div class=\"mt-6 overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full text-sm\"><thead><tr class=\"border-b "
          "border-gray-200 text-left text-gray-600\">");
      const char* right = "px-2 py-2 text-right font-medium";
      h.Markup("<th scope=\"col\" class=\"px-2 py-2 font-medium\">")
          .Text(T(ctx, "ll.tax.col_property"))
          .Markup("</th>");
      // These six keys and the property column fix the order of the seven cells in each row and in
      // the foot.
      for (const char* key : {"ll.tax.col_weekly_rent", "ll.tax.col_expected", "ll.tax.col_received",
                              "ll.tax.col_expenses", "ll.tax.col_receipts", "ll.tax.col_vacancy"})
        h.Markup("<th scope=\"col\"").Attr("class", right).Markup(">").Text(T(ctx, key)).Markup("</th>");
      h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-100\">");
      // Holds one page of the rows, or all of them when d.ShowAll is set; the foot below therefore
      // uses the totals in `d` and doesn't sum these.
      for (const TaxPropertyRow& p : d.Properties) {
        h.Markup("<tr data-testid=\"tax-row\"><td class=\"px-2 py-2 text-gray-900\">").Text(p.Address).Markup("</td>");
        h.Markup("<td class=\"px-2 py-2 text-right\">");
        // One positive figure is enough: a weekly rent shows even when no amount per period is
        // recorded, and the dash means that neither is.
        if (p.WeeklyRentCents > 0 || p.RentCentsPerPeriod > 0)
          h.Text(fmtRentDisplayI18n(ctx, p.WeeklyRentCents, p.RentCentsPerPeriod, p.PaymentFrequency));
        else h.Markup("<span class=\"text-gray-600\">-</span>");
        h.Markup("</td><td class=\"px-2 py-2 text-right\" data-testid=\"tax-expected\">")
            .Text(money(p.ExpectedAnnualCents))
            .Markup("</td><td class=\"px-2 py-2 text-right font-semibold text-gray-900\">")
            .Text(money(p.RentReceivedCents))
            .Markup("</td><td class=\"px-2 py-2 text-right\">");
        // No expenses is written as a grey zero and not as a dash, because in a tax summary zero
        // is itself a figure. Amber marks the rows that have a cost.
        if (p.ExpenseCents <= 0) h.Markup("<span class=\"text-gray-600\">").Text(money(0)).Markup("</span>");
        else h.Markup("<span class=\"text-amber-700\">").Text(money(p.ExpenseCents)).Markup("</span>");
        h.Markup("</td><td class=\"px-2 py-2 text-right\">").Text(std::to_string(p.PaymentCount)).Markup("</td>");
        // Zero days, or a count below it, is shown as "0" in green; from one vacant day on, the
        // real number is in amber.
        if (p.VacancyDays <= 0)
          h.Markup("<td class=\"px-2 py-2 text-right text-green-700\">")
              .Text(Tf(ctx, "ll.tax.days_fmt", std::string("0")));
        else
          h.Markup("<td class=\"px-2 py-2 text-right text-amber-700\">")
              .Text(Tf(ctx, "ll.tax.days_fmt", std::to_string(p.VacancyDays)));
        h.Markup("</td></tr>");
      }
      // Seven cells as in the head, with weekly rent, receipts and vacancy left blank because they
      // aren't totalled. The label counts every property, not the rows on this page.
      h.Markup(
           "</tbody><tfoot><tr class=\"border-t border-gray-300 font-semibold text-gray-900\"><td class=\"px-2 py-2\">")
          .Text(i18nPluralCount(ctx, static_cast<long>(d.PropertyCount), "ll.tax.total_properties_one",
                                "ll.tax.total_properties"))
          .Markup("</td><td></td><td class=\"px-2 py-2 text-right\">")
          .Text(money(d.TotalExpectedCents))
          .Markup("</td><td class=\"px-2 py-2 text-right\">")
          .Text(money(d.TotalRentCents))
          .Markup("</td><td class=\"px-2 py-2 text-right text-amber-700\">")
          .Text(money(d.TotalExpenseCents))
          .Markup("</td><td></td><td></td></tr></tfoot></table></div>");
      // Pages has to keep the paged count even while ShowAll is set: at 1 this block would vanish,
      // and with it the link back to the pages.
      if (d.Pages.Pages > 1) {
        // The page links, and the whole table on one page to print it.
        const std::string year = "?year=" + std::to_string(d.TaxYear);
        h.Markup("<div class=\"mt-2 print:hidden\">");
        // With all rows shown there is no page to move between, so only the link below remains.
        if (!d.ShowAll) ListPager(h, ctx, d.Pages, d.Properties.size(), "tax-rows-count");
        // One link that switches both ways. From a page it leads to Path followed by
        // "?year=2025&all=1"; from the full table the "&all=1" is dropped. Path must not bring a
        // query of its own, since the "?" is added here.
        h.Markup("<p class=\"px-4 py-2 text-sm\"><a class=\"text-indigo-700 underline\"")
            .Attr("href", d.Pages.Path + year + (d.ShowAll ? "" : "&all=1"))
            .Markup(">")
            .Text(d.ShowAll ? T(ctx, "ll.tax.show_pages") : Tf(ctx, "ll.tax.show_all", std::to_string(d.PropertyCount)))
            .Markup("</a></p></div>");
      }
    }

    // The tiles follow with or without the table, so a manager who owns no property still sees
    // fees, expenses and net.
    h.Markup("<div class=\"mt-6 grid grid-cols-2 gap-4 lg:grid-cols-4\">");
    // Takes the value as finished text, so that amounts and plain counts can share one tile.
    const auto figure = [&](std::string_view key, const std::string& value, std::string_view id) {
      h.Markup("<div class=\"rounded-lg bg-gray-50 p-3\"><p class=\"text-xs text-gray-600\">")
          .Text(T(ctx, key))
          .Markup("</p><p class=\"text-lg font-bold text-gray-900\"")
          .Attr("data-testid", id)
          .Markup(">")
          .Text(value)
          .Markup("</p></div>");
    };
    figure("ll.tax.total_rent_received", money(d.TotalRentCents), "tax-total-rent");
    // Left out at zero, so an owner without fee income doesn't see an empty tile. The net below
    // adds the fees either way, and zero changes nothing there.
    if (d.FeeIncomeCents != 0) figure("ll.pnl.fee_income", money(d.FeeIncomeCents), "tax-fees");
    figure("ll.tax.col_expenses", money(d.TotalExpenseCents), "tax-total-expenses");
    // Rent plus fees less expenses: 2600000 + 150000 - 400000 = 2350000 cents. It uses the same
    // totals as the tiles beside it, so the reader can check the sum.
    figure("ll.tax.net_income", money(d.TotalRentCents + d.FeeIncomeCents - d.TotalExpenseCents), "tax-net");
    // A manager's own and managed properties are counted in separate tiles, because the table and
    // its rent cover only their own.
    if (d.ManagesForLandlords) {
      figure("ll.tax.own_properties_count", std::to_string(d.PropertyCount), "tax-properties");
      figure("ll.tax.managed_properties_count", std::to_string(d.ManagedPropertyCount), "tax-managed-properties");
    } else {
      figure("ll.tax.properties_count", std::to_string(d.PropertyCount), "tax-properties");
    }
    h.Markup("</div><div class=\"mt-6 text-sm text-gray-700\"><p class=\"font-semibold\">")
        .Text(T(ctx, "ll.tax.notes_for_accountant"))
        .Markup("</p><ul class=\"mt-1 list-disc space-y-1 pl-5\">");
    h.Markup("<li>").Text(T(ctx, au ? "ll.tax.note_nzd_gst_au" : "ll.tax.note_nzd_gst")).Markup("</li>");
    // This depends on being a manager and not on the amount, so the note appears even in a year
    // with no fees and no fee tile.
    if (d.ManagesForLandlords) h.Markup("<li>").Text(T(ctx, "ll.pnl.fee_income_note")).Markup("</li>");
    // These four explain the table's figures, so they go when there is no table.
    if (d.PropertyCount > 0)
      for (const char* key :
           {"ll.tax.note_received", "ll.tax.note_maintenance", "ll.tax.note_vacancy", "ll.tax.note_scope"})
        h.Markup("<li>").Text(T(ctx, key)).Markup("</li>");
    // The earlier year is passed first, then the year itself; the translated text relies on that
    // order for its two places.
    h.Markup("<li>").Text(Tf(ctx, au ? "ll.tax.note_tax_year_au" : "ll.tax.note_tax_year", before, year));
    h.Markup("</li></ul></div></section>");
  });
}

}  // namespace html
