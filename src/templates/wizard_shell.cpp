// The guided wizards' page frame.
#include "templates/wizard_shell.h"

#include <optional>
#include <string>

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/search_picker.h"

namespace html {

// Writes the whole page in one pass through Base: brand strip, header band with the step
// indicator, then the children inside main. Neither step number is clamped, so with three labels a
// currentStep of 0 leaves the items upcoming and 5 marks them done.
void WizardShell(Html& h, const http::RequestContext& ctx, std::string_view title, int currentStep, int totalSteps,
                 const std::vector<std::string>& stepLabels, std::string_view cancelURL, const Component& children) {
  // The lambda's own h hides the outer one, so the body goes to the Html that Base hands in. It
  // captures the parameters by reference and so must not be kept and run after this function has
  // returned.
  Base(h, ctx, title, "", [&](Html& h) {
    h.Markup("<div class=\"min-h-screen bg-gray-50 flex flex-col\">");
    // Brand strip.
    h.Markup(
         "<div class=\"bg-white border-b border-gray-200\"><div class=\"max-w-5xl mx-auto px-4 sm:px-6 py-3 "
         "flex items-center justify-between gap-4\"><a href=\"/app/\" class=\"flex items-center gap-2\"><img")
        .Attr("src", staticURL("/static/logo.png"))
        .Markup(
            " alt=\"\" class=\"h-7 w-auto\"><span class=\"font-semibold text-gray-900\">TallowBrook</span>"
            "<span class=\"text-xs font-semibold text-indigo-700\">NZ</span></a><div class=\"flex items-center "
            "gap-4\">");
    langSwitcher(h, ctx);
    h.Markup("<a").Attr("href", cancelURL);
    h.Markup(" class=\"text-sm text-gray-600 hover:text-gray-900\">").Text(T(ctx, "wizard.cancel"));
    h.Markup("</a></div></div></div>");
    // Header band: title, step count, indicator.
    h.Markup(
         "<div class=\"bg-white border-b border-gray-200\"><div class=\"max-w-3xl mx-auto px-4 sm:px-6 py-5\">"
         "<h1 class=\"text-2xl font-semibold text-gray-900\">")
        .Text(title)
        .Markup("</h1><p class=\"mt-1 text-sm text-gray-600\">")
        .Text(Tf(ctx, "wizard.step_x_of_y", currentStep, totalSteps))
        .Markup("</p><ol")
        .Attr("aria-label", T(ctx, "wizard.step_progress_label"))
        .Markup(" class=\"mt-4 flex gap-2\">");
    // The number of items follows the labels, not totalSteps: two labels with a total of 4 draw
    // two items under a "Step 2 of 4" line.
    for (size_t i = 0; i < stepLabels.size(); ++i) {
      // Shifts the index to count from 1, like currentStep; at step 2 of 3, i = 0 gives n = 1
      // (done), i = 1 the current item and i = 2 an upcoming one.
      const int n = static_cast<int>(i) + 1;
      std::string_view pill, bubble;
      // The item's number stays as its mark unless the done branch replaces it with a tick.
      std::string mark = std::to_string(n);
      if (n < currentStep) {
        pill = "bg-green-50 text-green-800";
        bubble = "bg-green-600 text-white";
        mark = "\u2713";
      } else if (n == currentStep) {
        pill = "bg-indigo-50 text-indigo-800 ring-2 ring-indigo-500";
        bubble = "bg-indigo-600 text-white";
      } else {
        pill = "bg-gray-100 text-gray-600";
        bubble = "bg-gray-300 text-gray-700";
      }
      // The two class strings are fixed literals from the branches above, so they go out through
      // Markup; the label comes from the caller and goes through Text, which escapes it.
      h.Markup(
           "<li class=\"flex-1 min-w-0\"><div class=\"flex items-center gap-2 rounded-full px-3 py-1.5 text-sm "
           "font-medium ")
          .Markup(pill)
          .Markup(
              "\"><span aria-hidden=\"true\" class=\"inline-flex h-5 w-5 shrink-0 items-center justify-center "
              "rounded-full text-xs ")
          .Markup(bubble)
          .Markup("\">")
          .Text(mark)
          .Markup("</span> <span class=\"truncate\">")
          .Text(stepLabels[i])
          .Markup("</span></div></li>");
    }
    h.Markup("</ol></div></div>");
    h.Markup("<main class=\"flex-1 w-full max-w-3xl mx-auto px-4 sm:px-6 py-8\">");
    h.Render(children);
    h.Markup("</main></div>");
  });
}

namespace {

// The picking card's opening: the form, its title and what to do.
void pickHeader(Html& h, const http::RequestContext& ctx, std::string_view action, const std::string& key) {
  // The form opened here stays open until the end of pickFooter. A caller needs both, in this
  // order, with the fields to post drawn between them.
  h.Markup("<form method=\"post\"")
      .Attr("action", action)
      .Markup(" class=\"overflow-hidden rounded-xl border border-gray-200 bg-white shadow-sm\">");
  // Has to come after the form's opening tag, so that the field is posted with the form.
  CSRFField(h, ctx);
  h.Markup("<div class=\"border-b border-gray-200 p-6\"><h2 class=\"text-lg font-semibold text-gray-900\">")
      .Text(T(ctx, key + "pick_title"))
      .Markup("</h2><p class=\"mt-1 text-sm text-gray-700\">")
      .Text(T(ctx, key + "pick_body"))
      .Markup("</p></div>");
}

// The card's foot: how many tenancies there are to choose from and the next button.
void pickFooter(Html& h, const http::RequestContext& ctx, const std::string& key, long count) {
  // A count of 1 takes the key ending in "pick_count_one"; other counts, 0 included, take
  // "pick_count". The last markup also closes the form that pickHeader opened.
  h.Markup(
       "<div class=\"flex items-center justify-between bg-gray-50 px-6 py-4\"><span class=\"text-sm "
       "text-gray-700\">")
      .Text(Tf(ctx, key + (count == 1 ? "pick_count_one" : "pick_count"), count))
      .Markup(
          "</span><button type=\"submit\" class=\"rounded-lg bg-indigo-600 px-4 py-2 text-sm font-medium text-white "
          "hover:bg-indigo-700\">")
      .Text(T(ctx, key + "pick_next"))
      .Markup(" <span aria-hidden=\"true\">\u2192</span></button></div></form>");
}

}  // namespace

// Draws the card as pickHeader, the radio rows, the pager if there is one, then pickFooter. When
// there are rows, right must hold a callable, since calling an empty std::function throws
// std::bad_function_call.
void WizardTenancyPicker(Html& h, const http::RequestContext& ctx, std::string_view action, std::string_view keyPrefix,
                         const std::vector<WizardPickRow>& rows, const std::function<void(Html&, size_t)>& right,
                         const ListPageView* pages) {
  // Copied into a std::string because the text keys are built with +, here and in the two helpers.
  const std::string key(keyPrefix);
  pickHeader(h, ctx, action, key);
  h.Markup("<fieldset><legend class=\"sr-only\">")
      .Text(T(ctx, key + "pick_legend"))
      .Markup("</legend><div class=\"divide-y divide-gray-100\">");
  // The radios share one name, so the browser posts a single tenancy_id. Checking row 0 means the
  // form can be sent without a click.
  for (size_t i = 0; i < rows.size(); ++i) {
    h.Markup(
         "<label class=\"flex cursor-pointer items-center gap-4 px-6 py-4 hover:bg-gray-50\"><input type=\"radio\" "
         "name=\"tenancy_id\" required")
        .Attr("value", rows[i].tenancyID)
        .Markup(i == 0 ? " checked" : "")
        .Markup("><span class=\"min-w-0 flex-1\"><span class=\"block truncate text-sm font-medium text-gray-900\">")
        .Text(rows[i].address)
        .Markup("</span><span class=\"block text-xs text-gray-700\">")
        .Text(rows[i].subline)
        .Markup("</span></span><span class=\"shrink-0 text-right\">");
    // Runs inside the row's label and its right-hand span, so what it writes must leave both open.
    // The index counts rows on this page, not in the longer list.
    right(h, i);
    h.Markup("</span></label>");
  }
  h.Markup("</div></fieldset>");
  if (pages && pages->Pages > 1) ListPager(h, ctx, *pages, rows.size(), "pick-count");
  // With pages the foot shows the size of the whole list: 20 rows drawn from 45 matches give 45.
  // Without pages it shows the number of rows drawn.
  pickFooter(h, ctx, key, pages ? static_cast<long>(pages->Matched) : static_cast<long>(rows.size()));
}

// No rows are passed in, so the caller supplies the count for the foot.
void WizardTenancySearch(Html& h, const http::RequestContext& ctx, std::string_view action, std::string_view keyPrefix,
                         long count) {
  const std::string key(keyPrefix);
  pickHeader(h, ctx, action, key);
  h.Markup("<div class=\"p-6\">");
  // Posts under the same field name as the radio rows, so the form's action reads tenancy_id
  // whichever picker was drawn. The label is translated here, while the four texts after it are
  // handed over as keys.
  SingleSearchPicker(h, ctx,
                     {.inputID = "tenancy-search",
                      .field = "tenancy_id",
                      .searchURL = "/app/tenancies/search",
                      .label = T(ctx, key + "pick_legend")},
                     {"ll.templates.tenancy_search_hint", "ll.templates.tenancy_matches", "ll.templates.tenancy_chosen",
                      "ll.templates.tenancy_none_found"},
                     std::nullopt);
  h.Markup("</div>");
  pickFooter(h, ctx, key, count);
}

}  // namespace html
