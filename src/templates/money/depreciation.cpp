// The depreciation schedule and land-tax pages.
#include "templates/money/depreciation.h"

#include <fmt/format.h>

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Renders two pages for one property as HTML: a depreciation schedule for a chosen tax year and a
// land-tax record with an estimate. Both page functions take a filled data struct, open the app
// layout, and draw the header, the tab bar and the error box before their cards. Amounts arrive in
// cents and are printed as given; totals, deductions and estimates are not worked out here.
// Changes leave the pages as POST forms carrying a CSRF field, while the year and state pickers
// are GET forms that ask for the same page with another choice.
constexpr std::string_view kInput =
    "w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";
constexpr std::string_view kPrimary =
    "inline-flex items-center gap-1 rounded-lg bg-indigo-600 px-4 py-2 text-sm font-medium text-white "
    "hover:bg-indigo-700";
constexpr std::string_view kSummary = "cursor-pointer text-sm font-medium text-indigo-700 hover:underline";
constexpr std::string_view kLabel = "block text-sm font-semibold text-gray-700 mb-1";

// The root of this property's URLs; callers add a path that starts with a slash.
std::string base(std::string_view id) { return "/app/properties/" + std::string(id); }

void header(Html& h, const http::RequestContext& ctx, std::string_view title, std::string_view propID,
            std::string_view address) {
  PageHeader(h, title, [&](Html& h) {
    h.Markup("<a data-smart-back class=\"text-sm text-indigo-700 hover:underline\"")
        .URLAttr("href", base(propID) + "/summary")
        .Markup(">")
        .Text(T(ctx, "ll.props.back_to_property"))
        .Markup("</a>");
  });
  h.Markup("<p class=\"text-sm text-gray-600\">").Text(address).Markup("</p>");
}

void errorBox(Html& h, std::string_view msg) {
  // With no message nothing is written, so both pages can call this unconditionally.
  if (msg.empty()) return;
  h.Markup("<div role=\"alert\" class=\"rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800\">")
      .Text(msg)
      .Markup("</div>");
}

// A labelled input in a form grid.
void field(Html& h, std::string_view label, std::string_view type, std::string_view name, std::string_view value,
           std::string_view placeholder, std::string_view extra, std::string_view note = {}) {
  // name does three jobs: the label's for, the input's id and the submitted field name. It must
  // therefore be unique on the page, or the label could point at another input.
  h.Markup("<div><label").Attr("for", name).Attr("class", kLabel).Markup(">").Text(label).Markup("</label>");
  h.Markup("<input").Attr("type", type).Attr("id", name).Attr("name", name);
  if (!value.empty()) h.Attr("value", value);
  if (!placeholder.empty()) h.Attr("placeholder", placeholder);
  // extra goes out through Markup, as tags do, so it has to be finished attribute text. The
  // callers here pass literals; text from a user belongs in value.
  if (!extra.empty()) h.Markup(" ").Markup(extra);
  h.Attr("class", kInput).Markup(">");
  if (!note.empty()) h.Markup("<p class=\"mt-1 text-xs text-gray-600\">").Text(note).Markup("</p>");
  h.Markup("</div>");
}

// A number input takes a bare decimal, without currency sign or thousands separators, and browsers
// blank a value they can't parse. 1234567 cents gives "12345.67" and 5 cents gives "0.05", the 02d
// keeping the leading zero of the cents.
std::string dollarsInput(std::int64_t cents) { return fmt::format("{}.{:02d}", cents / 100, cents % 100); }

// "1 Jul 2024".
std::string julyFirst(int year) { return fmt::format("1 Jul {}", year); }

