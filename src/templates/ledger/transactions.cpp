// The money ledger's pages.
#include "templates/ledger/transactions.h"

#include <fmt/format.h>

#include "model/money_format.h"
#include "templates/components.h"
#include "templates/display.h"
#include "templates/helpers.h"
#include "templates/howto.h"
#include "templates/layout.h"
#include "templates/list_pages.h"
#include "templates/shell_parts.h"

namespace html {
namespace {

// Look of the secondary toolbar buttons, shared by links and by the submit button that hides
// debits.
constexpr std::string_view kOutlined =
    "inline-flex items-center gap-1 rounded-lg border border-gray-300 bg-white px-3 py-1.5 text-sm font-medium "
    "text-gray-700 hover:bg-gray-50";
// Look of the form fields. It is a string_view, so the amount field copies it into a std::string
// before adding a class of its own.
constexpr std::string_view kInput =
    "w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";

// The path has no trailing slash; callers append "/match", "/expense", "/receipt", "/ignore" or
// "/unignore".
std::string base(const model::Transaction& t) { return "/app/transactions/" + t.ID; }

// An empty title leaves the attribute out, which lets callers pass "" when they want no tooltip.
void link(Html& h, std::string_view cls, std::string_view href, std::string_view label, std::string_view title = {}) {
  h.Markup("<a").Attr("class", cls).URLAttr("href", href);
  if (!title.empty()) h.Attr("title", title);
  h.Markup(">").Text(label).Markup("</a>");
}

// The htmx ignore button: removes the closest row or card once the server agreed.
void ignoreButton(Html& h, const http::RequestContext& ctx, const model::Transaction& t, std::string_view target) {
  // The target is "closest tr" in the table and "closest li" in the cards. With outerHTML, htmx
  // replaces that whole element by the response after a 300 ms delay, so the target must match the
  // element the button sits in.
  h.Markup("<button type=\"button\" class=\"text-xs font-medium text-gray-500 hover:text-gray-800\"")
      .Attr("hx-post", base(t) + "/ignore")
      .Attr("hx-confirm", T(ctx, "ll.txn.confirm_ignore"))
      .Attr("hx-target", target)
      .Attr("hx-swap", "outerHTML swap:300ms")
      .Markup(">")
      .Text(T(ctx, "ll.txn.ignore"))
      .Markup("</button>");
}

// Missing and empty values count the same, and with both blank no element is written. If just one
// is set, the joined text keeps a space at its start or end, which the browser collapses.
void metaLine(Html& h, const model::Transaction& t) {
  const std::string p = t.MetaParticulars.value_or(""), c = t.MetaCode.value_or("");
  if (p.empty() && c.empty()) return;
  h.Markup("<div class=\"text-xs text-gray-500 truncate\">").Text(p + " " + c).Markup("</div>");
}

// An expense without a category is labelled through the key "ll.expense.cat.other". The category
// select on the expense page builds its labels from the same key prefix, so both places read
// alike.
std::string expenseLabel(const http::RequestContext& ctx, const model::Transaction& t) {
  return T(ctx, "ll.expense.cat." + t.ExpenseCategory.value_or("other"));
}

// The actions of a row: Assign or Expense with Ignore for unmatched rows, Receipt for matched
// credits, the category of an expense.
void actions(Html& h, const http::RequestContext& ctx, const model::Transaction& t, bool withTips,
             std::string_view target, bool dashes) {
  // A credit is strictly above zero, so an unmatched row of 0 cents is offered Expense and not
  // Assign.
  const bool credit = t.AmountCents > 0;
  if (t.MatchStatus == "unmatched") {
    h.Markup("<span class=\"inline-flex items-center gap-3\">");
    if (credit)
      link(h, "text-sm font-medium text-indigo-700 hover:underline", base(t) + "/match", T(ctx, "ll.txn.assign"),
           withTips ? T(ctx, "ll.txn.match_tip") : "");
    else
      link(h, "text-sm font-medium text-amber-700 hover:underline", base(t) + "/expense", T(ctx, "ll.txn.expense"),
           withTips ? T(ctx, "ll.txn.expense_tip") : "");
    // Ignore is offered for unmatched rows alone, next to either link, and takes away the row or
    // card named by target.
    ignoreButton(h, ctx, t, target);
    h.Markup("</span>");
  } else if (t.MatchStatus == "matched" && credit) {
    // Without a receipt route the cell stays empty rather than linking to a page that does not
    // exist.
    if (!routeExists(ctx, base(t) + "/receipt")) return;
    // Written out by hand because link() cannot add target and rel. The receipt opens in a new
    // tab, and noopener keeps that page from reaching back to this one.
    h.Markup("<a class=\"text-sm font-medium text-indigo-700 hover:underline\" target=\"_blank\" rel=\"noopener\"")
        .URLAttr("href", base(t) + "/receipt");
    if (withTips) h.Attr("title", T(ctx, "ll.txn.receipt_tip"));
    h.Markup(">").Text(T(ctx, "ll.txn.receipt")).Markup("</a>");
  } else if (t.MatchStatus == "expense") {
    h.Markup("<span class=\"text-sm text-amber-700\">").Text(expenseLabel(ctx, t)).Markup("</span>");
  } else if (dashes && (t.MatchStatus == "matched" || t.MatchStatus == "ignored")) {
    // Matched credits were handled above, so the dash stands for matched debits and ignored rows.
    // Other statuses, such as pending, write nothing even when dashes is set.
    h.Markup("<span class=\"text-gray-400\">-</span>");
  }
}

// The status badge; ignored and expense rows restore through it.
void statusCell(Html& h, const http::RequestContext& ctx, const model::Transaction& t, std::string_view target) {
  // Any other status gets the plain badge and the function ends here; the return hands on a void
  // call.
  if (t.MatchStatus != "ignored" && t.MatchStatus != "expense") return matchStatusTag(h, ctx, t.MatchStatus);
  // The badge itself is the restore button. One address, "/unignore", serves both ignored and
  // expense rows, and the response takes the place of the whole target element.
  h.Markup("<button type=\"button\"")
      .Attr("title", T(ctx, "ll.txn.click_to_restore"))
      .Attr("hx-post", base(t) + "/unignore")
      .Attr("hx-target", target)
      .Attr("hx-swap", "outerHTML")
      .Markup(">");
  matchStatusTag(h, ctx, t.MatchStatus);
  h.Markup("</button>");
}

// The heading's alignment should follow its cells; on the transactions list the amount column is
// the one that passes right.
void th(Html& h, std::string_view label, bool right = false) {
  h.Markup(right ? "<th scope=\"col\" class=\"px-4 py-2 text-right text-xs font-semibold text-gray-600\">"
                 : "<th scope=\"col\" class=\"px-4 py-2 text-left text-xs font-semibold text-gray-600\">")
      .Text(label)
      .Markup("</th>");
}

void toolbar(Html& h, const http::RequestContext& ctx, const TransactionsListData& d) {
  // Tells whether there may be transactions to act on. An empty list still counts when a search or
  // paging is active, because rows may exist outside the current view. TransactionsPage uses the
  // same test for its search form, so keep the two in step.
  const bool any = !d.Rows.empty() || d.Paged || !d.Query.empty();
  h.Markup("<div class=\"flex flex-wrap items-center gap-2\">");
  HelpVideoButton(h, ctx, "transactions");
  // While the filter is on, the button turns solid and links to the plain list, so a second click
  // switches the filter off.
  if (d.Filter == "unmatched")
    link(h,
         "inline-flex items-center gap-1 rounded-lg bg-indigo-600 px-3 py-1.5 text-sm font-medium text-white "
         "hover:bg-indigo-700",
         "/app/transactions", T(ctx, "ll.txn.filter_unmatched_active"));
  else link(h, kOutlined, "/app/transactions?filter=unmatched", T(ctx, "ll.txn.filter_unmatched"));
  if (any) link(h, kOutlined, "/app/transactions/export.csv", T(ctx, "ll.txn.download_csv"));
  // The import link depends on its route being there and not on the list having rows, so it can
  // also appear on an empty ledger.
  if (routeExists(ctx, "/app/transactions/import"))
    link(h, kOutlined, "/app/transactions/import", T(ctx, "ll.txn.import_csv"));
  if (any) {
    // These links start from the bare path, so showing or hiding ignored rows drops the current
    // filter and search.
    if (d.ShowAll) link(h, kOutlined, "/app/transactions", T(ctx, "ll.txn.hide_ignored"));
    else link(h, kOutlined, "/app/transactions?show=all", T(ctx, "ll.txn.show_ignored"));
    // action and hx-post name the same address: htmx asks for confirmation and sends the request,
    // and without scripting the form still posts as a normal one.
    h.Markup(
         "<form method=\"POST\" action=\"/app/transactions/ignore-debits\" hx-post=\"/app/transactions/ignore-debits\"")
        .Attr("hx-confirm", T(ctx, "ll.txn.confirm_hide_debits"))
        .Markup(">");
    CSRFField(h, ctx);
    h.Markup("<button type=\"submit\"").Attr("class", kOutlined).Attr("title", T(ctx, "ll.txn.tooltip_hide_debits"));
    h.Markup(">").Text(T(ctx, "ll.txn.hide_uncategorised")).Markup("</button></form>");
  }
  // Adding, matching and syncing stand outside the test for existing rows, so an empty ledger
  // offers them too.
  link(h, kOutlined, "/app/transactions/new", T(ctx, "ll.txn.add_transaction"), T(ctx, "ll.txn.tooltip_add_manual"));
  // Matching changes data, so it is a POST form with its own CSRF field rather than a link. The
  // sync form below is built the same way.
  h.Markup("<form method=\"POST\" action=\"/app/transactions/match\">");
  CSRFField(h, ctx);
  h.Markup(
       "<button type=\"submit\" class=\"inline-flex items-center rounded-lg bg-green-700 px-3 py-1.5 text-sm "
       "font-medium text-white hover:bg-green-800\"")
      .Attr("title", T(ctx, "ll.txn.auto_match_tip"))
      .Markup(">")
      .Text(T(ctx, "ll.txn.run_matching"))
      .Markup("</button></form>");
  h.Markup("<form method=\"POST\" action=\"/app/transactions/sync\">");
  CSRFField(h, ctx);
  h.Markup(
       "<button type=\"submit\" class=\"inline-flex items-center rounded-lg bg-indigo-600 px-3 py-1.5 text-sm "
       "font-medium text-white hover:bg-indigo-700\"")
      .Attr("title", T(ctx, "ll.txn.sync_tip"))
      .Markup(">")
      .Text(T(ctx, "ll.txn.sync_bank"))
      .Markup("</button></form></div>");
}

// Writes the first four of the six columns: date, description, reference and amount. The caller
// adds the status and action cells, so a new cell here also needs a heading in TransactionsPage.
// With meta set, the particulars and code go under the description.
void dataCells(Html& h, const http::RequestContext& ctx, const model::Transaction& t, bool meta) {
  h.Markup("<td class=\"px-4 py-2 text-sm whitespace-nowrap\">").Text(fmtDate(t.TxnDate)).Markup("</td>");
  h.Markup("<td class=\"px-4 py-2 text-sm max-w-xs\"><div class=\"truncate\">").Text(t.Description).Markup("</div>");
  if (meta) metaLine(h, t);
  h.Markup("</td><td class=\"px-4 py-2 text-sm\">").Text(t.MetaReference.value_or("")).Markup("</td>");
  h.Markup("<td class=\"px-4 py-2 text-sm text-right whitespace-nowrap\">");
  amountCell(h, t.AmountCents);
  h.Markup("</td>");
}

// Leaves its outer div open on purpose, so that a caller can add lines inside the box. The match
// page closes it straight away, and the expense page first adds the reference. A new caller must
// write the closing div itself.
void summaryBox(Html& h, const model::Transaction& t, std::string_view amount, std::string_view amountClass) {
  h.Markup("<div class=\"mb-4 rounded-lg bg-gray-50 p-3 text-sm\"><p class=\"font-semibold text-gray-900\">")
      .Text(t.Description)
      .Markup("</p><p class=\"text-gray-600\">")
      .Text(fmtDate(t.TxnDate) + " · ")
      .Markup("<span")
      .Attr("class", amountClass)
      .Markup(">")
      .Text(amount)
      .Markup("</span></p>");
}

// Forms call this without a test of their own, since an empty message writes nothing. The alert
// role makes screen readers announce the error.
void errorBox(Html& h, std::string_view msg) {
  if (msg.empty()) return;
  h.Markup("<div role=\"alert\" class=\"mb-4 rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800\">")
      .Text(msg)
      .Markup("</div>");
}

// Writes the options alone: the caller supplies the select element and its blank first choice.
void tenancyOptions(Html& h, const http::RequestContext& ctx, const std::vector<model::TenancyOption>& list,
                    std::string_view selected) {
  for (const auto& o : list) {
    h.Markup("<option").Attr("value", o.ID);
    // An empty selected value marks no option, which leaves the caller's blank choice in place.
    if (!selected.empty() && o.ID == selected) h.Markup(" selected");
    h.Markup(">")
        .Text(o.PropertyAddress + " - " + o.TenantName + " (" +
              fmtRentDisplayI18n(ctx, o.WeeklyRentCents, o.RentCentsPerPeriod, o.PaymentFrequency) + ")")
        .Markup("</option>");
  }
}

// The tenancy field as a type-ahead search of the owner's current tenancies.
void tenancySearch(Html& h, const http::RequestContext& ctx, const std::string& label,
                   const std::optional<PickerChoice>& chosen) {
  // The picker's field is tenancy_id, the same name the plain select uses, so the posted form
  // carries the choice under one name with either control.
  SingleSearchPicker(
      h, ctx,
      {.inputID = "tenancy-search", .field = "tenancy_id", .searchURL = "/app/tenancies/search", .label = label},
      {"ll.templates.tenancy_search_hint", "ll.templates.tenancy_matches", "ll.templates.tenancy_chosen",
       "ll.templates.tenancy_none_found"},
      chosen);
  // The script comes with the field here. The expense page calls SingleSearchPicker directly and
  // therefore adds the script itself.
  SearchPickerScript(h);
}

}  // namespace

// Negative amounts are red and all others green, zero included: -4550 cents is red, 0 and 4550 are
// green.
void amountCell(Html& h, std::int32_t cents) {
  h.Markup(cents < 0 ? "<span class=\"font-medium text-red-700\">" : "<span class=\"font-medium text-green-700\">")
      .Text(centsToNZD32(cents))
      .Markup("</span>");
}

// An unknown status is shown as its raw text in grey instead of being dropped. "unmatched" keeps
// that grey and changes just the label.
void matchStatusTag(Html& h, const http::RequestContext& ctx, std::string_view status) {
  std::string label(status), cls = "bg-gray-100 text-gray-700";
  // The comma joins two assignments into one statement, so each branch sets both label and colour
  // without braces.
  if (status == "matched") label = T(ctx, "ll.txn.matched"), cls = "bg-green-100 text-green-800";
  else if (status == "expense") label = T(ctx, "ll.txn.expense"), cls = "bg-amber-100 text-amber-800";
  else if (status == "ignored") label = T(ctx, "ll.txn.ignored"), cls = "bg-gray-100 text-gray-500";
  else if (status == "pending") label = T(ctx, "ll.txn.pending"), cls = "bg-amber-100 text-amber-800";
  else if (status == "unmatched") label = T(ctx, "ll.txn.unmatched");
  h.Markup("<span").Attr("class", "inline-flex rounded-full px-2 py-0.5 text-xs font-medium " + cls).Markup(">");
  h.Text(label).Markup("</span>");
}

// Writes a single table row with the same "txn-" id as the rows of TransactionsPage. It differs
// from them in three ways: no particulars line, a plain status badge that does not restore, and an
// empty action cell where the page shows a dash.
void TransactionRow(Html& h, const http::RequestContext& ctx, const model::Transaction& t) {
  h.Markup("<tr class=\"hover:bg-gray-50\"").Attr("id", "txn-" + t.ID).Markup(">");
  dataCells(h, ctx, t, false);
  h.Markup("<td class=\"px-4 py-2 text-sm\">");
  matchStatusTag(h, ctx, t.MatchStatus);
  h.Markup("</td><td class=\"px-4 py-2 text-sm text-right\">");
  actions(h, ctx, t, true, "closest tr", false);
  h.Markup("</td></tr>");
}

// Draws the toolbar, the search form, the rows and the pager. Rows appear in the order given, and
// the pager's two addresses come ready-made in the data.
void TransactionsPage(Html& h, const http::RequestContext& ctx, const TransactionsListData& d) {
  App(h, ctx, {.title = T(ctx, "ll.txn.title"), .active = "transactions", .flash = d.Flash}, [&](Html& h) {
    // The column is at least as tall as the window less 5rem. The list box grows to fill it, which
    // pushes the pager to the bottom even when there are few rows.
    h.Markup("<div class=\"flex flex-col\" style=\"min-height: calc(100vh - 5rem)\">");
    PageHeader(h, T(ctx, "ll.txn.title"), [&](Html& h) { toolbar(h, ctx, d); });
    const bool searchable = !d.Rows.empty() || d.Paged || !d.Query.empty();
    if (searchable) {
      // Keep holds the list's other parameters next to the query, so that a search need not lose
      // them. With the unmatched filter and ignored rows shown, it gets the pairs filter=unmatched
      // and show=all.
      ListPageView view;
      view.Path = "/app/transactions";
      view.Query = d.Query;
      if (!d.Filter.empty()) view.Keep.emplace_back("filter", d.Filter);
      if (d.ShowAll) view.Keep.emplace_back("show", "all");
      h.Markup("<div class=\"mt-4\">");
      ListSearchForm(h, ctx, view, T(ctx, "ll.txn.search_label"), "transaction-q");
      h.Markup("</div>");
    }
    // The top margin sits on the search form's wrapper when there is one. Without the form, the
    // list box carries the margin itself.
    h.Markup(searchable ? "<div class=\"flex-1 overflow-auto rounded-lg border border-gray-200 bg-white\">"
                        : "<div class=\"mt-4 flex-1 overflow-auto rounded-lg border border-gray-200 bg-white\">");
    // The search case has to come first: a query that finds nothing should say so, whereas the
    // guide for an empty ledger would wrongly suggest that no payments are recorded.
    if (d.Rows.empty() && !d.Query.empty()) {
      h.Markup("<p id=\"transactions-no-match\" class=\"p-6 text-sm text-gray-700\">")
          .Text(Tf(ctx, "ll.txn.no_match", d.Query))
          .Markup("</p>");
    } else if (d.Rows.empty()) {
      EmptyStateWithGuide(h, ctx, T(ctx, "ll.txn.empty"), GuideRecordingPayments());
    } else {
      // As in the rent summary, all rows are written twice, as a table for wide screens and as
      // cards for narrow ones, and CSS shows one of them.
      h.Markup(
          "<table id=\"transactions\" class=\"hidden md:table min-w-[700px] w-full divide-y divide-gray-200\">"
          "<thead class=\"sticky top-0 bg-gray-50\"><tr>");
      th(h, T(ctx, "ll.txn.date"));
      th(h, T(ctx, "ll.txn.description"));
      th(h, T(ctx, "ll.txn.reference"));
      th(h, T(ctx, "ll.txn.amount"), true);
      th(h, T(ctx, "ll.txn.match"));
      h.Markup("<th scope=\"col\" class=\"px-4 py-2\"><span class=\"sr-only\">")
          .Text(T(ctx, "ll.txn.actions"))
          .Markup("</span></th></tr></thead><tbody class=\"divide-y divide-gray-100\">");
      for (const auto& t : d.Rows) {
        // The id is put on the table row and not on the card, because both are in the page at once
        // and an id must be unique.
        h.Markup("<tr class=\"hover:bg-gray-50\"").Attr("id", "txn-" + t.ID).Markup(">");
        dataCells(h, ctx, t, true);
        h.Markup("<td class=\"px-4 py-2 text-sm\">");
        statusCell(h, ctx, t, "closest tr");
        h.Markup("</td><td class=\"px-4 py-2 text-sm text-right\">");
        // The dash fills the last column for rows without an action, while the cards below pass
        // false and leave that place blank.
        actions(h, ctx, t, true, "closest tr", true);
        h.Markup("</td></tr>");
      }
      h.Markup("</tbody></table><ul class=\"md:hidden divide-y divide-gray-100\">");
      for (const auto& t : d.Rows) {
        h.Markup("<li class=\"p-3\"><div class=\"flex justify-between gap-3\"><div class=\"min-w-0\">");
        h.Markup("<p class=\"text-xs text-gray-500\">").Text(fmtDate(t.TxnDate)).Markup("</p>");
        h.Markup("<p class=\"text-sm text-gray-900\">").Text(t.Description).Markup("</p>");
        metaLine(h, t);
        // The test covers both a missing and an empty reference, so the dereference inside is
        // reached only with a value present.
        if (!t.MetaReference.value_or("").empty())
          h.Markup("<p class=\"text-xs text-gray-500\">")
              .Text(T(ctx, "ll.txn.reference") + ": " + *t.MetaReference)
              .Markup("</p>");
        h.Markup("</div><div class=\"text-sm whitespace-nowrap\">");
        amountCell(h, t.AmountCents);
        h.Markup("</div></div><div class=\"mt-2 flex items-center justify-between\">");
        // In a card the badge and the actions aim at the closest li, since there is no table row
        // around them. Tooltips are switched off here as well.
        statusCell(h, ctx, t, "closest li");
        actions(h, ctx, t, false, "closest li", false);
        h.Markup("</div></li>");
      }
      h.Markup("</ul>");
    }
    // Called outside the branches above, so an empty page of results still gets its pager.
    ListCursorPager(h, ctx, d.NewestURL, d.OlderURL);
    h.Markup("</div></div>");
  });
}

// Assigns one transaction to a tenancy. The form posts to the same "/match" path that the Assign
// link opens, with tenancy_id as its choice.
void TransactionMatchPage(Html& h, const http::RequestContext& ctx, const TransactionMatchData& d) {
  App(h, ctx, {.title = T(ctx, "ll.txn.match_title"), .active = "transactions"}, [&](Html& h) {
    PageHeader(h, T(ctx, "ll.txn.match_title"), [&](Html& h) {
      link(h, "text-sm text-indigo-700 hover:underline", "/app/transactions", "← " + T(ctx, "ll.txn.back_to_txn"));
    });
    h.Markup("<div class=\"mx-auto mt-4 max-w-xl\">");
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-5\">");
      errorBox(h, d.ErrMsg);
      // The amount is shown with its stored sign and in green; the list links here for amounts
      // above zero.
      summaryBox(h, d.Transaction, centsToNZD32(d.Transaction.AmountCents), "text-green-700 font-medium");
      // The first closing tag ends the box that summaryBox left open. Without it the form would
      // sit inside the grey summary.
      h.Markup("</div><form method=\"POST\"").URLAttr("action", base(d.Transaction) + "/match").Markup(">");
      CSRFField(h, ctx);
      // nullopt means that the search field starts with no tenancy chosen.
      if (d.TenancySearch) tenancySearch(h, ctx, T(ctx, "ll.txn.assign_to_tenancy"), std::nullopt);
      else
        FormGroup(h, "tenancy_id", T(ctx, "ll.txn.assign_to_tenancy"), [&](Html& h) {
          // The select is required and its first option has an empty value, so the browser refuses
          // to submit until a tenancy is picked.
          h.Markup("<select id=\"tenancy_id\" name=\"tenancy_id\" required").Attr("class", kInput).Markup(">");
          h.Markup("<option value=\"\">").Text(T(ctx, "ll.txn.select_tenancy")).Markup("</option>");
          // The empty last argument preselects nothing, even when the page is shown again with an
          // error.
          tenancyOptions(h, ctx, d.Tenancies, {});
          h.Markup("</select>");
        });
      h.Markup(
           "<div class=\"mt-4 flex items-center gap-3\"><button type=\"submit\" class=\"rounded-lg bg-indigo-600 "
           "px-4 py-2 text-sm font-medium text-white hover:bg-indigo-700\">")
          .Text(T(ctx, "ll.txn.save_match"))
          .Markup("</button>");
      link(h, "text-sm text-gray-700 hover:underline", "/app/transactions", T(ctx, "btn.cancel"));
      h.Markup("</div></form></div>");
    });
    h.Markup("</div>");
  });
}

