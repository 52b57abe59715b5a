// The rent summary page and the period cells it shares with the tenancy overview.
#include "templates/ledger/rent_summary.h"

#include "model/money_format.h"
#include "templates/display.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/tenancies/tenancies.h"

namespace html {
namespace {

// figureClass is written as markup into a class attribute that is still open, so callers pass
// fixed class names here and never page data. The figure and the label go through Text.
void rentSummaryTile(Html& h, std::string_view figure, std::string_view figureClass, std::string_view label) {
  h.Markup("<div class=\"rounded-lg border border-gray-200 p-4 text-center\"><p class=\"text-2xl font-bold ");
  h.Markup(figureClass).Markup("\">").Text(figure).Markup("</p><p class=\"text-xs text-gray-600 mt-1\">");
  h.Text(label).Markup("</p></div>");
}

// Writes one term and value pair wrapped in a div, so each pair fills one grid cell. It has to be
// called between the opening and closing dl tags that RentSummaryPage writes.
void fact(Html& h, std::string_view label, std::string_view value) {
  h.Markup("<div><dt class=\"text-xs text-gray-600\">")
      .Text(label)
      .Markup(
          "</dt><dd class=\"text-sm font-medium "
          "text-gray-900\">");
  h.Text(value).Markup("</dd></div>");
}

// A period as a card on narrow screens: due date and amount, then its state, then its notes.
void periodCard(Html& h, const http::RequestContext& ctx, const rent::RentPeriodRow& p) {
  // The class from periodRowClass is appended after the card's fixed classes, hence the trailing
  // space before it. The table rows take the same class, so a period is marked alike in both
  // layouts.
  h.Markup("<li class=\"rounded border border-gray-200 p-3 text-sm ").Markup(periodRowClass(p)).Markup("\">");
  h.Markup("<div class=\"flex justify-between font-medium\"><span>").Text(fmtDate(p.DueDate)).Markup("</span><span>");
  h.Text(centsToNZD(p.DueAmountCents)).Markup("</span></div><p class=\"mt-1\">");
  // The order of these tests decides the state: a paid period reads as paid even if it is also
  // before tracking, and only what is left is split into unpaid and partial. rentPeriodStateCells
  // tests in the same order; change both together, or the card and the table row of one period
  // will disagree.
  if (p.Paid) {
    h.Text(T(ctx, "rent_summary.col_paid_date") + ": " + fmtDate(p.PaidDate) + " " + daysLateStrI18n(ctx, p));
  } else if (p.PreTracking) {
    h.Markup("<span class=\"italic text-gray-600\">").Text(T(ctx, "ll.tenancy.prior")).Markup("</span>");
  } else if (p.PaidAmountCents < 1) {
    h.Markup("<span class=\"font-bold text-red-700\">").Text(T(ctx, "ll.tenancy.unpaid"));
    // The overdue count is added from one day on, so an unpaid period with DaysLate 0 shows just
    // the unpaid label.
    if (p.DaysLate >= 1) h.Text(" " + Tf(ctx, "ll.tenancy.days_overdue", std::to_string(p.DaysLate)));
    h.Markup("</span>");
  } else {
    // Shows paid/due and then the remainder. With 50000 cents due and 30000 paid, the three
    // amounts are those for 30000, 50000 and 20000 cents.
    h.Markup("<span class=\"text-amber-800\">")
        .Text(T(ctx, "ll.tenancy.partial") + " " + centsToNZD(p.PaidAmountCents) + "/" + centsToNZD(p.DueAmountCents) +
              " " + centsToNZD(p.DueAmountCents - p.PaidAmountCents) + " " + T(ctx, "ll.tenancy.owed"));
    h.Markup("</span>");
  }
  h.Markup("</p>");
  if (!p.Notes.empty()) h.Markup("<p class=\"mt-1 text-gray-600 break-words\">").Text(p.Notes).Markup("</p>");
  h.Markup("</li>");
}

}  // namespace

// Every branch writes exactly two cells, because the calling table has one column for the paid
// date and one for the days late. A branch with one cell more or less would push the notes under
// the wrong heading.
void rentPeriodStateCells(Html& h, const http::RequestContext& ctx, const rent::RentPeriodRow& p) {
  if (p.Paid) {
    h.Markup("<td class=\"px-3 py-2 text-sm\">").Text(fmtDate(p.PaidDate)).Markup("</td>");
    h.Markup("<td class=\"px-3 py-2 text-sm text-right font-medium\">").Text(daysLateStrI18n(ctx, p)).Markup("</td>");
  } else if (p.PreTracking) {
    h.Markup("<td class=\"px-3 py-2 text-sm text-gray-600 italic\">").Text(T(ctx, "ll.tenancy.prior")).Markup("</td>");
    // The dash fills the second column, since a period before tracking has no lateness to show.
    h.Markup("<td class=\"px-3 py-2 text-sm text-right text-gray-600\">-</td>");
  } else if (p.PaidAmountCents < 1) {
    h.Markup("<td class=\"px-3 py-2 text-sm font-bold text-red-700\">")
        .Text(T(ctx, "ll.tenancy.unpaid"))
        .Markup("</td>");
    h.Markup("<td class=\"px-3 py-2 text-sm text-right font-bold text-red-700\">");
    // Less than one day late gives a dash, so DaysLate 0 prints "-" while 3 prints the overdue
    // text with 3 in it.
    if (p.DaysLate < 1) h.Markup("-");
    else h.Text(Tf(ctx, "ll.tenancy.days_overdue", std::to_string(p.DaysLate)));
    h.Markup("</td>");
  } else {
    h.Markup("<td class=\"px-3 py-2 text-sm text-amber-800\">").Text(T(ctx, "ll.tenancy.partial")).Markup(" ");
    h.Text(centsToNZD(p.PaidAmountCents) + "/" + centsToNZD(p.DueAmountCents)).Markup("</td>");
    h.Markup("<td class=\"px-3 py-2 text-sm text-right text-amber-800\">");
    // For a partial payment the days-late column holds the money still owed instead of a number of
    // days: 50000 due with 30000 paid gives the amount for 20000 cents.
    h.Text(centsToNZD(p.DueAmountCents - p.PaidAmountCents))
        .Markup(" ")
        .Text(T(ctx, "ll.tenancy.owed"))
        .Markup("</td>");
  }
}

// The body is a lambda handed to App, which places it inside the application shell. Periods are
// drawn in the order they arrive; nothing here sorts them.
void RentSummaryPage(Html& h, const http::RequestContext& ctx, const RentSummaryData& d) {
  App(h, ctx, {.title = T(ctx, "rent_summary.title"), .active = "tenancies"}, [&](Html& h) {
    // On paper the card loses its frame, padding and width limit and fills the sheet. The selector
    // depends on the id rent-summary-card given to the card further down, so rename both together.
    h.Markup(
        "<style>@media print{#rent-summary-card{border:0;box-shadow:none;border-radius:0;padding:0;margin:0;"
        "max-width:none;width:100%}}</style>");
    TenancyPageHeader(h, ctx, d.TenancyID, d.PropertyAddress, d.AllTenantNames);
    TenancyTabBar(h, ctx, d.TenancyID, "summary", false);
    const std::string base = "/app/tenancies/" + d.TenancyID;
    h.Markup(
        "<div class=\"flex flex-wrap justify-end gap-3 mb-4 print:hidden\"><a class=\"text-sm text-indigo-700 "
        "hover:underline\"");
    h.Attr("href", base + "/rent-summary.csv").Markup(">").Text(T(ctx, "rent_summary.download_csv")).Markup("</a>");
    // The notices of rent owed: the rent-arrears notice under the property's statute, and in New
    // Zealand the overdue-rent notices of section 55(1)(aa).
    if (d.Stats.TotalArrearsCents > 0)
      h.Markup("<a id=\"arrears-notice-link\" class=\"text-sm text-indigo-700 hover:underline\"")
          .Attr("href", base + "/arrears-notice")
          .Markup(">")
          .Text(T(ctx, d.IsNZ ? "rent_summary.arrears_notice" : "rent_summary.arrears_notice_au"))
          .Markup("</a>");
    // This link depends on the country and the draft state and not on the arrears: a live New
    // Zealand tenancy that owes nothing still shows it, while the arrears link above is gone.
    if (d.IsNZ && !d.IsDraft)
      h.Markup("<a id=\"overdue-notices-link\" class=\"text-sm text-indigo-700 hover:underline\"")
          .Attr("href", base + "/overdue-notices")
          .Markup(">")
          .Text(T(ctx, "rent_summary.overdue_notices"))
          .Markup("</a>");
    h.Markup("<button type=\"button\" data-action=\"print\" class=\"text-sm text-gray-700 hover:underline\">");
    h.Text(T(ctx, "rent_summary.print")).Markup("</button></div>");

    h.Markup("<div id=\"rent-summary-card\" class=\"bg-white rounded-lg shadow-sm border border-gray-200 p-6\">");
    h.Markup("<p class=\"text-xs text-gray-600 mb-3\">").Text(T(ctx, "rent_summary.generated")).Markup(" ");
    h.Text(fmtDate(d.Today)).Markup("</p>");
    // A missing date and an empty one both mean that there is no tracking start to explain.
    // Testing the optional first also keeps the dereference valid.
    if (d.ArrearsFrom && !d.ArrearsFrom->empty()) {
      h.Markup("<p class=\"mb-4 rounded bg-amber-50 border border-amber-200 p-3 text-sm text-amber-900\">");
      h.Text(T(ctx, "rent_summary.arrears_tracked")).Markup(" <strong>").Text(fmtDate(*d.ArrearsFrom));
      h.Markup("</strong>. ").Text(T(ctx, "rent_summary.arrears_excluded")).Markup("</p>");
    }
    h.Markup("<dl class=\"grid grid-cols-1 sm:grid-cols-2 gap-4 mb-6\">");
    fact(h, T(ctx, "rent_summary.property"), d.PropertyAddress);
    fact(h, T(ctx, "rent_summary.tenants"), d.AllTenantNames);
    // A tenancy without an end date reads as running to the present.
    fact(h, T(ctx, "rent_summary.tenancy_period"),
         fmtDate(d.StartDate) + " - " + (d.EndDate ? fmtDate(*d.EndDate) : T(ctx, "rent_summary.present")));
    fact(h, T(ctx, "rent_summary.rent"),
         fmtRentDisplayI18n(ctx, d.WeeklyRentCents, d.RentCentsPerPeriod, d.PaymentFrequency));
    h.Markup("</dl>");

    // Without periods the four figures are left out together with the table, whatever Stats holds.
    if (d.Periods.empty()) {
      h.Markup("<p class=\"text-sm text-gray-600\">").Text(T(ctx, "rent_summary.no_periods")).Markup("</p>");
    } else {
      const auto& s = d.Stats;
      h.Markup("<div class=\"grid grid-cols-2 md:grid-cols-4 gap-4 mb-6\">");
      // A total of zero or below is shown as a green zero, so a negative total such as -5000 cents
      // is not printed as negative arrears. From one cent up the real amount appears in red.
      if (s.TotalArrearsCents <= 0)
        rentSummaryTile(h, model::FormatMoneyCents(0), "text-green-700", T(ctx, "rent_summary.total_arrears"));
      else rentSummaryTile(h, centsToNZD(s.TotalArrearsCents), "text-red-700", T(ctx, "rent_summary.total_arrears"));
      // Days follow the same rule as the total: zero or below becomes a green 0.
      if (s.DaysInArrears <= 0) rentSummaryTile(h, "0", "text-green-700", T(ctx, "rent_summary.days_in_arrears"));
      else rentSummaryTile(h, std::to_string(s.DaysInArrears), "text-red-700", T(ctx, "rent_summary.days_in_arrears"));
      rentSummaryTile(h, pctOnTimeStr(s), "text-gray-900", T(ctx, "rent_summary.paid_on_time"));
      rentSummaryTile(h, avgDaysLateStr(s), "text-gray-900", T(ctx, "rent_summary.avg_days_late"));
      // The wide table scrolls sideways inside this box, and tabindex lets keyboard users focus
      // the box to scroll it.
      h.Markup("</div><div class=\"overflow-x-auto\" tabindex=\"0\" role=\"region\"")
          .Attr("aria-label", T(ctx, "rent_summary.col_due_date"))
          .Markup(
              "><table id=\"rent-periods\" class=\"hidden md:table min-w-full "
              "divide-y divide-gray-200\"><thead class=\"bg-gray-50\"><tr>");
      // Each pair is a text key and whether the heading is right-aligned. The order must match the
      // cells written per row: due date, amount, the two from rentPeriodStateCells, then notes.
      // The first pair names its type because the compiler cannot deduce the list's element type
      // from bare braces.
      for (auto [key, right] : {std::pair<const char*, bool>{"rent_summary.col_due_date", false},
                                {"rent_summary.col_amount_due", true},
                                {"rent_summary.col_paid_date", false},
                                {"ll.tenancy.col_days_late", true},
                                {"rent_summary.col_notes", false}})
        h.Markup(right ? "<th scope=\"col\" class=\"px-3 py-2 text-right text-xs font-semibold text-gray-600\">"
                       : "<th scope=\"col\" class=\"px-3 py-2 text-left text-xs font-semibold text-gray-600\">")
            .Text(T(ctx, key))
            .Markup("</th>");
      h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-100\">");
      for (const auto& p : d.Periods) {
        h.Markup("<tr").Attr("class", periodRowClass(p)).Markup("><td class=\"px-3 py-2 text-sm\">");
        h.Text(fmtDate(p.DueDate)).Markup("</td><td class=\"px-3 py-2 text-sm text-right\">");
        h.Text(centsToNZD(p.DueAmountCents)).Markup("</td>");
        // Supplies the third and fourth cells of the row.
        rentPeriodStateCells(h, ctx, p);
        h.Markup("<td class=\"px-3 py-2 text-sm text-gray-600 max-w-xs truncate\">").Text(p.Notes).Markup("</td></tr>");
      }
      // Every period is written twice, as a table row and as a card, and the md breakpoint classes
      // show one of the two. A change to what a period shows usually belongs in both.
      h.Markup("</tbody></table></div><ul id=\"rent-period-cards\" class=\"md:hidden space-y-2\">");
      for (const auto& p : d.Periods) periodCard(h, ctx, p);
      h.Markup("</ul>");
    }
    // This line is hidden on screen and appears on paper only, where it names the site the summary
    // came from.
    h.Markup("<p class=\"hidden print:block mt-6 text-xs text-gray-600\">Generated by ");
    h.Text(mainSiteURL(ctx, "/")).Markup("</p></div>");
  });
}

}  // namespace html
