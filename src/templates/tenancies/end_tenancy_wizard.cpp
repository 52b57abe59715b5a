// The end-tenancy picker page.
#include "templates/tenancies/end_tenancy_wizard.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/search_picker.h"
#include "templates/wizard_shell.h"

namespace html {

// Draws the one-step page that picks the tenancy to end. The page shows an error box if there is a
// message, then one of three bodies: the notice that nothing can be ended, a type-ahead search, or
// a list of candidates. The search and the list are given the same action path and text prefix.
void endTenancyNothingToEnd(Html& h, const http::RequestContext& ctx) {
  h.Markup(
       "<div class=\"flex gap-4 rounded-xl border border-gray-200 bg-white p-6 shadow-sm\"><span "
       "aria-hidden=\"true\" class=\"flex h-10 w-10 shrink-0 items-center justify-center rounded-full bg-blue-50 "
       "text-blue-700 font-semibold\">i</span><div><h2 class=\"text-lg font-semibold text-gray-900\">")
      .Text(T(ctx, "endtenancy.nothing_title"))
      .Markup("</h2><p class=\"mt-1 text-sm text-gray-600\">")
      .Text(T(ctx, "endtenancy.nothing_body"))
      .Markup(
          "</p><a href=\"/app/tenancies\" class=\"mt-3 inline-block text-sm font-medium text-indigo-700 underline\">")
      .Text(T(ctx, "endtenancy.nothing_view_all"))
      .Markup("</a></div></div>");
}

void endTenancyPickStep(Html& h, const http::RequestContext& ctx, const std::vector<EndTenancyCandidate>& candidates) {
  std::vector<WizardPickRow> rows;
  rows.reserve(candidates.size());
  for (const auto& c : candidates)
    rows.push_back({c.TenancyID, c.PropertyAddress,
                    c.TenantName + " \u00B7 " + T(ctx, "endtenancy.pick_started") + " " + c.StartDate});
  // The picker hands back a row index, which is used directly on candidates. The rows must
  // therefore keep the same order and length as that vector.
  WizardTenancyPicker(h, ctx, "/end-tenancy/tenancy", "endtenancy.", rows, [&](Html& h, size_t i) {
    const auto& c = candidates[i];
    // The end date is shown only for a fixed tenancy that has one, so fmtDate is not called with
    // an empty string. Other rows take the badge.
    if (c.TenancyType == "fixed" && !c.EndDate.empty())
      h.Markup("<span class=\"block text-xs text-gray-600\">")
          .Text(T(ctx, "endtenancy.pick_fixed_ends"))
          .Markup("</span><span class=\"block text-xs text-gray-600\">")
          .Text(fmtDate(c.EndDate))
          .Markup("</span>");
    else
      h.Markup("<span class=\"rounded-full bg-green-50 px-2 py-0.5 text-xs font-medium text-green-800\">")
          .Text(T(ctx, "endtenancy.pick_periodic"))
          .Markup("</span>");
  });
}

void EndTenancyWizardPage(Html& h, const http::RequestContext& ctx, const EndTenancyWizardData& d) {
  WizardShell(h, ctx, T(ctx, "endtenancy.title"), 1, 1, {T(ctx, "endtenancy.step1")}, "/app/tenancies", [&](Html& h) {
    if (!d.FlashErr.empty())
      h.Markup(
           "<div role=\"alert\" class=\"mb-6 rounded-lg border border-red-200 bg-red-50 p-3 text-sm "
           "text-red-800\">")
          .Text(d.FlashErr)
          .Markup("</div>");
    // The order matters: Candidates is empty in search mode, so testing for the list first would
    // draw a picker without rows.
    if (d.NothingToEnd) {
      endTenancyNothingToEnd(h, ctx);
    } else if (d.TenancySearch) {
      WizardTenancySearch(h, ctx, "/end-tenancy/tenancy", "endtenancy.", d.Count);
      // Needed only by the search body, so the other two go without it.
      SearchPickerScript(h);
    } else {
      endTenancyPickStep(h, ctx, d.Candidates);
    }
  });
}

}  // namespace html
