// The tribunal case pages: register, new case, case page and the printable report.
#include <fmt/format.h>

#include <cmath>

#include "model/money_format.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/howto.h"
#include "templates/layout.h"
#include "templates/shell_parts.h"
#include "templates/tenancies/rent_increase.h"
#include "templates/tribunal/tribunal.h"

namespace html {
namespace {

// Writes the HTML for the tribunal case register, the new-case form, the case page and a printable
// report, from case data whose totals, statistics and claims are already computed. The first three
// run inside App through nested callbacks, while the report writes a complete document itself. The
// case page joins an arrears card, a damage card and a details form, each posting or displaying
// separately. Small helpers turn day counts, balances and rates into labels and CSS classes, and
// the case page and the report share most of them, so a changed threshold shows in both.
constexpr std::string_view kInput =
    "w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";
// Used by label() and also by the label tags written out by hand, where extra markup such as a
// hint or a link has to sit inside the label.
constexpr std::string_view kLabel = "block text-sm font-medium text-gray-700 mb-1";

// For display only: 12345 cents gives 123.45. Sums are done in whole cents before this point, so
// no rounding builds up.
double dollars(std::int64_t cents) { return static_cast<double>(cents) / 100.0; }

// The translation of prefix + value; the fallback when the catalogue lacks the key.
std::string tOr(const http::RequestContext& ctx, const std::string& key, std::string_view fallback) {
  // T hands back the key itself when it has no entry, and the comparison below relies on that to
  // detect a missing translation.
  std::string t = T(ctx, key);
  return t == key ? std::string(fallback) : t;
}

// forID must equal the id of the field it describes; input() uses the field's name as its id, so
// passing that name links the two.
void label(Html& h, std::string_view forID, std::string_view text) {
  h.Markup("<label").Attr("for", forID).Attr("class", kLabel).Markup(">").Text(text).Markup("</label>");
}

// extra is written verbatim inside the tag. It must start with a space to stand apart from the
// class attribute, and any text in it that is not a literal has to be escaped by the caller.
void input(Html& h, std::string_view type, std::string_view name, std::string_view value, std::string_view extra = {}) {
  h.Markup("<input").Attr("type", type).Attr("id", name).Attr("name", name).Attr("value", value).Attr("class", kInput);
  h.Markup(extra).Markup(">");
}

// The period cell: the due date (the ledger gives no period end).
void periodCell(Html& h, const model::RentArrearsRow& r) { h.Text(r.PeriodStart); }

}  // namespace

// Adds a plus sign to amounts above zero only, so a zero balance carries no sign. For a negative
// amount the formatting is left entirely to FormatMoneyCents.
std::string fmtBalanceDollars(std::int64_t cents) { return (cents > 0 ? "+" : "") + model::FormatMoneyCents(cents); }

// Gives the plain form that a number input accepts as its value, with no currency sign or
// thousands separator: 123456 becomes "1234.56". An absent amount becomes an empty field, which
// stays distinct from a stored zero, shown as "0.00".
std::string centsToStr(const std::optional<std::int64_t>& cents) {
  if (!cents) return "";
  return fmt::format("{:.2f}", dollars(*cents));
}

// Lateness is tested before the balance. A row 5 days late is amber even if the balance is
// negative, and a row 0 or 1 day late is green. The balance matters only when DaysLate is
// negative: then a negative balance gives red, and zero or more gives no tint.
std::string_view arrearsRowClass(const model::RentArrearsRow& r) {
  if (r.DaysLate > 1) return "bg-amber-50";
  if (r.DaysLate >= 0) return "bg-green-50";
  return r.RunningBalance < 0 ? "bg-red-50" : "";
}

// Red 700: red 600 lacks the contrast on the red-tinted rows.
std::string_view tribunalBalanceColor(std::int64_t cents) { return cents < 0 ? "text-red-700" : "text-green-700"; }
// The report's counterpart of the function above, with the same result today. The arrears card
// calls the other one, so a colour change meant for both page and report has to be made twice.
std::string_view reportBalanceColor(std::int64_t cents) { return cents < 0 ? "text-red-700" : "text-green-700"; }

// A negative count means there is no number of days to show and gives a dash. Zero is put in
// words, and 3 gives "+3d".
std::string daysLateLabel(const http::RequestContext& ctx, long days) {
  if (days < 0) return " -";
  if (days == 0) return T(ctx, "ll.tribunal.on_time");
  return fmt::format("+{}d", days);
}

// One day late is still green, in step with arrearsRowClass, although its label reads "+1d". Amber
// starts at two days, and a negative count gets the neutral grey of the dash.
std::string_view daysLateClass(long days) {
  if (days < 0) return "text-gray-500";
  if (days == 0) return "text-green-700";
  if (days == 1) return "text-green-700";
  return "text-amber-700 font-semibold";
}

// Takes days, and serves both the average and the maximum: 1.0 is green, 2.5 amber and 3.1 red.
// Both limits belong to the milder band.
std::string_view latenessColor(double avgDays) {
  if (avgDays <= 1) return "text-green-700";
  if (avgDays <= 3) return "text-amber-700";
  return "text-red-600";
}

// Expects a fraction from 0 to 1, not a percentage; passing 75 instead of 0.75 would always give
// green. 9 of 10 is just green, 7 of 10 just amber.
std::string_view onTimeColor(double fraction) {
  if (fraction >= 0.9) return "text-green-700";
  if (fraction >= 0.7) return "text-amber-700";
  return "text-red-600";
}

// Builds the catalogue key from the stored type, so "damage" looks up "ll.tribunal.type_damage". A
// type without an entry falls back to the model's own label instead of showing the raw key.
std::string tribunalCaseTypeI18n(const http::RequestContext& ctx, std::string_view type) {
  return tOr(ctx, "ll.tribunal.type_" + std::string(type), model::CaseTypeLabel(type));
}

// Works like the type lookup with the status prefix. It feeds the register, the case summary and
// the status select, so a status reads the same in all three.
std::string tribunalCaseStatusI18n(const http::RequestContext& ctx, std::string_view status) {
  return tOr(ctx, "ll.tribunal.status_" + std::string(status), model::CaseStatusLabel(status));
}

// Lists the cases in the order given, one row each. For an empty list the Card callback writes the
// guide and returns before any table markup is opened.
void TribunalList(Html& h, const http::RequestContext& ctx, const std::vector<model::TribunalCase>& cases,
                  const std::string& flash) {
  const std::string title = T(ctx, "ll.tribunal.title");
  App(h, ctx, {.title = title, .active = "tribunal", .flash = flash}, [&](Html& h) {
    PageHeader(h, title, [&](Html& h) {
      HelpVideoButton(h, ctx, "tribunal");
      BtnPrimary(h, "/app/tribunal/new", T(ctx, "ll.tribunal.add_case"));
    });
    h.Markup("<div class=\"mx-auto mt-4 max-w-6xl\">");
    Card(h, [&](Html& h) {
      if (cases.empty()) {
        EmptyStateWithGuide(h, ctx, T(ctx, "ll.tribunal.empty"), GuideTribunal());
        return;
      }
      h.Markup(
          "<div class=\"overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full divide-y divide-gray-200 text-sm\"><thead "
          "class=\"bg-gray-50\"><tr>");
      for (auto k : {"ll.tribunal.col_property", "ll.tribunal.col_type", "ll.tribunal.col_status"})
        h.Markup("<th scope=\"col\" class=\"px-4 py-2 text-left font-semibold text-gray-700\">")
            .Text(T(ctx, k))
            .Markup("</th>");
      h.Markup("<th scope=\"col\" class=\"px-4 py-2 text-right font-semibold text-gray-700\">")
          .Text(T(ctx, "ll.tribunal.col_awarded"))
          .Markup("</th><th scope=\"col\" class=\"px-4 py-2\"><span class=\"sr-only\">")
          .Text(T(ctx, "ll.tribunal.open"))
          .Markup("</span></th></tr></thead><tbody class=\"divide-y divide-gray-100\">");
      // Looked up once, since the same link text is repeated in every row.
      const std::string open = T(ctx, "ll.tribunal.open");
      for (const auto& c : cases) {
        h.Markup("<tr class=\"hover:bg-gray-50\"><td class=\"px-4 py-2\"><div class=\"font-medium text-gray-900\">")
            .Text(c.PropertyAddress)
            .Markup("</div><div class=\"text-xs text-gray-600\">")
            .Text(c.TenantNames)
            .Markup("</div></td><td class=\"px-4 py-2 text-gray-700\">")
            .Text(tribunalCaseTypeI18n(ctx, c.CaseType))
            .Markup("</td><td class=\"px-4 py-2\"><span")
            .Attr("class", "inline-flex items-center px-2 py-0.5 rounded-full text-xs font-medium " +
                               std::string(model::CaseStatusColor(c.Status)))
            .Markup(">")
            .Text(tribunalCaseStatusI18n(ctx, c.Status))
            .Markup("</span></td><td class=\"px-4 py-2 text-right\">");
        // Tests whether an award is recorded, not its size: an award of zero is printed as an
        // amount, and only a missing one becomes a dash.
        if (c.AmountAwardedCents)
          h.Markup("<span class=\"text-green-700 font-medium\">")
              .Text(fmtMoney(*c.AmountAwardedCents))
              .Markup("</span>");
        else h.Markup("<span class=\"text-gray-500\">-</span>");
        h.Markup(
             "</td><td class=\"px-4 py-2 text-right\"><a class=\"text-sm font-medium text-indigo-700 hover:underline\"")
            .URLAttr("href", "/app/tribunal/" + c.ID)
            .Markup(">")
            .Text(open)
            .Markup(" &rarr;</a></td></tr>");
      }
      h.Markup("</tbody></table></div>");
    });
    h.Markup("</div>");
  });
}

// Offers the tenancy either as a type-ahead search or as a plain select, depending on
// d.TenancySearch. Both submit the choice as tenancy_id, so the form's target does not need to
// know which was shown.
void TribunalNew(Html& h, const http::RequestContext& ctx, const TribunalNewData& d) {
  const std::string title = T(ctx, "ll.tribunal.new_title");
  App(h, ctx, {.title = title, .active = "tribunal"}, [&](Html& h) {
    PageHeader(h, title);
    h.Markup("<div class=\"mx-auto mt-4 max-w-2xl\">");
    Card(h, [&](Html& h) {
      h.Markup("<form method=\"POST\" action=\"/app/tribunal\" class=\"p-5 space-y-4\">");
      CSRFField(h, ctx);
      if (d.TenancySearch) {
        SingleSearchPicker(h, ctx,
                           {.inputID = "tenancy-search",
                            .field = "tenancy_id",
                            .searchURL = "/app/tribunal/tenancies/search",
                            .label = T(ctx, "ll.tribunal.lbl_tenancy")},
                           {"ll.templates.tenancy_search_hint", "ll.templates.tenancy_matches",
                            "ll.templates.tenancy_chosen", "ll.templates.tenancy_none_found"},
                           d.Chosen);
        // Opens the wrapper of the case type field. The select branch opens the same div at its
        // end, because the shared markup after the if closes one div whichever branch ran.
        h.Markup("<div>");
      } else {
        h.Markup("<div>");
        label(h, "tenancy_id", T(ctx, "ll.tribunal.lbl_tenancy"));
        // The first option has an empty value. Together with required it makes the browser refuse
        // to submit until a tenancy is picked, unless one is preselected through Checked.
        h.Markup("<select id=\"tenancy_id\" name=\"tenancy_id\" required")
            .Attr("class", kInput)
            .Markup("><option value=\"\">")
            .Text(T(ctx, "ll.tribunal.select_tenancy"))
            .Markup("</option>");
        for (const auto& t : d.Tenancies) {
          h.Markup("<option").Attr("value", t.ID);
          if (t.Checked) h.Markup(" selected");
          h.Markup(">").Text(t.Label).Markup("</option>");
        }
        h.Markup("</select></div><div>");
      }
      label(h, "case_type", T(ctx, "ll.tribunal.lbl_case_type"));
      h.Markup("<select id=\"case_type\" name=\"case_type\" required").Attr("class", kInput).Markup(">");
      // These strings are submitted as the case type and also complete the translation key, so a
      // type added here needs a matching "ll.tribunal.type_" entry. None is marked, so the browser
      // starts with the first.
      for (auto t : {"rent_arrears", "damage", "combined", "bond", "notice", "other"})
        h.Markup("<option")
            .Attr("value", t)
            .Markup(">")
            .Text(T(ctx, std::string("ll.tribunal.type_") + t))
            .Markup("</option>");
      h.Markup("</select></div><div><label for=\"notes\"")
          .Attr("class", kLabel)
          .Markup(">")
          .Text(T(ctx, "ll.tribunal.lbl_initial_notes"))
          .Markup(" <span class=\"text-gray-500\">")
          .Text(T(ctx, "ll.tribunal.optional"))
          .Markup("</span></label><textarea id=\"notes\" name=\"notes\" rows=\"3\"")
          .Attr("class", kInput)
          .Markup(
              "></textarea></div><div class=\"flex items-center gap-3\"><button type=\"submit\" class=\"rounded-lg "
              "bg-indigo-600 px-4 py-2 text-sm font-medium text-white hover:bg-indigo-700\">")
          .Text(T(ctx, "ll.tribunal.btn_create"))
          .Markup("</button><a href=\"/app/tribunal\" class=\"text-sm text-gray-700 hover:underline\">")
          .Text(T(ctx, "btn.cancel"))
          .Markup("</a></div></form>");
    });
    h.Markup("</div>");
    // Must have the same condition as the picker above: the script is needed only on the page that
    // contains one.
    if (d.TenancySearch) SearchPickerScript(h);
  });
}

namespace {

// Takes the value as a component rather than as text, so a caller can write a badge or coloured
// amount. The component writes into the open value div and must leave its own tags closed.
void summaryItem(Html& h, std::string_view label, const Component& value) {
  h.Markup("<div><div class=\"text-xs text-gray-600\">").Text(label).Markup("</div><div class=\"text-sm\">");
  value(h);
  h.Markup("</div></div>");
}

// Writes the heading with the overall state, then a line of payment statistics, then one table row
// per ledger entry. All figures come ready from the case; nothing is added up here.
void arrearsCard(Html& h, const http::RequestContext& ctx, const model::TribunalCase& c) {
  Card(h, [&](Html& h) {
    h.Markup(
         "<div class=\"p-5\"><div class=\"flex items-center justify-between mb-3\"><h2 class=\"text-base "
         "font-semibold text-gray-900\">")
        .Text(T(ctx, "ll.tribunal.section_arrears"))
        .Markup("</h2>");
    // Three outcomes: an amount in red when something is owed, "up to date" when nothing is owed
    // and there are rows to show it, and no remark when there are no rows, since a zero total then
    // says nothing about payment.
    if (c.TotalArrearsCents > 0)
      h.Markup("<span class=\"text-sm font-bold text-red-600\">")
          .Text(fmtMoney(c.TotalArrearsCents) + " " + T(ctx, "ll.tribunal.in_arrears"))
          .Markup("</span>");
    else if (!c.ArrearsRows.empty())
      h.Markup("<span class=\"text-sm text-green-700\">").Text(T(ctx, "ll.tribunal.up_to_date")).Markup("</span>");
    h.Markup("</div>");
    // This early exit has to close the padding div itself, as the closing tags at the end of the
    // callback are skipped.
    if (c.ArrearsRows.empty()) {
      h.Markup("<p class=\"text-sm text-gray-600\">").Text(T(ctx, "ll.tribunal.no_schedule_data")).Markup("</p></div>");
      return;
    }
    const auto& s = c.Stats;
    // Without a single payment received, averages and rates would have no meaning, so the whole
    // line is left out.
    if (s.Paid >= 1) {
      // Used for the colour only; the printed percentage comes from PctOnTime(). With 9 of 12 on
      // time the fraction is 0.75, which is amber. The cast avoids integer division, which would
      // give 0 for anything below a full score, and the test on Counted avoids dividing by zero.
      const double pct = s.Counted ? static_cast<double>(s.OnTime) / s.Counted : 0;
      h.Markup("<p class=\"mb-3 flex flex-wrap gap-x-3 text-xs text-gray-700\" data-stats><span><strong>")
          .Text(std::to_string(s.Paid))
          .Markup("</strong> ")
          .Text(T(ctx, "ll.tribunal.payments_received"))
          .Markup("</span><span>")
          .Text(T(ctx, "ll.tribunal.avg_late"))
          .Markup(" <span")
          .Attr("class", latenessColor(s.AvgDaysLate()))
          .Markup(">")
          .Text(fmt::format("{:.1f} days", s.AvgDaysLate()))
          .Markup("</span></span><span>")
          .Text(T(ctx, "ll.tribunal.max_late"))
          .Markup(" <span")
          .Attr("class", latenessColor(static_cast<double>(s.MaxDaysLate)))
          .Markup(">")
          .Text(fmt::format("{} days", s.MaxDaysLate))
          .Markup("</span></span><span><span")
          .Attr("class", onTimeColor(pct))
          .Markup(">")
          .Text(fmt::format("{}%", s.PctOnTime()))
          .Markup("</span> ")
          .Text(T(ctx, "ll.tribunal.on_time"))
          .Markup("</span>");
      // The count of late payments appears only when there is one, so a clean record shows no zero
      // in warning colours.
      if (s.Late >= 1)
        h.Markup("<span class=\"font-bold text-amber-700\">")
            .Text(std::to_string(s.Late) + " " + T(ctx, "ll.tribunal.late"))
            .Markup("</span>");
      h.Markup("</p>");
    }
    h.Markup(
         "<div class=\"overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full text-sm\"><thead><tr class=\"text-xs "
         "text-gray-600\"><th scope=\"col\" class=\"px-2 py-1 text-left\">")
        .Text(T(ctx, "ll.tribunal.col_period"))
        .Markup("</th>");
    // The period heading is written separately because it is left-aligned. The order of these keys
    // must follow the order of the cells in the loop below.
    for (auto k : {"ll.tribunal.col_due", "ll.tribunal.col_paid_amount", "ll.tribunal.col_received",
                   "ll.tribunal.col_days_late", "ll.tribunal.col_balance"})
      h.Markup("<th scope=\"col\" class=\"px-2 py-1 text-right\">").Text(T(ctx, k)).Markup("</th>");
    h.Markup("</tr></thead><tbody>");
    for (const auto& r : c.ArrearsRows) {
      // The row tint and the label and colour of the days cell all derive from the same DaysLate,
      // so they have to keep the same bands to agree with each other.
      h.Markup("<tr").Attr("class", arrearsRowClass(r)).Markup("><td class=\"px-2 py-1\">");
      periodCell(h, r);
      h.Markup("</td><td class=\"px-2 py-1 text-right\">")
          .Text(fmtMoney(r.RentDueCents))
          .Markup("</td><td class=\"px-2 py-1 text-right\">");
      // Nothing paid is shown as a red dash rather than a zero amount; the payment date below is
      // handled the same way when it is empty.
      if (r.PaidCents == 0) h.Markup("<span class=\"text-red-700\">-</span>");
      else h.Text(fmtMoney(r.PaidCents));
      h.Markup("</td><td class=\"px-2 py-1 text-right\">");
      if (r.PaymentDate.empty()) h.Markup("<span class=\"text-red-700\">-</span>");
      else h.Text(r.PaymentDate);
      h.Markup("</td><td class=\"px-2 py-1 text-right\"><span")
          .Attr("class", daysLateClass(r.DaysLate))
          .Markup(">")
          .Text(daysLateLabel(ctx, r.DaysLate))
          .Markup("</span></td><td class=\"px-2 py-1 text-right font-medium\"><span")
          .Attr("class", tribunalBalanceColor(r.RunningBalance))
          .Markup(">")
          .Text(fmtBalanceDollars(r.RunningBalance))
          .Markup("</span></td></tr>");
    }
    h.Markup("</tbody></table></div></div>");
  });
}

// Lists the damage items with the figures behind each claim, each with its own delete form, and
// ends with a collapsed form for adding one. The argument today is only used to prefill the damage
// date.
void damageCard(Html& h, const http::RequestContext& ctx, const model::TribunalCase& c, const std::string& today) {
  Card(h, [&](Html& h) {
    h.Markup("<div class=\"p-5\"><h2 class=\"mb-3 text-base font-semibold text-gray-900\">")
        .Text(T(ctx, "ll.tribunal.section_damage"))
        .Markup("</h2>");
    for (const auto& it : c.DamageItems) {
      h.Markup(
           "<div class=\"border-b border-gray-100 py-2\" data-damage-item><div class=\"flex justify-between gap-3\">"
           "<div><div class=\"font-medium text-gray-900\">")
          .Text(it.Description)
          .Markup("</div><div class=\"text-xs text-gray-700\">")
          .Text(it.ItemTypeLabel + " ");
      // Age and remaining life can be stated only when the installation date is known. Without it
      // the line gives just the expected useful life, and the percentages further down are left
      // out for the same reason.
      if (it.InstallDate)
        h.Text("· " + T(ctx, "ll.tribunal.installed") + " " + *it.InstallDate + " · " +
               fmt::format("{:.1f} yrs old", it.AgeYears) + " · " +
               fmt::format("{:.1f} yrs remaining", it.RemainingYears) + " of " + std::to_string(it.UsefulLifeYears));
      else h.Text("· useful life " + std::to_string(it.UsefulLifeYears) + " yrs");
      h.Markup("</div><div class=\"text-xs text-gray-600\">")
          .Text(fmt::format("{:.2f} of {:.2f}", it.DamagedQuantity, it.TotalQuantity) + " · replacement " +
                fmtMoney(it.ReplacementCostCents) + " ");
      // Both values are fractions and are multiplied by 100 for display: 0.25 and 0.6 read as "25%
      // damaged × 60% life remaining". Rounding to whole percents affects the text, not the claim,
      // which is already calculated.
      if (it.InstallDate)
        h.Text(
            fmt::format("· {:.0f}% damaged × {:.0f}% life remaining", 100 * it.DamagedFraction, 100 * it.LifeFraction));
      h.Markup("</div></div><div class=\"text-right\">");
      // The claim decides both the amount's style and the caption under it: a non-zero one is
      // marked claimable, and zero is shown in grey with the fully depreciated caption.
      if (it.CalculatedClaimCents != 0)
        h.Markup("<div class=\"font-bold text-amber-700\">")
            .Text(fmtMoney(it.CalculatedClaimCents))
            .Markup("</div><div class=\"text-xs text-gray-600\">")
            .Text(T(ctx, "ll.tribunal.claimable"))
            .Markup("</div>");
      else
        h.Markup("<div class=\"text-gray-600\">")
            .Text(model::FormatMoneyCents(0))
            .Markup("</div><div class=\"text-xs text-gray-600\">")
            .Text(T(ctx, "ll.tribunal.fully_depreciated"))
            .Markup("</div>");
      // Every item has a separate form, since the item to remove is identified by the path and not
      // by a field. HTML forms cannot be nested, so this card has to stay outside the case details
      // form.
      h.Markup("</div></div><form method=\"POST\"")
          .Attr("action", "/app/tribunal/" + c.ID + "/damage/" + it.ID + "/delete")
          .Markup(">");
      // Needed in each form: a submission carries only the fields of its own form, so the token in
      // another form on the page would not be sent.
      CSRFField(h, ctx);
      h.Markup(
           "<button type=\"submit\" class=\"mt-1 rounded px-2 py-0.5 text-xs font-medium text-red-700 "
           "hover:bg-red-50\">")
          .Text(T(ctx, "ll.tribunal.damage_remove"))
          .Markup("</button></form></div>");
    }
    // The total line is omitted when there are no items, leaving just the heading and the add
    // form.
    if (!c.DamageItems.empty())
      h.Markup("<div class=\"flex justify-between pt-2 text-sm\"><span>")
          .Text(T(ctx, "ll.tribunal.damage_total"))
          .Markup("</span><span class=\"font-bold text-amber-700\">")
          .Text(fmtMoney(c.TotalDamageCents))
          .Markup("</span></div>");
    // A details element keeps the add form folded until the user opens it, without any script.
    h.Markup("<details class=\"mt-3\"><summary class=\"cursor-pointer text-sm font-medium text-indigo-700\">+ ")
        .Text(T(ctx, "ll.tribunal.damage_add"))
        .Markup("</summary><form method=\"POST\" class=\"mt-3 grid grid-cols-1 gap-3 sm:grid-cols-2\"")
        .Attr("action", "/app/tribunal/" + c.ID + "/damage")
        .Markup(">");
    CSRFField(h, ctx);
    h.Markup("<div class=\"sm:col-span-2\">");
    label(h, "description", T(ctx, "ll.tribunal.lbl_description"));
    // The translated placeholder goes through the raw extra argument, so it is escaped here; a
    // quotation mark in the translation would otherwise end the attribute early.
    input(h, "text", "description", "",
          " required placeholder=\"" + Escape(T(ctx, "ll.tribunal.desc_placeholder")) + "\"");
    h.Markup("</div><div>");
    label(h, "item_type", T(ctx, "ll.tribunal.lbl_item_type"));
    h.Markup("<select id=\"item_type\" name=\"item_type\"").Attr("class", kInput).Markup(">");
    // The label is dereferenced without a test, so each type returned by ItemTypes() must have one
    // in ItemTypeLabel().
    for (auto t : model::ItemTypes())
      h.Markup("<option").Attr("value", t).Markup(">").Text(*model::ItemTypeLabel(t)).Markup("</option>");
    // Written by hand instead of through label(), because the link to the depreciation guide sits
    // inside the label.
    h.Markup("</select></div><div><label for=\"useful_life_years\"")
        .Attr("class", kLabel)
        .Markup(">")
        .Text(T(ctx, "ll.tribunal.lbl_useful_life"))
        .Markup(
            " <a href=\"https://www.ird.govt.nz/income-tax/income-tax-for-businesses-and-organisations/"
            "types-of-business-expenses/depreciation/claiming-depreciation/depreciation-rate-finder-tool\" "
            "target=\"_blank\" rel=\"noopener\" class=\"text-indigo-700 hover:underline\">")
        .Text(T(ctx, "ll.tribunal.ird_guide"))
        .Markup("</a></label>");
    // Starts at 10 years and lets the browser accept 1 to 50. These limits act in the browser
    // only.
    input(h, "number", "useful_life_years", "10", " min=\"1\" max=\"50\"");
    h.Markup("</div><div><label for=\"install_date\"")
        .Attr("class", kLabel)
        .Markup(">")
        .Text(T(ctx, "ll.tribunal.lbl_install_date"))
        .Markup(" <span class=\"text-gray-500\">")
        .Text(T(ctx, "ll.tribunal.if_known"))
        .Markup("</span></label>");
    input(h, "date", "install_date", "");
    h.Markup("</div><div>");
    label(h, "damage_date", T(ctx, "ll.tribunal.lbl_damage_date"));
    // A date input accepts its value only as YYYY-MM-DD and shows an empty field for other
    // formats, so today must arrive in that form.
    input(h, "date", "damage_date", today, " required");
    h.Markup("</div><div>");
    label(h, "total_quantity", T(ctx, "ll.tribunal.lbl_total_qty"));
    // The step allows two decimals, for instance 12.50 square metres, and the minimum keeps the
    // browser from submitting a zero total. The damaged quantity below has the same limits and
    // also starts at 1, so an untouched form describes one whole item.
    input(h, "number", "total_quantity", "1", " step=\"0.01\" min=\"0.01\" required");
    h.Markup("</div><div>");
    label(h, "damaged_quantity", T(ctx, "ll.tribunal.lbl_damaged_qty"));
    input(h, "number", "damaged_quantity", "1", " step=\"0.01\" min=\"0.01\" required");
    h.Markup("</div><div class=\"sm:col-span-2\">");
    label(h, "replacement_cost_dollars", T(ctx, "ll.tribunal.lbl_replacement_cost"));
    // Entered in dollars, as the field name says, while the model holds cents; whoever reads the
    // form has to convert.
    input(h, "number", "replacement_cost_dollars", "", " step=\"0.01\" min=\"0\" required placeholder=\"0.00\"");
    h.Markup(
         "</div><div class=\"sm:col-span-2\"><button type=\"submit\" class=\"rounded-lg bg-indigo-600 px-4 py-2 "
         "text-sm font-medium text-white hover:bg-indigo-700\">")
        .Text(T(ctx, "ll.tribunal.btn_add_item"))
        .Markup("</button></div></form></details></div>");
  });
}

// One form for all the case data the user edits, prefilled from c. It has no submit button inside;
// its id is passed to FormHeader by TribunalView, and the two strings must match.
void detailsCard(Html& h, const http::RequestContext& ctx, const model::TribunalCase& c) {
  Card(h, [&](Html& h) {
    h.Markup("<div class=\"p-5\"><h2 class=\"mb-3 text-base font-semibold text-gray-900\">")
        .Text(T(ctx, "ll.tribunal.section_case_details"))
        .Markup(
            "</h2><form id=\"case-details-form\" method=\"POST\" data-form-guard class=\"grid grid-cols-1 gap-3 "
            "md:grid-cols-3\"")
        .Attr("action", "/app/tribunal/" + c.ID)
        .Markup(">");
    CSRFField(h, ctx);
    h.Markup("<div>");
    label(h, "status", T(ctx, "ll.tribunal.lbl_status"));
    h.Markup("<select id=\"status\" name=\"status\"").Attr("class", kInput).Markup(">");
    // The stored status has to be in this list. If none matches, no option is marked, the browser
    // shows the first one, and saving any other change would submit "draft".
    for (auto s : {"draft", "filed", "hearing", "decided", "closed"}) {
      h.Markup("<option").Attr("value", s);
      if (c.Status == s) h.Markup(" selected");
      h.Markup(">").Text(tribunalCaseStatusI18n(ctx, s)).Markup("</option>");
    }
    h.Markup("</select></div><div>");
    label(h, "tt_application_number", T(ctx, "ll.tribunal.lbl_tt_number"));
    input(h, "text", "tt_application_number", c.TTApplicationNumber, " placeholder=\"e.g. 123456789\"");
    h.Markup("</div><div>");
    label(h, "filed_at", T(ctx, "ll.tribunal.lbl_filed_date"));
    // An absent date becomes an empty value, which a date input shows as not filled in. The other
    // optional dates in this form work the same way.
    input(h, "date", "filed_at", c.FiledAt.value_or(""));
    h.Markup("</div><div>");
    label(h, "hearing_date", T(ctx, "ll.tribunal.lbl_hearing_date"));
    input(h, "date", "hearing_date", c.HearingDate.value_or(""));
    h.Markup("</div><div>");
    label(h, "hearing_location", T(ctx, "ll.tribunal.lbl_hearing_location"));
    input(h, "text", "hearing_location", c.HearingLocation, " placeholder=\"e.g. Auckland\"");
    h.Markup("</div><div>");
    label(h, "decision_date", T(ctx, "ll.tribunal.lbl_decision_date"));
    input(h, "date", "decision_date", c.DecisionDate.value_or(""));
    h.Markup("</div><div>");
    label(h, "decision_outcome", T(ctx, "ll.tribunal.lbl_decision_outcome"));
    // The first option has an empty value and stands for a decision still pending; it is what the
    // browser shows when the stored outcome matches none of the listed ones.
    h.Markup("<select id=\"decision_outcome\" name=\"decision_outcome\"")
        .Attr("class", kInput)
        .Markup("><option value=\"\">")
        .Text(T(ctx, "ll.tribunal.outcome_pending"))
        .Markup("</option>");
    // Each string is both the submitted value and the ending of its translation key, so the two
    // cannot be changed separately.
    for (auto o : {"awarded_full", "awarded_partial", "dismissed", "settled", "default_judgment"}) {
      h.Markup("<option").Attr("value", o);
      if (c.DecisionOutcome == o) h.Markup(" selected");
      h.Markup(">").Text(T(ctx, std::string("ll.tribunal.outcome_") + o)).Markup("</option>");
    }
    h.Markup("</select></div><div>");
    label(h, "amount_awarded_dollars", T(ctx, "ll.tribunal.lbl_amount_awarded"));
    // A missing award leaves the field empty and a stored zero shows "0.00", so the user can see
    // the difference.
    input(h, "number", "amount_awarded_dollars", centsToStr(c.AmountAwardedCents),
          " step=\"0.01\" min=\"0\" placeholder=\"0.00\"");
    // The empty div fills the third column of the grid on wider screens, after outcome and amount,
    // so that the next section starts on a fresh row. The other hidden md:block divs do the same;
    // adding a field means taking one out or the alignment shifts.
    h.Markup(
         "</div><div class=\"hidden md:block\"></div><div class=\"md:col-span-3 border-t border-gray-200 pt-3 text-xs "
         "font-semibold uppercase text-gray-600\">")
        .Text(T(ctx, "ll.tribunal.section_bond"))
        .Markup(
            "</div><div class=\"md:col-span-3\"><label class=\"inline-flex items-center gap-2 text-sm text-gray-700\">"
            "<input type=\"checkbox\" name=\"bond_ordered_to_landlord\" value=\"on\"");
    // A ticked box submits "on" and an unticked one submits nothing, so absence of the field is
    // what means no.
    if (c.BondOrderedToLandlord) h.Markup(" checked");
    h.Markup("> ").Text(T(ctx, "ll.tribunal.bond_to_landlord")).Markup("</label></div><div>");
    label(h, "bond_amount_ordered_dollars", T(ctx, "ll.tribunal.lbl_bond_amount"));
    input(h, "number", "bond_amount_ordered_dollars", centsToStr(c.BondAmountOrderedCents),
          " step=\"0.01\" min=\"0\" placeholder=\"0.00\"");
    h.Markup("</div><div class=\"hidden md:block\"></div><div class=\"hidden md:block\"></div><div>");
    label(h, "ordered_weekly_payment_dollars", T(ctx, "ll.tribunal.lbl_ordered_weekly"));
    // Once this amount is stored, TribunalView shows the notice about an active payment order
    // above the cards.
    input(h, "number", "ordered_weekly_payment_dollars", centsToStr(c.OrderedWeeklyPaymentCents),
          " step=\"0.01\" min=\"0\" placeholder=\"e.g. 20.00\"");
    h.Markup("</div><div>");
    label(h, "order_payment_start_date", T(ctx, "ll.tribunal.lbl_order_starts"));
    input(h, "date", "order_payment_start_date", c.OrderPaymentStartDate.value_or(""));
    h.Markup("</div><div class=\"hidden md:block\"></div><div class=\"md:col-span-3\">");
    label(h, "notes", T(ctx, "ll.tribunal.lbl_notes"));
    // The text goes between the tags, as a textarea has no value attribute.
    h.Markup("<textarea id=\"notes\" name=\"notes\" rows=\"3\"")
        .Attr("class", std::string(kInput) + " resize-y")
        .Markup(">")
        .Text(c.Notes)
        .Markup("</textarea></div></form></div>");
  });
}

}  // namespace

// Assembles the case page: header with the report and evidence links, a summary strip, an optional
// payment notice, the two cards side by side on large screens, and the details form below them.
void TribunalView(Html& h, const http::RequestContext& ctx, const model::TribunalCase& c, const std::string& today,
                  const std::string& flash) {
  App(h, ctx,
      {.title = T(ctx, "ll.tribunal.case_title_prefix") + c.PropertyAddress, .active = "tribunal", .flash = flash},
      [&](Html& h) {
        // The third string after the title is the id of the form in detailsCard, which lies much
        // further down the page. The callback adds the extra header links; the report opens in a
        // new tab, so edits on this page are not lost.
        FormHeader(h, ctx, T(ctx, "ll.tribunal.title"), "/app/tribunal", T(ctx, "ll.tribunal.back"),
                   "case-details-form", [&](Html& h) {
                     h.Markup(
                          "<a target=\"_blank\" rel=\"noopener\" class=\"rounded-lg border border-gray-300 px-3 py-2 "
                          "text-sm font-medium text-gray-700 hover:bg-gray-50\"")
                         .URLAttr("href", "/app/tribunal/" + c.ID + "/report")
                         .Markup(">")
                         .Text(T(ctx, "ll.tribunal.btn_print_report"))
                         .Markup(
                             "</a><a class=\"rounded-lg bg-indigo-600 px-3 py-2 text-sm font-medium text-white "
                             "hover:bg-indigo-700\"")
                         .URLAttr("href", "/app/tribunal/" + c.ID + "/evidence")
                         .Markup(">")
                         .Text(T(ctx, "ll.tribunal.btn_evidence"))
                         .Markup("</a>");
                   });
        h.Markup("<div class=\"mx-auto mt-4 max-w-6xl space-y-4\">");
        Card(h, [&](Html& h) {
          h.Markup("<div class=\"flex flex-wrap items-start gap-6 p-5\" data-case-summary>");
          summaryItem(h, T(ctx, "ll.tribunal.lbl_property"),
                      [&](Html& h) { h.Markup("<strong>").Text(c.PropertyAddress).Markup("</strong>"); });
          summaryItem(h, T(ctx, "ll.tribunal.lbl_tenants"), [&](Html& h) { h.Text(c.TenantNames); });
          summaryItem(h, T(ctx, "ll.tribunal.lbl_type"),
                      [&](Html& h) { h.Text(tribunalCaseTypeI18n(ctx, c.CaseType)); });
          summaryItem(h, T(ctx, "ll.tribunal.lbl_status"), [&](Html& h) {
            h.Markup("<span")
                .Attr("class", "inline-flex items-center px-2 py-0.5 rounded-full text-xs font-medium " +
                                   std::string(model::CaseStatusColor(c.Status)))
                .Markup(">")
                .Text(tribunalCaseStatusI18n(ctx, c.Status))
                .Markup("</span>");
          });
          // Arrears and damage appear only when there is an amount to show, but the total claim
          // after them is always written.
          if (c.TotalArrearsCents > 0)
            summaryItem(h, T(ctx, "ll.tribunal.lbl_rent_arrears"), [&](Html& h) {
              h.Markup("<span class=\"text-red-600\">").Text(fmtMoney(c.TotalArrearsCents)).Markup("</span>");
            });
          if (c.TotalDamageCents > 0)
            summaryItem(h, T(ctx, "ll.tribunal.lbl_damage_claim"), [&](Html& h) {
              h.Markup("<span class=\"text-amber-700\">").Text(fmtMoney(c.TotalDamageCents)).Markup("</span>");
            });
          h.Markup("<div class=\"ml-auto\">");
          summaryItem(h, T(ctx, "ll.tribunal.lbl_total_claim"), [&](Html& h) {
            // The claim is the sum of arrears and damage in whole cents: 120000 and 35000 give
            // 155000, that is 1550 dollars. TribunalReport repeats this sum, so both have to
            // change together.
            h.Markup("<strong>").Text(fmtMoney(c.TotalArrearsCents + c.TotalDamageCents)).Markup("</strong>");
          });
          h.Markup("</div></div>");
        });
        // Depends on the amount being recorded at all. The start date is a separate optional
        // value, and the sentence is written without it when it is missing.
        if (c.OrderedWeeklyPaymentCents) {
          std::string perWeek = T(ctx, "ll.tribunal.order_per_week");
          // Puts the formatted amount in place of the first "%s" of the translation. Without the
          // marker the text stays as it is and no amount is shown.
          if (auto at = perWeek.find("%s"); at != std::string::npos)
            perWeek.replace(at, 2, fmtMoney(*c.OrderedWeeklyPaymentCents));
          h.Markup(
               "<div role=\"note\" class=\"rounded-lg border border-amber-200 bg-amber-50 p-3 text-sm text-amber-900\">"
               "<span aria-hidden=\"true\">&#9888;</span> <strong>")
              .Text(T(ctx, "ll.tribunal.order_active"))
              .Markup("</strong> ")
              .Text(perWeek + " ");
          if (c.OrderPaymentStartDate) h.Text(T(ctx, "ll.tribunal.order_from") + " " + *c.OrderPaymentStartDate + " ");
          h.Text("- " + T(ctx, "ll.tribunal.order_bank_note")).Markup("</div>");
        }
        // Each card gets a wrapper div as its grid cell, so the two stay in their own columns and
        // stack on narrow screens.
        h.Markup("<div class=\"grid grid-cols-1 gap-4 lg:grid-cols-2\"><div>");
        arrearsCard(h, ctx, c);
        h.Markup("</div><div>");
        damageCard(h, ctx, c, today);
        h.Markup("</div></div>");
        detailsCard(h, ctx, c);
        h.Markup("</div>");
      });
}

// Does not go through App: the result is a bare page without the application's navigation, suited
// to printing. It therefore has to write its own head, stylesheet link and closing tags. The
// domain and year are supplied by the caller and appear only in the footer.
void TribunalReport(Html& h, const http::RequestContext& ctx, const model::TribunalCase& c, std::string_view domain,
                    int year) {
  // The nonce lets the inline style block through a content security policy that requires one. The
  // print rules in it hide whatever carries the no-print class, here the button and back link, so
  // a new on-screen control needs that class too.
  h.Markup(
       "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
       "content=\"width=device-width, initial-scale=1\"><title>")
      .Text("Tribunal Application - " + c.PropertyAddress)
      .Markup("</title><link rel=\"stylesheet\"")
      .Attr("href", staticURL("/static/tailwind.min.css"))
      .Markup("><style")
      .Attr("nonce", ctx.cspNonce)
      .Markup(
          ">@media print{.no-print{display:none!important}body{font-size:11px}@page{margin:15mm}}</style></head>"
          "<body class=\"bg-white\"><main class=\"mx-auto max-w-4xl p-8 text-gray-900\">"
          "<div class=\"no-print mb-6 flex gap-3\"><button type=\"button\" id=\"print-report\" class=\"rounded-lg "
          "bg-indigo-600 px-4 py-2 text-sm font-medium text-white\">")
      .Text(T(ctx, "ll.tribunal.btn_print_report"))
      .Markup("</button><a class=\"px-4 py-2 text-sm text-indigo-700 hover:underline\"")
      .URLAttr("href", "/app/tribunal/" + c.ID)
      .Markup(">")
      .Text(T(ctx, "ll.tribunal.report_back"))
      .Markup("</a></div>");
  // Has to come after the button in the document, since the script looks it up by id as soon as it
  // runs.
  InlineScript(h, ctx,
               "document.getElementById('print-report').addEventListener('click',function(){window.print();});");
  h.Markup("<header class=\"mb-6 border-b-4 border-gray-900 pb-4\"><p class=\"text-xs text-gray-600\">")
      .Text(T(ctx, "ll.tribunal.report_header"))
      .Markup("</p><h1 class=\"text-2xl font-bold\">")
      .Text(T(ctx, "ll.tribunal.type_" + c.CaseType) + " " + T(ctx, "ll.tribunal.report_claim_suffix"))
      .Markup("</h1><p class=\"text-sm\">")
      .Text(c.PropertyAddress)
      .Markup("</p></header><section class=\"mb-6 grid grid-cols-2 gap-6\"><div><h2 class=\"font-semibold\">")
      .Text(T(ctx, "ll.tribunal.report_applicant"))
      .Markup("</h2><p class=\"text-sm text-gray-700\">")
      .Text(T(ctx, "ll.tribunal.report_applicant_desc"))
      .Markup("</p>");
  // Left out until the tribunal has given a number, so that no empty label is printed.
  if (!c.TTApplicationNumber.empty())
    h.Markup("<p class=\"text-xs\">")
        .Text(T(ctx, "ll.tribunal.report_tt_number") + " " + c.TTApplicationNumber)
        .Markup("</p>");
  h.Markup("</div><div><h2 class=\"font-semibold\">")
      .Text(T(ctx, "ll.tribunal.report_respondent"))
      .Markup("</h2><p class=\"text-sm\">")
      .Text(c.TenantNames)
      .Markup("</p></div></section><section class=\"mb-6 grid grid-cols-3 gap-4 rounded bg-gray-50 p-4 text-sm\"><div>")
      .Text(T(ctx, "ll.tribunal.report_start_label") + " " + c.TenancyStartDate)
      .Markup("</div>");
  // The start date is always printed, while the end and filing dates take a grid cell only when
  // known; with no end date the filing date moves into the second column.
  if (c.TenancyEndDate)
    h.Markup("<div>").Text(T(ctx, "ll.tribunal.report_end_label") + " " + *c.TenancyEndDate).Markup("</div>");
  if (c.FiledAt) h.Markup("<div>").Text(T(ctx, "ll.tribunal.report_app_date") + " " + *c.FiledAt).Markup("</div>");
  h.Markup("</section>");
  if (!c.ArrearsRows.empty()) {
    h.Markup("<section class=\"mb-6\"><h2 class=\"mb-2 text-lg font-semibold\">")
        .Text(T(ctx, "ll.tribunal.section_arrears"))
        .Markup("</h2>");
    // Opens a div that stays open here and is closed by the closing div right after the table. The
    // damage section below uses the same pairing.
    ScrollRegionStart(h, T(ctx, "ll.tribunal.section_arrears"));
    h.Markup(
         "<table class=\"w-full text-sm\"><thead><tr class=\"border-b\"><th scope=\"col\" class=\"py-1 text-left\">")
        .Text(T(ctx, "ll.tribunal.col_period"))
        .Markup("</th>");
    for (auto k : {"ll.tribunal.col_rent_due", "ll.tribunal.col_paid_amount", "ll.tribunal.col_received",
                   "ll.tribunal.col_days_late", "ll.tribunal.col_running_balance"})
      h.Markup("<th scope=\"col\" class=\"py-1 text-right\">").Text(T(ctx, k)).Markup("</th>");
    h.Markup("</tr></thead><tbody>");
    // Same rows and row helpers as the arrears card, with other padding and with plain dashes for
    // a missing payment, so the printed ledger and the page agree in their figures.
    for (const auto& r : c.ArrearsRows) {
      h.Markup("<tr").Attr("class", arrearsRowClass(r)).Markup("><td class=\"py-1\">");
      periodCell(h, r);
      h.Markup("</td><td class=\"py-1 text-right\">")
          .Text(fmtMoney(r.RentDueCents))
          .Markup("</td><td class=\"py-1 text-right\">")
          .Text(r.PaidCents == 0 ? std::string("-") : fmtMoney(r.PaidCents))
          .Markup("</td><td class=\"py-1 text-right\">")
          .Text(r.PaymentDate.empty() ? std::string("-") : r.PaymentDate)
          .Markup("</td><td class=\"py-1 text-right\"><span")
          .Attr("class", daysLateClass(r.DaysLate))
          .Markup(">")
          .Text(daysLateLabel(ctx, r.DaysLate))
          .Markup("</span></td><td class=\"py-1 text-right font-medium\"><span")
          .Attr("class", reportBalanceColor(r.RunningBalance))
          .Markup(">")
          .Text(fmtBalanceDollars(r.RunningBalance))
          .Markup("</span></td></tr>");
    }
    // Closes the table and then the scroll region, so the total stands outside the part that
    // scrolls sideways.
    h.Markup("</tbody></table></div><p class=\"mt-2 text-right font-bold\">")
        .Text(T(ctx, "ll.tribunal.report_total_arrears") + " ")
        .Markup("<span class=\"text-red-700\">")
        .Text(fmtMoney(c.TotalArrearsCents))
        .Markup("</span></p></section>");
  }
  if (!c.DamageItems.empty()) {
    h.Markup("<section class=\"mb-6\"><h2 class=\"mb-1 text-lg font-semibold\">")
        .Text(T(ctx, "ll.tribunal.report_damage_claim"))
        .Markup("</h2><p class=\"mb-2 text-xs text-gray-700\">")
        .Text(T(ctx, "ll.tribunal.report_depreciation_note") + " " + T(ctx, "ll.tribunal.report_depreciation_formula"))
        .Markup("</p>");
    ScrollRegionStart(h, T(ctx, "ll.tribunal.report_damage_claim"));
    h.Markup(
         "<table class=\"w-full text-sm\"><thead><tr class=\"border-b\"><th scope=\"col\" class=\"py-1 text-left\">")
        .Text(T(ctx, "ll.tribunal.col_item"))
        .Markup("</th>");
    for (auto k :
         {"ll.tribunal.col_replacement_cost", "ll.tribunal.col_damaged_fraction", "ll.tribunal.col_life_remaining"})
      h.Markup("<th scope=\"col\" class=\"py-1 text-right\">").Text(T(ctx, k)).Markup("</th>");
    h.Markup("<th scope=\"col\" class=\"py-1 text-right font-bold\">")
        .Text(T(ctx, "ll.tribunal.col_claim"))
        .Markup("</th></tr></thead><tbody>");
    // Prints each claim with its working, so a reader can follow it from left to right:
    // replacement cost, damaged share, remaining life, claim.
    for (const auto& it : c.DamageItems) {
      h.Markup("<tr class=\"border-b border-gray-100\"><td class=\"py-1\"><div>")
          .Text(it.Description)
          .Markup("</div><div class=\"text-xs text-gray-700\">")
          .Text(it.ItemTypeLabel + " ");
      if (it.InstallDate) h.Text("· installed " + *it.InstallDate + " · " + fmt::format("{:.1f} yrs old", it.AgeYears));
      h.Markup("</div>");
      if (!it.Notes.empty()) h.Markup("<div class=\"text-xs italic text-gray-600\">").Text(it.Notes).Markup("</div>");
      // For 2 of 8 damaged the cell reads "2.00 / 8.00 = 25%", and 6 of 10 years left reads "6.0 /
      // 10 yrs = 60%". Without an installation date there is no remaining life to state, and the
      // translated not-applicable text takes its place.
      h.Markup("</td><td class=\"py-1 text-right\">")
          .Text(fmtMoney(it.ReplacementCostCents))
          .Markup("</td><td class=\"py-1 text-right\">")
          .Text(
              fmt::format("{:.2f} / {:.2f} = {:.0f}%", it.DamagedQuantity, it.TotalQuantity, it.DamagedFraction * 100))
          .Markup("</td><td class=\"py-1 text-right\">")
          .Text(it.InstallDate ? fmt::format("{:.1f} / {} yrs = {:.0f}%", it.RemainingYears, it.UsefulLifeYears,
                                             it.LifeFraction * 100)
                               : T(ctx, "ll.tribunal.report_na"))
          .Markup("</td><td class=\"py-1 text-right font-bold\">");
      if (it.CalculatedClaimCents == 0)
        h.Markup("<span class=\"text-gray-500\">").Text(model::FormatMoneyCents(0)).Markup("</span>");
      else h.Text(fmtMoney(it.CalculatedClaimCents));
      h.Markup("</td></tr>");
    }
    h.Markup("</tbody></table></div><p class=\"mt-2 text-right font-bold\">")
        .Text(T(ctx, "ll.tribunal.damage_total") + " ")
        .Markup("<span class=\"text-amber-700\">")
        .Text(fmtMoney(c.TotalDamageCents))
        .Markup("</span></p></section>");
  }
  h.Markup("<section class=\"mb-6 border-t-4 border-gray-900 pt-4\"><table class=\"ml-auto text-sm\"><tbody>");
  // Writes a row at once through the captured h, so the order of the calls below is the order of
  // the lines in the summary.
  auto row = [&](std::string_view label, std::int64_t cents) {
    h.Markup("<tr><td class=\"pr-6 py-1\">")
        .Text(label)
        .Markup("</td><td class=\"py-1 text-right\">")
        .Text(fmtMoney(cents))
        .Markup("</td></tr>");
  };
  if (c.TotalArrearsCents > 0) row(T(ctx, "ll.tribunal.lbl_rent_arrears"), c.TotalArrearsCents);
  if (c.TotalDamageCents > 0) row(T(ctx, "ll.tribunal.type_damage"), c.TotalDamageCents);
  // Needs both the order in the landlord's favour and an amount. The line is for information: the
  // bond is not part of the total below, which adds up arrears and damage only.
  if (c.BondOrderedToLandlord && c.BondAmountOrderedCents)
    row(T(ctx, "ll.tribunal.report_bond_transfer"), *c.BondAmountOrderedCents);
  h.Markup("<tr class=\"border-t text-base font-bold\"><td class=\"pr-6 py-1\">")
      .Text(T(ctx, "ll.tribunal.lbl_total_claim"))
      .Markup("</td><td class=\"py-1 text-right\">")
      .Text(fmtMoney(c.TotalArrearsCents + c.TotalDamageCents))
      .Markup("</td></tr></tbody></table></section>");
  // The whitespace-pre-wrap class keeps the line breaks typed in the notes, which HTML would
  // otherwise collapse into spaces.
  if (!c.Notes.empty())
    h.Markup("<section class=\"mb-6\"><h2 class=\"font-semibold\">")
        .Text(T(ctx, "ll.tribunal.lbl_notes"))
        .Markup("</h2><p class=\"whitespace-pre-wrap text-sm\">")
        .Text(c.Notes)
        .Markup("</p></section>");
  std::string footer = T(ctx, "ll.tribunal.report_footer");
  // Fills the first "%s" with the domain; the year is not part of the template and is appended
  // after it.
  if (auto at = footer.find("%s"); at != std::string::npos) footer.replace(at, 2, std::string(domain));
  h.Markup("<footer class=\"border-t pt-2 text-xs text-gray-600\">")
      .Text(footer + " " + std::to_string(year))
      .Markup("</footer></main></body></html>");
}

}  // namespace html