// The fields take their values from d, so a page shown again keeps what was entered. DupWarn
// drives two parts that belong together: the warning at the top and the confirmation box at the
// end of the form.
void TransactionNewPage(Html& h, const http::RequestContext& ctx, const TransactionNewData& d) {
  App(h, ctx, {.title = T(ctx, "ll.txn.new_transaction"), .active = "transactions"}, [&](Html& h) {
    // The form has no submit button of its own. Its id is handed to FormHeader, so
    // "transaction-form" must stay the same here and on the form element.
    FormHeader(h, ctx, T(ctx, "ll.txn.add_manual"), "/app/transactions", T(ctx, "ll.txn.back_to"), "transaction-form");
    h.Markup("<div class=\"mx-auto mt-4 max-w-xl\">");
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-5\">");
      errorBox(h, d.ErrMsg);
      if (!d.DupWarn.empty())
        h.Markup(
             "<div id=\"dup-warning\" class=\"mb-4 rounded-lg border border-amber-300 bg-amber-50 p-3 text-sm "
             "text-amber-900\">")
            .Text(d.DupWarn)
            .Markup("</div>");
      h.Markup("<p class=\"mb-4 text-sm text-gray-600\">").Text(T(ctx, "ll.txn.add_manual_hint")).Markup("</p>");
      h.Markup(
          "<form id=\"transaction-form\" method=\"POST\" action=\"/app/transactions/new\" data-form-guard "
          "class=\"space-y-4\">");
      CSRFField(h, ctx);
      FormGroup(h, "txn_date", T(ctx, "ll.txn.date_label"), [&](Html& h) {
        h.Markup("<input type=\"date\" id=\"txn_date\" name=\"txn_date\" required").Attr("class", kInput);
        h.Attr("value", d.TxnDate).Markup(">");
      });
      FormGroup(h, "description", T(ctx, "ll.txn.description_label"), [&](Html& h) {
        h.Markup("<input type=\"text\" id=\"description\" name=\"description\" required").Attr("class", kInput);
        h.Attr("value", d.Description).Attr("placeholder", T(ctx, "ll.txn.placeholder_desc")).Markup(">");
      });
      FormGroup(h, "amount", T(ctx, "ll.txn.amount_label"), [&](Html& h) {
        // The browser accepts amounts from 0.01 in steps of a cent, so the sign is never typed: an
        // expense of 45.50 is entered as 45.50 with the type DEBIT. The dollar sign lies over the
        // field and ignores the pointer, so a click on it lands in the input.
        h.Markup(
             "<div class=\"relative\"><span class=\"pointer-events-none absolute inset-y-0 left-0 flex items-center "
             "pl-3 text-sm text-gray-500\">$</span><input type=\"number\" id=\"amount\" name=\"amount\" required "
             "step=\"0.01\" min=\"0.01\"")
            .Attr("class", std::string(kInput) + " pl-7")
            .Attr("value", d.Amount)
            .Attr("placeholder", T(ctx, "ll.txn.placeholder_amount"))
            .Markup("></div>");
      });
      FormGroup(h, "txn_type", T(ctx, "ll.txn.type_label"), [&](Html& h) {
        // Only the exact text "DEBIT" selects expense. Any other value, an empty one included,
        // falls back to CREDIT, so one option is selected whatever arrives.
        const bool debit = d.TxnType == "DEBIT";
        h.Markup("<select id=\"txn_type\" name=\"txn_type\"").Attr("class", kInput).Markup(">");
        h.Markup(debit ? "<option value=\"CREDIT\">" : "<option value=\"CREDIT\" selected>")
            .Text(T(ctx, "ll.txn.type_income"))
            .Markup("</option>");
        h.Markup(debit ? "<option value=\"DEBIT\" selected>" : "<option value=\"DEBIT\">")
            .Text(T(ctx, "ll.txn.type_expense"))
            .Markup("</option></select>");
      });
      // The two controls restore an earlier choice from different members: the search field needs
      // ChosenTenancy, the select needs TenancyID. Whoever fills the data must set the one that
      // matches TenancySearch.
      if (d.TenancySearch) tenancySearch(h, ctx, T(ctx, "ll.txn.tenancy_label"), d.ChosenTenancy);
      else
        FormGroup(h, "tenancy_id", T(ctx, "ll.txn.tenancy_label"), [&](Html& h) {
          // Unlike on the match page, the select is not required: the blank option is a valid
          // answer and means that no tenancy is set.
          h.Markup("<select id=\"tenancy_id\" name=\"tenancy_id\"").Attr("class", kInput).Markup(">");
          h.Markup("<option value=\"\">").Text(T(ctx, "ll.txn.no_tenancy")).Markup("</option>");
          tenancyOptions(h, ctx, d.Tenancies, d.TenancyID);
          h.Markup("</select>");
        });
      FormGroup(h, "meta_reference", T(ctx, "ll.txn.reference_label"), [&](Html& h) {
        h.Markup("<input type=\"text\" id=\"meta_reference\" name=\"meta_reference\"").Attr("class", kInput);
        h.Attr("value", d.MetaReference).Attr("placeholder", T(ctx, "ll.txn.placeholder_ref")).Markup(">");
      });
      // Appears together with the duplicate warning. Being required, it stops the browser from
      // submitting until it is ticked, and the form then carries confirm_duplicate=1.
      if (!d.DupWarn.empty()) {
        h.Markup(
             "<label class=\"flex items-start gap-2 text-sm text-gray-800\"><input type=\"checkbox\" "
             "id=\"confirm_duplicate\" name=\"confirm_duplicate\" value=\"1\" required class=\"mt-1\"> <span>")
            .Text(T(ctx, "ll.txn.confirm_duplicate"))
            .Markup("</span></label>");
      }
      h.Markup("</form></div>");
    });
    h.Markup("</div>");
  });
}

