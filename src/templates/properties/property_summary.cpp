// The property summary page and its cards; every figure comes filled in the record.
#include "templates/properties/property_summary.h"

#include <cmath>
#include <cstdio>

#include "templates/components.h"
#include "templates/display.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/properties/properties.h"
#include "templates/properties/property_data.h"

namespace html {
namespace {

// One property is drawn as a summary page from a record whose figures are already loaded; little
// is computed here beyond net income, net yield and the maintenance totals. PropertySummaryPage
// sets the order of the sections and decides which appear, from flags in the record and from
// whether the route behind a link or form is served. The larger cards are functions of their own
// that rely on the checks made by the page before it calls them. Money stays in whole cents until
// it is formatted, and the mortgage figures are worked out in the browser from two data
// attributes. Text from the record goes through Text or Attr, while Markup is kept for fixed HTML.
constexpr std::string_view kBtn =
    "px-3 py-2 text-sm rounded-lg border border-gray-300 bg-white text-gray-700 hover:bg-gray-50";

// One decimal and a percent sign, rounded: 5.26 becomes "5.3%". The doubled sign in the format
// stands for one literal percent sign.
std::string pct1(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f%%", v);
  return buf;
}

// "house" -> "House", "semi detached" -> "Semi Detached".
std::string titleCase(std::string_view s) {
  // Works on a copy, one byte at a time. Only the letters a to z are raised, so accented letters
  // and digits pass through as they are.
  std::string out(s);
  bool start = true;
  for (auto& c : out) {
    if (start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Space, underscore and hyphen all start a new word, but only the underscore is replaced:
    // "semi_detached" becomes "Semi Detached", while a hyphenated type keeps its hyphen.
    start = c == ' ' || c == '_' || c == '-';
    if (c == '_') c = ' ';
  }
  return out;
}

// The shared body of the three summary tiles. The class attribute is opened with a trailing space
// so the colour classes can be appended, and it is closed before the tooltip is added as the
// title.
void metricTile(Html& h, std::string_view label, std::string_view figure, std::string_view colorClass,
                std::string_view tooltip) {
  h.Markup("<div class=\"rounded-xl p-4 cursor-help ").Text(colorClass).Markup("\"").Attr("title", tooltip).Markup(">");
  h.Markup("<div class=\"text-2xl font-bold\">").Text(figure).Markup("</div>");
  h.Markup("<div class=\"text-sm font-medium\">").Text(label).Markup("</div></div>");
}

// The smaller tile of the investment calculator. It takes the tooltip before the colour, the
// reverse of metricTile; both are string views, so the compiler won't notice a swap.
void calcMetric(Html& h, std::string_view label, std::string_view value, std::string_view tooltip,
                std::string_view colorClass) {
  h.Markup("<div class=\"rounded-lg p-3 cursor-help ").Text(colorClass).Markup("\"").Attr("title", tooltip).Markup(">");
  h.Markup("<div class=\"text-lg font-bold\">").Text(value).Markup("</div>");
  h.Markup("<div class=\"text-xs font-medium\">").Text(label).Markup("</div></div>");
}

// Yearly rent less expenses and rates, in cents, before any mortgage. The result may be negative.
// For rent of 2600000, expenses of 400000 and rates of 300000 it is 1900000, or $19,000. The
// yield, the statement and the browser's calculation all start from it, so they agree.
std::int64_t netIncome(const PropertySummaryData& d) {
  return d.AnnualRentCents - d.AnnualExpensesCents - d.AnnualRatesCents;
}

// Mortgage impact in the browser: interest only, a 33% deduction, cash in hand and cash-on-cash.
constexpr std::string_view kCalcScript =
    "function calcMortgage(){"
    "var n=function(id){var v=parseFloat(document.getElementById(id).value);return isNaN(v)?0:v;};"
    "var loan=n('calc-loan'),rate=n('calc-rate'),res=document.getElementById('calc-results');"
    "if(loan<=0||rate<=0){res.classList.add('hidden');return;}"
    "res.classList.remove('hidden');"
    "var box=document.getElementById('mortgage-calc');"
    "var interest=loan*rate/100,tax=interest*0.33,net=interest-tax;"
    "var ni=parseInt(box.dataset.netIncome,10);if(isNaN(ni))ni=0;ni=ni/100;"
    "var cash=ni-net;var pv=parseInt(box.dataset.propertyValue,10);if(isNaN(pv))pv=0;pv=pv/100;"
    "var equity=pv-loan;var coc=equity>0?cash/equity*100:0;"
    "var d=function(v){return Math.floor(v+0.5).toLocaleString();};"
    "var set=function(id,t){document.getElementById(id).textContent=t;};"
    "set('calc-interest','-$'+d(interest));set('calc-tax-saving','+$'+d(tax));set('calc-net-interest','-$'+d(net));"
    "var cf=document.getElementById('calc-cashflow');cf.textContent=(cash>=0?'+$':'-$')+d(Math.abs(cash));"
    "cf.className='font-semibold '+(cash>=0?'text-green-700':'text-red-700');"
    "var r=Math.sign(coc)*Math.round(Math.abs(coc)*10)/10;"
    "var cc=document.getElementById('calc-coc');cc.textContent=r.toFixed(1)+'%';"
    "cc.className='font-semibold '+(coc>=0?'text-green-700':'text-red-700');}"
    "document.addEventListener('DOMContentLoaded',function(){"
    "['calc-loan','calc-rate'].forEach(function(id){var el=document.getElementById(id);"
    "if(el)el.addEventListener('input',calcMortgage);});calcMortgage();});";

// Without a class argument the link gets the plain button look; the delete link passes its own red
// one. The address goes through URLAttr rather than Attr.
void actionLink(Html& h, std::string_view href, std::string_view label, std::string_view cls = kBtn) {
  h.Markup("<a class=\"").Text(cls).Markup("\"").URLAttr("href", href).Markup(">").Text(label).Markup("</a>");
}

}  // namespace

// The last entry of the history is taken as the earliest tenancy, so the label is right only if
// the list runs from newest to oldest. An empty list is handled first because back() needs an
// element.
std::string PropertySummaryData::tenancySinceLabel() const {
  if (TenancyHistory.empty()) return "Total tenancies recorded on this property";
  const std::string& s = TenancyHistory.back().StartDate;
  // A ten-character date is cut up by position: "2023-09-01" becomes "01/09/2023". Text of another
  // length is shown unchanged, which also keeps substr within bounds.
  std::string date = s.size() == 10 ? s.substr(8, 2) + "/" + s.substr(5, 2) + "/" + s.substr(0, 4) : s;
  return "Total tenancies since " + date;
}

// A property value or rent of zero or less gives a dash, which also rules out dividing by zero.
// With a net income of 1900000 and a value of 80000000 cents the result is 2.375, shown as 2.4%.
std::string calcNetYield(const PropertySummaryData& d) {
  if (d.PropertyValueCents <= 0 || d.AnnualRentCents <= 0) return "-";
  // Both amounts become doubles before the division; whole-number division would drop the fraction
  // and give 0 for nearly every property.
  return pct1(static_cast<double>(netIncome(d)) / static_cast<double>(d.PropertyValueCents) * 100);
}

// Each limit belongs to the band below it: 440 is green and 441 blue, 480 blue and 481 gray, 520
// gray and 521 amber. Zero or less means there is no figure, and the schools table prints a dash
// for the same values.
std::string eqiColor(int eqi) {
  if (eqi <= 0) return "bg-gray-100 text-gray-500";
  if (eqi <= 440) return "bg-green-100 text-green-800";
  if (eqi <= 480) return "bg-blue-100 text-blue-800";
  if (eqi <= 520) return "bg-gray-200 text-gray-800";
  return "bg-amber-100 text-amber-800";
}

// For a figure that is already text, such as a percentage; it is shown exactly as it comes.
void summaryMetricTip(Html& h, std::string_view label, std::string_view value, std::string_view colorClass,
                      std::string_view tooltip) {
  metricTile(h, label, value, colorClass, tooltip);
}
// For an amount in cents. Passing dollars would show a figure a hundred times too small.
void summaryMetricMoneyTip(Html& h, std::string_view label, std::int64_t cents, std::string_view colorClass,
                           std::string_view tooltip) {
  metricTile(h, label, centsToNZD(cents), colorClass, tooltip);
}
// For a plain count, printed without a currency sign or unit.
void summaryMetricIntTip(Html& h, std::string_view label, std::int64_t value, std::string_view colorClass,
                         std::string_view tooltip) {
  metricTile(h, label, std::to_string(value), colorClass, tooltip);
}
// A count of zero is drawn like any other number; whether to show the badges at all is up to the
// caller.
void maintBadge(Html& h, std::string_view label, std::int64_t count, std::string_view colorClass) {
  h.Markup("<span class=\"inline-flex items-center gap-1 px-3 py-1 rounded-full text-sm ")
      .Text(colorClass)
      .Markup("\">");
  h.Markup("<b>").Text(std::to_string(count)).Markup("</b> ").Text(label).Markup("</span>");
}

// Expects market figures to be present, which the page checks before calling; nothing here tests
// for them again. The owner's own rent is a separate matter and is checked below.
void marketRentCard(Html& h, const http::RequestContext& ctx, const PropertySummaryData& d) {
  h.Markup("<div class=\"mb-6\">");
  Card(h, [&](Html& h) {
    h.Markup("<div class=\"p-6\"><h2 class=\"text-lg font-semibold text-gray-900\">").Text(T(ctx, "ll.ps.market_rent"));
    h.Markup("</h2><p class=\"text-xs text-gray-500 mt-1\">");
    h.Text(Tf(ctx, "ll.mr.active_bonds", d.MarketSampleCount, d.MarketSuburb)).Markup("</p>");
    h.Markup("<div class=\"mt-3 flex flex-wrap items-center gap-6 text-sm\"><div")
        .Attr("title", T(ctx, "ll.ps.market_range"));
    h.Markup("><span class=\"text-gray-500\">").Text(T(ctx, "ll.ps.market_range")).Markup("</span> <strong>");
    // The range and its weekly suffix are joined into one string, so the suffix is written once,
    // after the upper amount.
    h.Text(centsToNZD(d.MarketLowerCents) + " - " + centsToNZD(d.MarketUpperCents) + T(ctx, "ll.mr.per_wk"));
    h.Markup("</strong> <span class=\"text-gray-500\">(")
        .Text(T(ctx, "ll.mr.median") + " " + centsToNZD(d.MarketMedianCents));
    h.Markup(")</span></div>");
    // The comparison needs a current tenancy and a rent of at least one cent; otherwise the card
    // shows the market range alone.
    if (d.HasCurrentTenancy && d.CurrentWeeklyRent >= 1) {
      h.Markup("<div").Attr("title", T(ctx, "ll.ps.your_rent")).Markup("><span class=\"text-gray-500\">");
      h.Text(T(ctx, "ll.ps.your_rent")).Markup("</span> <strong>");
      h.Text(centsToNZD(d.CurrentWeeklyRent) + T(ctx, "ll.mr.per_wk")).Markup("</strong> ");
      // Colour and wording are both derived from the same percentage, so the badge can't say one
      // thing and be coloured for another.
      h.Markup("<span class=\"px-2 py-0.5 rounded-full text-xs font-medium ")
          .Text(marketDiffClass(d.CurrentRentDiffPct));
      h.Markup("\">").Text(marketDiffLabelI18n(ctx, d.CurrentRentDiffPct)).Markup("</span></div>");
    }
    h.Markup("</div></div>");
  });
  h.Markup("</div>");
}

// The page calls this only when the property value and the yearly rent are both above zero. The
// panel is a details element without the open attribute, so it starts folded.
void investmentCalculator(Html& h, const http::RequestContext& ctx, const PropertySummaryData& d) {
  // Worked out once and used twice, for the total line of the statement and for the browser's
  // mortgage sum.
  std::int64_t n = netIncome(d);
  h.Markup("<details id=\"invest-calc\" class=\"mb-6 bg-white rounded-xl border border-gray-200\">");
  h.Markup("<summary class=\"px-6 py-4 cursor-pointer font-semibold text-gray-900 flex justify-between\">");
  h.Text(T(ctx, "ll.ps.investment_calculator")).Markup("<span aria-hidden=\"true\">&#9662;</span></summary>");
  h.Markup("<div class=\"px-6 pb-6\"><div class=\"grid grid-cols-2 md:grid-cols-4 gap-3\">");
  // Gross yield arrives as finished text, while net yield is computed here from the cents in the
  // record.
  calcMetric(h, T(ctx, "ll.ps.gross_yield"), d.GrossYieldPct, T(ctx, "ll.ps.gross_yield_calc_tip"),
             "bg-blue-50 text-blue-800");
  calcMetric(h, T(ctx, "ll.ps.net_yield"), calcNetYield(d), T(ctx, "ll.ps.net_yield_tip"),
             "bg-green-50 text-green-800");
  // The weekly rent is shown as the basis of the yearly figure. snprintf never writes past the
  // buffer, so a very long amount would only be cut short.
  char tip[96];
  std::snprintf(tip, sizeof tip, "%s/wk x 52", centsToNZD(d.CurrentWeeklyRent).c_str());
  calcMetric(h, T(ctx, "ll.ps.annual_rent"), centsToNZD(d.AnnualRentCents), tip, "bg-indigo-50 text-indigo-800");
  // The tile adds expenses and rates together; the statement below lists them on separate lines,
  // and the two lines sum to this figure.
  calcMetric(h, T(ctx, "ll.ps.annual_expenses"), centsToNZD(d.AnnualExpensesCents + d.AnnualRatesCents),
             T(ctx, "ll.ps.annual_expenses_tip"), "bg-amber-50 text-amber-800");
  h.Markup("</div>");

  // The year's income and costs.
  h.Markup(
      "<div class=\"mt-4 rounded-lg border border-gray-200 p-4 text-sm\"><h3 class=\"font-semibold text-gray-800 mb-2\">");
  h.Text(T(ctx, "ll.ps.income_expenses")).Markup("</h3>");
  // Draws one statement line. The emphasised form adds a rule above and heavier type, and is used
  // for the total. Label, amount, colour and tooltip are escaped, and the Markup pieces are fixed
  // text.
  auto line = [&](std::string_view label, std::string_view amount, std::string_view color, std::string_view tooltip,
                  bool emphasise = false) {
    h.Markup("<div class=\"flex justify-between py-1 cursor-help")
        .Markup(emphasise ? " border-t border-gray-200 mt-1 pt-2" : "");
    h.Markup("\"")
        .Attr("title", tooltip)
        .Markup("><span")
        .Markup(emphasise ? " class=\"font-medium\"" : "")
        .Markup(">");
    h.Text(label).Markup("</span><span class=\"").Text(color).Markup(emphasise ? " font-semibold" : "").Markup("\">");
    h.Text(amount).Markup("</span></div>");
  };
  line(T(ctx, "ll.ps.rental_income"), "+" + centsToNZD(d.AnnualRentCents), "text-green-700",
       T(ctx, "ll.ps.rental_income_tip"));
  // A cost of zero gets no line, and neither do the rates below. Leaving them out doesn't change
  // the total, which is taken from netIncome and not from the lines drawn.
  if (d.AnnualExpensesCents > 0)
    line(T(ctx, "ll.ps.property_expenses"), "-" + centsToNZD(d.AnnualExpensesCents), "text-red-700",
         T(ctx, "ll.ps.property_expenses_tip"));
  if (d.AnnualRatesCents > 0)
    line(T(ctx, "ll.ps.council_rates"), "-" + centsToNZD(d.AnnualRatesCents), "text-red-700",
         T(ctx, "ll.ps.council_rates_tip"));
  // The total is drawn even when it is zero or negative; zero counts as green, and only a loss
  // turns red.
  line(T(ctx, "ll.ps.net_income_before_mortgage"), centsToNZD(n), n < 0 ? "text-red-700" : "text-green-700",
       T(ctx, "ll.ps.net_income_tip"), true);
  h.Markup("</div>");

  // Mortgage impact, computed in the browser.
  h.Markup("<div id=\"mortgage-calc\" class=\"mt-4 rounded-lg border border-gray-200 p-4 text-sm\"");
  // Both values are handed over in cents, and the script divides by 100. With net income $19,000,
  // value $800,000, loan $400,000 and a 6.5% rate, interest is 26000, the deduction 8580 and the
  // net cost 17420. That leaves 1580 in hand, which on 400000 of equity is 0.4%.
  h.Attr("data-net-income", std::to_string(n)).Attr("data-property-value", std::to_string(d.PropertyValueCents));
  h.Markup("><h3 class=\"font-semibold text-gray-800 mb-2\">").Text(T(ctx, "ll.ps.mortgage_impact")).Markup("</h3>");
  h.Markup("<div class=\"grid md:grid-cols-2 gap-4\"><div class=\"grid grid-cols-2 gap-3\">");
  h.Markup("<div><label for=\"calc-loan\" class=\"block text-xs font-medium text-gray-700 mb-1\">")
      .Text(T(ctx, "ll.ps.loan_balance"));
  // The loan starts empty, which the script reads as 0, so no result shows until an amount is
  // typed.
  h.Markup(
      "</label><input id=\"calc-loan\" type=\"number\" min=\"0\" step=\"1000\" class=\"w-full rounded-lg border-gray-300\"");
  h.Attr("placeholder", T(ctx, "ll.property.placeholder_loan")).Markup("></div>");
  h.Markup("<div><label for=\"calc-rate\" class=\"block text-xs font-medium text-gray-700 mb-1\">")
      .Text(T(ctx, "ll.ps.interest_rate"));
  // The rate has a real starting value, not just a placeholder, so typing a loan is enough to get
  // results. The limits guide the browser's field; the script itself checks only that the rate is
  // above zero.
  h.Markup(
      "</label><input id=\"calc-rate\" type=\"number\" min=\"0\" max=\"20\" step=\"0.1\" value=\"6.5\" placeholder=\"6.5\" "
      "class=\"w-full rounded-lg border-gray-300\"></div></div>");
  // Starts hidden, and the script shows or hides it by this id as the inputs change.
  h.Markup("<div id=\"calc-results\" class=\"hidden\">");
  // Draws a row whose value is empty until the script fills it in. The ids passed below must match
  // those in the script, since it sets them without checking that the element exists.
  auto result = [&](std::string_view label, std::string_view id, std::string_view cls, std::string_view tooltip,
                    bool emphasise = false, bool rule = false) {
    h.Markup("<div class=\"flex justify-between py-1 cursor-help")
        .Markup(rule ? " border-t border-gray-200 mt-1 pt-2" : "");
    h.Markup("\"")
        .Attr("title", tooltip)
        .Markup("><span")
        .Markup(emphasise ? " class=\"font-medium\"" : "")
        .Markup(">");
    h.Text(label).Markup("</span><span").Attr("id", id).Attr("class", cls).Markup("></span></div>");
  };
  result(T(ctx, "ll.ps.annual_interest"), "calc-interest", "text-red-700", T(ctx, "ll.ps.tip_annual_interest"));
  result(T(ctx, "ll.ps.tax_deduction"), "calc-tax-saving", "text-green-700", T(ctx, "ll.ps.tip_tax_deduction"));
  result(T(ctx, "ll.ps.net_interest_cost"), "calc-net-interest", "text-gray-700", T(ctx, "ll.ps.tip_net_interest"));
  // The script replaces the whole class of this value and the next to colour them by sign, so
  // their weight is repeated there; a class added only here would be lost at the first
  // calculation.
  result(T(ctx, "ll.ps.cash_in_hand"), "calc-cashflow", "font-semibold", T(ctx, "ll.ps.tip_cash_in_hand"), true, true);
  result(T(ctx, "ll.ps.cash_on_cash"), "calc-coc", "font-semibold", T(ctx, "ll.ps.tip_cash_on_cash"), true);
  h.Markup("</div></div><p class=\"mt-3 pt-3 border-t border-gray-200 text-xs text-gray-600 cursor-help\"");
  h.Attr("title", T(ctx, "ll.ps.tip_interest_deduct")).Markup("><b>").Text(T(ctx, "ll.ps.interest_deductibility"));
  h.Markup("</b> ").Text(T(ctx, "ll.ps.interest_deduct_detail")).Markup("</p></div>");

  // A rent well below the market median is worth reviewing (the notice period is New Zealand's).
  if (d.HasMarketData && d.CurrentWeeklyRent > 0 && d.CurrentRentDiffPct < -10 && d.Property.Country != "AU") {
    // The difference is negative here, so its sign is turned for the sentence: -12.4 reads as
    // "12%". The test above is strict: exactly -10 gives no notice, while -10.4 does and is shown
    // as "10%".
    char pct[32];
    std::snprintf(pct, sizeof pct, "%.0f%%", -d.CurrentRentDiffPct);
    h.Markup("<div class=\"mt-4 rounded-lg bg-amber-50 border border-amber-200 p-3 text-sm text-amber-900\">");
    h.Markup("<p class=\"font-medium\">").Text(T(ctx, "ll.ps.rent_review_opportunity")).Markup("</p><p>");
    // The arguments fill the translation's places in this order, so both must be changed together.
    // The weekly suffix is passed twice, once for the owner's rent and once for the median.
    h.Text(Tf(ctx, "ll.ps.rent_below_median", centsToNZD(d.CurrentWeeklyRent), T(ctx, "ll.mr.per_wk"), std::string(pct),
              std::to_string(d.MarketBedrooms), d.MarketSuburb, centsToNZD(d.MarketMedianCents),
              T(ctx, "ll.mr.per_wk")));
    h.Text(" " + T(ctx, "ll.ps.rent_review_detail")).Markup("</p></div>");
  }
  h.Markup("<p class=\"mt-3 text-xs text-gray-500\">")
      .Text(T(ctx, "ll.ps.figures_indicative"))
      .Markup("</p></div></details>");
  // The script finds its fields by id across the whole document, so the panel may appear only once
  // on a page. It waits until the document is parsed, then listens to both inputs and runs once at
  // the start.
  InlineScript(h, ctx, kCalcScript);
}

// The owner's side of handing a property to a manager. The card is in one of two states: with an
// active assignment it shows the manager and a button to revoke, without one it shows the form to
// assign.
void llPMAssignCard(Html& h, const http::RequestContext& ctx, const PropertySummaryData& d) {
  std::string base = "/app/properties/" + d.PropertyID;
  h.Markup("<div class=\"mt-6\" id=\"pm-assign\">");
  Card(h, [&](Html& h) {
    h.Markup("<div class=\"p-6\"><h2 class=\"text-lg font-semibold text-gray-900\">")
        .Text(T(ctx, "ll.pm_assign.title"));
    h.Markup("</h2><p class=\"text-sm text-gray-500 mb-4\">").Text(T(ctx, "ll.pm_assign.subtitle")).Markup("</p>");
    // The reference is bound in the condition itself, so the assignment can be read only in the
    // branch where it exists.
    if (const auto& a = d.ActivePMAssign) {
      h.Markup(
          "<div class=\"flex items-center justify-between gap-4 rounded-lg bg-green-50 border border-green-200 p-4\">");
      h.Markup("<div><p class=\"font-bold text-gray-900\">")
          .Text(a->PMName)
          .Markup("</p><p class=\"text-sm text-gray-600\">");
      // The email, the translated word and the date are joined first and escaped as one text.
      // AssignedAt is shown as it comes, with no date formatting here.
      h.Text(a->PMEmail + " \u00b7 " + T(ctx, "ll.pm_assign.since") + " " + a->AssignedAt).Markup("</p></div>");
      // Revoking is a POST with nothing but the CSRF field; the property is known from the
      // address.
      h.Markup(
           "<form method=\"post\" data-confirm=\"Remove PM management from this property? The PM will lose access "
           "immediately.\"")
          .URLAttr("action", base + "/revoke-pm")
          .Markup(">");
      CSRFField(h, ctx);
      h.Markup("<button type=\"submit\" class=\"px-3 py-1.5 text-sm rounded-lg bg-red-600 text-white\">");
      h.Text(T(ctx, "ll.pm_assign.revoke")).Markup("</button></form></div><p class=\"mt-2 text-xs text-gray-500\">");
      h.Text(T(ctx, "ll.pm_assign.managed_note")).Markup("</p>");
    } else {
      h.Markup("<form method=\"post\" class=\"space-y-3\"").URLAttr("action", base + "/assign-pm").Markup(">");
      CSRFField(h, ctx);
      h.Markup("<div><label for=\"pm_email\" class=\"block text-sm font-medium text-gray-700 mb-1\">");
      // The address must be filled in and look like an email before the browser sends the form.
      h.Text(T(ctx, "ll.pm_assign.pm_email_label"))
          .Markup(
              "</label><input id=\"pm_email\" name=\"pm_email\" type=\"email\" "
              "required class=\"w-full rounded-lg border-gray-300\"");
      h.Attr("placeholder", T(ctx, "ll.pm_assign.pm_email_placeholder"))
          .Markup("><p class=\"text-xs text-gray-500 mt-1\">");
      h.Text(T(ctx, "ll.pm_assign.pm_email_hint"));
      // The link to the directory appears only if this installation serves that page; the hint
      // before it reads complete without the link.
      if (routeExists(ctx, "/find-a-pm")) {
        h.Markup(" <a href=\"/find-a-pm\" class=\"text-indigo-700 underline\">")
            .Text(T(ctx, "ll.pm_assign.find_a_pm"))
            .Markup("</a>");
      }
      // An unticked checkbox sends nothing at all, so consent_confirmed reaches the server only
      // when it was ticked. The required attribute makes the browser insist on the tick.
      h.Markup(
          "</p></div><label class=\"flex items-start gap-2 text-sm text-gray-700\"><input type=\"checkbox\" "
          "name=\"consent_confirmed\" value=\"1\" required class=\"mt-1\"><span>");
      h.Text(T(ctx, "ll.pm_assign.consent_label")).Markup("</span></label>");
      h.Markup("<button type=\"submit\" class=\"px-4 py-2 text-sm rounded-lg bg-indigo-600 text-white\">");
      h.Text(T(ctx, "ll.pm_assign.assign_btn")).Markup("</button></form>");
    }
    h.Markup("</div>");
  });
  h.Markup("</div>");
}

// The manager's side of the same relation: first choose the landlord contact, then edit the
// listing. The listing form is out of reach until a contact is assigned.
void pmManagementCard(Html& h, const http::RequestContext& ctx, const PropertySummaryData& d) {
  const auto& p = d.Property;
  // These forms post under the manager's own path, not under the owner's address for the property
  // that the other card uses.
  std::string pmBase = "/app/pm/properties/" + d.PropertyID;
  h.Markup("<div class=\"mt-6\" id=\"pm-management\">");
  Card(h, [&](Html& h) {
    h.Markup("<div class=\"p-6\"><h2 class=\"text-lg font-semibold text-gray-900 mb-3\">")
        .Text(T(ctx, "pm.prop_card.title"));
    h.Markup("</h2>");
    // Both the managed flag and a contact ID are needed for the second state. If either is missing
    // the assign form is shown, and the other branch may therefore read the contact ID without a
    // further test.
    if (!p.IsPMManaged || !p.LandlordContactID) {
      h.Markup("<form method=\"post\" class=\"flex flex-wrap items-end gap-3\"")
          .URLAttr("action", pmBase + "/assign-contact");
      h.Markup(">");
      CSRFField(h, ctx);
      h.Markup("<div><label for=\"contact_id\" class=\"block text-sm font-medium text-gray-700 mb-1\">");
      h.Text(T(ctx, "pm.prop_card.assign_contact"))
          .Markup(
              "</label><select id=\"contact_id\" name=\"contact_id\" "
              "class=\"rounded-lg border-gray-300\"><option value=\"\">");
      h.Text(T(ctx, "pm.prop_card.select_contact")).Markup("</option>");
      // The contact's ID is what gets sent and the name is what is seen. With no contacts the list
      // holds just the blank prompt.
      for (const auto& c : d.AllContacts)
        h.Markup("<option").Attr("value", c.ID).Markup(">").Text(c.Name).Markup("</option>");
      h.Markup(
          "</select></div><button type=\"submit\" class=\"px-4 py-2 text-sm rounded-lg bg-indigo-600 text-white\">");
      h.Text(T(ctx, "pm.prop_card.assign")).Markup("</button></form>");
    } else {
      h.Markup(
          "<div class=\"flex flex-wrap items-center justify-between gap-3 mb-4\"><div><p class=\"text-xs text-gray-500\">");
      h.Text(T(ctx, "pm.prop_card.managed_for")).Markup("</p><p class=\"font-medium text-gray-900\">");
      h.Text(p.LandlordContactName && !p.LandlordContactName->empty() ? *p.LandlordContactName
                                                                      : T(ctx, "pm.prop_card.unknown_landlord"));
      h.Markup("</p></div><div class=\"flex items-center gap-3\">");
      std::string contactHref = "/app/pm/contacts/" + *p.LandlordContactID;
      if (routeExists(ctx, contactHref))
        h.Markup("<a class=\"text-sm text-indigo-700\"")
            .URLAttr("href", contactHref)
            .Markup(">")
            .Text(T(ctx, "pm.prop_card.view_contact") + " \u2192")
            .Markup("</a>");
      // Unassigning posts to the same address as assigning; the hidden contact_id with an empty
      // value is what sets the two apart.
      h.Markup("<form method=\"post\"").URLAttr("action", pmBase + "/assign-contact");
      h.Attr("data-confirm", T(ctx, "pm.prop_card.unassign_confirm")).Markup(">");
      CSRFField(h, ctx);
      h.Markup(
          "<input type=\"hidden\" name=\"contact_id\" value=\"\"><button type=\"submit\" "
          "class=\"px-3 py-1.5 text-sm rounded-lg bg-red-600 text-white\">");
      h.Text(T(ctx, "pm.prop_card.unassign")).Markup("</button></form></div></div>");

      h.Markup("<form method=\"post\" class=\"grid sm:grid-cols-2 gap-3\"")
          .URLAttr("action", pmBase + "/listing")
          .Markup(">");
      CSRFField(h, ctx);
      // An empty status counts as unlisted, so the list below has a match for a property that was
      // never listed.
      std::string status = p.ListingStatus.empty() ? "unlisted" : p.ListingStatus;
      h.Markup("<div><label for=\"listing_status\" class=\"block text-sm font-medium text-gray-700 mb-1\">");
      h.Text(T(ctx, "pm.prop_card.listing_status"))
          .Markup(
              "</label><select id=\"listing_status\" name=\"listing_status\" "
              "class=\"w-full rounded-lg border-gray-300\">");
      // The stored status is compared by its text with each value. One that isn't among the three
      // marks no option, and the browser then shows the first.
      for (auto [v, key] :
           {std::pair{"unlisted", "pm.prop_card.status_unlisted"}, std::pair{"listed", "pm.prop_card.status_listed"},
            std::pair{"leased", "pm.prop_card.status_leased"}}) {
        h.Markup("<option")
            .Attr("value", v)
            .Markup(status == v ? " selected" : "")
            .Markup(">")
            .Text(T(ctx, key))
            .Markup("</option>");
      }
      h.Markup("</select></div>");
      // Dollars and cents as the money reader takes them back, so a form saved unchanged keeps its rent.
      std::string asking = d.ListingRentTyped.value_or("");
      // Text typed in a refused post wins over the stored rent, even when it is empty, so the
      // user's entry isn't replaced. Otherwise whole dollars drop the cents: 45000 becomes "450",
      // while an amount with odd cents goes through centsToDollarsStr.
      if (!d.ListingRentTyped && p.ListingAskingRentCents)
        asking = *p.ListingAskingRentCents % 100 == 0
                     ? std::to_string(*p.ListingAskingRentCents / 100)
                     : centsToDollarsStr(static_cast<std::int32_t>(*p.ListingAskingRentCents));
      h.Markup("<div><label for=\"listing_asking_rent_cents\" class=\"block text-sm font-medium text-gray-700 mb-1\">");
      // A text field with a decimal keypad, so the browser passes on what was typed instead of
      // refusing it as a number field might. Despite the field's name, what it holds is dollars.
      h.Text(T(ctx, "pm.prop_card.asking_rent"))
          .Markup(
              "</label><input id=\"listing_asking_rent_cents\" "
              "name=\"listing_asking_rent_cents\" type=\"text\" inputmode=\"decimal\" "
              "placeholder=\"450\" class=\"w-full rounded-lg border-gray-300\"");
      h.Attr("value", asking).Markup("></div>");
      h.Markup("<div><label for=\"listing_available_date\" class=\"block text-sm font-medium text-gray-700 mb-1\">");
      h.Text(T(ctx, "pm.prop_card.available_from"))
          .Markup(
              "</label><input id=\"listing_available_date\" "
              "name=\"listing_available_date\" type=\"date\" "
              "class=\"w-full rounded-lg border-gray-300\"");
      // No stored date leaves the field blank. A date input accepts only the year-month-day form,
      // so the stored text has to be in that form to appear.
      h.Attr("value", p.ListingAvailableDate.value_or("")).Markup("></div>");
      h.Markup(
           "<div class=\"sm:col-span-2\"><label for=\"listing_description\" class=\"block text-sm font-medium "
           "text-gray-700 mb-1\">")
          .Text(T(ctx, "pm.prop_card.listing_desc"));
      h.Markup(
           "</label><textarea id=\"listing_description\" name=\"listing_description\" rows=\"3\" "
           "class=\"w-full rounded-lg border-gray-300\"")
          .Attr("placeholder", T(ctx, "pm.prop_card.listing_desc_ph"));
      // A textarea has no value attribute, so the stored text goes between its tags, escaped so
      // that markup in a description can't end the field early.
      h.Markup(">").Text(p.ListingDescription.value_or("")).Markup("</textarea></div>");
      h.Markup(
           "<div class=\"sm:col-span-2 flex items-center gap-4\"><button type=\"submit\" "
           "class=\"px-4 py-2 text-sm rounded-lg bg-indigo-600 text-white\">")
          .Text(T(ctx, "pm.prop_card.save_listing"));
      h.Markup("</button>");
      // The public page is the cloud edition's: the self-hosted edition shows no link to it.
      if (p.ListingSlug && !p.ListingSlug->empty() && p.ListingStatus == "listed" &&
          routeExists(ctx, "/rent/" + *p.ListingSlug))
        h.Markup("<a target=\"_blank\" rel=\"noopener\" class=\"text-sm text-indigo-700\"")
            .URLAttr("href", "/rent/" + *p.ListingSlug)
            .Markup(">")
            .Text(T(ctx, "pm.prop_card.view_listing") + " \u2192")
            .Markup("</a>");
      h.Markup("</div></form>");
    }
    h.Markup("</div>");
  });
  h.Markup("</div>");
}

// The sections are drawn strictly from top to bottom and most are independent of each other.
// Nothing is fetched here: a section whose data is absent from the record is left out or says so.
// Hiding a button only changes the page, so the routes behind the buttons need their own
// permission checks.
void PropertySummaryPage(Html& h, const http::RequestContext& ctx, const PropertySummaryData& d) {
  const auto& p = d.Property;
  std::string base = "/app/properties/" + d.PropertyID;
  App(h, ctx, {.title = T(ctx, "ll.props.title"), .active = "properties", .flash = d.Flash}, [&](Html& h) {
    // 1. Header and actions.
    PageHeader(h, d.Address, [&](Html& h) {
      h.Markup("<div class=\"flex flex-wrap items-center gap-2\" id=\"summary-actions\">");
      h.Markup("<a data-smart-back class=\"text-sm text-gray-500 hover:text-gray-700 mr-2\" href=\"/app/properties\">");
      h.Text("\u2190 " + T(ctx, "ll.ps.back_to_properties")).Markup("</a>");
      // A property that is managed but not owned can't be edited from here, so this link and the
      // group of owner's actions further down are left out.
      if (!d.ManagedNotOwned) actionLink(h, base + "/edit", T(ctx, "btn.edit"));
      // The link depends on the address alone: an empty one means there is no public page to show.
      if (!d.PublicListingURL.empty()) {
        h.Markup("<a id=\"public-listing-link\" target=\"_blank\" rel=\"noopener\"").Attr("class", std::string(kBtn));
        h.URLAttr("href", d.PublicListingURL)
            .Markup(">")
            .Text(T(ctx, "pm.prop_card.view_listing") + " \u2192")
            .Markup("</a>");
      }
      // Offered to owner and manager alike, because it stands outside the two ownership checks.
      if (routeExists(ctx, base + "/inspection-template"))
        actionLink(h, base + "/inspection-template", T(ctx, "ll.ps.inspection_template"));
      if (!d.ManagedNotOwned) {
        actionLink(h, base + "/records", T(ctx, "ll.ps.records_btn"));
        // Depreciation needs both an Australian property and a served route; the remaining links
        // don't look at the country.
        if (p.Country == "AU" && routeExists(ctx, base + "/depreciation"))
          actionLink(h, base + "/depreciation", T(ctx, "ll.ps.depreciation"));
        if (routeExists(ctx, base + "/transfer")) actionLink(h, base + "/transfer", T(ctx, "ll.ps.transfer_btn"));
        // With an active tenancy a disabled button takes the place of the delete link, so the
        // action stays visible and its title says why it can't be used.
        if (d.HasActiveTenancy) {
          h.Markup(
               "<button type=\"button\" disabled class=\"px-3 py-2 text-sm rounded-lg bg-red-100 text-red-700 "
               "cursor-not-allowed\"")
              .Attr("title", T(ctx, "ll.ps.cannot_delete_active"))
              .Markup(">");
          h.Text(T(ctx, "btn.delete")).Markup("</button>");
        } else {
          actionLink(h, base + "/delete", T(ctx, "btn.delete"),
                     "px-3 py-2 text-sm rounded-lg bg-red-600 text-white hover:bg-red-700");
        }
      }
      h.Markup("</div>");
    });

    // 2. Details line.
    h.Markup("<p class=\"-mt-2 mb-4 text-sm text-gray-600 flex flex-wrap items-center gap-2\" id=\"summary-details\">");
    // The counts of rooms are text already and are joined as they are. A type "house" with "3" and
    // "1" starts with "House", then 3 and 1 each followed by its translated word.
    h.Text(titleCase(d.PropertyType) + " \u00b7 " + d.Bedrooms + " " + T(ctx, "ll.ps.bed_bath") + " / " + d.Bathrooms +
           " " + T(ctx, "ll.ps.bath"));
    h.Markup(" \u00b7 <span class=\"cursor-help\"").Attr("title", T(ctx, "ll.ps.tip_healthy_homes")).Markup(">");
    h.Text(T(ctx, "ll.ps.healthy_homes")).Markup("</span> ");
    // The badge takes the number of standards met: all 5 give a green tick, 1 to 4 amber, and 0 a
    // gray dash.
    hhBadge(h, p.HHCompliantCount());
    h.Markup("</p>");

    // 3. Council and LINZ facts.
    PropertyEnrichPanel(h, ctx, propertyEnrichData<PropertyData>(&p));

    // 4. Key metrics.
    h.Markup("<div class=\"grid grid-cols-2 lg:grid-cols-4 gap-4 mb-6\" id=\"summary-metrics\">");
    // The four tiles use the helper that fits their data: finished text for the two percentages,
    // cents for the rent and a plain number for the tenancies.
    summaryMetricTip(h, T(ctx, "ll.ps.vacancy_rate"), d.VacancyRatePct, "bg-amber-50 text-amber-800",
                     T(ctx, "ll.ps.vacancy_tip"));
    summaryMetricMoneyTip(h, T(ctx, "ll.ps.total_rent_received"), d.TotalRentReceived, "bg-green-50 text-green-800",
                          T(ctx, "ll.ps.total_rent_tip"));
    summaryMetricIntTip(h, T(ctx, "ll.ps.total_tenancies"), d.TotalTenancies, "bg-indigo-50 text-indigo-800",
                        d.tenancySinceLabel());
    summaryMetricTip(h, T(ctx, "ll.ps.est_gross_yield"), d.GrossYieldPct, "bg-blue-50 text-blue-800",
                     T(ctx, "ll.ps.gross_yield_tip"));
    h.Markup("</div>");

    // 5. Rent against comparable let properties.
    if (d.RentPosHasCohort) {
      h.Markup("<div id=\"rent-index\" class=\"mb-6 rounded-xl bg-indigo-50 border border-indigo-100 p-5\">");
      h.Markup("<div class=\"flex justify-between gap-4\"><div><h2 class=\"font-semibold text-indigo-900\">");
      h.Text(T(ctx, "ll.rentidx.title")).Markup("</h2><p class=\"text-sm text-indigo-800\">");
      // The number of rents compared goes through the counting translation, so that the wording
      // can follow singular and plural.
      h.Text(T(ctx, "ll.rentidx.cohort") + ": " + d.RentPosLabel + " (" +
             TfCount(ctx, "ll.rentidx.sample", static_cast<long>(d.RentPosSample)) + ")");
      h.Markup("</p></div><div class=\"text-right\"><div class=\"text-2xl font-bold text-indigo-900\">")
          .Text(d.RentPosDeltaPct);
      h.Markup("</div><div class=\"text-xs text-indigo-800\">")
          .Text(T(ctx, "ll.rentidx.vs_median"))
          .Markup("</div></div></div>");
      h.Markup("<div class=\"mt-3 grid grid-cols-3 gap-3 text-sm\">");
      // The three columns share this layout; each value comes in formatted and is escaped here.
      auto col = [&](std::string_view label, const std::string& value) {
        h.Markup("<div><div class=\"text-xs text-indigo-800\">")
            .Text(label)
            .Markup("</div><div class=\"font-semibold text-indigo-900\">");
        h.Text(value).Markup("</div></div>");
      };
      col(T(ctx, "ll.rentidx.your_rent"), centsToNZD(d.RentPosWeeklyCents) + "/wk");
      col(T(ctx, "ll.rentidx.market_median"), centsToNZD(d.RentPosMedianCents) + "/wk");
      // The range runs from the 25th to the 75th percentile, so a quarter of the compared rents
      // lie below it and a quarter above.
      col(T(ctx, "ll.rentidx.market_range"), centsToNZD(d.RentPosP25Cents) + "-" + centsToNZD(d.RentPosP75Cents));
      h.Markup("</div><p class=\"mt-3 text-xs text-indigo-800\">")
          .Text(T(ctx, "ll.rentidx.disclaimer"))
          .Markup("</p></div>");
    }

    // 6, 7. Market rent and the investment calculator.
    if (d.HasMarketData) marketRentCard(h, ctx, d);
    // Both amounts must be positive because the yields divide by the value and make no sense
    // without rent. The same test inside calcNetYield keeps that function usable on its own.
    if (d.PropertyValueCents > 0 && d.AnnualRentCents > 0) investmentCalculator(h, ctx, d);

    // The grid holds the tenancy card and, when there is something to show, the accessibility card
    // beside it.
    h.Markup("<div class=\"grid lg:grid-cols-2 gap-6\">");
    // 8. Current tenancy.
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-6\" id=\"current-tenancy\"><div class=\"flex justify-between items-center mb-3\">");
      h.Markup("<h2 class=\"text-lg font-semibold text-gray-900\">")
          .Text(T(ctx, "ll.ps.current_tenancy"))
          .Markup("</h2>");
      // Built before the checks because the route test needs the full address; with an empty ID
      // the condition stops before it is used.
      std::string tenancyHref = "/app/tenancies/" + d.CurrentTenancyID;
      if (d.HasCurrentTenancy && !d.CurrentTenancyID.empty() && routeExists(ctx, tenancyHref))
        h.Markup("<a class=\"text-sm text-indigo-700\"")
            .URLAttr("href", tenancyHref)
            .Markup(">")
            .Text(T(ctx, "ll.ps.view_tenancy") + " \u2192")
            .Markup("</a>");
      h.Markup("</div>");
      if (d.HasCurrentTenancy) {
        h.Markup("<dl class=\"text-sm space-y-1\">");
        auto row = [&](std::string_view label, const std::string& value) {
          h.Markup("<div class=\"flex gap-2\"><dt class=\"text-gray-500\">")
              .Text(label)
              .Markup(
                  "</dt><dd class=\"font-medium "
                  "text-gray-900\">");
          h.Text(value).Markup("</dd></div>");
        };
        row(T(ctx, "ll.ps.tenant"), d.CurrentTenantName);
        row(T(ctx, "ll.ps.since"), fmtDate(d.CurrentStartDate));
        // The weekly rent is passed along with the amount per payment and the payment frequency,
        // so the display can follow how the tenant actually pays.
        row(T(ctx, "ll.ps.rent"),
            fmtRentDisplayI18n(ctx, d.CurrentWeeklyRent, d.CurrentRentPerPeriod, d.CurrentPayFreq));
        h.Markup(
            "</dl><span class=\"mt-3 inline-block px-2 py-0.5 rounded-full text-xs font-medium bg-green-100 text-green-800\">");
        // Only the exact status "fixed" is called a fixed term; every other status of a current
        // tenancy is shown as active.
        h.Text(d.CurrentStatus == "fixed" ? T(ctx, "ll.ps.fixed_term") : T(ctx, "misc.active")).Markup("</span>");
      } else {
        h.Markup("<p class=\"text-sm text-gray-600\">").Text(T(ctx, "ll.ps.no_active_tenancy")).Markup(" ");
        if (routeExists(ctx, "/app/tenancies/new"))
          h.Markup("<a class=\"text-indigo-700 underline\" href=\"/app/tenancies/new\">")
              .Text(T(ctx, "ll.ps.add_tenancy") + " \u2192")
              .Markup("</a>");
        h.Markup("</p>");
      }
      h.Markup("</div>");
    });
    // 9. Accessibility.
    if (p.Accessibility.Any()) {
      Card(h, [&](Html& h) {
        h.Markup("<div class=\"p-6\"><h2 class=\"text-lg font-semibold text-gray-900 mb-2\">");
        h.Text("\u267f " + T(ctx, "ll.props.access_title")).Markup("</h2><ul class=\"text-sm text-gray-700\">");
        const auto& a = p.Accessibility;
        // Each line draws itself only when its feature is present, so the list shows what the
        // property has and never what it lacks.
        accessLine(h, ctx, a.Modified, "ll.props.access_modified");
        accessLine(h, ctx, a.StepFreeEntry, "ll.props.access_step_free");
        accessLine(h, ctx, a.AccessibleParking, "ll.props.access_parking");
        accessLine(h, ctx, a.SingleLevel, "ll.props.access_single_level");
        accessLine(h, ctx, a.WideDoorways, "ll.props.access_wide_doorways");
        accessLine(h, ctx, a.LevelShower, "ll.props.access_level_shower");
        accessLine(h, ctx, a.GrabRails, "ll.props.access_grab_rails");
        accessLine(h, ctx, a.AccessibleToilet, "ll.props.access_toilet");
        accessLine(h, ctx, a.LeverHandles, "ll.props.access_lever_handles");
        accessLine(h, ctx, a.Hoist, "ll.props.access_hoist");
        accessLine(h, ctx, a.AccessibleAlarms, "ll.props.access_alarms");
        h.Markup("</ul>");
        if (!a.Notes.empty()) h.Markup("<p class=\"mt-2 text-sm text-gray-600\">").Text(a.Notes).Markup("</p>");
        h.Markup("</div>");
      });
    }
    h.Markup("</div>");

