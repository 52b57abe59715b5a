// The send-arrears-notice wizard page.
#include "templates/tenancies/send_arrears_wizard.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/wizard_shell.h"

namespace html {

void arrearsNoticeAllCaughtUp(Html& h, const http::RequestContext& ctx) {
  h.Markup("<div class=\"flex gap-4 rounded-xl border border-gray-200 bg-white p-6 shadow-sm\"><span "
           "aria-hidden=\"true\" class=\"flex h-10 w-10 shrink-0 items-center justify-center rounded-full bg-green-100 "
           "text-green-800 font-semibold\">\u2713</span><div><h2 class=\"text-lg font-semibold text-gray-900\">")
      .Text(T(ctx, "arrearsnotice.allgood_title"))
      .Markup("</h2><p class=\"mt-1 text-sm text-gray-600\">")
      .Text(T(ctx, "arrearsnotice.allgood_body"))
      .Markup("</p><a href=\"/app/tenancies\" class=\"mt-3 inline-block text-sm font-medium text-indigo-700 underline\">")
      .Text(T(ctx, "arrearsnotice.allgood_view_all"))
      .Markup("</a></div></div>");
}

void arrearsNoticePickStep(Html& h, const http::RequestContext& ctx,
                           const std::vector<ArrearsNoticeCandidate>& candidates) {
  h.Markup("<form method=\"post\" action=\"/send-arrears-notice/tenancy\" class=\"overflow-hidden rounded-xl border "
           "border-gray-200 bg-white shadow-sm\">");
  CSRFField(h, ctx);
  h.Markup("<div class=\"border-b border-gray-200 p-6\"><h2 class=\"text-lg font-semibold text-gray-900\">")
      .Text(T(ctx, "arrearsnotice.pick_title"))
      .Markup("</h2><p class=\"mt-1 text-sm text-gray-600\">")
      .Text(T(ctx, "arrearsnotice.pick_body"))
      .Markup("</p></div><fieldset><legend class=\"sr-only\">")
      .Text(T(ctx, "arrearsnotice.pick_legend"))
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
        .Text(c.TenantName)
        .Markup("</span></span><span class=\"shrink-0 text-right\"><span class=\"block text-sm font-semibold "
                "text-red-700\">")
        .Text(centsToNZD(c.ArrearsCents))
        .Markup("</span><span class=\"block text-xs text-red-700\">")
        .Text(Tf(ctx, "arrearsnotice.days_overdue", c.DaysInArrears))
        .Markup("</span></span></label>");
    first = false;
  }
  h.Markup("</div></fieldset><div class=\"flex items-center justify-between bg-gray-50 px-6 py-4\"><span class=\"text-sm "
           "text-gray-600\">")
      .Text(Tf(ctx, "arrearsnotice.pick_count", static_cast<long>(candidates.size())))
      .Markup("</span><button type=\"submit\" class=\"rounded-lg bg-indigo-600 px-4 py-2 text-sm font-medium text-white "
              "hover:bg-indigo-700\">")
      .Text(T(ctx, "arrearsnotice.pick_next"))
      .Markup(" <span aria-hidden=\"true\">\u2192</span></button></div></form>");
}

void SendArrearsNoticeWizardPage(Html& h, const http::RequestContext& ctx, const SendArrearsNoticeWizardData& d) {
  WizardShell(h, ctx, T(ctx, "arrearsnotice.title"), d.CurrentStep, 1, {T(ctx, "arrearsnotice.step1")}, "/app/arrears",
              [&](Html& h) {
                if (!d.FlashErr.empty())
                  h.Markup("<div role=\"alert\" class=\"mb-6 rounded-lg border border-red-200 bg-red-50 p-3 text-sm "
                           "text-red-800\">")
                      .Text(d.FlashErr)
                      .Markup("</div>");
                if (d.AllCaughtUp)
                  arrearsNoticeAllCaughtUp(h, ctx);
                else
                  arrearsNoticePickStep(h, ctx, d.Candidates);
              });
}

}  // namespace html
