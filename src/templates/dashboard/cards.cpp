// The home page's guidance cards: the getting-started checklist, upcoming inspections, tenancies
// ending soon, suggestions, the financial overview with its two charts, and suggested next tasks.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "templates/components.h"
#include "templates/dashboard/dashboard.h"
#include "templates/dashboard/links.h"
#include "templates/helpers.h"

namespace html {
namespace {

// Writes the home page's guidance blocks, each by a function that appends one complete block from
// the data it is given and keeps nothing afterwards. The onboarding steps are table rows whose
// done member points to a flag in DashboardData, so a single loop can read a different flag for
// each step. Inspection, tenancy and suggestion links go through linkIfServed, open onboarding
// steps are checked with routeExists, and task cards write their links directly. The financial
// section adds up its tiles here but leaves the charts to the browser: the figures go out as JSON
// in data attributes, next to empty canvases.
struct StepDef {
  std::string_view titleKey, href, descKey;
  bool DashboardData::*done;
};
// Steps appear in this order. A new one needs a bool in DashboardData to point to, and its href is
// also the path checked by routeExists.
constexpr StepDef kSteps[] = {
    {"ll.dash.onboard_add_property", "/app/properties/new", "ll.dash.onboard_add_property_desc",
     &DashboardData::OnboardHaveProp},
    {"ll.dash.onboard_setup_checklist", "/app/properties", "ll.dash.onboard_setup_checklist_desc",
     &DashboardData::OnboardHaveTemplate},
    {"ll.dash.onboard_add_tenant", "/app/tenants/new", "ll.dash.onboard_add_tenant_desc",
     &DashboardData::OnboardHaveTenant},
    {"ll.dash.onboard_start_tenancy", "/new-tenancy", "ll.dash.onboard_start_tenancy_desc",
     &DashboardData::OnboardHaveTenancy},
    {"ll.dash.onboard_import_txns", "/app/transactions/import", "ll.dash.onboard_import_txns_desc",
     &DashboardData::OnboardHaveBankConn},
};

// Turns a list into JSON text for a data attribute: 1200 and 0 become [1200,0]. Inside this
// template T is the element type, not the translation function. The result for strings contains
// double quotes, so it needs attribute escaping.
template <class T>
std::string chartMarshal(const std::vector<T>& v) {
  // dump throws on text that is not valid UTF-8, which a stored address could contain. The empty
  // array then costs the chart its labels or values instead of failing the page.
  try {
    return nlohmann::json(v).dump();
  } catch (const std::exception&) {
    return "[]";
  }
}

// The severity's colours: card, dot, title and link text.
struct Severity {
  const char *card, *dot, *text;
};
// Exact match; every other value, the empty string included, gets the blue set.
Severity severity(std::string_view s) {
  if (s == "danger") return {"bg-red-50 border-red-200 hover:bg-red-100", "bg-red-500", "text-red-800"};
  if (s == "warning") return {"bg-amber-50 border-amber-200 hover:bg-amber-100", "bg-amber-500", "text-amber-900"};
  return {"bg-blue-50 border-blue-200 hover:bg-blue-100", "bg-blue-500", "text-blue-800"};
}

}  // namespace

// A done step is a tick and a struck-through title, and ignores desc and href. An open step links
// its title to href and shows desc beneath it.
void onboardStep(Html& h, bool done, std::string_view title, std::string_view desc, std::string_view href) {
  h.Markup("<li class=\"flex items-start gap-3\">");
  if (done) {
    h.Markup(
        "<span class=\"mt-0.5 w-5 h-5 rounded-full bg-green-600 text-white flex items-center justify-center "
        "flex-shrink-0\" aria-hidden=\"true\"><svg class=\"w-3 h-3\" fill=\"none\" stroke=\"currentColor\" "
        "viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"3\" "
        "d=\"m4.5 12.75 6 6 9-13.5\"></path></svg></span><span class=\"text-sm text-gray-600 line-through\">");
    h.Text(title).Markup("</span></li>");
    return;
  }
  h.Markup(
      "<span class=\"mt-0.5 w-5 h-5 rounded-full border-2 border-indigo-600 flex items-center justify-center "
      "flex-shrink-0\" aria-hidden=\"true\"><span class=\"w-1.5 h-1.5 rounded-full bg-indigo-600\"></span></span>"
      "<span><a");
  h.Attr("href", href).Markup(" class=\"text-sm font-medium text-indigo-800 hover:underline\">");
  h.Text(std::string(title) + " \u2192").Markup("</a>");
  // An empty desc writes no second line at all.
  if (!desc.empty()) h.Markup("<span class=\"block text-xs text-indigo-800\">").Text(desc).Markup("</span>");
  h.Markup("</span></li>");
}

// Writes the welcome text with its skip button, then the steps, open and done alike.
void onboardingWizard(Html& h, const http::RequestContext& ctx, const DashboardData& d) {
  h.Markup(
      "<section id=\"onboarding\" class=\"mb-6 rounded-lg bg-indigo-50 border border-indigo-200 p-5\"><div "
      "class=\"flex flex-wrap items-start justify-between gap-3 mb-4\"><div><h2 class=\"text-base font-semibold "
      "text-indigo-900\">");
  h.Text(T(ctx, "ll.dash.onboard_welcome")).Markup("</h2><p class=\"text-sm text-indigo-900\">");
  h.Text(T(ctx, "ll.dash.onboard_desc")).Markup("</p></div>");
  // Skipping changes stored state, so it is a POST form, and the CSRF field has to be inside it.
  h.Markup("<form method=\"post\" action=\"/app/onboarding/skip\">");
  CSRFField(h, ctx);
  h.Markup("<button type=\"submit\" class=\"text-xs text-indigo-800 underline\">").Text(T(ctx, "ll.dash.onboard_skip"));
  h.Markup("</button></form></div><ol class=\"space-y-3\">");
  // This step has no flag and is always ticked. The empty desc and href are never used, as a done
  // step ignores them.
  onboardStep(h, true, T(ctx, "ll.dash.onboard_create_account"), "", "");
  for (const auto& s : kSteps) {
    // The member operator binds more loosely than the dot, so this reads the flag in d that s.done
    // points to.
    const bool done = d.*s.done;
    // A step whose page the site does not serve yet is left out until it is done.
    if (!done && !routeExists(ctx, s.href)) continue;
    onboardStep(h, done, T(ctx, s.titleKey), T(ctx, s.descKey), s.href);
  }
  h.Markup("</ol></section>");
}

// Does not check for an empty list: it would still write the heading and an empty ul, so whether
// to show the card is up to the caller.
void upcomingInspectionsCard(Html& h, const http::RequestContext& ctx,
                             const std::vector<UpcomingInspectionWidget>& items) {
  h.Markup(
      "<section class=\"mb-6 rounded-lg bg-teal-50 border border-teal-200 p-4\"><div class=\"flex items-center "
      "justify-between mb-2\"><h2 class=\"text-sm font-semibold text-teal-900\">");
  h.Text(T(ctx, "ll.dash.upcoming_inspections")).Markup("</h2>");
  linkIfServed(h, ctx, "/app/inspections", "text-xs text-teal-900 underline",
               [&](Html& h) { h.Text(T(ctx, "ll.dash.view_all")); });
  h.Markup("</div><ul class=\"space-y-1\">");
  for (const auto& i : items) {
    h.Markup("<li class=\"flex justify-between gap-3 text-sm text-teal-900\"><span class=\"truncate\">")
        .Text(i.PropertyAddr);
    h.Markup("</span>");
    linkIfServed(h, ctx, "/app/inspections/" + i.InspectionID, "whitespace-nowrap underline",
                 [&](Html& h) { h.Text(i.DateLabel); });
    h.Markup("</li>");
  }
  h.Markup("</ul></section>");
}

// Built like the inspections card, and likewise leaves the empty case to the caller.
void endingSoonCard(Html& h, const http::RequestContext& ctx, const std::vector<EndingSoonTenancy>& items) {
  h.Markup(
      "<section class=\"mb-6 rounded-lg bg-amber-50 border border-amber-200 p-4\"><div class=\"flex items-center "
      "justify-between mb-2\"><h2 class=\"text-sm font-semibold text-amber-900\">");
  h.Text(T(ctx, "ll.dash.ending_soon")).Markup("</h2>");
  linkIfServed(h, ctx, "/app/tenancies", "text-xs text-amber-900 underline",
               [&](Html& h) { h.Text(T(ctx, "ll.dash.view_all")); });
  h.Markup("</div><ul class=\"space-y-1\">");
  for (const auto& e : items) {
    // Address and tenant are cut short when space runs out, while the date beside them does not
    // wrap and stays whole.
    h.Markup("<li class=\"flex justify-between gap-3 text-sm text-amber-900\"><span class=\"truncate\">");
    h.Text(e.PropertyAddr + " - " + e.TenantName).Markup("</span>");
    linkIfServed(h, ctx, "/app/tenancies/" + e.TenancyID, "whitespace-nowrap underline",
                 [&](Html& h) { h.Text(e.EndDate); });
    h.Markup("</li>");
  }
  h.Markup("</ul></section>");
}

// Every card starts with the hidden class, so it stays out of sight until something in the browser
// removes it; with scripts off no suggestion appears. data-suggestion-id is what tells the cards
// apart there.
void suggestionCards(Html& h, const http::RequestContext& ctx, const std::vector<Suggestion>& suggestions) {
  h.Markup("<div id=\"suggestion-cards\" class=\"mb-6 grid grid-cols-1 sm:grid-cols-2 gap-4\">");
  for (const auto& s : suggestions) {
    h.Markup("<div class=\"suggestion-card hidden relative rounded-lg bg-white border border-gray-200 p-4 pr-10\"");
    h.Attr("data-suggestion-id", s.ID)
        .Markup(
            "><div class=\"flex items-start gap-3\"><span class=\"w-7 h-7 rounded-full "
            "bg-indigo-100 text-indigo-700 flex items-center justify-center "
            "flex-shrink-0\" aria-hidden=\"true\">\u2192</span><div><h3 class=\"text-sm "
            "font-semibold text-gray-900\">");
    // Title, Body and LinkTxt hold catalogue keys, so each passes through T before it is written.
    h.Text(T(ctx, s.Title)).Markup("</h3><p class=\"mt-1 text-xs text-gray-600\">").Text(T(ctx, s.Body)).Markup("</p>");
    linkIfServed(h, ctx, s.Link, "mt-2 inline-block text-sm font-medium text-indigo-700 hover:underline",
                 [&](Html& h) { h.Text(T(ctx, s.LinkTxt) + " \u2192"); });
    // The button shows only a cross, so the same text serves as its tooltip and as its name for
    // screen readers.
    const std::string dismiss = T(ctx, "ll.dashboard.dismiss");
    h.Markup(
         "</div></div><button type=\"button\" class=\"absolute top-2 right-2 p-1 text-gray-500 hover:text-gray-800\" "
         "data-dismiss-suggestion")
        .Attr("title", dismiss)
        .Attr("aria-label", dismiss)
        .Markup(">\u2715</button></div>");
  }
  h.Markup("</div>");
}

// Sums whole cents in 64 bits, so nothing is rounded; an empty list gives 0.
std::int64_t chartTotalIncome(const std::vector<MonthlyFinancial>& mfs) {
  std::int64_t n = 0;
  for (const auto& m : mfs) n += m.IncomeCents;
  return n;
}

// Expenses count as positive amounts, since the net tile subtracts this total from the income.
std::int64_t chartTotalExpenses(const std::vector<MonthlyFinancial>& mfs) {
  std::int64_t n = 0;
  for (const auto& m : mfs) n += m.ExpenseCents;
  return n;
}

// Writes the three total tiles, then the hidden chart data, then the canvases, and last the chart
// library. The property chart is left out, data and canvas both, when no property has income
// listed.
void financialCharts(Html& h, const http::RequestContext& ctx, const DashboardData& d) {
  // Both totals come from the list that feeds the monthly chart, so the tiles and the chart cannot
  // disagree.
  const std::int64_t income = chartTotalIncome(d.MonthlyFinancials), expenses = chartTotalExpenses(d.MonthlyFinancials);
  h.Markup("<section class=\"mb-6\"><h2 class=\"text-base font-semibold text-gray-900 mb-3\">");
  // Every panel of the section counts the same period, and says so.
  const std::string period = Tf(ctx, "ll.dash.chart_period", fmtDate(d.PeriodFrom));
  h.Text(T(ctx, "ll.dash.financial_overview"))
      .Markup(
          "</h2><p class=\"-mt-2 mb-3 text-sm text-gray-600\" "
          "data-testid=\"chart-period\">");
  h.Text(period).Markup("</p><div class=\"grid grid-cols-3 gap-3 mb-4\">");
  // cls completes the open class attribute, so it must be a fixed class string; labelKey is
  // translated here.
  auto tile = [&](const char* cls, std::string_view labelKey, std::int64_t cents, std::string_view testID) {
    h.Markup("<div class=\"rounded-lg p-3 ").Markup(cls).Markup("\"><p class=\"text-xs\">").Text(T(ctx, labelKey));
    h.Markup("</p><p class=\"text-lg font-semibold\"").Attr("data-testid", testID).Markup(">").Text(centsToNZD(cents));
    h.Markup("</p></div>");
  };
  tile("bg-green-50 text-green-900", "ll.dash.chart_kpi_income", income, "chart-total-income");
  tile("bg-orange-50 text-orange-900", "ll.dash.chart_kpi_expenses", expenses, "chart-total-expenses");
  // Income of 250000 and expenses of 90000 cents give 160000. The result is negative when expenses
  // are higher.
  tile("bg-indigo-50 text-indigo-900", "ll.dash.chart_kpi_net", income - expenses, "chart-net");
  h.Markup("</div>");

  // Three parallel lists: the same index means the same month in each, so they have to be filled
  // together.
  std::vector<std::string> labels;
  std::vector<std::int64_t> inc, exp;
  for (const auto& m : d.MonthlyFinancials) {
    labels.push_back(m.Label);
    inc.push_back(m.IncomeCents);
    exp.push_back(m.ExpenseCents);
  }
  // A hidden element that only carries data. The amounts are in cents, not dollars.
  h.Markup("<div id=\"tb-chart-monthly\" hidden")
      .Attr("data-labels", chartMarshal(labels))
      .Attr("data-income", chartMarshal(inc));
  h.Attr("data-expenses", chartMarshal(exp)).Attr("data-income-label", T(ctx, "ll.dash.income_label"));
  h.Attr("data-expenses-label", T(ctx, "ll.dash.expenses_label")).Markup("></div>");
  if (!d.PropertyIncomes.empty()) {
    // The largest slices by name, the rest of the properties as one slice, so that the chart and
    // its legend stay readable (and the page small) whatever the portfolio's size.
    std::vector<std::string> addrs;
    std::vector<std::int64_t> values;
    // Counts all earning properties: those listed plus those known only as a number and a sum. A
    // negative count is raised to 0 first, because the cast to size_t would turn it into a huge
    // value.
    const size_t earning =
        d.PropertyIncomes.size() + static_cast<size_t>(std::max<std::int64_t>(0, d.PropertyIncomeOthers));
    // One slice is kept back for the rest when there are too many. Taking a limit of 8 as an
    // example, 12 listed and 3 others make 15, so 7 are named. With 5 listed and 10 others the
    // inner choice is again 7, and the outer min lowers it to the 5 that exist.
    const size_t named =
        std::min(earning > kChartPropertySlices ? kChartPropertySlices - 1 : earning, d.PropertyIncomes.size());
    // Takes entries from the front without sorting, so the list has to arrive with the largest
    // incomes first.
    for (size_t i = 0; i < named; ++i) {
      addrs.push_back(d.PropertyIncomes[i].Address);
      values.push_back(d.PropertyIncomes[i].IncomeCents);
    }
    // Skipped when every earning property has its own slice.
    if (named < earning) {
      // Starts from the sum of the unlisted properties and adds the listed ones past the cut. In
      // the example of 15 with 7 named, that is 3 unlisted and 5 listed, and the label counts 8.
      std::int64_t rest = d.PropertyIncomeOthersCents;
      for (size_t i = named; i < d.PropertyIncomes.size(); ++i) rest += d.PropertyIncomes[i].IncomeCents;
      addrs.push_back(TfCount(ctx, "ll.dash.income_other_properties", static_cast<long>(earning - named)));
      values.push_back(rest);
    }
    h.Markup("<div id=\"tb-chart-property\" hidden").Attr("data-labels", chartMarshal(addrs));
    h.Attr("data-values", chartMarshal(values)).Markup("></div>");
  }
  h.Markup(
      "<div class=\"grid grid-cols-1 lg:grid-cols-3 gap-4\"><div class=\"lg:col-span-2 rounded-lg bg-white border "
      "border-gray-200 p-4\"><h3 class=\"text-sm font-semibold text-gray-900 mb-2\">");
  h.Text(T(ctx, "ll.dash.cashflow_title")).Markup("</h3><p class=\"-mt-1 mb-2 text-xs text-gray-600\">").Text(period);
  // A canvas gives screen readers nothing to read, so the label supplies the chart's title and
  // period.
  h.Markup("</p><canvas id=\"tb-cashflow-chart\" height=\"160\" role=\"img\"");
  h.Attr("aria-label", T(ctx, "ll.dash.cashflow_title") + ", " + period).Markup("></canvas></div>");
  // The same condition as for the data element above; the two must change together, or a canvas
  // would have no data.
  if (!d.PropertyIncomes.empty()) {
    h.Markup(
        "<div class=\"rounded-lg bg-white border border-gray-200 p-4\"><h3 class=\"text-sm font-semibold "
        "text-gray-900 mb-2\">");
    h.Text(T(ctx, "ll.dash.income_by_property"))
        .Markup("</h3><p class=\"-mt-1 mb-2 text-xs text-gray-600\">")
        .Text(period);
    h.Markup("</p><canvas id=\"tb-property-chart\" style=\"max-height:200px\" role=\"img\"");
    h.Attr("aria-label", T(ctx, "ll.dash.income_by_property") + ", " + period).Markup("></canvas></div>");
  }
  // With defer the script runs once the document is parsed, by which time the canvases and data
  // elements exist.
  h.Markup("</div></section><script src=\"").Text(staticURL("/static/chart.umd.js")).Markup("\" defer></script>");
}

// Each task is a single link that covers the whole card, coloured by its severity. An empty list
// would still write the heading.
void actionableTasksCard(Html& h, const http::RequestContext& ctx, const std::vector<ActionableTask>& tasks) {
  h.Markup(
      "<section class=\"mb-6\" aria-labelledby=\"actionable-tasks-heading\"><h2 id=\"actionable-tasks-heading\" "
      "class=\"flex items-center gap-2 text-base font-semibold text-gray-900 mb-3\"><span aria-hidden=\"true\">"
      "\u26a1</span>");
  h.Text(T(ctx, "ll.dash.actionable_title")).Markup("</h2><div class=\"grid grid-cols-1 sm:grid-cols-2 gap-4\">");
  for (const auto& t : tasks) {
    Severity s = severity(t.Severity);
    // BodyArg goes into the title, not the body: with a value the title is a format text, without
    // one it is translated as it is.
    std::string title = t.BodyArg.empty() ? T(ctx, t.Title) : Tf(ctx, t.Title, t.BodyArg);
    h.Markup("<a")
        .Attr("href", t.Link)
        .Markup(
            " class=\"group block rounded-lg border p-4 focus:outline-none "
            "focus-visible:ring-2 focus-visible:ring-indigo-500 ")
        .Markup(s.card)
        .Markup("\"><div class=\"flex items-start gap-2\"><span class=\"mt-1.5 w-2 h-2 rounded-full flex-shrink-0 ")
        .Markup(s.dot)
        .Markup("\" aria-hidden=\"true\"></span><div><p class=\"text-sm font-semibold ")
        .Markup(s.text)
        .Markup("\">")
        .Text(title)
        .Markup("</p>");
    // The body is optional and is translated without an argument.
    if (!t.Body.empty()) h.Markup("<p class=\"mt-1 text-xs text-gray-700\">").Text(T(ctx, t.Body)).Markup("</p>");
    // A paragraph and not a second link, because HTML does not allow links inside links. It is
    // underlined when the card around it is hovered.
    h.Markup("<p class=\"mt-2 text-sm font-medium group-hover:underline ").Markup(s.text).Markup("\">");
    h.Text(T(ctx, t.LinkTxt) + " \u2192").Markup("</p></div></div></a>");
  }
  h.Markup("</div></section>");
}

}  // namespace html