// Writes one row per asset in the order given, then a footer with TotalDiv40Cents. That total is
// taken from the data and not summed from the rows, so whoever fills the struct must keep the two
// in step.
void assetTable(Html& h, const http::RequestContext& ctx, const DepreciationData& d) {
  h.Markup(
      "<div class=\"overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full divide-y divide-gray-200 text-sm\"><thead "
      "class=\"bg-gray-50\"><tr>");
  for (auto [key, align] :
       {std::pair{"ll.depr.col_asset", "text-left"}, std::pair{"ll.depr.col_purchased", "text-left"},
        std::pair{"ll.depr.col_cost", "text-right"}, std::pair{"ll.depr.col_life", "text-center"},
        std::pair{"ll.depr.col_method", "text-center"}, std::pair{"ll.depr.col_fy_deduction", "text-right"}})
    h.Markup("<th scope=\"col\" class=\"px-3 py-2 font-semibold text-gray-700 ")
        .Markup(align)
        .Markup("\">")
        .Text(T(ctx, key))
        .Markup("</th>");
  h.Markup("<th scope=\"col\" class=\"px-3 py-2 print:hidden\"><span class=\"sr-only\">")
      .Text(T(ctx, "btn.delete"))
      .Markup("</span></th></tr></thead><tbody class=\"divide-y divide-gray-100\">");
  for (const auto& a : d.Assets) {
    h.Markup("<tr><td class=\"px-3 py-2 text-gray-900\">").Text(a.Name);
    // The badge depends on a disposal date being present, not on its value; the date itself is not
    // shown. A disposed asset keeps its row and its deduction cell.
    if (a.DisposedDate)
      h.Markup(" <span class=\"text-xs text-red-700\">(").Text(T(ctx, "ll.depr.disposed")).Markup(")</span>");
    if (a.IsNewAsset)
      h.Markup(" <span class=\"text-xs text-green-700\">(").Text(T(ctx, "ll.depr.new_asset_badge")).Markup(")</span>");
    h.Markup("</td><td class=\"px-3 py-2 text-gray-700\">").Text(fmtDate(a.PurchaseDate));
    h.Markup("</td><td class=\"px-3 py-2 text-right\">").Text(centsToNZD(a.CostCents));
    h.Markup("</td><td class=\"px-3 py-2 text-center\">").Text(std::to_string(a.EffectiveLifeYrs));
    h.Markup("</td><td class=\"px-3 py-2 text-center\">").Text(a.Method);
    h.Markup("</td><td class=\"px-3 py-2 text-right font-medium\">").Text(centsToNZD(a.AnnualDeduction));
    // Deleting changes data, so it is a POST form of its own in the row, with the asset's ID in
    // the path. data-confirm holds the question to put to the user. The column is hidden in print
    // in heading, row and footer alike, which keeps the printed columns aligned.
    h.Markup("</td><td class=\"px-3 py-2 text-right print:hidden\"><form method=\"POST\"")
        .URLAttr("action", base(d.PropertyID) + "/depreciation/assets/" + a.ID + "/delete")
        .Attr("data-confirm", T(ctx, "ll.depreciation.confirm_delete"))
        .Markup(">");
    CSRFField(h, ctx);
    h.Markup("<button type=\"submit\" class=\"rounded px-2 py-1 text-xs font-medium text-red-700 hover:bg-red-50\">")
        .Text(T(ctx, "btn.delete"))
        .Markup("</button></form></td></tr>");
  }
  // The label spans the first five of seven columns: 5, plus 1 for the total, plus 1 empty cell
  // under the delete buttons. A column added to the heading has to change this colspan too, or the
  // total slips out from under the deductions.
  h.Markup("</tbody><tfoot><tr><td colspan=\"5\" class=\"px-3 py-2 text-right font-semibold text-gray-700\">")
      .Text(T(ctx, "ll.depr.total_div40"))
      .Markup("</td><td class=\"px-3 py-2 text-right font-semibold\">")
      .Text(centsToNZD(d.TotalDiv40Cents))
      .Markup("</td><td class=\"print:hidden\"></td></tr></tfoot></table></div>");
}

