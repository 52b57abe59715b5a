// The reports area's pages.
#include "templates/money/reports.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "templates/components.h"
#include "templates/display.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/money/accounting.h"
#include "templates/shell_parts.h"

namespace html {
namespace {

// The padding matches the px-3 py-2 of the body cells in the pages below, so a heading stays lined
// up with its column; change both together.
constexpr const char* kTh = "px-3 py-2 font-medium";
constexpr const char* kThRight = "px-3 py-2 text-right font-medium";

// Opens a scrolling wrapper, a table and its tbody and leaves all three open: the caller writes
// the rows and then the closing tags, with a tfoot between them if it has one. Each pair is a
// translation key and whether the column is right-aligned. The order of the pairs must be the
// order of the cells in the caller's rows, as nothing ties the two together.
void head(Html& h, const http::RequestContext& ctx, std::initializer_list<std::pair<const char*, bool>> cols) {
  h.Markup(
      "<div class=\"overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full text-sm\"><thead><tr class=\"border-b border-gray-200 "
      "text-left text-gray-600\">");
  for (const auto& [key, right] : cols)
    h.Markup("<th scope=\"col\"").Attr("class", right ? kThRight : kTh).Markup(">").Text(T(ctx, key)).Markup("</th>");
  h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-100\">");
}

// Stands in a cell whose figure is zero or absent, so that it doesn't read as a real amount.
void muted(Html& h) { h.Markup("<span class=\"text-gray-600\">-</span>"); }

// "single_family" / "residential house" -> "Single_family" / "Residential House": first letters of words in capitals.
std::string titleWords(const std::string& s) {
  std::string out = s;
  bool start = true;
  for (char& c : out) {
    // Only the ASCII letters a to z change, so bytes of accented letters pass through untouched. A
    // capital already in the text stays as it is.
    if (start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Only a space starts a new word. An underscore doesn't, which is why "single_family" gets one
    // capital and "residential house" gets two.
    start = c == ' ';
  }
  return out;
}

}  // namespace

// Each report page calls this first inside its App body with its own key. The key is compared with
// Tab::key, not with the path, so an unknown key leaves every tab unmarked.
void reportsNav(Html& h, const http::RequestContext& ctx, std::string_view active) {
  // The members are views on string literals, which live as long as the program, so nothing is
  // copied.
  struct Tab {
    std::string_view key, label, tip, path;
  };
  const Tab tabs[] = {
      {"pl", "ll.reports.pl_tab", "ll.reports.pl_tip", "/app/reports"},
      {"property", "ll.reports.property_tab", "ll.reports.property_tip", "/app/reports/property"},
      {"tenancy", "ll.reports.tenancy_tab", "ll.reports.tenancy_tip", "/app/reports/tenancy"},
      {"market-rent", "ll.reports.market_tab", "ll.reports.market_tip", "/app/reports/market-rent"},
  };
  // Hidden in print, so a printed report starts at its figures and not at the tabs.
  h.Markup("<div class=\"mb-4 print:hidden\">");
  PageHeader(h, T(ctx, "ll.reports.title"), [&](Html& h) { HelpVideoButton(h, ctx, "reports"); });
  h.Markup("<nav class=\"mt-3 flex gap-1 overflow-x-auto border-b border-gray-200\"")
      .Attr("aria-label", T(ctx, "ll.reports.title"))
      .Markup(">");
  for (const Tab& t : tabs) {
    if (!routeExists(ctx, t.path)) continue;  // a page not yet served gets no tab
    reportTabTip(h, t.path, T(ctx, t.label), T(ctx, t.tip), t.key == active);
  }
  h.Markup("</nav></div>");
}

// The value is already a percentage, not a fraction: 5.2 gives "5.20%", while 0.052 would give
// "0.05%".
std::string fmtPct(double v) { return fmt::format("{:.2f}%", v); }

void collectionRate(Html& h, std::int64_t received, std::int64_t expected) {
  // Guards the division below: a tenancy with nothing expected yet has no rate, so it gets the
  // dash.
  if (expected <= 0) return muted(h);
  // Multiplying before dividing keeps the percentage in whole numbers; the other way round,
  // anything under full payment would come out as 0. Division drops the remainder: 99950 received
  // of 100000 is 99, so it stays amber, and only full payment reaches the green 100. More than was
  // expected goes above 100, as 110000 of 100000 gives 110.
  const std::int64_t rate = received * 100 / expected;
  const char* cls = rate >= 100  ? "font-semibold text-green-700"
                    : rate >= 90 ? "font-semibold text-amber-700"
                                 : "font-semibold text-red-700";
  h.Markup("<span")
      .Attr("class", cls)
      .Markup(" data-testid=\"collection-rate\">")
      .Text(std::to_string(rate) + "%")
      .Markup("</span>");
}

// The colour follows the sign of the cents themselves: -1 is already red, and a net of exactly 0
// is green.
void plNet(Html& h, std::int64_t cents) {
  h.Markup("<span")
      .Attr("class", cents < 0 ? "text-red-700" : "text-green-700")
      .Markup(">")
      .Text(centsToNZD(cents))
      .Markup("</span>");
}

// 2025 gives 2025, 2024, 2023, 2022, 2021, the order in which the year list offers them.
std::vector<int> reportYears(int current) { return {current, current - 1, current - 2, current - 3, current - 4}; }

// The page goes from tabs to year form to figures. The empty optional is dealt with before the
// first use of report->, so code that reads the report has to stay below that check.
void ReportsPage(Html& h, const http::RequestContext& ctx, const TaxYearLabel& year, const std::vector<int>& years,
                 const std::optional<PLReport>& report, const ListPageView& view) {
  const std::string title = T(ctx, "ll.reports.title") + " - " + T(ctx, "ll.reports.pl_tab");
  App(h, ctx, {.title = title, .active = "reports"}, [&](Html& h) {
    reportsNav(h, ctx, "pl");
    // A plain GET form: the chosen year travels in the address, so a report can be bookmarked or
    // reloaded, and it is sent by the button without any script.
    h.Markup(
         "<form method=\"GET\" action=\"/app/reports\" class=\"flex items-center gap-2 print:hidden\">"
         "<label for=\"year\" class=\"sr-only\">")
        .Text(T(ctx, "ll.pnl.tax_year_label"))
        .Markup(
            "</label><select id=\"year\" name=\"year\" class=\"rounded-lg border border-gray-300 px-3 py-2 text-sm\">");
    for (int y : years) {
      h.Markup("<option").Attr("value", std::to_string(y));
      // The year shown has to be among `years`; otherwise no option is marked and the browser
      // displays the first one, whatever the figures below belong to.
      if (y == year.Year) h.Markup(" selected");
      h.Markup(">").Text(std::to_string(y)).Markup("</option>");
    }
    h.Markup(
         "</select><button type=\"submit\" class=\"rounded-lg bg-indigo-600 px-3 py-2 text-sm font-medium text-white "
         "hover:bg-indigo-700\">")
        .Text(T(ctx, "ll.reports.go"))
        .Markup("</button></form><p class=\"mt-2 text-sm text-gray-600\" data-testid=\"reports-tax-year\">")
        .Text(taxYearRange(ctx, year))
        .Markup("</p><div class=\"mt-4 space-y-4\">");
    // The year form is already written at this point, so a year without rows still lets the reader
    // pick another.
    if (!report) {
      Card(h, [&](Html& h) { EmptyState(h, T(ctx, "ll.reports.no_income_data")); });
      // Closes the space-y-4 block opened after the form. The return leaves only this lambda, so
      // each way out of it has to close that block itself.
      h.Markup("</div>");
      return;
    }
    // The leading space separates the year from the translated label, as each tile's caption is
    // the label followed by this string.
    const std::string y = " " + std::to_string(year.Year);
    h.Markup("<div class=\"grid grid-cols-1 gap-4 sm:grid-cols-3\">");
    const auto tile = [&](std::string_view key, std::int64_t cents, std::string_view id) {
      h.Markup("<div class=\"rounded-lg border border-gray-200 bg-white p-4\"><p class=\"text-sm text-gray-600\">")
          .Text(T(ctx, key) + y)
          .Markup("</p><p class=\"mt-1 text-2xl font-bold text-gray-900\"")
          .Attr("data-testid", id)
          .Markup(">")
          .Text(centsToNZD(cents))
          .Markup("</p></div>");
    };
    tile("ll.reports.total_income", report->TotalIncomeCents, "reports-income");
    tile("ll.reports.total_expenses", report->TotalExpenseCents, "reports-expenses");
    // Net is worked out from the year's totals. Adding up report->Rows would be wrong as soon as
    // the rows are split over pages, because Rows may then hold just one of them.
    tile("ll.reports.net", report->TotalIncomeCents - report->TotalExpenseCents, "reports-net");
    h.Markup("</div>");
    Card(h, [&](Html& h) {
      head(h, ctx,
           {{"ll.reports.col_property", false},
            {"ll.reports.col_month", false},
            {"ll.reports.col_income", true},
            {"ll.reports.col_expenses", true},
            {"ll.reports.col_net", true},
            {"ll.reports.col_receipts", true}});
      // One row for each property and month, in the order the caller gave; nothing is sorted or
      // merged here.
      for (const PLRow& r : report->Rows) {
        h.Markup("<tr data-testid=\"reports-row\"><td class=\"px-3 py-2 text-gray-900\">")
            .Text(r.AddressLine1)
            .Markup("</td><td class=\"px-3 py-2\">")
            .Text(r.Month)
            .Markup("</td><td class=\"px-3 py-2 text-right\">")
            .Text(centsToNZD(r.IncomeCents))
            .Markup("</td><td class=\"px-3 py-2 text-right\">");
        if (r.ExpenseCents > 0) h.Text(centsToNZD(r.ExpenseCents));
        else muted(h);
        h.Markup("</td><td class=\"px-3 py-2 text-right\">");
        // The net of this row alone: 200000 income less 50000 expenses shows 150000 cents in
        // green.
        plNet(h, r.IncomeCents - r.ExpenseCents);
        h.Markup("</td><td class=\"px-3 py-2 text-right\">").Text(std::to_string(r.Payments)).Markup("</td></tr>");
      }
      // The foot has six cells like the head, with month and receipts left blank, so that the
      // totals fall under their own columns. A column added to the head needs a cell here too.
      h.Markup(
           "</tbody><tfoot><tr class=\"border-t border-gray-300 font-semibold text-gray-900\"><td class=\"px-3 py-2\">")
          .Text(T(ctx, "ll.reports.total"))
          .Markup("</td><td></td><td class=\"px-3 py-2 text-right\">")
          .Text(centsToNZD(report->TotalIncomeCents))
          .Markup("</td><td class=\"px-3 py-2 text-right\">")
          .Text(centsToNZD(report->TotalExpenseCents))
          .Markup("</td><td class=\"px-3 py-2 text-right\">");
      plNet(h, report->TotalIncomeCents - report->TotalExpenseCents);
      h.Markup("</td><td></td></tr></tfoot></table></div>");
      // A single page needs no links. The pager gets the number of rows on this page, while `view`
      // holds the position among the pages.
      if (view.Pages > 1) ListPager(h, ctx, view, report->Rows.size(), "reports-count");
    });
    h.Markup("</div>");
  });
}

void PropertyReportPage(Html& h, const http::RequestContext& ctx, const std::vector<PropertyReportRow>& rows,
                        const ListPageView& view) {
  const std::string title = T(ctx, "ll.reports.title") + " - " + T(ctx, "ll.reports.property_tab");
  App(h, ctx, {.title = title, .active = "reports"}, [&](Html& h) {
    reportsNav(h, ctx, "property");
    // Without rows the card holds only the message, with no table head and no pager.
    if (rows.empty()) return Card(h, [&](Html& h) { EmptyState(h, T(ctx, "ll.reports.no_properties")); });
    Card(h, [&](Html& h) {
      head(h, ctx,
           {{"ll.reports.col_property", false},
            {"ll.reports.col_current_rent", true},
            {"ll.reports.col_all_time", true},
            {"ll.reports.col_ytd", true},
            {"ll.reports.col_est_value", true},
            {"ll.reports.col_gross_yield", true}});
      for (const auto& r : rows) {
        h.Markup("<tr data-testid=\"property-report-row\"><td class=\"px-3 py-2\"><p class=\"text-gray-900\">")
            .Text(r.Address)
            .Markup("</p><p class=\"text-xs text-gray-600\">")
            .Text(titleWords(r.PropertyType))
            .Markup("</p></td><td class=\"px-3 py-2 text-right\">");
        // Either figure is enough to show a rent. A property with 50000 a week and no amount per
        // period recorded still gets a text, and the dash appears only when neither is above zero.
        if (r.CurrentWeeklyRentCents > 0 || r.CurrentRentCentsPerPeriod > 0)
          h.Text(fmtRentDisplayI18n(ctx, r.CurrentWeeklyRentCents, r.CurrentRentCentsPerPeriod,
                                    r.CurrentPaymentFrequency));
        else muted(h);
        h.Markup("</td><td class=\"px-3 py-2 text-right\">")
            .Text(centsToNZD(r.RentReceivedCents))
            .Markup("</td><td class=\"px-3 py-2 text-right\">")
            .Text(centsToNZD(r.RentYTDCents))
            .Markup("</td><td class=\"px-3 py-2 text-right\">");
        // Zero is the field's default, so it is shown as no estimate and not as a property worth
        // nothing.
        if (r.EstimatedValueCents > 0) h.Text(centsToNZD(r.EstimatedValueCents));
        else muted(h);
        h.Markup("</td><td class=\"px-3 py-2 text-right\">");
        // The test is whether the optional holds a value, not whether it is above zero: a yield of
        // 0.0 prints "0.00%", and only an absent one gets the dash.
        if (r.GrossYieldPct)
          h.Markup("<span class=\"font-semibold text-indigo-700\">").Text(fmtPct(*r.GrossYieldPct)).Markup("</span>");
        else muted(h);
        h.Markup("</td></tr>");
      }
      h.Markup("</tbody></table></div>");
      if (view.Pages > 1) ListPager(h, ctx, view, rows.size(), "property-report-count");
    });
  });
}

void TenancyReportPage(Html& h, const http::RequestContext& ctx, const std::vector<TenancyReportRow>& rows,
                       const ListPageView& view) {
  const std::string title = T(ctx, "ll.reports.title") + " - " + T(ctx, "ll.reports.tenancy_tab");
  App(h, ctx, {.title = title, .active = "reports"}, [&](Html& h) {
    reportsNav(h, ctx, "tenancy");
    if (rows.empty()) return Card(h, [&](Html& h) { EmptyState(h, T(ctx, "ll.reports.no_tenancies")); });
    Card(h, [&](Html& h) {
      head(h, ctx,
           {{"ll.reports.col_property", false},
            {"ll.reports.col_tenant", false},
            {"ll.reports.col_period", false},
            {"ll.reports.col_rent_expected", true},
            {"ll.reports.col_rent_received", true},
            {"ll.reports.col_num_receipts", true},
            {"ll.reports.col_collected", true}});
      for (const auto& r : rows) {
        h.Markup("<tr data-testid=\"tenancy-report-row\"><td class=\"px-3 py-2 text-gray-900\">")
            .Text(r.PropertyAddress)
            .Markup("</td><td class=\"px-3 py-2\">")
            .Text(r.TenantName)
            .Markup("</td><td class=\"px-3 py-2 whitespace-nowrap\">")
            .Text(fmtDate(r.StartDate) + " - ");
        // An empty end date means the tenancy is still running, so the range ends in the word for
        // active where the second date would be.
        if (!r.EndDate.empty()) h.Text(fmtDate(r.EndDate));
        else h.Markup("<span class=\"text-green-700\">").Text(T(ctx, "misc.active")).Markup("</span>");
        h.Markup("</td><td class=\"px-3 py-2 text-right\">")
            .Text(centsToNZD(r.RentExpectedCents))
            .Markup("</td><td class=\"px-3 py-2 text-right\">")
            .Text(centsToNZD(r.RentReceivedCents))
            .Markup("</td><td class=\"px-3 py-2 text-right\">")
            .Text(std::to_string(r.PaymentCount))
            .Markup("</td><td class=\"px-3 py-2 text-right\">");
        // Received comes first and expected second. Both are cents of the same type, so swapping
        // them would compile and turn 90000 of 100000 from 90% into 111%.
        collectionRate(h, r.RentReceivedCents, r.RentExpectedCents);
        h.Markup("</td></tr>");
      }
      h.Markup("</tbody></table></div>");
      // Drawn inside the card but after the wrapper is closed, so the page links don't scroll
      // sideways with the table.
      if (view.Pages > 1) ListPager(h, ctx, view, rows.size(), "tenancy-report-count");
    });
  });
}

}  // namespace html
