// The market rent report page and its trend chart.
#include "templates/money/market_rent.h"

#include <fmt/format.h>

#include <algorithm>

#include "jurisdiction/context.h"
#include "model/money_format.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/money/reports.h"

namespace html {

// Takes cents, and turns a rent of 0 into a dash instead of a zero amount. The card appends its
// per-week label to whatever comes back, dash included.
std::string rentDollars(std::int64_t cents) { return cents == 0 ? " -" : model::FormatMoneyCents(cents); }

// The two arguments use different units: the rent is in cents, the median in whole dollars. The
// rent is cut to whole dollars before subtracting, so 65050 against 600 gives 650 - 600 = 50 and
// "+$50". A zero on either side counts as no figure and yields an empty string.
std::string rentDiff(std::int64_t currentCents, std::int64_t median) {
  if (currentCents == 0 || median == 0) return "";
  const std::int64_t diff = currentCents / 100 - median;
  if (diff > 0) return fmt::format("+${}", diff);
  // Because the cents are dropped first, a rent of 60099 against a median of 600 also lands here.
  if (diff == 0) return "= median";
  // The difference is negated so that the minus sign stands before the dollar sign: -30 prints as
  // "-$30".
  return fmt::format("-${}", -diff);
}

// Uses the same units, truncation and zero test as rentDiff, so colour and text agree; change them
// together. The bands are not symmetric at their edges: exactly 50 above the median is still plain
// green, while exactly 50 below is already bold red. Amber covers 1 to 49 dollars below.
std::string rentDiffColor(std::int64_t currentCents, std::int64_t median) {
  if (currentCents == 0 || median == 0) return "text-gray-600";
  const std::int64_t diff = currentCents / 100 - median;
  if (diff > 50) return "text-green-700 font-semibold";
  if (diff >= 0) return "text-green-700";
  if (diff > -50) return "text-amber-700";
  return "text-red-700 font-semibold";
}

// Places a dollar value on a bar whose full width stands for 115% of the upper quartile, which
// leaves room to the right for rents above it. With upperQ 700 the full width is 805, so 600 gives
// 60000 / 805 = 74 and the upper quartile itself gives 86. A zero value or a zero quartile returns
// 0.
std::int64_t marketPct(std::int64_t value, std::int64_t upperQ) {
  if (value == 0 || upperQ == 0) return 0;
  const std::int64_t maxVal = upperQ * 115 / 100;
  if (maxVal == 0) return 100;
  // The cap at 100 is applied first, then the floor of 2, so a nonzero value far below the scale
  // still sits slightly in from the left edge: 5 on a scale of 805 works out at 0 and becomes 2.
  return std::max<std::int64_t>(std::min<std::int64_t>(value * 100 / maxVal, 100), 2);
}

// Same scale for an amount in cents, while upperQ stays in dollars. Less than one whole dollar
// counts as no rent and gives 0, not the floor of 2.
std::int64_t marketPctCents(std::int64_t cents, std::int64_t upperQ) {
  return cents / 100 == 0 ? 0 : marketPct(cents / 100, upperQ);
}

// Shows one of two sets of figures, chosen by TAFallback: asking rents for the suburb and bedroom
// count, held in cents, or bond figures for the TA, held in whole dollars. Both branches write
// into the div opened here, and each closes it itself.
void MarketRentHintPanel(Html& h, const http::RequestContext& ctx, const MarketRentHintData& d) {
  h.Markup(
      "<div class=\"mt-1 flex flex-wrap items-center gap-1 rounded-md bg-blue-50 px-2 py-1 text-xs text-blue-800\" "
      "data-market-rent><svg class=\"h-3.5 w-3.5\" viewBox=\"0 0 20 20\" fill=\"currentColor\" aria-hidden=\"true\">"
      "<path fill-rule=\"evenodd\" d=\"M18 10a8 8 0 11-16 0 8 8 0 0116 0zm-7-4a1 1 0 11-2 0 1 1 0 012 0zM9 9a1 1 0 000 2v3a1 "
      "1 0 001 1h1a1 1 0 100-2v-3a1 1 0 00-1-1H9z\" clip-rule=\"evenodd\"/></svg>");
  // Writes one amount followed by its translated label; both branches use it, so the low, typical
  // and high figures look the same whatever their source.
  const auto figure = [&](const std::string& amount, std::string_view key, bool bold) {
    h.Markup(bold ? "<span class=\"font-bold\">" : "<span>")
        .Text(amount)
        .Markup("</span> <span class=\"text-blue-700\">")
        .Text(T(ctx, key))
        .Markup("</span>");
  };
  const auto dot = [&] { h.Markup(" <span class=\"text-blue-700\">\u00b7</span> "); };
  if (!d.TAFallback) {
    h.Markup("<span class=\"font-medium\">")
        .Text(T(ctx, "market.hint.asking_in") + " " + d.Suburb + " " +
              Tf(ctx, "market.hint.for_bed", static_cast<int>(d.Bedrooms)))
        .Markup("</span> ");
    figure(centsToNZD32(d.LowerCents), "market.hint.low", false);
    dot();
    figure(centsToNZD32(d.MedianCents), "market.hint.typical", true);
    dot();
    figure(centsToNZD32(d.UpperCents), "market.hint.high", false);
    h.Markup("<span class=\"ml-auto text-blue-700\">")
        .Text(TfCount(ctx, "market.hint.n_listings", static_cast<long>(d.SampleCount)) + " \u00b7 " +
              T(ctx, "market.hint.asking_note"))
        .Markup("</span></div>");
    // The panel's div is already closed at this point; running on would add the bond figures after
    // it.
    return;
  }
  h.Markup("<span class=\"font-medium\">")
      .Text(T(ctx, "market.hint.bond_for") + " " + d.TAName + ":")
      .Markup("</span> ");
  // The TA figures are whole dollars and the formatter takes cents, hence the factor of 100 here
  // and on the next two amounts: 550 becomes 55000.
  figure(model::FormatMoneyCents(d.TALower * 100), "market.hint.low", false);
  dot();
  figure(model::FormatMoneyCents(d.TAMedian * 100), "market.hint.typical", true);
  dot();
  figure(model::FormatMoneyCents(d.TAUpper * 100), "market.hint.high", false);
  h.Markup("<span class=\"ml-auto text-blue-700\">")
      .Text(TfCount(ctx, "market.hint.n_bonds", static_cast<long>(d.TABonds)))
      .Markup("</span></div>");
}

// Draws the trend as an SVG with the tick labels, period labels and legend in HTML around it. The
// range and the ticks are both worked out from the trend together with the rent. Trend values are
// in dollars, rentCents in cents.
void medianTrendChart(Html& h, const http::RequestContext& ctx, const std::vector<marketrent::MedianTrendPoint>& trend,
                      std::int64_t rentCents) {
  const auto r = marketrent::chartRange(trend, rentCents);
  const auto ticks = marketrent::yAxisTicks(trend, rentCents);
  // Maps dollars to a vertical position in the 80-unit-high viewBox. The 80 and 6 must match those
  // passed to trendPoints below, or the grid and rent lines would no longer line up with the
  // median line.
  const auto y = [&](std::int64_t dollars) {
    return std::to_string(marketrent::dollarToY(dollars, r.minV, r.rangeV, 80, 6));
  };
  h.Markup("<div class=\"mt-4\" data-testid=\"mr-trend\"><p class=\"text-xs font-semibold text-gray-600\">")
      .Text(T(ctx, "ll.mr.trend_title"))
      .Markup(
          "</p><div class=\"mt-1 flex gap-2\"><div class=\"flex h-24 min-w-[2.5rem] flex-col justify-between text-right "
          "text-xs text-gray-600\">");
  for (auto t : ticks) h.Markup("<span>").Text(model::FormatMoneyCents(t * 100)).Markup("</span>");
  // With preserveAspectRatio set to none, the drawing stretches to the width of its container.
  // Text inside it would be distorted, so the labels stay outside, and non-scaling-stroke keeps
  // the line widths even.
  h.Markup(
       "</div><div class=\"flex-1\"><svg viewBox=\"0 0 300 80\" preserveAspectRatio=\"none\" class=\"h-24 w-full\" "
       "role=\"img\"")
      .Attr("aria-label", T(ctx, "ll.mr.trend_title"))
      .Markup(">");
  // SVG paints in document order: the grid comes first, then the rent line, and the median line
  // ends up on top.
  for (auto t : ticks)
    h.Markup("<line x1=\"0\" x2=\"300\"")
        .Attr("y1", y(t))
        .Attr("y2", y(t))
        .Markup(" stroke=\"#e5e7eb\" stroke-width=\"0.5\" vector-effect=\"non-scaling-stroke\"/>");
  // A rent of 0 draws no line; the legend entry further down uses the same test, so the two appear
  // or vanish together.
  if (rentCents > 0)
    h.Markup("<line x1=\"0\" x2=\"300\"")
        .Attr("y1", y(rentCents / 100))
        .Attr("y2", y(rentCents / 100))
        .Markup(
            " stroke=\"#16a34a\" stroke-width=\"1.5\" stroke-dasharray=\"6,3\" vector-effect=\"non-scaling-stroke\" "
            "data-testid=\"mr-rent-line\"/>");
  h.Markup(
       "<polyline fill=\"none\" stroke=\"#6366f1\" stroke-width=\"2\" stroke-linejoin=\"round\" stroke-linecap=\"round\" "
       "vector-effect=\"non-scaling-stroke\"")
      .Attr("points", marketrent::trendPoints(trend, r.minV, r.rangeV, 2, 298, 80, 6))
      .Markup("/></svg><div class=\"flex justify-between text-xs text-gray-600\">");
  for (const auto& p : trend) h.Markup("<span>").Text(p.Label).Markup("</span>");
  h.Markup(
       "</div></div></div><div class=\"mt-1 flex gap-4 text-xs text-gray-600\"><span class=\"inline-flex items-center "
       "gap-1\"><svg width=\"16\" height=\"2\" aria-hidden=\"true\"><line x1=\"0\" y1=\"1\" x2=\"16\" y2=\"1\" "
       "stroke=\"#6366f1\" stroke-width=\"2\"/></svg>")
      .Text(T(ctx, "ll.mr.median"))
      .Markup("</span>");
  if (rentCents > 0)
    h.Markup(
         "<span class=\"inline-flex items-center gap-1\"><svg width=\"16\" height=\"2\" aria-hidden=\"true\"><line "
         "x1=\"0\" y1=\"1\" x2=\"16\" y2=\"1\" stroke=\"#16a34a\" stroke-width=\"1.5\" stroke-dasharray=\"4,2\"/></svg>")
        .Text(T(ctx, "ll.mr.your_rent"))
        .Markup("</span>");
  h.Markup("</div></div>");
}

namespace {

// Draws the quartiles, the median and the rent on one scale set by the upper quartile. For
// quartiles 500 and 700, median 600 and a rent of 65000 cents, the marks fall at 62, 86, 74 and 80
// percent.
void positionBar(Html& h, const http::RequestContext& ctx, const MarketRentRow& r) {
  const std::int64_t med = marketPct(r.MedianWeekly, r.UpperQ), up = marketPct(r.UpperQ, r.UpperQ),
                     low = marketPct(r.LowerQ, r.UpperQ), rent = marketPctCents(r.CurrentRentCents, r.UpperQ);
  const auto at = [&](std::string_view cls, std::string_view style) {
    h.Markup("<div").Attr("class", cls).Attr("style", style).Markup("></div>");
  };
  h.Markup(
      "<div class=\"mt-4\" data-testid=\"mr-bar\"><div class=\"relative h-4 overflow-hidden rounded-full bg-gray-100\">");
  at("absolute inset-y-0 left-0 bg-green-100", fmt::format("width: {}%", med));
  // Amber starts where green ends and runs to the upper quartile: in the example, left 74 and
  // width 86 - 74 = 12.
  at("absolute inset-y-0 bg-amber-100", fmt::format("left: {}%; width: {}%", med, up - med));
  at("absolute inset-y-0 w-0.5 bg-green-600", fmt::format("left: {}%", low));
  at("absolute inset-y-0 w-0.5 bg-indigo-600", fmt::format("left: {}%", med));
  at("absolute inset-y-0 w-0.5 bg-amber-600", fmt::format("left: {}%", up));
  // Comes last so that the rent marker paints over the quartile lines when they coincide.
  at("absolute inset-y-0 w-1.5 rounded bg-gray-900", fmt::format("left: {}%", rent));
  h.Markup("</div><div class=\"relative mt-1 h-4 text-xs text-gray-600\">");
  // Only the first entry spells out std::pair, which fixes the list's element type for the other
  // two. Each label is shifted left by half its own width to centre it under its mark.
  for (auto [key, pct] : {std::pair{"ll.mr.lower_q", low}, {"ll.mr.median", med}, {"ll.mr.upper_q", up}})
    h.Markup("<span class=\"absolute -translate-x-1/2 whitespace-nowrap\"")
        .Attr("style", fmt::format("left: {}%", pct))
        .Markup(">")
        .Text(T(ctx, key))
        .Markup("</span>");
  h.Markup("</div></div>");
}

// Builds one property's card in order: heading, difference from the median, figures, bar, trend
// and bond count. Market figures in the row are whole dollars, the current rent is in cents.
void card(Html& h, const http::RequestContext& ctx, const MarketRentRow& r) {
  Card(h, [&](Html& h) {
    h.Markup(
         "<section class=\"p-4\" data-testid=\"mr-card\"><div class=\"flex flex-wrap items-start justify-between gap-3\">"
         "<div><h2 class=\"text-base font-semibold text-gray-900\">")
        .Text(r.Address)
        .Markup("</h2><p class=\"text-xs text-gray-600\">")
        .Text(r.TA + " ");
    // A bedroom count below 1 leaves out both the count and the bedroom-specific note.
    if (r.Bedrooms >= 1) {
      h.Text(" \u00b7 " + Tf(ctx, "ll.mr.bed_count", static_cast<int>(r.Bedrooms)));
      if (r.BedroomSpecific)
        h.Markup(" <span class=\"text-indigo-700\">").Text(T(ctx, "ll.mr.bedroom_specific")).Markup("</span>");
    }
    h.Text(" \u00b7 " + T(ctx, "ll.props.type_" + r.PropertyType)).Markup("</p></div>");
    if (r.HasData && r.CurrentRentCents > 0)
      h.Markup("<span")
          .Attr("class", "text-sm font-medium " + rentDiffColor(r.CurrentRentCents, r.MedianWeekly))
          .Markup(" data-testid=\"mr-diff\">")
          .Text(rentDiff(r.CurrentRentCents, r.MedianWeekly) + T(ctx, "ll.mr.vs_median"))
          .Markup("</span>");
    h.Markup("</div>");
    // Without market data the card ends here, so this branch closes the section itself. An empty
    // TA gets its own message, since the other one needs a name to fill in. The return leaves only
    // the lambda, and control goes back to Card.
    if (!r.HasData) {
      h.Markup("<p class=\"mt-3 text-sm italic text-gray-600\">")
          .Text(r.TA.empty() ? T(ctx, "ll.mr.no_ta") : Tf(ctx, "ll.mr.no_data_for", r.TA))
          .Markup("</p></section>");
      return;
    }
    const std::string wk = T(ctx, "ll.mr.per_wk");
    h.Markup("<dl class=\"mt-3 grid grid-cols-2 gap-3 text-center sm:grid-cols-4\">");
    const auto figure = [&](std::string_view key, const std::string& value, std::string_view cls) {
      h.Markup("<div><dt class=\"text-xs text-gray-600\">")
          .Text(T(ctx, key))
          .Markup("</dt><dd")
          .Attr("class", cls)
          .Markup(">")
          .Text(value + wk)
          .Markup("</dd></div>");
    };
    figure("ll.mr.your_rent", rentDollars(r.CurrentRentCents), "font-bold text-gray-900");
    figure("ll.mr.median", model::FormatMoneyCents(r.MedianWeekly * 100), "font-bold text-indigo-700");
    figure("ll.mr.lower_quartile", model::FormatMoneyCents(r.LowerQ * 100), "text-gray-600");
    figure("ll.mr.upper_quartile", model::FormatMoneyCents(r.UpperQ * 100), "text-gray-600");
    h.Markup("</dl>");
    // Without a rent there is nothing to position, so the bar is left out while the figures above
    // still show, with a dash for the rent.
    if (r.CurrentRentCents > 0) positionBar(h, ctx, r);
    // A line needs at least two points, so a shorter trend gets no chart.
    if (r.Trend.size() >= 2) medianTrendChart(h, ctx, r.Trend, r.CurrentRentCents);
    h.Markup("<p class=\"mt-3 text-xs text-gray-600\">")
        .Text(Tf(ctx, "ll.mr.active_bonds", static_cast<int>(r.ActiveBonds), r.TA))
        .Markup("</p></section>");
  });
}

}  // namespace

// Prints the rows it is given, in their order, without slicing them by page; list only drives the
// pager, which also receives the number of rows printed here.
void MarketRentPage(Html& h, const http::RequestContext& ctx, const std::vector<MarketRentRow>& rows,
                    const ListPageView& list) {
  const std::string title = T(ctx, "ll.reports.title") + " - " + T(ctx, "ll.reports.market_tab");
  App(h, ctx, {.title = title, .active = "reports"}, [&](Html& h) {
    reportsNav(h, ctx, "market-rent");
    h.Markup(
         "<div class=\"mx-auto max-w-4xl space-y-4\"><div class=\"rounded-lg border border-blue-200 bg-blue-50 p-4 "
         "text-sm text-blue-900\">")
        .Text(T(ctx, "ll.mr.source_note"));
    // The source note is shown to everyone, but the link goes to a New Zealand government page and
    // is added only for that jurisdiction.
    if (jurisdiction::IsNZ(ctx))
      h.Markup(
           " <a href=\"https://www.tenancy.govt.nz/rent-bond-and-bills/market-rent/\" target=\"_blank\" "
           "rel=\"noopener noreferrer\" class=\"underline\">")
          .Text(T(ctx, "ll.mr.source_link"))
          .Markup("</a>");
    h.Markup("</div>");
    if (rows.empty()) Card(h, [&](Html& h) { EmptyState(h, T(ctx, "ll.mr.no_properties")); });
    for (const auto& r : rows) card(h, ctx, r);
    // With a single page the whole pager card is dropped, so no empty frame is left behind.
    if (list.Pages > 1) Card(h, [&](Html& h) { ListPager(h, ctx, list, rows.size(), "mr-count"); });
    h.Markup("</div>");
  });
}

}  // namespace html