void addAssetForm(Html& h, const http::RequestContext& ctx, const DepreciationData& d) {
  h.Markup("<details class=\"mt-4 print:hidden\"><summary").Attr("class", kSummary).Markup(">");
  h.Text(T(ctx, "ll.depr.add_asset"))
      .Markup("</summary><form method=\"POST\" class=\"mt-3 grid grid-cols-1 gap-4 sm:grid-cols-2\"");
  h.URLAttr("action", base(d.PropertyID) + "/depreciation/assets").Markup(">");
  CSRFField(h, ctx);
  field(h, T(ctx, "ll.depr.lbl_asset_name"), "text", "name", "", T(ctx, "ll.depreciation.placeholder_asset"),
        "required");
  field(h, T(ctx, "ll.depr.lbl_purchase_date"), "date", "purchase_date", "", "", "required");
  // Cost is typed in dollars; a step of 0.01 lets browsers accept cents, where the default step of
  // 1 would refuse 199.99.
  field(h, T(ctx, "ll.depr.lbl_cost"), "number", "cost", "", T(ctx, "ll.depreciation.placeholder_cost"),
        "required min=\"1\" step=\"0.01\"");
  // Without a step attribute the browser's default of 1 applies, counted from min, so whole years
  // from 1 to 40 pass and 12.5 does not.
  field(h, T(ctx, "ll.depr.lbl_effective_life"), "number", "effective_life", "",
        T(ctx, "ll.depreciation.placeholder_life"), "required min=\"1\" max=\"40\"", T(ctx, "ll.depr.ato_tr_hint"));
  h.Markup("<div><label for=\"method\"").Attr("class", kLabel).Markup(">").Text(T(ctx, "ll.depr.lbl_method"));
  h.Markup("</label><select id=\"method\" name=\"method\"").Attr("class", kInput).Markup(">");
  h.Markup("<option value=\"DV\" selected>").Text(T(ctx, "ll.depr.method_dv")).Markup("</option>");
  h.Markup("<option value=\"PC\">").Text(T(ctx, "ll.depr.method_pc")).Markup("</option></select></div>");
  // The box starts ticked. An unticked checkbox sends no is_new_asset field at all, so its absence
  // is what means no.
  h.Markup(
       "<div class=\"flex items-center gap-2 sm:pt-6\"><input type=\"checkbox\" id=\"is_new_asset\" "
       "name=\"is_new_asset\" checked class=\"h-4 w-4 rounded border-gray-300\"><label for=\"is_new_asset\" "
       "class=\"text-sm text-gray-700\">")
      .Text(T(ctx, "ll.depr.new_asset_label"))
      .Markup("</label></div>");
  h.Markup("<div class=\"sm:col-span-2\"><button type=\"submit\"").Attr("class", kPrimary).Markup(">");
  h.Text(T(ctx, "ll.depr.add_asset_btn")).Markup("</button></div></form></details>");
}