// Files a transaction as an expense under a property and a category. As on the page for a new
// transaction, the form is tied to FormHeader by its id, here "expense-form".
void TransactionExpensePage(Html& h, const http::RequestContext& ctx, const TransactionExpenseData& d) {
  App(h, ctx, {.title = T(ctx, "ll.txn.categorise_expense"), .active = "transactions"}, [&](Html& h) {
    FormHeader(h, ctx, T(ctx, "ll.txn.categorise_expense"), "/app/transactions", T(ctx, "ll.txn.back_to"),
               "expense-form");
    h.Markup("<div class=\"mx-auto mt-4 max-w-xl\">");
    Card(h, [&](Html& h) {
      const auto& t = d.Transaction;
      h.Markup("<div class=\"p-5\">");
      errorBox(h, d.ErrMsg);
      // Money going out is stored as a negative amount, so the sign is turned for display: -4550
      // becomes 4550 cents. The cast to 64 bits comes before the minus because the lowest 32-bit
      // value has no positive counterpart in 32 bits.
      summaryBox(h, t, centsToNZD(-static_cast<std::int64_t>(t.AmountCents)), "font-medium text-gray-900");
      // This paragraph lands inside the summary box, which is still open at this point.
      if (!t.MetaReference.value_or("").empty())
        h.Markup("<p class=\"text-gray-600\">")
            .Text(T(ctx, "ll.txn.ref_label") + " " + *t.MetaReference)
            .Markup("</p>");
      // The leading closing tag ends the summary box, after the optional reference line.
      h.Markup("</div><form id=\"expense-form\" method=\"POST\" data-form-guard class=\"space-y-4\"")
          .URLAttr("action", base(t) + "/expense")
          .Markup(">");
      CSRFField(h, ctx);
      // Search field and select both post property_id, so the choice arrives under one name with
      // either control.
      if (d.PropertySearch)
        SingleSearchPicker(h, ctx,
                           {.inputID = "property-search",
                            .field = "property_id",
                            .searchURL = "/app/properties/search",
                            .label = T(ctx, "ll.txn.label_property")},
                           kPropertyPickerTexts, std::nullopt);
      else
        FormGroup(h, "property_id", T(ctx, "ll.txn.label_property"), [&](Html& h) {
          h.Markup("<select id=\"property_id\" name=\"property_id\" required").Attr("class", kInput).Markup(">");
          h.Markup("<option value=\"\">").Text(T(ctx, "ll.txn.select_property")).Markup("</option>");
          for (const auto& p : d.Properties)
            h.Markup("<option").Attr("value", p.ID).Markup(">").Text(p.Label).Markup("</option>");
          h.Markup("</select>");
        });
      FormGroup(h, "expense_category", T(ctx, "ll.txn.label_category"), [&](Html& h) {
        h.Markup("<select id=\"expense_category\" name=\"expense_category\" required")
            .Attr("class", kInput)
            .Markup(">");
        h.Markup("<option value=\"\">").Text(T(ctx, "ll.txn.select_category")).Markup("</option>");
        // The option posts the category's own value, and the translated label is for reading only.
        // A new category therefore also needs a text under "ll.expense.cat.".
        for (const auto& c : d.Categories)
          h.Markup("<option")
              .Attr("value", c.Value)
              .Markup(">")
              .Text(T(ctx, "ll.expense.cat." + c.Value))
              .Markup("</option>");
        h.Markup("</select>");
      });
      h.Markup("</form></div>");
    });
    h.Markup("</div>");
    // The script goes in once, after the card, and only when the search field was drawn.
    if (d.PropertySearch) SearchPickerScript(h);
  });
}