    // 10. Tenancy history.
    h.Markup("<div class=\"mt-6\">");
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-6\" id=\"tenancy-history\"><h2 class=\"text-lg font-semibold text-gray-900 mb-3\">");
      h.Text(T(ctx, "ll.ps.tenancy_history")).Markup("</h2>");
      if (d.TenancyHistory.empty()) {
        h.Markup("<p class=\"text-sm text-gray-600\">").Text(T(ctx, "ll.ps.no_tenancy_history")).Markup("</p>");
      } else {
        // The wrapper scrolls sideways on narrow screens, and the tabindex lets keyboard users
        // focus it and scroll too.
        h.Markup(
            "<div class=\"overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full text-sm\"><thead><tr class=\"text-left text-gray-500\">");
        h.Markup("<th class=\"py-2 pr-4\">").Text(T(ctx, "ll.ps.col_tenant")).Markup("</th><th class=\"py-2 pr-4\">");
        h.Text(T(ctx, "ll.ps.col_period")).Markup("</th><th class=\"py-2 pr-4\">").Text(T(ctx, "ll.ps.col_status"));
        h.Markup("</th><th class=\"py-2 pr-4 text-right\">").Text(T(ctx, "ll.ps.col_rent_received"));
        h.Markup("</th><th class=\"py-2 text-right\">")
            .Text(T(ctx, "ll.ps.col_payments"))
            .Markup("</th></tr></thead><tbody>");
        for (const auto& r : d.TenancyHistory) {
          h.Markup("<tr class=\"border-t border-gray-100\"><td class=\"py-2 pr-4\">").Text(r.TenantName);
          h.Markup("</td><td class=\"py-2 pr-4\">");
          // An empty end date means the tenancy is still running and reads as "present" in the
          // user's language.
          h.Text(fmtDate(r.StartDate) + " - " + (r.EndDate.empty() ? T(ctx, "ll.ps.present") : fmtDate(r.EndDate)));
          h.Markup("</td><td class=\"py-2 pr-4\">");
          // The status comes from its own flag, not from the end date, so a tenancy with an end
          // date can still be shown as active. Both branches open a span that is closed once after
          // them.
          if (r.IsActive)
            h.Markup("<span class=\"px-2 py-0.5 rounded-full text-xs bg-green-100 text-green-800\">")
                .Text(T(ctx, "misc.active"));
          else
            h.Markup("<span class=\"px-2 py-0.5 rounded-full text-xs bg-gray-100 text-gray-700\">")
                .Text(T(ctx, "ll.ps.completed"));
          h.Markup("</span></td><td class=\"py-2 pr-4 text-right\">").Text(centsToNZD(r.TotalReceived));
          h.Markup("</td><td class=\"py-2 text-right\">").Text(intToStr(r.PaymentCount)).Markup("</td></tr>");
        }
        h.Markup("</tbody></table></div>");
      }
      h.Markup("</div>");
    });
    h.Markup("</div>");

    // 11. Neighbourhood map.
    if (d.Map.Lat != 0) {
      // A latitude of 0 is taken to mean that the position isn't known, so the whole card is left
      // out instead of showing a map of the wrong place.
      h.Markup("<div class=\"mt-6\">");
      Card(h, [&](Html& h) {
        h.Markup("<div class=\"p-6\"><h2 class=\"text-lg font-semibold text-gray-900 mb-3\">")
            .Text(T(ctx, "neighbourhood.section_title"));
        h.Markup("</h2>");
        NeighbourhoodMap(h, ctx, d.Map);
        h.Markup("</div>");
      });
      h.Markup("</div>");
    }

    // 12. Nearby schools.
    if (!d.NearbySchools.empty()) {
      h.Markup("<details id=\"nearby-schools\" class=\"mt-6 bg-white rounded-xl border border-gray-200\">");
      h.Markup("<summary class=\"px-6 py-4 cursor-pointer font-semibold text-gray-900\">");
      h.Text(T(ctx, "ll.ps.nearby_schools") + " (" + std::to_string(d.NearbySchools.size()) + ")").Markup("</summary>");
      h.Markup(
          "<div class=\"px-6 pb-6 overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full text-sm\"><thead><tr class=\"text-left text-gray-500\">");
      // The headings must stay in the same order as the cells written for each school below: name,
      // type, index, roll, distance.
      for (auto key : {"ll.ps.col_school", "ll.ps.col_type", "ll.ps.col_eqi", "ll.ps.col_roll", "ll.ps.col_distance"})
        h.Markup("<th class=\"py-2 pr-4\">").Text(T(ctx, key)).Markup("</th>");
      h.Markup("</tr></thead><tbody>");
      for (const auto& s : d.NearbySchools) {
        h.Markup("<tr class=\"border-t border-gray-100\"><td class=\"py-2 pr-4\">")
            .Text(s.Name)
            .Markup("</td><td class=\"py-2 pr-4\">");
        h.Text(s.TypeLabel)
            .Markup("</td><td class=\"py-2 pr-4\"><span class=\"px-2 py-0.5 rounded ")
            .Text(eqiColor(s.EQI));
        // A school without an index gets a dash on gray, never a 0 or a negative number that could
        // be read as a real score.
        h.Markup("\">")
            .Text(s.EQI <= 0 ? std::string("-") : std::to_string(s.EQI))
            .Markup("</span></td><td class=\"py-2 pr-4\">");
        h.Text(intToStr(s.Roll)).Markup("</td><td class=\"py-2 pr-4\">").Text(s.Distance).Markup("</td></tr>");
      }
      h.Markup("</tbody></table><p class=\"mt-2 text-xs text-gray-500\">")
          .Text(T(ctx, "ll.ps.eqi_source"))
          .Markup("</p></div></details>");
    }

    // 13. The outside listing site's status, fetched once the page has loaded.
    if (d.TradeMeConfigured && routeExists(ctx, base + "/trademe-status")) {
      // An htmx placeholder: once loaded it requests the status and is replaced as a whole by the
      // answer, which must therefore bring its own card. A slow reply from the other side doesn't
      // hold up the rest of the page.
      h.Markup(
          "<div id=\"trademe-status-card\" class=\"mt-6 animate-pulse rounded-xl border border-gray-200 bg-white p-6\"");
      h.Attr("hx-get", base + "/trademe-status").Markup(" hx-trigger=\"load\" hx-swap=\"outerHTML\">");
      // Gray bars stand in for the text while the request is running.
      h.Markup(
          "<div class=\"h-4 w-1/3 rounded bg-gray-200\"></div><div class=\"mt-3 h-4 w-2/3 rounded bg-gray-200\"></div></div>");
    }

    // 14, 15. Property-manager cards (the forms appear where their routes are served).
    if (d.IsPMAccount) {
      // The card is worth showing if there is a contact to choose or the property is already
      // managed. The route is tested for POST, since the card's forms send to it.
      if ((!d.AllContacts.empty() || p.IsPMManaged) &&
          routeExists(ctx, "/app/pm/properties/" + d.PropertyID + "/assign-contact", "POST"))
        pmManagementCard(h, ctx, d);
    } else if (routeExists(ctx, base + "/assign-pm", "POST")) {
      // Only accounts that aren't managers get here, so the two cards can never appear together.
      llPMAssignCard(h, ctx, d);
    }

    // 16. Maintenance summary.
    long open = d.MaintReported + d.MaintAssigned + d.MaintInProgress;
    // Open jobs are the reported, assigned and in-progress ones. With 1 reported, 2 in progress
    // and 4 completed, open is 3 and the total 7.
    long all = open + d.MaintCompleted + d.MaintCancelled;
    h.Markup("<details id=\"maintenance-summary\" class=\"mt-6 bg-white rounded-xl border border-gray-200\">");
    h.Markup("<summary class=\"px-6 py-4 cursor-pointer font-semibold text-gray-900\">")
        .Text(T(ctx, "ll.ps.maintenance_summary"));
    // The open count sits in the summary line, so it can be read while the section is folded.
    if (open > 0)
      h.Markup(" <span class=\"ml-2 px-2 py-0.5 rounded-full text-xs bg-amber-100 text-amber-800\">")
          .Text(std::to_string(open) + " " + T(ctx, "ll.ps.active"))
          .Markup("</span>");
    h.Markup("</summary><div class=\"px-6 pb-6 flex flex-wrap gap-2\">");
    // The total decides, not the open count: a property whose jobs are all finished still shows
    // its badges.
    if (all == 0) {
      h.Markup("<p class=\"text-sm text-gray-600\">").Text(T(ctx, "ll.ps.no_maintenance")).Markup("</p>");
    } else {
      // Once there is any job, all five states are drawn, zeros included, so the row keeps the
      // same shape and order.
      maintBadge(h, T(ctx, "ll.ps.maint_reported"), d.MaintReported, "bg-gray-100 text-gray-800");
      maintBadge(h, T(ctx, "ll.ps.maint_assigned"), d.MaintAssigned, "bg-blue-100 text-blue-800");
      maintBadge(h, T(ctx, "ll.ps.maint_in_progress"), d.MaintInProgress, "bg-amber-100 text-amber-800");
      maintBadge(h, T(ctx, "ll.ps.maint_completed"), d.MaintCompleted, "bg-green-100 text-green-800");
      maintBadge(h, T(ctx, "ll.ps.maint_cancelled"), d.MaintCancelled, "bg-red-100 text-red-800");
    }
    h.Markup("</div></details>");
  });
}

}  // namespace html