// The data holds at most one capital works entry. When there is one it is summarised first, and
// the form below is filled from it; the same URL takes both a first entry and a later update, and
// no entry ID is sent.
void capitalWorks(Html& h, const http::RequestContext& ctx, const DepreciationData& d) {
  const auto& cw = d.CapitalWorks;
  if (cw) {
    h.Markup("<dl class=\"grid grid-cols-1 gap-3 rounded-lg bg-gray-50 p-4 text-sm sm:grid-cols-2\">");
    auto item = [&](std::string_view key, const std::string& value) {
      h.Markup("<div><dt class=\"text-gray-600\">")
          .Text(T(ctx, key))
          .Markup("</dt><dd class=\"font-medium text-gray-900\">");
      h.Text(value).Markup("</dd></div>");
    };
    item("ll.depr.lbl_description", cw->Description);
    item("ll.depr.lbl_construction_date", fmtDate(cw->ConstructionDate));
    item("ll.depr.lbl_construction_cost", centsToNZD(cw->ConstructionCents));
    item("ll.depr.lbl_rate_annual", fmtRatePct(cw->DeductionRatePct) + " = " + centsToNZD(cw->AnnualDeduction));
    h.Markup("</dl>");
  }
  // With no entry yet the form starts open, being the card's main content; once one exists it
  // starts folded under an update label.
  h.Markup(cw ? "<details class=\"mt-4 print:hidden\">" : "<details open class=\"mt-4 print:hidden\">");
  h.Markup("<summary").Attr("class", kSummary).Markup(">").Text(T(ctx, cw ? "ll.depr.update_cw" : "ll.depr.add_cw"));
  h.Markup("</summary><form method=\"POST\" class=\"mt-3 grid grid-cols-1 gap-4 sm:grid-cols-2\"");
  h.URLAttr("action", base(d.PropertyID) + "/depreciation/capital-works").Markup(">");
  CSRFField(h, ctx);
  // The conditional yields a temporary std::string, and field takes a view of it. That holds
  // because the temporary lives until the full expression ends; field must not keep the view.
  field(h, T(ctx, "ll.depr.lbl_description"), "text", "description", cw ? cw->Description : "",
        T(ctx, "ll.depreciation.placeholder_cw_desc"), "");
  field(h, T(ctx, "ll.depr.lbl_construction_date"), "date", "construction_date", cw ? cw->ConstructionDate : "", "",
        "required");
  // The stored cents go back into the input through dollarsInput, not centsToNZD, so that it gets
  // a bare number: 25000000 cents becomes "250000.00".
  field(h, T(ctx, "ll.depr.lbl_construction_cost_input"), "number", "construction_cost",
        cw ? dollarsInput(cw->ConstructionCents) : "", T(ctx, "ll.depreciation.placeholder_cw_cost"),
        "required min=\"1\" step=\"0.01\"");
  h.Markup("<div><label for=\"deduction_rate\"")
      .Attr("class", kLabel)
      .Markup(">")
      .Text(T(ctx, "ll.depr.lbl_deduction_rate"));
  h.Markup("</label><select id=\"deduction_rate\" name=\"deduction_rate\"").Attr("class", kInput).Markup(">");
  // Exact comparison of doubles works here because 2.5 and 4 have exact binary forms. The whole
  // "no entry, or rate 2.5" test comes before the question mark, so a blank form starts on 2.50;
  // the other option is marked just for a stored 4.
  h.Markup(!cw || cw->DeductionRatePct == 2.5 ? "<option value=\"2.50\" selected>" : "<option value=\"2.50\">");
  h.Text(T(ctx, "ll.depr.rate_standard")).Markup("</option>");
  h.Markup(cw && cw->DeductionRatePct == 4 ? "<option value=\"4.00\" selected>" : "<option value=\"4.00\">");
  h.Text(T(ctx, "ll.depr.rate_short_term")).Markup("</option></select></div>");
  h.Markup("<div class=\"sm:col-span-2\"><button type=\"submit\"").Attr("class", kPrimary).Markup(">");
  h.Text(T(ctx, "ll.depr.save_cw")).Markup("</button></div></form></details>");
}

void tile(Html& h, const http::RequestContext& ctx, std::string_view key, std::int64_t cents, bool highlight) {
  h.Markup(highlight ? "<div class=\"rounded-lg bg-indigo-50 p-4\">" : "<div class=\"rounded-lg bg-gray-50 p-4\">");
  h.Markup("<p class=\"text-xs text-gray-700\">").Text(T(ctx, key)).Markup("</p>");
  h.Markup("<p class=\"text-2xl font-bold text-gray-900\">").Text(centsToNZD(cents)).Markup("</p></div>");
}

}  // namespace

// The first two digits of the ending year are dropped, so 2000 gives "1999-00". The length test
// keeps a year of one or two digits whole, 99 giving "98-99": substr(2) would leave nothing of two
// digits and throws on one.
std::string taxYearLabel(int year) {
  const std::string y = std::to_string(year);
  return std::to_string(year - 1) + "-" + (y.size() > 2 ? y.substr(2) : y);
}

std::string fmtRatePct(double pct) { return fmt::format("{:.2f}%", pct); }

// Each tab word serves both as the last part of the page's URL and as the value matched against
// active, so renaming a route means changing the word its page passes too. An active value that
// matches neither leaves both tabs plain.
void depreciationNav(Html& h, const http::RequestContext& ctx, std::string_view propID, std::string_view active) {
  h.Markup("<nav class=\"flex gap-4 overflow-x-auto border-b border-gray-200 print:hidden\" aria-label=\"")
      .Text(T(ctx, "ll.depr.nav_label"))
      .Markup("\">");
  for (auto [tab, key] :
       {std::pair{"depreciation", "ll.depr.nav_depreciation"}, std::pair{"land-tax", "ll.depr.nav_land_tax"}}) {
    const bool on = active == tab;
    h.Markup("<a").URLAttr("href", base(propID) + "/" + tab);
    h.Attr("class", on ? "whitespace-nowrap border-b-2 border-indigo-600 px-1 pb-2 text-sm font-medium text-indigo-700"
                       : "whitespace-nowrap border-b-2 border-transparent px-1 pb-2 text-sm font-medium text-gray-600 "
                         "hover:border-gray-300 hover:text-gray-800");
    if (on) h.Markup(" aria-current=\"page\"");
    h.Markup(">").Text(T(ctx, key)).Markup("</a>");
  }
  h.Markup("</nav>");
}

