// The rate-shock page.
#include "templates/money/rate_shock.h"

#include <fmt/format.h>

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/money/accounting.h"

namespace html {
namespace {

// Draws the rate-shock page: the portfolio's position now and at the higher rate, then for each
// listed property a table of scenarios and a form to edit its mortgage. The interest and net
// figures arrive computed in RateShockData; this code formats them and picks colours and labels.
// The small formatters at the bottom of the helpers serve two ends, text for reading (rateBpsStr)
// and values for form fields (moneyInput, rateInput), and both build on twoDecimals. That helper
// splits a count of hundredths into whole and remainder: 679 gives 6 and 79, "6.79", and the zero
// padding turns 605 into "6.05".
std::string twoDecimals(std::int64_t v) { return fmt::format("{}.{:02d}", v / 100, v % 100); }

// Writes one table row whose four cells must keep the order of the column headings in
// RateShockPage: rate, yearly interest, yearly net, monthly net. The two net cells are coloured
// separately, each by its own sign. custom changes the row's background and its test id, so the
// row for a chosen rate can be told from the regular ones.
void scenarioRow(Html& h, const RateScenario& s, std::string_view marker, std::string_view markerClass, bool custom) {
  h.Markup(custom ? "<tr class=\"bg-indigo-50\" data-testid=\"rs-custom\">" : "<tr data-testid=\"rs-row\">")
      .Markup("<td class=\"px-3 py-2\">")
      .Text(rateBpsStr(s.RateBps))
      .Markup(" <span")
      .Attr("class", std::string("ml-1 rounded px-1.5 py-0.5 text-xs ") + std::string(markerClass))
      .Markup(">")
      .Text(marker)
      .Markup("</span></td><td class=\"px-3 py-2 text-right\">")
      .Text(centsToNZD(s.AnnualInterestCents))
      .Markup("</td><td")
      .Attr("class", "px-3 py-2 text-right " + netClass(s.AnnualNetCents))
      .Markup(">")
      .Text(centsToNZD(s.AnnualNetCents))
      .Markup("</td><td")
      .Attr("class", "px-3 py-2 text-right " + netClass(s.MonthlyNetCents))
      .Markup(">")
      .Text(centsToNZD(s.MonthlyNetCents))
      .Markup("</td></tr>");
}

// The submitted name is whatever follows the last hyphen of the id: "rs-42-fixed_until" posts as
// "fixed_until". Searching from the end keeps this right when the property's ID contains hyphens
// itself, but a field name must not contain one. An id without a hyphen would be used whole, since
// npos + 1 wraps to 0.
void rateShockField(Html& h, const std::string& id, std::string_view label, std::string_view type,
                    const std::string& value, std::string_view placeholder) {
  h.Markup("<div><label class=\"block text-xs font-medium text-gray-700\"")
      .Attr("for", id)
      .Markup(">")
      .Text(label)
      .Markup("</label><input class=\"mt-1 w-full rounded-lg border border-gray-300 px-3 py-2 text-sm\"")
      .Attr("id", id)
      .Attr("name", id.substr(id.rfind('-') + 1))
      .Attr("type", type)
      .Attr("value", value);
  // Amounts and rates are plain text fields with a hint for a decimal keypad on touch devices; the
  // date field has its own picker and gets no hint.
  if (type == "text") h.Markup(" inputmode=\"decimal\"");
  if (!placeholder.empty()) h.Attr("placeholder", placeholder);
  h.Markup("></div>");
}

}  // namespace

// Basis points are hundredths of a percent, which is why the same helper serves both rates and
// cents.
std::string rateBpsStr(std::int64_t bps) { return twoDecimals(bps) + "%"; }
// Zero counts as not negative and stays grey; only a loss turns red and bold.
std::string netClass(std::int64_t cents) { return cents < 0 ? "text-red-700 font-semibold" : "text-gray-900"; }
// An unset balance gives an empty value and not "0.00", so the field shows its placeholder.
// 45000000 cents becomes "450000.00", without the currency sign or separators that a number in a
// form field should not carry.
std::string moneyInput(std::int64_t cents) { return cents <= 0 ? "" : twoDecimals(cents); }
std::string rateInput(std::int64_t bps) { return bps <= 0 ? "" : twoDecimals(bps); }

void RateShockPage(Html& h, const http::RequestContext& ctx, const RateShockData& d) {
  App(h, ctx, {.title = T(ctx, "ll.rateshock.title"), .active = "accounting"}, [&](Html& h) {
    accountingNav(h, ctx, "rateshock");
    h.Markup("<h2 class=\"text-lg font-semibold text-gray-900\">")
        .Text(T(ctx, "ll.rateshock.title"))
        .Markup("</h2><p class=\"text-sm text-gray-600\">")
        .Text(T(ctx, "ll.rateshock.subtitle"))
        .Markup("</p><div class=\"mt-4 space-y-4\">");
    // AnyMortgage decides only between the hint and the portfolio card. The property cards follow
    // in both cases, because their forms are where a first mortgage is entered.
    if (!d.AnyMortgage) {
      h.Markup("<div class=\"rounded-lg border border-amber-200 bg-amber-50 p-4 text-sm text-amber-900\">")
          .Text(T(ctx, "ll.rateshock.empty"))
          .Markup("</div>");
    } else {
      Card(h, [&](Html& h) {
        h.Markup(
             "<section class=\"p-4\" data-testid=\"rs-portfolio\"><h3 class=\"text-base font-semibold text-gray-900\">")
            .Text(T(ctx, "ll.rateshock.portfolio"))
            .Markup("</h3><dl class=\"mt-3 grid grid-cols-1 gap-3 sm:grid-cols-3\">");
        const auto fig = [&](std::string_view key, std::int64_t cents, const std::string& cls) {
          h.Markup("<div><dt class=\"text-xs text-gray-600\">")
              .Text(T(ctx, key))
              .Markup("</dt><dd")
              .Attr("class", "text-lg font-bold " + cls)
              .Markup(">")
              .Text(centsToNZD(cents))
              .Markup("</dd></div>");
        };
        // The balance is always neutral in colour, while the two net figures turn red when
        // negative, so a portfolio that is positive now and negative after the rise shows the
        // change at once.
        fig("ll.rateshock.total_balance", d.PortfolioBalanceCents, "text-gray-900");
        fig("ll.rateshock.net_now", d.PortfolioNetNowCents, netClass(d.PortfolioNetNowCents));
        fig("ll.rateshock.net_plus2", d.PortfolioNetShockCents, netClass(d.PortfolioNetShockCents));
        h.Markup("</dl><p class=\"mt-2 text-xs text-gray-600\">")
            .Text(T(ctx, "ll.rateshock.basis_note"))
            .Markup("</p></section>");
      });
    }
    for (const auto& p : d.Properties) {
      Card(h, [&](Html& h) {
        h.Markup(
             "<section class=\"p-4\" data-testid=\"rs-property\"><h3 class=\"text-base font-semibold text-gray-900\">")
            .Text(p.Address)
            .Markup("</h3>");
        if (!p.HasMortgage) {
          h.Markup("<p class=\"mt-2 text-sm text-gray-600\">").Text(T(ctx, "ll.rateshock.no_mortgage")).Markup("</p>");
        } else {
          // The summary is put together as one string and written as a single text, with the
          // fixed-until part left out when there is no date. The balance and rate shown here are
          // the same values that fill the form below.
          std::string line = T(ctx, "ll.rateshock.balance") + " " + centsToNZD(p.BalanceCents) + " \u00b7 " +
                             T(ctx, "ll.rateshock.cur_rate") + " " + rateBpsStr(p.RateBps);
          if (!p.FixedUntil.empty()) line += " \u00b7 " + T(ctx, "ll.rateshock.fixed_until") + " " + p.FixedUntil;
          line += " \u00b7 " + T(ctx, "ll.rateshock.income_12m") + " " + centsToNZD(p.AnnualIncomeCents);
          h.Markup("<p class=\"mt-1 text-sm text-gray-600\">").Text(line).Markup("</p>");
          h.Markup(
               "<div class=\"mt-3 overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full text-sm\"><thead><tr class=\"border-b "
               "border-gray-200 text-left text-gray-600\"><th scope=\"col\" class=\"px-3 py-2 font-medium\">")
              .Text(T(ctx, "ll.rateshock.col_rate"))
              .Markup("</th>");
          // The three amount headings are right-aligned like the cells that scenarioRow writes
          // beneath them, and their order has to match those cells.
          for (const char* key : {"ll.rateshock.col_interest", "ll.rateshock.col_net_yr", "ll.rateshock.col_net_mo"})
            h.Markup("<th scope=\"col\" class=\"px-3 py-2 text-right font-medium\">").Text(T(ctx, key)).Markup("</th>");
          h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-100\">");
          for (size_t i = 0; i < p.Scenarios.size(); ++i) {
            const auto& s = p.Scenarios[i];
            // The first scenario is taken to be the property's current rate and gets a label in
            // place of a difference, so the order of Scenarios matters. The others show their
            // distance from RateBps in whole points: with a current rate of 679, a scenario at 779
            // gives 100 / 100, "+1%".
            if (i == 0) scenarioRow(h, s, T(ctx, "ll.rateshock.current"), "bg-gray-100 text-gray-700", false);
            else
              scenarioRow(h, s, fmt::format("+{}%", (s.RateBps - p.RateBps) / 100), "bg-amber-100 text-amber-800",
                          false);
          }
          // The custom scenario is held outside the Scenarios list and comes last. CustomScenario
          // is read only when HasCustom is set.
          if (p.HasCustom)
            scenarioRow(h, p.CustomScenario, T(ctx, "ll.rateshock.your_scenario"), "bg-indigo-100 text-indigo-800",
                        true);
          h.Markup("</tbody></table></div>");
        }
        // The property's ID in the prefix keeps the ids apart when several of these forms stand on
        // one page, so each label reaches its own field.
        const std::string pre = "rs-" + p.PropertyID + "-";
        h.Markup("<details class=\"mt-3\"><summary class=\"cursor-pointer text-sm font-medium text-indigo-700\">")
            .Text(T(ctx, "ll.rateshock.edit_detail"))
            .Markup("</summary><form method=\"POST\" class=\"mt-3 grid grid-cols-1 gap-3 sm:grid-cols-2\"")
            .URLAttr("action", "/app/accounting/rate-shock/" + p.PropertyID + "/mortgage")
            .Markup(">");
        CSRFField(h, ctx);
        // Sends the current page number with the form when it is past the first page; page 1 is
        // implied by the missing field.
        if (d.List.Page > 1)
          h.Markup("<input type=\"hidden\" name=\"page\"").Attr("value", std::to_string(d.List.Page)).Markup(">");
        rateShockField(h, pre + "balance", T(ctx, "ll.rateshock.f_balance"), "text", moneyInput(p.BalanceCents),
                       "0.00");
        rateShockField(h, pre + "rate", T(ctx, "ll.rateshock.f_rate"), "text", rateInput(p.RateBps), "6.79");
        // A date input accepts a value only in the form YYYY-MM-DD and shows anything else as
        // blank, so FixedUntil has to be in that form or empty.
        rateShockField(h, pre + "fixed_until", T(ctx, "ll.rateshock.f_fixed_until"), "date", p.FixedUntil, "");
        // A browser sends nothing for an unticked box, so a missing interest_only field means no.
        // Its id carries the property prefix, but the name is written out here because this field
        // does not go through rateShockField.
        h.Markup("<div class=\"flex items-center gap-2\"><input type=\"checkbox\" value=\"1\" name=\"interest_only\"")
            .Attr("id", pre + "interest_only");
        if (p.InterestOnly) h.Markup(" checked");
        h.Markup("><label class=\"text-sm text-gray-700\"")
            .Attr("for", pre + "interest_only")
            .Markup(">")
            .Text(T(ctx, "ll.rateshock.f_io"))
            .Markup(
                "</label></div><div class=\"sm:col-span-2\"><button type=\"submit\" class=\"rounded-lg bg-indigo-600 px-4 "
                "py-2 text-sm font-medium text-white hover:bg-indigo-700\">")
            .Text(T(ctx, "ll.rateshock.save"))
            .Markup("</button></div></form></details></section>");
      });
    }
    if (d.List.Pages > 1) Card(h, [&](Html& h) { ListPager(h, ctx, d.List, d.Properties.size(), "rs-count"); });
    h.Markup("<p class=\"text-xs text-gray-600\">").Text(T(ctx, "ll.rateshock.disclaimer")).Markup("</p></div>");
  });
}

}  // namespace html
