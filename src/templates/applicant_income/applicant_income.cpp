// The applicant's income page.
#include "templates/applicant_income/applicant_income.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/portals/applicant_layout.h"

namespace html {
namespace {

// The value arrives as finished text, so one tile serves both money and a plain count; the caller
// does the formatting. The views are used only during the call, so a string built in the argument
// list lives long enough.
void applicantIncomeTile(Html& h, std::string_view label, std::string_view value) {
  h.Markup(
       "<div class=\"rounded-lg border border-gray-200 bg-white p-4\"><p class=\"text-xs uppercase tracking-wide text-gray-600\">")
      .Text(label)
      .Markup("</p><p class=\"mt-1 text-2xl font-bold text-gray-900\">")
      .Text(value)
      .Markup("</p></div>");
}

// Each button is a POST form of its own, because hiding, restoring, refreshing and disconnecting
// change state and need the CSRF field, which has to sit between the form's tags to be sent. cls
// becomes the button's whole class attribute; nothing is added to it here.
void smallForm(Html& h, const http::RequestContext& ctx, const std::string& action, std::string_view label,
               std::string_view cls) {
  h.Markup("<form method=\"POST\" class=\"inline\"").Attr("action", action).Markup(">");
  CSRFField(h, ctx);
  h.Markup("<button type=\"submit\"").Attr("class", cls).Markup(">").Text(label).Markup("</button></form>");
}

// Draws both lists: hidden greys the rows and swaps the hide button for a restore button. The
// headings come from two loops since the last two columns align right; their order must match the
// cells written below. The wrapper's tabindex lets keyboard users focus the box and scroll a wide
// table.
void table(Html& h, const http::RequestContext& ctx, const std::vector<ApplicantIncomeTxn>& rows, bool hidden) {
  h.Markup(
      "<div class=\"overflow-x-auto rounded-lg border border-gray-200 bg-white\" tabindex=\"0\"><table class=\"min-w-full text-sm\"><thead "
      "class=\"bg-gray-50 text-left text-gray-700\"><tr>");
  for (std::string_view k : {"label.date", "label.description", "label.category"})
    h.Markup("<th scope=\"col\" class=\"px-3 py-2 font-medium\">").Text(T(ctx, k)).Markup("</th>");
  for (std::string_view k : {"label.amount", "label.actions"})
    h.Markup("<th scope=\"col\" class=\"px-3 py-2 font-medium text-right\">").Text(T(ctx, k)).Markup("</th>");
  h.Markup("</tr></thead><tbody>");
  for (const auto& t : rows) {
    h.Markup(hidden ? "<tr class=\"border-t border-gray-100 text-gray-600\">"
                    : "<tr class=\"border-t border-gray-100\">");
    h.Markup("<td class=\"px-3 py-2 whitespace-nowrap\">")
        .Text(t.Date)
        .Markup("</td><td class=\"px-3 py-2\">")
        .Text(t.Description)
        .Markup("</td><td class=\"px-3 py-2\">")
        .Text(incomeCategoryLabel(ctx, t.Category))
        .Markup("</td><td class=\"px-3 py-2 text-right font-medium\">")
        .Text(incomeCentsToNZD(t.AmountCents))
        .Markup("</td><td class=\"px-3 py-2 text-right\">");
    // The transaction's ID ends the path and the form has no other field of its own, so a row with
    // ID 42 posts to /apply/income/hide/42, or to /apply/income/restore/42 from the hidden list.
    if (hidden)
      smallForm(h, ctx, "/apply/income/restore/" + t.ID, T(ctx, "btn.restore"), "text-xs text-teal-800 underline");
    else
      smallForm(h, ctx, "/apply/income/hide/" + t.ID, T(ctx, "btn.hide"),
                "text-xs border border-gray-300 rounded px-2 py-1 text-gray-800");
    h.Markup("</td></tr>");
  }
  h.Markup("</tbody></table></div>");
}

}  // namespace

// The remainder needs its own zero when it is below ten: 1205 cents gives 12 and 5, hence
// "$12.05", while 1250 gives 12 and 50, hence "$12.50".
std::string incomeCentsToNZD(std::int64_t cents) {
  const std::int64_t rem = cents % 100;
  return "$" + std::to_string(cents / 100) + (rem < 10 ? ".0" : ".") + std::to_string(rem);
}

// The comparison is case-sensitive, and an empty or unknown category takes the last label. A new
// category therefore shows as other income until it gets a line here and a catalogue entry.
std::string incomeCategoryLabel(const http::RequestContext& ctx, std::string_view c) {
  if (c == "wages") return T(ctx, "income.cat_wages");
  if (c == "salary") return T(ctx, "income.cat_salary");
  if (c == "benefit") return T(ctx, "income.cat_benefit");
  if (c == "freelance") return T(ctx, "income.cat_freelance");
  return T(ctx, "income.cat_other");
}

// The body captures ctx and d by reference, so both must outlive the ApplicantApp call that draws
// it.
void ApplicantIncomePage(Html& h, const http::RequestContext& ctx, const ApplicantIncomeData& d) {
  ApplicantApp(
      h, ctx, T(ctx, "nav.income"), "income",
      [&](Html& h) {
        h.Markup("<h1 class=\"text-2xl font-bold text-gray-900 mb-4\">").Text(T(ctx, "income.title")).Markup("</h1>");
        h.Markup("<div class=\"grid gap-4 sm:grid-cols-3 mb-6\">");
        applicantIncomeTile(h, T(ctx, "income.total_90_days"), incomeCentsToNZD(d.TotalIncomeCents));
        applicantIncomeTile(h, T(ctx, "income.avg_monthly"), incomeCentsToNZD(d.AvgMonthlyCents));
        applicantIncomeTile(h, T(ctx, "income.income_sources"), std::to_string(d.SourceCount));
        h.Markup("</div>");
        Card(h, [&](Html& h) {
          // BankConnected picks the card's content: the status with its two actions, or the
          // invitation to connect. BankAvailable matters only in the second case.
          if (d.BankConnected) {
            h.Markup(
                 "<div class=\"flex flex-wrap items-center justify-between gap-3\"><span class=\"rounded-full bg-green-100 px-3 py-1 "
                 "text-sm text-green-800\">&#10003; ")
                .Text(T(ctx, "income.bank_connected"))
                .Markup("</span><div class=\"flex gap-2\">");
            // Each action is checked on its own against the POST routes, so a site that registers
            // one without the other shows just the button that works.
            if (routeExists(ctx, "/apply/income/connect/refresh", "POST"))
              smallForm(h, ctx, "/apply/income/connect/refresh", T(ctx, "income.refresh"),
                        "text-sm border border-gray-300 rounded px-3 py-1.5");
            if (routeExists(ctx, "/apply/income/connect/disconnect", "POST"))
              smallForm(h, ctx, "/apply/income/connect/disconnect", T(ctx, "income.disconnect_bank"),
                        "text-sm border border-red-300 rounded px-3 py-1.5 text-red-800");
            h.Markup("</div></div>");
          } else {
            h.Markup("<h2 class=\"text-lg font-semibold text-gray-900\">")
                .Text(T(ctx, "income.connect_bank"))
                .Markup("</h2><p class=\"text-sm text-gray-700 mt-1\">")
                .Text(T(ctx, "income.connect_hint"))
                .Markup("</p>");
            // The bank link is drawn only where this site offers it.
            if (d.BankAvailable && routeExists(ctx, "/apply/income/connect"))
              h.Markup(
                   "<a href=\"/apply/income/connect\" class=\"inline-block mt-3 rounded-md bg-teal-700 px-4 py-2 text-sm font-medium "
                   "text-white hover:bg-teal-800\">")
                  .Text(T(ctx, "income.connect_bank"))
                  .Markup("</a>");
            else
              h.Markup("<p class=\"text-sm text-gray-600 mt-2\">")
                  .Text(T(ctx, "flash.bank_not_configured"))
                  .Markup("</p>");
          }
        });
        h.Markup("<div class=\"mt-6\">");
        // An empty list reads differently with a bank connected, where nothing has come in to
        // show, and without one, where there is no source yet.
        if (d.Transactions.empty()) {
          h.Markup("<p class=\"text-center text-sm text-gray-600\">")
              .Text(T(ctx, d.BankConnected ? "income.no_transactions_connected" : "income.no_transactions"))
              .Markup("</p>");
        } else {
          h.Markup("<h2 class=\"text-lg font-semibold text-gray-900 mb-2\">")
              .Text(T(ctx, "income.verified_txns"))
              .Markup("</h2>");
          table(h, ctx, d.Transactions, false);
        }
        h.Markup("</div>");
        // This stands outside the test on visible transactions, so an applicant who hid everything
        // can still undo it: with 0 visible and 3 hidden, the page shows the empty message and,
        // below it, a folded list marked (3).
        if (!d.HiddenTransactions.empty()) {
          h.Markup("<details class=\"mt-6\"><summary class=\"cursor-pointer text-sm font-medium text-gray-800\">")
              .Text(T(ctx, "income.hidden_transactions") + " (" + std::to_string(d.HiddenTransactions.size()) + ")")
              .Markup("</summary><div class=\"mt-2\">");
          table(h, ctx, d.HiddenTransactions, true);
          h.Markup("<div class=\"mt-2\">");
          // No ID goes with this post, unlike the per-row restore: it is meant for the whole
          // hidden list at once.
          smallForm(h, ctx, "/apply/income/restore-all", T(ctx, "income.restore_all"),
                    "text-sm text-teal-800 underline");
          h.Markup("</div></div></details>");
        }
      },
      d.Flash);
}

}  // namespace html