// The order of the calls is the order on the page: year picker, totals, assets with their form,
// capital works, disclaimer. The div opened after the header closes at the end of the callback, so
// a new section belongs between the two to share its width and spacing.
void DepreciationPage(Html& h, const http::RequestContext& ctx, const DepreciationData& d) {
  App(h, ctx, {.title = Tf(ctx, "ll.depr.app_title", d.PropertyAddress), .active = "properties", .flash = d.Flash},
      [&](Html& h) {
        header(h, ctx, T(ctx, "ll.depr.schedule_title"), d.PropertyID, d.PropertyAddress);
        h.Markup("<div class=\"mx-auto mt-4 max-w-5xl space-y-4\">");
        depreciationNav(h, ctx, d.PropertyID, "depreciation");
        errorBox(h, d.ErrMsg);
        // GET puts the year in the URL, so a chosen year can be bookmarked and no CSRF field is
        // needed. There is no submit button; data-change on the select asks for submission on
        // change. Unlike the tab bar, this form is printed, which keeps the year on a paper copy.
        h.Markup("<form method=\"GET\" class=\"flex flex-wrap items-center gap-2 text-sm\"")
            .URLAttr("action", base(d.PropertyID) + "/depreciation")
            .Markup("><label for=\"year\" class=\"font-semibold text-gray-700\">")
            .Text(T(ctx, "ll.depr.tax_year_label"))
            .Markup(
                "</label><select id=\"year\" name=\"year\" data-change=\"submit-on-change\" class=\"rounded-lg border "
                "border-gray-300 px-3 py-1.5 text-sm\">");
        // Four choices around the year shown: for 2026 they run from "2023-24" to "2026-27". The
        // window follows the chosen year, so years further away are reached by choosing
        // repeatedly.
        for (int y = d.TaxYear - 2; y <= d.TaxYear + 1; ++y) {
          h.Markup("<option").Attr("value", std::to_string(y));
          if (y == d.TaxYear) h.Markup(" selected");
          h.Markup(">").Text(taxYearLabel(y)).Markup("</option>");
        }
        h.Markup("</select><span class=\"text-gray-600\">(")
            .Text(julyFirst(d.TaxYear - 1) + " - 30 Jun " + std::to_string(d.TaxYear))
            .Markup(")</span></form>");

        Card(h, [&](Html& h) {
          h.Markup("<div class=\"p-4\"><h2 class=\"mb-3 text-base font-semibold text-gray-900\">")
              .Text(Tf(ctx, "ll.depr.deduction_summary", taxYearLabel(d.TaxYear)))
              .Markup("</h2><div class=\"grid grid-cols-1 gap-3 sm:grid-cols-3\">");
          tile(h, ctx, "ll.depr.div40_short", d.TotalDiv40Cents, false);
          tile(h, ctx, "ll.depr.div43_short", d.TotalDiv43Cents, false);
          tile(h, ctx, "ll.depr.total_annual_deduction", d.TotalDeduction, true);
          h.Markup("</div></div>");
        });

        Card(h, [&](Html& h) {
          h.Markup("<div class=\"p-4\"><h2 class=\"text-base font-semibold text-gray-900\">")
              .Text(T(ctx, "ll.depr.div40_heading"))
              .Markup("</h2><p class=\"mb-3 text-sm text-gray-600\">")
              .Text(T(ctx, "ll.depr.div40_desc"))
              .Markup("</p>");
          // With no assets a sentence replaces the whole table, footer included. The add form
          // comes after either branch, so the first asset can be entered from the empty state.
          if (d.Assets.empty())
            h.Markup("<p class=\"py-4 text-center text-sm text-gray-600\">")
                .Text(T(ctx, "ll.depreciation.no_assets"))
                .Markup("</p>");
          else assetTable(h, ctx, d);
          addAssetForm(h, ctx, d);
          h.Markup("</div>");
        });

        Card(h, [&](Html& h) {
          h.Markup("<div class=\"p-4\"><h2 class=\"text-base font-semibold text-gray-900\">")
              .Text(T(ctx, "ll.depr.div43_heading"))
              .Markup("</h2><p class=\"mb-3 text-sm text-gray-600\">")
              .Text(T(ctx, "ll.depr.div43_desc"))
              .Markup("</p>");
          capitalWorks(h, ctx, d);
          h.Markup("</div>");
        });
        h.Markup("<p class=\"text-xs text-gray-600 print:hidden\">")
            .Text(T(ctx, "ll.depreciation.tax_disclaimer"))
            .Markup("</p>");
        h.Markup("</div>");
      });
}

