// The end-tenancy picker page.
#include "templates/tenancies/end_tenancy_wizard.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/wizard_shell.h"

namespace html {

void endTenancyNothingToEnd(Html& h, const http::RequestContext& ctx) {
  h.Markup("<div class=\"flex gap-4 rounded-xl border border-gray-200 bg-white p-6 shadow-sm\"><span "
           "aria-hidden=\"true\" class=\"flex h-10 w-10 shrink-0 items-center justify-center rounded-full bg-blue-50 "
           "text-blue-700 font-semibold\">i</span><div><h2 class=\"text-lg font-semibold text-gray-900\">")
      .Text(T(ctx, "endtenancy.nothing_title"))
      .Markup("</h2><p class=\"mt-1 text-sm text-gray-600\">")
      .Text(T(ctx, "endtenancy.nothing_body"))
      .Markup("</p><a href=\"/app/tenancies\" class=\"mt-3 inline-block text-sm font-medium text-indigo-700 underline\">")
      .Text(T(ctx, "endtenancy.nothing_view_all"))
      .Markup("</a></div></div>");
}

void endTenancyPickStep(Html& h, const http::RequestContext& ctx, const std::vector<EndTenancyCandidate>& candidates) {
  h.Markup("<form method=\"post\" action=\"/end-tenancy/tenancy\" class=\"overflow-hidden rounded-xl border "
           "border-gray-200 bg-white shadow-sm\">");
  CSRFField(h, ctx);
  h.Markup("<div class=\"border-b border-gray-200 p-6\"><h2 class=\"text-lg font-semibold text-gray-900\">")
      .Text(T(ctx, "endtenancy.pick_title"))
      .Markup("</h2><p class=\"mt-1 text-sm text-gray-600\">")
      .Text(T(ctx, "endtenancy.pick_body"))
      .Markup("</p></div><fieldset><legend class=\"sr-only\">")
      .Text(T(ctx, "endtenancy.pick_legend"))
      .Markup("</legend><div class=\"divide-y divide-gray-100\">");
  bool first = true;
  for (const auto& c : candidates) {
    h.Markup("<label class=\"flex cursor-pointer items-center gap-4 px-6 py-4 hover:bg-gray-50\"><input type=\"radio\" "
             "name=\"tenancy_id\" required")
        .Attr("value", c.TenancyID)
        .Markup(first ? " checked" : "")
        .Markup("><span class=\"min-w-0 flex-1\"><span class=\"block truncate text-sm font-medium text-gray-900\">")
        .Text(c.PropertyAddress)
        .Markup("</span><span class=\"block text-xs text-gray-600\">")
        .Text(c.TenantName + " \u00B7 " + T(ctx, "endtenancy.pick_started") + " " + c.StartDate)
        .Markup("</span></span><span class=\"shrink-0 text-right\">");
    if (c.TenancyType == "fixed" && !c.EndDate.empty())
      h.Markup("<span class=\"block text-xs text-gray-600\">").Text(T(ctx, "endtenancy.pick_fixed_ends"))
          .Markup("</span><span class=\"block text-xs text-gray-600\">").Text(c.EndDate).Markup("</span>");
    else
      h.Markup("<span class=\"rounded-full bg-green-50 px-2 py-0.5 text-xs font-medium text-green-800\">")
          .Text(T(ctx, "endtenancy.pick_periodic"))
          .Markup("</span>");
    h.Markup("</span></label>");
    first = false;
  }
  h.Markup("</div></fieldset><div class=\"flex items-center justify-between bg-gray-50 px-6 py-4\"><span class=\"text-sm "
           "text-gray-600\">")
      .Text(Tf(ctx, "endtenancy.pick_count", static_cast<long>(candidates.size())))
      .Markup("</span><button type=\"submit\" class=\"rounded-lg bg-indigo-600 px-4 py-2 text-sm font-medium text-white "
              "hover:bg-indigo-700\">")
      .Text(T(ctx, "endtenancy.pick_next"))
      .Markup(" <span aria-hidden=\"true\">\u2192</span></button></div></form>");
}

void EndTenancyWizardPage(Html& h, const http::RequestContext& ctx, const EndTenancyWizardData& d) {
  WizardShell(h, ctx, T(ctx, "endtenancy.title"), 1, 1, {T(ctx, "endtenancy.step1")}, "/app/tenancies",
              [&](Html& h) {
                if (!d.FlashErr.empty())
                  h.Markup("<div role=\"alert\" class=\"mb-6 rounded-lg border border-red-200 bg-red-50 p-3 text-sm "
                           "text-red-800\">")
                      .Text(d.FlashErr)
                      .Markup("</div>");
                if (d.NothingToEnd)
                  endTenancyNothingToEnd(h, ctx);
                else
                  endTenancyPickStep(h, ctx, d.Candidates);
              });
}

}  // namespace html