std::string reconcileAmount(std::int64_t cents) { return model::FormatMoneyCents(cents); }

// The texts of this page are written in English in the code and do not go through T, so they stay
// the same in every locale.
void ReconcilePage(Html& h, const http::RequestContext& ctx, const std::vector<DuplicatePair>& pairs,
                   std::string_view flash, std::string_view flashErr) {
  // App takes a single flash text, so an error is marked with the prefix "ERR:" and wins over a
  // normal message. With flash "Saved" and flashErr "Failed", the banner is "ERR:Failed".
  const std::string banner = flashErr.empty() ? std::string(flash) : "ERR:" + std::string(flashErr);
  App(h, ctx, {.title = "Reconcile transactions", .active = "transactions", .flash = banner}, [&](Html& h) {
    PageHeader(h, "Reconcile bank transactions");
    h.Markup("<div class=\"mx-auto mt-4 max-w-5xl space-y-4\">");
    h.Markup("<p class=\"text-sm text-gray-700\">")
        .Text(
            "Your bank sync imported some transactions that look like duplicates of manual entries you already "
            "recorded. Bank transactions are the authoritative record, so replacing the manual entry is "
            "recommended. If two payments genuinely happened on the same day for the same amount, use \"Keep "
            "both\".")
        .Markup("</p>");
    if (pairs.empty()) {
      // The second closing div ends the page's width wrapper, which the normal path closes after
      // the table. The return leaves just this lambda, so App still finishes the shell.
      h.Markup("<div class=\"rounded-lg border border-gray-200 bg-white p-6 text-center text-sm text-gray-700\">")
          .Text("No duplicates to review. Nicely done.")
          .Markup("</div></div>");
      return;
    }
    // The form sends no list of pairs, just the CSRF field. The number on the button is the count
    // when the page was drawn, and the handler has to work out the pairs itself.
    h.Markup(
        "<form method=\"POST\" action=\"/app/transactions/reconcile/bulk-replace\" class=\"flex flex-wrap "
        "items-center gap-3\">");
    CSRFField(h, ctx);
    h.Markup(
         "<button type=\"submit\" class=\"rounded-lg bg-indigo-600 px-4 py-2 text-sm font-medium text-white "
         "hover:bg-indigo-700\">")
        .Text("Replace all " + std::to_string(pairs.size()) + " (recommended)")
        .Markup("</button><span class=\"text-xs text-gray-600\">")
        .Text(
            "Safe: the bank record becomes the authoritative version, the manual entry is marked replaced. Every "
            "action is in the activity log.")
        .Markup("</span></form>");
    h.Markup(
        "<div class=\"overflow-x-auto rounded-lg border border-gray-200 bg-white\" tabindex=\"0\"><table id=\"duplicates\" "
        "class=\"min-w-full divide-y divide-gray-200\"><thead class=\"bg-gray-50\"><tr>");
    // The headings must stay in the order of the five cells written for each pair below.
    for (const char* c : {"Tenancy", "Amount", "Manual entry", "Bank record", "Actions"}) th(h, c);
    h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-100\">");
    for (const auto& p : pairs) {
      h.Markup("<tr><td class=\"px-4 py-2 text-sm\">").Text(p.PropertyAddress);
      // A pair without a tenant name shows the address alone, with no empty second line.
      if (!p.TenantName.empty()) h.Markup("<div class=\"text-xs text-gray-500\">").Text(p.TenantName).Markup("</div>");
      h.Markup("</td><td class=\"px-4 py-2 text-sm\">").Text(reconcileAmount(p.AmountCents));
      h.Markup("</td><td class=\"px-4 py-2 text-sm\">").Text(fmtDate(p.ManualTxnDate));
      h.Markup("<div class=\"text-xs text-gray-500\">").Text(p.ManualDescription).Markup("</div>");
      h.Markup("</td><td class=\"px-4 py-2 text-sm\">").Text(fmtDate(p.BankTxnDate));
      h.Markup("<div class=\"text-xs text-gray-500\">").Text(p.BankDescription).Markup("</div>");
      h.Markup("</td><td class=\"px-4 py-2 text-sm\"><div class=\"flex gap-2\">");
      // Both actions identify the pair by its bank transaction; the manual entry's id is not part
      // of either address.
      const std::string b = "/app/transactions/reconcile/" + p.BankTxnID;
      // Each choice is a separate form with its own CSRF field, because the two post to different
      // addresses.
      h.Markup("<form method=\"POST\"").URLAttr("action", b + "/replace").Markup(">");
      CSRFField(h, ctx);
      h.Markup(
          "<button type=\"submit\" class=\"rounded bg-indigo-600 px-2 py-1 text-xs font-medium text-white\">"
          "Replace with bank</button></form>");
      h.Markup("<form method=\"POST\"").URLAttr("action", b + "/keep-both").Markup(">");
      CSRFField(h, ctx);
      h.Markup(
          "<button type=\"submit\" title=\"Both are real payments - keep as-is\" class=\"rounded border "
          "border-gray-300 px-2 py-1 text-xs font-medium text-gray-700\">Keep both</button></form>");
      h.Markup("</div></td></tr>");
    }
    // Closes the table, its scroll box and the width wrapper, in that order.
    h.Markup("</tbody></table></div></div>");
  });
}

}  // namespace html