// Follows the layout of DepreciationPage with the other tab active. State drives the picker, the
// estimate's title and the NT note, while the history and its entry form appear whatever state is
// chosen.
void LandTaxPage(Html& h, const http::RequestContext& ctx, const LandTaxData& d) {
  App(h, ctx,
      {.title = Tf(ctx, "ll.depr.land_tax_app_title", d.PropertyAddress), .active = "properties", .flash = d.Flash},
      [&](Html& h) {
        header(h, ctx, T(ctx, "ll.depr.land_tax_title"), d.PropertyID, d.PropertyAddress);
        h.Markup("<div class=\"mx-auto mt-4 max-w-5xl space-y-4\">");
        depreciationNav(h, ctx, d.PropertyID, "land-tax");
        errorBox(h, d.ErrMsg);
        h.Markup("<form method=\"GET\" class=\"flex flex-wrap items-center gap-2 text-sm print:hidden\"")
            .URLAttr("action", base(d.PropertyID) + "/land-tax")
            .Markup("><label for=\"state\" class=\"font-semibold text-gray-700\">")
            .Text(T(ctx, "ll.depr.state_label"))
            .Markup(
                "</label><select id=\"state\" name=\"state\" data-change=\"submit-on-change\" class=\"rounded-lg border "
                "border-gray-300 px-3 py-1.5 text-sm\"><option value=\"\">")
            .Text(T(ctx, "ll.depr.select_state"))
            .Markup("</option>");
        // State arrives as sent, so it may be empty or no known code; then no option is marked and
        // the browser shows the first one, the prompt with an empty value. The match is exact, so
        // "nsw" marks nothing.
        for (const char* s : {"NSW", "VIC", "QLD", "SA", "WA", "TAS", "ACT", "NT"}) {
          h.Markup("<option").Attr("value", s);
          if (d.State == s) h.Markup(" selected");
          h.Markup(">").Text(s).Markup("</option>");
        }
        h.Markup("</select><span class=\"text-gray-600\">").Text(T(ctx, "ll.depr.state_hint")).Markup("</span></form>");

        // Zero stands for no estimate, and the card is left out instead of showing a zero amount.
        if (d.EstimateCents > 0)
          Card(h, [&](Html& h) {
            h.Markup(
                 "<div class=\"flex items-center justify-between gap-4 p-4\"><div><h2 class=\"text-base "
                 "font-semibold text-gray-900\">")
                .Text(Tf(ctx, "ll.depr.estimated_land_tax", d.State))
                .Markup("</h2><p class=\"text-sm text-gray-600\">")
                .Text(T(ctx, "ll.depr.land_tax_estimate_hint"))
                .Markup("</p></div><p class=\"text-2xl font-bold text-gray-900\" data-testid=\"land-tax-estimate\">")
                .Text(centsToNZD(d.EstimateCents))
                .Markup("</p></div>");
          });

        Card(h, [&](Html& h) {
          h.Markup("<div class=\"p-4\"><h2 class=\"mb-3 text-base font-semibold text-gray-900\">")
              .Text(T(ctx, "ll.depr.assessment_history"))
              .Markup("</h2>");
          if (d.Records.empty()) {
            h.Markup("<p class=\"py-2 text-sm text-gray-600\">")
                .Text(T(ctx, "ll.depreciation.no_land_tax"))
                .Markup("</p>");
          } else {
            h.Markup(
                "<div class=\"overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full divide-y divide-gray-200 text-sm\"><thead "
                "class=\"bg-gray-50\"><tr>");
            for (auto [key, align] :
                 {std::pair{"ll.depr.col_year", "text-left"}, std::pair{"ll.depr.col_assessed_land", "text-right"},
                  std::pair{"ll.depr.col_tax_paid", "text-right"}, std::pair{"ll.depr.col_payment_date", "text-left"}})
              h.Markup("<th scope=\"col\" class=\"px-3 py-2 font-semibold text-gray-700 ")
                  .Markup(align)
                  .Markup("\">")
                  .Text(T(ctx, key))
                  .Markup("</th>");
            h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-100\">");
            for (const auto& r : d.Records) {
              h.Markup("<tr><td class=\"px-3 py-2\">").Text(std::to_string(r.AssessmentYear));
              h.Markup("</td><td class=\"px-3 py-2 text-right\">").Text(centsToNZD(r.AssessedLandValueCents));
              h.Markup("</td><td class=\"px-3 py-2 text-right\">");
              // An empty optional means that the tax paid was not entered, and gets a note; a
              // recorded zero is a real figure and prints as an amount.
              if (r.TaxPaidCents) h.Text(centsToNZD(*r.TaxPaidCents));
              else h.Markup("<span class=\"text-gray-600\">").Text(T(ctx, "ll.depr.not_recorded")).Markup("</span>");
              h.Markup("</td><td class=\"px-3 py-2\">")
                  .Text(r.PaymentDate ? fmtDate(*r.PaymentDate) : "")
                  .Markup("</td></tr>");
            }
            h.Markup("</tbody></table></div>");
          }
          h.Markup("<details class=\"mt-4 print:hidden\"><summary").Attr("class", kSummary).Markup(">");
          h.Text(T(ctx, "ll.depr.add_assessment"));
          h.Markup("</summary><form method=\"POST\" class=\"mt-3 grid grid-cols-1 gap-4 sm:grid-cols-2\"");
          h.URLAttr("action", base(d.PropertyID) + "/land-tax").Markup(">");
          CSRFField(h, ctx);
          // Built once for the two labels whose inputs lack the required attribute.
          const std::string optional = " (" + T(ctx, "ll.depr.optional") + ")";
          field(h, T(ctx, "ll.depr.lbl_assessment_year"), "number", "assessment_year", "",
                T(ctx, "ll.depreciation.placeholder_year"), "required min=\"2000\" max=\"2100\"");
          field(h, T(ctx, "ll.depr.lbl_assessed_land"), "number", "assessed_land_value", "",
                T(ctx, "ll.depreciation.placeholder_land_value"), "required min=\"0\" step=\"0.01\"");
          field(h, T(ctx, "ll.depr.lbl_tax_paid") + optional, "number", "tax_paid", "",
                T(ctx, "ll.depreciation.placeholder_tax_paid"), "min=\"0\" step=\"0.01\"");
          field(h, T(ctx, "ll.depr.lbl_payment_date") + optional, "date", "payment_date", "", "", "");
          h.Markup("<div class=\"sm:col-span-2\"><button type=\"submit\"").Attr("class", kPrimary).Markup(">");
          h.Text(T(ctx, "ll.depr.save_assessment")).Markup("</button></div></form></details></div>");
        });
        h.Markup("<div class=\"space-y-1 text-xs text-gray-600 print:hidden\"><p>")
            .Text(T(ctx, "ll.depreciation.land_tax_disclaimer"))
            .Markup("</p>");
        // The note turns on the state chosen, whether or not an estimate was drawn.
        if (d.State == "NT") h.Markup("<p>").Text(T(ctx, "ll.depreciation.nt_no_land_tax")).Markup("</p>");
        h.Markup("</div></div>");
      });
}

}  // namespace html
